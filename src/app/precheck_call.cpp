// The pre-import check as the record pushed into the page.

#include "app/app_webview.h"

namespace suiheng::app {

// PRECHECK-WIRING: replace with intake::precheck once src/intake/precheck.h exists.
nlohmann::json precheck_json(const std::vector<std::string>& paths) {
    throw std::runtime_error("导入前检查尚未接入");
}

}  // namespace suiheng::app
