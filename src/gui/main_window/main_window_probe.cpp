// "Open File" and the source probe: the paths, the information library's answers, the report for
// the File Information window, and the target frame computed from the source's size.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/device/geometry.h"
#include "core/job/int_text.h"
#include "core/batch/path_parts.h"
#include "gui/advanced_options_window.h"
#include "gui/dvd_settings_window.h"
#include "gui/file_info_window.h"
#include "gui/main_window/main_window.h"
#include "gui/window_style.h"
#include "platform/mediainfo.h"
#include "platform/stream_rate.h"

namespace {

// The answers a probe reads, in the order it reads them: each size lands in its field at once, so the
// change rule sees the width before the height is read. Returns the clockwise turn the picture needs.
int ReadProbeAnswers(MainWindow& w, qm::MediaInfoHandle& handle, const std::string& extension, bool wmvRule) {
    SetChangedText(w.WidthT, handle.Get(qm::StreamKind::Video, "Width"));
    SetChangedText(w.HeightT, handle.Get(qm::StreamKind::Video, "Height"));
    const int rotation = qm::ReadRotation(handle.Get(qm::StreamKind::Video, "Rotation"));
    w.SourcePlayTime = handle.Get(qm::StreamKind::General, "PlayTime");
    std::string rate = handle.Get(qm::StreamKind::Video, "Framerate");
    // A stream without a fixed-rate flag (an MPEG-TS as FFmpeg or a screen recorder writes it) has no
    // rate in the library: the stream's own average stands in, so the frame-rate question can be asked.
    if (rate.empty() && !w.WidthT->text().isEmpty() && w.services.streamRate) {
        rate = w.services.streamRate->AverageFrameRate(w.ProbePath);
    }
    w.fpsT->setCurrentText(FromStd(rate));
    // Case-sensitive on purpose: only ".wmv" gets the forced frame rate.
    if (wmvRule && extension == ".wmv") w.ProgramSetsFrameRate(QStringLiteral("25"));
    // The exact ratio where the library gives one: its rounded name ("16:9" for 640 x 352) would stretch
    // a picture of square pixels.
    w.SourceAspectRatio = handle.Get(qm::StreamKind::Video, "DisplayAspectRatio");
    if (w.SourceAspectRatio.empty()) w.SourceAspectRatio = handle.Get(qm::StreamKind::Video, "AspectRatio/String");
    // The library's names for pictures coded as two fields: "Interlaced", and H.264's "MBAFF" and "PAFF".
    const std::string scan = handle.Get(qm::StreamKind::Video, "ScanType");
    w.SourceInterlaced = scan == "Interlaced" || scan == "MBAFF" || scan == "PAFF";
    return rotation;
}

}  // namespace

bool MainWindow::ReadSourceSizeFields() {
    for (const auto& [field, value] :
         {std::pair{WidthT, &geometry.SrcWidth}, std::pair{HeightT, &geometry.SrcHeight}}) {
        const std::string text = ToStd(field->text());
        const std::optional<uint16_t> read = qm::ReadU16(text);
        if (!read) {
            services.messages->Error(this, FromStd(qm::InvalidIntegerMessage(text)));
            return false;
        }
        *value = *read;
    }
    return true;
}

void MainWindow::ShowUprightSize(int rotation) {
    // Sizes that are no numbers are left for the size reading to report.
    const std::optional<uint16_t> width = qm::ReadU16(ToStd(WidthT->text()));
    const std::optional<uint16_t> height = qm::ReadU16(ToStd(HeightT->text()));
    if (!width || !height) return;
    // The ratio is used when "Use Aspect Ratio Information" is on; a form it cannot read leaves the
    // stored height, as does a picture of square pixels.
    const std::string ratio = CheckBox7->isChecked() ? SourceAspectRatio : std::string();
    geometry.frame = qm::UprightFrame(*width, *height, ratio, rotation);
    SetChangedText(WidthT, qm::WriteU16(geometry.frame.ShownWidth));
    SetChangedText(HeightT, qm::WriteU16(geometry.frame.ShownHeight));
}

