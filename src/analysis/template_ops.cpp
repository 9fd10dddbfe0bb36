// Template operations for the window and the command line.

#include "analysis/template_ops.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "analysis/output.h"
#include "analysis/recognition_page.h"
#include "base/fs_path.h"
#include "base/paths.h"
#include "intake/workbook.h"

namespace fs = std::filesystem;

namespace suiheng::analysis {

namespace {

using nlohmann::json;

// Returns the positional argument `i`, or one shared null value when `args` is not an array or is
// too short, so callers can test its type without a bounds check.
const json& arg(const json& args, std::size_t i) {
    static const json NONE;
    return args.is_array() && i < args.size() ? args[i] : NONE;
}

// Null and every other non-string value become an empty string instead of an error.
std::string text(const json& j) { return j.is_string() ? j.get<std::string>() : std::string(); }

// Every error record in this file has this shape: `ok` false and the message in `err`.
json failure(const std::string& err) { return {{"ok", false}, {"err", err}}; }

// Returns the first sheet whose name matches exactly, or null. The pointer is valid only while the
// list it points into stays alive.
const Sheet* find_sheet(const SheetList& sheets, const std::string& name) {
    for (const Sheet& s : sheets) {
        if (s.name == name) {
            return &s;
        }
    }
    return nullptr;
}

// Copies at most `n` rows. With 5 rows and n = 20, all 5 are copied; with 30 rows, only the first
// 20.
std::vector<Row> first_rows(const std::vector<Row>& rows, std::size_t n) {
    return std::vector<Row>(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(std::min(n, rows.size())));
}

// Throws before any load or save when there is no store location, so nothing is read from or
// written to an empty path.
fs::path store_or_throw() {
    fs::path p = templates::store_path();
    if (p.empty()) {
        throw templates::TemplateError("没有保存模板的位置");
    }
    return p;
}

}  // namespace

templates::Template save_correction(const std::string& file, templates::Correction c) {
    SharedSheets sheets = intake::_read_cached(file);
    // The sheet must be in the cached read and have at least one row; otherwise the message names
    // both the file and the sheet.
    const Sheet* sheet = sheets ? find_sheet(*sheets, c.sheet) : nullptr;
    if (sheet == nullptr || sheet->rows.empty()) {
        throw templates::TemplateError("在 " + utf8_filename(file) + " 里找不到表「" + c.sheet + "」");
    }
    c.example_file = utf8_filename(file);
    // The template is built from the first 20 rows only, plus the correction and today's date.
    templates::Template t = templates::make_template(first_rows(sheet->rows, 20), c, templates::today());
    fs::path store = store_or_throw();
    // The store is loaded fresh, the template is put in, and the whole library is written back. A
    // failing save throws after the template is built but before it is returned.
    templates::Loaded lib = templates::load(store);
    lib.lib.put(t);
    templates::save(store, lib.lib);
    return t;
}

json templates_list_record() {
    // Reads store_path directly, and any warning from loading is passed on in the record.
    templates::Loaded lib = templates::load(templates::store_path());
    json items = json::array();
    for (const templates::Template& t : lib.lib.items) {
        items.push_back({{"id", t.id},
                         {"type", t.type},
                         {"file", t.example_file},
                         {"sheet", t.sheet},
                         {"saved", t.saved},
                         {"fields", t.fields.size()}});
    }
    return {{"ok", true}, {"items", items}, {"warning", lib.warning}};
}

json templates_delete_record(const json& args) {
    try {
        fs::path store = store_or_throw();
        templates::Loaded lib = templates::load(store);
        // The library is saved only when the removal succeeds. An unknown id gets its own message
        // and leaves the store untouched.
        if (!lib.lib.remove(text(arg(args, 0)))) {
            return failure("没有这个模板，可能已经删除了");
        }
        templates::save(store, lib.lib);
        return {{"ok", true}};
    } catch (const std::exception& e) {
        return failure(e.what());
    }
}

json templates_export_record(const std::string& path) {
    try {
        templates::Loaded lib = templates::load(templates::store_path());
        // An empty library is refused, so no export file is written for zero templates.
        if (lib.lib.items.empty()) {
            return failure("还没有保存过模板");
        }
        templates::save(path_from_utf8(path), lib.lib);
        return {{"ok", true}, {"count", lib.lib.items.size()}, {"path", path}};
    } catch (const std::exception& e) {
        return failure(e.what());
    }
}

json templates_import_record(const std::string& path) {
    try {
        // Opened in binary so the bytes reach import_into unchanged.
        std::ifstream in(path_from_utf8(path), std::ios::binary);
        if (!in) {
            return failure("打不开 " + utf8_filename(path));
        }
        std::ostringstream ss;
        ss << in.rdbuf();
        fs::path store = store_or_throw();
        templates::Loaded lib = templates::load(store);
        // A refused file gives a failure and nothing is saved. Otherwise the store is rewritten
        // only when at least one template was added or replaced.
        templates::ImportReport r = templates::import_into(lib.lib, ss.str());
        if (r.refused) {
            return failure(utf8_filename(path) + " 不能导入：" + *r.refused);
        }
        if (r.added + r.replaced > 0) {
            templates::save(store, lib.lib);
        }
        // With 2 added, 1 replaced and 1 skipped, the text reads "导入 3 个模板（其中 1 个替换了同样表头的旧模板），略过 1
        // 个".
        std::string msg = "导入 " + std::to_string(r.added + r.replaced) + " 个模板";
        if (r.replaced > 0) {
            msg += "（其中 " + std::to_string(r.replaced) + " 个替换了同样表头的旧模板）";
        }
        if (!r.skipped.empty()) {
            msg += "，略过 " + std::to_string(r.skipped.size()) + " 个";
        }
        return {{"ok", true}, {"added", r.added}, {"replaced", r.replaced}, {"skipped", r.skipped}, {"msg", msg}};
    } catch (const std::exception& e) {
        return failure(e.what());
    }
}

json templates_save_record(const json& args) {
    const json& rec = arg(args, 0);
    if (!rec.is_object()) {
        return failure("没有收到要保存的内容");
    }
    templates::Correction c;
    c.type = text(rec.value("type", json()));
    c.sheet = text(rec.value("sheet", json()));
    const json& hr = rec.value("header_row", json());
    // A missing or non-integer header row is passed on as -1.
    c.header_row = hr.is_number_integer() ? hr.get<int>() : -1;
    const json& fields = rec.value("fields", json());
    if (fields.is_object()) {
        for (const auto& [field, col] : fields.items()) {
            // One non-integer column stops the whole save before the workbook or the store is
            // touched. A `fields` value that is not an object gives a correction with no fields.
            if (!col.is_number_integer()) {
                return failure("列的指定不完整");
            }
            c.fields.emplace_back(field, col.get<int>());
        }
    }
    try {
        templates::Template t = save_correction(text(rec.value("file", json())), std::move(c));
        return {{"ok", true}, {"id", t.id}};
    } catch (const std::exception& e) {
        return failure(e.what());
    }
}

std::string write_correction_page(const std::string& file, const std::string& sheet,
                                  const std::vector<std::string>& paths) {
    SharedSheets sheets = intake::_read_cached(file);
    // Fails when the cached read gives nothing or no sheets.
    if (!sheets || sheets->empty()) {
        throw templates::TemplateError("读不出 " + utf8_filename(file) + "，可能已被移走或改名");
    }
    templates::Loaded lib = templates::active_library();
    RecognitionView view;
    view.label = utf8_filename(file);
    view.asked = true;
    // When no paths are given, the page analyses just `file` again after a save.
    view.paths = paths.empty() ? std::vector<std::string>{file} : paths;
    view.focus = sheet;
    for (const SheetExplanation& e : explain_file(file, lib.lib)) {
        const Sheet* s = find_sheet(*sheets, e.origin.sheet);
        // The rows pointer points into `sheets`, which stays alive until the page text is built
        // below. A sheet that an explanation names but the read lacks gets a null rows pointer.
        view.sheets.push_back({e, s != nullptr ? &s->rows : nullptr});
    }
    // Returns the path of the page written into the temporary report folder.
    return write_page(path_to_utf8(ensure_temp_report_dir()), "穗衡_纠正识别.html", _recognition_page(view));
}

}  // namespace suiheng::analysis
