#include "gui/queue_editor.h"

#include <QFile>
#include <algorithm>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "core/queue/done_jobs.h"
#include "core/job/job_writer.h"
#include "core/queue/queue_file.h"
#include "core/files/whole_file.h"
#include "core/batch/work_files.h"
#include "gui/main_window/main_window.h"
#include "gui/window_style.h"
#include "platform/process.h"

namespace {

constexpr int kClientWidth = 899;  // 915 x 504 with the frame of a sizeable window
constexpr int kClientHeight = 465;
constexpr int kMemoHeight = 420;
constexpr int kButtonHeight = 33;
constexpr int kCancelWidth = 73;
constexpr int kMargin = 8;
constexpr int kBottomGap = kClientHeight - kMemoHeight - kMargin - kButtonHeight;
constexpr int kSaveLeft = kClientWidth - kMargin - 801;

// Bytes that are valid UTF-8 are shown as such; anything else is shown one character per byte, so
// 8-bit text of any code page comes back unchanged.
QString Decode(const QByteArray& bytes, bool& asUtf8) {
    // The BOM is kept as a character so it is written back.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    asUtf8 = !utf8.hasError();
    return asUtf8 ? text : QString::fromLatin1(bytes);
}

std::string Bytes(const QByteArray& b) { return std::string(b.constData(), size_t(b.size())); }

std::vector<std::string> RecordedKeys(const std::string& queuePath) {
    std::string record;
    if (qm::proc::ReadWholeFile(qm::DoneRecordPath(queuePath), record) != 0) return {};
    return qm::DoneKeys(record);
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\r\n" : "") + lines[i];
    return out;
}

// The characters of the text that the encoding cannot hold, each named once as "X" (U+XXXX), in the
// order they first appear: above U+00FF for one byte per character, lone surrogates for UTF-8.
QStringList CharactersNotSaved(const QString& text, bool asUtf8) {
    QStringList named;
    QList<char32_t> seen;
    for (const char32_t c : text.toUcs4()) {
        const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
        if (asUtf8 ? !surrogate : (c <= 0xFF)) continue;
        if (seen.contains(c)) continue;
        seen << c;
        const QString shown = surrogate ? QStringLiteral("?") : QString::fromUcs4(&c, 1);
        named << QStringLiteral("\"%1\" (U+%2)")
                     .arg(shown, QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'));
    }
    return named;
}

}  // namespace

QueueEditor::QueueEditor(Forms& f, Services& s, QWidget* parent) : QWidget(parent), forms(f), services(s) {
    setObjectName("Form2");
    setWindowTitle("Queue Editor");
    setFont(qm_gui::DesignFont());
    qm_gui::SetBackground(this, qm_gui::kFormBackground);
    resize(kClientWidth, kClientHeight);
    qm_gui::CentreOnScreen(this);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    qm_gui::SetTextFace(Memo1, QColor(234, 234, 247));

    BitBtn1 = new QPushButton("Save Encode.bat!", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setFocusPolicy(Qt::ClickFocus);  // Tab passes it by
    qm_gui::SetButtonScheme(BitBtn1, qm_gui::kSilverScheme);

    BitBtn2 = new QPushButton("Cancel", this);
    BitBtn2->setObjectName("BitBtn2");
    qm_gui::SetButtonScheme(BitBtn2, qm_gui::kOrangeScheme);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    FormCreate();
}

void QueueEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The text area and "Save" follow the window's size; "Cancel" keeps its place at the bottom left.
    const int buttonsTop = height() - kButtonHeight - kBottomGap;
    Memo1->setGeometry(0, 0, width(), std::max(0, buttonsTop - kMargin));
    BitBtn2->setGeometry(kMargin, buttonsTop, kCancelWidth, kButtonHeight);
    BitBtn1->setGeometry(kSaveLeft, buttonsTop, std::max(0, width() - kSaveLeft - kMargin), kButtonHeight);
}

void QueueEditor::FormCreate() { AppDir = services.AppDir; }

QString QueueEditor::QueuePath() const { return FromStd(LogsPath(services, qm::kQueueBatchFile)); }

void QueueEditor::OpenQueue() {
    QFile file(QueuePath());
    if (!file.exists()) {
        services.messages->Show(this, "Queue is empty!");
        return;
    }
    qm_gui::ShowInFront(this);
    if (!file.open(QIODevice::ReadOnly)) {
        services.messages->Error(this, file.errorString());
        return;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        services.messages->Error(this, file.errorString());
        return;
    }
    loaded = Bytes(bytes);
    recordedAtOpen = RecordedKeys(ToStd(QueuePath()));
    if (!recordedAtOpen.empty()) {
        // Jobs a run finished are not shown, even while their blocks are still in the file.
        qm::QueueFile queue = qm::QueueFile::Parse(loaded, services.conv);
        const size_t before = queue.Lines().size();
        queue.EraseJobsByKey(recordedAtOpen);
        if (queue.Lines().size() != before)
            bytes = QByteArray::fromStdString(JoinLines(queue.Lines()) +
                                              (!loaded.empty() && loaded.back() == '\n' ? "\r\n" : ""));
    }
    QString text = Decode(bytes, loadedAsUtf8);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar('\r'), QChar('\n'));
    Memo1->setPlainText(text);
    QTextCursor cursor = Memo1->textCursor();
    cursor.setPosition(0);
    Memo1->setTextCursor(cursor);
}

