// Matching header texts to standard fields, the greedy column assignment, records and the type
// decision.

#include "recognition/adapters.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "recognition/cleaning.h"
#include "recognition/header.h"
#include "recognition/mapper.h"

namespace suiheng::recognition {

namespace {

struct NormAlias {
    std::string text;
    std::size_t len = 0;  // in code points
};

// A schema's aliases in normalised form, prepared once.
using PreparedSchema = std::vector<std::vector<NormAlias>>;  // [field][alias]

PreparedSchema prepare(const Schema& s) {
    PreparedSchema p;
    p.reserve(s.fields.size());
    for (const FieldSpec& f : s.fields) {
        std::vector<NormAlias> aliases;
        for (const std::string& a : f.aliases) {
            std::string n = _norm_text(a);
            std::size_t len = char_length(n);
            aliases.push_back({std::move(n), len});
        }
        p.push_back(std::move(aliases));
    }
    return p;
}

// The prepared aliases of one of the ten schemas, or nullptr for a schema built elsewhere.
const PreparedSchema* prepared_builtin(const Schema& s) {
    static const std::vector<PreparedSchema> table = [] {
        std::vector<PreparedSchema> t;
        for (const Schema& sc : SCHEMAS()) {
            t.push_back(prepare(sc));
        }
        return t;
    }();
    const std::vector<Schema>& all = SCHEMAS();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (&all[i] == &s) {
            return &table[i];
        }
    }
    return nullptr;
}

struct FieldScore {
    std::size_t field;
    double score;
};

// Scores of the fields whose aliases match the normalised header `n` (length `len`), best first.
std::vector<FieldScore> match_norm(const std::string& n, const PreparedSchema& p) {
    std::vector<FieldScore> out;
    if (n.empty()) {
        return out;
    }
    std::size_t len = char_length(n);
    for (std::size_t f = 0; f < p.size(); ++f) {
        double best = 0.0;
        for (const NormAlias& a : p[f]) {
            double score = 0.0;
            if (a.text == n) {
                score = 1.0;
            } else if (a.text.find(n) != std::string::npos || n.find(a.text) != std::string::npos) {
                std::size_t shorter = std::min(a.len, len);
                std::size_t longer = std::max(a.len, len);
                score = 0.75 * static_cast<double>(shorter) / static_cast<double>(longer);
            }
            best = std::max(best, score);
        }
        if (best > 0.0) {
            out.push_back({f, best});
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const FieldScore& a, const FieldScore& b) { return a.score > b.score; });
    return out;
}

// Rounds to two decimals the way a correctly rounded print of the double does (0.375 -> 0.38).
double round2(double v) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.2f", v);
    return std::strtod(buf, nullptr);
}

const char* level_of(double conf) {
    if (conf >= 0.8) {
        return "high";
    }
    if (conf >= 0.5) {
        return "medium";
    }
    return "low";
}

// What one detect_type call shares between the ten schemas: the header, its normalised texts
// and the column kinds, each computed at most once.
struct SheetView {
    const std::vector<Row>& rows;
    HeaderInfo header;
    std::vector<std::string> norm;
    std::vector<std::optional<Kind>> kinds;
    std::vector<bool> kind_known;

    SheetView(const std::vector<Row>& r, HeaderInfo h) : rows(r), header(std::move(h)) {
        for (const std::string& t : header.texts) {
            norm.push_back(_norm_text(t));
        }
        kinds.resize(header.texts.size());
        kind_known.resize(header.texts.size(), false);
    }

    std::optional<Kind> kind(std::size_t col) {
        if (!kind_known[col]) {
            kinds[col] = _coltype(rows, static_cast<std::size_t>(header.data_start), col);
            kind_known[col] = true;
        }
        return kinds[col];
    }
};

struct Cand {
    double conf;
    std::size_t col;
    std::size_t field;
};

// Fields naming a business partner. A unit-of-measure column (单位 of 吨, 件, 个) matches their
// aliases only through "…单位" (往来单位, 购货单位) and would name every customer "吨".
bool is_party_field(std::string_view field) {
    return field == "customer" || field == "buyer" || field == "seller" || field == "counterparty";
}

// Text fields whose values are numbers of things: a column of plain numbers fits them (凭证号 1, 2, 3
// beside 凭证字 记; account codes stored as numbers), so their kind is no reason to prefer another column.
bool numbered_field(std::string_view field) {
    return field == "voucher_no" || field == "invoice_no" || field == "subj_code" || field == "order_no";
}

bool is_unit_of_measure(const std::string& norm) {
    return norm == "单位" || norm == "主单位" || norm == "基本单位" || norm.find("计量单位") != std::string::npos ||
           norm.find("规格单位") != std::string::npos;
}

// A header naming an amount with tax in it (价税合计, 含税金额, 含税单价). Revenue and invoice
// amounts are the amounts without tax, so such a column is taken only where nothing better stands.
bool tax_inclusive(const std::string& norm) {
    return (norm.find("价税") != std::string::npos || norm.find("含税") != std::string::npos) &&
           norm.find("不含税") == std::string::npos;
}

