// Crash capture on Windows: an unhandled exception writes the faulting address and the stacks of
// all threads to the already-open file, each frame as module + offset (the shipped program is
// stripped; the unstripped build resolves offsets with addr2line). Frames are unwound through the
// x64 unwind tables, so no symbol files are needed.
#include <windows.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/crash_capture.h"
#include "platform/win_text.h"

namespace suiheng::platform {
namespace {

constexpr int MAX_FRAMES = 64;
HANDLE g_file = INVALID_HANDLE_VALUE;
std::atomic<bool> g_crashing{false};

void put(const char* s) {
    DWORD n = 0;
    WriteFile(g_file, s, static_cast<DWORD>(std::strlen(s)), &n, nullptr);
}

// "module.exe+0x1a2b" for a code address, from the loader's own tables.
void put_frame(int index, DWORD64 pc) {
    char line[600];
    HMODULE mod = nullptr;
    char name[MAX_PATH] = "?";
    DWORD64 base = 0;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(pc), &mod) &&
        mod != nullptr) {
        char path[MAX_PATH] = {};
        if (GetModuleFileNameA(mod, path, MAX_PATH) > 0) {
            const char* slash = std::strrchr(path, '\\');
            std::snprintf(name, sizeof name, "%s", slash ? slash + 1 : path);
        }
        base = reinterpret_cast<DWORD64>(mod);
    }
    std::snprintf(line, sizeof line, "  #%02d %s+0x%llx\n", index, name,
                  static_cast<unsigned long long>(base ? pc - base : pc));
    put(line);
}

void walk(CONTEXT ctx) {
    for (int i = 0; i < MAX_FRAMES && ctx.Rip != 0; ++i) {
        put_frame(i, ctx.Rip);
        DWORD64 image_base = 0;
        PRUNTIME_FUNCTION fn = RtlLookupFunctionEntry(ctx.Rip, &image_base, nullptr);
        if (fn == nullptr) {
            // A leaf function: the return address is on top of the stack.
            ctx.Rip = *reinterpret_cast<DWORD64*>(ctx.Rsp);
            ctx.Rsp += 8;
        } else {
            void* handler_data = nullptr;
            DWORD64 establisher = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, ctx.Rip, fn, &ctx, &handler_data, &establisher, nullptr);
        }
    }
}

LONG WINAPI on_crash(EXCEPTION_POINTERS* info) {
    if (g_crashing.exchange(true)) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    char head[200];
    SYSTEMTIME t;
    GetLocalTime(&t);
    std::snprintf(head, sizeof head, "==== 崩溃 %04d-%02d-%02d %02d:%02d:%02d 异常 0x%08lx ====\n", t.wYear, t.wMonth,
                  t.wDay, t.wHour, t.wMinute, t.wSecond, static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode));
    put(head);
    const DWORD self = GetCurrentThreadId();
    std::snprintf(head, sizeof head, "线程 %lu（出错的线程）:\n", static_cast<unsigned long>(self));
    put(head);
    walk(*info->ContextRecord);

    // The other threads: stopped one at a time while their stacks are walked.
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap != INVALID_HANDLE_VALUE) {
        THREADENTRY32 te{};
        te.dwSize = sizeof te;
        const DWORD pid = GetCurrentProcessId();
        for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te)) {
            if (te.th32OwnerProcessID != pid || te.th32ThreadID == self) {
                continue;
            }
            HANDLE th = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE,
                                   te.th32ThreadID);
            if (th == nullptr) {
                continue;
            }
            std::snprintf(head, sizeof head, "线程 %lu:\n", static_cast<unsigned long>(te.th32ThreadID));
            put(head);
            if (SuspendThread(th) != static_cast<DWORD>(-1)) {
                CONTEXT ctx{};
                ctx.ContextFlags = CONTEXT_FULL;
                if (GetThreadContext(th, &ctx)) {
                    walk(ctx);
                }
                ResumeThread(th);
            }
            CloseHandle(th);
        }
        CloseHandle(snap);
    }
    put("==== 完 ====\n");
    FlushFileBuffers(g_file);
    // The stacks are kept: end the process now with the exception code, rather than hand it to a
    // debugger or error-report dialog that would keep the crashed program (and its files) open.
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

bool enable_crash_capture(const std::string& path, std::string& error) {
    HANDLE f = CreateFileW(wide_from_utf8(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        error = "cannot open " + path + " (" + std::to_string(GetLastError()) + ")";
        return false;
    }
    if (g_file != INVALID_HANDLE_VALUE) {
        CloseHandle(g_file);
    }
    g_file = f;
    SetUnhandledExceptionFilter(on_crash);
    return true;
}

}  // namespace suiheng::platform