void MainWindow::Button1Click() {
    if (Mode_DVD->isChecked()) {
        qm_gui::ShowInFront(forms.dvdSettings);
        return;
    }
    // A cancelled dialog changes nothing: opening the last file again would refill what the user has
    // edited since and repeat its messages.
    QFileDialog* dialog = EnsureOpenDialog1();
    OpenDialogInLastFolder();
    if (services.dialogs->Exec(*dialog) != QDialog::Accepted) return;
    const QString chosen = dialog->selectedFiles().value(0);
    if (chosen.isEmpty()) return;
    // The toolkit answers with "/" separators; the path pieces are split at the native ones.
    OpenSourceFile(QDir::toNativeSeparators(chosen));
}

void MainWindow::OpenSourceFile(const QString& path) {
    if (!SourceNameUsable(path)) return;
    lastOpenFile1 = path;
    noVideoFound = false;
    RememberSourceFolder(path);
    // What was known of the last source's frame does not describe this one.
    geometry.frame = {};
    SourceInterlaced = false;
    NewSourceFrameRate();
    Edit1->setText(lastOpenFile1);
    ProbePath = ToStd(Edit1->text());
    probePathSet = true;
    if (ProbePath.empty()) return;
    CropForNewSource();

    const qm::PathParts parts = qm::SplitPath(ProbePath, services.conv.pathDelimiters);
    const std::string defOutput = forms.advanced ? ToStd(forms.advanced->DefOutput->text()) : std::string();
    Edit2->setText(FromStd((defOutput.empty() ? parts.dir : defOutput) + parts.base + ".pmp"));

    ClearAudioTracks();
    DropSubtitleTrackOfOtherSource(ProbePath);
    if (!CheckBox1->isChecked()) return;

    int rotation = 0;
    {
        std::unique_ptr<qm::MediaInfoHandle> handle = services.mediaInfo->New();
        handle->Open(ProbePath);
        rotation = ReadProbeAnswers(*this, *handle, parts.extension, true);
        ShowAudioTracks(*handle, ProbePath);
        services.mediaInfo->Option("Complete", "");
        const std::string report = handle->Inform();
        if (forms.fileInfo) forms.fileInfo->Memo1->setPlainText(FromStd(report));
        handle->Close();
    }

    if (WidthT->text().isEmpty() || HeightT->text().isEmpty()) {
        // Said now rather than by the encoder hours later; the border search would only say it again.
        noVideoFound = true;
        services.messages->Show(this, QStringLiteral("No video was found in %1.\n\nThe file may be damaged, or "
                                                     "hold only sound. Choose a video file.")
                                          .arg(path));
        return;
    }
    ShowUprightSize(rotation);
    if (!ReadSourceSizeFields()) return;
    ApplyStreamcopyLimit();
    // The probe's own result replaces whatever the change rule computed on the way.
    ApplyGeometry(qm::kStepProbe);
}

void MainWindow::CheckBox1Click() {
    if (!CheckBox1->isChecked() || !probePathSet) return;
    int rotation = 0;
    {
        std::unique_ptr<qm::MediaInfoHandle> handle = services.mediaInfo->New();
        handle->Open(ProbePath);
        rotation = ReadProbeAnswers(*this, *handle, std::string(), false);
        ShowAudioTracks(*handle, ProbePath);
        handle->Close();
    }
    geometry.frame = {};
    if (WidthT->text().isEmpty() || HeightT->text().isEmpty()) return;
    ShowUprightSize(rotation);
    ReadSourceSizeFields();
}

void MainWindow::MediaInfoWarmUp() {
    // A path relative to the current folder, not to AppDir.
    services.mediaInfo->WarmUp(services.conv.Rel("apps\\MediaInfo\\init.qrt"));
}
