// The ERP connection wizard: host operations offered to page script. The work and the error texts
// live in analysis/erp_wizard; this file only connects them to the window and the console.

#include "analysis/erp_wizard.h"
#include "app/app_webview.h"
#include "platform/console.h"

namespace suiheng::app {

void Api::add_erp_operations(platform::HostOperations& ops) {
    ops.emplace_back("erp_profiles", [](const nlohmann::json&) { return analysis::erp_profiles_record(); });
    ops.emplace_back("erp_scan", [](const nlohmann::json&) { return analysis::erp_scan_record(); });
    ops.emplace_back("erp_databases", [](const nlohmann::json& args) { return analysis::erp_databases_record(args); });
    ops.emplace_back("erp_connect", [this](const nlohmann::json& args) {
        _log("ERP 连接分析开始");
        nlohmann::json r = analysis::erp_connect_record(
            args, [](const std::string& line) { platform::console_line(line); },
            [this](const std::string& path) {
                if (!window) {
                    throw std::runtime_error("窗口尚未就绪");
                }
                window->load_url(_file_url(page_for_window(path, home_path.parent_path())));
            });
        _log(r.value("ok", false) ? "ERP 分析完成: " + r.value("type", std::string())
                                  : "!! ERP 分析失败: " + r.value("err", std::string()));
        return r;
    });
}

}  // namespace suiheng::app
