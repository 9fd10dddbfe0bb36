// suiheng-cli erp --profile KEY --server S [--database D] [--user U] [--trusted] [--year Y]
// [--period P]: reads an ERP database through its profile and writes the report, progress on
// stdout. The password comes from SUIH_DB_PASSWORD or a prompt without echo, never from the
// command line, where other users of the machine could read it.


#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "analysis/history_hook.h"
#include "analysis/sources.h"
#include "cli/commands.h"
#include "history/store.h"
#include "platform/console.h"

namespace suiheng::cli {
namespace {

const char* const USAGE =
    "用法: suiheng-cli erp --profile KEY --server S [--database D] [--user U] [--trusted] [--year Y] [--period P]\n"
    "密码从环境变量 SUIH_DB_PASSWORD 读取，未设置时在终端提示输入（不回显）。\n";

int run_erp(const std::vector<std::string>& args) {
    std::string profile;
    std::string server;
    std::optional<std::string> database;
    std::optional<std::string> user;
    bool trusted = false;
    analysis::QueryParams params;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                return std::nullopt;
            }
            return args[++i];
        };
        std::optional<std::string> v;
        if (a == "--trusted") {
            trusted = true;
            continue;
        }
        if (a == "--password") {
            std::fputs("⚠ 不接受命令行密码：请用环境变量 SUIH_DB_PASSWORD 或终端提示输入\n", stderr);
            return 2;
        }
        if (a != "--profile" && a != "--server" && a != "--database" && a != "--user" && a != "--year" &&
            a != "--period") {
            std::fputs(USAGE, stderr);
            return 2;
        }
        if (!(v = value())) {
            std::fputs(USAGE, stderr);
            return 2;
        }
        if (a == "--profile") {
            profile = *v;
        } else if (a == "--server") {
            server = *v;
        } else if (a == "--database") {
            database = *v;
        } else if (a == "--user") {
            user = *v;
        } else {
            // Given as typed; a value that is not a whole number makes its query fail.
            params[a.substr(2)] = Cell::text(*v);
        }
    }
    if (profile.empty() || server.empty()) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    std::optional<std::string> password;
    if (!trusted) {
        if (const char* env = std::getenv("SUIH_DB_PASSWORD")) {
            password = env;
        } else {
            password = platform::read_secret_line("数据库密码: ");
        }
    }
    ProgressLog log = [](const std::string& line) { write_line(line); };
    analysis::AnalysisResult result;
    try {
        analysis::set_history_db(history::default_db_path());
        result = analysis::analyze_db(profile, server, database, user, password, std::nullopt, trusted, params, log);
    } catch (const std::exception& e) {
        if (password) {
            intake::wipe(*password);
        }
        write_error(e.what());
        return 1;
    }
    if (password) {
        intake::wipe(*password);
    }
    if (!result.path) {
        std::fputs("⚠ 没有生成报告\n", stderr);
        return 1;
    }
    write_line("报告：" + *result.path);
    write_line("类型：" + result.type.value_or("识别结果"));
    return 0;
}

const bool registered = register_command("erp", run_erp,
                                         "erp --profile KEY --server S [--database D] [--user U] [--trusted] "
                                         "[--year Y] [--period P]   从 ERP 数据库生成报告");

}  // namespace
}  // namespace suiheng::cli
