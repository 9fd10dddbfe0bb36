// The Windows side of the SQL Server client: SQL Server registers its instances in the registry,
// and the ODBC drivers it installs are the only client (there is no FreeTDS here).
#include <windows.h>

#include <string>
#include <vector>

#include "intake/db_internal.h"

namespace suiheng::intake {

namespace {

std::string utf8_of(const wchar_t* w, DWORD len) {
    if (len == 0) {
        return {};
    }
    int n = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), out.data(), n, nullptr, nullptr);
    }
    return out;
}

// Value names under ...\Instance Names\SQL in one registry view, in the registry's order.
void read_instance_names(REGSAM view, std::vector<std::string>& out) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Microsoft SQL Server\\Instance Names\\SQL", 0,
                      KEY_READ | view, &key) != ERROR_SUCCESS) {
        return;
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD len = 256;
        LONG rc = RegEnumValueW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (rc == ERROR_SUCCESS) {
            out.push_back(utf8_of(name, len));
        }
    }
    RegCloseKey(key);
}

}  // namespace

std::unique_ptr<DbConnection> tds_connect(const std::string&, const ConnectArgs&) {
    throw DbError("没有可用的 SQL Server ODBC 驱动");
}

std::vector<std::string> scan_local_instances() {
    // A 32-bit SQL Server registers in the 32-bit view; instance_list drops the repeats.
    std::vector<std::string> names;
    read_instance_names(KEY_WOW64_64KEY, names);
    read_instance_names(KEY_WOW64_32KEY, names);
    return instance_list(names, {});
}

}  // namespace suiheng::intake
