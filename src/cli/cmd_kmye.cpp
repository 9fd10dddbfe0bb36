// suiheng-cli kmye FILE: the account-balance report of a workbook's first sheet, written as
// "穗衡_科目余额表版.html" beside the file; prints the account map and the page's path.

#include <cstdio>

#include "cli/commands.h"
#include "reports/report_from_kmye.h"

namespace suiheng::cli {
namespace {

int run_kmye(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fputs("用法: suiheng-cli kmye FILE（科目余额表 .xlsx/.xls）\n", stderr);
        return 2;
    }
    reports::kmye::MainResult r = reports::kmye::main(args[0]);
    if (r.path.empty()) {
        write_error(r.error);
        return 1;
    }
    return 0;
}

const bool registered = register_command("kmye", run_kmye, "kmye FILE      科目余额表 → 穗衡_科目余额表版.html");

}  // namespace
}  // namespace suiheng::cli
