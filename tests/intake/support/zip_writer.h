#pragma once
// Writes zip archives for reader tests: members in the order given, deflated unless stored.

#include <string>
#include <utility>
#include <vector>

namespace suiheng::testing {

struct ZipMember {
    ZipMember(std::string name_, std::string content_, bool stored_ = false)
        : name(std::move(name_)), content(std::move(content_)), stored(stored_) {}
    std::string name;
    std::string content;
    bool stored = false;  // keep uncompressed
};

// The archive as bytes; empty when libzip refuses.
std::string zip_bytes(const std::vector<ZipMember>& members);

// Writes the archive to `path`; false on failure.
bool write_zip(const std::string& path, const std::vector<ZipMember>& members);

}  // namespace suiheng::testing
