// The code page a subtitle file is read in: UTF-8 where the file is UTF-8.
#include <QComboBox>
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
