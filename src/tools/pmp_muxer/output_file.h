#pragma once
// The output is written to a temporary file beside the target and renamed over it only when complete,
// so a failed or interrupted run never leaves a file that looks finished. The temporary file is removed
// on failure, and on SIGINT, SIGTERM, SIGHUP and SIGPIPE.
#include <string>
#include <vector>

#include "pmp_mux.h"

namespace qm::pmp {

class AtomicOutputFile : public ByteSink {
 public:
  explicit AtomicOutputFile(std::string target);  // throws MuxError
  ~AtomicOutputFile() override;                   // removes the temporary file unless committed
  AtomicOutputFile(const AtomicOutputFile&) = delete;
  AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

  void Write(const void* data, size_t n) override;
  void Commit();  // flush, close, rename onto the target; throws MuxError
  const std::string& TempPath() const { return temp_; }

 private:
  void Flush();
  std::string target_;
  std::string temp_;
  int fd_ = -1;
  bool committed_ = false;
  std::vector<uint8_t> buffer_;
  size_t used_ = 0;
};

// True when both paths name the same existing file.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace qm::pmp
