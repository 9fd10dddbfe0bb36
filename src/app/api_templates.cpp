// Recognition templates: host operations offered to page script. The work and the texts live in
// analysis/template_ops; this file only connects them to the window's dialogs and navigation.

#include "analysis/template_ops.h"
#include "app/app_webview.h"

namespace suiheng::app {
namespace {

const nlohmann::json& arg(const nlohmann::json& args, std::size_t i) {
    static const nlohmann::json none;
    return args.is_array() && i < args.size() ? args[i] : none;
}

// Argument i as text; anything other than a JSON string gives an empty string.
std::string text_arg(const nlohmann::json& args, std::size_t i) {
    const nlohmann::json& v = arg(args, i);
    return v.is_string() ? v.get<std::string>() : std::string();
}

// Argument i as a list of paths that keeps only non-empty strings: ["a.xlsx", 3, "", "b.xlsx"]
// gives a.xlsx and b.xlsx, and a non-array gives an empty list.
std::vector<std::string> paths_arg(const nlohmann::json& args, std::size_t i) {
    std::vector<std::string> out;
    const nlohmann::json& v = arg(args, i);
    if (v.is_array()) {
        for (const nlohmann::json& p : v) {
            if (p.is_string() && !p.get<std::string>().empty()) {
                out.push_back(p.get<std::string>());
            }
        }
    }
    return out;
}

// The single filter offered by both the export dialog and the import dialog.
const platform::FileFilter TEMPLATE_FILES{"穗衡识别模板 (*.json)", {"*.json"}};

}  // namespace

void Api::add_template_operations(platform::HostOperations& ops) {
    ops.emplace_back("templates_list", [](const nlohmann::json&) { return analysis::templates_list_record(); });
    ops.emplace_back("templates_delete", [](const nlohmann::json& args) {
        nlohmann::json r = analysis::templates_delete_record(args);
        // Logs either the deletion or the failure with the record's err text; the record itself
        // goes back unchanged.
        _log(r.value("ok", false) ? "已删除识别模板" : "!! 删除识别模板失败: " + r.value("err", std::string()));
        return r;
    });
    ops.emplace_back("templates_export", [this](const nlohmann::json&) -> nlohmann::json {
        // Without a window no dialog can open, so the page gets err instead.
        if (!window) {
            return {{"ok", false}, {"err", "窗口尚未就绪"}};
        }
        std::optional<std::string> chosen = window->save_dialog("穗衡识别模板.json", TEMPLATE_FILES);
        // A dismissed dialog (nullopt or an empty choice) answers with cancel, which tplExport
        // passes over silently.
        if (!chosen || chosen->empty()) {
            return {{"ok", false}, {"cancel", true}};
        }
        return analysis::templates_export_record(*chosen);
    });
    ops.emplace_back("templates_import", [this](const nlohmann::json&) -> nlohmann::json {
        if (!window) {
            return {{"ok", false}, {"err", "窗口尚未就绪"}};
        }
        std::optional<std::vector<std::string>> chosen = window->open_dialog(false, {TEMPLATE_FILES});
        if (!chosen || chosen->empty()) {
            return {{"ok", false}, {"cancel", true}};
        }
        // Only the first chosen file is imported.
        nlohmann::json r = analysis::templates_import_record(chosen->front());
        // Logs msg when the record has one, otherwise err, otherwise an empty text.
        _log("导入识别模板: " + r.value("msg", r.value("err", std::string())));
        return r;
    });
    // Opens the correction page for one sheet of a report's workbook.
    ops.emplace_back("templates_correct", [this](const nlohmann::json& args) -> nlohmann::json {
        // Any failure becomes err, holding at most 100 characters of its message.
        try {
            std::vector<std::string> paths;
            if (std::optional<std::vector<std::string>> p = pending()) {
                paths = *p;
            }
            const std::string file = text_arg(args, 0);
            // The re-analysis list is the last pick when it contains this file, else this file
            // alone: with a and b pending, file b keeps both, while file c gives just c.
            if (std::find(paths.begin(), paths.end(), file) == paths.end()) {
                paths = {file};
            }
            // Argument 1 is the sheet, which tplFix passes as the explanation's name.
            std::string page = analysis::write_correction_page(file, text_arg(args, 1), paths);
            if (window) {
                window->load_url(_file_url(page));
            }
            return {{"ok", true}};
        } catch (...) {
            return {{"ok", false}, {"err", cut_chars(failure_text(std::current_exception()), 100)}};
        }
    });
    // Saves the correction, then analyses the same files again and shows the new report.
    ops.emplace_back("templates_save", [this](const nlohmann::json& args) -> nlohmann::json {
        nlohmann::json r = analysis::templates_save_record(args);
        // A refused save goes back as is, and nothing is analysed again.
        if (!r.value("ok", false)) {
            return r;
        }
        _log("已保存识别模板 " + r.value("id", std::string()));
        std::vector<std::string> paths = paths_arg(args, 1);
        // Without paths the save on its own is the whole result.
        if (paths.empty()) {
            return r;
        }
        try {
            // No progress log is passed, so nothing is pushed to the page while this runs.
            analysis::AnalysisResult res = analyze(paths, nullptr);
            if (res.path && window) {
                window->load_url(_file_url(*res.path));
            }
            // type is empty when the analysis names none.
            r["type"] = res.type.value_or("");
        } catch (...) {
            // A failed re-analysis leaves ok true because the template is already saved; msg tells
            // the page that the new report did not come.
            r["msg"] = "重新分析没有完成：" + cut_chars(failure_text(std::current_exception()), 60);
        }
        return r;
    });
}

}  // namespace suiheng::app
