// HTTP through WinHTTP. Its own time-outs are per step (and Wine ignores the receive one), so the
// exchange runs on a worker thread and the caller enforces the total limit: when it passes, the
// request handle is closed, which ends the worker's blocked call.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "analysis/http_post.h"

namespace suiheng::analysis {

namespace {

// Converts UTF-8 to UTF-16 in two passes: the first call only measures, the second fills a buffer
// of that size. Empty input returns at once, and a failed measurement (n <= 0) also yields an
// empty string.
std::wstring wide(const std::string& s) {
    if (s.empty()) {
        return {};
    }
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) {
        MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    }
    return out;
}

// Shared through shared_ptr by the caller and the detached worker, so it outlives whichever side
// returns first. Every field is read and written under m. Whoever closes `request` sets it to
// null, so the handle is closed once.
struct Exchange {
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    bool abandoned = false;
    HINTERNET request = nullptr;
    HttpResult result;
};

// Builds text such as "WinHttpOpen failed (<code>)", with the code taken from GetLastError for the
// step that just failed.
std::string win_error(const char* step) { return std::string(step) + " failed (" + std::to_string(GetLastError()) + ")"; }

// Worker body. Each failure inside the lambda returns early with r.error set, so every path
// reaches the one cleanup block. r.done is set only after the whole body was read.
void run(const std::shared_ptr<Exchange>& ex, const std::string& url, const std::string& body, DWORD step_ms) {
    HttpResult r;
    HINTERNET session = nullptr, connect = nullptr, request = nullptr;
    [&] {
        std::wstring wurl = wide(url);
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof parts;
        wchar_t host[256] = {}, path[2048] = {};
        parts.lpszHostName = host;
        parts.dwHostNameLength = 256;
        parts.lpszUrlPath = path;
        parts.dwUrlPathLength = 2048;
        // With no buffer and a non-zero length, WinHttpCrackUrl returns the query as a pointer
        // into wurl instead of copying it. Host and path are copied into the fixed buffers;
        // lengths are counted in wide characters.
        parts.dwExtraInfoLength = static_cast<DWORD>(-1);
        if (!WinHttpCrackUrl(wurl.c_str(), 0, 0, &parts) ||
            (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
            r.error = "not an http or https address";
            return;
        }
        // Path plus query (for example "/v1/x" + "?a=1") form the object name. lpszExtraInfo
        // points into wurl, which lives until the lambda returns.
        std::wstring object(path, parts.dwUrlPathLength);
        if (parts.lpszExtraInfo != nullptr) {
            object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        }
        session = WinHttpOpen(L"suiheng", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0);
        if (session == nullptr) {
            r.error = win_error("WinHttpOpen");
            return;
        }
        // Every phase gets the whole limit; only the caller's wait bounds the total.
        WinHttpSetTimeouts(session, static_cast<int>(step_ms), static_cast<int>(step_ms), static_cast<int>(step_ms),
                           static_cast<int>(step_ms));
        connect = WinHttpConnect(session, host, parts.nPort, 0);
        if (connect == nullptr) {
            r.error = win_error("WinHttpConnect");
            return;
        }
        request = WinHttpOpenRequest(connect, L"POST", object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                     WINHTTP_DEFAULT_ACCEPT_TYPES,
                                     parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
        if (request == nullptr) {
            r.error = win_error("WinHttpOpenRequest");
            return;
        }
        {
            // Publishing under the lock decides who closes the handle. If the caller already gave
            // up, it found nothing to close, so the worker closes it here and never sends. After
            // this point the caller may close it at any moment, which makes the blocked send,
            // receive or read fail.
            std::lock_guard lock(ex->m);
            if (ex->abandoned) {
                WinHttpCloseHandle(request);
                request = nullptr;
                return;
            }
            ex->request = request;
        }
        const wchar_t* headers = L"Content-Type: application/json\r\n";
        // A header length of -1 means a null-terminated string. The body is passed as optional
        // data with the same total length, so it is sent in this one call.
        if (!WinHttpSendRequest(request, headers, static_cast<DWORD>(-1L), const_cast<char*>(body.data()),
                                static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), 0) ||
            !WinHttpReceiveResponse(request, nullptr)) {
            r.error = win_error("WinHTTP request");
            return;
        }
        DWORD status = 0, size = sizeof status;
        // If the query fails, status stays 0 and is reported as such.
        WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                            &status, &size, WINHTTP_NO_HEADER_INDEX);
        r.status = static_cast<long>(status);
        // Reads until WinHttpReadData reports 0 bytes, the end of the response; a handle closed by
        // the caller makes the read fail instead.
        for (;;) {
            char buf[8192];
            DWORD got = 0;
            if (!WinHttpReadData(request, buf, sizeof buf, &got)) {
                r.error = win_error("WinHttpReadData");
                return;
            }
            if (got == 0) {
                break;
            }
            r.body.append(buf, got);
        }
        r.done = true;
    }();
    {
        // Cleanup under the same lock as the caller. The handle is closed here unless the caller
        // has already closed it, which it does only after setting `abandoned`.
        std::lock_guard lock(ex->m);
        // The caller may have closed the request already on its way out.
        if (ex->request != nullptr) {
            WinHttpCloseHandle(ex->request);
            ex->request = nullptr;
        } else if (request != nullptr && !ex->abandoned) {
            WinHttpCloseHandle(request);
        }
        // The result is stored before `finished`, under the lock, so the caller's predicate never
        // sees `finished` without its result.
        ex->result = std::move(r);
        ex->finished = true;
    }
    // The connect and session handles are never published, so only the worker closes them, after
    // the request handle.
    if (connect != nullptr) {
        WinHttpCloseHandle(connect);
    }
    if (session != nullptr) {
        WinHttpCloseHandle(session);
    }
    // Notified after the lock is released. The worker's own shared_ptr keeps the Exchange alive
    // even if the caller has already returned.
    ex->cv.notify_all();
}

}  // namespace

