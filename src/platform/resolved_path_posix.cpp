#include "platform/resolved_path.h"

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/process.h"

namespace qm {

namespace {

// "." and ".." taken out by the words alone (for the part of a path that does not exist).
std::string Lexical(const std::string& absolute) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= absolute.size()) {
        const size_t slash = absolute.find('/', at);
        const std::string part = absolute.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

std::string Real(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

}  // namespace

std::string ResolvedPath(const std::string& path) {
    if (path.empty()) return path;
    std::string absolute = path.front() == '/' ? path : proc::CurrentDir() + "/" + path;
    // The longest leading folder that exists is resolved by the system, the rest by its words.
    std::string head = absolute, tail;
    while (true) {
        const size_t slash = head.find_last_of('/');
        if (slash == std::string::npos) return Lexical(absolute);
        tail = head.substr(slash) + tail;
        head = head.substr(0, slash);
        const std::string real = Real(head.empty() ? "/" : head);
        if (!real.empty()) return Lexical((real == "/" ? std::string() : real) + tail);
    }
}

}  // namespace qm
