// The job's share of the cores on a video line: added where the line sets none, never over the user's.
#include <gtest/gtest.h>

#include "tools/mencoder/codec_threads.h"

namespace {

// Splits at single spaces and knows no quoting, so an argument in a case line can't itself contain
// a space.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> w;
    size_t start = 0;
    while (start < line.size()) {
        // With no space left, find gives npos and min cuts it to the line's size, so the last word
        // is still taken; start then becomes size + 1, which ends the loop.
        const size_t end = std::min(line.find(' ', start), line.size());
        // Two spaces in a row give end == start; skipping that keeps empty arguments out of the
        // list.
        if (end > start) w.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return w;
}

// Undoes Words for a line with single spaces, so the edited arguments can be compared with the
// expected text as one string.
std::string Line(const std::vector<std::string>& w) {
    std::string out;
    for (const auto& s : w) out += (out.empty() ? "" : " ") + s;
    return out;
}

TEST(CodecThreads, TheJobsShareGoesWhereTheLineSetsNone) {
    struct Case {
        const char* line;
        int threads;
        const char* expected;  // the line afterwards
        const char* added;
        // The default lets a row leave this out; only the last row sets it to false, and there no
        // -lavdopts is expected.
        bool decoderToo = true;  // false: the picture starts by an edit list
    };
    const Case cases[] = {
        {"-sws 9 -ovc lavc -lavcopts vcodec=mpeg4:vpass=1 -nosound in.avi -o NUL:", 2,
         "-sws 9 -ovc lavc -lavcopts vcodec=mpeg4:vpass=1:threads=2 -nosound in.avi -o NUL: -lavdopts threads=2",
         "-lavcopts threads=2, -lavdopts threads=2"},
        {"-ovc xvid -xvidencopts pass=2:bitrate=768 -lavdopts skiploopfilter=all in.mp4", 4,
         "-ovc xvid -xvidencopts pass=2:bitrate=768:threads=4 -lavdopts skiploopfilter=all:threads=4 in.mp4",
         "-xvidencopts threads=4, -lavdopts threads=4"},
        {"-ovc x264 -x264encopts crf=22:threads=1 in.mp4", 3,
         "-ovc x264 -x264encopts crf=22:threads=1 in.mp4 -lavdopts threads=3",
         "-lavdopts threads=3"},  // the user's own stays
        {"-ovc lavc -lavcopts vcodec=mpeg4 -lavdopts threads=1 in.avi", 16,
         "-ovc lavc -lavcopts vcodec=mpeg4:threads=8 -lavdopts threads=1 in.avi",
         "-lavcopts threads=8"},  // mencoder's most
        {"-ovc lavc -lavcopts vcodec=mpeg4 in.avi", 1, "-ovc lavc -lavcopts vcodec=mpeg4 in.avi",
         ""},  // one core: nothing
        {"in.avi -oac mp3lame -ovc frameno -of rawaudio -o a.mp3", 4,
         "in.avi -oac mp3lame -ovc frameno -of rawaudio -o a.mp3", ""},
        {"-ovc copy -nosound in.avi -o v.avi", 4, "-ovc copy -nosound in.avi -o v.avi", ""},
        {"-edl E -hr-edl-seek -ovc lavc -lavcopts vcodec=mpeg4 -nosound in.mp4", 4,
         "-edl E -hr-edl-seek -ovc lavc -lavcopts vcodec=mpeg4:threads=4 -nosound in.mp4", "-lavcopts threads=4",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> args = Words(c.line);
        // This call edits args in place, so it must come before the comparison of the line below.
        EXPECT_EQ(AddCodecThreads(args, c.threads, c.decoderToo), c.added);
        EXPECT_EQ(Line(args), c.expected);
    }
}

TEST(CodecThreads, TheShareComesFromTheRun) {
    // Text that is not wholly a positive number counts as 1: "2x" gives 1, not 2. Too large a
    // number is capped, 99999 to 1024.
    for (const auto& [text, threads] : std::vector<std::pair<const char*, int>>{
             {nullptr, 1}, {"", 1}, {"4", 4}, {"0", 1}, {"-2", 1}, {"2x", 1}, {"99999", 1024}})
        EXPECT_EQ(ThreadsFromEnvironment(text), threads) << (text ? text : "unset");
}

}  // namespace
