#pragma once
// Compound files for tests: a root storage holding the given top-level streams, streams under
// 4096 bytes in the mini stream as real writers put them. Written by hand so that every platform
// builds the same fixtures.

#include <string>
#include <utility>
#include <vector>

namespace suiheng::testing {

// The bytes of a compound file holding `streams` (name as UTF-8, content) at the top level.
std::string cfb_bytes(const std::vector<std::pair<std::string, std::string>>& streams);

// Writes cfb_bytes(streams) to `path` (UTF-8); false when the file cannot be written.
bool write_cfb(const std::string& path, const std::vector<std::pair<std::string, std::string>>& streams);

}  // namespace suiheng::testing
