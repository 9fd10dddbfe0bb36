// suiheng-cli insights [D.json]: the rule base over a saved dashboard data record; prints the
// findings and writes them to "insights.json" in the working folder.

#include <cstdio>

#include "cli/commands.h"
#include "dashboard/insight_engine.h"

namespace suiheng::cli {
namespace {

int run_insights(const std::vector<std::string>& args) {
    if (args.size() > 1) {
        std::fputs("用法: suiheng-cli insights [dashboard_data.json]\n", stderr);
        return 2;
    }
    dashboard::insight::RunResult r = args.empty() ? dashboard::insight::run() : dashboard::insight::run(args[0]);
    if (!r.error.empty()) {
        write_error(r.error);
        return 1;
    }
    return 0;
}

const bool registered = register_command("insights", run_insights, "insights [D.json]  经营体检结论 → insights.json");

}  // namespace
}  // namespace suiheng::cli
