#pragma once
// The desktop shell: diagnostics, run folders and the home page, and the host object `Api` whose
// operations the page scripts call through the window's bridge. Everything here except start-up
// itself (startup.cpp) works without a display, so that it can be tested headless.

#include <chrono>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/feedback.h"
#include "analysis/router.h"
#include "base/progress.h"
#include "platform/external.h"
#include "platform/webview.h"

namespace suiheng::app {

// The product name: window title, folder names, lock name.
inline constexpr const char* APP_NAME = "穗衡";
// The longest an analysis may run before the supervisor gives up on it, in seconds.
inline constexpr int ANALYZE_TIMEOUT = 180;
// How long the page shows the hang message before the home page returns, in milliseconds.
inline constexpr int HANG_PAUSE_MS = 2500;
// Daily logs kept.
inline constexpr int LOG_KEEP = 14;
// Run folders of other processes older than this are removed at start, in seconds.
inline constexpr int STALE_RUN_SECONDS = 3600;
// Where feature requests go, whom the user may write to directly, and the version
// (analysis/feedback.h).
using analysis::APP_VERSION;
using analysis::FEEDBACK_BASE_URL;
using analysis::FEEDBACK_EMAIL;
using analysis::FEEDBACK_NAME;

// ---- diagnostics (diagnostics/log.cpp) ----

// The log folder: the per-user application-data folder + "穗衡" + "logs".
std::filesystem::path log_dir();

// The recognition templates file: the per-user application-data folder + "穗衡" + "templates.json"
// (SUIHENG_TEMPLATES, read by the templates layer, overrides it).
std::filesystem::path template_store_path();

// Sets up the log in `dir`: creates it, keeps the newest LOG_KEEP daily logs, installs the
// uncaught-failure capture, switches on crash capture when asked to, logs the start line. On a
// failure logging stays off. Returns the daily log path (empty when off).
std::filesystem::path setup_diagnostics(const std::filesystem::path& dir);

// Appends one entry ("YYYY-MM-DD HH:MM:SS  msg", then the failure's report when `exc` is given).
// Does nothing while logging is off; never fails. Any thread.
void _log(std::string_view msg, std::exception_ptr exc = nullptr);

// The current log file; empty while logging is off.
std::filesystem::path log_path();

// Points the log at `path` (empty: off). For tests and for setup_diagnostics.
void set_log_path(const std::filesystem::path& path);

// One entry as written: time, two spaces, message, and the failure report on the next line(s)
// with trailing white space removed; ends with a line feed.
std::string format_entry(const std::tm& local_time, std::string_view msg, std::string_view failure);

// The failure held by `exc` as text: its type, its message and the current call stack.
std::string describe_failure(std::exception_ptr exc);

// Deletes all but the newest `keep` "app-*.log" files of `dir` (by name); failures are ignored.
void rotate_logs(const std::filesystem::path& dir, int keep);

// Starts a detached thread named `name` whose uncaught failure is logged as
// "!! 后台线程未捕获异常 (name)" instead of ending the process.
void spawn_thread(const std::string& name, std::function<void()> fn);

// The message of the failure held by `exc` ("未知错误" when it carries none).
std::string failure_text(std::exception_ptr exc);

// `s` cut to its first `n` characters (code points).
std::string cut_chars(std::string_view s, std::size_t n);

// ---- run folder and home page (run_folder.cpp, home_page.cpp) ----

// `path` made absolute as a file URL, every byte other than letters, digits, "-", ".", "_", "~"
// and "/" percent-encoded.
std::string _file_url(const std::filesystem::path& path);
// The same for a path given as UTF-8 text (report paths travel as text); never let such text turn
// into a path on its own, which on Windows would read it in the ANSI code page.
std::string _file_url(const std::string& utf8_path);

// The URL of an absolute path given as UTF-8 text: "file://" + the path for POSIX paths,
// "file:///C:/..." for Windows drive paths and "file://server/share/..." for UNC paths, back
// slashes turned into forward ones, the rest percent-encoded as above.
std::string file_url_of_absolute(std::string_view abs);

// Absolute path of a resource file in the program's resource folder.
std::filesystem::path _asset(std::string_view name);

// The program's resource folder: SUIHENG_RESOURCES when set, else "resources" beside the
// executable, else the source tree's resources folder.
std::filesystem::path resource_dir();

// The home page document.
const std::string& _home_html();

// The run folder candidates for this process: "run-<pid>" in the user's private temporary report
// folder (temporary folder + "穗衡"), then in the private local application-data folder + "穗衡".
std::vector<std::filesystem::path> run_folder_candidates(int pid);

// Writes `html` as "home.html" (a new file renamed into place) into the first candidate folder
// that works, logging each failure; the path written, or nullopt with `last_error` set. A
// candidate is used only as a private folder (0700) inside a private parent.
std::optional<std::filesystem::path> write_home_into(const std::vector<std::filesystem::path>& candidates,
                                                     const std::string& html, std::string& last_error);

// What the window may load for the report `page`: the page itself when its folder is private to
// the user, else a copy in `run_folder` of the user's own regular file. Throws when neither holds.
std::filesystem::path page_for_window(const std::filesystem::path& page, const std::filesystem::path& run_folder);
std::filesystem::path page_for_window(const std::string& utf8_page, const std::filesystem::path& run_folder);

// Removes "run-*" entries of `base` other than `own` whose modification time is older than
// `max_age`. Every failure is ignored; returns how many were removed.
int cleanup_stale_runs(const std::filesystem::path& base, const std::filesystem::path& own,
                       std::chrono::seconds max_age);

// Copies the logo resource as "logo.png" beside the home page; false when it is missing or the
// copy failed.
bool copy_logo(const std::filesystem::path& run_folder);

// The text of start-up message 1, 2 or 3 with `details` (the first 200 characters are used).
std::string startup_message(int number, std::string_view details);

// The title of every start-up message.
inline constexpr const char* STARTUP_TITLE = "穗衡 无法启动";

// ---- the host object (api.cpp) ----

// Analysis entry used by the worker; analysis::analyze_many unless a test replaces it.
using AnalyzeFn = std::function<analysis::AnalysisResult(const std::vector<std::string>&, const ProgressLog&)>;
// Pre-import check as the JSON record pushed to the page.
using PrecheckFn = std::function<nlohmann::json(const std::vector<std::string>&)>;

// The pre-import check of `paths` as pushed to the page.
nlohmann::json precheck_json(const std::vector<std::string>& paths);

// The host object: one per process; its operations are called from page script on bridge threads.
class Api {
public:
    Api();

