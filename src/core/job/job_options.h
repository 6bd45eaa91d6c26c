#pragma once
// The choices a job is written from, in the program's own words. The windows fill one of these in one
// place (ReadJobOptions) at the moment a job is written; the text fields hold what was typed, unchanged,
// because they go into the batch lines as typed. The defaults are what a first start shows, the settings
// file's defaults included: those are taken from here (DefaultJobOptions).
#include <cstdint>
#include <string>

namespace qm {

// Where the job reads from: a video file, or a DVD title chosen in the DVD window.
enum class SourceKind { File, Dvd };

// How the video size is ruled: by a bitrate (one or two passes) or by a quantizer / rate factor (one pass).
enum class RateMode { ConstantBitrate, ConstantQuality };

// What encodes the sound of a queue job.
enum class AudioEncoder { BeSweet, Mencoder };

struct JobOptions {
    SourceKind source = SourceKind::File;

    // Video
    std::string codec = "DivX";  // as shown: "DivX", "XviD" or "x264 (AVC)"
    RateMode rateMode = RateMode::ConstantBitrate;
    std::string bitrate = "768";
    std::string quantizer = "4";    // constant quality for DivX and XviD
    std::string rateFactor = "24";  // constant quality for x264
    bool onePass = false;           // constant bitrate in one pass instead of two
    bool turbo = true;              // a fast first pass
    bool vhq = true;
    std::string vhqLevel = "1";  // XviD only; DivX takes VHQ without a level
    bool noBFrames = true;
    bool chromaMotion = false;     // XviD chroma motion search
    bool chromaOptimizer = false;  // XviD chroma optimizer
    bool sharpen = false;          // the sharpen filter goes before the scaling
    bool changeFrameRate = false;
    std::string frameRate = "0";
    bool streamCopy = false;  // the video is copied, not re-encoded
    std::string cropX = "0";
    std::string cropY = "0";
    // Whether the picture is deinterlaced before anything else: "auto" (when the source is
    // interlaced), "always" or "never", as the Advanced window lists them.
    std::string deinterlace = "auto";
    bool sourceInterlaced = false;  // the probe's or the DVD scan's finding

    // Audio
    AudioEncoder audioEncoder = AudioEncoder::BeSweet;
    std::string audioBitrate = "112";
    bool abr = true;  // average bitrate instead of constant
    bool hybridGain = true;
    std::string gain = "0";   // dB
    std::string delay = "0";  // ms
    // The source file's audio track both audio routes take, counted among its audio tracks from 0;
    // -1 leaves the choice to the tools (the container's default track, else the first).
    int audioTrack = -1;

    // Subtitles
    bool subtitles = false;
    std::string subtitleFile;
    // A text subtitle track of the source file (counted from 0 among its subtitle tracks) burned in in
    // place of a subtitle file; -1 for none.
    int subtitleTrack = -1;
    std::string subtitleScale = "4";
    bool fontDesc = false;  // the font.desc beside the program instead of a code page
    std::string codePage = "cp1252";
    std::string subtitleBlur = "1";
    std::string subtitleOutline = "1";
    bool subtitlePosition = false;
    std::string subtitlePositionValue = "30";
    bool subtitleBgAlpha = false;
    std::string subtitleBgAlphaValue = "255";
    bool subtitleBgColor = false;
    std::string subtitleBgColorValue = "255";

    // Free-text options, added to the encoder's lines as typed
    std::string generalOptions;
    std::string videoEncoderOptions;
    std::string videoFilterOptions = "harddup";
    std::string audioEncoderOptions;
    std::string audioFilterOptions;
    std::string sharpenFilter = "unsharp=l3x3:1:c3x3:1";

    // The DVD audio stream as listed in the DVD window, "default" for the title's own
    std::string dvdAudioStream = "default";

    bool operator==(const JobOptions&) const = default;
};

// Whether the job's video line deinterlaces the picture: "always", "never", and for any other text
// (the first start's "auto") where the source was found interlaced.
inline bool DeinterlacesPicture(const JobOptions& o) {
    if (o.deinterlace == "always") return true;
    if (o.deinterlace == "never") return false;
    return o.sourceInterlaced;
}

// The options of a first start, built once; the settings file's defaults come from here.
inline const JobOptions& DefaultJobOptions() {
    static const JobOptions defaults;
    return defaults;
}

// What the probe found of the source's frame. The size fields show the picture as it is meant to be
// seen (turned upright, pixels made square), while the encoder's filters before the scaling work on
// the stored pixels: the rotation turns the picture upright first, and a crop computed on the shown
// size is scaled to the stored one. All zero when no probe has described the source.
struct SourceFrame {
    uint16_t StoredWidth = 0;  // stored pixels, after the turn
    uint16_t StoredHeight = 0;
    uint16_t ShownWidth = 0;  // the size written into the size fields
    uint16_t ShownHeight = 0;
    int Rotation = 0;  // clockwise turn that makes the picture upright: 0, 90, 180 or 270

    bool operator==(const SourceFrame&) const = default;
};

// The six pixel counts of the main window, 16-bit as the fields are read, and the probe's frame.
struct GeometryValues {
    uint16_t SrcWidth = 0;
    uint16_t SrcHeight = 0;
    uint16_t OutWidth = 0;
    uint16_t OutHeight = 0;
    uint16_t CropCutX = 0;
    uint16_t CropCutY = 0;
    SourceFrame frame;  // not one of the fields: kept from the probe, not read back
};

}  // namespace qm
