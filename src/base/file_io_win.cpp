// The Windows side of base/file_io.h. The folders the program keeps are under the user's own
// profile (the roaming and local application-data folders, and the per-user temporary folder),
// whose access lists already keep other users out; a folder is refused when it is a link
// (reparse point) or not a folder.

#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <random>

#include "base/file_io.h"
#include "base/fs_path.h"

namespace suiheng {

namespace fs = std::filesystem;

namespace {

// Turns a Win32 error code into a short message for the user. Codes that mean the same thing share
// one message, and any other code is shown by its number: 1234, for example, gives "系统错误 1234".
std::string error_text(DWORD err) {
    switch (err) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return "磁盘已满";
        case ERROR_ACCESS_DENIED:
            return "没有写入权限";
        case ERROR_WRITE_PROTECT:
            return "位置只读";
        case ERROR_PATH_NOT_FOUND:
        case ERROR_FILE_NOT_FOUND:
            return "文件夹不存在";
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return "同名文件已存在";
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return "文件正被其他程序占用";
        default:
            return "系统错误 " + std::to_string(err);
    }
}

// Reads the attributes without opening the file. When the path cannot be queried it returns
// INVALID_FILE_ATTRIBUTES and leaves the reason in GetLastError, which input_state reads right
// after.
DWORD attributes(const fs::path& path) { return ::GetFileAttributesW(path.c_str()); }

// A missing path (INVALID_FILE_ATTRIBUTES) does not count as a reparse point, so callers still go
// on for a name that does not exist yet.
bool is_reparse(DWORD a) { return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

}  // namespace

// Appends line to path and creates the file when it is absent. A path that is already a reparse
// point is refused before it is opened.
bool append_to_file(const fs::path& path, std::string_view line) {
    if (is_reparse(attributes(path))) {
        return false;
    }
    // OPEN_ALWAYS opens the file or creates it. FILE_APPEND_DATA makes each write land at the end
    // of the file. FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, not its target. Shared read
    // and write let other readers and appenders keep the file open.
    HANDLE h = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    // Only disk files are written. A device or pipe leaves ok false, so the loop is skipped and
    // false comes back once the handle is closed.
    bool ok = ::GetFileType(h) == FILE_TYPE_DISK;
    std::size_t done = 0;
    while (ok && done < line.size()) {
        DWORD n = 0;
        // Writes in pieces of at most 1 MiB so each count fits a DWORD: 2.5 MiB goes out as 1, 1
        // and 0.5 MiB.
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(line.size() - done, 1u << 20));
        // A call that reports zero bytes counts as a failure, which stops the loop from spinning
        // forever.
        ok = ::WriteFile(h, line.data() + done, chunk, &n, nullptr) != 0 && n > 0;
        done += n;
    }
    // The handle is closed on every path that opened it, and a failed close also makes the result
    // false.
    return ::CloseHandle(h) != 0 && ok;
}

// Reads a whole regular file of at most limit bytes. It returns nullopt when the path is missing,
// a link or a folder, when the file is not a disk file or is too large, or when it cannot be
// opened.
std::optional<std::string> read_own_file(const fs::path& path, std::size_t limit) {
    DWORD a = attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES || is_reparse(a) || (a & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::nullopt;
    }
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::optional<std::string> out;
    LARGE_INTEGER size{};
    // A file over the limit gives nullopt, not a truncated read: with limit 1000, a 1001-byte file
    // gives nullopt.
    if (::GetFileType(h) == FILE_TYPE_DISK && ::GetFileSizeEx(h, &size) != 0 && size.QuadPart >= 0 &&
        static_cast<std::uint64_t>(size.QuadPart) <= limit) {
        std::string data(static_cast<std::size_t>(size.QuadPart), '\0');
        std::size_t got = 0;
        while (got < data.size()) {
            DWORD n = 0;
            DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - got, 1u << 20));
            // A failed or empty read ends the loop early. The bytes read so far are kept through
            // the resize below, so a file that shrank while being read gives its shorter content
            // rather than nullopt.
            if (::ReadFile(h, data.data() + got, chunk, &n, nullptr) == 0 || n == 0) {
                break;
            }
            got += n;
        }
        data.resize(got);
        out = std::move(data);
    }
    ::CloseHandle(h);
    return out;
}

