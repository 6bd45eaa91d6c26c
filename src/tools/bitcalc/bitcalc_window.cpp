/*
 * Shows the calculator's form and keeps its answers current while the user types. Changes to the
 * input fields lead to Recalculate, which hands the raw texts to Calculate and shows what comes
 * back, so the bitrate arithmetic stays outside the window. The fields can also be filled by
 * Start, from the values ReadBitCalcArguments collects, or by ReadFromFile, from a media file.
 * When Start asks for an answer, a button writes the computed bitrate to standard output and
 * closes the window.
 */
#include "tools/bitcalc/bitcalc_window.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

#include "platform/mediainfo.h"
#include "tools/bitcalc/bitcalc.h"

namespace {

// FromStd is the reverse; both must use the same 8-bit encoding, or text other than plain ASCII
// would change on the way.
std::string ToStd(const QString& s) { return s.toLocal8Bit().toStdString(); }
QString FromStd(const std::string& s) { return QString::fromLocal8Bit(s.data(), qsizetype(s.size())); }

QLineEdit* ResultField(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);  // selectable, to copy into the main window
    return edit;
}

}  // namespace

BitCalcWindow::BitCalcWindow(QWidget* parent) : QWidget(parent) {
    setWindowTitle("BitCalc");

    auto* clip = new QGroupBox("Clip", this);
    durationEdit = new QLineEdit("01:30:00", clip);
    fromFileButton = new QPushButton("From file...", clip);
    auto* durationRow = new QHBoxLayout;
    durationRow->addWidget(durationEdit);
    durationRow->addWidget(fromFileButton);
    fpsEdit = new QLineEdit("25", clip);
    audioBox = new QComboBox(clip);
    audioBox->setEditable(true);
    audioBox->addItems({"64", "96", "128", "160", "192", "256", "320"});
    audioBox->setCurrentText("128");
    codecBox = new QComboBox(clip);
    codecBox->setObjectName("codecBox");
    codecBox->addItems({"DivX", "XviD", "x264 (AVC)"});
    auto* clipForm = new QFormLayout(clip);
    clipForm->addRow("Duration (hh:mm:ss):", durationRow);
    clipForm->addRow("Frame rate (fps):", fpsEdit);
    clipForm->addRow("Audio bitrate (kbit/s):", audioBox);
    clipForm->addRow("Codec:", codecBox);

    auto* forSize = new QGroupBox("Video bitrate for a target size", this);
    mediumBox = new QComboBox(forSize);
    // The item's data carries the megabytes that MediumChosen puts into the size field.
    for (const auto& m : qm::bitcalc::Media()) mediumBox->addItem(FromStd(m.name), m.megabytes);
    // Has no data, so choosing it leaves the size as it is. It must stay last, because the handler
    // for typed sizes selects the last entry.
    mediumBox->addItem("Other size");
    sizeEdit = new QLineEdit(forSize);
    videoResult = ResultField(forSize);
    auto* sizeForm = new QFormLayout(forSize);
    sizeForm->addRow("Target:", mediumBox);
    sizeForm->addRow("Size (MB):", sizeEdit);
    sizeForm->addRow("Video bitrate (kbit/s):", videoResult);
    useButton = new QPushButton("&Use this bitrate", forSize);
    useButton->setObjectName("useButton");
    useButton->setToolTip("Puts this video bitrate into the main window and closes the calculator");
    // Stays hidden unless Start is told that an answer is wanted.
    useButton->hide();
    sizeForm->addRow(QString(), useButton);

    auto* forBitrate = new QGroupBox("File size for a video bitrate", this);
    videoEdit = new QLineEdit("700", forBitrate);
    sizeResult = ResultField(forBitrate);
    auto* bitrateForm = new QFormLayout(forBitrate);
    bitrateForm->addRow("Video bitrate (kbit/s):", videoEdit);
    bitrateForm->addRow("File size:", sizeResult);

    containerLabel = new QLabel(this);
    messageLabel = new QLabel(this);
    messageLabel->setWordWrap(true);
    messageLabel->setObjectName("messageLabel");
    // A red that reads on light and on dark faces alike.
    QPalette warning = messageLabel->palette();
    const bool darkFace = warning.color(QPalette::Window).lightness() < 128;
    warning.setColor(QPalette::WindowText, darkFace ? QColor(255, 140, 130) : QColor(176, 0, 0));
    messageLabel->setPalette(warning);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(clip);
    layout->addWidget(forSize);
    layout->addWidget(forBitrate);
    layout->addWidget(containerLabel);
    layout->addWidget(messageLabel);
    layout->addStretch();

    connect(durationEdit, &QLineEdit::textChanged, this, [this] { Recalculate(); });
    connect(fpsEdit, &QLineEdit::textChanged, this, [this] { Recalculate(); });
    connect(audioBox, &QComboBox::currentTextChanged, this, [this] { Recalculate(); });
    connect(videoEdit, &QLineEdit::textChanged, this, [this] { Recalculate(); });
    // textEdited fires for the user's typing but not for setText. With textChanged here, the size
    // filled in by MediumChosen would at once switch the medium to "Other size".
    connect(sizeEdit, &QLineEdit::textEdited, this, [this] {
        mediumBox->setCurrentIndex(mediumBox->count() - 1);  // a typed size is no medium's
    });
    connect(sizeEdit, &QLineEdit::textChanged, this, [this] { Recalculate(); });
    // activated fires only for a choice by the user, so the switch to "Other size" made above does
    // not come back here.
    connect(mediumBox, &QComboBox::activated, this, [this](int index) { MediumChosen(index); });
    connect(fromFileButton, &QPushButton::clicked, this, [this] { ReadFromFile(); });
    connect(codecBox, &QComboBox::currentTextChanged, this, [this] { Recalculate(); });
    // The line is flushed before the window closes, so it does not wait in the buffer for the
    // program's end.
    connect(useButton, &QPushButton::clicked, this, [this] {
        const QByteArray answer = Answer();
        if (answer.isEmpty()) return;
        std::fwrite(answer.constData(), 1, size_t(answer.size()), stdout);
        std::fflush(stdout);
        close();
    });

    // Selecting an entry from code does not emit activated, so MediumChosen is called by hand. It
    // writes 929 into the empty size field, and that change runs the first Recalculate; the
    // connections must therefore already stand.
    mediumBox->setCurrentIndex(1);
    MediumChosen(1);
}

