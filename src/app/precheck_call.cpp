// The pre-import check as the record pushed into the page, each file with its recognition
// explanation for the verdict card.

#include "analysis/explain.h"
#include "app/app_webview.h"
#include "intake/precheck.h"

namespace suiheng::app {

nlohmann::json precheck_json(const std::vector<std::string>& paths) {
    nlohmann::json out = nlohmann::json::parse(intake::to_json(intake::precheck(paths)));
    const templates::Library lib = templates::active_library().lib;
    if (out.contains("items") && out["items"].is_array()) {
        for (nlohmann::json& item : out["items"]) {
            try {
                if (item.value("verdict", std::string()) != "bad") {
                    item["explain"] = analysis::explanation_json(analysis::explain_file(item.value("path", std::string()), lib));
                }
            } catch (...) {
                // A file that cannot be explained keeps its verdict.
            }
        }
    }
    return out;
}

}  // namespace suiheng::app
