// Folders through the known-folder API. The environment variables the header names still win, so
// tests and administrators can move everything as on Linux.
#include <windows.h>
#include <shlobj.h>

#include <cstdlib>
#include <system_error>

#include "platform/folders.h"

namespace suiheng::platform {
namespace {

// An unset and an empty variable both give an empty path, which callers read as "not set".
std::filesystem::path env_path(const wchar_t* name) {
    const wchar_t* v = _wgetenv(name);
    return (v != nullptr && *v != L'\0') ? std::filesystem::path(v) : std::filesystem::path();
}

// The buffer is freed on every path, including a failed lookup, which leaves `out` empty.
std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
    PWSTR p = nullptr;
    std::filesystem::path out;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &p)) && p != nullptr) {
        out = p;
    }
    CoTaskMemFree(p);
    return out;
}

}  // namespace

// Falls back from USERPROFILE to the profile known folder, then to the current folder;
// current_path with an error code yields an empty path instead of throwing.
std::filesystem::path home_dir() {
    if (auto v = env_path(L"USERPROFILE"); !v.empty()) {
        return v;
    }
    if (auto k = known_folder(FOLDERID_Profile); !k.empty()) {
        return k;
    }
    std::error_code ec;
    return std::filesystem::current_path(ec);
}

std::filesystem::path app_data_dir() {
    if (auto v = env_path(L"APPDATA"); !v.empty()) {
        return v;
    }
    if (auto k = known_folder(FOLDERID_RoamingAppData); !k.empty()) {
        return k;
    }
    return home_dir() / "AppData" / "Roaming";
}

std::filesystem::path local_app_data_dir() {
    if (auto v = env_path(L"LOCALAPPDATA"); !v.empty()) {
        return v;
    }
    if (auto k = known_folder(FOLDERID_LocalAppData); !k.empty()) {
        return k;
    }
    return home_dir() / "AppData" / "Local";
}

std::filesystem::path temp_dir() {
    wchar_t buf[MAX_PATH + 2] = {};
    // GetTempPathW returns the length without the terminator, or the needed size when the buffer
    // is too small; a value above MAX_PATH + 1 therefore means no fit.
    DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    if (n > 0 && n <= MAX_PATH + 1) {
        return std::filesystem::path(std::wstring(buf, n));
    }
    return local_app_data_dir() / "Temp";
}

std::filesystem::path executable_dir() {
    // A result equal to the buffer size means truncation, so the size doubles (260, 520, 1040)
    // until the path fits.
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) {
            return {};
        }
        if (n < buf.size()) {
            buf.resize(n);
            return std::filesystem::path(buf).parent_path();
        }
        buf.resize(buf.size() * 2);
    }
}

}  // namespace suiheng::platform
