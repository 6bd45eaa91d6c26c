/*
 * Compares whole words with the null device's spellings.
 */
#include "core/batch/null_device.h"

#include "core/batch/batch_parse.h"

namespace qm {

bool IsNullDevice(std::string_view word) {
    // The first three characters give "NUL", the form without the colon.
    return cmd::EqualsNoCase(word, kBatchNullDevice) || cmd::EqualsNoCase(word, kBatchNullDevice.substr(0, 3));
}

bool IsAnyNullDevice(std::string_view word) { return word == kPosixNullDevice || IsNullDevice(word); }

}  // namespace qm
