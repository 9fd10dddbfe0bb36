// suiheng-cli map and suiheng-cli templates: the owner's corrections from the command line, saved
// in the same templates file the desktop program uses.

#include <cstdio>
#include <filesystem>

#include "analysis/template_ops.h"
#include "base/fs_path.h"
#include "cli/commands.h"
#include "intake/workbook.h"
#include "recognition/adapters.h"
#include "recognition/mapper.h"
#include "templates/templates.h"

namespace suiheng::cli {
namespace {

// Prints a warning on standard error and returns exit code 1, so callers can write return fail(…).
int fail(const std::string& msg) {
    std::fputs(("⚠ " + msg + "\n").c_str(), stderr);
    return 1;
}

// The labels of the type's fields, joined with "、"; an unknown type gives an empty string.
std::string field_list(const std::string& type) {
    std::string out;
    if (const recognition::Schema* s = recognition::schema_for(type)) {
        for (const recognition::FieldSpec& f : s->fields) {
            out += (out.empty() ? "" : "、") + templates::field_label(type, f.name);
        }
    }
    return out;
}

// The keys of every schema, listed in the message for an unknown type.
std::string type_list() {
    std::string out;
    for (const recognition::Schema& s : recognition::SCHEMAS()) {
        out += (out.empty() ? "" : "、") + s.key;
    }
    return out;
}

// The column of `layout` headed `name`: the exact text first, then the normalised one.
int column_named(const templates::Layout& layout, const std::string& name) {
    for (std::size_t i = 0; i < layout.headers.size(); ++i) {
        if (layout.headers[i] == name) {
            return static_cast<int>(i);
        }
    }
    // The normalised match needs a non-empty normalised name, so an empty result never matches an
    // empty header; with neither match the result is -1.
    const std::string n = recognition::_norm_text(name);
    for (std::size_t i = 0; i < layout.norm.size(); ++i) {
        if (!n.empty() && layout.norm[i] == n) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Steps: parse the arguments, pick the sheet, find the header row, start from the automatic
// mapping, apply the given pairs, then save the template.
int run_map(const std::vector<std::string>& args) {
    static const char* USAGE =
        "用法: suiheng-cli map FILE --sheet 表名 --type 类型 [--header-row N] 项目=列名 …\n"
        "  例: suiheng-cli map 出库单.xlsx --sheet Sheet1 --type 销售明细 客户=客户全称 金额=价税合计\n";
    std::string file, sheet_name, type;
    int header_row = -1;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument by moving i forward; returns false when the flag is the last
        // argument.
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                return false;
            }
            into = args[++i];
            return true;
        };
        if (a == "--sheet") {
            if (!value(sheet_name)) {
                std::fputs(USAGE, stderr);
                return 2;
            }
        } else if (a == "--type") {
            if (!value(type)) {
                std::fputs(USAGE, stderr);
                return 2;
            }
        } else if (a == "--header-row") {
            std::string n;
            // Takes one to three digits, counted from 1. "0" becomes -1, which is the same as no
            // row given, so the header row is then detected.
            if (!value(n) || n.empty() || n.find_first_not_of("0123456789") != std::string::npos || n.size() > 3) {
                std::fputs(USAGE, stderr);
                return 2;
            }
            header_row = std::stoi(n) - 1;
        } else if (std::size_t eq = a.find('='); eq != std::string::npos && !file.empty()) {
            pairs.emplace_back(a.substr(0, eq), a.substr(eq + 1));
        } else if (file.empty()) {
            file = a;
        } else {
            std::fputs(USAGE, stderr);
            return 2;
        }
    }
    if (file.empty() || type.empty()) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    if (recognition::schema_for(type) == nullptr) {
        return fail("类型「" + type + "」不认识，可选：" + type_list());
    }
    // A null or empty sheet list is treated as a file that cannot be read.
    SharedSheets sheets = intake::_read_cached(file);
    if (!sheets || sheets->empty()) {
        return fail("读不出 " + file);
    }
    const Sheet* sheet = nullptr;
    for (const Sheet& s : *sheets) {
        // Without --sheet, the first sheet that has rows is used; with --sheet, the name must
        // match exactly.
        if ((sheet_name.empty() && !s.rows.empty()) || s.name == sheet_name) {
            sheet = &s;
            break;
        }
    }
    if (sheet == nullptr) {
        std::string names;
        for (const Sheet& s : *sheets) {
            names += (names.empty() ? "" : "、") + s.name;
        }
        return fail("找不到表「" + sheet_name + "」，这个文件里有：" + names);
    }
    // Header detection and the layout only see the first 20 rows, or fewer when the sheet is
    // shorter.
    std::vector<Row> head(sheet->rows.begin(),
                          sheet->rows.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(20, sheet->rows.size())));
    if (header_row < 0) {
        header_row = recognition::detect_header(head);
    }
    templates::Layout layout = templates::layout_at(head, header_row);
    if (!layout.found()) {
        return fail("第 " + std::to_string(header_row + 1) + " 行没有文字，请用 --header-row 指定表头所在行");
    }

