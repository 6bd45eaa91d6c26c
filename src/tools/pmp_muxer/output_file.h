#pragma once
// The output is written to a part file beside the target and renamed over it only when complete, so a
// failed or interrupted run never leaves a file that looks finished (part_file.h, shared with the audio
// encoder).
#include <memory>
#include <string>

#include "part_file.h"
#include "pmp_mux.h"

namespace qm::pmp {

class AtomicOutputFile : public ByteSink {
public:
    explicit AtomicOutputFile(std::string target);  // throws MuxError
    ~AtomicOutputFile() override = default;         // removes the part file unless committed

    void Write(const void* data, size_t n) override;
    void WriteGather(const struct iovec* pieces, size_t count) override;
    void WriteAt(uint64_t offset, const void* data, size_t n) override;
    void Restart() override;
    void Commit();  // flush, close, rename onto the target; throws MuxError
    const std::string& TempPath() const { return part_->Path(); }

private:
    std::unique_ptr<qm::tools::PartFile> part_;
};

// True when both paths name the same existing file.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace qm::pmp
