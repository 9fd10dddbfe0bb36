// Table export and feature requests: host operations offered to page script.

#include <filesystem>

#include "analysis/export_excel.h"
#include "analysis/feedback.h"
#include "app/app_webview.h"
#include "base/fs_path.h"

namespace suiheng::app {
namespace {

// The positional argument `i`, null when the page left it out.
const nlohmann::json& arg(const nlohmann::json& args, std::size_t i) {
    static const nlohmann::json none;
    return args.is_array() && i < args.size() ? args[i] : none;
}

// A null argument stays absent. Strings come back as they are; other values come back as compact
// JSON text, e.g. 5 gives "5", with invalid UTF-8 replaced.
std::optional<std::string> text_arg(const nlohmann::json& args, std::size_t i) {
    const nlohmann::json& v = arg(args, i);
    if (v.is_null()) {
        return std::nullopt;
    }
    return v.is_string() ? v.get<std::string>() : v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json export_excel(platform::Window* window, const nlohmann::json& tables_arg) {
    // An empty table list returns before any dialog opens.
    std::vector<analysis::ExportTable> tables = analysis::export_tables_from_json(tables_arg);
    if (tables.empty()) {
        return {{"ok", false}, {"msg", "这个页面没有可导出的表格"}};
    }
    std::optional<std::string> chosen;
    try {
        if (window == nullptr) {
            throw std::runtime_error("窗口尚未就绪");
        }
        chosen = window->save_dialog("穗衡_导出.xlsx", {"Excel 工作簿 (*.xlsx)", {"*.xlsx"}});
    } catch (...) {
        // Errors from a missing window or from the dialog are cut to 60 characters.
        return {{"ok", false}, {"msg", "打开保存对话框失败：" + cut_chars(failure_text(std::current_exception()), 60)}};
    }
    if (!chosen || chosen->empty()) {
        return {{"ok", false}, {"cancel", true}};
    }
    // export_path may adjust the chosen path, and the adjusted path is the one written and
    // returned.
    std::string path = analysis::export_path(*chosen);
    std::optional<std::string> error;
    try {
        // write_export_workbook reports failure by returning text. A thrown exception is turned
        // into the same kind of text, so both take one path below.
        error = analysis::write_export_workbook(tables, path);
    } catch (...) {
        error = failure_text(std::current_exception());
    }
    if (error) {
        // The full error goes to the log; the page gets only the first 80 characters.
        _log("!! 导出失败: " + *error);
        return {{"ok", false}, {"msg", "导出失败：" + cut_chars(*error, 80)}};
    }
    return {{"ok", true}, {"path", path}, {"sheets", tables.size()}};
}

// Shows the folder of a file the export just wrote in the desktop's file manager.
nlohmann::json open_folder(const std::function<bool(const std::string&)>& opener, const std::optional<std::string>& file) {
    if (!file || file->empty()) {
        return {{"ok", false}, {"msg", "没有可打开的文件夹"}};
    }
    // The folder is the parent of the given file. A path with no parent gives an empty path, which
    // is refused below.
    std::filesystem::path dir = path_from_utf8(*file).parent_path();
    // The error-code overload keeps is_directory from throwing on paths that cannot be checked.
    std::error_code ec;
    if (dir.empty() || !std::filesystem::is_directory(dir, ec)) {
        return {{"ok", false}, {"msg", "文件夹已不存在：" + path_to_utf8(dir)}};
    }
    bool opened = false;
    try {
        // An empty opener counts as not opened. The opener receives a file URL of the folder.
        opened = opener && opener(_file_url(dir));
    } catch (...) {
        opened = false;
    }
    if (!opened) {
        // When opening fails, the message still gives the folder path so the user can find the
        // file by hand.
        return {{"ok", false}, {"msg", "打不开文件管理器，文件在：" + path_to_utf8(dir)}};
    }
    return {{"ok", true}};
}

}  // namespace

void Api::add_export_operations(platform::HostOperations& ops) {
    ops.emplace_back("export_excel",
                     [this](const nlohmann::json& args) { return export_excel(window.get(), arg(args, 0)); });
    ops.emplace_back("open_folder",
                     [this](const nlohmann::json& args) { return open_folder(opener, text_arg(args, 0)); });
    ops.emplace_back("feedback_send", [this](const nlohmann::json& args) -> nlohmann::json {
        try {
            std::string why;
            nlohmann::json r = analysis::feedback_send(
                text_arg(args, 0), text_arg(args, 1), text_arg(args, 2), analysis::feedback_settings(),
                analysis::machine_identifier(), opener, std::chrono::seconds(analysis::FEEDBACK_TIMEOUT_SECONDS), &why);
            // `why` is filled when the feedback service could not be used and mail was used
            // instead. Here it is only logged.
            if (!why.empty()) {
                _log("反馈服务不可用，改用邮件: " + why);
            }
            return r;
        } catch (...) {
            // On any exception the page is told to send the text by mail to the configured
            // address.
            _log("!! 反馈发送失败", std::current_exception());
            std::string mail = analysis::feedback_settings().email;
            return {{"ok", false}, {"mail", mail}, {"msg", "没发出去。你写的内容还在，请复制后发邮件到 " + mail}};
        }
    });
    ops.emplace_back("feedback_contact", [](const nlohmann::json&) -> nlohmann::json {
        // Returns only the contact address and the name from the settings.
        analysis::FeedbackSettings s = analysis::feedback_settings();
        return {{"email", s.email}, {"name", s.name}};
    });
}

}  // namespace suiheng::app
