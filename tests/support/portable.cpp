/*
 * Gives the tests one set of operating-system helpers on Windows and POSIX. run_program builds a
 * private environment for the child, starts it with standard input empty and its output going into
 * a pipe, reads the pipe until end of file, then waits for the exit code. make_temp_dir makes
 * uniquely named scratch folders. set_env and unset_env change this process's variables; on
 * Windows, TMPDIR is mirrored into TMP and TEMP, whose first values are kept in
 * SUIHENG_TEST_SAVED_ variables so unset_env can restore them. names_in, gb18030_available and
 * set_mtime cover folder listings, encoding support and file times.
 */
#include "support/portable.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <stdexcept>
#include <system_error>

#include "base/fs_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
// The process environment array that POSIX defines. It is declared here by hand and copied to
// build the child's environment.
extern char** environ;
#endif

namespace suiheng::testing {

namespace {

#ifdef _WIN32
// Two calls: the first, with no buffer, returns the UTF-16 length, and the second fills a string
// of that size. An empty input returns early, because a zero-length conversion reports 0 as
// failure.
std::wstring wide(const std::string& s) {
    if (s.empty()) {
        return {};
    }
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

// One argument quoted the way the C runtime splits a command line.
std::wstring quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        if (c == L'"') {
            out.append(slashes * 2 + 1, L'\\');
        } else {
            out.append(slashes, L'\\');
        }
        slashes = 0;
        out.push_back(c);
    }
    out.append(slashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}
#endif

}  // namespace

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args, bool merge_stderr,
                       const std::vector<std::pair<std::string, std::string>>& env) {
    ProgramRun run;
    // The child's environment is this one with `env` laid over it, built for the child alone: tests
    // start children from several threads, so this process's own environment is never touched.
#ifdef _WIN32
    std::vector<std::pair<std::string, std::string>> extra = env;
    for (const auto& [k, v] : env) {
        if (k == "TMPDIR") {  // where Windows takes its temporary folder from
            extra.emplace_back("TMP", v);
            extra.emplace_back("TEMP", v);
        }
    }
    std::wstring block;
    // Inherited entries whose name matches an override are dropped. The prefix compare includes
    // "=" so PATHEXT is not taken for PATH, and it ignores case because Windows variable names do.
    if (wchar_t* own = GetEnvironmentStringsW()) {
        for (const wchar_t* e = own; *e != L'\0'; e += wcslen(e) + 1) {
            std::wstring entry(e);
            bool replaced = false;
            for (const auto& [k, v] : extra) {
                const std::wstring key = wide(k) + L"=";
                replaced = replaced || _wcsnicmp(entry.c_str(), key.c_str(), key.size()) == 0;
            }
            if (!replaced) {
                block += entry;
                block.push_back(L'\0');
            }
        }
        FreeEnvironmentStringsW(own);
    }
    for (const auto& [k, v] : extra) {
        block += wide(k) + L"=" + wide(v);
        block.push_back(L'\0');
    }
    // A Windows environment block is a run of NUL-terminated strings closed by one more NUL.
    block.push_back(L'\0');
#else
    std::vector<std::string> entries;
    // Same merge as on Windows, but names match case-sensitively. Overrides are appended after the
    // inherited entries that are kept.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        for (const auto& [k, v] : env) {
            replaced = replaced || entry.compare(0, k.size() + 1, k + "=") == 0;
        }
        if (!replaced) {
            entries.push_back(entry);
        }
    }
    for (const auto& [k, v] : env) {
        entries.push_back(k + "=" + v);
    }
    // envp points into the strings in entries, so entries must stay alive until posix_spawn has
    // returned.
    std::vector<char*> envp;
    for (std::string& e : entries) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
