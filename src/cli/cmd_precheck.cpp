// suiheng-cli precheck FILE...: the pre-import check of the given files as UTF-8 JSON.

#include <cstdio>

#include "cli/commands.h"
#include "intake/precheck.h"

namespace suiheng::cli {
namespace {

int run_precheck(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fputs("用法: suiheng-cli precheck FILE...\n", stderr);
        return 2;
    }
    write_out(intake::to_json(intake::precheck(args)) + "\n");
    return 0;
}

const bool registered = register_command("precheck", run_precheck, "precheck FILE...    导入前检查（JSON）");

}  // namespace
}  // namespace suiheng::cli
