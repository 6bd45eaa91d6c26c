// A minimal Qt window with the given numbers of controls ("button=12,check=14,..."), shown offscreen; it
// prints "idle" and ends the first time its event loop runs out of work with the window exposed. Started
// by bench_startup; links nothing but the toolkit.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Controls at fixed places in a plain window, as the main window has them.
int RunMinimal(int argc, char* argv[], const std::string& counts) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    int placed = 0;
    auto place = [&](QWidget* w) {
        w->setGeometry(8 + (placed % 4) * 130, 8 + (placed / 4) * 28, 120, 24);
        ++placed;
    };
    size_t from = 0;
    while (from < counts.size()) {
        const size_t comma = counts.find(',', from);
        const std::string item = counts.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        from = comma == std::string::npos ? counts.size() : comma + 1;
        const size_t eq = item.find('=');
        const std::string kind = item.substr(0, eq);
        const int n = std::atoi(item.c_str() + eq + 1);
        for (int i = 0; i < n; ++i) {
            const QString text = QString::fromStdString(kind) + QString::number(i);
            QWidget* w = nullptr;
            if (kind == "group") w = new QGroupBox(text, &window);
            else if (kind == "label") w = new QLabel(text, &window);
            else if (kind == "edit") w = new QLineEdit(text, &window);
            else if (kind == "combo" || kind == "ecombo") {
                auto* c = new QComboBox(&window);
                c->setEditable(kind == "ecombo");
                for (int k = 0; k < 8; ++k) c->addItem(QString::number(k));
                w = c;
            } else if (kind == "check") w = new QCheckBox(text, &window);
            else if (kind == "radio") w = new QRadioButton(text, &window);
            else if (kind == "button") w = new QPushButton(text, &window);
            else if (kind == "list") w = new QListWidget(&window);
            else if (kind == "memo") w = new QPlainTextEdit(&window);
            else w = new QWidget(&window);
            place(w);
        }
    }
    window.resize(8 + 4 * 130, 16 + (placed / 4 + 1) * 28);
    window.show();
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &window, [&window] {
        if (!window.windowHandle() || !window.windowHandle()->isExposed()) return;
        std::fputs("idle\n", stdout);
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return app.exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_minimal_window KIND=N,...\n");
        return 2;
    }
    return RunMinimal(argc, argv, argv[1]);
}
