// How a source's audio tracks are listed and which one a job takes when the user chose none.
#include <gtest/gtest.h>

#include "core/job/source_tracks.h"

namespace {

TEST(SourceTracks, ListTextLeavesOutWhatTheFileDoesNotSay) {
    struct Case {
        qm::SourceTrack track;
        int index;
        const char* text;
    } cases[] = {
        {{"French", "AAC", "2", "Commentary", true}, 1, "2: French, AAC, 2 ch, Commentary (default)"},
        {{"", "AC-3", "6", "", false}, 0, "1: AC-3, 6 ch"},
        {{"", "", "", "", false}, 2, "3:"},
        {{"English", "", "", "", true}, 0, "1: English (default)"},
    };
    // The index counts from 0 and the text from 1, so index 2 gives "3:". An empty field drops out
    // together with its comma and, for channels, its "ch".
    for (const Case& c : cases) EXPECT_EQ(qm::TrackListText(c.track, c.index), c.text);
}

TEST(SourceTracks, PreferredIsTheFirstDefaultElseTheFirst) {
    const qm::SourceTrack plain{"English", "AAC", "2", "", false};
    // A copy that differs only in isDefault, so the flag alone decides the choice: {plain, marked}
    // gives 1, and a second marked track does not displace the first.
    qm::SourceTrack marked = plain;
    marked.isDefault = true;
    EXPECT_EQ(qm::PreferredTrack({}), -1);
    EXPECT_EQ(qm::PreferredTrack({plain, plain}), 0);
    EXPECT_EQ(qm::PreferredTrack({plain, marked}), 1);
    EXPECT_EQ(qm::PreferredTrack({plain, marked, marked}), 1);
    EXPECT_TRUE(qm::IsYes("Yes"));
    EXPECT_FALSE(qm::IsYes("No"));
    EXPECT_FALSE(qm::IsYes(""));
}

}  // namespace
