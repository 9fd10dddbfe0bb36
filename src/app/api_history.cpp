// The import history: host operations behind the history page. They only convert between JSON
// and the history layer; pages are written into the temporary report folder and shown.

#include "analysis/history_hook.h"
#include "analysis/history_pages.h"
#include "analysis/output.h"
#include "app/app_webview.h"
#include "base/fs_path.h"
#include "base/paths.h"
#include "history/store.h"

namespace suiheng::app {
namespace {

// Argument i of a bridge call, or a null value when args is not an array or is too short, so a
// missing argument fails the callers' type checks instead of throwing.
const nlohmann::json& arg(const nlohmann::json& args, std::size_t i) {
    // Static so that the returned reference stays valid after the call returns.
    static const nlohmann::json none;
    return args.is_array() && i < args.size() ? args[i] : none;
}

// The failure shape of every history operation; openHistory in the home page shows msg whenever ok
// is false.
nlohmann::json fail(const std::string& msg) { return {{"ok", false}, {"msg", msg}}; }

// Opens the history database; on failure `error` says why in the owner's words.
history::Store::Opened open_store() {
    history::Store::Opened opened;
    // No database path means history is switched off; error then carries that message, and the
    // callers put it after their own "cannot open" prefix.
    std::optional<std::filesystem::path> path = analysis::history_db();
    if (!path) {
        opened.error = "历史记录已关闭";
        return opened;
    }
    return history::Store::open(*path);
}

}  // namespace

// Each operation opens the store afresh for its own call, and only show writes and loads the page.
void Api::add_history_operations(platform::HostOperations& ops) {
    // Writes the history page and shows it; `notice` goes on top of it.
    auto show = [this](const std::string& notice) -> nlohmann::json {
        history::Store::Opened opened = open_store();
        if (!opened.store) {
            return fail("打不开历史记录：" + opened.error);
        }
        // An empty notice falls back to the store's own notice, as on a plain history_show.
        std::string text = notice.empty() ? opened.notice : notice;
        std::string html = analysis::history_page(opened.store->list(), text);
        std::string path = analysis::write_page(path_to_utf8(ensure_temp_report_dir()), analysis::HISTORY_PAGE, html);
        // Without a window the page is still written and the call still reports ok.
        if (window) {
            window->load_url(_file_url(path));
        }
        return {{"ok", true}};
    };
    // A failure thrown by any operation is logged with its stack and reported as at most 60
    // characters of its message.
    auto guarded = [](auto&& body) -> nlohmann::json {
        try {
            return body();
        } catch (...) {
            _log("!! 历史记录操作失败", std::current_exception());
            return fail("操作失败：" + cut_chars(failure_text(std::current_exception()), 60));
        }
    };
    ops.emplace_back("history_show", [show, guarded](const nlohmann::json&) { return guarded([&] { return show(""); }); });
    ops.emplace_back("history_open", [this, guarded](const nlohmann::json& args) {
        return guarded([&]() -> nlohmann::json {
            const nlohmann::json& id = arg(args, 0);
            // A missing or non-integer id, such as "5" sent as text, is reported as no such
            // record.
            if (!id.is_number_integer()) {
                return fail("没有这条记录");
            }
            history::Store::Opened opened = open_store();
            if (!opened.store) {
                return fail("打不开历史记录：" + opened.error);
            }
            // nullopt when the stored import is gone or cannot be read back into a dashboard.
            std::optional<std::string> path = analysis::write_stored_dashboard(
                *opened.store, id.get<long long>(), path_to_utf8(ensure_temp_report_dir()));
            if (!path) {
                return fail("这条记录已不存在或无法读取");
            }
            if (window) {
                window->load_url(_file_url(*path));
            }
            return {{"ok", true}, {"path", *path}};
        });
    });
    ops.emplace_back("history_forget", [show, guarded](const nlohmann::json& args) {
        return guarded([&]() -> nlohmann::json {
            const nlohmann::json& id = arg(args, 0);
            // The store is opened before the id is checked, so with history off a bad id still
            // reports the open failure.
            history::Store::Opened opened = open_store();
            if (!opened.store) {
                return fail("打不开历史记录：" + opened.error);
            }
            if (!id.is_number_integer() || !opened.store->forget(id.get<long long>())) {
                return fail("没有这条记录");
            }
            // Releases this handle before show opens the store again to list what is left.
            opened.store.reset();
            return show("已忘掉这次导入。");
        });
    });
    ops.emplace_back("history_forget_company", [show, guarded](const nlohmann::json& args) {
        return guarded([&]() -> nlohmann::json {
            const nlohmann::json& key = arg(args, 0);
            history::Store::Opened opened = open_store();
            if (!opened.store) {
                return fail("打不开历史记录：" + opened.error);
            }
            // A non-string key counts as zero removed; otherwise n is the number of imports
            // forgotten, and 3 gives the notice "已忘掉这家公司的 3 次导入。".
            int n = key.is_string() ? opened.store->forget_company(key.get<std::string>()) : 0;
            if (n == 0) {
                return fail("没有这家公司的记录");
            }
            opened.store.reset();
            return show("已忘掉这家公司的 " + std::to_string(n) + " 次导入。");
        });
    });
}

}  // namespace suiheng::app
