#pragma once
#include <string>
#include <string_view>

namespace qm {

// The usual splitting of a path: the folder runs up to and including the last delimiter
// ("\\:" on Windows, "/" on POSIX); the extension runs from the last dot of the file name.
struct PathParts {
    std::string dir;        // with its trailing delimiter; empty when there is none
    std::string name;       // file name with extension
    std::string extension;  // from the last '.', dot included; empty when the name has no dot
    std::string base;       // name without extension
};

PathParts SplitPath(std::string_view path, std::string_view delimiters);

}  // namespace qm
