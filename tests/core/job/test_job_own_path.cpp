// A job's own copy of a shared work file.
#include "core/job/job_own_path.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(JobOwnPath, TheJobNumberGoesBeforeTheExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/q/logs/video.log", "/q/logs/video-job3.log"},
        {R"(C:\Q\logs\divx2pass.log)", R"(C:\Q\logs\divx2pass-job3.log)"},
        {"/q/logs.d/noext", "/q/logs.d/noext-job3"},
        {".hidden", ".hidden-job3"},
        {"a.tar.gz", "a.tar-job3.gz"},
        // A name whose only dot starts it has no extension, after either separator.
        {"/q/logs/.pass", "/q/logs/.pass-job3"},
        {R"(C:\Q\logs\.pass)", R"(C:\Q\logs\.pass-job3)"},
        {"/q/logs/.pass.log", "/q/logs/.pass-job3.log"},
    };
    for (const auto& [path, own] : cases) EXPECT_EQ(qm::JobOwnPath(path, "3"), own) << path;
    EXPECT_EQ(qm::JobOwnPath("/q/video.log", ""), "/q/video.log");
}

}  // namespace
