// Start-up of the desktop program, in a fixed order: console, component, diagnostics, single
// instance, run folder and home page, window, purge of old reports, window loop, exit line.

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>

#include "analysis/history_hook.h"
#include "app/app_webview.h"
#include "history/store.h"
#include "platform/console.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/single_instance.h"
#include "platform/webview.h"
#include "templates/templates.h"

namespace suiheng::app {
namespace {

std::mutex g_window_mutex;
std::shared_ptr<platform::Window> g_window;  // for the single-instance listener

void exit_line() { _log("=== 正常退出 pid=" + std::to_string(getpid()) + " ==="); }

// Shows a start-up message (or writes it to the console without a display), logs the exit line
// and ends the process with code 1.
[[noreturn]] void _fatal(const std::string& title, const std::string& msg) {
    // The owner may close the box unread; the log keeps what it said (once logging is on).
    _log("!! " + title + "\n" + msg);
    if (!platform::show_error_box(title, msg)) {
        platform::console_line(title);
        platform::console_line(msg);
    }
    exit_line();
    std::_Exit(1);
}

std::filesystem::path _write_home(const std::string& html) {
    std::string last_error;
    std::optional<std::filesystem::path> home = write_home_into(run_folder_candidates(getpid()), html, last_error);
    if (!home) {
        _fatal(STARTUP_TITLE, startup_message(2, last_error));
    }
    return *home;
}

#ifdef SUIHENG_TEST_HOOKS
// Test runs: SUIHENG_TEST_OPEN_LIST names a file whose lines are the paths the open dialog
// "chooses" (read at every opening; an empty file is a cancel).
void install_test_dialog() {
    const char* list = std::getenv("SUIHENG_TEST_OPEN_LIST");
    if (list == nullptr || *list == '\0') {
        return;
    }
    std::string file = list;
    platform::set_open_dialog_provider([file]() -> std::optional<std::vector<std::string>> {
        std::ifstream in(file);
        std::vector<std::string> paths;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) {
                paths.push_back(line);
            }
        }
        if (paths.empty()) {
            return std::nullopt;
        }
        return paths;
    });
}
#endif

}  // namespace

int run_app(int argc, char** argv) {
    // 1-2. Console writes never fail; the download mark goes before any component is loaded
    // (Windows; Linux has none).
    platform::harden_stdio();
    const int unblocked = platform::unblock_self();

    bool automation = false;
#ifdef SUIHENG_TEST_HOOKS
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--automation") {
            automation = true;
        }
    }
    install_test_dialog();
#endif

    // 3. The window component.
    std::string gui_error;
    if (!platform::init_gui(argc, argv, gui_error)) {
        _fatal(STARTUP_TITLE, startup_message(1, gui_error));
    }

    // 4. Diagnostics.
    setup_diagnostics(log_dir());
    _log("下载标记：去除了 " + std::to_string(unblocked) + " 个文件的标记");
    templates::set_default_store_path(template_store_path());

    // 5. One instance per user: a second start hands the first window back and leaves.
    platform::InstanceGuard guard = platform::acquire_single_instance(APP_NAME, [] {
        std::shared_ptr<platform::Window> w;
        {
            std::lock_guard lock(g_window_mutex);
            w = g_window;
        }
        if (w) {
            w->present();
        }
        _log("再次启动的请求：已把窗口带到前台");
    });
    if (guard.state == platform::InstanceState::AlreadyRunning) {
        _log("已有实例在运行，本次启动退出（已尝试把原窗口带到前台）");
        return 0;
    }
    if (guard.state == platform::InstanceState::Failed) {
        try {
            throw std::runtime_error(guard.error);
        } catch (...) {
            _log("单实例检查失败，继续启动（不因为这个挡住老板）", std::current_exception());
        }
    }

    // 6. Run folders of earlier processes.
    std::vector<std::filesystem::path> candidates = run_folder_candidates(getpid());
    cleanup_stale_runs(candidates.front().parent_path(), candidates.front(), std::chrono::seconds(STALE_RUN_SECONDS));

    // 7-9. Host object, home page, logo.
    // Lives until the process ends: detached threads of an import may outlive the window loop.
    Api& api = *new Api();
    analysis::set_history_db(history::default_db_path());
    api.home_path = _write_home(_home_html());
    copy_logo(api.home_path.parent_path());

    // 10-12. Window, purge, loop.
    try {
        platform::WindowOptions opt;
        opt.title = APP_NAME;
        opt.url = _file_url(api.home_path);
        opt.automation = automation;
#ifdef SUIHENG_TEST_HOOKS
        // Start-up timing: report when the home page has loaded and close again.
        if (const char* mark = std::getenv("SUIHENG_EXIT_ON_LOAD"); mark != nullptr && *mark == '1') {
            opt.on_first_load = [&api] {
                platform::console_line("home-loaded");
                api.window->destroy();
            };
        }
#endif
        api.window = platform::create_window(opt, api.operations());
        {
            std::lock_guard lock(g_window_mutex);
            g_window = api.window;
        }
        try {
            int purged = analysis::purge_temp_reports();
            if (purged > 0) {
                platform::console_line("已清理 " + std::to_string(purged) + " 份过期临时报告");
            }
        } catch (...) {
        }
        platform::run(*api.window);
    } catch (...) {
        std::exception_ptr exc = std::current_exception();
        _log("!! 窗口循环异常结束", exc);
        std::string details;
        try {
            std::rethrow_exception(exc);
        } catch (const std::exception& e) {
            details = e.what();
        } catch (...) {
            details = "未知错误";
        }
        // The window never showed the home page: its run folder goes now rather than in an hour.
        std::error_code ec;
        std::filesystem::remove_all(api.home_path.parent_path(), ec);
        _fatal(STARTUP_TITLE, startup_message(3, details));
    }
    // 13.
    exit_line();
    return 0;
}

}  // namespace suiheng::app