HttpResult http_post_json(const std::string& url, const std::string& body, std::chrono::milliseconds timeout) {
    auto ex = std::make_shared<Exchange>();
    // A zero or negative limit becomes 1 ms instead of 0 or a wrapped DWORD.
    const DWORD step_ms = static_cast<DWORD>(std::max<long long>(timeout.count(), 1));
    try {
        // The thread holds copies of url, body and the shared_ptr, because the caller may return
        // first. std::thread throws system_error when no thread can be started, and that turns
        // into an error result.
        std::thread([ex, url, body, step_ms] { run(ex, url, body, step_ms); }).detach();
    } catch (const std::system_error& e) {
        HttpResult r;
        r.error = e.what();
        return r;
    }
    std::unique_lock lock(ex->m);
    // The predicate guards against spurious wake-ups; wait_for returns false only when `finished`
    // is still false at the deadline.
    if (!ex->cv.wait_for(lock, timeout, [&] { return ex->finished; })) {
        // Set under the lock: a worker that has not yet published its handle will see this flag
        // and close the handle itself.
        ex->abandoned = true;
        if (ex->request != nullptr) {
            WinHttpCloseHandle(ex->request);  // ends the worker's blocked call
            ex->request = nullptr;
        }
        HttpResult r;
        r.error = "timed out after " + std::to_string(timeout.count()) + " ms";
        return r;
    }
    // Copies the result; the Exchange is freed when the last shared_ptr goes.
    return ex->result;
}

// Returns the registry MachineGuid, read from the 64-bit view even in a 32-bit process. Otherwise
// it returns "host:" plus the computer name, and an empty string when both lookups fail.
std::string os_machine_id() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0, KEY_READ | KEY_WOW64_64KEY,
                      &key) == ERROR_SUCCESS) {
        wchar_t value[128] = {};
        // One wide character is held back, so the zeroed buffer stays terminated even for a value
        // stored without a terminator.
        DWORD size = sizeof value - sizeof(wchar_t);
        DWORD type = 0;
        LONG rc = RegQueryValueExW(key, L"MachineGuid", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
        RegCloseKey(key);
        if (rc == ERROR_SUCCESS && type == REG_SZ && value[0] != L'\0') {
            std::wstring w(value);
            int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
            std::string out(static_cast<std::size_t>(n), '\0');
            WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
            return out;
        }
    }
    wchar_t host[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD len = MAX_COMPUTERNAME_LENGTH + 1;
    if (GetComputerNameW(host, &len) && len > 0) {
        std::wstring w(host, len);
        int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
        std::string out(static_cast<std::size_t>(n), '\0');
        WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
        return "host:" + out;
    }
    return {};
}

}  // namespace suiheng::analysis
