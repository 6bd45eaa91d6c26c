// pmp_muxer / pmp_muxer_avc: joins the video of an AVI and a raw MP3 stream into a PMP file.
//   pmp_muxer.exe -v VIDEO.avi -a AUDIO.mp3 -o OUTPUT.pmp
// Exit status 0 only when the output was written completely; 1 when an input is unusable or the output
// cannot be written; 2 for a wrong command line.
#include <cstdio>
#include <string>

#include "output_file.h"
#include "pmp_mux.h"
#include "progress_line.h"

#ifndef QM_PMP_AVC
// A build that defines the macro as 1 makes the H.264 program; one that leaves it out makes the
// MPEG-4 Part 2 program.
#define QM_PMP_AVC 0
#endif

namespace {

constexpr qm::pmp::VideoCodec kCodec = QM_PMP_AVC ? qm::pmp::VideoCodec::H264 : qm::pmp::VideoCodec::Mpeg4Part2;
constexpr const char* kProgram = QM_PMP_AVC ? "pmp_muxer_avc" : "pmp_muxer";

// Returns the exit status for a wrong command line, so main can print and leave in one statement.
int Usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
  std::fprintf(stderr, "usage: %s -v VIDEO.avi -a AUDIO.mp3 -o OUTPUT.pmp\n  VIDEO.avi holds %s video\n", kProgram,
               qm::pmp::CodecName(kCodec));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string video, audio, output;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A null slot marks an argument that is none of the three options.
    std::string* slot = arg == "-v" ? &video : arg == "-a" ? &audio : arg == "-o" ? &output : nullptr;
    // The comma drops Usage's 2, so asking for help exits with 0. The test stands before the slot
    // test because these arguments have no slot.
    if (arg == "-h" || arg == "--help") return Usage(""), 0;
    if (!slot) return Usage("unknown option '" + arg + "'");
    if (i + 1 >= argc) return Usage("option " + arg + " needs a file name");
    // A filled slot proves the option came before, which works because empty file names are
    // refused below.
    if (!slot->empty()) return Usage("option " + arg + " given twice");
    *slot = argv[++i];
    if (slot->empty()) return Usage("option " + arg + " needs a file name");
  }
  if (video.empty() || audio.empty() || output.empty()) return Usage("-v, -a and -o are all needed");
  // Renaming the finished file onto an input would replace that input, so this is settled before
  // anything is opened.
  if (qm::pmp::SameFile(output, video) || qm::pmp::SameFile(output, audio)) {
    return std::fprintf(stderr, "%s: error: the output '%s' is one of the inputs\n", kProgram, output.c_str()), 1;
  }

  try {
    qm::pmp::FileSource avi(video);
    qm::pmp::FileSource mp3(audio);
    // Created after both inputs have opened, so an input that cannot be opened leaves no temporary
    // file behind. When Mux throws, unwinding destroys this object, which removes the unfinished
    // file.
    qm::pmp::AtomicOutputFile out(output);
    qm::tools::ProgressLine progress;
    qm::pmp::MuxReport r = qm::pmp::Mux(avi, mp3, kCodec, out, [&](int percent) { progress.Tell(percent); });
    // Only after the rename has succeeded do the warnings and the summary follow, so a failed
    // commit prints no "wrote" line.
    out.Commit();
    progress.Done();
    for (const auto& w : r.warnings) std::fprintf(stderr, "%s: warning: %s\n", kProgram, w.c_str());
    const auto& v = r.video;
    std::printf("video: %s '%s' %ux%u, %u/%u fps, %llu frames (%llu key frames), frames from the %s\n",
                qm::pmp::CodecName(kCodec), qm::pmp::FourccText(v.fourcc).c_str(), v.width, v.height, v.rate, v.scale,
                static_cast<unsigned long long>(r.video_frames), static_cast<unsigned long long>(r.key_frames),
                v.frames_from.c_str());
    std::printf("audio: %llu MP3 frames, 44100 Hz, %s, %u kbit/s first frame, at most %u frames per packet\n",
                static_cast<unsigned long long>(r.audio_frames), r.audio_channels == 2 ? "stereo" : "mono",
                r.audio_bitrate_kbps, r.max_audio_frames);
    std::printf("wrote '%s': %llu bytes\n", output.c_str(), static_cast<unsigned long long>(r.bytes_written));
    return 0;
  } catch (const qm::pmp::MuxError& e) {
    std::fprintf(stderr, "%s: error: %s\n", kProgram, e.what());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: error: out of memory\n", kProgram);
  }
  // Both handlers fall through to here; a successful run has already returned 0.
  std::fprintf(stderr, "%s: no output written\n", kProgram);
  return 1;
}