#endif
#ifdef _WIN32
    // The handles are made inheritable so the child can receive the pipe's write end and NUL as
    // its standard handles.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &sa, 0)) {
        return run;
    }
    // Only the write end goes to the child; the read end stays with this process.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE null_in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    HANDLE err_out = merge_stderr ? write_end : GetStdHandle(STD_ERROR_HANDLE);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = null_in;
    si.hStdOutput = write_end;
    si.hStdError = err_out;
    std::wstring cmd = quoted(wide(program));
    for (const std::string& a : args) {
        cmd += L" " + quoted(wide(a));
    }
    PROCESS_INFORMATION pi{};
    // Handle inheritance must be on for the standard handles to reach the child.
    // CREATE_UNICODE_ENVIRONMENT tells Windows the block is UTF-16.
    BOOL started = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, block.data(),
                                  nullptr, &si, &pi);
    // This process's copy of the write end is closed at once. Otherwise ReadFile would never see
    // the pipe end when the child exits and would block forever.
    CloseHandle(write_end);
    if (null_in != INVALID_HANDLE_VALUE) {
        CloseHandle(null_in);
    }
    if (!started) {
        CloseHandle(read_end);
        return run;
    }
    char buf[65536];
    DWORD got = 0;
    // The loop stops when ReadFile fails, which is how the pipe reports that the child closed it,
    // or when it reads nothing.
    while (ReadFile(read_end, buf, sizeof buf, &got, nullptr) && got > 0) {
        run.out.append(buf, got);
    }
    CloseHandle(read_end);
    // The wait comes after the pipe is drained, so a child blocked writing to a full pipe cannot
    // deadlock the wait.
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    run.exit_code = static_cast<int>(code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
#else
    int fds[2];
    if (pipe(fds) != 0) {
        return run;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child's standard input is /dev/null, so a child that reads input sees end of file at
    // once.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    if (merge_stderr) {
        posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    }
    // After dup2 the original pipe descriptors are closed in the child, so the child holds no
    // extra write end that would keep the pipe open.
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    std::vector<std::string> store{program};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : store) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn, unlike posix_spawnp, does no PATH search, so program must be a path.
    int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // The parent's write end is closed so that read returns 0 once the child and its descendants
    // exit.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return run;
    }
    char buf[65536];
    ssize_t got;
    // Reading continues through EINTR interruptions and stops at end of file or any other error.
    while ((got = read(fds[0], buf, sizeof buf)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0) {
            run.out.append(buf, static_cast<std::size_t>(got));
        }
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal reports -1, the same as one that never started.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return run;
}

std::filesystem::path make_temp_dir(const std::string& prefix) {
    // The counter is shared by every thread in this process, so two calls in the same process
    // differ even if the random part repeats.
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + std::to_string(rd() % 1000000) + "-" + std::to_string(counter++);
        std::filesystem::path dir = base / path_from_utf8(name);
        std::error_code ec;
        // create_directory returns false when the name already exists, so a clash just tries a new
        // name. After 100 failures the function throws.
        if (std::filesystem::create_directory(dir, ec) && !ec) {
            return dir;
        }
    }
    throw std::runtime_error("cannot create a scratch folder");
}

void set_env(const std::string& name, const std::string& value) {
#ifdef _WIN32
    // An empty value removes the variable here; every reader treats empty as unset anyway.
    _putenv_s(name.c_str(), value.c_str());
    if (name == "TMPDIR") {
        // Windows takes its temporary folder from TMP (then TEMP); their own values come back
        // when TMPDIR is removed again.
        static const bool saved = [] {
            for (const char* v : {"TMP", "TEMP"}) {
                const char* old = std::getenv(v);
                _putenv_s((std::string("SUIHENG_TEST_SAVED_") + v).c_str(), old ? old : "");
            }
            return true;
        }();
        (void)saved;
        _putenv_s("TMP", value.c_str());
        _putenv_s("TEMP", value.c_str());
    }
#else
    setenv(name.c_str(), value.c_str(), 1);
#endif
}

void unset_env(const std::string& name) {
#ifdef _WIN32
    _putenv_s(name.c_str(), "");
    if (name == "TMPDIR") {
        // Only saved values that are non-empty are restored; a variable that was unset before
        // stays removed.
        for (const char* v : {"TMP", "TEMP"}) {
            const char* old = std::getenv((std::string("SUIHENG_TEST_SAVED_") + v).c_str());
            if (old != nullptr && *old != '\0') {
                _putenv_s(v, old);
            }
        }
    }
#else
    unsetenv(name.c_str());
#endif
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        out.push_back(path_to_utf8(e.path().filename()));
    }
    // Sorted, so the result does not depend on the order in which the file system lists entries.
    std::sort(out.begin(), out.end());
    return out;
}

bool gb18030_available() {
#ifdef _WIN32
    return IsValidCodePage(54936) != 0;
#else
    // Elsewhere GB18030 decoding is taken to be always available.
    return true;
#endif
}

bool set_mtime(const std::filesystem::path& path, long long seconds) {
#ifdef _WIN32
    // Folders too: the C runtime's time setter opens files only.
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    // 100-nanosecond ticks since 1601-01-01.
    const unsigned long long ticks = static_cast<unsigned long long>(seconds + 11644473600LL) * 10000000ULL;
    FILETIME ft{static_cast<DWORD>(ticks & 0xffffffffu), static_cast<DWORD>(ticks >> 32)};
    // Only the last-write time changes; creation and access times are passed as null and left as
    // they are.
    const bool ok = SetFileTime(h, nullptr, nullptr, &ft) != 0;
    CloseHandle(h);
    return ok;
#else
    using namespace std::chrono;
    const auto sys = sys_time<std::chrono::seconds>(std::chrono::seconds(seconds));
    // The system time is converted to the file clock, then cast to the file clock's own tick size.
    // Failure is reported through the error code, not an exception.
    const auto when = time_point_cast<std::filesystem::file_time_type::duration>(file_clock::from_sys(sys));
    std::error_code ec;
    std::filesystem::last_write_time(path, when, ec);
    return !ec;
#endif
}

}  // namespace suiheng::testing
