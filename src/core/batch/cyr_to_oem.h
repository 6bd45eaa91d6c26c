#pragma once
#include <string>

namespace qm {

// Rewrites the Russian letters of a Windows-1251 piece into code page 866, in place, byte by byte.
// Not idempotent: convert every piece exactly once.
void CyrToOem(std::string& piece);

}  // namespace qm
