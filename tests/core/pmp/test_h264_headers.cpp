// The H.264 header reader at its edges: exp-Golomb codes of 31 and 32 leading zeros, parameter sets
// that hold emulation prevention bytes, picture order count type 1, and fields set far outside their
// ranges (a crafted file must give "unreadable", never a wrong number or a fault).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/pmp/bit_reader.h"
#include "core/pmp/h264_headers.h"
#include "h264_writer.h"

namespace {

using qmtest::SpsFields;

std::optional<qm::H264Sps> ReadSps(const SpsFields& f) {
    const std::vector<uint8_t> unit = qmtest::NalUnit(0x67, qmtest::SpsRbsp(f));
    return qm::ReadH264Sps(qm::NalPayload(unit.data(), unit.size()));
}

bool HoldsEscape(const std::vector<uint8_t>& unit) {
    for (size_t i = 0; i + 2 < unit.size(); ++i)
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 3) return true;
    return false;
}

TEST(BitReader, ExpGolombCodesUpTo31LeadingZerosAndNoLonger) {
    struct Case {
        uint64_t written;  // 2^32 - 1 is written as 32 zeros, a one and 32 bits
        bool overrun;
        uint32_t read;
    } cases[] = {
        {0, false, 0},
        {(uint64_t(1) << 31) - 1, false, 0x7FFFFFFF},  // 31 zeros
        {(uint64_t(1) << 32) - 2, false, 0xFFFFFFFE},  // the largest code of 31 zeros
        {(uint64_t(1) << 32) - 1, true, 0},            // 32 zeros: no 32-bit value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        qmtest::BitWriter w;
        w.Ue(c.written);
        w.Bits(0xFFFF, 16);  // more bits after the code, so an overrun is the code's own
        const std::vector<uint8_t> bytes = w.Rbsp();
        qm::BitReader r(bytes);
        EXPECT_EQ(r.Ue(), c.read);
        EXPECT_EQ(r.Overrun(), c.overrun);
    }
    // The signed codes at their ends.
    qmtest::BitWriter w;
    w.Se(0x7FFFFFFF);
    w.Se(-0x7FFFFFFF);
    const std::vector<uint8_t> bytes = w.Rbsp();
    qm::BitReader r(bytes);
    EXPECT_EQ(r.Se(), 0x7FFFFFFF);
    EXPECT_EQ(r.Se(), -0x7FFFFFFF);
    EXPECT_FALSE(r.Overrun());
}

TEST(H264Headers, SequenceParameterSetsAtTheirEdges) {
    SpsFields pocType1;  // long zero runs in its offsets: the stream carries 00 00 03
    pocType1.pocType = 1;
    pocType1.pocOffsetNonRef = -(int64_t(1) << 29);
    pocType1.pocOffsetTopToBottom = int64_t(1) << 29;
    pocType1.pocRefOffsets = {1, -(int64_t(1) << 30), 7};
    pocType1.refFrames = 4;
    SpsFields pocType2;
    pocType2.pocType = 2;
    pocType2.refFrames = 1;
    SpsFields high10;
    high10.profile = 110;
    high10.bitDepthLumaMinus8 = 2;
    high10.bitDepthChromaMinus8 = 2;
    SpsFields high422;
    high422.profile = 122;
    high422.chromaFormat = 2;
    high422.scalingMatrix = true;
    high422.scalingDelta = -7;
    ASSERT_TRUE(HoldsEscape(qmtest::NalUnit(0x67, qmtest::SpsRbsp(pocType1))));
    struct Case {
        const char* name;
        SpsFields fields;
        int refFrames, chroma, bitDepth;
    } cases[] = {
        {"POC type 1 with escapes", pocType1, 4, 1, 8},
        {"POC type 2", pocType2, 1, 1, 8},
        {"High 10", high10, 3, 1, 10},
        {"High 4:2:2 with a scaling list", high422, 3, 2, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sps = ReadSps(c.fields);
        ASSERT_TRUE(sps);
        EXPECT_EQ(sps->maxNumRefFrames, c.refFrames);
        EXPECT_EQ(sps->chromaFormatIdc, c.chroma);
        EXPECT_EQ(sps->bitDepthLuma, c.bitDepth);
        EXPECT_EQ(sps->bitDepthChroma, c.bitDepth);
        // The fields after the escapes and the variable parts are still read in step.
        EXPECT_EQ(sps->width, 480);
        EXPECT_EQ(sps->height, 272);
        EXPECT_TRUE(sps->frameMbsOnly);
    }
}

// Crafted sets: each is unreadable (no decoder takes it), none is read as a small number.
TEST(H264Headers, FieldsOutsideTheirRangesMakeTheSetUnreadable) {
    auto high = [](auto change) {
        SpsFields f;
        f.profile = 100;
        change(f);
        return f;
    };
    struct Case {
        const char* name;
        SpsFields fields;
    } cases[] = {
        {"chroma format 2^31", high([](SpsFields& f) { f.chromaFormat = uint64_t(1) << 31; })},
        {"chroma format 4", high([](SpsFields& f) { f.chromaFormat = 4; })},
        {"luma bit depth 2^32 - 2 + 8", high([](SpsFields& f) { f.bitDepthLumaMinus8 = (uint64_t(1) << 32) - 2; })},
        {"chroma bit depth 2^31 - 8 + 8", high([](SpsFields& f) { f.bitDepthChromaMinus8 = (uint64_t(1) << 31) - 8; })},
        {"bit depth 15", high([](SpsFields& f) { f.bitDepthLumaMinus8 = 7; })},
        {"17 reference frames",
         [] {
             SpsFields f;
             f.refFrames = 17;
             return f;
         }()},
        {"2^31 reference frames",
         [] {
             SpsFields f;
             f.refFrames = uint64_t(1) << 31;
             return f;
         }()},
        {"a 32-zero code for the reference frames",
         [] {
             SpsFields f;
             f.refFrames = (uint64_t(1) << 32) - 1;
             return f;
         }()},
        {"256 POC cycle offsets",
         [] {
             SpsFields f;
             f.pocType = 1;
             f.pocRefOffsets.assign(256, 1);
             return f;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ReadSps(c.fields));
    }
    // Right at the ends of the ranges the sets are read.
    EXPECT_EQ(ReadSps(high([](SpsFields& f) { f.bitDepthLumaMinus8 = 6; }))->bitDepthLuma, 14);
    EXPECT_EQ(ReadSps([] {
                  SpsFields f;
                  f.refFrames = 16;
                  return f;
              }())
                  ->maxNumRefFrames,
              16);
    EXPECT_EQ(ReadSps([] {
                  SpsFields f;
                  f.pocType = 1;
                  f.pocRefOffsets.assign(255, 1);
                  return f;
              }())
                  ->maxNumRefFrames,
              3);
    // Scaling deltas of any size wrap modulo 256 (no overflow) and the fields after them are read.
    for (int64_t delta : {int64_t(0x7FFFFFFF), -int64_t(0x7FFFFFFF), int64_t(255)}) {
        SCOPED_TRACE(delta);
        const auto sps = ReadSps(high([&](SpsFields& f) {
            f.scalingMatrix = true;
            f.scalingDelta = delta;
        }));
        ASSERT_TRUE(sps);
        EXPECT_EQ(sps->width, 480);
    }
}

}  // namespace
