/*
 * Turns one encoding job into the lines of a Windows batch file and appends them to that file.
 * BuildJobLines puts the whole text together in memory, from the encoder calls to the muxing or
 * the preview, and touches no file. WriteJobCommands then has CheckJob look over the request and
 * the finished lines, and writes only when nothing is refused. The encoder calls and the later
 * steps meet through temporary files beside the output, so their names must agree across all lines
 * of a job. CreateBatchFile starts a batch file with its header, and jobs are appended after it.
 */
#include "core/job_writer.h"

#include <utility>

#include "core/dvd_report.h"
#include "core/path_parts.h"
#include "core/whole_file.h"

namespace qm {

namespace {

// Tests the exit code of the command on the line before, so it must follow that command directly.
// The label it jumps to exists only in jobs of mode 1, which is why preview lines go without it.
constexpr const char* kErrorCheck = "if NOT %ERRORLEVEL% == 0 goto err";
constexpr const char* kOpenFailedMessage = "Error in Opening BatFile";

bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// An option that is switched on without a file counts as no subtitles. The path check and the line
// builder both ask here, so they agree on whether the file is named in the job.
bool SubtitlesUsed(const JobOptions& o) {
    return o.subtitles && !o.subtitleFile.empty();
}

std::string Quote(const std::string& path) { return QuoteBatchPath(path); }

// The paths that stand between double quotes on some line of this job.
std::vector<std::string> QuotedPaths(const JobContext& ctx, const JobRequest& req) {
    std::vector<std::string> paths{ctx.AppDir, LogsFolder(ctx)};
    // A DVD source brings quotes of its own and would be refused here for having them. A line
    // break in it is still found, because CheckJob also looks through the finished lines.
    if (ctx.options.source == SourceKind::File) paths.push_back(req.SourcePath);
    paths.push_back(req.OutputPath);
    // Stream copy clears the filter text that names the subtitle file, so the path then stands on
    // no line and need not be checked.
    if (SubtitlesUsed(ctx.options) && !ctx.options.streamCopy) paths.push_back(ctx.options.subtitleFile);
    return paths;
}

// The free texts that go into the lines as typed, to name the one that would break a line.
std::vector<std::string> TypedTexts(const JobOptions& o, const JobRequest& req) {
    return {req.SourcePath, req.SplitStart, req.SplitLength, o.codec, o.bitrate, o.quantizer, o.rateFactor,
            o.vhqLevel, o.frameRate, o.audioBitrate, o.gain, o.delay, o.subtitleScale, o.codePage,
            o.subtitleBlur, o.subtitleOutline, o.subtitlePositionValue, o.subtitleBgAlphaValue,
            o.subtitleBgColorValue, o.generalOptions, o.videoEncoderOptions, o.videoFilterOptions,
            o.audioEncoderOptions, o.audioFilterOptions, o.sharpenFilter, o.dvdAudioStream};
}

// Refuses a job whose text would escape its quotes or start a new command in the batch file.
WriteResult CheckJob(const JobContext& ctx, const JobRequest& req, const std::vector<std::string>& lines) {
    // The paths are tested as the user gave them, before escaping. Doubling percent signs adds
    // neither quotes nor line breaks, so the answer holds for the escaped form too.
    for (const std::string& path : QuotedPaths(ctx, req)) {
        if (IsUnsafeBatchPath(path)) {
            return {WriteStatus::UnsafePath, "The path " + path +
                                                 " cannot be written to a batch file: it contains a double "
                                                 "quote or a line break."};
        }
    }
    // At this point no line has its CR LF yet, so a break found in one can only come from a text
    // put into it.
    for (const std::string& line : lines) {
        if (!HasLineBreak(line)) continue;
        for (const std::string& text : TypedTexts(ctx.options, req)) {
            // The search is for the text as typed. A text that was changed on its way into the
            // line, such as a DVD source whose percent signs were doubled, is not found, and the
            // general message below is given instead.
            if (HasLineBreak(text) && line.find(text) != std::string::npos) {
                return {WriteStatus::UnsafePath,
                        "The text " + text + " cannot be written to a batch file: it contains a line break."};
            }
        }
        return {WriteStatus::UnsafePath,
                "An option text cannot be written to a batch file: it contains a line break."};
    }
    return {};
}

// The lines, each ended by CR LF.
std::string WithLineEnds(const std::vector<std::string>& lines) {
    std::string bytes;
    // The last line gets its CR LF as well, so whatever is appended next starts on a line of its
    // own.
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

}  // namespace

// A double quote would end the quoted argument early, and CR or LF would cut the command in two.
// Neither can be escaped by QuoteBatchPath, so such paths are refused. Percent signs are no reason
// to refuse, since EscapeBatchPath deals with them.
bool IsUnsafeBatchPath(const std::string& path) {
    return path.find_first_of("\"\r\n") != std::string::npos;
}

std::string QuoteBatchPath(const std::string& path) {
    // Programs read their arguments with the rule that 2n backslashes before a quote stand for n, so
    // the run of backslashes that ends the path is doubled: "C:\dir\" would otherwise escape its
    // closing quote and swallow the rest of the line.
    std::size_t trailing = 0;
    while (trailing < path.size() && path[path.size() - 1 - trailing] == '\\') ++trailing;
    return "\"" + path + std::string(trailing, '\\') + "\"";
}

// In a batch file a percent sign starts a variable or an argument, and two of them stand for one:
// 50%off.avi becomes 50%%off.avi. Apply it exactly once, as a second pass would make four signs
// that are read as two.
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
    const BatchConventions& conv = ctx.conv;
    const JobOptions& o = ctx.options;
    const GeometryValues& g = ctx.geometry;
    // Works on its own copy, so pieces such as tmpVideo stay unconverted and can be used in
    // several lines. Convert each piece once: a second conversion would treat bytes already in the
    // OEM code page as if they were not.
    auto oem = [&conv](std::string piece) {
        conv.ToOem(piece);
        return piece;
    };

