#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace qm::pmp {
namespace {

// The path a signal handler removes; one output at a time per process.
char g_temp_path[4096];
volatile sig_atomic_t g_temp_set = 0;

extern "C" void RemoveTempAndExit(int sig) {
  if (g_temp_set) ::unlink(g_temp_path);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void WatchSignals(const std::string& path) {
  if (path.size() >= sizeof g_temp_path) return;
  std::memcpy(g_temp_path, path.c_str(), path.size() + 1);
  g_temp_set = 1;
  // SIGPIPE too: a reader of our output that goes away must not leave the file behind.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(sig, RemoveTempAndExit);
}

void UnwatchSignals() {
  g_temp_set = 0;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(sig, SIG_DFL);
}

std::string Errno() { return std::strerror(errno); }

}  // namespace

AtomicOutputFile::AtomicOutputFile(std::string target) : target_(std::move(target)), buffer_(1u << 20) {
  std::string pattern = target_ + ".part-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = ::mkstemp(name.data());
  if (fd_ < 0) throw MuxError("cannot create a file beside '" + target_ + "': " + Errno());
  temp_ = name.data();
  WatchSignals(temp_);
  // mkstemp makes the file private; the output gets the usual permissions.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd_, 0666 & ~mask);
}

AtomicOutputFile::~AtomicOutputFile() {
  if (committed_) return;
  if (fd_ >= 0) ::close(fd_);
  ::unlink(temp_.c_str());
  UnwatchSignals();
}

void AtomicOutputFile::Flush() {
  size_t done = 0;
  while (done < used_) {
    ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw MuxError("cannot write '" + target_ + "': " + Errno());
    }
    done += static_cast<size_t>(n);
  }
  used_ = 0;
}

void AtomicOutputFile::Write(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    if (used_ == buffer_.size()) Flush();
    size_t k = std::min(n, buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, p, k);
    used_ += k;
    p += k;
    n -= k;
  }
}

void AtomicOutputFile::Commit() {
  Flush();
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw MuxError("cannot write '" + target_ + "': " + Errno());
  if (::rename(temp_.c_str(), target_.c_str()) != 0) throw MuxError("cannot rename the output to '" + target_ + "': " + Errno());
  committed_ = true;
  UnwatchSignals();
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace qm::pmp
