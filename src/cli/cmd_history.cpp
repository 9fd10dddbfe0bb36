// suiheng-cli history list | show ID | open ID | forget ID: the local import history.

#include <cstdio>
#include <string>

#include "analysis/history_pages.h"
#include "base/fs_path.h"
#include "base/paths.h"
#include "cli/commands.h"
#include "dashboard/report_changes.h"
#include "history/store.h"
#include "report_kit/report_ui.h"

namespace suiheng::cli {
namespace {

constexpr const char* USAGE = "用法: suiheng-cli history list | show ID | open ID | forget ID\n";

// Accepts only 1 to 18 decimal digits, so "+5", "-1" and "" give nullopt and then the usage text.
// Eighteen digits stay below the largest long long, so stoll cannot go out of range.
std::optional<long long> parse_id(const std::string& s) {
    if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoll(s);
}

// From 1 MiB upward the size is shown in MB with one decimal. Below that it rounds up to whole KB:
// 1 byte shows "1 KB", 1536 bytes "2 KB" and 0 bytes "0 KB".
std::string size_text(std::uintmax_t n) {
    return n >= 1024 * 1024 ? report_kit::fixed(static_cast<double>(n) / (1024.0 * 1024.0), 1) + " MB"
                            : std::to_string((n + 1023) / 1024) + " KB";
}

// Exit codes: 2 for a usage error, 1 for closed history, a store that cannot be opened or a
// missing record, and 0 for success. The store is opened before the sub-command is checked, so
// those errors show up first.
int run_history(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    std::optional<std::filesystem::path> path = history::default_db_path();
    if (!path) {
        std::fputs("历史记录已关闭（SUIH_HISTORY_DB=off）\n", stderr);
        return 1;
    }
    history::Store::Opened opened = history::Store::open(*path);
    // A store can open with a notice; the notice is printed whether or not the open worked.
    if (!opened.notice.empty()) {
        std::fprintf(stderr, "⚠ %s\n", opened.notice.c_str());
    }
    if (!opened.store) {
        std::fprintf(stderr, "⚠ 打不开历史记录：%s\n", opened.error.c_str());
        return 1;
    }
    history::Store& store = *opened.store;
    const std::string& cmd = args[0];
    // "list" takes no argument; "list 5" falls through to the ID check below and gets the usage
    // text.
    if (cmd == "list" && args.size() == 1) {
        std::vector<history::Entry> entries = store.list();
        if (entries.empty()) {
            write_out("（还没有导入记录）\n");
            return 0;
        }
        std::string out;
        for (const history::Entry& e : entries) {
            out += std::to_string(e.id) + "\t" + e.company + "\t" + e.period + "\t" + e.imported_at + "\t" +
                   std::to_string(e.files.size()) + " 个文件\n";
        }
        write_out(out);
        return 0;
    }
    // show, open and forget each need exactly one valid ID; anything else gets the usage text.
    std::optional<long long> id = args.size() == 2 ? parse_id(args[1]) : std::nullopt;
    if (!id || (cmd != "show" && cmd != "open" && cmd != "forget")) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    if (cmd == "forget") {
        if (!store.forget(*id)) {
            std::fprintf(stderr, "没有编号为 %lld 的记录\n", *id);
            return 1;
        }
        write_out("已忘掉记录 " + std::to_string(*id) + "\n");
        return 0;
    }
    if (cmd == "open") {
        // A missing record and an unreadable one both come back as nullopt, so one message covers
        // both cases.
        std::optional<std::string> page =
            analysis::write_stored_dashboard(store, *id, path_to_utf8(ensure_temp_report_dir()));
        if (!page) {
            std::fprintf(stderr, "没有编号为 %lld 的记录，或记录无法读取\n", *id);
            return 1;
        }
        write_out("报告：" + *page + "\n");
        return 0;
    }
    // Only "show" is left by this point.
    std::optional<history::Entry> e = store.get(*id);
    if (!e) {
        std::fprintf(stderr, "没有编号为 %lld 的记录\n", *id);
        return 1;
    }
    std::string out = "编号：" + std::to_string(e->id) + "\n公司：" + e->company + "\n期间：" + e->period +
                      "\n导入时间：" + e->imported_at + "\n文件：\n";
    for (const history::FileFact& f : e->files) {
        out += "  " + f.name + "  " + size_text(f.size) + "  SHA-256 " + f.sha256 + "\n";
    }
    out += "数字：\n" + e->figures + "\n";
    write_out(out);
    return 0;
}

const bool registered =
    register_command("history", run_history, "history list | show ID | open ID | forget ID   本机导入历史记录");

}  // namespace
}  // namespace suiheng::cli