    // Paths are escaped once, before any piece is built from them.
    const std::string appDir = EscapeBatchPath(ctx.AppDir);
    const std::string logsDir = EscapeBatchPath(LogsFolder(ctx));
    const std::string outputPath = EscapeBatchPath(req.OutputPath);
    // The split is made on the escaped path, so the temporary names below inherit the doubled
    // percent signs and must not be escaped again.
    const PathParts out = SplitPath(outputPath, conv.pathDelimiters);
    const std::string& OutDir = out.dir;
    const std::string& OutBase = out.base;
    const std::string& OutName = out.name;
    // A split without a length is no fragment: the whole source is encoded, and the start time is
    // not used either.
    const bool fragment = req.Split && !req.SplitLength.empty();
    const std::string fragmentOptions = " -ss " + req.SplitStart + " -endpos " + req.SplitLength;
    const bool subtitles = SubtitlesUsed(o);

    const std::string encoder = oem(Quote(appDir + conv.Rel("apps\\mencoder\\mencoder.exe")) + " ");
    // A DVD source text carries its own options and quotes, so it goes in as the user selected it;
    // only its "%" signs are doubled, as in the scan line, so the DVD folder reaches the encoder intact.
    const std::string input = o.source == SourceKind::Dvd ? " " + EscapeBatchPath(req.SourcePath)
                                         : oem(" " + Quote(EscapeBatchPath(req.SourcePath)));
    const std::string tmpVideo = Quote(OutDir + OutBase + "_tmp.avi");
    const std::string tmpAudio = Quote(OutDir + OutBase + "_tmp.mp3");
    const std::string videoLog = Quote(logsDir + "video.log");
    const std::string soundLog = Quote(logsDir + "sound.log");

