// Diagnostic log: one UTF-8 file per day, appended entry by entry, plus the capture of failures
// nobody caught (main and background threads) and, on request, of native crashes.

#include <cxxabi.h>
#include <pthread.h>
#include <unistd.h>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <execinfo.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <typeinfo>

#include "app/app_webview.h"
#include "base/file_io.h"
#include "base/fs_path.h"
#include "base/utf8.h"
#include "platform/crash_capture.h"
#include "platform/folders.h"

namespace suiheng::app {
namespace {

// Size of the frame buffer that call_stack fills; frames deeper than this are not listed.
constexpr int STACK_FRAMES = 48;

// Guards g_log_path and stays held across each whole write, so entries from different threads of
// this process never interleave in the file.
std::mutex g_log_mutex;
std::filesystem::path g_log_path;  // empty: logging off
// Set by setup_diagnostics; on_terminate compares against it to tell the main thread from the
// others.
std::thread::id g_main_thread;

std::string now_prefix_date(const std::tm& t, const char* fmt) {
    // Large enough for the two formats used here, which are 19 and 10 characters long.
    char buf[32];
    std::strftime(buf, sizeof buf, fmt, &t);
    return buf;
}

// Uses the reentrant conversions, so threads that log at the same time do not share one result
// buffer.
std::tm local_now() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
#ifdef _WIN32
    localtime_s(&t, &now);
#else
    localtime_r(&now, &t);
#endif
    return t;
}

// __cxa_demangle returns malloc'd text or null; the raw name is kept when it fails, and free of
// null does nothing.
std::string demangle(const char* name) {
    int status = 0;
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = (status == 0 && d != nullptr) ? d : name;
    std::free(d);
    return out;
}

// Returns "?" when the name cannot be read or the thread was never given one.
std::string thread_name() {
    char name[32] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0') {
        return "?";
    }
    return name;
}

// The caller's call stack, one frame a line, under a heading; empty when none can be taken.
std::string call_stack() {
    void* frames[STACK_FRAMES];
    std::string text;
#ifdef _WIN32
    // Module and offset: Windows' own tools read no DWARF, and the unstripped build resolves them
    // with x86_64-w64-mingw32-addr2line.
    USHORT n = CaptureStackBackTrace(2, STACK_FRAMES, frames, nullptr);
    // The heading is added only when at least one frame was captured.
    if (n > 0) {
        text += "\nCall stack (most recent call first):";
    }
    for (USHORT i = 0; i < n; ++i) {
        HMODULE module = nullptr;
        wchar_t name[MAX_PATH] = L"?";
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCWSTR>(frames[i]), &module)) {
            GetModuleFileNameW(module, name, MAX_PATH);
        }
        std::filesystem::path file(name);
        char offset[32];
        // Offset from the module's load address; when the lookup fails, module stays null and the
        // name stays "?", so the raw address is printed.
        std::snprintf(offset, sizeof offset, "+0x%llx",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(frames[i]) -
                                                      reinterpret_cast<std::uintptr_t>(module)));
        text += "\n  " + path_to_utf8(file.filename()) + offset;
    }
#else
    // Frames 0 and 1 are skipped below, matching the Windows call, which starts at frame 2.
    int n = backtrace(frames, STACK_FRAMES);
    // backtrace_symbols returns all names in one malloc'd block that is freed in one call; when it
    // returns null, the text stays empty with no heading.
    if (char** names = backtrace_symbols(frames, n)) {
        text += "\nCall stack (most recent call first):";
        for (int i = 2; i < n; ++i) {
            text += "\n  ";
            text += names[i];
        }
        std::free(names);
    }
#endif
    return text;
}

// Logs the failure that is ending the process, then lets it end as it would have.
[[noreturn]] void on_terminate() {
    // Null when terminate was called with no failure in flight; the entry then carries only the
    // message.
    std::exception_ptr exc = std::current_exception();
    if (std::this_thread::get_id() == g_main_thread) {
        _log("!! 主线程未捕获异常", exc);
    } else {
        _log("!! 后台线程未捕获异常 (" + thread_name() + ")", exc);
    }
    // Ends the process the way the default terminate handler would, after the entry has been
    // written.
    std::abort();
}

}  // namespace

// Walks n code points with utf8_next and returns the bytes up to that point, so no character is
// split: "历史记录" with n = 2 gives its first six bytes, "历史", and a shorter s comes back whole.
std::string cut_chars(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < s.size(); ++k) {
        utf8_next(s, i);
    }
    return std::string(s.substr(0, i));
}

std::filesystem::path log_dir() {
    // Logs name the files the user opened: a private folder, like every folder of the program.
    std::filesystem::path base = private_folder(platform::app_data_dir() / path_from_utf8(APP_NAME));
    // An empty result from private_folder falls back to the plain folder.
    if (base.empty()) {
        base = platform::app_data_dir() / path_from_utf8(APP_NAME);
    }
    std::filesystem::path dir = base / "logs";
    // When the folder cannot be made private, an existing one is tightened only if the user owns
    // it and it is not a link.
    if (!fsys::make_private_dir(dir)) {
        fsys::FileInfo info = fsys::info_no_follow(dir);
        if (info.exists && info.owned_by_user && !info.is_link) {
            fsys::restrict_to_user(dir);
        }
    }
    return dir;
}

std::filesystem::path template_store_path() { return platform::app_data_dir() / APP_NAME / "templates.json"; }

