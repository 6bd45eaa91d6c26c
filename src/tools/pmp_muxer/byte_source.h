#pragma once
// Random access to the bytes of an input (a file or, for the fuzzers and tests, memory), and a
// windowed reader over it. Inputs may be many gigabytes: nothing here holds more than one window.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm::pmp {

// Every failure of the muxer: a message for the user, already naming the file and the place.
class MuxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Reads up to n bytes at offset; returns how many were read (fewer only at the end).
    virtual size_t ReadAt(uint64_t offset, void* buffer, size_t n) const = 0;
    virtual const std::string& Name() const = 0;
};

class FileSource : public ByteSource {
public:
    explicit FileSource(const std::string& path);  // throws MuxError when the file cannot be opened
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    uint64_t Size() const override { return size_; }
    size_t ReadAt(uint64_t offset, void* buffer, size_t n) const override;
    const std::string& Name() const override { return name_; }
    int Descriptor() const { return fd_; }

private:
    std::string name_;
    int fd_ = -1;
    uint64_t size_ = 0;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const uint8_t* data, size_t size, std::string name = "memory")
        : data_(data), size_(size), name_(std::move(name)) {}
    uint64_t Size() const override { return size_; }
    size_t ReadAt(uint64_t offset, void* buffer, size_t n) const override;
    const std::string& Name() const override { return name_; }

private:
    const uint8_t* data_;
    size_t size_;
    std::string name_;
};

// Reads through a window that is refilled on a miss. Reads that move forward through the file (the
// usual order of frames) cost one system call per window.
class WindowReader {
public:
    explicit WindowReader(const ByteSource& source, size_t window = 1 << 20);
    const ByteSource& Source() const { return source_; }
    uint64_t Size() const { return source_.Size(); }
    // Copies exactly n bytes at offset, or throws MuxError naming what was being read.
    void Read(uint64_t offset, void* out, size_t n, const char* what);
    // Copies up to n bytes; returns the count (fewer only at the end of the input).
    size_t ReadSome(uint64_t offset, void* out, size_t n);
    // A pointer to n bytes at offset valid until the next call, or nullptr past the end.
    // n must not exceed the window size (at least 4096 bytes; smaller inputs get no more than they need).
    const uint8_t* Peek(uint64_t offset, size_t n);
    // Whether n bytes at offset are in the window now (a Peek of them reads nothing).
    bool Holds(uint64_t offset, size_t n) const { return offset >= start_ && offset - start_ + n <= length_; }
    size_t WindowSize() const { return buffer_.size(); }

private:
    bool Fill(uint64_t offset, size_t n);
    const ByteSource& source_;
    std::vector<uint8_t> buffer_;
    uint64_t start_ = 0;
    size_t length_ = 0;
};

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t Le64(const uint8_t* p) { return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32); }

}  // namespace qm::pmp
