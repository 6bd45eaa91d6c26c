/*
 * Turns finished jobs into the text of the record and back, on strings in memory alone.
 * JobBlockKey hashes a block's lines, DoneSlot pads the key to a fixed width, DoneKeys reads the
 * keys back out of a record, and KeysMinus takes one list of keys from another. Writer and reader
 * must agree on the width and on lower-case hex digits, or DoneKeys drops the key.
 */
#include "core/queue/done_jobs.h"

#include <algorithm>
#include <cstdint>

namespace qm {

std::string DoneRecordPath(std::string_view queuePath) {
    const size_t slash = queuePath.find_last_of("/\\");
    const size_t name = slash == std::string_view::npos ? 0 : slash + 1;
    return std::string(queuePath.substr(0, name)) + "." + std::string(queuePath.substr(name)) + ".done";
}

std::string JobBlockKey(const std::vector<std::string>& lines, const QueueJob& job) {
    // FNV-1a over the lines and their ends: a block changed in any byte is another job.
    std::uint64_t h = 14695981039346656037ull;
    auto add = [&](unsigned char c) {
        h ^= c;
        h *= 1099511628211ull;
    };
    for (int i = job.first; i <= job.last && i < static_cast<int>(lines.size()); ++i) {
        for (const char c : lines[size_t(i)]) add(static_cast<unsigned char>(c));
        // The end hashed is LF whatever the file itself uses, and it keeps the lines "ab", "c"
        // apart from "a", "bc".
        add('\n');
    }
    static const char digits[] = "0123456789abcdef";
    std::string key(kDoneKeyChars, '0');
    // The lowest four bits go to the last place: a hash of 0x2f gives fourteen zeros and "2f".
    for (size_t i = 0; i < kDoneKeyChars; ++i) key[kDoneKeyChars - 1 - i] = digits[(h >> (4 * i)) & 0xF];
    return key;
}

std::string DoneSlot(std::string_view key) {
    std::string slot(kDoneKeyChars, ' ');
    slot.replace(0, std::min(key.size(), kDoneKeyChars), key.substr(0, kDoneKeyChars));
    return slot + "\n";
}

std::vector<std::string> DoneKeys(std::string_view text) {
    std::vector<std::string> keys;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // Without a final LF the whole rest is taken, which ends the loop.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        // Only a whole key: a slot cut short by a crash names nothing.
        if (line.size() == kDoneKeyChars && std::all_of(line.begin(), line.end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
            }))
            keys.emplace_back(line);
    }
    return keys;
}

std::vector<std::string> KeysMinus(std::vector<std::string> from, const std::vector<std::string>& minus) {
    // Each key takes out one match at most: a, a, b minus a leaves a, b.
    for (const std::string& k : minus)
        if (auto it = std::find(from.begin(), from.end(), k); it != from.end()) from.erase(it);
    return from;
}

}  // namespace qm
