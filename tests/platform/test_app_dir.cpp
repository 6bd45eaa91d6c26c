// The executable's own path and folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/app_dir.h"

namespace fs = std::filesystem;

TEST(AppDir, IsTheFolderOfTheRunningExecutable) {
    std::string path = qm::ExecutablePath();
    std::string dir = qm::ExecutableDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(path.rfind(dir, 0), 0u);
    EXPECT_EQ(fs::path(path).filename(), "platform_test_app_dir");
    // The tests are built into the top of the build folder, like the program.
    EXPECT_TRUE(fs::equivalent(dir, QM_BUILD_DIR));
}
