#pragma once
// The mencoder tool: what it makes of its arguments, and the DVD report lines it prints for a scan.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/mencoder/source_probe.h"

namespace qm::mencoder_wrap {

// A DVD information run: "-dvd-device <device> ... dvd://<title> ... -frames 0".
struct ScanRequest {
    std::string device;         // empty when the line names none
    std::string title;          // the text after "dvd://" (may be empty or not a number)
    bool writesNothing = true;  // its -o is the null device (or absent): only the report is wanted
};
std::optional<ScanRequest> FindScanRequest(const std::vector<std::string>& args);

// The title mencoder opens for the text after "dvd://": a number from 1 to 99 in C notation (0x1F,
// 017 and a leading blank or "+" included); any other text, 0 and numbers past 99 are not a title
// number to mencoder, and it opens title 1.
int TitleNumber(const std::string& text);

// A lone "NUL" or "NUL:" (any case) after "-o" names the Windows null device.
std::vector<std::string> MapNullOutput(std::vector<std::string> args);

// harddup hands a repeated frame on without a time stamp, and the lavc encoder then stamps it with its
// own frame count. lavc refuses a frame whose stamp is not past the one before, and an MPEG-2 program
// stream or DVD title runs a frame ahead of that count (its first frame comes out one frame late), so
// the repeat it starts with is refused: a single pass writes an empty frame in its place, and a first
// pass leaves a gap in its log on which the second pass aborts. A "fixpts" at the end of the chain
// drops the source's stamps, so every frame, repeats included, is stamped by the count alone; the
// frames and their order stay as they were. Only a lavc run whose -vf / -vf-add list holds harddup
// without a fixpts after it is changed, and only that list; true when a list was changed.
bool StampRepeatedFramesForLavc(std::vector<std::string>& args);

// mencoder's own readers (its AVI reader above all) hand the MPEG-4 decoder the frames of a DivX or
// XviD stream so that it decodes only the key frames: the result repeats one picture for seconds.
// FFmpeg's reader gives every frame of every container, so a run that decodes the video of a file
// gets "-demuxer lavf" in front. Left alone: a DVD title or another stream URL (dvd://, vcd://, tv://
// ...; a title keeps its own reader), a line that names its own -demuxer, and a run that does not
// decode the picture (-ovc copy, -ovc frameno). True when the option was added.
bool ReadFileWithLavf(std::vector<std::string>& args);

// The arguments that may name the source file, in order: those that neither are an option nor follow
// an option that takes a value. The caller takes the first that is a file.
std::vector<std::string> SourceCandidates(const std::vector<std::string>& args);

// A video pass (-nosound) counts the frames it writes at the output rate; only some of mencoder's own
// readers hand it each frame's time from the time stamps (its Matroska and MP4/QuickTime readers do,
// FFmpeg's reader does not).
// - An AVI of one rate with more than one frame in a hundred empty (a writer's repeats; FFmpeg's reader
//   leaves them out) gets -fps the rate of its frames with data and -ofps its nominal rate, so the
//   repeats come back, spread as they were. Not with the line's own -fps.
// - A source of one frame rate is told to write every frame once (-noskip): the decoder's delay
//   before an H.264 or HEVC source with B-frames gives its first picture would else become an empty
//   first frame and a picture one frame late up to a skipped frame further on. Not with an -ofps: the
//   rate change needs the skips.
// - A source whose rate varies (phones, screen recorders) is read with the reader of mencoder's own
//   that keeps the time stamps ("-demuxer mkv" for Matroska and WebM, "-demuxer mov" for MP4, MOV and
//   3GP), at the line's -ofps or else the source's nominal rate. In another container it keeps to its
//   time stamps only with its sound to follow: "-nosound" becomes a small PCM track (8 kHz, mono; the
//   muxer reads the picture only), which holds the length but lets the picture lag a few frames where
//   the rate changes; without sound it is left as it is.
// Left alone: a line that sets its own skipping or sync (-noskip, -mc, -skiplimit, -autosync) or its
// own -demuxer (then only the -ofps is added), and a run that decodes no picture. Returns the note of
// what was changed, empty when nothing was.
std::string KeepSourceTiming(std::vector<std::string>& args, const SourceFacts& facts);

// The audio line (-oac mp3lame ... -of rawaudio -o FILE): what it asks of the MP3, for a source without an
// audio track, where mencoder writes nothing and the tool writes silence of the picture's length in its
// place. From -lameopts: "cbr" or "vbr=3" (ABR; other VBR modes are taken as ABR too) with "br=",
// "mode=0" (plain stereo; joint stereo otherwise), "q=" or "aq=" (quality); -ss and -endpos cut the
// length as they cut the picture. Empty for any other line.
struct RawAudioLine {
    std::string output;
    bool abr = false;
    int bitrateKbps = 128;
    bool plainStereo = false;
    int quality = -1;
    double start = 0;              // -ss, seconds
    std::optional<double> length;  // -endpos, seconds
};
std::optional<RawAudioLine> FindRawAudioLine(const std::vector<std::string>& args);

// The player expects stereo, and LAME encodes a mono track as mono whatever the line's mode: the audio
// line of a mono source gets "-af-add channels=2" (the one channel in both). The track is the one the
// line takes ("-demuxer lavf -aid N": the Nth audio track). Left alone when the line already sets its
// channels (a channels filter, -channels). True when the option was added.
bool StereoForMonoSound(std::vector<std::string>& args, const SourceFacts& facts);

// A video pass (-nosound, an -ovc that writes pictures, copy included) whose output rate is above what
// a PMP file holds (44100/1152 fps, one MP3 frame beside each picture): the reason to refuse it at
// once, as the muxer would only after every pass; empty otherwise. The output rate is the last -ofps,
// else the last -fps, else the source's own rate (unknown for a DVD title: nothing is refused then).
std::string RateAbovePlayerLimit(const std::vector<std::string>& args, const std::optional<SourceFacts>& source);

// The job writer's "-sid N" is the source's Nth subtitle track, as FFmpeg's and mencoder's Matroska
// readers count; mencoder's QuickTime reader (chosen for the time stamps of a varying rate) numbers
// them by stream: there N becomes the track's stream number. True when changed.
bool SubtitleTrackForReader(std::vector<std::string>& args, const SourceFacts& facts);

// The fragment a line asks for: -ss (seconds after the file's zero) and -endpos (seconds of output).
struct Fragment {
    std::optional<double> start;
    std::optional<double> length;
};
Fragment FindFragment(const std::vector<std::string>& args);

// A run that decodes the picture of a file: its first picture stands exactly at the source's instant
// `start` (the fragment's start, or the first picture that decodes whole). mencoder's -ss lands on a key
// frame past the time (an H.264 clip with sparse key frames: seconds late), or for a file without an
// index anywhere in a GOP, and a recording cut in the middle of a GOP starts with pictures that refer to
// frames it does not hold. So the line is given an edit list that skips everything before `start`
// (`edl`: written by the caller, "-hr-edl-seek": every frame is decoded, only those from `start` on are
// encoded), and its -ss becomes `seek` (the caller's point a little before the key frame before `start`;
// none: decode from the file's beginning). -endpos keeps counting seconds of output. Left alone: a line
// with its own -edl, a run that decodes no picture, a DVD title or another stream URL. True when changed.
bool StartPictureAt(std::vector<std::string>& args, const std::string& edl, std::optional<double> seek);

// The edit list's line that skips the source's clock up to `start`, in mencoder's words.
std::string SkipUpTo(double start);

// The audio line of a file whose sound is read by the tool (DecodePlaced): mencoder takes it from `pipe`,
// 44.1 kHz 16-bit stereo, as its audio file, and still encodes it with the line's own filters and
// -lameopts; the source stays for the picture's frame count. The line's -ss and -aid go (the tool's sound
// starts where the picture does, from the track -aid named), -endpos stays (seconds of output). Returns
// the -aid the line gave, -1 for none.
int SoundFromPipe(std::vector<std::string>& args, const std::string& pipe);

// mencoder's times: seconds ("90", "12.5") or "hh:mm:ss" / "mm:ss" with an optional fraction.
std::optional<double> ParseTime(const std::string& text);

// The handheld decodes H.264 Main profile up to level 3.0 with neither a B-pyramid nor weighted
// P-prediction; x264's own defaults give High profile with both. An x264 run (the last -ovc is x264)
// gets these limits for each option that none of its -x264encopts lists sets:
//   profile=main  level=3.0  b_pyramid=none  weightp=0  frameref=3
// profile=main is left out when a list turns 8x8dct on or sets a quantiser matrix (cqm...): x264
// applies the profile last and would undo them. The limits go in front of the last -x264encopts
// list (one is added when there is none), so a preset in that list cannot undo them. Returns the
// options added, empty when nothing was changed.
std::string AddHandheldX264Limits(std::vector<std::string>& args);

// Jobs run at the same time must not share a first pass's log: with a job number (QUILLMARK_JOB, set
// by the window's interpreter), "-passlogfile X" names X's own file for that job by the core's rule
// (qm::JobOwnPath: "logs/divx2pass.log" -> "logs/divx2pass-job2.log"). Without one (a batch run by
// hand) nothing changes. True when changed.
bool PassLogOfJob(std::vector<std::string>& args, const char* job);

// The files a run writes and that must be there, not empty, after a run that ended well: the file
// after -o (not the null device) and the pass log of a first pass (-passlogfile, or mencoder's
// "divx2pass.log" in the working folder) of the encoder the run uses.
std::vector<std::string> ExpectedOutputs(const std::vector<std::string>& args);

struct AudioStream {
    std::string index;     // 0 ... 7: the stream's place in mencoder's list
    std::string format;    // ac3, dts, lpcm, mpeg1 ...
    std::string channels;  // stereo, 5.1 ...
    std::string language;  // en, or unknown
    std::string aid;       // what the encoder's -aid option takes (128 ...)
};

// What a DVD title holds, as far as the DVD window asks.
struct DvdFacts {
    std::optional<int> titles;
    std::optional<int> chapters;  // of the title that was opened
    std::vector<AudioStream> audio;
    std::optional<std::pair<int, int>> frameSize;
    std::string videoFormat;  // MPEG1, MPEG2, or empty when unknown
    std::string fps;
    bool interlaced = false;  // the title's first pictures are coded as fields (see InterlacedPictures)
};

// Whether an MPEG-2 video elementary stream holds interlaced pictures, by its own flags: a sequence not
// marked progressive whose pictures are mostly field pictures or frames not marked progressive. Film
// that the disc shows with repeated fields has progressive frames and counts as progressive.
bool InterlacedPictures(const std::string& elementaryStream);

// The video elementary stream carried in MPEG program stream packs (a DVD's VOB sectors): the
// payloads of the 0xE0 packets, in order.
std::string VideoOfPacks(const std::string& packs);

// The audio line of a DVD title (dvd://N) whose stream is mono gets "-af-add channels=2", as
// StereoForMonoSound does for a file: the stream the line's -aid names, else the title's first, as
// the scan lists them in `streams`. True when the option was added.
bool StereoForMonoDvdSound(std::vector<std::string>& args, const std::vector<AudioStream>& streams);

// The device and title text of a line that reads a DVD title (-dvd-device, dvd://N); empty otherwise.
std::optional<ScanRequest> DvdTitleOfLine(const std::vector<std::string>& args);

// The report lines in the forms the DVD window reads, without line ends.
std::vector<std::string> ReportLines(const DvdFacts& facts);

// Which of mencoder's own lines still pass once the report lines are printed: each of the four forms
// is to appear once, so mencoder's lines of a form already printed are dropped.
class ReportFilter {
public:
    explicit ReportFilter(const DvdFacts& facts);
    bool Keep(const std::string& line) const;

private:
    bool dropTitles_ = false;
    bool dropChapters_ = false;
    bool dropAudio_ = false;
    bool dropVideo_ = false;
};

}  // namespace qm::mencoder_wrap
