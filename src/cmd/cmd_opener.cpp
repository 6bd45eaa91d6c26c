/*
 * Builds the argument vector that opens a file, without starting the opener itself; only the
 * xdg-mime queries run here. Unless QUILLMARK_OPENER decides, the path leads to a file type, the
 * type to a desktop id, the id to a .desktop file, and that file's Exec value to the arguments. An
 * empty string or vector means a step found nothing, and OpenerCommand then falls through to
 * xdg-open.
 */
#include "cmd/cmd_opener.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "core/batch/batch_parse.h"
#include "platform/process.h"

namespace qm::cmd {

namespace {

// Text without a newline is taken whole, since substr accepts npos as a length; empty output gives
// an empty string.
std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    return std::string(Trim(line));
}

// Works in one pass, so an escaped backslash followed by "s" gives a backslash and an "s", not a
// blank. Unknown escapes keep their backslash, because ExpandDesktopExec still has to see those
// that belong to its quoting, such as \".
std::string UnescapeValue(std::string_view v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            char n = v[i + 1];
            char r = n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n == '\\' ? '\\' : 0;
            if (r) {
                out.push_back(r);
                ++i;
                continue;
            }
        }
        out.push_back(v[i]);
    }
    return out;
}

// stat follows symbolic links, so a link to a regular file counts; a path that cannot be examined
// does not.
bool IsFile(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

DesktopEntry ParseDesktopEntry(std::string_view text) {
    DesktopEntry entry;
    bool inGroup = false;
    for (const std::string& raw : SplitBatchText(text)) {
        std::string_view line = Trim(raw);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        // Other groups, such as those for desktop actions, can have an Exec or Name of their own,
        // which would overwrite the main entry's values.
        if (!inGroup) continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = Trim(line.substr(0, eq));
        std::string value = UnescapeValue(Trim(line.substr(eq + 1)));
        if (key == "Exec") {
            entry.exec = value;
            entry.found = true;
        } else if (key == "Name") {
            entry.name = value;
        } else if (key == "Icon") {
            entry.icon = value;
        } else if (key == "Terminal") {
            entry.terminal = value == "true";
        }
    }
    return entry;
}

// Words are split before the codes are filled in, so a path with blanks stays one argument: for
// "/m/my song.mp3", the value player "a b" %f gives player, a b, /m/my song.mp3.
std::vector<std::string> ExpandDesktopExec(std::string_view exec, const std::string& path, const DesktopEntry& entry,
                                           const std::string& entryFile) {
    // Undo the quoting: blanks separate, "..." groups, inside quotes \ escapes " ` $ and \.
    struct Word {
        std::string text;
        // Set when a quote stands anywhere in the word; its percent codes are then left as plain
        // text.
        bool quoted = false;
    };
    std::vector<Word> words;
    size_t i = 0;
    while (i < exec.size()) {
        while (i < exec.size() && exec[i] == ' ') ++i;
        if (i >= exec.size()) break;
        Word w;
        while (i < exec.size() && exec[i] != ' ') {
            if (exec[i] == '"') {
                w.quoted = true;
                ++i;
                bool closed = false;
                while (i < exec.size()) {
                    char c = exec[i];
                    if (c == '\\' && i + 1 < exec.size() &&
                        std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
                        w.text.push_back(exec[i + 1]);
                        i += 2;
                    } else if (c == '"') {
                        closed = true;
                        ++i;
                        break;
                    } else {
                        w.text.push_back(c);
                        ++i;
                    }
                }
                if (!closed) return {};
            } else {
                w.text.push_back(exec[i]);
                ++i;
            }
        }
        words.push_back(std::move(w));
    }
    std::vector<std::string> argv;
    bool fileGiven = false;
    for (const Word& w : words) {
        if (w.quoted) {
            argv.push_back(w.text);
            continue;
        }
        // Only a word that is exactly %i becomes two arguments, or none without an icon; inside a
        // longer word the code is dropped below.
        if (w.text == "%i") {
            if (!entry.icon.empty()) {
                argv.push_back("--icon");
                argv.push_back(entry.icon);
            }
            continue;
        }
        std::string out;
        bool dropped = false;
        for (size_t k = 0; k < w.text.size(); ++k) {
            // A percent sign at the very end of a word has no code after it and is kept.
            if (w.text[k] != '%' || k + 1 >= w.text.size()) {
                out.push_back(w.text[k]);
                continue;
            }
            char code = w.text[++k];
            switch (code) {
                case 'f':
                case 'F':
                case 'u':
                case 'U':
                    out += path;
                    fileGiven = true;
                    break;
                case 'c': out += entry.name; break;
                case 'k': out += entryFile; break;
                case '%': out.push_back('%'); break;
                default: dropped = true; break;  // %d %D %n %N %v %m and unknown codes
            }
        }
        // A word made only of dropped codes vanishes, while "--x=%d" stays as "--x=". A %c with an
        // empty name still gives an empty argument, as nothing was dropped.
        if (out.empty() && dropped) continue;
        argv.push_back(std::move(out));
    }
    if (argv.empty()) return {};
    if (!fileGiven) argv.push_back(path);
    return argv;
}

// The first match wins, so an entry in the user's data folder hides one of the same id in the
// system folders.
std::string FindDesktopFile(const std::string& desktopId) {
    if (desktopId.empty() || desktopId.find('/') != std::string::npos) return {};
    std::vector<std::string> dirs;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome && *dataHome) dirs.push_back(dataHome);
    else if (home && *home) dirs.push_back(std::string(home) + "/.local/share");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    std::stringstream ss(list);
    for (std::string d; std::getline(ss, d, ':');)
        if (!d.empty()) dirs.push_back(d);
    for (const std::string& d : dirs) {
        std::string base = d + "/applications/";
        if (IsFile(base + desktopId)) return base + desktopId;
        // "vendor-app.desktop" may live in the sub-folder "vendor".
        std::string nested = desktopId;
        // Dashes turn into slashes from the left and stay turned: "a-b-c.desktop" is tried as
        // "a/b-c.desktop", then as "a/b/c.desktop".
        for (size_t dash = nested.find('-'); dash != std::string::npos; dash = nested.find('-', dash + 1)) {
            nested[dash] = '/';
            if (IsFile(base + nested)) return base + nested;
        }
    }
    return {};
}

