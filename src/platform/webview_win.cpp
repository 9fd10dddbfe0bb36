// The window on Windows: a Win32 window filled by a WebView2 controller, created through the
// runtime installed on the machine (found in the registry, loaded without the SDK's loader).
//
// Threading: the GUI (main) thread owns the window and every WebView2 object; it is a
// single-threaded apartment running the message loop, and every WebView2 callback arrives there.
// Members called from other threads post a closure to the window (WM_RUN) and return, or wait on
// a promise when they need an answer (the dialogs). The web view comes up asynchronously:
// environment, controller, settings and bridge, the document-start script, then the first
// navigation, so the bridge exists before any page script runs. A failure on that way closes the
// window and run() reports it.

#ifndef UNICODE
#define UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <stdexcept>

#include "platform/bridge.h"
#include "platform/folders.h"
#include "platform/webview.h"
#include "platform/webview2_com.h"

namespace suiheng::platform {

using namespace wv2;

namespace {

// Implements the Windows side of the platform window: init_gui prepares the calling thread (DPI
// awareness, COM apartment, window class), create_window builds and starts a WebViewWindow, and
// run pumps that thread's messages until the window is gone. Com holds COM references, and Handler
// wraps lambdas as the completion and event callbacks WebView2 expects, each capturing only a weak
// pointer so a pending callback never keeps the window alive. Start-up passes from start() through
// on_environment to on_controller; each step stores its object and registers the next callback.
// Page messages go from on_message into dispatch_message, and replies come back as scripts through
// run_script.
constexpr const wchar_t* CLASS_NAME = L"SuihengMainWindow";
// Runs and deletes the std::function<void()>* in lParam.
constexpr UINT WM_RUN = WM_APP + 1;
// The icon resource of the executable.
constexpr int ICON_ID = 1;
// Remote debugging port opened for the automation switch (overridable for parallel runs).
constexpr const wchar_t* AUTOMATION_PORT_DEFAULT = L"9222";

// Guards g_open_provider, which set_open_dialog_provider may write from one thread while
// open_dialog reads it from another.
std::mutex g_provider_mutex;
// While it holds a function, open_dialog returns its answer in place of the system dialog; it is
// called on open_dialog's calling thread, under g_provider_mutex.
std::function<std::optional<std::vector<std::string>>()> g_open_provider;

// Converts UTF-8 to UTF-16 in two passes: the first call only measures, the second fills a buffer
// of that length, e.g. "ab" measures 2 and returns L"ab". A failed measure (n of 0) yields an
// empty string.
std::wstring widen(std::string_view s) {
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

// Mirror of widen; the measured length is in bytes, so a single CJK character measures 3.
std::string narrow(std::wstring_view s) {
    if (s.empty()) {
        return {};
    }
    int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
    }
    return out;
}

// "0x80070002 系统找不到指定的文件。" — the code and the system's own text for it.
std::string error_text(HRESULT hr) {
    // Ten characters plus the terminator fit in 16 because an HRESULT is 32 bits, e.g. E_POINTER
    // prints as 0x80004003.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    std::string out = code;
    wchar_t* text = nullptr;
    // The system allocates the text buffer, freed below with LocalFree; language 0 lets it choose
    // the language, and a code with no system text returns only the hex code.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    if (n > 0 && text != nullptr) {
        std::wstring msg(text, n);
        // System messages end in a CR LF pair, sometimes after a space; trimming keeps the result
        // on one line.
        while (!msg.empty() && (msg.back() == L'\n' || msg.back() == L'\r' || msg.back() == L' ')) {
            msg.pop_back();
        }
        out += " " + narrow(msg);
    }
    if (text != nullptr) {
        LocalFree(text);
    }
    return out;
}

// Owns one reference to a COM object.
template <class T>
class Com {
public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() { reset(); }
    // Releases any held object first, so passing put() to an out-parameter call never overwrites a
    // live reference.
    T** put() {
        reset();
        return &p_;
    }
    void reset() {
        if (p_ != nullptr) {
            p_->Release();
            p_ = nullptr;
        }
    }
    // Takes an extra reference to a borrowed pointer.
    void keep(T* p) {
        // AddRef comes before reset, so keeping the pointer already held leaves its count
        // unchanged instead of freeing it in between.
        if (p != nullptr) {
            p->AddRef();
        }
        reset();
        p_ = p;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// A COM handler object around a function: IUnknown plus Invoke at slot 3.
template <class Iface, class... Args>
class Handler final : public Iface {
public:
    using Interface = Iface;
    using Fn = std::function<HRESULT(Args...)>;
    // The handler starts with one reference, owned by whoever called new.
    Handler(const IID& iid, Fn fn) : iid_(iid), fn_(std::move(fn)) {}
    // Answers only IUnknown and the interface id given at construction; both return the same
    // pointer with a reference added.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
            *out = static_cast<Iface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // The object deletes itself when the last reference, its creator's or the runtime's, is
    // released.
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG n = --refs_;
        if (n == 0) {
            delete this;
        }
        return n;
    }
    // Exceptions from fn_ become E_FAIL, because a C++ exception must not unwind through the
    // runtime's COM call.
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        try {
            return fn_(args...);
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    // Atomic, so AddRef and Release keep a correct count if they are called from more than one
    // thread.
    std::atomic<ULONG> refs_{1};
    const IID& iid_;
    std::function<HRESULT(Args...)> fn_;
};

// Calls `use` with a new handler, then drops this side's reference (the runtime keeps its own).
template <class H, class Use>
HRESULT with_handler(const IID& iid, typename H::Fn fn, Use use) {
    // If `use` fails and the runtime took no reference, the Release below brings the count from 1
    // to 0 and deletes the handler; otherwise the runtime's reference keeps it alive.
    auto* h = new H(iid, std::move(fn));
    HRESULT hr = use(static_cast<typename H::Interface*>(h));
    h->Release();
    return hr;
}

using EnvironmentDone = Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>;
using ControllerDone = Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>;
using MessageReceived =
    Handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>;
using NavigationDone =
    Handler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*>;
using ScriptAdded = Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;

// The runtime folder the updater registered under `root`, or empty.
std::wstring registered_runtime_folder(HKEY root) {
    HKEY key = nullptr;
    // KEY_WOW64_32KEY reads the 32-bit registry view whatever the process bitness, so both builds
    // look in the same place.
    if (RegOpenKeyExW(root, RUNTIME_CLIENT_KEY, 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) {
        return {};
    }
    wchar_t buf[2 * MAX_PATH] = {};
    // One wchar_t of the zero-filled buffer is held back, so a value stored without a terminator
    // is still terminated.
    DWORD size = sizeof buf - sizeof(wchar_t);
    DWORD type = 0;
    LONG r = RegQueryValueExW(key, RUNTIME_FOLDER_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    // Only string types are accepted; an REG_EXPAND_SZ value is used as stored, with no variables
    // expanded.
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return {};
    }
    std::wstring folder(buf);
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) {
        folder.pop_back();
    }
    return folder;
}

// Builds the dialog's filter array. `store` owns the label and pattern strings that the returned
// specs point into, so it must outlive every use of them.
std::vector<COMDLG_FILTERSPEC> filter_specs(const std::vector<FileFilter>& filters, std::vector<std::wstring>& store) {
    store.clear();
    // Two strings per filter: entry 2k is the label and 2k+1 its patterns, which the loop below
    // pairs up.
    store.reserve(filters.size() * 2);
    for (const auto& f : filters) {
        std::string joined;
        for (const auto& p : f.patterns) {
            // Patterns are joined with semicolons, e.g. {"*.xlsx", "*.xls"} gives "*.xlsx;*.xls";
            // a filter with no patterns matches everything with "*.*".
            joined += (joined.empty() ? "" : ";") + p;
        }
        store.push_back(widen(f.label));
        store.push_back(widen(joined.empty() ? "*.*" : joined));
    }
    std::vector<COMDLG_FILTERSPEC> specs;
    for (std::size_t i = 0; i + 1 < store.size(); i += 2) {
        specs.push_back({store[i].c_str(), store[i + 1].c_str()});
    }
    return specs;
}

std::string item_path(IShellItem* item) {
    wchar_t* path = nullptr;
    // SIGDN_FILESYSPATH asks for a plain file system path; the shell allocates the string, which
    // is freed with CoTaskMemFree after conversion. A failure throws, and for the dialogs the
    // exception reaches the waiting caller through the promise.
    HRESULT hr = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
    if (FAILED(hr) || path == nullptr) {
        throw std::runtime_error("读取所选文件的路径失败：" + error_text(hr));
    }
    std::string out = narrow(path);
    CoTaskMemFree(path);
    return out;
}

// Turns a failed HRESULT into a runtime_error carrying `what` plus error_text's code and message;
// success codes such as S_FALSE pass through.
void check(HRESULT hr, const char* what) {
    if (FAILED(hr)) {
        throw std::runtime_error(std::string(what) + "：" + error_text(hr));
    }
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Lifetime is shared: create_window holds the object, posted closures hold strong references until
// they run, and WebView2 callbacks hold weak ones.
class WebViewWindow final : public Window, public std::enable_shared_from_this<WebViewWindow> {
public:
    // on_first_load_ and pending_url_ are copied out of the options because the start-up callbacks
    // consume and replace them.
    WebViewWindow(const WindowOptions& opt, HostOperations ops)
        : ops_(std::move(ops)), opt_(opt), on_first_load_(opt.on_first_load), pending_url_(opt.url) {}

    // Finds and loads the runtime, creates the window and starts the web view. Throws when there
    // is no usable runtime; later failures end run() with an exception.
    void start() {
        std::string error;
        // find_runtime fills `error` with the reason when it returns an empty path.
        std::wstring engine = find_runtime(error);
        if (engine.empty()) {
            throw std::runtime_error(error);
        }
        // With a full path, LOAD_WITH_ALTERED_SEARCH_PATH makes the DLL's own folder the place
        // where its dependencies are searched for.
        HMODULE lib = LoadLibraryExW(engine.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (lib == nullptr) {
            throw std::runtime_error("无法加载 WebView2 运行时（" + narrow(engine) + "）：" +
                                     error_text(HRESULT_FROM_WIN32(GetLastError())));
        }
        // The FARPROC is cast through void* to reach the typed entry point.
        auto create = reinterpret_cast<CreateEnvironmentFn>(reinterpret_cast<void*>(GetProcAddress(lib, ENGINE_CREATE_EXPORT)));
        if (create == nullptr) {
            throw std::runtime_error("WebView2 运行时缺少入口 " + std::string(ENGINE_CREATE_EXPORT) + "（" + narrow(engine) + "）");
        }
        // The window must exist before the environment is requested, because on_environment
        // creates the controller inside it and post() needs hwnd_.
        create_native_window();
        if (opt_.automation) {
            // WebDriver (msedgedriver) or the DevTools protocol attach through this port.
            if (GetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", nullptr, 0) == 0) {
                std::wstring port = AUTOMATION_PORT_DEFAULT;
                // An environment variable overrides the default port, e.g. 9333 gives
                // --remote-debugging-port=9333.
                if (const char* p = std::getenv("SUIHENG_AUTOMATION_PORT"); p != nullptr && *p != '\0') {
                    port = widen(p);
                }
                SetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
                                        (L"--remote-debugging-port=" + port).c_str());
            }
        }
        // The user data folder for the web view goes under the per-user local app data folder.
        std::wstring data_dir = (local_app_data_dir() / L"穗衡" / L"WebView2").wstring();
        // weak_from_this works only because create_window made the object with make_shared before
        // calling start(); in the constructor it would be empty.
        std::weak_ptr<WebViewWindow> weak = weak_from_this();
        HRESULT hr = with_handler<EnvironmentDone>(
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            [weak](HRESULT result, ICoreWebView2Environment* env) -> HRESULT {
                if (auto self = weak.lock()) {
                    self->on_environment(result, env);
                }
                return S_OK;
            },
            [&](ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* h) {
                // When creation is accepted, the environment arrives later in on_environment,
                // through the handler passed here.
                return create(true, RUNTIME_TYPE_INSTALLED, data_dir.c_str(), nullptr, h);
            });
        // A synchronous failure destroys the window that is already shown, and the error is thrown
        // out of create_window rather than reported through run().
        if (FAILED(hr)) {
            DestroyWindow(hwnd_);
            throw std::runtime_error("创建 WebView2 环境失败：" + error_text(hr));
        }
    }

    // Blocks on the future until the GUI thread's loop has run show_open, so it has to be called
    // from another thread. An exception thrown by show_open is rethrown here by get().
    std::optional<std::vector<std::string>> open_dialog(bool multiple, const std::vector<FileFilter>& filters) override {
        {
            std::lock_guard lock(g_provider_mutex);
            // A provider set through set_open_dialog_provider answers directly, under the lock,
            // without touching the window.
            if (g_open_provider) {
                return g_open_provider();
            }
        }
        using Answer = std::optional<std::vector<std::string>>;
        auto done = std::make_shared<std::promise<Answer>>();
        auto answer = done->get_future();
        auto self = shared_from_this();
        // The closure holds `self` and the promise, so both survive until it runs, even if the
        // caller's references are gone.
        if (!post([self, done, multiple, filters] {
                try {
                    done->set_value(self->show_open(multiple, filters));
                } catch (...) {
                    done->set_exception(std::current_exception());
                }
            })) {
            // The window is already gone, and this is reported the same way as a cancelled dialog.
            return std::nullopt;
        }
        return answer.get();
    }

    // Uses the same posting and waiting as open_dialog, without the provider override; a window
    // that is gone again reads as a cancel.
    std::optional<std::string> save_dialog(const std::string& suggested, const FileFilter& filter) override {
        auto done = std::make_shared<std::promise<std::optional<std::string>>>();
        auto answer = done->get_future();
        auto self = shared_from_this();
        if (!post([self, done, suggested, filter] {
                try {
                    done->set_value(self->show_save(suggested, filter));
                } catch (...) {
                    done->set_exception(std::current_exception());
                }
            })) {
            return std::nullopt;
        }
        return answer.get();
    }

    // The script's result is discarded, and a script posted before the web view exists is dropped
    // when its closure runs.
    void run_script(const std::string& script) override {
        auto self = shared_from_this();
        post([self, script] {
            if (self->webview_) {
                self->webview_->ExecuteScript(widen(script).c_str(), nullptr);
            }
        });
    }

    // Before start-up finishes, the URL only replaces pending_url_, which the script-registered
    // callback later navigates to. Both branches run on the GUI thread, so they cannot race.
    void load_url(const std::string& url) override {
        auto self = shared_from_this();
        post([self, url] {
            if (self->webview_) {
                self->webview_->Navigate(widen(url).c_str());
            } else {
                self->pending_url_ = url;  // navigated to once the web view is ready
            }
        });
    }

    // A minimized window is restored first, so it comes back at its normal size rather than only
    // being activated.
    void present() override {
        auto self = shared_from_this();
        post([self] {
            HWND h = self->hwnd_;
            if (IsIconic(h)) {
                ShowWindow(h, SW_RESTORE);
            }
            SetForegroundWindow(h);
        });
    }

    // DestroyWindow is posted so teardown happens on the GUI thread; WM_DESTROY then releases the
    // web view and ends run().
    void destroy() override {
        auto self = shared_from_this();
        post([self] { DestroyWindow(self->hwnd_); });
    }

    // hwnd_ is cleared in WM_DESTROY, so true means the window is gone; run() checks this between
    // messages.
    bool closed() const { return hwnd_.load() == nullptr; }
    // Empty unless fail() has recorded a reason.
    const std::string& failure() const { return failure_; }

    // Body of the window procedure, reached through window_proc once WM_NCCREATE has stored this
    // pointer.
    LRESULT handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        switch (msg) {
            case WM_RUN: {
                // lParam owns a closure allocated by post(). It is deleted here whether or not it
                // throws, and its exceptions are swallowed so none unwinds through the message
                // loop.
                auto* fn = reinterpret_cast<std::function<void()>*>(lp);
                try {
                    (*fn)();
                } catch (...) {
                }
                delete fn;
                return 0;
            }
            case WM_SIZE:
                // Keeps the web view covering the whole client area as the window is resized.
                fit_view();
                return 0;
            case WM_MOVE:
                // A move leaves the bounds unchanged, but the controller is still told that its
                // parent moved.
                if (controller_) {
                    controller_->NotifyParentWindowPositionChanged();
                }
                return 0;
            case WM_GETMINMAXINFO: {
                auto* info = reinterpret_cast<MINMAXINFO*>(lp);
                // The minimum size is given in 96-DPI units and scaled to the window's current
                // DPI, e.g. min_width 640 at 144 DPI becomes 960 pixels.
                UINT dpi = GetDpiForWindow(hwnd);
                info->ptMinTrackSize.x = MulDiv(opt_.min_width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
                info->ptMinTrackSize.y = MulDiv(opt_.min_height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
                return 0;
            }
            case WM_DPICHANGED: {
                // Moved to a monitor of another scale: take the size Windows proposes for it.
                const RECT* r = reinterpret_cast<const RECT*>(lp);
                SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
                return 0;
            }
            case WM_DESTROY:
                // Teardown order: the controller is closed first, then the page, controller and
                // environment references are dropped, then hwnd_ is cleared so post() refuses new
                // work and closed() turns true.
                if (controller_) {
                    controller_->Close();
                }
                webview_.reset();
                controller_.reset();
                environment_.reset();
                hwnd_ = nullptr;
                // Wakes the loop, which ends on closed(). No WM_QUIT: a start-up message box
                // shown after a failure would take it and close at once.
                PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
                return 0;
            default:
                return DefWindowProcW(hwnd, msg, wp, lp);
        }
    }

private:
    // Queues `fn` for the GUI thread; false (and `fn` dropped) when the window is gone.
    bool post(std::function<void()> fn) {
        // hwnd_ is read once, so the check and PostMessageW use the same handle even if WM_DESTROY
        // clears the member in between.
        HWND h = hwnd_;
        if (h == nullptr) {
            return false;
        }
        auto* heap = new std::function<void()>(std::move(fn));
        // If posting fails, no handle() call will receive the closure, so it is freed here
        // instead.
        if (!PostMessageW(h, WM_RUN, 0, reinterpret_cast<LPARAM>(heap))) {
            delete heap;
            return false;
        }
        return true;
    }

    // The default size scaled for the primary monitor and fitted into its work area, centred.
    void create_native_window() {
        DWORD style = WS_OVERLAPPEDWINDOW;
        int dpi = static_cast<int>(GetDpiForSystem());
        // Worked example: 1000x700 at 144 DPI gives 1500x1050; in a 1920x1040 work area the height
        // is clamped to 1040 and the window is placed at x 210, y 0.
        int w = MulDiv(opt_.width, dpi, USER_DEFAULT_SCREEN_DPI);
        int h = MulDiv(opt_.height, dpi, USER_DEFAULT_SCREEN_DPI);
        RECT work{0, 0, w, h};
        MONITORINFO mi{};
        mi.cbSize = sizeof mi;
        // The point 0,0 lies on the primary monitor. If its info cannot be read, the work area
        // falls back to the window's own size, which places the window at 0,0.
        if (GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi)) {
            work = mi.rcWork;
        }
        w = std::min<int>(w, work.right - work.left);
        h = std::min<int>(h, work.bottom - work.top);
        int x = work.left + (work.right - work.left - w) / 2;
        int y = work.top + (work.bottom - work.top - h) / 2;
        // `this` travels as the creation parameter; window_proc stores it on WM_NCCREATE so that
        // later messages reach handle().
        HWND hwnd = CreateWindowExW(0, CLASS_NAME, widen(opt_.title).c_str(), style, x, y, w, h, nullptr, nullptr,
                                    GetModuleHandleW(nullptr), this);
        if (hwnd == nullptr) {
            throw std::runtime_error("创建窗口失败：" + error_text(HRESULT_FROM_WIN32(GetLastError())));
        }
        hwnd_ = hwnd;
        ShowWindow(hwnd, SW_SHOWNORMAL);
        UpdateWindow(hwnd);
    }

    // Ends the window loop with `what` as the reason run() reports.
    void fail(const std::string& what) {
        // Only the first reason is kept; later calls still destroy the window if it remains.
        if (failure_.empty()) {
            failure_ = what;
        }
        // DestroyWindow leads to WM_DESTROY, which clears hwnd_ and wakes run()'s loop.
        if (HWND h = hwnd_) {
            DestroyWindow(h);
        }
    }

    void on_environment(HRESULT result, ICoreWebView2Environment* env) {
        // A success code that comes with no environment is reported as E_POINTER, so the message
        // still carries a code.
        if (FAILED(result) || env == nullptr) {
            fail("WebView2 环境创建失败：" + error_text(FAILED(result) ? result : E_POINTER));
            return;
        }
        // The window closed while the environment was being created, so there is nothing left to
        // attach to.
        if (hwnd_.load() == nullptr) {
            return;
        }
        // The callback's pointer is borrowed, so keep() adds the reference that the member owns.
        environment_.keep(env);
        std::weak_ptr<WebViewWindow> weak = weak_from_this();
        HRESULT hr = with_handler<ControllerDone>(
            IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
            [weak](HRESULT r, ICoreWebView2Controller* c) -> HRESULT {
                if (auto self = weak.lock()) {
                    self->on_controller(r, c);
                }
                return S_OK;
            },
            [&](ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* h) {
                // The controller is created inside this window; the result arrives in
                // on_controller.
                return env->CreateCoreWebView2Controller(hwnd_, h);
            });
        if (FAILED(hr)) {
            fail("WebView2 控件创建失败：" + error_text(hr));
        }
    }

    void on_controller(HRESULT result, ICoreWebView2Controller* controller) {
        if (FAILED(result) || controller == nullptr) {
            fail("WebView2 控件创建失败：" + error_text(FAILED(result) ? result : E_POINTER));
            return;
        }
        // The window closed in the meantime, so the new controller is closed at once instead of
        // being kept.
        if (hwnd_.load() == nullptr) {
            controller->Close();
            return;
        }
        controller_.keep(controller);
        // webview_ is the page object that the rest of the class navigates and runs scripts
        // through.
        HRESULT hr = controller_->get_CoreWebView2(webview_.put());
        if (FAILED(hr) || !webview_) {
            fail("取得 WebView2 页面对象失败：" + error_text(FAILED(hr) ? hr : E_POINTER));
            return;
        }
        // The bounds are set before the view is made visible, so the first frame already fills the
        // client area.
        fit_view();
        controller_->put_IsVisible(TRUE);

        Com<ICoreWebView2Settings> settings;
        // Settings are best effort: if they cannot be read, the defaults stay and start-up
        // continues.
        if (SUCCEEDED(webview_->get_Settings(settings.put())) && settings) {
            settings->put_IsScriptEnabled(TRUE);
            settings->put_IsWebMessageEnabled(TRUE);
            settings->put_AreDefaultScriptDialogsEnabled(TRUE);  // the quit confirmation uses confirm()
            settings->put_IsStatusBarEnabled(FALSE);
            // Developer tools are enabled only in automation runs.
            settings->put_AreDevToolsEnabled(opt_.automation ? TRUE : FALSE);
        }

        std::weak_ptr<WebViewWindow> weak = weak_from_this();
        EventRegistrationToken token{};
        hr = with_handler<MessageReceived>(
            IID_ICoreWebView2WebMessageReceivedEventHandler,
            [weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
                if (auto self = weak.lock()) {
                    self->on_message(args);
                }
                return S_OK;
            },
            [&](ICoreWebView2WebMessageReceivedEventHandler* h) { return webview_->add_WebMessageReceived(h, &token); });
        if (FAILED(hr)) {
            fail("注册页面消息失败：" + error_text(hr));
            return;
        }
        if (on_first_load_) {
            // Registered only when a first-load action exists. The callback moves the function out
            // and clears the member explicitly, because a moved-from std::function is not
            // guaranteed to be empty, so the action runs once and later navigations find nothing.
            with_handler<NavigationDone>(
                IID_ICoreWebView2NavigationCompletedEventHandler,
                [weak](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) -> HRESULT {
                    if (auto self = weak.lock(); self && self->on_first_load_) {
                        auto fn = std::move(self->on_first_load_);
                        self->on_first_load_ = nullptr;
                        fn();
                    }
                    return S_OK;
                },
                [&](ICoreWebView2NavigationCompletedEventHandler* h) { return webview_->add_NavigationCompleted(h, &token); });
        }
        // The first navigation waits until the bridge script is registered, so that it runs before
        // the page's own scripts.
        std::wstring script = widen(bridge_script(ops_, "window.chrome.webview.postMessage"));
        hr = with_handler<ScriptAdded>(
            IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
            [weak](HRESULT r, LPCWSTR) -> HRESULT {
                auto self = weak.lock();
                if (!self) {
                    return S_OK;
                }
                if (FAILED(r)) {
                    self->fail("注入页面桥接脚本失败：" + error_text(r));
                } else if (self->webview_) {
                    // The first navigation goes to pending_url_: the options' url, or the latest
                    // URL that load_url stored before this point.
                    self->webview_->Navigate(widen(self->pending_url_).c_str());
                }
                return S_OK;
            },
            [&](ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* h) {
                return webview_->AddScriptToExecuteOnDocumentCreated(script.c_str(), h);
            });
        if (FAILED(hr)) {
            fail("注入页面桥接脚本失败：" + error_text(hr));
        }
    }

    // {id, method, params} posted by the page as a string.
    void on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
        wchar_t* text = nullptr;
        // Only string messages are handled; TryGetWebMessageAsString fails for any other JSON
        // value, and such messages are ignored.
        if (args == nullptr || FAILED(args->TryGetWebMessageAsString(&text)) || text == nullptr) {
            return;  // not a string: not ours
        }
        std::string message = narrow(text);
        CoTaskMemFree(text);
        std::weak_ptr<WebViewWindow> weak = weak_from_this();
        // Replies from dispatch_message run through run_script, which posts to the GUI thread. The
        // callback holds only a weak pointer, so replies that arrive after the window is released
        // are dropped.
        dispatch_message(message, ops_, [weak](const std::string& script) {
            if (auto self = weak.lock()) {
                self->run_script(script);
            }
        });
    }

    // Does nothing until the controller exists, because WM_SIZE already arrives while the window
    // is being created and shown.
    void fit_view() {
        if (controller_) {
            RECT r{};
            GetClientRect(hwnd_, &r);
            controller_->put_Bounds(r);
        }
    }

    // Runs on the GUI thread inside a posted closure. It returns nullopt on cancel and throws on
    // other failures, which reach open_dialog's caller through the promise.
    std::optional<std::vector<std::string>> show_open(bool multiple, const std::vector<FileFilter>& filters) {
        Com<IFileOpenDialog> dlg;
        check(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                               reinterpret_cast<void**>(dlg.put())),
              "打开文件对话框失败");
        DWORD flags = 0;
        // Existing flags are kept and extended; FOS_FORCEFILESYSTEM limits choices to items with a
        // file system path, which item_path needs.
        dlg->GetOptions(&flags);
        flags |= FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST;
        if (multiple) {
            flags |= FOS_ALLOWMULTISELECT;
        }
        dlg->SetOptions(flags);
        std::vector<std::wstring> store;
        std::vector<COMDLG_FILTERSPEC> specs = filter_specs(filters, store);
        if (!specs.empty()) {
            dlg->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
            // File type indexes are 1-based, so 1 selects the first filter.
            dlg->SetFileTypeIndex(1);
        }
        HRESULT hr = dlg->Show(hwnd_);
        // Cancel has its own HRESULT and means no choice rather than an error.
        if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
            return std::nullopt;
        }
        check(hr, "打开文件对话框失败");
        Com<IShellItemArray> items;
        check(dlg->GetResults(items.put()), "读取所选文件失败");
        DWORD count = 0;
        items->GetCount(&count);
        std::vector<std::string> paths;
        for (DWORD i = 0; i < count; ++i) {
            Com<IShellItem> item;
            // Items whose lookup fails are skipped; if none remain, the result is treated like a
            // cancel.
            if (SUCCEEDED(items->GetItemAt(i, item.put())) && item) {
                paths.push_back(item_path(item.get()));
            }
        }
        if (paths.empty()) {
            return std::nullopt;
        }
        return paths;
    }

