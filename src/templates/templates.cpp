// Layout signatures, the templates document, its store and recognition through it.

#include "templates/templates.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/fs_path.h"
#include "base/sha256.h"
#include "recognition/header.h"
#include "recognition/mapper.h"

#ifdef _WIN32
#include <process.h>
// A per-platform name for the process id, used below to keep the temporary file of one process
// apart from another's.
#define suiheng_getpid _getpid
#else
#include <unistd.h>
#define suiheng_getpid getpid
#endif

namespace fs = std::filesystem;

namespace suiheng::templates {

using recognition::Detection;
using recognition::FieldMapping;
using recognition::Schema;

// ---- layouts -------------------------------------------------------------------------------

std::string signature_id(const std::vector<std::string>& norm, int columns) {
    // The column count comes first and each normalized header follows after a \x1f separator, so
    // ["ab","c"] and ["a","bc"] hash differently. The hex digest is cut to 16 characters.
    std::string text = std::to_string(columns);
    for (const std::string& n : norm) {
        text += '\x1f';
        text += n;
    }
    return sha256_hex(text).substr(0, 16);
}

std::string Layout::id() const { return signature_id(norm, columns); }

// Headers are trimmed, and norm runs parallel to headers. When no header is found at the row, the
// default Layout is returned unchanged.
Layout layout_at(const std::vector<Row>& rows, int header_row) {
    Layout out;
    recognition::HeaderInfo info = recognition::header_at(rows, header_row);
    if (!info.found()) {
        return out;
    }
    for (const std::string& t : info.texts) {
        out.headers.emplace_back(recognition::trim_white(t));
    }
    // Only trailing blanks are dropped, so empty columns after the last header do not change the
    // count; inner blanks stay so that positions keep matching sheet columns.
    while (!out.headers.empty() && out.headers.back().empty()) {
        out.headers.pop_back();
    }
    for (const std::string& t : out.headers) {
        out.norm.push_back(recognition::_norm_text(t));
    }
    out.columns = static_cast<int>(out.headers.size());
    out.header_row = header_row;
    out.data_start = info.data_start;
    return out;
}

// ---- library -------------------------------------------------------------------------------

const Template* Library::find(std::string_view id) const {
    for (const Template& t : items) {
        if (t.id == id) {
            return &t;
        }
    }
    return nullptr;
}

// Removing first and then inserting at the front keeps at most one template per id and keeps the
// newest first. recognise relies on that order because it takes the first match.
void Library::put(Template t) {
    remove(t.id);
    items.insert(items.begin(), std::move(t));
}

bool Library::remove(std::string_view id) {
    auto it = std::find_if(items.begin(), items.end(), [&](const Template& t) { return t.id == id; });
    if (it == items.end()) {
        return false;
    }
    items.erase(it);
    return true;
}

// ---- the document --------------------------------------------------------------------------

namespace {

using nlohmann::json;

// Column and header row are written 1-based for a person editing the file; entry_of subtracts 1
// again. ordered_json keeps the keys in the order written here.
nlohmann::ordered_json entry_json(const Template& t) {
    nlohmann::ordered_json fields = nlohmann::ordered_json::array();
    for (const FieldColumn& f : t.fields) {
        fields.push_back({{"field", f.field}, {"column", f.col + 1}, {"header", f.header}});
    }
    return {{"id", t.id},
            {"type", t.type},
            {"header_row", t.header_row + 1},
            {"columns", t.columns},
            {"headers", t.headers},
            {"signature", t.norm},
            {"fields", fields},
            {"example_file", t.example_file},
            {"sheet", t.sheet},
            {"saved", t.saved}};
}

// The checks every template passes, from a correction or from a file: one plain sentence for the
// first thing wrong, or nothing.
std::optional<std::string> invalid(const Template& t) {
    // Checks run in a fixed order and stop at the first failure, so the message always concerns
    // the earliest problem: type, then header row, then column count, then each field, then
    // required fields.
    const Schema* schema = recognition::schema_for(t.type);
    if (schema == nullptr) {
        return "类型「" + t.type + "」本版本不认识";
    }
    if (t.header_row < 0 || t.header_row >= MAX_HEADER_ROW) {
        return "表头行要在前 " + std::to_string(MAX_HEADER_ROW) + " 行里";
    }
    // The header count must equal columns, because fields index headers by column.
    if (t.columns <= 0 || t.columns != static_cast<int>(t.headers.size())) {
        return std::string("表头列数不对");
    }
    std::set<std::string> fields;
    std::set<int> cols;
    // The two sets catch duplicates. If two fields both point at column 3, the second one reports
    // that column 3 was assigned twice.
    for (const FieldColumn& f : t.fields) {
        bool known = std::any_of(schema->fields.begin(), schema->fields.end(),
                                 [&](const recognition::FieldSpec& s) { return s.name == f.field; });
        if (!known) {
            return "「" + t.type + "」没有「" + f.field + "」这一项";
        }
        if (f.col < 0 || f.col >= t.columns) {
            return "「" + field_label(t.type, f.field) + "」指向的第 " + std::to_string(f.col + 1) + " 列不在表头里";
        }
        if (!fields.insert(f.field).second) {
            return "「" + field_label(t.type, f.field) + "」指定了两次";
        }
        if (!cols.insert(f.col).second) {
            return "第 " + std::to_string(f.col + 1) + " 列「" + t.headers[static_cast<std::size_t>(f.col)] +
                   "」被指定给了两项";
        }
    }
    for (const std::string& r : required_fields(t.type)) {
        if (fields.count(r) == 0) {
            return "「" + t.type + "」必须指定「" + field_label(t.type, r) + "」对应哪一列";
        }
    }
    return std::nullopt;
}

// Fields in the schema's order, so equal corrections give equal documents.
void order_fields(Template& t) {
    // A field the schema lacks ranks as size() and sorts last, and the stable sort keeps ties in
    // their given order. An unknown type leaves the order as it is.
    const Schema* schema = recognition::schema_for(t.type);
    if (schema == nullptr) {
        return;
    }
    auto rank = [schema](const std::string& field) {
        for (std::size_t i = 0; i < schema->fields.size(); ++i) {
            if (schema->fields[i].name == field) {
                return i;
            }
        }
        return schema->fields.size();
    };
    std::stable_sort(t.fields.begin(), t.fields.end(),
                     [&](const FieldColumn& a, const FieldColumn& b) { return rank(a.field) < rank(b.field); });
}

// A missing key or a non-string value gives an empty string rather than an error.
std::string text_of(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// One entry of a document as a template, or the reason it is not one.
std::variant<Template, std::string> entry_of(const json& e) {
    if (!e.is_object()) {
        return std::string("不是一条模板记录");
    }
    Template t;
    t.type = text_of(e, "type");
    auto header_row = e.find("header_row");
    auto headers = e.find("headers");
    auto fields = e.find("fields");
    // These keys are required; "columns", "example_file", "sheet" and "saved" are optional.
    if (t.type.empty() || header_row == e.end() || !header_row->is_number_integer() || headers == e.end() ||
        !headers->is_array() || fields == e.end() || !fields->is_array()) {
        return std::string("缺少类型、表头行、表头或列对应");
    }
    t.header_row = header_row->get<int>() - 1;
    for (const json& h : *headers) {
        if (!h.is_string()) {
            return std::string("表头里有不是文字的项");
        }
        t.headers.push_back(h.get<std::string>());
    }
    t.columns = static_cast<int>(t.headers.size());
    // "columns" may be absent, but when present it must equal the number of headers.
    if (auto c = e.find("columns"); c != e.end() && (!c->is_number_integer() || c->get<int>() != t.columns)) {
        return std::string("列数与表头不符");
    }
    for (const std::string& h : t.headers) {
        t.norm.push_back(recognition::_norm_text(h));
    }
    for (const json& f : *fields) {
        // A missing "field" only yields an empty name here, which invalid() then judges against
        // the schema.
        if (!f.is_object() || !f.contains("column") || !f["column"].is_number_integer()) {
            return std::string("列对应不完整");
        }
        FieldColumn fc;
        fc.field = text_of(f, "field");
        fc.col = f["column"].get<int>() - 1;
        // Out-of-range columns keep an empty header here; invalid() rejects them just below.
        if (fc.col >= 0 && fc.col < t.columns) {
            fc.header = t.headers[static_cast<std::size_t>(fc.col)];
        }
        t.fields.push_back(std::move(fc));
    }
    if (std::optional<std::string> why = invalid(t)) {
        return *why;
    }
    order_fields(t);
    // The identifier is always derived again: a hand-edited one cannot point a layout elsewhere.
    t.id = signature_id(t.norm, t.columns);
    t.example_file = text_of(e, "example_file");
    t.sheet = text_of(e, "sheet");
    t.saved = text_of(e, "saved");
    return t;
}

// Names an entry for a warning as a 1-based position, with its type and example file when it has
// them.
std::string entry_name(const json& e, std::size_t i) {
    std::string name = "第 " + std::to_string(i + 1) + " 条";
    if (e.is_object()) {
        std::string type = text_of(e, "type");
        std::string file = text_of(e, "example_file");
        if (!type.empty() || !file.empty()) {
            name += "（" + type + (type.empty() || file.empty() ? "" : "，") + file + "）";
        }
    }
    return name;
}

}  // namespace

std::string to_json(const Library& lib) {
    nlohmann::ordered_json doc = {{"format", FORMAT}, {"version", VERSION}, {"templates", nlohmann::ordered_json::array()}};
    for (const Template& t : lib.items) {
        doc["templates"].push_back(entry_json(t));
    }
    // The replace handler swaps invalid UTF-8 for a replacement character instead of throwing
    // during the dump.
    return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

Parsed parse(std::string_view text) {
    Parsed out;
    // Exceptions are turned off, so malformed text yields a discarded value instead of throwing.
    json doc = json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded()) {
        out.refused = "文件内容不完整或已损坏";
        return out;
    }
    if (!doc.is_object() || text_of(doc, "format") != FORMAT) {
        out.refused = "这不是穗衡的识别模板文件";
        return out;
    }
    auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer() || version->get<int>() < 1) {
        out.refused = "模板文件没有版本号";
        return out;
    }
    if (version->get<int>() > VERSION) {
        out.refused = "模板文件来自更新版本的穗衡，请先升级";
        return out;
    }
    auto list = doc.find("templates");
    if (list == doc.end() || !list->is_array()) {
        out.refused = "模板文件里没有模板列表";
        return out;
    }
    // Later entries of the same layout are older (the file is written newest first).
    std::vector<Template> kept;
    std::set<std::string> seen;
    // Each entry is judged on its own: a bad entry is skipped with its reason, and the rest are
    // still loaded.
    for (std::size_t i = 0; i < list->size(); ++i) {
        const json& e = (*list)[i];
        auto got = entry_of(e);
        if (const std::string* why = std::get_if<std::string>(&got)) {
            out.skipped.push_back(entry_name(e, i) + "：" + *why);
            continue;
        }
        Template t = std::get<Template>(std::move(got));
        // The first entry with a given id is kept; since the file is written newest first, that is
        // the newest one.
        if (!seen.insert(t.id).second) {
            out.skipped.push_back(entry_name(e, i) + "：与前面一条是同一种表头，保留前面的");
            continue;
        }
        kept.push_back(std::move(t));
    }
    out.lib.items = std::move(kept);
    return out;
}

// ---- the store -----------------------------------------------------------------------------

namespace {

// The local time now in strftime's `format`.
std::string local_time_text(const char* format) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &now);
#else
    localtime_r(&now, &tm);
#endif
    char buf[32];
    // The buffer of 32 bytes holds both formats used in this file.
    std::strftime(buf, sizeof(buf), format, &tm);
    return buf;
}