void QueueEditor::BitBtn1Click() {
    // Block by block rather than toPlainText(), which would turn no-break spaces (byte A0) into blanks.
    QStringList lines;
    for (QTextBlock b = Memo1->document()->begin(); b.isValid(); b = b.next()) lines << b.text();
    const QString text = lines.join(QStringLiteral("\r\n"));

    // A character the file's encoding cannot hold would be written as "?": nothing is saved, the user
    // is told which ones, and the text stays for mending.
    const QStringList lost = CharactersNotSaved(text, loadedAsUtf8);
    if (!lost.isEmpty()) {
        services.messages->Show(this, QStringLiteral(
                                          "These characters cannot be saved in the queue file's 8-bit encoding: %1\n\n"
                                          "Remove or replace them and save again. Nothing was saved.")
                                          .arg(lost.join(QStringLiteral(", "))));
        return;
    }
    const QByteArray edited = loadedAsUtf8 ? text.toUtf8() : text.toLatin1();
    std::string merged = Bytes(edited);
    if (!MergeWithFile(merged)) return;
    const QByteArray bytes = QByteArray::fromStdString(merged);

    // Written aside and then put in place, so a failed save leaves the old queue whole.
    const std::string error =
        qm::WriteWholeFile(ToStd(QueuePath()), std::string(bytes.constData(), std::size_t(bytes.size())));
    if (!error.empty()) {
        services.messages->Error(this, FromStd(error));
        return;
    }
    Memo1->clear();
    hide();
    // The main window's list is the file's jobs.
    if (forms.main) forms.main->QueueSaved();
}

bool QueueEditor::MergeWithFile(std::string& edited) {
    const std::string path = ToStd(QueuePath());
    std::string now;
    // A file that cannot be read now has nothing to merge with: the save says what fails there.
    if (qm::proc::ReadWholeFile(path, now) != 0) return true;
    const std::vector<std::string> recordedNow = RecordedKeys(path);
    const std::vector<std::string> newlyDone = qm::KeysMinus(recordedNow, recordedAtOpen);
    if (now == loaded && newlyDone.empty()) return true;
    const qm::QueueFile then = qm::QueueFile::Parse(loaded, services.conv),
                        current = qm::QueueFile::Parse(now, services.conv);
    const std::vector<std::string> thenKeys = then.Keys(), nowKeys = current.Keys();
    // What left the file since it was opened (a run took out its finished jobs), and what came.
    std::vector<std::string> gone = qm::KeysMinus(thenKeys, nowKeys);
    const std::vector<std::string> added = qm::KeysMinus(nowKeys, thenKeys);
    // The file as those changes alone would have made it: anything else, someone else changed it.
    qm::QueueFile expected = then;
    expected.EraseJobsByKey(gone);
    const bool closingGone = then.ClosingLines() > current.ClosingLines();
    if (closingGone) expected.DropClosingLines();
    qm::QueueFile currentWithoutAdded = current;
    currentWithoutAdded.EraseJobsByKey(added);
    const bool onlyThose = currentWithoutAdded.Lines() == expected.Lines();
    qm::QueueFile mine = qm::QueueFile::Parse(edited, services.conv);
    for (const std::string& k : newlyDone) gone.push_back(k);
    mine.EraseJobsByKey(gone);
    if (closingGone) mine.DropClosingLines();
    std::vector<std::string> lines = mine.Lines();
    // Jobs added meanwhile ("Add to Queue") are kept, after the editor's.
    if (!added.empty()) {
        std::vector<std::string> addedLeft = added;
        for (size_t j = 0; j < current.Jobs().size(); ++j) {
            const auto it = std::find(addedLeft.begin(), addedLeft.end(), current.Key(j));
            if (it == addedLeft.end()) continue;
            addedLeft.erase(it);
            lines.emplace_back();
            const qm::QueueJob& job = current.Jobs()[j];
            for (int i = job.first; i <= job.last; ++i) lines.push_back(current.Lines()[size_t(i)]);
        }
    }
    if (!onlyThose) {
        const int answer = services.messages->Ask(
            this,
            QStringLiteral("The queue file changed since the editor opened it.\n\nSave the editor's text over it?"),
            {QStringLiteral("Save"), QStringLiteral("Cancel")});
        if (answer != 0) return false;
    }
    const bool endsWithLineEnd = !edited.empty() && (edited.back() == '\n');
    edited = JoinLines(lines) + (endsWithLineEnd ? "\r\n" : "");
    return true;
}

void QueueEditor::BitBtn2Click() {
    Memo1->clear();
    hide();
}
