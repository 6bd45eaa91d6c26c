/*
 * Recognises the null device's name, whole or by its first three characters, in either case.
 */
#include "core/null_device.h"

#include "core/batch_parse.h"

namespace qm {

bool IsNullDevice(std::string_view word) {
    return cmd::EqualsNoCase(word, kBatchNullDevice) || cmd::EqualsNoCase(word, kBatchNullDevice.substr(0, 3));
}

}  // namespace qm