std::string stamp_now() { return local_time_text("%Y%m%d-%H%M%S"); }

bool read_whole(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        return false;
    }
    out = ss.str();
    return true;
}

// Renames a file that cannot be used out of the way, keeping it for whoever wants to look at it.
std::string set_aside(const fs::path& path) {
    // Names are joined as paths, not as text, so a Chinese folder or name survives on Windows.
    auto named = [&](const std::string& mark) {
        // The new name is stem + ".damaged-" + stamp + mark + extension, in the same folder.
        fs::path name = path.stem();
        name += ".damaged-" + stamp_now() + mark;
        name += path.extension();
        return name;
    };
    fs::path aside = path;
    aside.replace_filename(named(""));
    std::error_code ec;
    // Tries "-2" up to "-99" while the name is taken; exists errors only go into ec.
    for (int n = 2; fs::exists(aside, ec) && n < 100; ++n) {
        aside.replace_filename(named("-" + std::to_string(n)));
    }
    fs::rename(path, aside, ec);
    // An empty name tells load that the file could not be moved.
    return ec ? std::string() : path_to_utf8(aside.filename());
}

// Serializes writes by save within the process and guards the default store path.
std::mutex& store_mutex() {
    static std::mutex m;
    return m;
}

fs::path& default_path() {
    static fs::path p;
    return p;
}

