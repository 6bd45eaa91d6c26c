// Creating the windows, and the real message boxes and modal dialogs.
#include "gui/start/create_forms.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "gui/advanced_options_window.h"
#include "gui/code_page_window.h"
#include "gui/dvd_settings_window.h"
#include "gui/file_info_window.h"
#include "gui/main_window/main_window.h"
#include "gui/preview_window.h"
#include "gui/queue_editor.h"
#include "gui/screen_fit.h"
#include "gui/window_style.h"

void SetApplicationTitle() {
    // The application name, not the display name: a display name of its own would be appended to every
    // window's title bar. Unset, the display name is this name.
    QCoreApplication::setApplicationName(QStringLiteral("Quillmark by Ferrow"));
}

namespace {

template <class W>
W* Fitted(W* window) {
    qm_gui::FitOnScreen(window);
    return window;
}

}  // namespace

void CreateForms(Forms& forms, Services& services) {
    // The main window comes first: its start-up loads the settings before the others exist. The others
    // are made when first used, so the first window shows sooner; the Advanced window loads its own part
    // of the settings then.
    forms.main = new MainWindow(forms, services);
    // Each fits the screen it opens on, however small.
    forms.queueEditor.Arm([&forms, &services] { return Fitted(new QueueEditor(forms, services)); });
    forms.advanced.Arm([&forms, &services] { return Fitted(new AdvancedOptionsWindow(forms, services)); });
    forms.preview.Arm([&forms, &services] { return Fitted(new PreviewWindow(forms, services)); });
    forms.codePage.Arm([&forms, &services] { return Fitted(new CodePageWindow(forms, services)); });
    forms.fileInfo.Arm([&forms, &services] { return Fitted(new FileInfoWindow(forms, services)); });
    forms.dvdSettings.Arm([&forms, &services] { return Fitted(new DvdSettingsWindow(forms, services)); });
}

void PlaceMainWindow(Forms& forms) {
    // Whatever position the settings hold, the main window opens centred.
    qm_gui::CentreOnScreen(forms.main);
    qm_gui::FitOnScreen(forms.main);
}

void DestroyForms(Forms& forms) {
    delete forms.dvdSettings.created();
    delete forms.fileInfo.created();
    delete forms.codePage.created();
    delete forms.preview.created();
    delete forms.advanced.created();
    delete forms.queueEditor.created();
    delete forms.main;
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
    int Ask(QWidget* parent, const QString& text, const QStringList& buttons) override {
        QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text, QMessageBox::NoButton,
                        parent);
        QList<QAbstractButton*> added;
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            const bool last = i + 1 == buttons.size();
            added << box.addButton(buttons[i], last ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        }
        if (!added.isEmpty()) {
            box.setDefaultButton(static_cast<QPushButton*>(added.front()));
            box.setEscapeButton(added.back());
        }
        box.exec();
        return static_cast<int>(added.indexOf(box.clickedButton()));
    }
};

class ModalDialogs : public Dialogs {
public:
    int Exec(QFileDialog& dialog) override { return dialog.exec(); }
    QString AskText(QWidget* parent, const QString& title, const QString& label, const QString& text) override {
        bool ok = false;
        const QString answer = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
        return ok ? answer : QString();
    }
    // The folder need not exist yet: a typed name that names no folder is created once the user
    // agrees, and the dialog then accepts it like any other folder.
    QString PickFolder(QWidget* parent) override {
        class FolderDialog : public QFileDialog {
        public:
            using QFileDialog::QFileDialog;
            void accept() override {
                const QStringList chosen = selectedFiles();
                if (!chosen.isEmpty() && !chosen.first().isEmpty() && !QFileInfo::exists(chosen.first())) {
                    const QString folder = QDir::toNativeSeparators(chosen.first());
                    if (QMessageBox::question(this, windowTitle(),
                                              QStringLiteral("The folder %1 does not exist.\nCreate it?").arg(folder),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
                        return;
                    if (!QDir().mkpath(chosen.first())) {
                        QMessageBox::critical(this, windowTitle(),
                                              QStringLiteral("The folder %1 could not be created.").arg(folder));
                        return;
                    }
                }
                QFileDialog::accept();
            }
        };
        // No folder preset and the dialog's own title; the widget dialog, since a native one may
        // refuse a folder that does not exist.
        FolderDialog dialog(parent);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        // The dialog offers its accept button for existing folders only; a typed name of a folder still
        // to be made is offered too (the button then leads to the question above).
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (name && buttons) {
            QObject::connect(name, &QLineEdit::textChanged, &dialog, [&dialog, buttons](const QString& typed) {
                QPushButton* choose = buttons->button(QDialogButtonBox::Open);
                const QStringList chosen = dialog.selectedFiles();
                if (choose && !typed.isEmpty() && !chosen.isEmpty() && !QFileInfo::exists(chosen.first()))
                    choose->setEnabled(true);
            });
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().first();
    }
};

}  // namespace

std::unique_ptr<Messages> MakeMessageBoxes() { return std::make_unique<MessageBoxes>(); }
std::unique_ptr<Dialogs> MakeModalDialogs() { return std::make_unique<ModalDialogs>(); }
