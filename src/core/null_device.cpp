#include "core/null_device.h"

#include "core/batch_parse.h"

namespace qm {

bool IsNullDevice(std::string_view word) { return cmd::EqualsNoCase(word, "NUL") || cmd::EqualsNoCase(word, "NUL:"); }

}  // namespace qm
