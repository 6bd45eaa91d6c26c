/*
 * Turns the arguments into one decision and does the work of the actions that need no window.
 * ParseCommandLine walks the arguments once, left to right, and returns as soon as an option
 * settles the outcome; if none does, the action stays Run with at most one file. RunCheck takes
 * the list gathered in checkFiles, while UsageText and VersionText build strings for the caller to
 * print. Parsing errors come back in the result and are not printed here.
 */
#include "gui/start/command_line.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>

#include "core/pmp/pmp_check.h"

#ifndef QM_VERSION
// Stands in when the build defines no version, so that VersionText still compiles.
#define QM_VERSION "unknown"
#endif

namespace qm_gui {

namespace {

// The toolkit's options (it accepts them with one dash or two) and whether each takes a value.
constexpr std::array<std::string_view, 14> kToolkitValueOptions{"platform",        "platformpluginpath",
                                                                "platformtheme",   "plugin",
                                                                "qwindowgeometry", "geometry",
                                                                "qwindowicon",     "qwindowtitle",
                                                                "title",           "style",
                                                                "stylesheet",      "session",
                                                                "display",         "name"};
constexpr std::array<std::string_view, 5> kToolkitFlags{"reverse", "nograb", "dograb", "sync", "widgetcount"};

template <size_t N>
bool Among(const std::array<std::string_view, N>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

// The first deciding option wins: `--bogus -h` reports an unknown option, `-h --bogus` shows the
// help. `a.mp4 b.mp4 -v` still gives the version, since surplus files are counted only after the
// loop.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& cwd) {
    CommandLine result;
    bool optionsEnded = false;
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The test for an empty argument must precede a[0]. An empty argument and a lone dash
        // count as files, as does everything after `--`.
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
            files.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        if (a == "-h" || a == "--help") {
            result.action = CommandLine::Action::Help;
            return result;
        }
        if (a == "--check") {
            // Every file, before it or after it, is one to check; the window is not started.
            result.action = CommandLine::Action::Check;
            result.checkFiles = files;
            // Options are no longer recognised from here on: `a.pmp --check -v` checks a.pmp and a
            // file named -v.
            for (++i; i < args.size(); ++i) {
                // Only the first `--` is dropped; a second one is taken as a file name.
                if (args[i] == "--" && !optionsEnded) {
                    optionsEnded = true;
                    continue;
                }
                result.checkFiles.push_back(args[i]);
            }
            if (result.checkFiles.empty()) {
                result.action = CommandLine::Action::Usage;
                result.error = "--check needs at least one FILE";
            }
            return result;
        }
        if (a == "-v" || a == "--version") {
            result.action = CommandLine::Action::Version;
            return result;
        }
        std::string_view name(a);
        name.remove_prefix(name.substr(0, 2) == "--" ? 2 : 1);
        const size_t eq = name.find('=');
        // Without `=`, eq is npos and substr keeps the whole name; `--style=fusion` leaves
        // `style`. Both views point into the string in args, which outlives them.
        const std::string_view bare = name.substr(0, eq);
        // A flag with a value attached, such as `-sync=1`, is not passed over and ends below as an
        // unknown option.
        if (Among(kToolkitFlags, bare) && eq == std::string_view::npos) continue;
        if (Among(kToolkitValueOptions, bare)) {
            if (eq == std::string_view::npos) {
                if (i + 1 >= args.size()) {
                    result.action = CommandLine::Action::Usage;
                    result.error = "option " + a + " needs a value";
                    return result;
                }
                // Skips the value whatever it looks like: in `-style --check` the second word
                // belongs to the style and starts no check.
                ++i;
            }
            continue;
        }
        result.action = CommandLine::Action::Usage;
        result.error = "unknown option " + a;
        return result;
    }
    if (files.size() > 1) {
        result.action = CommandLine::Action::Usage;
        result.error = "only one FILE can be opened";
        return result;
    }
    if (!files.empty()) {
        std::filesystem::path p(files.front());
        // With cwd /home/u, `../v/a.mp4` becomes /home/v/a.mp4. This works on the text alone, so
        // symbolic links stay unresolved and a missing file is not noticed here.
        if (p.is_relative()) p = std::filesystem::path(cwd) / p;
        result.file = p.lexically_normal().string();
    }
    return result;
}

// Goes on after a file with findings, so the status covers the whole list. Progress goes to
// stderr, which keeps it apart from the result lines in `out`.
int RunCheck(const std::vector<std::string>& files, std::FILE* out) {
    qm::CheckSeverity worst = qm::CheckSeverity::Ok;
    for (const std::string& file : files) {
        const qm::CheckResult result = qm::CheckPmpFile(file, qm::PrintCheckProgress(stderr, file));
        if (result.findings.empty()) std::fprintf(out, "%s: %s\n", file.c_str(), qm::WithinEveryLimitText().c_str());
        for (const qm::CheckFinding& f : result.findings) std::fprintf(out, "%s: %s\n", file.c_str(), f.text.c_str());
        // Relies on the severities being ordered from mildest to gravest: max compares their
        // values, and the final one becomes the exit status.
        worst = std::max(worst, result.Worst());
    }
    std::fflush(out);
    return int(worst);
}

std::string UsageText(const std::string& program) {
    return "Usage: " + program +
           " [OPTION]... [FILE]\n"
           "  or:  " +
           program +
           " --check PMPFILE...\n"
           "Prepares conversions of video files and DVD titles for a handheld player's PMP format.\n"
           "\n"
           "  FILE           a video file to open at start, as \"Open File\" would open it; while the\n"
           "                 program runs, the running one opens it and this start ends\n"
           "  --check PMPFILE...\n"
           "                 check PMP files against the players' limits, without a display: one\n"
           "                 line per limit a file breaks, or one saying it is within every limit;\n"
           "                 exit status 0 when all are, 1 when some player refuses a file or plays\n"
           "                 it badly, 2 when no player plays one\n"
           "  -h, --help     show this help and exit\n"
           "  -v, --version  show the version and exit\n";
}

// Carries its own newline because the caller prints it with fputs, which adds none.
std::string VersionText() { return std::string("Quillmark ") + QM_VERSION + "\n"; }

}  // namespace qm_gui
