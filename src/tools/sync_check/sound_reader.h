#pragma once
// The sound of a source file and of a PMP file over a stretch of time, decoded to mono samples, and
// the length of their pictures. A source is read with FFmpeg at its presentation times; a PMP file by
// its own packets (its MP3 frames lie back to back from time zero, as its player plays them) and the
// frames decoded with FFmpeg's MP3 decoder.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm::sync {

struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Mono samples from `from` seconds on; a stretch without sound (before the track starts, past its
// end) holds zeros.
struct Sound {
    int rate = 0;
    double from = 0;
    std::vector<float> samples;
};

class SourceFile {
public:
    // track: the audio track to read, counted from 0 among the audio tracks; -1: the one FFmpeg
    // takes as the file's best (its default).
    explicit SourceFile(const std::string& path, int track = -1);  // throws ReadError
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    bool HasSound() const;
    // Presentation time (seconds) of the first picture, and the picture's length from there.
    double PictureStart() const { return pictureStart_; }
    double PictureLength() const { return pictureLength_; }
    // The sound from `from` to `to`, in the file's presentation time.
    Sound SoundBetween(double from, double to);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    double pictureStart_ = 0;
    double pictureLength_ = 0;
};

class PmpFile {
public:
    explicit PmpFile(const std::string& path);  // throws ReadError
    ~PmpFile();
    PmpFile(const PmpFile&) = delete;
    PmpFile& operator=(const PmpFile&) = delete;

    double PictureLength() const;  // frames × scale / rate
    // The sound from `from` to `to`, in the file's own time (zero at the first picture).
    Sound SoundBetween(double from, double to);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qm::sync
