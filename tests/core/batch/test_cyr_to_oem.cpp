/*
 * Checks the in-place conversion of Windows-1251 bytes to code page 866, and the two forms of
 * batch conventions that decide whether a piece of text goes through it. The Windows form converts
 * and keeps backslashes, while the POSIX form leaves the bytes alone and turns backslashes into
 * slashes.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/batch/conventions.h"
#include "core/batch/cyr_to_oem.h"

namespace {

std::string Converted(std::string piece) {
    qm::CyrToOem(piece);
    return piece;
}

TEST(CyrToOem, AsciiComesBackUnchanged) {
    const std::string ascii = "\"C:\\Q\\apps\\mencoder\\mencoder.exe\" -o NUL: 2> x ~";
    EXPECT_EQ(Converted(ascii), ascii);
}

TEST(CyrToOem, RussianLettersMoveToCodePage866) {
    EXPECT_EQ(Converted("\xA8\xE0\xC0\xB8"), "\xF0\xA0\x80\xF1");
    EXPECT_EQ(Converted("\xFF\xF0"), "\xEF\xE0");
}

TEST(CyrToOem, EachByteByItself) {
    struct Case {
        unsigned char in, out;
    };
    // The rows sit on the edges of the ranges: 0xC0 to 0xEF move down by 0x40, 0xF0 to 0xFF by
    // 0x10, and 0xA8 and 0xB8 lie apart from both.
    const Case cases[] = {
        {0xA8, 0xF0},
        {0xB8, 0xF1},  // IO, io
        {0xC0, 0x80},
        {0xDF, 0x9F},
        {0xE0, 0xA0},
        {0xEF, 0xAF},  // A .. YA, a .. pe
        {0xF0, 0xE0},
        {0xFF, 0xEF},  // er .. ya
        // Not Russian letters: Ukrainian I and i, Ukrainian IE, numero, degree, no-break space, edges.
        {0xB2, 0xB2},
        {0xB3, 0xB3},
        {0xAA, 0xAA},
        {0xB9, 0xB9},
        {0xB0, 0xB0},
        {0xA0, 0xA0},
        {0x7F, 0x7F},
        {0x80, 0x80},
        {0xA7, 0xA7},
        {0xA9, 0xA9},
        {0xB7, 0xB7},
        {0xBF, 0xBF},
        {0x00, 0x00},
    };
    for (const Case& c : cases) {
        const std::string out = Converted(std::string(1, static_cast<char>(c.in)));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(static_cast<unsigned char>(out[0]), c.out) << "byte " << int{c.in};
    }
}

// 0xF0 becomes 0xE0 on the first pass, and 0xE0 is itself a letter to the second pass, which takes
// it to 0xA0.
TEST(CyrToOem, IsNotIdempotent) {
    // Converting twice shifts er .. ya a second time: the writer must convert each piece once.
    EXPECT_EQ(Converted(Converted("\xF0")), "\xA0");
}

TEST(BatchConventions, FormsDifferInSeparatorConversionAndDelimiters) {
    const auto win = qm::BatchConventions::Windows();
    EXPECT_EQ(win.separator, '\\');
    EXPECT_TRUE(win.oemConversion);
    EXPECT_EQ(win.pathDelimiters, "\\:");
    EXPECT_EQ(win.Rel("apps\\mencoder\\mencoder.exe"), "apps\\mencoder\\mencoder.exe");

    const auto posix = qm::BatchConventions::Posix();
    EXPECT_EQ(posix.separator, '/');
    EXPECT_FALSE(posix.oemConversion);
    EXPECT_EQ(posix.pathDelimiters, "/");
    EXPECT_EQ(posix.Rel("apps\\mencoder\\mencoder.exe"), "apps/mencoder/mencoder.exe");

    // The POSIX call goes first on the shared string: it must change nothing, so that the Windows
    // call still starts from unconverted text (0xCA to 0x8A).
    std::string piece = "\xCA\xE8\xED\xEE";
    posix.ToOem(piece);
    EXPECT_EQ(piece, "\xCA\xE8\xED\xEE");
    win.ToOem(piece);
    EXPECT_EQ(piece, "\x8A\xA8\xAD\xAE");
}

TEST(BatchConventions, NativeIsTheFormOfThisPlatform) {
#ifdef _WIN32
    EXPECT_EQ(qm::BatchConventions::Native().separator, '\\');
#else
    EXPECT_EQ(qm::BatchConventions::Native().separator, '/');
    EXPECT_FALSE(qm::BatchConventions::Native().oemConversion);
#endif
}

}  // namespace
