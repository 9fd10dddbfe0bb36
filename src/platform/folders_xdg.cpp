#include "platform/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace suiheng::platform {
namespace {

// The value of an environment variable that is set and not empty.
const char* env_value(const char* name) {
    const char* v = std::getenv(name);
    return (v != nullptr && *v != '\0') ? v : nullptr;
}

// XDG base folders must be absolute; a relative value is ignored as the XDG rules say.
std::filesystem::path xdg_or(const char* name, const char* fallback_under_home) {
    if (const char* v = env_value(name); v != nullptr && v[0] == '/') {
        return v;
    }
    return home_dir() / fallback_under_home;
}

}  // namespace

std::filesystem::path home_dir() {
    if (const char* v = env_value("HOME")) {
        return v;
    }
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return pw->pw_dir;
    }
    std::error_code ec;
    return std::filesystem::current_path(ec);
}

std::filesystem::path app_data_dir() {
    if (const char* v = env_value("APPDATA")) {
        return v;
    }
    return xdg_or("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path local_app_data_dir() {
    if (const char* v = env_value("LOCALAPPDATA")) {
        return v;
    }
    return xdg_or("XDG_CACHE_HOME", ".cache");
}

std::filesystem::path temp_dir() {
    if (const char* v = env_value("TMPDIR")) {
        return v;
    }
    return "/tmp";
}

std::filesystem::path executable_dir() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace suiheng::platform