InputState input_state(const fs::path& path) {
    DWORD a = attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES) {
        DWORD err = ::GetLastError();
        // Any failure other than access denied is reported as Missing.
        return err == ERROR_ACCESS_DENIED ? InputState::NoPermission : InputState::Missing;
    }
    if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return InputState::NotRegular;
    }
    // Unlike the two functions above, this open has no reparse flag, so a link is followed to its
    // target. The open is only a probe; nothing is read.
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD err = ::GetLastError();
        return err == ERROR_ACCESS_DENIED ? InputState::NoPermission : InputState::Unopenable;
    }
    // Devices and pipes (NUL, COM1, \\.\pipe\...) are no workbooks.
    bool regular = ::GetFileType(h) == FILE_TYPE_DISK;
    ::CloseHandle(h);
    return regular ? InputState::Readable : InputState::NotRegular;
}

namespace fsys {

// Describes the path's own entry without following a link. A path that cannot be queried gives a
// default FileInfo with exists left unset.
FileInfo info_no_follow(const fs::path& path) {
    FileInfo info;
    DWORD a = attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES) {
        return info;
    }
    info.exists = true;
    info.is_link = is_reparse(a);
    info.is_dir = (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Under the user's profile folders the access list is the user's; nothing else is checked.
    info.owned_by_user = true;
    info.writable_by_others = false;
    return info;
}

// The folder takes the default security inherited from its parent. The call fails when the name
// already exists.
bool make_private_dir(const fs::path& dir) { return ::CreateDirectoryW(dir.c_str(), nullptr) != 0; }

// Changes no access list. It returns true unless dir is a reparse point, so a missing dir also
// gives true.
bool restrict_to_user(const fs::path& dir) { return !is_reparse(attributes(dir)); }

// Tries up to 100 names made of prefix plus six random characters. It returns the first folder it
// creates, or an empty path when a creation fails for any reason other than the name being taken.
fs::path make_unique_private_dir(const fs::path& prefix) {
    for (int i = 0; i < 100; ++i) {
        fs::path candidate = prefix;
        // The suffix joins the last name component with no separator: prefix "C:\Temp\穗衡-" gives a
        // name such as "C:\Temp\穗衡-k3x9a1".
        candidate += random_suffix(6);
        if (::CreateDirectoryW(candidate.c_str(), nullptr) != 0) {
            return candidate;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            return {};
        }
    }
    return {};
}

// Each thread seeds its own generator once, from random_device, the process id and the tick count,
// so threads do not draw from one shared sequence.
std::string random_suffix(std::size_t n) {
    static constexpr char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 gen([] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd(), static_cast<unsigned>(::GetCurrentProcessId()),
                          static_cast<unsigned>(::GetTickCount64())};
        return std::mt19937_64(seq);
    }());
    std::string out(n, 'x');
    for (char& c : out) {
        // sizeof counts the closing NUL, hence the minus one: indexes run from 0 to 35 over 36
        // characters.
        c = ALPHABET[gen() % (sizeof(ALPHABET) - 1)];
    }
    return out;
}

int create_exclusive(const fs::path& path, std::string& error) {
    // CREATE_NEW semantics: fails when anything, a link included, already has the name.
    int fd = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        error = error_text(::GetLastError());
    }
    return fd;
}

// Writes in pieces of at most 1 MiB. A count of zero or less returns false, and some bytes may
// already be written by then.
bool write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        int n = ::_write(fd, bytes.data() + done, chunk);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool close_file(int fd) { return ::_close(fd) == 0; }

bool rename_over(const fs::path& from, const fs::path& to, std::string& error) {
    // The target may be held open for a moment (another writer's rename, a virus scanner, the
    // viewer reading it); Windows then refuses the replace, so it is tried again for up to ~2 s.
    for (int attempt = 0;; ++attempt) {
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
            return true;
        }
        const DWORD code = ::GetLastError();
        // Only access-denied and sharing violations are retried. Attempts 0 to 40 make 41 tries
        // with 40 pauses of 50 ms, 2 s in all.
        if ((code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) || attempt >= 40) {
            error = error_text(code);
            return false;
        }
        ::Sleep(50);
    }
}

// Errors, such as an absent file, are ignored.
void remove_file(const fs::path& path) { ::DeleteFileW(path.c_str()); }

// Builds a tag from the login name with each byte other than an ASCII letter or digit turned into
// '_', so "j.doe" gives "j_doe". A failed lookup or an empty result gives "user".
std::string user_tag() {
    wchar_t name[257];
    DWORD n = 257;
    std::string tag;
    if (::GetUserNameW(name, &n) != 0) {
        for (char c : path_to_utf8(fs::path(std::wstring(name)))) {
            tag += (std::isalnum(static_cast<unsigned char>(c)) != 0) ? c : '_';
        }
    }
    return tag.empty() ? "user" : tag;
}

}  // namespace fsys

}  // namespace suiheng

#endif  // _WIN32
