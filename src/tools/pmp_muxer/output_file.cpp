/*
 * Turns the error text that each part file call returns into a MuxError, where an empty string
 * means success, and compares paths by file identity.
 */
#include "output_file.h"

#include <sys/stat.h>

namespace qm::pmp {
namespace {

void Check(const std::string& error) {
    if (!error.empty()) throw MuxError(error);
}

}  // namespace

AtomicOutputFile::AtomicOutputFile(std::string target) {
    std::string error;
    part_ = qm::tools::PartFile::Create(target, error);
    Check(error);
}

void AtomicOutputFile::Write(const void* data, size_t n) { Check(part_->Write(data, n)); }

void AtomicOutputFile::WriteGather(const struct iovec* pieces, size_t count) {
    Check(part_->WriteGather(pieces, count));
}

void AtomicOutputFile::WriteAt(uint64_t offset, const void* data, size_t n) { Check(part_->WriteAt(offset, data, n)); }

// Mux calls this after an IndexMismatch, then writes the header, index and packets again through
// the same sink.
void AtomicOutputFile::Restart() { Check(part_->Rewind()); }

void AtomicOutputFile::Commit() { Check(part_->Commit()); }

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    // stat follows symbolic links, so a link matches its target; a path that cannot be examined,
    // such as an output not yet created, gives false.
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace qm::pmp
