#pragma once
// Stand-ins for everything outside the program, so window tests run offscreen and fast.
#include <QDir>
#include <QFileDialog>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "gui/forms_and_services.h"
#include "gui/start/create_forms.h"
#include "platform/drives.h"
#include "core/settings/settings.h"
#include "platform/mediainfo.h"
#include "platform/processors.h"
#include "platform/shell.h"
#include "platform/stream_rate.h"

class FakeShell : public qm::Shell {
public:
    std::vector<std::string> opened, urls, batchesRun;
    std::vector<int> batchTimeouts;  // the timeout of each RunBatchAndWait, in order
    bool batchEndsInTime = true;
    // Called by RunBatchAndWait before it returns, e.g. to write the report a tool would print.
    std::function<void(const std::string&)> onRunBatch;
    void Open(const std::string& path) override { opened.push_back(path); }
    bool RunBatchAndWait(const std::string& path, int timeoutMs) override {
        batchesRun.push_back(path);
        batchTimeouts.push_back(timeoutMs);
        if (onRunBatch) onRunBatch(path);
        return batchEndsInTime;
    }
    void OpenUrl(const std::string& url) override { urls.push_back(url); }
};

// Answers per path: parameter name -> value; the report per path.
class FakeMediaInfo : public qm::MediaInfoLibrary {
public:
    std::map<std::string, std::map<std::string, std::string>> answers;  // path -> ("Width" -> "720")
    std::map<std::string, std::string> reports;                         // path -> report text
    std::vector<std::string> opened;
    std::vector<std::pair<std::string, std::string>> options;
    int handlesAlive = 0;

    class Handle : public qm::MediaInfoHandle {
    public:
        explicit Handle(FakeMediaInfo& lib) : lib_(lib) { ++lib_.handlesAlive; }
        ~Handle() override { --lib_.handlesAlive; }
        void Open(const std::string& path) override {
            path_ = path;
            lib_.opened.push_back(path);
        }
        std::string Get(qm::StreamKind, const std::string& parameter) override {
            auto it = lib_.answers.find(path_);
            if (it == lib_.answers.end()) return {};
            auto v = it->second.find(parameter);
            return v == it->second.end() ? std::string() : v->second;
        }
        // Streams of their own kind are answered from keys like "Audio1:Format" (the second audio
        // track's); stream 0 of the general and video kinds as Get answers it.
        std::string GetOf(qm::StreamKind kind, int stream, const std::string& parameter) override {
            if (kind != qm::StreamKind::Audio && kind != qm::StreamKind::Text) {
                return stream == 0 ? Get(kind, parameter) : std::string();
            }
            const std::string name = kind == qm::StreamKind::Audio ? "Audio" : "Text";
            return Get(kind, name + std::to_string(stream) + ":" + parameter);
        }
        std::string Inform() override {
            auto it = lib_.reports.find(path_);
            return it == lib_.reports.end() ? std::string() : it->second;
        }
        void Close() override {}

    private:
        FakeMediaInfo& lib_;
        std::string path_;
    };

    std::unique_ptr<qm::MediaInfoHandle> New() override { return std::make_unique<Handle>(*this); }
    void Option(const std::string& o, const std::string& v) override { options.emplace_back(o, v); }
};

// The stream's own rate per path, as the mencoder tool would answer it; every question recorded.
class FakeStreamRate : public qm::StreamRateReader {
public:
    std::map<std::string, std::string> rates;
    std::vector<std::string> asked;
    std::string AverageFrameRate(const std::string& path) override {
        asked.push_back(path);
        auto it = rates.find(path);
        return it == rates.end() ? std::string() : it->second;
    }
};

class FakeDrives : public qm::DriveEnumerator {
public:
    qm::DriveList list;
    int calls = 0;
    qm::DriveList OpticalDrives() override {
        ++calls;
        return list;
    }
};

class RecordingMessages : public Messages {
public:
    QStringList shown, errors, infos, questions;
    QList<QStringList> questionButtons;  // the buttons of each question, in order
    std::deque<int> answers;             // the button index each question gets; none left: closed (-1)
    void Show(QWidget*, const QString& t) override { shown << t; }
    void Error(QWidget*, const QString& t) override { errors << t; }
    void Info(QWidget*, const QString& t) override { infos << t; }
    int Ask(QWidget*, const QString& t, const QStringList& buttons) override {
        questions << t;
        questionButtons << buttons;
        if (answers.empty()) return -1;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    QStringList all() const { return shown + errors + infos + questions; }
    void clear() {
        shown.clear();
        errors.clear();
        infos.clear();
        questions.clear();
        questionButtons.clear();
    }
};

// Answers file dialogs from a queue: a path accepts with that file, an empty text cancels.
class ScriptedDialogs : public Dialogs {
public:
    std::deque<QString> files;    // answers for Exec
    std::deque<QString> folders;  // answers for PickFolder ("" = cancel)
    QStringList dialogsRun;       // objectName of each file dialog run
    int Exec(QFileDialog& d) override {
        dialogsRun << d.objectName();
        QString f = files.empty() ? QString() : files.front();
        if (!files.empty()) files.pop_front();
        if (f.isEmpty()) return QDialog::Rejected;
        d.selectFile(f);
        return QDialog::Accepted;
    }
    std::deque<QString> texts;  // answers for AskText ("" = cancel)
    QStringList textsAsked;     // the label of each text asked for
    QString AskText(QWidget*, const QString&, const QString& label, const QString&) override {
        textsAsked << label;
        QString t = texts.empty() ? QString() : texts.front();
        if (!texts.empty()) texts.pop_front();
        return t;
    }
    QString PickFolder(QWidget*) override {
        QString f = folders.empty() ? QString() : folders.front();
        if (!folders.empty()) folders.pop_front();
        return f;
    }
};

// A complete program in a temporary AppDir with fakes for everything outside.
struct TestApp {
    QTemporaryDir dir;
    FakeShell shell;
    FakeMediaInfo mediaInfo;
    FakeDrives drives;
    FakeStreamRate streamRate;
    RecordingMessages messages;
    ScriptedDialogs dialogs;
    Services services;
    Forms forms;

    // conv: the form the batch files are written in (POSIX by default, as on this machine).
    explicit TestApp(qm::BatchConventions conv = qm::BatchConventions::Posix(), bool create = true) {
        services.AppDir = QDir(dir.path()).absolutePath().toStdString() + "/";
        services.ExePath = services.AppDir + "quillmark";
        services.conv = conv;
        services.shell = &shell;
        services.mediaInfo = &mediaInfo;
        services.drives = &drives;
        services.streamRate = &streamRate;
        services.messages = &messages;
        services.dialogs = &dialogs;
        // As the program's start does.
        const qm::UsableMachine machine = qm::UsableMachineNow();
        qm::SetUsableMachine(machine.cores, machine.memoryBytes);
        if (create) CreateForms(forms, services);
    }
    ~TestApp();  // deletes the windows (defined in fakes.cpp)
    QString path(const QString& rel) const { return dir.path() + "/" + rel; }
};
