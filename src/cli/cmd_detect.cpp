// suiheng-cli detect FILE: the detected type, header and column mapping of every sheet that has
// rows, with the context the pre-import check uses (file name followed by the sheet name).

#include <cstdio>
#include <filesystem>

#include "base/json_text.h"
#include "base/fs_path.h"
#include "cli/commands.h"
#include "intake/workbook.h"
#include "analysis/explain.h"
#include "recognition/adapters.h"
#include "templates/templates.h"

namespace suiheng::cli {
namespace {

// Writes a key with the ": " separator of the compared layout.
void append_key(std::string& out, std::string_view key) {
    append_json_string(out, key);
    out += ": ";
}

// Writes one sheet as a JSON object holding the name, the type (null when unrecognised),
// header_row, data_start, the mapping keyed by field name and the candidate scores. The template
// id appears only when a template made the match, and the note only when it is non-empty.
void append_detection(std::string& out, const std::string& sheet_name, const templates::Recognised& rec) {
    const recognition::Detection& d = rec.det;
    out += "{";
    append_key(out, "name");
    append_json_string(out, sheet_name);
    out += ", ";
    append_key(out, "type");
    if (d.type) {
        append_json_string(out, *d.type);
    } else {
        out += "null";
    }
    // Integers go through std::to_string; the confidence below goes through float_repr.
    out += ", \"header_row\": " + std::to_string(d.res.header_row);
    out += ", \"data_start\": " + std::to_string(d.res.data_start);
    out += ", \"mapping\": {";
    for (std::size_t i = 0; i < d.res.mapping.size(); ++i) {
        const recognition::FieldMapping& m = d.res.mapping[i];
        if (i > 0) {
            out += ", ";
        }
        append_key(out, m.field);
        out += "{\"col\": " + std::to_string(m.col) + ", ";
        append_key(out, "header");
        append_json_string(out, m.header);
        out += ", \"conf\": " + float_repr(m.conf) + ", ";
        append_key(out, "level");
        append_json_string(out, m.level);
        out += "}";
    }
    out += "}";
    if (rec.source == templates::Source::Template) {
        out += ", ";
        append_key(out, "template");
        append_json_string(out, rec.template_id);
    }
    if (!rec.note.empty()) {
        out += ", ";
        append_key(out, "note");
        append_json_string(out, rec.note);
    }
    out += ", \"candidates\": {";
    for (std::size_t i = 0; i < d.candidates.size(); ++i) {
        const recognition::Candidate& c = d.candidates[i];
        if (i > 0) {
            out += ", ";
        }
        append_key(out, c.key);
        out += "{\"sig_hit\": " + std::to_string(c.sig_hit) + ", \"ctx\": " + std::to_string(c.ctx) +
               ", \"n\": " + std::to_string(c.n) + "}";
    }
    // Closes the candidates object and then the sheet object.
    out += "}}";
}

// Exactly one file must be named, and flags may come before or after it. The exit code is 2 for
// bad usage, 1 when --explain reads nothing, and 0 otherwise, even when no sheet has rows.
int run_detect(const std::vector<std::string>& args) {
    bool explain = false;
    std::vector<std::string> files;
    for (const std::string& a : args) {
        if (a == "--explain") {
            explain = true;
        } else if (a == "--no-templates") {
            templates::set_ignored(true);
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 1) {
        std::fputs("用法: suiheng-cli detect [--explain] [--no-templates] FILE\n", stderr);
        return 2;
    }
    const std::string& path = files[0];
    // The template library is loaded once and shared by every sheet. A warning from loading is
    // printed but does not stop detection.
    templates::Loaded lib = templates::active_library();
    if (!lib.warning.empty()) {
        std::fputs(("⚠ " + lib.warning + "\n").c_str(), stderr);
    }
    if (explain) {
        std::vector<analysis::SheetExplanation> sheets = analysis::explain_file(path, lib.lib);
        if (sheets.empty()) {
            std::fputs("⚠ 读不出内容\n", stderr);
            return 1;
        }
        write_out(analysis::explanation_text(sheets));
        return 0;
    }
    // The recognition context is the bare file name followed directly by the sheet name: "a.xlsx"
    // and "Sheet1" give "a.xlsxSheet1".
    const std::string file = utf8_filename(path);
    SheetList sheets = intake::read_all_sheets(path);
    std::string out = "[";
    bool first = true;
    for (const Sheet& sheet : sheets) {
        // Sheets without rows are left out, so array positions need not match sheet positions;
        // that is why the comma is tracked by first and not by an index.
        if (sheet.rows.empty()) {
            continue;
        }
        if (!first) {
            out += ", ";
        }
        first = false;
        append_detection(out, sheet.name, templates::recognise(sheet.rows, file + sheet.name, lib.lib));
    }
    out += "]\n";
    write_out(out);
    return 0;
}

// Registered while this file's statics are initialised, like the other commands.
const bool registered = register_command(
    "detect", run_detect,
    "detect [--explain] [--no-templates] FILE    每个工作表的类型、表头和列映射（JSON；--explain：识别说明）");

}  // namespace
}  // namespace suiheng::cli
