#pragma once
// A tool's output file, written as "<target>.part-XXXXXX" beside the target and renamed over it only
// when complete, so that a failed or interrupted run never leaves a file that looks finished. The part
// file is removed on failure, when the object goes without Commit, and on SIGINT, SIGTERM, SIGHUP and
// SIGPIPE. One at a time per process. Each call gives the failure's message ("cannot write 'TARGET':
// reason"), empty on success; the tool throws its own error with it.
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qm::tools {

class PartFile {
public:
    // The part file beside `target`; nullptr and the message in `error` when it cannot be made.
    static std::unique_ptr<PartFile> Create(const std::string& target, std::string& error);
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Through a buffer of 1 MiB: small pieces cost no system call each.
    std::string Write(const void* data, size_t n);
    // The pieces in order with as few system calls as the kernel allows (the buffer goes first).
    std::string WriteGather(const struct iovec* pieces, size_t count);
    // Over bytes written before, `offset` bytes from the start of the file (the buffer goes first).
    std::string WriteAt(uint64_t offset, const void* data, size_t n);
    // Drops everything written so far: the file starts again empty.
    std::string Rewind();
    // Flushes, closes and renames the part file over the target.
    std::string Commit();
    const std::string& Path() const { return part_; }

private:
    PartFile(std::string target, std::string part, int fd);
    std::string Flush();
    std::string Failed(const char* what) const;

    std::string target_, part_;
    int fd_ = -1;
    bool committed_ = false;
    std::vector<uint8_t> buffer_;
    size_t used_ = 0;
};

}  // namespace qm::tools
