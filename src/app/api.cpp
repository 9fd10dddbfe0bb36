// The host object: choosing files, the pre-import check on its own thread, the analysis under a
// supervisor with a time-out, progress pushed into the page, and navigation.

#include <fstream>
#include <future>
#include <thread>

#include "app/app_webview.h"
#include "base/file_io.h"
#include "base/fs_path.h"
#include "platform/script_text.h"

namespace suiheng::app {
namespace {

// What one run's worker hands to its supervisor; read only after the worker has finished.
struct RunResult {
    std::optional<std::string> path;
    std::optional<std::string> type;
    std::optional<std::string> error;
    // Fulfilled last on both the success and the failure path, so the supervisor reads path, type
    // and error only after the worker has written them.
    std::promise<void> finished;
};

// Joins the file names with " | ", e.g. "a.xls | b.csv". Used in the time-out log line.
std::string base_names(const std::vector<std::string>& paths) {
    std::string out;
    for (const auto& p : paths) {
        if (!out.empty()) {
            out += " | ";
        }
        out += utf8_filename(p);
    }
    return out;
}

}  // namespace

// Turns any exception into text, with a fixed message for exceptions not derived from
// std::exception.
std::string failure_text(std::exception_ptr exc) {
    try {
        std::rethrow_exception(exc);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "未知错误";
    }
}

// The analysis and precheck functions are held as members, and supervise and preflight call
// through them.
Api::Api() : analyze(analysis::analyze_many), precheck(precheck_json) {}

// Returns a copy taken under the lock, because pick writes the pending list from the host side.
std::optional<std::vector<std::string>> Api::pending() const {
    std::lock_guard lock(mutex_);
    return _pending;
}

// Failures to reach the page are swallowed, so progress lines sent from worker threads never
// throw.
void Api::push(std::string_view function, const nlohmann::json& argument) {
    try {
        if (window) {
            window->run_script(platform::script_call(function, argument));
        }
    } catch (...) {
    }
}

void Api::progress(const std::string& line) { push("importProgress", line); }

nlohmann::json Api::pick() {
    std::optional<std::vector<std::string>> chosen;
    try {
        if (!window) {
            throw std::runtime_error("窗口尚未就绪");
        }
        chosen = window->open_dialog(true, {{"表格文件 (*.xls;*.xlsx;*.csv)", {"*.xls", "*.xlsx", "*.csv"}},
                                            {"所有文件 (*.*)", {"*.*"}}});
    } catch (const std::exception& e) {
        return {{"ok", false}, {"err", e.what()}};
    }
    // A closed dialog or an empty choice returns a cancel record and leaves the earlier pending
    // files as they were.
    if (!chosen || chosen->empty()) {
        return {{"ok", false}, {"cancel", true}};
    }
    std::vector<std::string> paths = *chosen;
    // The check runs on its own thread and answers through showPrecheck. The chosen files become
    // the pending set for run_import.
    spawn_thread("preflight", [this, paths] { preflight(paths); });
    {
        std::lock_guard lock(mutex_);
        _pending = paths;
    }
    return {{"ok", true}, {"precheck", true}, {"files", paths.size()}};
}

void Api::preflight(const std::vector<std::string>& paths) {
    nlohmann::json result;
    try {
        result = precheck(paths);
    } catch (...) {
        // Errors are cut to 80 characters before the page shows them.
        result = {{"ok", false}, {"err", cut_chars(failure_text(std::current_exception()), 80)}};
    }
    push("showPrecheck", result);
}

nlohmann::json Api::run_import() {
    std::vector<std::string> paths;
    {
        std::lock_guard lock(mutex_);
        // The pending list is copied, not cleared, so the same files can be analysed again.
        if (_pending) {
            paths = *_pending;
        }
    }
    if (paths.empty()) {
        return {{"ok", false}, {"err", "没有待分析的文件，请重新选择"}};
    }
    spawn_thread("supervise", [this, paths] { supervise(paths); });
    return {{"ok", true}, {"async", true}, {"files", paths.size()}};
}

void Api::supervise(const std::vector<std::string>& paths) {
    // The result lives in a shared object, so a worker that runs past the time-out still has a
    // live place to write.
    auto run = std::make_shared<RunResult>();
    std::future<void> finished = run->finished.get_future();
    // The function is copied for this run, so the worker uses the one that was current when the
    // run started.
    AnalyzeFn fn = analyze;
    spawn_thread("work", [this, run, paths, fn] {
        _log("开始分析 " + std::to_string(paths.size()) + " 个文件");
        try {
            analysis::AnalysisResult r = fn(paths, [this](const std::string& line) { progress(line); });
            run->path = r.path;
            run->type = r.type;
            _log("分析完成: " + (r.type && !r.type->empty() ? *r.type : std::string("无")));
        } catch (...) {
            run->error = cut_chars(failure_text(std::current_exception()), 100);
            _log("!! 分析失败", std::current_exception());
        }
        run->finished.set_value();
    });
    // On time-out the worker is left running. The page gets a __HANG__ line, hang_pause gives it
    // time to show, and then the window goes home.
    if (finished.wait_for(analyze_timeout) != std::future_status::ready) {
        // The limit in whole seconds, e.g. 180 for a three-minute time-out.
        int limit = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(analyze_timeout).count());
        _log("!! 分析超时 " + std::to_string(limit) + " 秒仍未返回，已中止。文件: " + base_names(paths));
        progress("__HANG__处理超过 " + std::to_string(limit) + " 秒仍未完成，已中止");
        std::this_thread::sleep_for(hang_pause);
        go_home();
        return;
    }
    if (run->error) {
        progress("__FAIL__" + *run->error);
    } else if (!run->path || run->path->empty()) {
        progress("__FAIL__这些文件都读不出内容");
    } else {
        std::filesystem::path shown;
        try {
            // When page_for_window throws, the run is reported as a failure and the window is not
            // navigated.
            shown = page_for_window(*run->path, home_path.parent_path());
        } catch (...) {
            _log("!! 报告不在本人独用的文件夹里", std::current_exception());
            progress("__FAIL__" + cut_chars(failure_text(std::current_exception()), 100));
            return;
        }
        // The __DONE__ line carries the detected type, or a generic label when there is none.
        progress("__DONE__" + (run->type && !run->type->empty() ? *run->type : std::string("识别结果")));
        if (window) {
            window->load_url(_file_url(shown));
        }
    }
}