void BitCalcWindow::MediumChosen(int index) {
    const QVariant megabytes = mediumBox->itemData(index);
    if (megabytes.isValid()) sizeEdit->setText(QString::number(megabytes.toDouble(), 'f', 0));
}

void BitCalcWindow::Recalculate() {
    // The texts fill Input by position and are all strings, so a swapped pair would still compile.
    // Keep the order of Input's fields.
    const qm::bitcalc::Result r =
        qm::bitcalc::Calculate({ToStd(durationEdit->text()), ToStd(fpsEdit->text()), ToStd(audioBox->currentText()),
                                ToStd(sizeEdit->text()), ToStd(videoEdit->text()), ToStd(codecBox->currentText())});
    videoResult->setText(FromStd(r.videoKbps));
    useButton->setEnabled(!r.videoKbps.empty());
    sizeResult->setText(FromStd(r.fileSize));
    containerLabel->setText(r.container.empty() ? QString() : "PMP container: " + FromStd(r.container));
    messageLabel->setText(FromStd(r.message));
}

void BitCalcWindow::ReadFromFile() {
    const QString path = QFileDialog::getOpenFileName(this, "Source file", QString(),
                                                      "Video file (*.avi *.mpeg *.mpg *.wmv *.vob *.mov *.mp4 *.mkv);;"
                                                      "All files (*)");
    if (path.isEmpty()) return;
    auto library = qm::MakeMediaInfoLibrary();
    auto handle = library->New();
    handle->Open(ToStd(path));
    const std::string playTime = handle->Get(qm::StreamKind::General, "PlayTime");
    const std::string frameRate = handle->Get(qm::StreamKind::Video, "Framerate");
    handle->Close();
    const auto duration = qm::bitcalc::DurationFromPlayTime(playTime);
    // Checked before a field is touched, so a file without a usable play time leaves the form as
    // it was. The message lasts until the next Recalculate.
    if (!duration) {
        messageLabel->setText("No duration found in " + path);
        return;
    }
    // Without a frame rate from the file, the one in the field stays.
    if (!frameRate.empty()) fpsEdit->setText(FromStd(frameRate));
    durationEdit->setText(FromStd(*duration));
}

// Takes the text on show, for example "video-bitrate=954" and a line end; empty when there is no
// bitrate to give.
QByteArray BitCalcWindow::Answer() const {
    if (videoResult->text().isEmpty()) return {};
    return "video-bitrate=" + videoResult->text().toLatin1() + "\n";
}

// An empty member keeps the field's default, and so does a play time that is no number.
void BitCalcWindow::Start(const BitCalcStart& start) {
    if (!start.playTimeMs.isEmpty())
        if (const auto duration = qm::bitcalc::DurationFromPlayTime(ToStd(start.playTimeMs)))
            durationEdit->setText(FromStd(*duration));
    if (!start.fps.isEmpty()) fpsEdit->setText(start.fps);
    // The box is editable, so a bitrate that is not in its list is taken as well.
    if (!start.audioKbps.isEmpty()) audioBox->setCurrentText(start.audioKbps);
    if (!start.codec.isEmpty()) {
        const int i = codecBox->findText(start.codec);
        // findText gives -1 for a codec not in the list, and the current choice then stays.
        if (i >= 0) codecBox->setCurrentIndex(i);
    }
    useButton->setVisible(start.answer);
    Recalculate();
}

// Begins at 1 to pass over the program's name. An option's value is consumed unseen, so in "--fps
// --answer" the second word becomes the frame rate. Unknown words and a last option without its
// value are ignored; of repeated options the last one counts.
BitCalcStart ReadBitCalcArguments(const QStringList& arguments) {
    BitCalcStart start;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (a == "--answer") start.answer = true;
        else if (a == "--playtime" && hasValue) start.playTimeMs = arguments[++i];
        else if (a == "--fps" && hasValue) start.fps = arguments[++i];
        else if (a == "--audio" && hasValue) start.audioKbps = arguments[++i];
        else if (a == "--codec" && hasValue) start.codec = arguments[++i];
    }
    return start;
}
