#pragma once
#include <memory>
#include <string>
#include <vector>

namespace qm {

struct DriveList {
    bool failed = false;
    std::string error;                // the system's message text when failed
    std::vector<std::string> drives;  // optical drives as device texts (D: on Windows, /dev/sr0 on POSIX)
};

class DriveEnumerator {
public:
    virtual ~DriveEnumerator() = default;
    // The optical drives in the order the system reports them; a drive without a disc is listed too.
    virtual DriveList OpticalDrives() = 0;
};

std::unique_ptr<DriveEnumerator> MakePlatformDriveEnumerator();

}  // namespace qm
