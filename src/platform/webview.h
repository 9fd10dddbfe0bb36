#pragma once
// The application window: a native window filled by a web view with a two-way script bridge.
// Platform-neutral interface; one backend per platform is chosen at build time
// (webview_gtk.cpp on Linux).
//
// Page side: `window.deskhost.api` exists from the start of every top-level document; its
// functions (one per host operation, positional arguments) attach once the document has been
// parsed, each returning a promise of the operation's JSON result, then `deskhostready` fires on
// `window` and `window.deskhost.ready` turns true. Messages cross as {id, method, params},
// answered by id.

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace suiheng::platform {

// One host operation: positional arguments in, a JSON result out. Throwing rejects the page's
// promise with the exception's text.
using HostOperation = std::function<nlohmann::json(const nlohmann::json& args)>;

// The operations callable from page script, in the order they attach.
using HostOperations = std::vector<std::pair<std::string, HostOperation>>;

// A file-type filter of a dialog: its label and patterns, e.g. {"Excel 文件 (*.xls;*.xlsx)", {"*.xls",
// "*.xlsx"}}.
struct FileFilter {
    std::string label;
    std::vector<std::string> patterns;
};

// What the window is created with.
struct WindowOptions {
    std::string title;
    std::string url;  // a file URL
    int width = 1220;
    int height = 820;
    int min_width = 980;
    int min_height = 660;
    // Lets WebKit's WebDriver drive this window (test runs only).
    bool automation = false;
    // Called on the GUI thread once the first page has finished loading (start-up timing).
    std::function<void()> on_first_load;
};

// A window size that fits the screen's work area (the screen less panels and docks).
struct WindowSize {
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
};

// The preferred size shrunk to the work area less a margin for the frame, and the minimum never
// above the result; a work area of 0 (unknown) keeps the preferred size.
inline WindowSize fit_to_work_area(int width, int height, int min_width, int min_height, int area_width,
                                   int area_height) {
    constexpr int FRAME = 40;  // title bar and borders drawn by the window manager
    auto fit = [](int want, int area) { return area > 0 ? std::max(320, std::min(want, area - FRAME)) : want; };
    WindowSize s;
    s.width = fit(width, area_width);
    s.height = fit(height, area_height);
    s.min_width = std::min(min_width, s.width);
    s.min_height = std::min(min_height, s.height);
    return s;
}

// The window and its web view. Every member may be called from any thread: the backend marshals
// the work to the GUI thread. Host operations themselves run on bridge threads of their own.
class Window {
public:
    virtual ~Window() = default;
    // Multi- or single-selection open dialog; the chosen paths, or nullopt when cancelled. Blocks
    // the calling thread (never call it on the GUI thread) until the user answers.
    virtual std::optional<std::vector<std::string>> open_dialog(bool multiple, const std::vector<FileFilter>& filters) = 0;
    // Save dialog with a suggested name and one filter; the chosen path, or nullopt when cancelled.
    virtual std::optional<std::string> save_dialog(const std::string& suggested, const FileFilter& filter) = 0;
    // Runs `script` in the current page; its result is dropped.
    virtual void run_script(const std::string& script) = 0;
    // Shows the page at a file URL.
    virtual void load_url(const std::string& url) = 0;
    // Restores the window when minimised and brings it to the front.
    virtual void present() = 0;
    // Closes the window; run() then returns.
    virtual void destroy() = 0;
};

// Prepares the GUI toolkit; false (with the reason in `error`) when no window can be shown.
bool init_gui(int& argc, char**& argv, std::string& error);

// Creates the window and starts loading its URL. Call on the GUI thread after init_gui.
std::shared_ptr<Window> create_window(const WindowOptions& options, HostOperations operations);

// Runs the window loop on the calling (main) thread until the window closes.
void run(Window& window);

// Replaces how the open dialog answers (test runs): the provider returns the chosen paths or
// nullopt for a cancel. An empty function restores the native dialog.
void set_open_dialog_provider(std::function<std::optional<std::vector<std::string>>()> provider);

}  // namespace suiheng::platform
