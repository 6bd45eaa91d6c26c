// A minimal Qt window with the given numbers of controls ("button=12,check=14,..."), or with --copy FILE a
// plain-Qt copy of the window FILE describes (bench_startup writes it), shown offscreen; it prints "idle"
// and ends the first time its event loop runs out of work with the window exposed. Started by
// bench_startup; links nothing but the toolkit.
#include <QAbstractButton>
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
#include <QFile>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Controls at fixed places in a plain window, as the main window has them.
int RunMinimal(int argc, char* argv[], const std::string& counts) {
    // QApplication keeps a reference to argc for its whole life, so it must refer to a variable
    // that outlives it, as this parameter does.
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    int placed = 0;
    auto place = [&](QWidget* w) {
        // Four to a row, filled left to right: control 5 has column 1 and row 1, so it lands at x
        // 138, y 36.
        w->setGeometry(8 + (placed % 4) * 130, 8 + (placed / 4) * 28, 120, 24);
        ++placed;
    };
    // For "button=12,check=14" the first pass takes "button=12" and moves from to 10; the second
    // finds no comma, takes the rest and sets from to the length, which ends the loop.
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
            // A kind not named below becomes a bare QWidget, so it still takes a place in the
            // grid. The window is the parent and deletes the controls with itself.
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
    // Width covers the four columns. 26 controls give 6 + 1 rows and a height of 212, while the
    // last control ends at 200; a count divisible by four leaves one spare row.
    window.resize(8 + 4 * 130, 16 + (placed / 4 + 1) * 28);
    window.show();
    // The dispatcher exists only once the QApplication does. The loop can block before the window
    // is exposed, so early signals are passed over. The flush matters when stdout is a pipe, where
    // the line would otherwise wait in the buffer.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &window, [&window] {
        if (!window.windowHandle() || !window.windowHandle()->isExposed()) return;
        std::fputs("idle\n", stdout);
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return app.exec();
}

// Undoes the escapes that let a field hold tabs and line ends: backslash t and backslash n become
// those characters, a backslash before anything else is dropped, and a lone one at the end stays.
// Call it only after splitting, or restored tabs would count as separators.
QString Unfield(const QString& text) {
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const QChar c = text[++i];
        out += c == 't' ? QChar('\t') : c == 'n' ? QChar('\n') : c;
    }
    return out;
}

// Fields 7 to 10 are colour names, so the caller must have checked the field count. setColor
// without a group sets all colour groups, so a disabled control gets the same colours.
void Colour(QWidget* w, const QStringList& f) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor(f[7]));
    pal.setColor(QPalette::Button, QColor(f[8]));
    pal.setColor(QPalette::ButtonText, QColor(f[9]));
    pal.setColor(QPalette::Base, QColor(f[10]));
    w->setPalette(pal);
}

// The described window rebuilt with plain widgets: each control at its place with its text, font,
// colours and states, nothing of the program's behind it.
int RunCopy(int argc, char* argv[], const QString& file) {
    QApplication app(argc, argv);
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return 2;
    QWidget window;
    // Controls in file order; a later line names its parent by index here. The window itself is
    // not added, so index 0 is the first control.
    std::vector<QWidget*> made;
    for (const QByteArray& raw : in.readAll().split('\n')) {
        if (raw.isEmpty()) continue;
        // Fields: parent index, kind, x, y, width, height, font, four colours, state bits (1
        // shown, 2 enabled, 4 checked), text, and optionally a combo's items. The size check below
        // covers 0 to 12; 13 is tested where it is used.
        const QStringList f = QString::fromUtf8(raw).split('\t');
        if (f.size() < 13) return 2;
        const int parent = f[0].toInt();
        const QString kind = f[1];
        const QString text = Unfield(f[12]);
        const int states = f[11].toInt();
        QWidget* w = nullptr;
        if (kind == "window") {
            window.setWindowTitle(text);
            window.setFixedSize(f[4].toInt(), f[5].toInt());
            QFont font;
            font.fromString(f[6]);
            window.setFont(font);
            Colour(&window, f);
            window.setAutoFillBackground(true);
            continue;
        }
        // A negative index, or one not made yet, falls back to the window, so a parent's line must
        // come before its children's.
        QWidget* owner = parent < 0 || parent >= int(made.size()) ? &window : made[size_t(parent)];
        if (kind == "group") w = new QGroupBox(text, owner);
        else if (kind == "label") w = new QLabel(text, owner);
        else if (kind == "edit") w = new QLineEdit(text, owner);
        else if (kind == "combo" || kind == "ecombo") {
            auto* c = new QComboBox(owner);
            c->setEditable(kind == "ecombo");
            if (f.size() > 13 && !f[13].isEmpty())
                for (const QString& item : f[13].split(QChar(0x1f))) c->addItem(Unfield(item));
            // Must follow the items: a combo that is not editable can only select a text already
            // in its list.
            c->setCurrentText(text);
            w = c;
        } else if (kind == "check") w = new QCheckBox(text, owner);
        else if (kind == "radio") w = new QRadioButton(text, owner);
        else if (kind == "button") w = new QPushButton(text, owner);
        else if (kind == "list") w = new QListWidget(owner);
        else if (kind == "memo") w = new QPlainTextEdit(owner);
        else w = new QWidget(owner);
        // Has no effect on a plain push button, which is not checkable by default.
        if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setChecked(states & 4);
        QFont font;
        font.fromString(f[6]);
        w->setFont(font);
        Colour(w, f);
        w->setGeometry(f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt());
        w->setEnabled(states & 2);
        // An explicit hide survives the window's show below, which would otherwise reveal the
        // child too.
        if (!(states & 1)) w->hide();
        made.push_back(w);
    }
    window.show();
    // BENCH_KEEP_WINDOW=1 keeps the copy up, to be looked at beside the program.
    if (std::getenv("BENCH_KEEP_WINDOW")) return app.exec();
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
    // Status 2 also comes back from RunCopy when the description cannot be opened or has a line
    // with too few fields.
    if (argc == 3 && std::string(argv[1]) == "--copy") return RunCopy(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_minimal_window KIND=N,... | --copy FILE\n");
        return 2;
    }
    return RunMinimal(argc, argv, argv[1]);
}