std::atomic<bool> ignore_flag{false};

}  // namespace

// A missing file or an empty path is not an error: it gives an empty library and no warning. A
// read failure leaves the file where it is, a refused file is renamed aside, and skipped entries
// only produce a warning naming their count and the first.
Loaded load(const fs::path& path) {
    Loaded out;
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) {
        return out;
    }
    std::string text;
    if (!read_whole(path, text)) {
        out.warning = "识别模板文件读不出来，本次按自动识别";
        return out;
    }
    Parsed p = parse(text);
    if (p.refused) {
        std::string aside = set_aside(path);
        out.warning = "识别模板文件无法使用（" + *p.refused + "），" +
                      (aside.empty() ? std::string("也没能移开它") : "已另存为 " + aside) + "，本次按自动识别";
        return out;
    }
    out.lib = std::move(p.lib);
    if (!p.skipped.empty()) {
        out.warning = "识别模板文件里有 " + std::to_string(p.skipped.size()) + " 条无法使用，已略过：" + p.skipped.front();
    }
    return out;
}

// The text is built before the lock is taken. It is written to "<name>.part-<pid>" and then
// renamed over the target, so a reader never sees a half-written file, and two processes never
// share a part file.
void save(const fs::path& path, const Library& lib) {
    if (path.empty()) {
        throw TemplateError("没有可写的模板位置");
    }
    const std::string text = to_json(lib);
    std::lock_guard lock(store_mutex());
    std::error_code ec;
    // A failure here is ignored; it shows up as the write failure below.
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
    }
    fs::path part = path;
    fs::path part_name = path.filename();
    part_name += ".part-" + std::to_string(suiheng_getpid());
    part.replace_filename(part_name);
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        // A failed write removes the part file, so no fragment is left behind before the throw.
        if (!out) {
            out.close();
            fs::remove(part, ec);
            throw TemplateError("模板没有保存：写不进 " + path_to_utf8(path.parent_path()));
        }
    }
    fs::rename(part, path, ec);
    if (ec) {
        fs::remove(part, ec);
        throw TemplateError("模板没有保存：无法替换 " + path_to_utf8(path.filename()));
    }
}

