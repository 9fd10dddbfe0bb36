// suiheng-cli analyze FILE...: the whole import as the desktop program runs it, progress on stdout.

#include <cstdio>
#include <exception>

#include "analysis/history_hook.h"
#include "analysis/router.h"
#include "cli/commands.h"
#include "history/store.h"
#include "templates/templates.h"

namespace suiheng::cli {
namespace {

// Options may come anywhere among the file names. --no-templates takes effect at once through a
// global switch, before any file is read. The exit code is 2 when no file is named, 1 when
// analysis throws or gives no report, and 0 otherwise.
int run_analyze(const std::vector<std::string>& given) {
    // Every import is remembered in the local history unless the caller says otherwise.
    std::vector<std::string> args;
    bool history = true;
    for (const std::string& a : given) {
        if (a == "--no-history") {
            history = false;
        } else if (a == "--no-templates") {
            templates::set_ignored(true);
        } else {
            args.push_back(a);
        }
    }
    if (args.empty()) {
        std::fputs("用法: suiheng-cli analyze [--no-history] [--no-templates] FILE...\n", stderr);
        return 2;
    }
    // With --no-history, nullopt is passed, so no history database is named.
    analysis::set_history_db(history ? history::default_db_path() : std::nullopt);
    ProgressLog log = [](const std::string& line) { write_line(line); };
    analysis::AnalysisResult result;
    try {
        // A single file goes through analyze and several go through analyze_many; both give one
        // result.
        result = args.size() == 1 ? analysis::analyze(args[0], log) : analysis::analyze_many(args, log);
    } catch (const std::exception& e) {
        write_error(std::string("分析失败：") + e.what());
        return 1;
    }
    if (!result.path) {
        std::fputs("⚠ 没有生成报告：所选文件都读不出内容\n", stderr);
        return 1;
    }
    write_line("报告：" + *result.path);
    write_line("类型：" + result.type.value_or("未识别"));
    return 0;
}

// Registration runs while this file's statics are initialised; the flag only gives the call a
// place to run.
const bool registered = register_command(
    "analyze", run_analyze,
    "analyze [--no-history] [--no-templates] FILE...   分析文件并生成报告（默认记入本机历史记录；--no-templates：不用保存的识别模板）");

}  // namespace
}  // namespace suiheng::cli