std::filesystem::path log_path() {
    std::lock_guard lock(g_log_mutex);
    return g_log_path;
}

void set_log_path(const std::filesystem::path& path) {
    std::lock_guard lock(g_log_mutex);
    g_log_path = path;
}

// Trailing blanks and line ends of failure are dropped, and a failure made only of white space
// adds nothing; msg "x" with failure "E: boom\n\n" gives "<time>  x\nE: boom\n".
std::string format_entry(const std::tm& t, std::string_view msg, std::string_view failure) {
    std::string out = now_prefix_date(t, "%Y-%m-%d %H:%M:%S");
    out += "  ";
    out += msg;
    if (!failure.empty()) {
        std::size_t end = failure.find_last_not_of(" \t\r\n");
        if (end != std::string_view::npos) {
            out += '\n';
            out += failure.substr(0, end + 1);
        }
    }
    out += '\n';
    return out;
}

std::string describe_failure(std::exception_ptr exc) {
    if (!exc) {
        return {};
    }
    std::string text;
    try {
        // Rethrowing is the only way to reach the held object and name its type.
        std::rethrow_exception(exc);
    } catch (const std::exception& e) {
        text = demangle(typeid(e).name()) + ": " + e.what();
    } catch (...) {
        // For a thrown object of a non-std type, the runtime still reports its type, and the text
        // marks it as a non-standard failure.
        std::type_info* t = abi::__cxa_current_exception_type();
        text = (t != nullptr ? demangle(t->name()) : std::string("unknown")) + ": （非标准异常）";
    }
    // The stack appended is the describing thread's current stack, not the one where the failure
    // was thrown.
    text += call_stack();
    return text;
}

void _log(std::string_view msg, std::exception_ptr exc) {
    try {
        std::lock_guard lock(g_log_mutex);
        if (g_log_path.empty()) {
            return;
        }
        std::string entry = format_entry(local_now(), msg, exc ? describe_failure(exc) : std::string());
        // The file is reopened in append mode for every entry, so a path set by set_log_path
        // applies from the next entry on; if the open fails, the entry is dropped.
        if (std::FILE* f = std::fopen(path_to_utf8(g_log_path).c_str(), "ab")) {
            std::fwrite(entry.data(), 1, entry.size(), f);
            std::fclose(f);
        }
    } catch (...) {
        // Logging must never be the reason something else fails.
    }
}

void rotate_logs(const std::filesystem::path& dir, int keep) {
    try {
        std::vector<std::filesystem::path> logs;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            std::string name = path_to_utf8(e.path().filename());
            if (name.starts_with("app-") && name.ends_with(".log")) {
                logs.push_back(e.path());
            }
        }
        // Names carry the date as YYYY-MM-DD, so name order is date order, with the oldest first.
        std::sort(logs.begin(), logs.end(),
                  [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
        // Removes from the front until keep files remain: 16 logs with keep 14 lose the first two,
        // and keep or fewer lose none.
        for (std::size_t i = 0; i + static_cast<std::size_t>(keep) < logs.size(); ++i) {
            std::error_code ec;
            std::filesystem::remove(logs[i], ec);
        }
    } catch (...) {
    }
}

std::filesystem::path setup_diagnostics(const std::filesystem::path& dir) {
    // Recorded first, so that on_terminate can tell the main thread apart from this point on.
    g_main_thread = std::this_thread::get_id();
    try {
        std::filesystem::create_directories(dir);
        // Named by today's local date, so all entries of one day go into a single file.
        std::filesystem::path path = dir / ("app-" + now_prefix_date(local_now(), "%Y-%m-%d") + ".log");
        rotate_logs(dir, LOG_KEEP);
        // Covers the main thread and every thread started without spawn_thread (std::terminate
        // runs on the thread whose failure nobody caught).
        std::set_terminate(on_terminate);
        set_log_path(path);
        // A failure in this block leaves logging on; only crash capture stays off.
        try {
            const char* env = std::getenv("SUIH_FAULTHANDLER");
            // Crash capture is wanted when SUIH_FAULTHANDLER is exactly "1" or when the marker
            // file ENABLE_FAULTHANDLER sits in the log folder.
            bool wanted = (env != nullptr && std::string_view(env) == "1") ||
                          std::filesystem::exists(dir / "ENABLE_FAULTHANDLER");
            std::string error;
            if (wanted && platform::enable_crash_capture(path_to_utf8(dir / "crash.log"), error)) {
                _log("已按要求开启崩溃捕获（crash.log）：它可能影响窗口组件（WebKitGTK）的稳定性，"
                     "问题查明后请删除标记文件 ENABLE_FAULTHANDLER");
            }
        } catch (...) {
        }
        _log("=== 启动 pid=" + std::to_string(getpid()) + " ===");
        return path;
    } catch (...) {
        // Any failure above turns logging off, and the empty path returned tells the caller so.
        set_log_path({});
        return {};
    }
}

void spawn_thread(const std::string& name, std::function<void()> fn) {
    std::thread([name, fn = std::move(fn)] {
        // Linux limits thread names to 15 bytes plus the terminator; the log entry below still
        // uses the full name.
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        try {
            fn();
        } catch (...) {
            // The failure is logged and only this thread ends; the process goes on, unlike with
            // on_terminate.
            _log("!! 后台线程未捕获异常 (" + (name.empty() ? std::string("?") : name) + ")", std::current_exception());
        }
    }).detach();
}

}  // namespace suiheng::app
