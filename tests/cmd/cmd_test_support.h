#pragma once
// Helpers for the tests that run quillmark-cmd as a process: a temporary folder, fake tools that
// record their arguments, and a runner with a time limit.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qmtest {

namespace fs = std::filesystem;

inline std::string InterpreterPath() { return std::string(QM_BUILD_DIR) + "/quillmark-cmd"; }

// No test may ever power the machine off; the interpreter refuses "shutdown -s" under this guard.
inline void SetTestGuard() { setenv("QUILLMARK_TEST_GUARD", "1", 1); }

class TempDir {
public:
    TempDir() {
        std::string templ = (fs::temp_directory_path() / "qm-cmd-XXXXXX").string();
        path_ = mkdtemp(templ.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline bool Exists(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

inline std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out.push_back(c);
    }
    return out + "'";
}

// A batch file from lines, ended the Windows way.
inline std::string CrLf(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

// A fake tool at `path`. Each call appends one line "CALL [arg] [arg] ..." to path + ".calls", prints
// "stdout of NAME" and "stderr of NAME", writes "made by NAME" into the file after -o or -output,
// and exits with `status` (only when an argument contains failOn, if failOn is given; else 0).
inline std::string MakeFakeTool(const std::string& path, int status = 0, const std::string& failOn = "") {
    std::string name = fs::path(path).filename().string();
    std::string script =
        "#!/bin/sh\n"
        "{ printf 'CALL'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; printf '\\n'; } >> " +
        ShellQuote(path + ".calls") +
        "\n"
        "echo " +
        ShellQuote("stdout of " + name) +
        "\n"
        "echo " +
        ShellQuote("stderr of " + name) +
        " >&2\n"
        "prev=\n"
        "for a in \"$@\"; do\n"
        "  case \"$prev\" in -o|-output) printf 'made by %s\\n' " +
        ShellQuote(name) +
        " > \"$a\";; esac\n"
        "  prev=$a\n"
        "done\n";
    if (failOn.empty()) {
        script += "exit " + std::to_string(status) + "\n";
    } else {
        script += "case \"$*\" in *" + ShellQuote(failOn) + "*) exit " + std::to_string(status) + ";; esac\nexit 0\n";
    }
    WriteFile(path, script);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return path;
}

// The recorded calls of a fake tool, one string per call.
inline std::vector<std::string> CallsOf(const std::string& toolPath) {
    std::vector<std::string> calls;
    std::istringstream in(ReadFile(toolPath + ".calls"));
    for (std::string line; std::getline(in, line);) calls.push_back(line);
    return calls;
}

struct RunResult {
    bool finished = false;
    int exitCode = -1;
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string cwd;
    std::map<std::string, std::string> env;  // added or replaced; "" value removes the variable
    int stdinFd = -1;                        // default: the null device
    int timeoutMs = 60000;
};

// Runs quillmark-cmd on batchPath. QUILLMARK_TEST_GUARD is always set; QUILLMARK_POWEROFF and
// QUILLMARK_OPENER only when the options name them.
inline RunResult RunInterpreter(const std::string& batchPath, RunOptions options = {}) {
    RunResult result;
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        size_t eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    env.erase("QUILLMARK_POWEROFF");
    env.erase("QUILLMARK_OPENER");
    env["QUILLMARK_TEST_GUARD"] = "1";
    for (const auto& [k, v] : options.env) {
        if (v.empty()) env.erase(k);
        else env[k] = v;
    }
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (std::string& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::string program = InterpreterPath();
    std::string batch = batchPath;
    char* argv[] = {program.data(), batch.data(), nullptr};

    char outName[] = "/tmp/qm-cmd-out-XXXXXX";
    char errName[] = "/tmp/qm-cmd-err-XXXXXX";
    int outFd = mkstemp(outName);
    int errFd = mkstemp(errName);
    int inFd = options.stdinFd >= 0 ? options.stdinFd : open("/dev/null", O_RDONLY);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inFd, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (options.stdinFd < 0) close(inFd);
    if (rc == 0) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
        int status = 0;
        for (;;) {
            pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                result.finished = true;
                result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    close(outFd);
    close(errFd);
    result.out = ReadFile(outName);
    result.err = ReadFile(errName);
    unlink(outName);
    unlink(errName);
    return result;
}

}  // namespace qmtest
