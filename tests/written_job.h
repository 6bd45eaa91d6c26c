#pragma once
// A queue job as the job writer writes it, for the tests and benchmarks that run a queue: DivX in two
// passes (a turbo first pass), 768 kbit/s, scaled to 480 x 272; mencoder's audio at 112 kbit/s; the
// muxer; the clean-up and result lines.
#include <string>

#include "core/job/job_writer.h"

namespace qmtest {

// The job writer's context for these jobs in the POSIX form. `appDir` has no trailing slash; the work
// files are in appDir/logs.
inline qm::JobContext WrittenJobContext(const std::string& appDir) {
    qm::JobContext ctx;
    ctx.AppDir = appDir + "/";
    ctx.conv = qm::BatchConventions::Posix();
    ctx.geometry = {720, 576, 480, 272, 0, 0, {}};
    ctx.options.vhq = false;
    ctx.options.noBFrames = false;
    ctx.options.audioEncoder = qm::AudioEncoder::Mencoder;
    ctx.options.abr = false;
    return ctx;
}

// The block of `ctx` with CR LF line ends (its first line is empty). `output` is the PMP file; the
// temporary files lie beside it.
inline std::string WrittenJob(const qm::JobContext& ctx, const std::string& source, const std::string& output) {
    qm::JobRequest req;
    req.SourcePath = source;
    req.OutputPath = output;
    std::string text;
    for (const std::string& line : qm::BuildJobLines(ctx, req)) text += line + "\r\n";
    return text;
}

// The block in the POSIX form, as above.
inline std::string WrittenJob(const std::string& appDir, const std::string& source, const std::string& output) {
    return WrittenJob(WrittenJobContext(appDir), source, output);
}

}  // namespace qmtest
