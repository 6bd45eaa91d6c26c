/*
 * Checks that CodecFromText compares the whole text without regard to case and trims nothing, so a
 * blank before or after a known word gives no codec.
 */
#include <gtest/gtest.h>

#include "core/job/codec.h"

TEST(CodecFromText, ItemTextsAndTheirWordsInAnyCase) {
    using qm::VideoCodec;
    struct Case {
        const char* text;
        std::optional<VideoCodec> codec;
    };
    const Case cases[] = {
        {"DivX", VideoCodec::DivX},       {"divx", VideoCodec::DivX}, {"DIVX", VideoCodec::DivX},
        {"XviD", VideoCodec::XviD},       {"xvid", VideoCodec::XviD}, {"x264 (AVC)", VideoCodec::X264},
        {"X264 (avc)", VideoCodec::X264}, {"x264", VideoCodec::X264}, {"avc", VideoCodec::X264},
        {"H264", VideoCodec::X264},       {"", std::nullopt},         {"mpeg4", std::nullopt},
        {" divx", std::nullopt},          {"h.264", std::nullopt},    {"x264 (AVC) ", std::nullopt},
    };
    // The quotes in the failure text make the leading and trailing blanks of a case visible.
    for (const Case& c : cases) EXPECT_EQ(qm::CodecFromText(c.text), c.codec) << '"' << c.text << '"';
}