    // Opens the file dialog, starts the pre-import check in the background, returns at once.
    nlohmann::json pick();
    // Starts the analysis of the pending paths in the background, returns at once.
    nlohmann::json run_import();
    // Writes the home page again and shows it.
    void go_home();
    // Closes the window shortly after returning.
    nlohmann::json quit_app();

    // The operations offered to page script, in the order they attach.
    platform::HostOperations operations();
    // Table export and feature requests (api_export.cpp).
    void add_export_operations(platform::HostOperations& ops);
    // The ERP connection wizard (api_erp.cpp).
    void add_erp_operations(platform::HostOperations& ops);
    // The import history page and its actions (api_history.cpp).
    void add_history_operations(platform::HostOperations& ops);
    // Recognition templates and corrections (api_templates.cpp).
    void add_template_operations(platform::HostOperations& ops);

    // The paths of the last successful pick, if any.
    std::optional<std::vector<std::string>> pending() const;

    std::shared_ptr<platform::Window> window;  // set by start-up right after creating the window
    std::filesystem::path home_path;           // set by start-up after writing the home page

    // Seams for tests: what runs and how long the supervisor waits.
    AnalyzeFn analyze;
    PrecheckFn precheck;
    std::chrono::milliseconds analyze_timeout{std::chrono::seconds(ANALYZE_TIMEOUT)};
    std::chrono::milliseconds hang_pause{HANG_PAUSE_MS};
    // Hands the feature-request e-mail ("mailto:" URL) to the desktop; platform::open_external
    // unless a test records instead.
    std::function<bool(const std::string&)> opener = platform::open_external;

private:
    void preflight(const std::vector<std::string>& paths);
    void supervise(const std::vector<std::string>& paths);
    // Pushes one call of a page function; a failure is ignored.
    void push(std::string_view function, const nlohmann::json& argument);
    void progress(const std::string& line);

    mutable std::mutex mutex_;
    std::optional<std::vector<std::string>> _pending;
};

// Runs the desktop program: the whole start-up sequence, the window loop and the exit. Returns the
// exit code.
int run_app(int argc, char** argv);

}  // namespace suiheng::app
