#pragma once
// Opening a file with the desktop's program for its type, in a way the batch can wait for.
//
// xdg-open often hands the file to a desktop service and returns at once, which would let the next
// batch line delete a preview before it plays. So the desktop's default application is looked up the
// way xdg-open does (xdg-mime for the file type and its default .desktop entry) and its Exec line is
// run directly; waiting for that process waits for the player, unless the player itself passes the
// file to an instance that is already running. When the lookup fails, xdg-open is run and waited for;
// when that fails as well, the interpreter tries the player the setup installs (mplayer).
// QUILLMARK_OPENER, when set, names the opener command instead (the path is added as its last
// argument); tests use it.
#include <string>
#include <string_view>
#include <vector>

namespace qm::cmd {

struct DesktopEntry {
    bool found = false;  // the [Desktop Entry] group has an Exec key
    std::string exec;    // the Exec value with the general escapes (\s \n \t \r \\) resolved
    std::string name;
    std::string icon;
    bool terminal = false;
};

DesktopEntry ParseDesktopEntry(std::string_view text);

// The argument vector of an Exec value for one file: quoting undone, %f %F %u %U give the path (which
// is added at the end when there is none), %c the name, %k the entry's file, %i the icon, %% a percent;
// deprecated codes vanish. Empty when the value is malformed.
std::vector<std::string> ExpandDesktopExec(std::string_view exec, const std::string& path, const DesktopEntry& entry,
                                           const std::string& entryFile);

// The .desktop file of a desktop id in the XDG application folders, or empty.
std::string FindDesktopFile(const std::string& desktopId);

// The command to run for opening `path`, as described above.
std::vector<std::string> OpenerCommand(const std::string& path);

// True when QUILLMARK_OPENER names the opener: then no other program is tried.
bool CustomOpenerSet();

// The player the setup installs (mplayer), for when the desktop has no program for a file or
// xdg-open fails: its command for `path`, or empty when it is not on PATH.
std::vector<std::string> FallbackPlayerCommand(const std::string& path);

}  // namespace qm::cmd