// The home page is rewritten first. Write errors are ignored, and the existing file is still
// loaded.
void Api::go_home() {
    if (!home_path.empty()) {
        try {
            write_file_whole(home_path, _home_html());
        } catch (...) {
        }
    }
    if (window && !home_path.empty()) {
        window->load_url(_file_url(home_path));
    }
}

nlohmann::json Api::quit_app() {
    // The shared pointer is copied so the window stays alive inside the detached thread after this
    // call returns.
    std::shared_ptr<platform::Window> w = window;
    std::thread([w] {
        // Let the answer reach the page before the window goes.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        try {
            if (!w) {
                throw std::runtime_error("no window");
            }
            w->destroy();
        } catch (...) {
            // When there is no window, or destroying it throws, the process exits at once.
            std::_Exit(0);
        }
    }).detach();
    return {{"ok", true}};
}

// Each operation captures `this`, so the Api must outlive the returned list.
platform::HostOperations Api::operations() {
    platform::HostOperations ops{
        {"pick", [this](const nlohmann::json&) { return pick(); }},
        {"run_import", [this](const nlohmann::json&) { return run_import(); }},
        {"go_home",
         [this](const nlohmann::json&) {
             go_home();
             return nlohmann::json();
         }},
        {"quit_app", [this](const nlohmann::json&) { return quit_app(); }},
    };
    add_export_operations(ops);
    add_erp_operations(ops);
    add_history_operations(ops);
    add_template_operations(ops);
    return ops;
}

}  // namespace suiheng::app
