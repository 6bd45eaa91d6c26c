/*
 * Turns a job's choices into its one-line text, from two starting points. QueueSummaryLine formats
 * a filled JobOptions; QueueSummaryOfBlock recovers such options from the command lines of a job
 * block and hands them to the same formatter, so both routes share one wording. The reading
 * follows the order of the steps: video steps give source, codec, rate and subtitles, audio steps
 * give encoder, bitrate and track, and a mux step only helps to name a copied video. Values found
 * later replace earlier ones, except the source, which is kept once found.
 */
#include "core/queue/queue_summary.h"

#include <algorithm>

#include "core/batch/path_parts.h"

namespace qm {

namespace {

// The value of "key=" among the colon-separated options of one argument ("vcodec=mpeg4:vbitrate=768").
std::string OptionValue(const std::string& options, const std::string& key) {
    // The key must match from the start of a piece up to its '=', so "bitrate" does not match
    // "vbitrate=768". In "vcodec=mpeg4:vbitrate=768" the first piece ends at 12 and the second
    // runs from 13 to the text's size, 25; `from` then becomes 26 and the loop stops.
    size_t from = 0;
    while (from <= options.size()) {
        const size_t end = std::min(options.find(':', from), options.size());
        const std::string piece = options.substr(from, end - from);
        if (piece.size() > key.size() && piece.compare(0, key.size(), key) == 0 && piece[key.size()] == '=')
            return piece.substr(key.size() + 1);
        from = end + 1;
    }
    return {};
}

// The argument right after the first `word`, whatever it looks like; empty when the word is absent
// or stands last.
std::string After(const std::vector<std::string>& args, const std::string& word) {
    const auto it = std::find(args.begin(), args.end(), word);
    return it != args.end() && it + 1 != args.end() ? *(it + 1) : std::string();
}

// A track number as the audio lines write it; -1 for none or a text that is none.
int TrackNumber(const std::string& text) {
    // At most four digits, and digits only, keep std::stoi from throwing: "12" gives 12, while
    // "-1" and "12345" give -1.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoi(text);
}

}  // namespace

std::string QueueSummaryLine(const std::string& SourcePath, const JobOptions& o, const BatchConventions& conv) {
    std::string line = SplitPath(SourcePath, conv.pathDelimiters).name;
    // The bitrate box is shown even in constant-quality mode; only the label tells the modes apart.
    line += ": video (" + o.codec + (o.rateMode == RateMode::ConstantBitrate ? ") - cbr:" : ") - vbr:");
    line += o.bitrate;
    // The user's audio choice, even where the job falls back to mencoder.
    line += o.audioEncoder == AudioEncoder::BeSweet ? "; audio (BeSweet) - " : "; audio (Mencoder) - ";
    line += (o.abr ? "vbr:" : "cbr:") + o.audioBitrate;
    // Counted from 1 here, as the track list shows them.
    if (o.audioTrack >= 0 && o.source == SourceKind::File) line += " (track " + std::to_string(o.audioTrack + 1) + ")";
    // A chosen track of a file source wins over a subtitle file. For other sources the track is
    // passed over, and only a named file adds the short "; subs".
    if (o.subtitles && o.subtitleTrack >= 0 && o.source == SourceKind::File) {
        line += "; subs (track " + std::to_string(o.subtitleTrack + 1) + ")";
    } else if (o.subtitles && !o.subtitleFile.empty()) {
        line += "; subs";
    }
    return line;
}

std::string QueueSummaryOfBlock(const std::vector<std::string>& lines, const QueueJob& job,
                                const BatchConventions& conv) {
    JobOptions o;
    std::string source;
    bool copy = false, avcMuxer = false;
    for (const QueueStep& step : job.steps) {
        // The step's line number indexes `lines` directly, so the job must have been split from
        // this same list.
        const BatchWords w = SplitBatchWords(lines[size_t(step.line)]);
        const std::vector<std::string>& a = w.args;
        const bool video =
            step.kind == StepKind::Video || step.kind == StepKind::VideoPass1 || step.kind == StepKind::VideoPass2;
        if (video) {
            const auto nosound = std::find(a.begin(), a.end(), "-nosound");
            if (source.empty() && nosound != a.end()) {
                // A DVD title's text runs from "-dvd-device" to the output.
                for (auto it = nosound + 1; it != a.end() && *it != "-o"; ++it) {
                    if (!source.empty()) source += ' ';
                    source += *it;
                }
            }
            const std::string ovc = After(a, "-ovc");
            copy = ovc == "copy";
            if (ovc == "lavc") o.codec = "DivX";
            else if (ovc == "xvid") o.codec = "XviD";
            else if (ovc == "x264") o.codec = "x264 (AVC)";
            // The option word is built from the codec: "xvid" reads "-xvidencopts" and "x264"
            // reads "-x264encopts"; lavc alone has a name of its own.
            const std::string opts = ovc == "lavc" ? After(a, "-lavcopts") : After(a, "-" + ovc + "encopts");
            const std::string quality = !OptionValue(opts, "vqscale").empty()       ? OptionValue(opts, "vqscale")
                                        : !OptionValue(opts, "fixed_quant").empty() ? OptionValue(opts, "fixed_quant")
                                                                                    : OptionValue(opts, "crf");
            const std::string rate = ovc == "lavc" ? OptionValue(opts, "vbitrate") : OptionValue(opts, "bitrate");
            // A quantizer takes precedence over a bitrate. A video step that names neither leaves
            // what an earlier pass has set.
            if (!quality.empty()) {
                o.rateMode = RateMode::ConstantQuality;
                o.bitrate = quality;
            } else if (!rate.empty()) {
                o.bitrate = rate;
            }
            if (TrackNumber(After(a, "-sid")) >= 0) {
                o.subtitles = true;
                o.subtitleTrack = TrackNumber(After(a, "-sid"));
            }
            if (!After(a, "-sub").empty()) {
                o.subtitles = true;
                o.subtitleFile = After(a, "-sub");
            }
        } else if (step.kind == StepKind::Audio) {
            const std::string lame = After(a, "-lameopts");
            if (!lame.empty()) {
                o.audioEncoder = AudioEncoder::Mencoder;
                // With "cbr:br=112" there is no "vbr=" piece, so the line shows "cbr:112"; with
                // "vbr=3:br=112" it shows "vbr:112".
                o.abr = !OptionValue(lame, "vbr").empty();
                o.audioBitrate = OptionValue(lame, "br");
                // A file's track goes with FFmpeg's reader; a DVD title's stream id is no track number.
                if (After(a, "-demuxer") == "lavf") o.audioTrack = TrackNumber(After(a, "-aid"));
            } else {
                o.audioEncoder = AudioEncoder::BeSweet;
                o.abr = std::find(a.begin(), a.end(), "--abr") != a.end();
                o.audioBitrate = o.abr ? After(a, "--abr") : After(a, "-b");
                o.audioTrack = TrackNumber(After(a, "-track"));
            }
            if (source.empty()) source = After(a, "-input");
        } else if (step.kind == StepKind::Mux) {
            avcMuxer = SplitPath(step.program, "").base.find("avc") != std::string::npos;
        }
    }
    // A copied stream names no encoder, so the muxer's program name stands in as the evidence.
    // This waits until the loop is over because the mux step may come after the video step.
    if (copy && avcMuxer) o.codec = "x264 (AVC)";
    return QueueSummaryLine(source, o, conv);
}

}  // namespace qm
