// Where the settings file and the work files live: beside a program whose folder can be written, in
// the user's folders when it cannot (a read-only mount as root, missing write permission otherwise).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/data_places.h"
#include "../private_mount.h"

namespace fs = std::filesystem;

namespace {

qm::EnvReader Env(std::map<std::string, std::string> values) {
    return [values](const char* name) {
        auto it = values.find(name);
        return it == values.end() ? std::string() : it->second;
    };
}

class DataPlaces : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qm_places_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        program_ = root_ + "/prog dir/";
        fs::create_directories(program_);
    }
    void TearDown() override {
        chmod(program_.c_str(), 0755);
        fs::remove_all(root_);
    }
    std::string root_, program_;
};

const std::map<std::string, std::string> kXdg{{"HOME", "/home/u"},
                                              {"XDG_CONFIG_HOME", "/cfg/x"},
                                              {"XDG_DATA_HOME", "/data/y/"}};

// Runs DecideDataPlaces for a read-only program folder in a child, so a mount namespace or a changed
// identity stays there. Returns "skip: ..." when the system refuses to make the folder read-only.
std::string DecideReadOnly(const std::string& program, const std::map<std::string, std::string>& env) {
    int fds[2];
    if (pipe(fds) != 0) return "skip: no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        auto say = [&](const std::string& text) {
            (void)!write(fds[1], text.data(), text.size());
            _exit(0);
        };
        std::string answer;
        {
            // Root writes everywhere a mount allows, so for root this is a read-only bind mount in a
            // mount namespace that ends with this child; another user's folder gets its mode back here.
            qmtest::TestMount readOnly;
            qmtest::TestMount::ReadOnlyFolder(readOnly, program);
            if (!readOnly.why.empty()) {
                answer = "skip: " + readOnly.why;
            } else {
                const qm::DataPlaces p = qm::DecideDataPlaces(program + "quillmark", program, Env(env));
                answer = p.LogsDir + "|" + p.SettingsStem + "|" + (p.besideProgram ? "beside" : "user");
            }
        }
        say(answer);
    }
    close(fds[1]);
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

TEST_F(DataPlaces, WritableProgramFolderKeepsEverythingBesideTheProgram) {
    const qm::DataPlaces p = qm::DecideDataPlaces(program_ + "quillmark", program_, Env(kXdg));
    EXPECT_TRUE(p.besideProgram);
    EXPECT_EQ(p.LogsDir, program_ + "logs/");
    EXPECT_EQ(p.SettingsStem, program_ + "quillmark");
}

TEST_F(DataPlaces, ReadOnlyProgramFolderUsesTheUsersFolders) {
    const std::string got = DecideReadOnly(program_, kXdg);
    if (got.rfind("skip:", 0) == 0) GTEST_SKIP() << got;
    EXPECT_EQ(got, "/data/y/quillmark/logs/|/cfg/x/quillmark/quillmark|user");
    // The folder itself was never changed for the other tests.
    EXPECT_EQ(access(program_.c_str(), W_OK), 0);
}

TEST_F(DataPlaces, UserFoldersFollowTheXdgDefaults) {
    // Unset or relative XDG values fall back to the HOME defaults; no HOME at all gives "/".
    const struct {
        std::map<std::string, std::string> env;
        std::string expected;
    } cases[] = {
        {{{"HOME", "/home/u"}}, "/home/u/.local/share/quillmark/logs/|/home/u/.config/quillmark/quillmark|user"},
        {{{"HOME", "/home/u/"}, {"XDG_CONFIG_HOME", "rel/cfg"}, {"XDG_DATA_HOME", ""}},
         "/home/u/.local/share/quillmark/logs/|/home/u/.config/quillmark/quillmark|user"},
        {{}, "/.local/share/quillmark/logs/|/.config/quillmark/quillmark|user"},
    };
    for (const auto& c : cases) {
        const std::string got = DecideReadOnly(program_, c.env);
        if (got.rfind("skip:", 0) == 0) GTEST_SKIP() << got;
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(DataPlaces, TheProcessEnvironmentIsRead) {
    // The build folder can be written, so the running test's own folder keeps its files beside it.
    const qm::DataPlaces p = qm::DecideDataPlaces(std::string(QM_BUILD_DIR) + "/x", std::string(QM_BUILD_DIR) + "/");
    EXPECT_EQ(p.LogsDir, std::string(QM_BUILD_DIR) + "/logs/");
    setenv("XDG_CONFIG_HOME", "/cfg/env", 1);
    const qm::DataPlaces q = qm::DecideDataPlaces("/nonexistent-qm/quillmark", "/nonexistent-qm/");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_FALSE(q.besideProgram);
    EXPECT_EQ(q.SettingsStem, "/cfg/env/quillmark/quillmark");
}

}  // namespace