    std::optional<std::string> show_save(const std::string& suggested, const FileFilter& filter) {
        Com<IFileSaveDialog> dlg;
        check(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                               reinterpret_cast<void**>(dlg.put())),
              "打开保存对话框失败");
        DWORD flags = 0;
        dlg->GetOptions(&flags);
        dlg->SetOptions(flags | FOS_FORCEFILESYSTEM | FOS_OVERWRITEPROMPT | FOS_PATHMUSTEXIST);
        std::vector<std::wstring> store;
        // A single filter always yields one spec, so the file type list is never empty here.
        std::vector<COMDLG_FILTERSPEC> specs = filter_specs({filter}, store);
        dlg->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
        dlg->SetFileTypeIndex(1);
        // "*.xlsx" -> "xlsx": appended when the user types a name without it.
        if (!filter.patterns.empty()) {
            const std::string& first = filter.patterns.front();
            // The extension is taken after the last dot, and only when no wildcard follows it:
            // "*.xlsx" gives "xlsx", while "*.*" and "*.xls*" give none.
            if (std::size_t dot = first.rfind('.'); dot != std::string::npos && first.find('*', dot) == std::string::npos) {
                dlg->SetDefaultExtension(widen(first.substr(dot + 1)).c_str());
            }
        }
        dlg->SetFileName(widen(suggested).c_str());
        HRESULT hr = dlg->Show(hwnd_);
        if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
            return std::nullopt;
        }
        check(hr, "打开保存对话框失败");
        Com<IShellItem> item;
        // The chosen location is returned as a path; FOS_OVERWRITEPROMPT has already asked before
        // an existing file is replaced.
        check(dlg->GetResult(item.put()), "读取保存位置失败");
        return item_path(item.get());
    }

    HostOperations ops_;
    WindowOptions opt_;
    std::function<void()> on_first_load_;
    // Target of the first navigation; load_url replaces it until the web view exists.
    std::string pending_url_;
    // Set by fail() on the GUI thread and read by run() once the loop has ended.
    std::string failure_;
    // Atomic because post() and closed() read it from other threads while the GUI thread sets and
    // clears it.
    std::atomic<HWND> hwnd_{nullptr};
    Com<ICoreWebView2Environment> environment_;
    Com<ICoreWebView2Controller> controller_;
    Com<ICoreWebView2> webview_;
};

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        // lpCreateParams is the `this` that create_native_window passed to CreateWindowExW.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<WebViewWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO, find no pointer and go to
    // DefWindowProcW.
    if (self == nullptr) {
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    return self->handle(hwnd, msg, wp, lp);
}