    std::string general = "-sws 9";
    if (o.changeFrameRate && !o.frameRate.empty()) general += " -ofps " + o.frameRate;
    if (fragment) general += fragmentOptions;
    if (!o.generalOptions.empty()) general += " " + o.generalOptions;
    // Two-pass encoding needs one statistics file for both passes. It is named in the general
    // options because both video lines share them.
    if (o.rateMode == RateMode::ConstantBitrate && !o.onePass) {
        general += oem(" -passlogfile " + Quote(logsDir + "divx2pass.log"));
    }
    if (subtitles) {
        // This text ends in a space because the font choice that follows brings no leading space
        // of its own.
        general += " -subfont-text-scale " + o.subtitleScale + " -subfont-blur " + o.subtitleBlur +
                   " -subfont-outline " + o.subtitleOutline + " ";
        general += o.fontDesc ? "-font " + Quote(appDir + "font.desc") : "-unicode -subcp " + o.codePage;
        if (o.subtitlePosition) general += " -subpos " + o.subtitlePositionValue;
        if (o.subtitleBgAlpha) general += " -sub-bg-alpha " + o.subtitleBgAlphaValue;
        if (o.subtitleBgColor) general += " -sub-bg-color " + o.subtitleBgColorValue;
    }

    // Filters run in the order written: crop, sharpen, scale, then the user's own. The optional
    // ones in front end with a comma, and scale is there each time, so the chain never ends in a
    // stray comma.
    std::string filter = " -vf ";
    // The crop texts are compared as typed, so the filter is left out only when both are exactly
    // "0". With a source width of 720 and a cut of 16, the width written is 704.
    if (!(o.cropY == "0" && o.cropX == "0")) {
        // Signed: a cut larger than the source shows up as a negative size rather than wrapping.
        filter += "crop=" + std::to_string(int{g.SrcWidth} - int{g.CropCutX}) + ":" +
                  std::to_string(int{g.SrcHeight} - int{g.CropCutY}) + ",";
    }
    if (o.sharpen) filter += o.sharpenFilter + ",";
    filter += "scale=" + std::to_string(g.OutWidth) + ":" + std::to_string(g.OutHeight);
    if (!o.videoFilterOptions.empty()) filter += "," + o.videoFilterOptions;
    // The subtitle file is added to the filter text although it is a separate option, so that
    // clearing the filter for stream copy drops it too.
    if (subtitles) filter += " -sub " + Quote(oem(EscapeBatchPath(o.subtitleFile)));

    // Codec pieces: "first" is the only pass or the first of two, "second" the second pass.
    const bool divx = o.codec == "DivX";
    const bool xvid = o.codec == "XviD";
    // The DivX text already ends in an option, so what follows needs a leading colon; the other
    // two end in a space and take their first option without one. At a bitrate of 900 in one pass
    // this gives vcodec=mpeg4:vbitrate=900 or bitrate=900.
    const std::string base = divx   ? " -ovc lavc -lavcopts vcodec=mpeg4"
                             : xvid ? " -ovc xvid -xvidencopts "
                                    : " -ovc x264 -x264encopts ";
    std::string first = base;
    std::string second;
    if (o.rateMode == RateMode::ConstantQuality) {
        first += divx ? ":vqscale=" + o.quantizer : xvid ? "fixed_quant=" + o.quantizer : "crf=" + o.rateFactor;
    }
    if (o.rateMode == RateMode::ConstantBitrate && o.onePass) {
        first += (divx ? ":vbitrate=" : "bitrate=") + o.bitrate;
    }
    // The first pass gathers statistics and gets no bitrate. With x264 and turbo its options read
    // pass=1:turbo=1, while the second reads pass=2:bitrate= and the number.
    if (o.rateMode == RateMode::ConstantBitrate && !o.onePass) {
        second = base + (divx ? ":vpass=2:vbitrate=" : "pass=2:bitrate=") + o.bitrate;
        first += divx ? ":vpass=1" : "pass=1";
        if (o.turbo) first += (divx || xvid) ? ":turbo" : ":turbo=1";
    }
    // Both passes must carry the same encoder options, or the statistics would not fit the second
    // pass. In single-pass modes the second text grows as well, but no line uses it.
    auto both = [&first, &second](const std::string& option) {
        first += option;
        second += option;
    };
    if (o.vhq && divx) both(":vhq");
    if (o.vhq && xvid) both(":vhq=" + o.vhqLevel);
    if (o.noBFrames && divx) both(":vmax_b_frames=0");
    if (o.noBFrames && xvid) both(":max_bframes=0");
    if (o.chromaMotion && xvid) both(":chroma_me");
    if (o.chromaOptimizer && xvid) both(":chroma_opt");
    if (!o.videoEncoderOptions.empty()) both(":" + o.videoEncoderOptions);

