#pragma once
// Reading a file at any offset, for the checks that read parts of large files. Only a regular file is
// opened for reading: a named pipe, a device or a folder is named for what it is, never waited on.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qm {

// Bytes at any offset: a file, or bytes in memory (the fuzzers and small tests).
class ByteReader {
public:
    virtual ~ByteReader() = default;
    virtual uint64_t Size() const = 0;
    // Reads up to `size` bytes at `offset`; the number read (fewer only at the end or on an error).
    virtual size_t ReadAt(uint64_t offset, void* to, size_t size) = 0;
};

class MemoryReader : public ByteReader {
public:
    MemoryReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t Size() const override { return size_; }
    size_t ReadAt(uint64_t offset, void* to, size_t size) override;

private:
    const uint8_t* data_;
    size_t size_;
};

struct OpenedFile {
    enum class Problem { None, Missing, NotRegular, Unreadable };
    Problem problem = Problem::None;
    std::string why;  // Missing: empty; NotRegular: "a named pipe", "a folder" ...; Unreadable: the system's text
    std::unique_ptr<ByteReader> file;  // set when problem is None
};
// Opens a regular file for reading (without waiting on a named pipe that has no writer).
OpenedFile OpenRegularFile(const std::string& path);

}  // namespace qm
