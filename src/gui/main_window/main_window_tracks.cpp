// The audio track list of a file source: filled from the probe, its default track chosen first, and read
// into the job for both audio routes.
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <vector>

#include "core/source_tracks.h"
#include "gui/main_window/main_window.h"
#include "platform/mediainfo.h"

namespace {

// More tracks than this are no film's: a count the library got wrong lists no more.
constexpr int kMostTracks = 64;

std::vector<qm::SourceTrack> ProbedTracks(qm::MediaInfoHandle& handle) {
    std::vector<qm::SourceTrack> tracks;
    const std::string countText = handle.Get(qm::StreamKind::General, "AudioCount");
    const int count = countText.empty() || countText.find_first_not_of("0123456789") != std::string::npos ||
                              countText.size() > 2
                          ? 0
                          : std::stoi(countText);
    for (int i = 0; i < std::min(count, kMostTracks); ++i) {
        auto get = [&](const char* parameter) { return handle.GetOf(qm::StreamKind::Audio, i, parameter); };
        qm::SourceTrack t;
        t.language = get("Language/String");
        if (t.language.empty()) t.language = get("Language");
        t.format = get("Format");
        t.channels = get("Channel(s)");
        t.title = get("Title");
        t.isDefault = qm::IsYes(get("Default"));
        tracks.push_back(std::move(t));
    }
    return tracks;
}

}  // namespace

void MainWindow::ShowAudioTracks(qm::MediaInfoHandle& handle, const std::string& path) {
    ClearAudioTracks();
    const std::vector<qm::SourceTrack> tracks = ProbedTracks(handle);
    for (size_t i = 0; i < tracks.size(); ++i) {
        AudioTrack->addItem(FromStd(qm::TrackListText(tracks[i], static_cast<int>(i))));
    }
    AudioTrack->setCurrentIndex(qm::PreferredTrack(tracks));
    audioTracksOf = path;
    // One track leaves nothing to choose.
    AudioTrack->setEnabled(tracks.size() > 1 && Mode_file->isChecked());
}

void MainWindow::ClearAudioTracks() {
    AudioTrack->clear();
    AudioTrack->setEnabled(false);
    audioTracksOf.clear();
}

int MainWindow::ChosenAudioTrack(const std::string& sourcePath) const {
    if (!Mode_file->isChecked() || audioTracksOf.empty() || sourcePath != audioTracksOf || AudioTrack->count() < 2) {
        return -1;
    }
    return AudioTrack->currentIndex();
}