    // A copied stream is not decoded, so filters, codec settings and the general options are
    // replaced after they were built. Only the fragment's start and length remain.
    if (o.streamCopy) {
        general = fragment ? fragmentOptions : std::string();
        filter.clear();
        first = " -ovc copy";
    }

    const std::string noSound = " -nosound";
    const std::string singleOut = oem(" -o " + tmpVideo + " 2> " + videoLog);
    // The first pass is run for its statistics alone, so its video goes to the null device.
    const std::string firstOut = oem(" -o NUL: 2> " + videoLog);
    // The second pass appends to the log with >>; a single > would wipe out the messages of the
    // first pass.
    const std::string secondOut = oem(" -o " + tmpVideo + " 2>> " + videoLog);

    std::vector<std::string> lines{"", "rem Encoding starts here..."};
    auto videoLine = [&](const std::string& codec, const std::string& output) {
        lines.push_back(encoder + general + filter + codec + noSound + input + output);
        if (req.Mode == 1) lines.push_back(kErrorCheck);
    };
    if (o.onePass || o.streamCopy || o.rateMode == RateMode::ConstantQuality) {
        videoLine(first, singleOut);
    } else {
        videoLine(first, firstOut);
        videoLine(second, secondOut);
    }

    // BeSweet is given the source file itself and no start or length, so a split, a preview or a
    // DVD goes to MEncoder instead. The test is on Split alone, so even a split without a length
    // counts.
    const bool besweet =
        o.audioEncoder == AudioEncoder::BeSweet && req.Mode == 1 && !req.Split && o.source == SourceKind::File;
    if (besweet) {
        const std::string rate = (o.abr ? "--abr " : "-b ") + o.audioBitrate;
        std::string processing =
            o.hybridGain ? " -azid( -s stereo -c normal --maximise -L -3db ) -ota( -d " + o.delay + " -hybridgain -g " +
                               o.gain + "db ) -lame( " + rate + " --resample 44.1 )"
                         : " -azid( -c normal --maximise -L -3db ) -ota( -d " + o.delay + " -g " + o.gain +
                               "db ) -lame( " + rate + " --resample 44.1 )";
        lines.push_back(oem(Quote(appDir + conv.Rel("apps\\BeSweet\\BeSweet.exe")) + " ") + " -core( -input " + input +
                        oem(" -output " + tmpAudio) + oem(" -logfile " + soundLog + " )") + processing);
    } else {
        std::string audioInput = input;
        if (o.dvdAudioStream != "default" && o.source == SourceKind::Dvd) {
            audioInput += " -aid " + AudioStreamId(o.dvdAudioStream);
        }
        // Suboptions are joined by colons and must stay in one word: a gain of 5 and a constant
        // rate of 128 give vol=5:mode=0:cbr:br=128, followed by the user's own after another
        // colon.
        std::string options = " -srate 44100 -oac mp3lame -lameopts vol=" + o.gain;
        options += o.abr ? ":mode=0:vbr=3:br=" : ":mode=0:cbr:br=";
        options += o.audioBitrate;
        if (!o.audioEncoderOptions.empty()) options += ":" + o.audioEncoderOptions;
        if (!o.audioFilterOptions.empty()) options += " -af " + o.audioFilterOptions;
        options += " -ovc frameno -of rawaudio";
        // The sound has to cover the same stretch as the video, or the two would not match when
        // they are joined.
        if (fragment) options += fragmentOptions;
        lines.push_back(encoder + audioInput + options + oem(" -o " + tmpAudio) + oem(" 2> " + soundLog));
    }

