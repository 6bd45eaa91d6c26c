/*
 * Checks that a path is cut after its last delimiter, which stays with the folder, and that the
 * name is then cut at its last dot. The caller passes the delimiters, so the same text can split
 * differently under Windows and POSIX rules.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/batch/path_parts.h"

namespace {

TEST(SplitPath, FolderNameExtensionAndBase) {
    struct Case {
        const char* path;
        const char* delimiters;
        const char* dir;
        const char* name;
        const char* extension;
        const char* base;
    };
    // A dot in the folder gives no extension. The last row is player arguments, not a path: its
    // last delimiter is the colon of "dvd:", so the rest counts as the name.
    const Case cases[] = {
        {"E:\\out\\clip.pmp", "\\:", "E:\\out\\", "clip.pmp", ".pmp", "clip"},
        {"clip.pmp", "\\:", "", "clip.pmp", ".pmp", "clip"},
        {"E:clip.pmp", "\\:", "E:", "clip.pmp", ".pmp", "clip"},
        {"E:\\out\\a.b.pmp", "\\:", "E:\\out\\", "a.b.pmp", ".pmp", "a.b"},
        {"E:\\out.d\\noext", "\\:", "E:\\out.d\\", "noext", "", "noext"},
        {"E:\\out\\", "\\:", "E:\\out\\", "", "", ""},
        {"", "\\:", "", "", "", ""},
        {"/out/clip.pmp", "/", "/out/", "clip.pmp", ".pmp", "clip"},
        // A POSIX name may hold a colon or a backslash: only "/" splits there.
        {"/out/a:b\\c.pmp", "/", "/out/", "a:b\\c.pmp", ".pmp", "a:b\\c"},
        {"-dvd-device \"D:\\\" dvd://1 -chapter 1-2", "\\:", "-dvd-device \"D:\\\" dvd:", "//1 -chapter 1-2", "",
         "//1 -chapter 1-2"},
    };
    for (const Case& c : cases) {
        const qm::PathParts p = qm::SplitPath(c.path, c.delimiters);
        EXPECT_EQ(p.dir, c.dir) << c.path;
        EXPECT_EQ(p.name, c.name) << c.path;
        EXPECT_EQ(p.extension, c.extension) << c.path;
        EXPECT_EQ(p.base, c.base) << c.path;
    }
}

}  // namespace
