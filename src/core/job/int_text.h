#pragma once
// Integer texts as the program reads them from its fields.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// A signed decimal integer: optional '+' or '-', then one or more digits, nothing else (no blanks),
// within the range of int32. Anything else is not an integer.
std::optional<int32_t> StrToInt(std::string_view text);

// The program's message for a text that is not an integer: "'<text>' is not a valid integer value".
std::string InvalidIntegerMessage(std::string_view text);

}  // namespace qm
