#pragma once
// The record of finished jobs on disk (core/queue/done_jobs.h says what it holds): its slots are made when
// a run starts, so marking a job done later writes in place and is synced at once.
#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

class DoneRecord {
public:
    DoneRecord() = default;
    DoneRecord(const DoneRecord&) = delete;
    DoneRecord& operator=(const DoneRecord&) = delete;
    ~DoneRecord() { Close(); }

    // Opens the record at `path` (made when missing) and adds `slots` empty slots after what it holds,
    // synced. The system's error text, empty on success.
    std::string Open(const std::string& path, size_t slots);
    bool IsOpen() const { return fd_ >= 0; }
    // Writes `key` into the slot (blanks for an empty key) and syncs it. A slot past the made ones is
    // appended. The system's error text, empty on success.
    std::string Mark(size_t slot, std::string_view key);
    // Closes the record; a record whose every slot is empty goes.
    void Close();

private:
    int fd_ = -1;
    long long base_ = 0;  // where this run's slots start
    std::string path_;
};

// Removes the record at `path`. The system's error text, empty when it is gone (or was not there).
std::string RemoveDoneRecord(const std::string& path);

}  // namespace qm