    // The page starts from the automatic suggestion for the chosen type; the pairs given override it.
    templates::Correction c;
    c.type = type;
    c.sheet = sheet->name;
    c.header_row = header_row;
    // The automatic mapping is the starting point only when the header row used is the detected
    // one; with a different row given, the template holds only the given pairs.
    if (recognition::detect_header(head) == header_row) {
        for (const recognition::FieldMapping& m : recognition::map_schema(head, *recognition::schema_for(type)).mapping) {
            c.fields.emplace_back(m.field, m.col);
        }
    }
    for (const auto& [label, column] : pairs) {
        std::string field = templates::field_by_label(type, label);
        if (field.empty()) {
            return fail("「" + label + "」不是「" + type + "」的项目，可选：" + field_list(type));
        }
        int col = column_named(layout, column);
        if (col < 0) {
            std::string names;
            for (const std::string& h : layout.headers) {
                if (!h.empty()) {
                    names += (names.empty() ? "" : "、") + h;
                }
            }
            return fail("表头里没有「" + column + "」这一列，表头是：" + names);
        }
        // Each pair replaces any earlier mapping of the same field or the same column, so each
        // field has one column and each column one field. For example, if the automatic mapping
        // put 金额 on column 5 and the pair puts it on column 7, the old 金额 entry and anything
        // already on column 7 are both dropped.
        std::erase_if(c.fields, [&](const auto& f) { return f.first == field || f.second == col; });
        c.fields.emplace_back(field, col);
    }
    // save_correction may throw; its message is printed through fail and the command returns 1.
    try {
        templates::Template t = analysis::save_correction(file, c);
        std::string out = "已保存模板 " + t.id + "：「" + t.sheet + "」是" + t.type + "，表头在第 " +
                          std::to_string(t.header_row + 1) + " 行\n";
        // Columns are shown counted from 1, beside the header text saved with them.
        for (const templates::FieldColumn& f : t.fields) {
            out += "  " + templates::field_label(t.type, f.field) + " ← 第 " + std::to_string(f.col + 1) + " 列「" +
                   f.header + "」\n";
        }
        out += "模板文件：" + path_to_utf8(templates::store_path()) + "\n";
        write_out(out);
        return 0;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

int run_templates(const std::vector<std::string>& args) {
    static const char* USAGE = "用法: suiheng-cli templates list | export FILE | import FILE | delete ID\n";
    if (args.empty()) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    const std::string& what = args[0];
    if (what == "list" && args.size() == 1) {
        nlohmann::json r = analysis::templates_list_record();
        // A warning is printed but does not stop the listing.
        if (!r["warning"].get<std::string>().empty()) {
            std::fputs(("⚠ " + r["warning"].get<std::string>() + "\n").c_str(), stderr);
        }
        std::string out;
        for (const nlohmann::json& t : r["items"]) {
            out += t["id"].get<std::string>() + "  " + t["type"].get<std::string>() + "  " +
                   t["file"].get<std::string>() + " · " + t["sheet"].get<std::string>() + "  " +
                   t["saved"].get<std::string>() + "\n";
        }
        if (out.empty()) {
            out = "还没有保存过模板\n";
        }
        write_out(out);
        return 0;
    }
    // export, import and delete each take exactly one argument.
    if (args.size() != 2) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    nlohmann::json r;
    if (what == "export") {
        r = analysis::templates_export_record(args[1]);
        if (r.value("ok", false)) {
            write_out("已导出 " + std::to_string(r["count"].get<int>()) + " 个模板到 " + args[1] + "\n");
        }
    } else if (what == "import") {
        r = analysis::templates_import_record(args[1]);
        if (r.value("ok", false)) {
            std::string out = r["msg"].get<std::string>() + "\n";
            for (const nlohmann::json& s : r["skipped"]) {
                out += "  略过 " + s.get<std::string>() + "\n";
            }
            write_out(out);
        }
    } else if (what == "delete") {
        // With no templates file path, delete reports failure without calling the delete record.
        r = templates::store_path().empty() ? nlohmann::json{{"ok", false}, {"err", "没有模板文件"}}
                                            : analysis::templates_delete_record(nlohmann::json::array({args[1]}));
        if (r.value("ok", false)) {
            write_out("已删除模板 " + args[1] + "\n");
        }
    } else {
        std::fputs(USAGE, stderr);
        return 2;
    }
    // Success is the "ok" value of the record for all three actions; a record without "err" shows
    // the generic "失败".
    return r.value("ok", false) ? 0 : fail(r.value("err", std::string("失败")));
}

// Both commands are registered when the program starts, before main runs.
const bool map_registered = register_command(
    "map", run_map, "map FILE --sheet 表名 --type 类型 [--header-row N] 项目=列名 …   保存一张表的识别纠正（模板）");
const bool templates_registered =
    register_command("templates", run_templates, "templates list|export FILE|import FILE|delete ID   管理识别模板");

}  // namespace
}  // namespace suiheng::cli