bool CustomOpenerSet() {
    const char* custom = std::getenv("QUILLMARK_OPENER");
    return custom && *custom;
}

std::vector<std::string> FallbackPlayerCommand(const std::string& path) {
    if (proc::FindOnPath("mplayer").empty()) return {};
    // A relative name that starts with "-" would be read as an option.
    return {"mplayer", !path.empty() && path[0] == '-' ? "./" + path : path};
}

std::vector<std::string> OpenerCommand(const std::string& path) {
    if (CustomOpenerSet()) {
        const char* custom = std::getenv("QUILLMARK_OPENER");
        // Splitting by the batch's own quoting rule lets the variable hold options too: "my
        // player" -q gives my player, -q and then the path.
        std::vector<std::string> argv = SplitWindowsArgs(custom);
        argv.push_back(path);
        return argv;
    }
    std::string out;
    proc::RunOutcome r = proc::Capture({"xdg-mime", "query", "filetype", path}, out);
    std::string mime = FirstLine(out);
    if (r.started && r.exitCode == 0 && !mime.empty()) {
        r = proc::Capture({"xdg-mime", "query", "default", mime}, out);
        std::string id = FirstLine(out);
        // If the answer is a list, only its first id is used; without a semicolon the whole line
        // stays.
        id = id.substr(0, id.find(';'));
        std::string file = r.started && r.exitCode == 0 ? FindDesktopFile(id) : std::string();
        if (!file.empty()) {
            std::ifstream in(file, std::ios::binary);
            std::stringstream content;
            content << in.rdbuf();
            DesktopEntry entry = ParseDesktopEntry(content.str());
            // Nothing here provides a terminal, so an entry that wants one is left to xdg-open.
            if (entry.found && !entry.terminal) {
                std::vector<std::string> argv = ExpandDesktopExec(entry.exec, path, entry, file);
                // Checking PATH first means an entry whose program is not installed falls back to
                // xdg-open instead of failing to start.
                if (!argv.empty() && !proc::FindOnPath(argv[0]).empty()) return argv;
            }
        }
    }
    return {"xdg-open", path};
}

}  // namespace qm::cmd
