// The audio track list of a file source: filled from the probe, its default track chosen first, and read
// into the job for both audio routes; and the file's text subtitle tracks, which the subtitle options offer.
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <vector>

#include "core/job/source_tracks.h"
#include "gui/main_window/main_window.h"
#include "platform/mediainfo.h"

namespace {

// More tracks than this are no film's: a count the library got wrong lists no more.
constexpr int kMostTracks = 64;

// How many streams of a kind the file has, by the general stream's count ("AudioCount", "TextCount").
int CountOf(qm::MediaInfoHandle& handle, const char* parameter) {
    const std::string text = handle.Get(qm::StreamKind::General, parameter);
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::min(std::stoi(text), kMostTracks);
}

std::vector<qm::SourceTrack> ProbedTracks(qm::MediaInfoHandle& handle) {
    std::vector<qm::SourceTrack> tracks;
    for (int i = 0; i < CountOf(handle, "AudioCount"); ++i) {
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

// Subtitles that are text, which mencoder renders with its own font; pictures (PGS, VobSub) are not.
bool IsTextFormat(const std::string& format) {
    for (const char* text : {"UTF-8", "ASS", "SSA", "SubRip", "Timed Text", "ASCII"})
        if (format == text) return true;
    return false;
}

std::vector<std::pair<int, std::string>> ProbedSubtitleTracks(qm::MediaInfoHandle& handle) {
    std::vector<std::pair<int, std::string>> tracks;
    for (int i = 0; i < CountOf(handle, "TextCount"); ++i) {
        auto get = [&](const char* parameter) { return handle.GetOf(qm::StreamKind::Text, i, parameter); };
        qm::SourceTrack t;
        t.format = get("Format");
        if (!IsTextFormat(t.format)) continue;
        t.language = get("Language/String");
        if (t.language.empty()) t.language = get("Language");
        t.title = get("Title");
        t.isDefault = qm::IsYes(get("Default"));
        tracks.emplace_back(i, qm::TrackListText(t, i));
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
    subtitleTracks = ProbedSubtitleTracks(handle);
    audioTracksOf = path;
    // One track leaves nothing to choose.
    AudioTrack->setEnabled(tracks.size() > 1 && Mode_file->isChecked());
}

void MainWindow::ClearAudioTracks() {
    AudioTrack->clear();
    AudioTrack->setEnabled(false);
    audioTracksOf.clear();
    subtitleTracks.clear();
}

int MainWindow::ChosenAudioTrack(const std::string& sourcePath) const {
    if (!Mode_file->isChecked() || audioTracksOf.empty() || sourcePath != audioTracksOf || AudioTrack->count() < 2) {
        return -1;
    }
    return AudioTrack->currentIndex();
}
