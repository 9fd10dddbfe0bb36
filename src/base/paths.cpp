/*
 * Names the per-user temporary report folder under the system temporary folder and has
 * private_folder make it, turning any exception into an empty path.
 */
#include "base/paths.h"

#include <system_error>

#include "base/file_io.h"
#include "base/fs_path.h"

namespace suiheng {

std::filesystem::path temp_report_dir() {
    std::error_code ec;
    std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    if (ec) {
        // Falls back to /tmp when no temporary folder can be found.
        tmp = "/tmp";
    }
    return tmp / path_from_utf8("穗衡");
}

std::filesystem::path ensure_temp_report_dir() {
    try {
        return private_folder(temp_report_dir());
    } catch (...) {
        return {};
    }
}

}  // namespace suiheng