bool is_amount_field(std::string_view field) {
    return field == "sale_amount" || field == "amount" || field == "sale_price";
}

MappingResult map_view(SheetView& view, const Schema& schema) {
    MappingResult res;
    if (!view.header.found()) {
        return res;
    }
    PreparedSchema local;
    const PreparedSchema* prep = prepared_builtin(schema);
    if (prep == nullptr) {
        local = prepare(schema);
        prep = &local;
    }
    std::vector<Cand> cands;
    for (std::size_t col = 0; col < view.norm.size(); ++col) {
        std::vector<FieldScore> matches = match_norm(view.norm[col], *prep);
        if (matches.empty()) {
            continue;
        }
        std::optional<Kind> k = view.kind(col);
        const bool unit = is_unit_of_measure(view.norm[col]);
        const bool with_tax = tax_inclusive(view.norm[col]);
        // 销售数量 and 销售成本 of a sales summary are no stock on hand.
        if (schema.key == "库存表" && view.norm[col].find("销售") != std::string::npos) {
            continue;
        }
        for (const FieldScore& m : matches) {
            if (unit && is_party_field(schema.fields[m.field].name)) {
                continue;
            }
            const FieldSpec& f = schema.fields[m.field];
            const bool fits = k && (*k == f.kind || (*k == Kind::Num && numbered_field(f.name)));
            double factor = !k ? 0.85 : (fits ? 1.0 : 0.55);
            if (with_tax && is_amount_field(f.name)) {
                factor *= 0.9;
            }
            cands.push_back({m.score * factor, col, m.field});
        }
    }
    std::stable_sort(cands.begin(), cands.end(), [](const Cand& a, const Cand& b) { return a.conf > b.conf; });
    std::vector<bool> col_used(view.norm.size(), false);
    std::vector<bool> field_used(schema.fields.size(), false);
    for (const Cand& c : cands) {
        if (col_used[c.col] || field_used[c.field] || c.conf < 0.3) {
            continue;
        }
        col_used[c.col] = true;
        field_used[c.field] = true;
        FieldMapping fm;
        fm.field = schema.fields[c.field].name;
        fm.col = static_cast<int>(c.col);
        fm.header = view.header.texts[c.col];
        fm.conf = round2(c.conf);
        fm.level = level_of(c.conf);
        res.mapping.push_back(std::move(fm));
    }
    res.data_start = view.header.data_start;
    res.header_row = view.header.data_start - 1;
    return res;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// A cell that reads as a date: a date cell, a date-like text, a spreadsheet day number of the
// years 1954 to 2099 (an .xls stores dates as plain numbers) or a yyyymmdd number (20240603).
bool is_dateish(const Cell& c) {
    std::optional<Kind> k = _celltype(c);
    if (k == Kind::Date) {
        return true;
    }
    if (c.kind() == CellKind::Int || c.kind() == CellKind::Float) {
        const double v = c.as_double();
        return (v >= 20000 && v < 73051) || compact_date(v).has_value();
    }
    if (c.kind() == CellKind::Text) {
        // 20240603 as text: every cell of a CSV or HTML download is text.
        const std::string_view t = trim_white(c.text_view());
        if (t.size() == 8 && std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
            return compact_date(std::strtod(std::string(t).c_str(), nullptr)).has_value();
        }
    }
    return false;
}

bool row_blank(const Row& row) {
    return std::all_of(row.begin(), row.end(), [](const Cell& c) { return !_celltype(c); });
}

// Whether the data rows back the mapping: in at least half of the first 40 non-blank data rows (of
// the next 400) a column whose header names one of the schema's number fields holds a number, and a
// bank statement's date column holds dates. A header that only sounds like money (a to-do list with
// 金额, a register) is no report of that type. All such columns count, not only the mapped ones, so
// that a balance table's credit columns back the debit ones.
bool values_fit(SheetView& view, const Schema& schema, const MappingResult& res) {
    if (res.data_start < 0) {
        return true;
    }
    const PreparedSchema* prep = prepared_builtin(schema);
    PreparedSchema local;
    if (prep == nullptr) {
        local = prepare(schema);
        prep = &local;
    }
    std::vector<std::size_t> num_cols;
    for (std::size_t col = 0; col < view.norm.size(); ++col) {
        for (const FieldScore& m : match_norm(view.norm[col], *prep)) {
            if (schema.fields[m.field].kind == Kind::Num) {
                num_cols.push_back(col);
                break;
            }
        }
    }
    const bool bank = schema.key == "银行对账单";
    const int date_col = bank ? res.col("bank_date") : -1;
    if (bank && date_col < 0) {
        return false;
    }
    const std::vector<Row>& rows = view.rows;
    int seen = 0;
    int numeric = 0;
    int dated = 0;
    const std::size_t first = static_cast<std::size_t>(res.data_start);
    for (std::size_t r = first; r < rows.size() && r < first + 400 && seen < 40; ++r) {
        const Row& row = rows[r];
        if (row_blank(row)) {
            continue;
        }
        ++seen;
        const bool has_num = std::any_of(num_cols.begin(), num_cols.end(), [&row](std::size_t c) {
            return c < row.size() && _celltype(row[c]) == Kind::Num;
        });
        numeric += has_num ? 1 : 0;
        if (date_col >= 0 && static_cast<std::size_t>(date_col) < row.size() &&
            is_dateish(row[static_cast<std::size_t>(date_col)])) {
            ++dated;
        }
    }
    if (seen == 0) {
        return true;
    }
    if (!num_cols.empty() && 2 * numeric < seen) {
        return false;
    }
    return !bank || 2 * dated >= seen;
}

}  // namespace

