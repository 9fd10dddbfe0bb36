#include "base/paths.h"

#include <system_error>

namespace suiheng {

std::filesystem::path temp_report_dir() {
    std::error_code ec;
    std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    if (ec) {
        tmp = "/tmp";
    }
    return tmp / "穗衡";
}

std::filesystem::path ensure_temp_report_dir() {
    std::filesystem::path dir = temp_report_dir();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

}  // namespace suiheng
