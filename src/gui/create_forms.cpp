// Creating the windows, and the real message boxes and modal dialogs.
#include "gui/create_forms.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "gui/Editor.h"
#include "gui/FileInfo.h"
#include "gui/MainWindow.h"
#include "gui/advanced.h"
#include "gui/codepage.h"
#include "gui/dvd.h"
#include "gui/preview.h"

void SetApplicationTitle() {
    // The application name, not the display name: a display name of its own would be appended to every
    // window's title bar. Unset, the display name is this name.
    QCoreApplication::setApplicationName(QStringLiteral("Quillmark by Ferrow"));
}

void CreateForms(Forms& forms, Services& services) {
    // The main window comes first: its start-up loads the settings before the others exist. The
    // Advanced window loads its own part when it is created, third.
    forms.Form1 = new TForm1(forms, services);
    forms.Form2 = new TForm2(forms, services);
    forms.Form3 = new TForm3(forms, services);
    forms.Form4 = new TForm4(forms, services);
    forms.Form5 = new TForm5(forms, services);
    forms.Form6 = new TForm6(forms, services);
    forms.Form7 = new TForm7(forms, services);
}

void DestroyForms(Forms& forms) {
    delete forms.Form7;
    delete forms.Form6;
    delete forms.Form5;
    delete forms.Form4;
    delete forms.Form3;
    delete forms.Form2;
    delete forms.Form1;
    forms = Forms{};
}

namespace {

class MessageBoxes : public Messages {
public:
    void Show(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
        box.exec();
    }
    void Error(QWidget* parent, const QString& text) override {
        QMessageBox::critical(parent, QApplication::applicationDisplayName(), text);
    }
    void Info(QWidget* parent, const QString& text) override {
        QMessageBox::information(parent, QApplication::applicationDisplayName(), text);
    }
};

class ModalDialogs : public Dialogs {
public:
    int Exec(QFileDialog& dialog) override { return dialog.exec(); }
    QString PickFolder(QWidget* parent) override { return QFileDialog::getExistingDirectory(parent); }
};

}  // namespace

std::unique_ptr<Messages> MakeMessageBoxes() { return std::make_unique<MessageBoxes>(); }
std::unique_ptr<Dialogs> MakeModalDialogs() { return std::make_unique<ModalDialogs>(); }
