/*
 * Lists the optical drives as /dev paths from one of two places. OpticalDrives reads the cdrom
 * info text first and takes the names on its "drive name:" line; FromSysBlock, which scans a
 * folder for sr entries, steps in when that text is absent or has no such line. A place that is
 * there but cannot be read gives a failed list with the system's message, while an absent folder
 * gives an empty list that is no failure.
 */
#include "platform/drives_posix.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sstream>

#include "platform/process.h"

namespace qm {

namespace {

// "sr12" -> 12; -1 for any other name.
long SrNumber(const std::string& name) {
    // At least one digit must follow "sr", and every further character must be a digit: strtol
    // alone would read "sr0p1" as 0.
    if (name.size() < 3 || name.compare(0, 2, "sr") != 0) return -1;
    if (!std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
    return std::strtol(name.c_str() + 2, nullptr, 10);
}

class LinuxDriveEnumerator : public DriveEnumerator {
public:
    LinuxDriveEnumerator(std::string info, std::string sysBlock)
        : info_(std::move(info)), sysBlock_(std::move(sysBlock)) {}

    DriveList OpticalDrives() override {
        DriveList list;
        std::string text;
        const int err = proc::ReadWholeFile(info_, text);
        if (err == ENOENT) return FromSysBlock();
        if (err != 0) {
            list.failed = true;
            list.error = std::strerror(err);
            return list;
        }
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            static constexpr const char kKey[] = "drive name:";
            if (line.compare(0, sizeof kKey - 1, kKey) != 0) continue;
            std::istringstream names(line.substr(sizeof kKey - 1));
            // The names are split at blanks and tabs and keep the line's order. A line without
            // names gives an empty list and does not lead to FromSysBlock.
            for (std::string name; names >> name;) list.drives.push_back("/dev/" + name);
            return list;
        }
        return FromSysBlock();
    }

private:
    DriveList FromSysBlock() {
        DriveList list;
        DIR* dir = opendir(sysBlock_.c_str());
        if (!dir) {
            if (errno != ENOENT) {
                list.failed = true;
                list.error = std::strerror(errno);
            }
            return list;
        }
        std::vector<std::pair<long, std::string>> found;
        // readdir returns null both at the end and on an error, and only errno tells them apart;
        // so it is cleared before the loop and saved before closedir can change it.
        errno = 0;
        while (dirent* e = readdir(dir)) {
            long n = SrNumber(e->d_name);
            if (n >= 0) found.emplace_back(n, e->d_name);
        }
        int readError = errno;
        closedir(dir);
        if (readError != 0) {
            list.failed = true;
            list.error = std::strerror(readError);
            return list;
        }
        // readdir promises no order. Sorting by the number puts sr2 before sr10, which sorting the
        // names as text would not.
        std::sort(found.begin(), found.end());
        for (const auto& [n, name] : found) list.drives.push_back("/dev/" + name);
        return list;
    }

    std::string info_;
    std::string sysBlock_;
};

}  // namespace

std::unique_ptr<DriveEnumerator> MakeLinuxDriveEnumerator(std::string cdromInfo, std::string sysBlock) {
    return std::make_unique<LinuxDriveEnumerator>(std::move(cdromInfo), std::move(sysBlock));
}

std::unique_ptr<DriveEnumerator> MakePlatformDriveEnumerator() {
    return MakeLinuxDriveEnumerator("/proc/sys/dev/cdrom/info", "/sys/block");
}

}  // namespace qm
