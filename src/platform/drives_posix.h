#pragma once
// Optical drives on Linux, with the two places they are read from made explicit for tests.
#include <memory>
#include <string>

#include "platform/drives.h"

namespace qm {

// cdromInfo: normally /proc/sys/dev/cdrom/info, whose "drive name:" line lists the drives;
// sysBlock: normally /sys/block, whose sr* entries are read when that file is absent or holds no
// such line. Device texts are "/dev/" + the drive's name.
std::unique_ptr<DriveEnumerator> MakeLinuxDriveEnumerator(std::string cdromInfo, std::string sysBlock);

}  // namespace qm