    if (req.Mode == 1) {
        // The muxer is picked by the exact codec text, so a change to that text must be made here
        // as well.
        const char* muxer =
            o.codec == "x264 (AVC)" ? "apps\\pmp_muxer\\pmp_muxer_avc.exe" : "apps\\pmp_muxer\\pmp_muxer.exe";
        // Checks the sound command, whichever of the two tools made it. The next check comes
        // before the deletions, so after a failure the temporary files are left in place.
        lines.push_back(kErrorCheck);
        lines.push_back(oem(Quote(appDir + conv.Rel(muxer)) + " ") + oem("-v " + tmpVideo + " -a " + tmpAudio + " ") +
                        oem("-o " + Quote(outputPath)));
        lines.push_back(kErrorCheck);
        lines.push_back(oem("del " + tmpAudio));
        lines.push_back(oem("del " + tmpVideo));
        lines.push_back(oem("del " + Quote(OutDir + OutName + ".log")));
        lines.push_back("echo All done");
        // Skips the error message after a success. The command processor looks for a label from
        // the current line downwards first, so several jobs in one file can each use the same two
        // labels.
        lines.push_back("goto next");
        lines.push_back(":err");
        lines.push_back("echo Something went wrong during encoding...");
        lines.push_back(":next");
    } else {
        const std::string previewAvi = Quote(logsDir + "preview.avi");
        // Joins the finished video and sound without encoding again, as both are copied into one
        // AVI.
        lines.push_back(encoder + oem(tmpVideo) + oem(" -ovc copy -audiofile " + tmpAudio + " -oac copy") +
                        oem(" -o " + previewAvi));
        lines.push_back(oem("del " + tmpAudio));
        lines.push_back(oem("del " + tmpVideo));
        // Alone on its line, the file is opened with the program associated with its type.
        lines.push_back(oem(previewAvi));
        lines.push_back(oem("del " + previewAvi));
    }
    return lines;
}

// File names are added straight to the result, so a folder given in LogsDir must end with its
// separator, and so must AppDir.
std::string LogsFolder(const JobContext& ctx) {
    return ctx.LogsDir.empty() ? ctx.AppDir + ctx.conv.Rel("logs\\") : ctx.LogsDir;
}

// The path is for opening the file and not for a line in it, so it is neither quoted nor escaped.
// Mode 2 picks the preview file here, while BuildJobLines tests for mode 1, so the two agree only
// for these two values.
std::string BatchFileFor(const JobContext& ctx, int mode) {
    return LogsFolder(ctx) + (mode == 2 ? "preview.bat" : "encode.bat");
}

// The lines are built before the check because CheckJob reads them in their finished form. When it
// refuses the job, the batch file is not touched.
WriteResult WriteJobCommands(const JobContext& ctx, const JobRequest& req) {
    const std::vector<std::string> lines = BuildJobLines(ctx, req);
    WriteResult check = CheckJob(ctx, req, lines);
    if (check.status != WriteStatus::Ok) return check;

    // A job goes in whole or not at all: a failed append leaves the file as it was before the job.
    bool opened = false;
    std::string error = AppendWholeOrNothing(BatchFileFor(ctx, req.Mode), WithLineEnds(lines), &opened);
    // Opening is tested first, so that a file that could not be opened gets its own status and
    // fixed message, and the error text is passed on only for a failed write.
    if (!opened) return {WriteStatus::OpenFailed, kOpenFailedMessage};
    if (!error.empty()) return {WriteStatus::WriteFailed, std::move(error)};
    return {};
}

std::string CreateBatchFile(const std::string& path) { return WriteWholeFile(path, WithLineEnds({kBatchHeader})); }

// The line goes in as given, without the checks made for a job, so the caller must pass a single
// line with its quoting and percent signs already done.
std::string AppendBatchLine(const std::string& path, const std::string& line) {
    return AppendWholeOrNothing(path, WithLineEnds({line}));
}

}  // namespace qm
