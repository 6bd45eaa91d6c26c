// The subtitles burned in: a subtitle track of the source or a file, and the code page a file is read
// in (UTF-8 where the file is UTF-8).
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QFile>
#include <QStringDecoder>

#include "gui/advanced_options_window.h"
#include "gui/main_window/main_window.h"
#include "gui/settings_controls.h"

namespace {

constexpr qint64 kMostRead = 8 << 20;  // subtitle files are small; a larger file is judged by its head
const QString kUtf8 = QStringLiteral("utf-8");

enum class TextKind { Ascii, Utf8, Other, Unreadable };

TextKind KindOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return TextKind::Unreadable;
    const QByteArray bytes = file.read(kMostRead);
    if (bytes.startsWith("\xEF\xBB\xBF")) return TextKind::Utf8;
    // A cut made by the read limit may split the last character: that is no fault of the file.
    const QByteArray judged = bytes.size() == kMostRead ? bytes.left(bytes.size() - 3) : bytes;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(judged);
    if (decoder.hasError()) return TextKind::Other;
    for (const char c : judged)
        if (static_cast<unsigned char>(c) >= 0x80) return TextKind::Utf8;
    return TextKind::Ascii;
}

}  // namespace

void MainWindow::ChooseCodePageFor(const QString& subtitlePath) {
    AdvancedOptionsWindow* advanced = forms.advanced;
    if (!advanced || subtitlePath.isEmpty()) return;
    QComboBox* codePage = advanced->CodePage;
    const TextKind kind = KindOf(subtitlePath);
    if (kind == TextKind::Utf8 && codePage->currentText() != kUtf8) {
        codePageBeforeUtf8 = codePage->currentText();
        qm_gui::SetComboText(codePage, kUtf8);
    } else if (kind == TextKind::Other && codePage->currentText() == kUtf8 && !codePageBeforeUtf8.isEmpty()) {
        qm_gui::SetComboText(codePage, codePageBeforeUtf8);
        codePageBeforeUtf8.clear();
    } else if (kind != TextKind::Utf8 && codePage->currentText() != kUtf8) {
        // The user chose a code page since: nothing of ours to give back.
        codePageBeforeUtf8.clear();
    }
}

bool MainWindow::PickSourceSubtitleTrack() {
    if (!Mode_file->isChecked() || subtitleTracks.empty() || ToStd(Edit1->text()) != audioTracksOf) return false;
    QStringList buttons;
    for (const auto& track : subtitleTracks) buttons << FromStd(track.second);
    const int openFile = int(buttons.size());
    buttons << QStringLiteral("Open a file...") << QStringLiteral("Cancel");
    const int answer = services.messages->Ask(
        this,
        QStringLiteral("The source holds subtitles of its own. Burn one of its tracks in, or open a subtitle file?"),
        buttons);
    if (answer == openFile) return false;
    if (answer < 0 || answer > openFile) return true;  // closed or cancelled: nothing changes
    chosenSubtitleTrack = subtitleTracks[size_t(answer)].first;
    chosenSubtitleText = QStringLiteral("Source track %1").arg(buttons[answer]);
    chosenSubtitleOf = audioTracksOf;
    Edit4->setText(chosenSubtitleText);
    Edit4->setEnabled(true);
    Edit5->setEnabled(true);
    CheckBox3->setChecked(true);  // no rule: the fields were just enabled
    return true;
}

int MainWindow::ChosenSubtitleTrack(const std::string& sourcePath) const {
    // The field's text stands for the track only while it is the text put there for this source.
    if (!Mode_file->isChecked() || chosenSubtitleTrack < 0 || Edit4->text() != chosenSubtitleText ||
        audioTracksOf.empty() || sourcePath != audioTracksOf || sourcePath != chosenSubtitleOf)
        return -1;
    return chosenSubtitleTrack;
}

void MainWindow::DropSubtitleTrackOfOtherSource(const std::string& path) {
    if (chosenSubtitleTrack < 0 || path == chosenSubtitleOf) return;
    if (Edit4->text() == chosenSubtitleText) Edit4->clear();
    chosenSubtitleTrack = -1;
    chosenSubtitleText.clear();
    chosenSubtitleOf.clear();
}
