#include "core/job/job_writer.h"

#include <cmath>
#include <optional>
#include <utility>

#include "core/job/codec.h"
#include "core/dvd/dvd_report.h"
#include "core/job/job_block.h"
#include "core/batch/null_device.h"
#include "core/batch/path_parts.h"
#include "core/files/whole_file.h"
#include "core/batch/work_files.h"

namespace qm {

namespace {

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// A subtitle track of the source file is burned in.
bool SourceSubtitlesUsed(const JobOptions& o) {
    return o.subtitles && o.subtitleTrack >= 0 && o.source == SourceKind::File;
}

// A subtitle file is burned in.
bool SubtitleFileUsed(const JobOptions& o) { return o.subtitles && !o.subtitleFile.empty() && !SourceSubtitlesUsed(o); }

bool SubtitlesUsed(const JobOptions& o) { return SourceSubtitlesUsed(o) || SubtitleFileUsed(o); }

std::string Quote(const std::string& path) { return QuoteBatchPath(path); }

// The quoted piece of a DVD source text: the DVD window writes the folder or drive between the quotes
// after "-dvd-device". Taken from the text's first quote to its last, so that a quote inside the
// folder name, or one without its pair, shows up in it.
std::string DvdQuotedPiece(const std::string& sourceText) {
    const std::size_t first = sourceText.find('"');
    if (first == std::string::npos) return {};
    const std::size_t last = sourceText.rfind('"');
    return last > first ? sourceText.substr(first + 1, last - first - 1) : sourceText.substr(first);
}

// The paths that stand between double quotes on some line of this job.
std::vector<std::string> QuotedPaths(const JobContext& ctx, const JobRequest& req) {
    std::vector<std::string> paths{ctx.AppDir, LogsFolder(ctx)};
    if (ctx.options.source == SourceKind::File) paths.push_back(req.SourcePath);
    if (ctx.options.source == SourceKind::Dvd) paths.push_back(DvdQuotedPiece(req.SourcePath));
    paths.push_back(req.OutputPath);
    if (SubtitleFileUsed(ctx.options) && !ctx.options.streamCopy) paths.push_back(ctx.options.subtitleFile);
    return paths;
}

// The free texts that go into the lines as typed, to name the one that would break a line.
std::vector<std::string> TypedTexts(const JobOptions& o, const JobRequest& req) {
    return {req.SourcePath,
            req.SplitStart,
            req.SplitLength,
            o.codec,
            o.bitrate,
            o.quantizer,
            o.rateFactor,
            o.vhqLevel,
            o.frameRate,
            o.audioBitrate,
            o.gain,
            o.delay,
            o.subtitleScale,
            o.codePage,
            o.subtitleBlur,
            o.subtitleOutline,
            o.subtitlePositionValue,
            o.subtitleBgAlphaValue,
            o.subtitleBgColorValue,
            o.generalOptions,
            o.videoEncoderOptions,
            o.videoFilterOptions,
            o.audioEncoderOptions,
            o.audioFilterOptions,
            o.sharpenFilter,
            o.dvdAudioStream};
}

// Refuses a job whose text would escape its quotes or start a new command in the batch file.
WriteResult CheckJob(const JobContext& ctx, const JobRequest& req, const std::vector<std::string>& lines) {
    if (!CodecFromText(ctx.options.codec)) return {WriteStatus::UnknownCodec, UnknownCodecMessage(ctx.options.codec)};
    for (const std::string& path : QuotedPaths(ctx, req)) {
        if (IsUnsafeBatchPath(path)) {
            return {WriteStatus::UnsafePath, "The path " + path +
                                                 " cannot be written to a batch file: it contains a double "
                                                 "quote or a line break."};
        }
    }
    for (const std::string& line : lines) {
        if (!HasLineBreak(line)) continue;
        for (const std::string& text : TypedTexts(ctx.options, req)) {
            if (HasLineBreak(text) && line.find(text) != std::string::npos) {
                return {WriteStatus::UnsafePath,
                        "The text " + text + " cannot be written to a batch file: it contains a line break."};
            }
        }
        return {WriteStatus::UnsafePath, "An option text cannot be written to a batch file: it contains a line break."};
    }
    return {};
}

// The lines, each ended by CR LF.
std::string WithLineEnds(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

// The pieces the lines of one job share, worked out once. Paths are escaped before any piece is built
// from them.
struct JobPieces {
    JobPieces(const JobContext& ctx, const JobRequest& request);

    const BatchConventions& conv;
    const JobOptions& o;
    const JobRequest& req;
    std::string appDir;      // escaped
    std::string logsDir;     // escaped
    std::string outputPath;  // escaped
    PathParts out;           // of the escaped output path
    bool fragment;           // only a part of the source is encoded
    std::string fragmentOptions;
    std::string encoder;   // the quoted encoder and the blank after it
    std::string input;     // the source, with the blank before it
    std::string tmpVideo;  // quoted, beside the output
    std::string tmpAudio;  // quoted, beside the output
    std::string videoLog;  // quoted, in the work files' folder
    std::string soundLog;  // quoted, in the work files' folder

    // The piece in the OEM code page where the form converts.
    std::string Oem(std::string piece) const {
        conv.ToOem(piece);
        return piece;
    }
};

JobPieces::JobPieces(const JobContext& ctx, const JobRequest& request)
    : conv(ctx.conv),
      o(ctx.options),
      req(request),
      appDir(EscapeBatchPath(ctx.AppDir)),
      logsDir(EscapeBatchPath(LogsFolder(ctx))),
      outputPath(EscapeBatchPath(request.OutputPath)),
      out(SplitPath(outputPath, ctx.conv.pathDelimiters)),
      fragment(request.Split && !request.SplitLength.empty()),
      fragmentOptions(" -ss " + request.SplitStart + " -endpos " + request.SplitLength),
      encoder(Oem(Quote(appDir + ctx.conv.Rel(block::kMencoderPath)) + " ")),
      // A DVD source text carries its own options and quotes, so it goes in as the user selected it;
      // only its "%" signs are doubled, as in the scan line, so the DVD folder reaches the encoder intact.
      input(o.source == SourceKind::Dvd ? " " + EscapeBatchPath(request.SourcePath)
                                        : Oem(" " + Quote(EscapeBatchPath(request.SourcePath)))),
      tmpVideo(Quote(out.dir + out.base + std::string(block::kTmpVideoSuffix))),
      tmpAudio(Quote(out.dir + out.base + std::string(block::kTmpAudioSuffix))),
      videoLog(Quote(logsDir + "video.log")),
      soundLog(Quote(logsDir + "sound.log")) {}

// The encoder's options before the filter chain: output frame rate, fragment, the typed general options,
// the pass log and the subtitle rendering.
std::string GeneralOptions(const JobPieces& p) {
    const JobOptions& o = p.o;
    std::string general = "-sws 9";
    if (o.changeFrameRate && !o.frameRate.empty()) general += " -ofps " + o.frameRate;
    if (p.fragment) general += p.fragmentOptions;
    if (!o.generalOptions.empty()) general += " " + o.generalOptions;
    // Two passes share a log; it is kept among the work files, not in the folder the batch runs in.
    if (o.rateMode == RateMode::ConstantBitrate && !o.onePass) {
        general += p.Oem(" -passlogfile " + Quote(p.logsDir + "divx2pass.log"));
    }
    if (SubtitlesUsed(o)) {
        general += " -subfont-text-scale " + o.subtitleScale + " -subfont-blur " + o.subtitleBlur +
                   " -subfont-outline " + o.subtitleOutline + " ";
        general += o.fontDesc ? "-font " + Quote(p.appDir + "font.desc") : "-unicode -subcp " + o.codePage;
        if (o.subtitlePosition) general += " -subpos " + o.subtitlePositionValue;
        if (o.subtitleBgAlpha) general += " -sub-bg-alpha " + o.subtitleBgAlphaValue;
        if (o.subtitleBgColor) general += " -sub-bg-color " + o.subtitleBgColorValue;
    }
    return general;
}

// The filters that turn a source recorded on its side upright; they go first, so that crop and scale
// see the picture the right way up.
std::string UprightFilters(int rotation) {
    switch (rotation) {
        case 90: return "rotate=1,";      // a quarter turn clockwise
        case 180: return "flip,mirror,";  // upside down: both axes
        case 270: return "rotate=2,";     // a quarter turn counter-clockwise
        default: return "";
    }
}

// One side of the crop. The cut was computed on the size the fields show; where that is the probe's
// shown size of a frame stored with other pixel counts (non-square pixels), the cut is scaled to the
// stored pixels the filter works on, so that the crop keeps the part the user was shown.
int CroppedSide(uint16_t side, uint16_t cut, uint16_t shown, uint16_t stored) {
    // Signed: a cut larger than the source shows up as a negative size rather than wrapping.
    if (shown == 0 || stored == 0 || shown == stored) return int{side} - int{cut};
    return int{stored} - static_cast<int>(std::lround(double(cut) * stored / shown));
}

// The filter chain: deinterlace, turn upright, crop, sharpen, scale to the output size, the typed filters; then the
// subtitle file. The probe's frame belongs to a file source; a DVD title has none.
std::string FilterChain(const JobPieces& p, const GeometryValues& g) {
    const JobOptions& o = p.o;
    const SourceFrame frame = o.source == SourceKind::File ? g.frame : SourceFrame{};
    // Scaled only while the fields still show the probe's size: a size the user typed is taken as stored.
    const bool probedSize = frame.ShownWidth == g.SrcWidth && frame.ShownHeight == g.SrcHeight;
    // The fields are joined before anything moves or scales them: each filter after works on whole pictures.
    std::string filter =
        std::string(" -vf ") + (DeinterlacesPicture(o) ? "yadif," : "") + UprightFilters(frame.Rotation);
    if (!(o.cropY == "0" && o.cropX == "0")) {
        filter +=
            "crop=" +
            std::to_string(CroppedSide(g.SrcWidth, g.CropCutX, probedSize ? frame.ShownWidth : 0, frame.StoredWidth)) +
            ":" +
            std::to_string(
                CroppedSide(g.SrcHeight, g.CropCutY, probedSize ? frame.ShownHeight : 0, frame.StoredHeight)) +
            ",";
    }
    if (o.sharpen) filter += o.sharpenFilter + ",";
    filter += "scale=" + std::to_string(g.OutWidth) + ":" + std::to_string(g.OutHeight);
    if (!o.videoFilterOptions.empty()) filter += "," + o.videoFilterOptions;
    if (SubtitleFileUsed(o)) filter += " -sub " + Quote(p.Oem(EscapeBatchPath(o.subtitleFile)));
    // The reader the mencoder tool gives a decoding run (FFmpeg's) counts subtitle tracks from 0.
    if (SourceSubtitlesUsed(o)) filter += " -sid " + std::to_string(o.subtitleTrack);
    return filter;
}

// The codec options: "first" is the only pass or the first of two, "second" the second pass.
struct CodecPasses {
    std::string first;
    std::string second;
};

CodecPasses CodecOptions(const JobOptions& o) {
    // A text that names no codec was refused before the lines were built.
    const std::optional<VideoCodec> codec = CodecFromText(o.codec);
    const bool divx = codec == VideoCodec::DivX;
    const bool xvid = codec == VideoCodec::XviD;
    const std::string base = divx   ? " -ovc lavc -lavcopts vcodec=mpeg4"
                             : xvid ? " -ovc xvid -xvidencopts "
                                    : " -ovc x264 -x264encopts ";
    CodecPasses c{base, ""};
    if (o.rateMode == RateMode::ConstantQuality) {
        c.first += divx ? ":vqscale=" + o.quantizer : xvid ? "fixed_quant=" + o.quantizer : "crf=" + o.rateFactor;
    }
    if (o.rateMode == RateMode::ConstantBitrate && o.onePass) {
        c.first += (divx ? ":vbitrate=" : "bitrate=") + o.bitrate;
    }
    if (o.rateMode == RateMode::ConstantBitrate && !o.onePass) {
        // The first pass only gathers statistics; the bitrate is met on the second.
        c.second = base + (divx ? ":vpass=2:vbitrate=" : "pass=2:bitrate=") + o.bitrate;
        c.first += divx ? ":vpass=1" : "pass=1";
        if (o.turbo) c.first += (divx || xvid) ? ":turbo" : ":turbo=1";
    }
    auto both = [&c](const std::string& option) {
        c.first += option;
        c.second += option;
    };
    if (o.vhq && divx) both(":vhq");
    if (o.vhq && xvid) both(":vhq=" + o.vhqLevel);
    if (o.noBFrames && divx) both(":vmax_b_frames=0");
    if (o.noBFrames && xvid) both(":max_bframes=0");
    if (o.chromaMotion && xvid) both(":chroma_me");
    if (o.chromaOptimizer && xvid) both(":chroma_opt");
    if (!o.videoEncoderOptions.empty()) both(":" + o.videoEncoderOptions);
    return c;
}

// The video pass or passes, without sound; a queue job stops at the first pass that fails.
void AddVideoLines(std::vector<std::string>& lines, const JobPieces& p, const GeometryValues& g) {
    const JobOptions& o = p.o;
    auto videoLine = [&](const std::string& general, const std::string& filter, const std::string& codec,
                         const std::string& output) {
        lines.push_back(p.encoder + general + filter + codec + " -nosound" + p.input + output);
        if (p.req.Mode == JobMode::Queue) lines.emplace_back(block::kErrorCheck);
    };
    const std::string singleOut = p.Oem(" -o " + p.tmpVideo + " 2> " + p.videoLog);
    if (o.streamCopy) {
        // A copied stream cannot be filtered or re-encoded: only the fragment still applies.
        videoLine(p.fragment ? p.fragmentOptions : std::string(), "", " -ovc copy", singleOut);
        return;
    }
    const std::string general = GeneralOptions(p);
    const std::string filter = FilterChain(p, g);
    const CodecPasses codec = CodecOptions(o);
    if (o.onePass || o.rateMode == RateMode::ConstantQuality) {
        videoLine(general, filter, codec.first, singleOut);
    } else {
        // The first pass writes no video; the second appends to the same log. Both scale with lanczos: the
        // second pass's rate control plans from the first pass's statistics, and a cheaper scaler there
        // (bicubic) moved the finished size by up to 1.8 % for a few percent of the job's time.
        videoLine(general, filter, codec.first, p.Oem(" -o " + std::string(kBatchNullDevice) + " 2> " + p.videoLog));
        videoLine(general, filter, codec.second, p.Oem(" -o " + p.tmpVideo + " 2>> " + p.videoLog));
    }
}

// BeSweet takes a whole file: a DVD title, a fragment and a preview have their sound encoded by mencoder
// whatever the user chose.
bool UsesBeSweet(const JobPieces& p) {
    return p.o.audioEncoder == AudioEncoder::BeSweet && p.req.Mode == JobMode::Queue && !p.req.Split &&
           p.o.source == SourceKind::File;
}

std::string BeSweetLine(const JobPieces& p) {
    const JobOptions& o = p.o;
    const std::string rate = (o.abr ? "--abr " : "-b ") + o.audioBitrate;
    const std::string processing = o.hybridGain
                                       ? " -azid( -s stereo -c normal --maximise -L -3db ) -ota( -d " + o.delay +
                                             " -hybridgain -g " + o.gain + "db ) -lame( " + rate + " --resample 44.1 )"
                                       : " -azid( -c normal --maximise -L -3db ) -ota( -d " + o.delay + " -g " +
                                             o.gain + "db ) -lame( " + rate + " --resample 44.1 )";
    const std::string track = o.audioTrack >= 0 ? " -track " + std::to_string(o.audioTrack) : std::string();
    return p.Oem(Quote(p.appDir + p.conv.Rel(block::kBeSweetPath)) + " ") + " -core( -input " + p.input +
           p.Oem(" -output " + p.tmpAudio) + p.Oem(" -logfile " + p.soundLog) + track + " )" + processing;
}

std::string MencoderAudioLine(const JobPieces& p) {
    const JobOptions& o = p.o;
    std::string audioInput = p.input;
    if (o.dvdAudioStream != "default" && o.source == SourceKind::Dvd) {
        audioInput += " -aid " + AudioStreamId(o.dvdAudioStream);
    }
    // mencoder's readers number audio tracks differently (its AVI and QuickTime readers by stream,
    // FFmpeg's among the audio tracks): FFmpeg's reader makes the number the one the audio encoder takes.
    if (o.audioTrack >= 0 && o.source == SourceKind::File) {
        audioInput += " -demuxer lavf -aid " + std::to_string(o.audioTrack);
    }
    std::string options = " -srate 44100 -oac mp3lame -lameopts vol=" + o.gain;
    options += o.abr ? ":mode=0:vbr=3:br=" : ":mode=0:cbr:br=";
    options += o.audioBitrate;
    if (!o.audioEncoderOptions.empty()) options += ":" + o.audioEncoderOptions;
    if (!o.audioFilterOptions.empty()) options += " -af " + o.audioFilterOptions;
    // The video is not encoded here: frame numbers only, the sound written raw.
    options += " -ovc frameno -of rawaudio";
    if (p.fragment) options += p.fragmentOptions;
    return p.encoder + audioInput + options + p.Oem(" -o " + p.tmpAudio) + p.Oem(" 2> " + p.soundLog);
}

// The sound, encoded to MP3 beside the output.
std::string AudioLine(const JobPieces& p) { return UsesBeSweet(p) ? BeSweetLine(p) : MencoderAudioLine(p); }

// The video and the sound joined into the PMP file; AVC video needs its own muxer.
void AddMuxLines(std::vector<std::string>& lines, const JobPieces& p) {
    const std::string_view muxer =
        CodecFromText(p.o.codec) == VideoCodec::X264 ? block::kAvcMuxerPath : block::kMuxerPath;
    lines.emplace_back(block::kErrorCheck);  // of the audio line
    lines.push_back(p.Oem(Quote(p.appDir + p.conv.Rel(muxer)) + " ") +
                    p.Oem("-v " + p.tmpVideo + " -a " + p.tmpAudio + " ") + p.Oem("-o " + Quote(p.outputPath)));
    lines.emplace_back(block::kErrorCheck);
}

// The work files beside the output; reached only when every step worked, so a failed job leaves them
// to look at.
void AddCleanUpLines(std::vector<std::string>& lines, const JobPieces& p) {
    lines.push_back(p.Oem("del " + p.tmpAudio));
    lines.push_back(p.Oem("del " + p.tmpVideo));
    lines.push_back(p.Oem("del " + Quote(p.out.dir + p.out.name + std::string(block::kMuxLogSuffix))));
}

// The job's outcome as a line of output; every error check jumps to ":err".
void AddResultLines(std::vector<std::string>& lines) {
    lines.emplace_back(block::kDoneEcho);
    lines.emplace_back(block::kGotoNext);
    lines.push_back(":" + std::string(block::kErrLabel));
    lines.emplace_back(block::kFailedEcho);
    lines.push_back(":" + std::string(block::kNextLabel));
}

// A preview joins the two parts into an AVI in the work files' folder, shows it and removes it again.
void AddPreviewLines(std::vector<std::string>& lines, const JobPieces& p) {
    const std::string previewAvi = Quote(p.logsDir + "preview.avi");
    lines.push_back(p.encoder + p.Oem(p.tmpVideo) + p.Oem(" -ovc copy -audiofile " + p.tmpAudio + " -oac copy") +
                    p.Oem(" -o " + previewAvi));
    lines.push_back(p.Oem("del " + p.tmpAudio));
    lines.push_back(p.Oem("del " + p.tmpVideo));
    // Alone on its line, the file is opened with the program associated with its type.
    lines.push_back(p.Oem(previewAvi));
    lines.push_back(p.Oem("del " + previewAvi));
}

}  // namespace

bool IsUnsafeBatchPath(const std::string& path) { return path.find_first_of("\"\r\n") != std::string::npos; }

std::string QuoteBatchPath(const std::string& path) {
    // Programs read their arguments with the rule that 2n backslashes before a quote stand for n, so
    // the run of backslashes that ends the path is doubled: "C:\dir\" would otherwise escape its
    // closing quote and swallow the rest of the line.
    std::size_t trailing = 0;
    while (trailing < path.size() && path[path.size() - 1 - trailing] == '\\') ++trailing;
    return "\"" + path + std::string(trailing, '\\') + "\"";
}

std::string EscapeBatchPath(const std::string& path) {
    std::string escaped;
    escaped.reserve(path.size());
    for (char c : path) {
        if (c == '%') escaped += '%';
        escaped += c;
    }
    return escaped;
}

std::vector<std::string> BuildJobLines(const JobContext& ctx, const JobRequest& req) {
    const JobPieces p(ctx, req);
    std::vector<std::string> lines{"", std::string(block::kJobStart)};
    AddVideoLines(lines, p, ctx.geometry);
    lines.push_back(AudioLine(p));
    if (req.Mode == JobMode::Queue) {
        AddMuxLines(lines, p);
        AddCleanUpLines(lines, p);
        AddResultLines(lines);
    } else {
        AddPreviewLines(lines, p);
    }
    return lines;
}

std::string LogsFolder(const JobContext& ctx) { return LogsFolder(ctx.AppDir, ctx.LogsDir, ctx.conv); }

std::string BatchFileFor(const JobContext& ctx, JobMode mode) {
    return LogsFolder(ctx) + (mode == JobMode::Preview ? kPreviewBatchFile : kQueueBatchFile);
}

WriteResult WriteJobCommands(const JobContext& ctx, const JobRequest& req) {
    const std::vector<std::string> lines = BuildJobLines(ctx, req);
    WriteResult check = CheckJob(ctx, req, lines);
    if (check.status != WriteStatus::Ok) return check;

    // A job goes in whole or not at all: a failed append leaves the file as it was before the job.
    bool opened = false;
    std::string error = AppendWholeOrNothing(BatchFileFor(ctx, req.Mode), WithLineEnds(lines), &opened);
    if (!opened) return {WriteStatus::OpenFailed, kOpenFailedMessage};
    if (!error.empty()) return {WriteStatus::WriteFailed, std::move(error)};
    return {};
}

std::string CreateBatchFile(const std::string& path) { return WriteWholeFile(path, WithLineEnds({kBatchHeader})); }

std::string AppendBatchLine(const std::string& path, const std::string& line) {
    return AppendWholeOrNothing(path, WithLineEnds({line}));
}

}  // namespace qm