const FieldMapping* MappingResult::find(std::string_view field) const {
    for (const FieldMapping& m : mapping) {
        if (m.field == field) {
            return &m;
        }
    }
    return nullptr;
}

int MappingResult::col(std::string_view field) const {
    const FieldMapping* m = find(field);
    return m != nullptr ? m->col : -1;
}

namespace {
const Cell null_cell;
}  // namespace

Record Record::of(std::vector<std::pair<std::string, Cell>> values) {
    auto layout = std::make_shared<RecordLayout>();
    for (auto& [name, value] : values) {
        layout->cols.push_back(layout->fields.size());
        layout->fields.push_back(std::move(name));
        layout->owned.push_back(std::move(value));
    }
    Record r;
    r.row = &layout->owned;
    r.layout = std::move(layout);
    return r;
}

const Cell& Record::value(std::size_t i) const {
    const std::size_t col = layout->cols[i];
    return row != nullptr && col < row->size() ? (*row)[col] : null_cell;
}

const Cell& Record::get(std::string_view field) const {
    // Called for every field of every record by each page: the first letter settles most misses.
    for (std::size_t i = 0; i < size(); ++i) {
        const std::string& f = layout->fields[i];
        if (f.size() == field.size() && !f.empty() && f.front() == field.front() && f == field) {
            return value(i);
        }
    }
    return null_cell;
}

bool Record::has(std::string_view field) const {
    if (!layout) {
        return false;
    }
    return std::find(layout->fields.begin(), layout->fields.end(), field) != layout->fields.end();
}

std::vector<std::pair<std::string, double>> _match(std::string_view header, const Schema& schema) {
    PreparedSchema local;
    const PreparedSchema* prep = prepared_builtin(schema);
    if (prep == nullptr) {
        local = prepare(schema);
        prep = &local;
    }
    std::vector<std::pair<std::string, double>> out;
    for (const FieldScore& m : match_norm(_norm_text(header), *prep)) {
        out.emplace_back(schema.fields[m.field].name, m.score);
    }
    return out;
}

MappingResult map_schema(const std::vector<Row>& rows, const Schema& schema) {
    SheetView view(rows, header_at(rows, detect_header(rows)));
    return map_view(view, schema);
}

std::vector<Record> records(const std::vector<Row>& rows, const MappingResult& res) {
    if (res.memo) {
        return cleaned(rows, res)->records;
    }
    return clean_records(rows, res).records;
}

Detection detect_type(const std::vector<Row>& rows, std::string_view context) {
    const int h = detect_header(rows);
    SheetView view(rows, header_at(rows, h));

    // Context: the caller's names plus the title rows above the header (or the first three rows).
    std::string ctx_text(context);
    const std::size_t prefix = h > 0 ? static_cast<std::size_t>(h) : std::min<std::size_t>(3, rows.size());
    for (std::size_t r = 0; r < prefix; ++r) {
        for (const Cell& c : rows[r]) {
            if (!c.is_null()) {
                append_cell_text(ctx_text, c);
            }
        }
    }

    Detection det;
    const std::vector<Schema>& schemas = SCHEMAS();
    std::size_t best = 0;
    std::pair<int, int> best_rank{-1, -1};  // (2 x (sig_hit + 1.5 with context) + 100 unless it fails, n)
    bool best_fails = false;
    for (std::size_t i = 0; i < schemas.size(); ++i) {
        const Schema& s = schemas[i];
        Candidate cand;
        cand.key = s.key;
        cand.res = map_view(view, s);
        for (const FieldMapping& m : cand.res.mapping) {
            if (contains(s.sig, m.field)) {
                ++cand.sig_hit;
            }
        }
        for (const std::string& w : s.ctx) {
            if (ctx_text.find(w) != std::string::npos) {
                ++cand.ctx;
            }
        }
        cand.n = static_cast<int>(cand.res.mapping.size());
        // A candidate whose data rows do not back its key fields ranks below every other one.
        const bool fails = cand.sig_hit > 0 && !values_fit(view, s, cand.res);
        std::pair<int, int> rank{2 * cand.sig_hit + (cand.ctx > 0 ? 3 : 0) + (fails ? 0 : 100), cand.n};
        if (rank > best_rank) {
            best_rank = rank;
            best = i;
            best_fails = fails;
        }
        det.candidates.push_back(std::move(cand));
    }
    const Candidate& top = det.candidates[best];
    if (!best_fails && (top.sig_hit >= 2 || (top.sig_hit >= 1 && top.ctx >= 1))) {
        det.type = top.key;
    }
    det.res = top.res;
    return det;
}

}  // namespace suiheng::recognition