ImportReport import_into(Library& lib, std::string_view text) {
    ImportReport report;
    Parsed p = parse(text);
    report.refused = p.refused;
    report.skipped = std::move(p.skipped);
    // Oldest first, so that the newest of the file ends up first, as it was.
    for (auto it = p.lib.items.rbegin(); it != p.lib.items.rend(); ++it) {
        if (lib.find(it->id) != nullptr) {
            ++report.replaced;
        } else {
            ++report.added;
        }
        lib.put(*it);
    }
    return report;
}

fs::path store_path() {
    // A non-empty SUIHENG_TEMPLATES overrides the default. Otherwise this returns whatever
    // set_default_store_path stored, which is empty until it is set, and load treats empty as no
    // library.
    if (const char* v = std::getenv("SUIHENG_TEMPLATES"); v != nullptr && *v != '\0') {
        return fs::path(v);
    }
    std::lock_guard lock(store_mutex());
    return default_path();
}

void set_default_store_path(fs::path path) {
    std::lock_guard lock(store_mutex());
    default_path() = std::move(path);
}

void set_ignored(bool value) { ignore_flag = value; }
bool ignored() { return ignore_flag; }

// While ignored, returns an empty Loaded without touching the file.
Loaded active_library() {
    if (ignored()) {
        return {};
    }
    return load(store_path());
}

// ---- corrections ---------------------------------------------------------------------------

std::string today() { return local_time_text("%Y-%m-%d"); }

// Mirrors invalid() but throws instead of returning a message, and it reads the headers from the
// sheet itself. The type and row are checked first because layout_at needs a valid row.
Template make_template(const std::vector<Row>& rows, const Correction& c, std::string saved) {
    if (recognition::schema_for(c.type) == nullptr) {
        throw TemplateError("类型「" + c.type + "」本版本不认识");
    }
    if (c.header_row < 0 || c.header_row >= MAX_HEADER_ROW) {
        throw TemplateError("表头行要在前 " + std::to_string(MAX_HEADER_ROW) + " 行里");
    }
    Layout layout = layout_at(rows, c.header_row);
    if (!layout.found()) {
        throw TemplateError("第 " + std::to_string(c.header_row + 1) + " 行没有文字，不能当表头");
    }
    Template t;
    t.type = c.type;
    t.header_row = c.header_row;
    t.columns = layout.columns;
    t.headers = layout.headers;
    t.norm = layout.norm;
    for (const auto& [field, col] : c.fields) {
        FieldColumn fc{field, col, {}};
        if (col >= 0 && col < layout.columns) {
            fc.header = layout.headers[static_cast<std::size_t>(col)];
        }
        t.fields.push_back(std::move(fc));
    }
    if (std::optional<std::string> why = invalid(t)) {
        throw TemplateError(*why);
    }
    order_fields(t);
    // Equals signature_id(t.norm, t.columns), the same id that entry_of derives on reload.
    t.id = layout.id();
    t.example_file = c.example_file;
    t.sheet = c.sheet;
    t.saved = std::move(saved);
    return t;
}

