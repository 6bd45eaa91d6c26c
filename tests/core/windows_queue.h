#pragma once
// The queue file the tests of the jobs and of the tracker read.
#include <string>
#include <vector>

#include "core/dvd/dvd_report.h"
#include "core/job/job_writer.h"

namespace qmtest {

// A queue file as the program writes it (Windows form, the job writer's blocks): two jobs, a line the
// user added between them, and the closing line. Its lines, numbered from 1 as the events name them:
//   1 @echo off
//   2-19  DivX in two passes from D:\in\clip.avi, BeSweet's audio, to E:\out\100%.pmp: "rem" 3, the
//         steps 4, 6 (video), 8 (audio), 10 (muxer), "goto next" 16, ":err" 17, ":next" 19
//   20 the user's line
//   21-36 x264 in one pass from title 2 of a DVD folder, mencoder's audio: "rem" 22, the steps 23
//         (video), 25 (audio), 27 (muxer), "goto next" 33, ":err" 34, ":next" 36
//   37 pause
inline std::vector<std::string> WindowsQueue() {
    qm::JobContext ctx;
    ctx.AppDir = "C:\\Q\\";
    ctx.conv = qm::BatchConventions::Windows();
    ctx.geometry = {640, 480, 320, 240, 0, 0, {}};
    qm::JobRequest req;
    req.SourcePath = "D:\\in\\clip.avi";
    req.OutputPath = "E:\\out\\100%.pmp";
    std::vector<std::string> lines{qm::kBatchHeader};
    for (std::string& line : qm::BuildJobLines(ctx, req)) lines.push_back(std::move(line));
    lines.push_back("echo the user's own line");

    ctx.geometry = {720, 576, 480, 272, 0, 0, {}};
    ctx.options.codec = "x264 (AVC)";
    ctx.options.onePass = true;
    ctx.options.source = qm::SourceKind::Dvd;
    ctx.options.audioEncoder = qm::AudioEncoder::Mencoder;
    ctx.options.dvdAudioStream = "ac3 (5.1) language: en aid: 129";
    req.SourcePath = qm::DvdSourceText("F:\\my disc", "2", "1", "3");
    req.OutputPath = "E:\\out\\t.pmp";
    for (std::string& line : qm::BuildJobLines(ctx, req)) lines.push_back(std::move(line));
    lines.push_back(qm::kQueuePause);
    return lines;
}

}  // namespace qmtest