// Loads the executable's icon at the requested pixel size, or returns null if the resource is
// missing; init_gui covers that case for the large icon.
HICON load_icon(int size) {
    return static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ICON_ID), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

}  // namespace

namespace wv2 {

// The machine-wide registration is tried before the per-user one, and the first whose engine file
// exists wins. When folders are registered but the file is missing, the error names the last such
// folder; with no registration at all, it says none was found.
std::wstring find_runtime(std::string& error) {
    std::wstring registered;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        std::wstring folder = registered_runtime_folder(root);
        if (folder.empty()) {
            continue;
        }
        std::wstring engine = folder + L"\\" + ENGINE_RELATIVE_PATH;
        // This is only an existence check; start() loads the file later.
        if (GetFileAttributesW(engine.c_str()) != INVALID_FILE_ATTRIBUTES) {
            return engine;
        }
        registered = folder;
    }
    if (!registered.empty()) {
        error = "WebView2 运行时已登记在 " + narrow(registered) + "，但缺少 " + narrow(ENGINE_RELATIVE_PATH) +
                "（运行时损坏或正在更新）";
    } else {
        error = "未找到 WebView2 运行时（注册表里没有它的安装记录）";
    }
    return {};
}

}  // namespace wv2

bool init_gui(int& argc, char**& argv, std::string& error) {
    // The manifest declares per-monitor DPI awareness too; this covers a copy run without it.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    // Sets up a single-threaded apartment on this thread. S_FALSE (already initialized) and
    // RPC_E_CHANGED_MODE (already initialized in the other mode) are both let through.
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) {
        error = "COM 初始化失败：" + error_text(hr);
        return false;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    // Icons are loaded at the system's large and small icon sizes; a missing large icon falls back
    // to the stock application icon.
    wc.hIcon = load_icon(GetSystemMetrics(SM_CXICON));
    wc.hIconSm = load_icon(GetSystemMetrics(SM_CXSMICON));
    if (wc.hIcon == nullptr) {
        wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    }
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // COLOR_WINDOW + 1 is the class-brush convention for a system color; it paints the client area
    // until the web view covers it.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = CLASS_NAME;
    // A class that is already registered counts as success, so a second call does not fail.
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        error = "注册窗口类失败：" + error_text(HRESULT_FROM_WIN32(GetLastError()));
        return false;
    }
    return true;
}

// start() runs after make_shared, so weak_from_this and shared_from_this work inside it; if
// start() throws, the window is freed before any caller sees it.
std::shared_ptr<Window> create_window(const WindowOptions& options, HostOperations operations) {
    auto window = std::make_shared<WebViewWindow>(options, std::move(operations));
    window->start();
    return window;
}

// GetMessageW only receives messages for windows of the calling thread, so this runs on the thread
// that created the window. The loop stops when closed() turns true, woken by the WM_NULL that
// WM_DESTROY posts, or when GetMessageW returns 0 or -1. A recorded failure is then rethrown.
void run(Window& window) {
    auto& w = static_cast<WebViewWindow&>(window);
    MSG msg;
    while (!w.closed() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (!w.failure().empty()) {
        throw std::runtime_error(w.failure());
    }
}

void set_open_dialog_provider(std::function<std::optional<std::vector<std::string>>()> provider) {
    // Replaces any earlier provider; an empty function lets open_dialog show the system dialog
    // again.
    std::lock_guard lock(g_provider_mutex);
    g_open_provider = std::move(provider);
}

}  // namespace suiheng::platform