// ---- recognition with templates ------------------------------------------------------------

namespace {

// The texts of `a` that `b` lacks (non-blank, at most three, in order).
std::string missing_texts(const Layout& a, const Layout& b) {
    // For example, if five texts of a are all absent from b, the result is the first three joined
    // by 、 and followed by 等.
    std::set<std::string> have(b.norm.begin(), b.norm.end());
    std::string out;
    int n = 0;
    for (std::size_t i = 0; i < a.norm.size(); ++i) {
        if (a.norm[i].empty() || have.count(a.norm[i]) != 0) {
            continue;
        }
        if (n == 3) {
            out += "等";
            break;
        }
        out += (n > 0 ? "、" : "") + a.headers[i];
        ++n;
    }
    return out;
}

// True when `now` is the template's layout changed, rather than another sheet: most of the
// template's header texts are still there.
bool nearly(const Template& t, const Layout& now) {
    std::set<std::string> have(now.norm.begin(), now.norm.end());
    int filled = 0;
    int kept = 0;
    for (const std::string& n : t.norm) {
        if (n.empty()) {
            continue;
        }
        ++filled;
        kept += have.count(n) != 0 ? 1 : 0;
    }
    // At least two non-blank headers and two survivors are needed, and kept/filled must be at
    // least 3/5. With 5 filled, 3 kept gives 15 ≥ 15 and counts; 2 kept gives 10 < 15 and does
    // not.
    return filled >= 2 && kept >= 2 && 5 * kept >= 3 * filled;
}

// The template's columns are used as they stand at full confidence. The caller guarantees that the
// layout matches exactly, so each column indexes inside headers.
recognition::MappingResult mapping_of(const Template& t, const Layout& layout) {
    recognition::MappingResult res;
    res.data_start = layout.data_start;
    res.header_row = layout.data_start - 1;
    for (const FieldColumn& f : t.fields) {
        FieldMapping m;
        m.field = f.field;
        m.col = f.col;
        m.header = layout.headers[static_cast<std::size_t>(f.col)];
        m.conf = 1.0;
        m.level = "high";
        res.mapping.push_back(std::move(m));
    }
    return res;
}

}  // namespace

Recognised recognise(const std::vector<Row>& rows, std::string_view context, const Library& lib) {
    Recognised out;
    // Automatic detection always runs first; a template only replaces its result on an exact
    // match.
    out.det = recognition::detect_type(rows, context);
    out.header_pick = out.det.res.header_row >= 0 ? recognition::detect_header(rows) : -1;
    if (lib.items.empty()) {
        return out;
    }
    // Several templates may share a header row, so each row's layout is computed once and reused.
    std::vector<std::pair<int, Layout>> layouts;  // by header row, computed once each
    auto layout_for = [&](int h) -> const Layout& {
        for (const auto& [row, l] : layouts) {
            if (row == h) {
                return l;
            }
        }
        layouts.emplace_back(h, layout_at(rows, h));
        return layouts.back().second;
    };
    // Library order is newest first, so among exact matches the newest template wins.
    for (const Template& t : lib.items) {
        const Layout& l = layout_for(t.header_row);
        if (l.found() && l.columns == t.columns && l.norm == t.norm) {
            out.det.type = t.type;
            out.det.res = mapping_of(t, l);
            out.source = Source::Template;
            out.template_id = t.id;
            out.note = TEMPLATE_NOTE;
            out.header_pick = t.header_row;
            return out;
        }
    }
    // Near matches come only after no exact match. The result stays the automatic one, with a note
    // telling the owner which saved template stopped fitting and what changed.
    for (const Template& t : lib.items) {
        const Layout& l = layout_for(t.header_row);
        if (!l.found() || !nearly(t, l)) {
            continue;
        }
        Layout saved;
        saved.headers = t.headers;
        saved.norm = t.norm;
        std::string gone = missing_texts(saved, l);
        std::string added = missing_texts(l, saved);
        std::string what;
        if (!gone.empty()) {
            what += "少了 " + gone;
        }
        if (!added.empty()) {
            what += (what.empty() ? "多了 " : "，多了 ") + added;
        }
        // No text gone and none added means the same headers in different positions.
        if (what.empty()) {
            what = "列的顺序变了";
        }
        out.source = Source::Fallback;
        out.template_id = t.id;
        out.note = "这张表的列和你保存的「" + t.type + "」模板对不上了（" + what + "），已改用自动识别；可重新纠正";
        return out;
    }
    return out;
}

}  // namespace suiheng::templates
