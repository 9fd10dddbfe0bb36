// The pre-import check as the record pushed into the page.

#include "app/app_webview.h"
#include "intake/precheck.h"

namespace suiheng::app {

nlohmann::json precheck_json(const std::vector<std::string>& paths) {
    return nlohmann::json::parse(intake::to_json(intake::precheck(paths)));
}

}  // namespace suiheng::app
