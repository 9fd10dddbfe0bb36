/*
 * Turns a trial-balance export into a one-page HTML report with an income statement, a fund
 * snapshot, KPIs and findings. extract locates the code, name, flow and ending-balance columns in
 * the header and groups data rows by four-digit account code. It takes one representative row per
 * group for each column and adds flows into income-statement buckets and ending balances into
 * balance buckets of an AccountMap. build converts the buckets to 万元 and renders the page in Full
 * or Balance mode. build_report picks the mode from which buckets are nonzero, or falls back to a
 * page asking for a complete export; main runs extraction and Full rendering from the command
 * line.
 */
#include "reports/report_from_kmye.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "base/file_io.h"
#include "base/fs_path.h"
#include "base/utf8.h"
#include "intake/workbook.h"
#include "recognition/adapters.h"
#include "recognition/cleaning.h"
#include "recognition/mapper.h"

namespace suiheng::reports::kmye {
namespace {

namespace rk = suiheng::report_kit;
using recognition::trim_white;

bool contains(std::string_view hay, std::string_view needle) {
    return hay.find(needle) != std::string_view::npos;
}

// substr clamps at the end, so an `s` shorter than `p` simply compares unequal.
bool starts_with(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

bool ends_with(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// Whole number, half to even.
long long round0(double x) {
    return static_cast<long long>(std::nearbyint(x));
}

// A 万元 figure inside a finding text, in the money form with its unit.
std::string d1(double x) {
    return rk::in_wan(x) + "万";
}

// A four-digit first-level code: sub-accounts (100201) and codes delivered as floats (1001.0) are not.
bool is_top_code(std::string_view code) {
    if (code.size() != 4) {
        return false;
    }
    for (char c : code) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// A column of -1 or past the row's end reads as "", so a missing column yields nothing rather than
// failing.
std::string cell_at_text(const Row& row, int col) {
    if (col < 0 || static_cast<std::size_t>(col) >= row.size()) {
        return {};
    }
    return cell_text(row[col]);
}

// The same bounds rule for numbers: a missing column contributes 0.0 to any sum.
double value_at(const Row& row, int col) {
    if (col < 0 || static_cast<std::size_t>(col) >= row.size()) {
        return 0.0;
    }
    return num(row[col]);
}

// `rows` holds pointers into the caller's row vector, which must outlive the group and stay
// unchanged.
struct Group {
    std::string code;
    std::vector<const Row*> rows;
};

// Data rows grouped by four-digit code, groups in order of first appearance.
std::vector<Group> group_rows(const std::vector<Row>& rows, std::size_t start, int code_col) {
    std::vector<Group> groups;
    if (code_col < 0) {
        return groups;
    }
    // The map gives lookup by code, while `groups` keeps the order of first appearance.
    std::map<std::string, std::size_t> index;
    for (std::size_t i = start; i < rows.size(); ++i) {
        const Row& r = rows[i];
        if (static_cast<std::size_t>(code_col) >= r.size()) {
            continue;
        }
        // The cell is read through as_field as "subj_code" before its text is trimmed and tested.
        std::string code(trim_white(cell_text(recognition::as_field("subj_code", r[code_col]))));
        // Only rows with exactly four digits form groups, so sub-account lines such as "100201"
        // are dropped here.
        if (!is_top_code(code)) {
            continue;
        }
        auto [it, fresh] = index.emplace(code, groups.size());
        if (fresh) {
            groups.push_back(Group{code, {}});
        }
        groups[it->second].rows.push_back(&r);
    }
    return groups;
}

// A parent line: its name is present, not indented, not empty and not marked as a sub-account.
bool is_parent_name(const Row& row, int name_col) {
    if (name_col < 0 || static_cast<std::size_t>(name_col) >= row.size()) {
        return false;
    }
    std::string text = cell_text(row[name_col]);
    // Indentation is tested on the raw text, before trimming: a leading space, U+3000 or tab marks
    // a sub-line.
    if (starts_with(text, " ") || starts_with(text, "\u3000") || starts_with(text, "\t")) {
        return false;
    }
    std::string_view t = trim_white(text);
    if (t.empty()) {
        return false;
    }
    // Marks are tested after trimming, so "  *工行" has already failed above and "*工行" fails here.
    for (std::string_view mark : {"*", "＊", "·", "-", "—"}) {
        if (starts_with(t, mark)) {
            return false;
        }
    }
    return true;
}

// The representative row of a group for reading column `col` (chosen afresh per column).
const Row& pick(const Group& g, int name_col, int col) {
    // With no column to compare, or only one row, the first row is used.
    if (col < 0 || g.rows.size() == 1) {
        return *g.rows.front();
    }
    std::vector<const Row*> keep;
    for (const Row* r : g.rows) {
        if (is_parent_name(*r, name_col)) {
            keep.push_back(r);
        }
    }
    // When every row is indented or marked, all rows compete instead.
    if (keep.empty()) {
        keep = g.rows;
    }
    const Row* best = keep.front();
    double best_abs = std::fabs(value_at(*best, col));
    // A strictly larger |value| is needed to replace the current best, so the earliest row wins
    // ties. Example: parent rows 500 and -800 pick the -800 row.
    for (std::size_t i = 1; i < keep.size(); ++i) {
        double a = std::fabs(value_at(*keep[i], col));
        if (a > best_abs) {
            best = keep[i];
            best_abs = a;
        }
    }
    return *best;
}

std::string group_name(const Group& g, int name_col) {
    // Uses the first non-empty trimmed name in row order; "" when the name column is absent.
    for (const Row* r : g.rows) {
        std::string text = cell_at_text(*r, name_col);
        std::string_view t = trim_white(text);
        if (!t.empty()) {
            return std::string(t);
        }
    }
    return {};
}

std::vector<std::string> texts_of(const Row& row) {
    std::vector<std::string> out;
    out.reserve(row.size());
    for (const Cell& c : row) {
        out.push_back(cell_text(c));
    }
    return out;
}

// `wanted` lists substrings in priority order; `exclude_balances` rejects headers carrying an
// opening- or closing-balance word.
struct RoleSpec {
    std::vector<std::string_view> wanted;
    bool exclude_balances;
};

// The outer loop runs over wanted words, so an earlier word beats an earlier column. Example:
// "期初余额借方 | 本期发生额借方 | 期末余额借方" with DR: the first DR word that appears, "本期发生额借方", gives column 1.
// Columns 0 and 2 would also contain "借方" but are excluded for their balance words.
int find_col(const std::vector<std::string>& header, const RoleSpec& role) {
    static const std::string_view EXCLUDED[] = {"期末", "期初", "年初", "余额"};
    for (std::string_view want : role.wanted) {
        for (std::size_t i = 0; i < header.size(); ++i) {
            const std::string& h = header[i];
            if (!contains(h, want)) {
                continue;
            }
            bool bad = false;
            if (role.exclude_balances) {
                for (std::string_view ex : EXCLUDED) {
                    bad = bad || contains(h, ex);
                }
            }
            if (!bad) {
                return static_cast<int>(i);
            }
        }
    }
    return -1;
}

// The footer; `flows` names the flow columns read ("" when unknown).
std::string foot(std::string_view flows) {
    std::string out = "从科目余额表(国标科目编码)自动抽取生成 · ";
    // The default wording describes the flow columns when extract couldn't name both of them.
    out += flows.empty() ? std::string_view("收入取累计贷方发生·成本费用取累计借方发生") : flows;
    out +=
        "·资金/应收/存货/应付取期末余额 · "
        "「利润总额≈」为营业利润近似(未含营业外收支/资产减值/投资收益)，所得税按25%估算，仅供快速判断 · 本页离线自包含";
    return out;
}

// The .t-* and .alert.* classes match the tone strings of KPIs and findings. The six-column KPI
// grid and the two-column body collapse below 800px.
const char* const STYLE =
    "*{box-sizing:border-box}"
    "body{margin:0;overflow-wrap:anywhere;font-family:\"Microsoft YaHei\",sans-serif;font-size:14px;line-height:1.5;color:#1a2332;"
    "background:#eef1f6}"
    ".wrap{max-width:1000px;margin:0 auto;padding:0 16px 60px}"
    ".hd{background:linear-gradient(120deg,#1f3864,#2e5496);color:#fff;padding:18px 20px;"
    "border-radius:0 0 12px 12px}"
    ".hd h1{margin:0;font-size:20px;font-weight:800}"
    ".hd h1 span{font-size:13px;font-weight:400;opacity:.75;margin-left:8px}"
    ".hsub{font-size:12px;opacity:.85;margin-top:4px}"
    ".card{background:#fff;border:1px solid #e3e8f0;border-radius:12px;padding:16px}"
    ".grid{display:grid;grid-template-columns:repeat(6,1fr);gap:12px}"
    ".kpi{text-align:center}"
    ".lab{font-size:12px;color:#5c6677}"
    ".val{font-size:20px;font-weight:800}"
    ".u{font-size:11px;color:#5c6677}"
    ".t-blue{color:#2e5496}.t-good{color:#1e7b3c}.t-warn{color:#9a6700}.t-bad{color:#b42323}"
    ".ct{font-size:16px;font-weight:bold;margin:22px 0 10px;display:flex;align-items:center;gap:8px}"
    ".ct .bar{display:inline-block;width:4px;height:18px;background:#2e5496;border-radius:2px}"
    ".ct small{font-weight:400;font-size:12px;color:#5c6677}"
    ".two{display:grid;grid-template-columns:3fr 2fr;gap:14px}"
    "table{width:100%;border-collapse:collapse}"
    "td{padding:9px 12px;border-bottom:1px solid #e3e8f0}"
    "td.v{text-align:right;font-weight:600;font-variant-numeric:tabular-nums}"
    "tr.calc{background:#f6f8fb;font-weight:bold}"
    "tr.net{background:#e6f4ea;font-size:16px;font-weight:800}"
    ".alert{border-left:4px solid;border-radius:8px;padding:10px 13px;font-size:13px;margin:8px 0}"
    ".alert.bad{background:#fdeaea;border-color:#cc2b2b}"
    ".alert.warn{background:#fff6e0;border-color:#c98a00}"
    ".alert.good{background:#e6f4ea;border-color:#2f8f4e}"
    ".foot{text-align:center;font-size:12px;color:#5c6677;border-top:1px solid #e3e8f0;margin-top:24px;"
    "padding-top:12px}"
    "@media(max-width:800px){.grid{grid-template-columns:repeat(2,1fr)}.two{grid-template-columns:1fr}}";

// Styles of the guide page built by _partial_export_page.
const char* const GUIDE_STYLE =
    "*{box-sizing:border-box}"
    "body{margin:0;overflow-wrap:anywhere;font-family:\"Microsoft YaHei\",sans-serif;font-size:14px;line-height:1.6;color:#1a2332;"
    "background:#eef1f6}"
    ".wrap{max-width:720px;margin:0 auto;padding:0 16px 60px}"
    ".hd{background:linear-gradient(120deg,#1f3864,#2e5496);color:#fff;padding:18px 20px;"
    "border-radius:0 0 12px 12px}"
    ".hd h1{margin:0;font-size:20px;font-weight:800}"
    ".hsub{font-size:12px;opacity:.85;margin-top:4px}"
    ".card{background:#fff;border:1px solid #e3e8f0;border-radius:12px;padding:16px;margin-top:16px}"
    ".big{font-size:16px;font-weight:800}"
    ".tip{color:#5c6677;font-size:13px}"
    "ul.tip{padding-left:18px;list-style:none}"
    ".ok{background:#e6f4ea;border-left:4px solid #2f8f4e;border-radius:8px;padding:12px 14px;margin:10px 0}";

// `text` and `small` are inserted as given, without escaping.
std::string section_title(std::string_view text, std::string_view small = {}) {
    std::string out = "<div class=\"ct\"><span class=\"bar\"></span>";
    out += text;
    if (!small.empty()) {
        out += "<small>";
        out += small;
        out += "</small>";
    }
    out += "</div>";
    return out;
}

// Every tone other than "bad" and "good", "warn" included, gets the yellow mark.
const char* icon_of(std::string_view tone) {
    if (tone == "bad") {
        return "🔴";
    }
    if (tone == "good") {
        return "🟢";
    }
    return "🟡";
}

// Opens the document up to the .wrap div; callers must finish with "</div></body></html>".
std::string head(std::string_view title, std::string_view style) {
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>";
    out += title;
    out += "</title><style>";
    out += style;
    out += "</style></head><body><div class=\"wrap\">";
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tables

const std::vector<std::pair<std::string, BucketSide>>& PL() {
    // The first entry with a group's code wins. Revenue buckets read the credit flow and cost or
    // expense buckets the debit flow. The table holds both 6xxx and 5xxx codes.
    static const std::vector<std::pair<std::string, BucketSide>> table = {
        {"6001", {"revenue", Side::Cr}},  {"6051", {"revenue", Side::Cr}},   {"6011", {"revenue", Side::Cr}},
        {"6401", {"cost", Side::Dr}},     {"6402", {"cost", Side::Dr}},      {"6403", {"tax_sur", Side::Dr}},
        {"6601", {"sell_exp", Side::Dr}}, {"6602", {"admin_exp", Side::Dr}}, {"6603", {"fin_exp", Side::Dr}},
        {"5001", {"revenue", Side::Cr}},  {"5051", {"revenue", Side::Cr}},   {"5101", {"revenue", Side::Cr}},
        {"5401", {"cost", Side::Dr}},     {"5405", {"cost", Side::Dr}},      {"5402", {"tax_sur", Side::Dr}},
        {"5501", {"sell_exp", Side::Dr}}, {"5502", {"admin_exp", Side::Dr}}, {"5503", {"fin_exp", Side::Dr}},
    };
    return table;
}

const std::set<std::string>& NEW_PL_() {
    // If any of these codes appears in a sheet, extract drops every 5xxx group from the income
    // statement.
    static const std::set<std::string> codes = {"6001", "6051", "6011", "6401", "6402", "6403", "6601", "6602", "6603"};
    return codes;
}

const std::vector<std::pair<std::string, std::string>>& CONTRA_() {
    // The credit ending balance of each listed code is subtracted from the named bucket.
    static const std::vector<std::pair<std::string, std::string>> table = {
        {"1471", "inventory"}, {"1231", "ar"}, {"1241", "ar"}};
    return table;
}

// Any four-digit code starting with 14 lands in inventory, so 1471 adds its debit ending balance
// here and has its credit balance subtracted through CONTRA_.
std::optional<BucketSide> bal_bucket(std::string_view code) {
    if (code == "1001" || code == "1002" || code == "1012") {
        return BucketSide{"cash", Side::Dr};
    }
    if (code == "1122") {
        return BucketSide{"ar", Side::Dr};
    }
    if (code == "1123") {
        return BucketSide{"prepay", Side::Dr};
    }
    if (is_top_code(code) && starts_with(code, "14")) {
        return BucketSide{"inventory", Side::Dr};
    }
    if (code == "2202" || code == "2201") {
        return BucketSide{"ap", Side::Cr};
    }
    if (code == "2221") {
        return BucketSide{"tax_payable", Side::Cr};
    }
    return std::nullopt;
}

// Used only for 5xxx or 6xxx codes absent from PL(). The tests run in order, so a name ending in
// 业务收入, such as "其他业务收入", is revenue.
std::optional<BucketSide> pl_bucket_by_name(std::string_view name) {
    if (ends_with(name, "业务收入") || contains(name, "主营业务收入")) {
        return BucketSide{"revenue", Side::Cr};
    }
    if (ends_with(name, "业务成本") || contains(name, "主营业务成本")) {
        return BucketSide{"cost", Side::Dr};
    }
    if (contains(name, "税金及附加")) {
        return BucketSide{"tax_sur", Side::Dr};
    }
    if (contains(name, "销售费用") || contains(name, "营业费用")) {
        return BucketSide{"sell_exp", Side::Dr};
    }
    if (contains(name, "管理费用")) {
        return BucketSide{"admin_exp", Side::Dr};
    }
    if (contains(name, "财务费用")) {
        return BucketSide{"fin_exp", Side::Dr};
    }
    return std::nullopt;
}

// A linear search by bucket name; an absent bucket reads 0.0, the same as a stored zero.
double AccountMap::get(std::string_view bucket) const {
    for (const auto& [k, v] : items) {
        if (k == bucket) {
            return v;
        }
    }
    return 0.0;
}

bool AccountMap::has(std::string_view bucket) const {
    for (const auto& item : items) {
        if (item.first == bucket) {
            return true;
        }
    }
    return false;
}

// Adds into an existing bucket or appends a new one, so groups sharing a bucket accumulate.
// Example: 6001 at 800,000 and 6051 at 50,000 give revenue 850,000.
void AccountMap::add(const std::string& bucket, double v) {
    for (auto& [k, x] : items) {
        if (k == bucket) {
            x += v;
            return;
        }
    }
    items.emplace_back(bucket, v);
}

// ---------------------------------------------------------------------------------------------
// Columns, numbers, extraction

Columns locate_cols(const std::vector<std::string>& header) {
    // CODE and NAME search by substring with balance words allowed; only DR and CR reject headers
    // that carry balance words.
    static const RoleSpec CODE{{"科目编码", "科目代码", "科目编号"}, false};
    static const RoleSpec NAME{{"科目名称"}, false};
    // Year-to-date flows first (本年累计 over 借方 composes to 本年累计借方, 本年累计发生额 over 借方 to
    // 本年累计发生额借方), then the period's.
    static const RoleSpec DR{{"本年累计借方", "本年累计发生额借方", "累计发生额借方", "累计借方发生", "累计借方",
                              "本期发生额借方", "本期发生借方", "本期借方", "借方发生", "借方"},
                             true};
    static const RoleSpec CR{{"本年累计贷方", "本年累计发生额贷方", "累计发生额贷方", "累计贷方发生", "累计贷方",
                              "本期发生额贷方", "本期发生贷方", "本期贷方", "贷方发生", "贷方"},
                             true};
    // Closing-balance columns split into debit and credit; if either is found, the single-balance
    // search below is skipped.
    static const RoleSpec EDR{{"期末余额借方", "期末借方"}, false};
    static const RoleSpec ECR{{"期末余额贷方", "期末贷方"}, false};
    Columns c;
    c.code = find_col(header, CODE);
    c.name = find_col(header, NAME);
    c.dr = find_col(header, DR);
    c.cr = find_col(header, CR);
    c.edr = find_col(header, EDR);
    c.ecr = find_col(header, ECR);
    if (c.edr < 0 && c.ecr < 0) {
        // One balance column and a direction column: 期末余额 over 方向/余额 composes to 期末余额方向 and
        // 期末余额余额; flat headers read 期末方向 | 期末余额.
        for (std::size_t i = 0; i < header.size() && c.ebal < 0; ++i) {
            const std::string& h = header[i];
            // Example: "期初方向 | 期初余额 | 本期借方 | 本期贷方 | 期末方向 | 期末余额" sets ebal on 期末余额, since 期末方向
            // holds 方向. The leftward search then finds 期末方向.
            if (contains(h, "期末") && !contains(h, "方向") && !contains(h, "借") && !contains(h, "贷")) {
                c.ebal = static_cast<int>(i);
            }
        }
        // Its direction: the nearest 方向 column to its left (written before the amount).
        for (int i = c.ebal - 1; i >= 0 && c.edir < 0; --i) {
            const std::string& h = header[static_cast<std::size_t>(i)];
            // Opening-balance direction columns are passed over, so they are never paired with the
            // closing balance.
            if (contains(h, "方向") && !contains(h, "期初") && !contains(h, "年初")) {
                c.edir = i;
            }
        }
        if (c.edir < 0) {
            c.ebal = -1;  // a lone signed or unsigned balance says nothing of its side
        }
    }
    return c;
}

// With one balance column, the direction text decides the side (贷, C or c is credit; 借, D or d is
// debit); any other text, such as blank, sets neither side. With split columns, both sides are
// read, and a missing column reads 0.
Ending ending(const Row& row, const Columns& c) {
    Ending e;
    if (c.ebal >= 0) {
        const double v = value_at(row, c.ebal);
        const std::string text = cell_at_text(row, c.edir);
        const std::string_view dir = trim_white(text);
        if (contains(dir, "贷") || dir == "C" || dir == "c") {
            e.cr = v;
        } else if (contains(dir, "借") || dir == "D" || dir == "d") {
            e.dr = v;
        }
        return e;
    }
    e.dr = value_at(row, c.edr);
    e.cr = value_at(row, c.ecr);
    return e;
}

bool has_ending(const Columns& c) {
    return c.edr >= 0 || c.ecr >= 0 || c.ebal >= 0;
}

Columns locate_cols(const Row& header) {
    return locate_cols(texts_of(header));
}

double num(const Cell& v) {
    return rk::num(v);
}

double num(std::string_view text) {
    return rk::num(text);
}

// Returns bucket totals in yuan. Column roles come from the effective header, with a fallback
// search when no code column was found. Rows below the header are then grouped and bucketed.
AccountMap extract(const std::vector<Row>& rows) {
    auto [header, start] = recognition::effective_header(rows);
    Columns c = locate_cols(header);
    // A negative start means data is read from row 0.
    std::size_t data = start < 0 ? 0 : static_cast<std::size_t>(start);
    if (c.code < 0) {
        // Header detection missed it: look for the code header in the first rows ourselves.
        std::size_t n = std::min<std::size_t>(8, rows.size());
        for (std::size_t i = 0; i < n; ++i) {
            bool hit = false;
            for (const Cell& cell : rows[i]) {
                std::string t = cell_text(cell);
                if (contains(t, "科目编码") || contains(t, "科目代码")) {
                    hit = true;
                    break;
                }
            }
            if (hit) {
                header = texts_of(rows[i]);
                c = locate_cols(header);
                data = i + 1;
                break;
            }
        }
    }
    std::vector<Group> groups = group_rows(rows, data, c.code);
    // name_of reads from whichever header was finally used, trimming it; "" when the column is -1
    // or out of range.
    const std::vector<std::string>& used = header;
    auto name_of = [&](int col) {
        return col >= 0 && static_cast<std::size_t>(col) < used.size() ? std::string(trim_white(used[col])) : std::string();
    };
    bool has_new = false;
    for (const Group& g : groups) {
        // Decided over all groups before any bucketing, so the 5xxx rule below applies regardless
        // of where in the sheet the 6xxx codes appear.
        has_new = has_new || NEW_PL_().count(g.code) > 0;
    }
    AccountMap acc;
    // Without both column names, `flows` stays empty and the footer falls back to its default
    // wording.
    if (!name_of(c.cr).empty() && !name_of(c.dr).empty()) {
        acc.flows = "收入取「" + name_of(c.cr) + "」列·成本费用取「" + name_of(c.dr) + "」列";
    }
    for (const Group& g : groups) {
        std::optional<BucketSide> pl;
        for (const auto& [code, bs] : PL()) {
            if (code == g.code) {
                pl = bs;
                break;
            }
        }
        // Group codes are exactly four digits, so code[0] always exists.
        if (!pl && (g.code[0] == '5' || g.code[0] == '6')) {
            pl = pl_bucket_by_name(group_name(g, c.name));
        }
        // In a current-chart sheet the 5xxx accounts are production costs, not income statement lines.
        if (pl && !(has_new && g.code[0] == '5')) {
            // The representative row is chosen for this column only; with column -1, value_at
            // returns 0 and nothing is added.
            int col = pl->side == Side::Dr ? c.dr : c.cr;
            acc.add(pl->bucket, value_at(pick(g, c.name, col), col));
        }
        // One side of the group's ending balance, read on its representative row.
        auto part = [&](Side side) {
            // Each call picks its own row for the column read, so the debit and credit parts of
            // one group may come from different rows.
            if (c.ebal >= 0) {
                const Ending e = ending(pick(g, c.name, c.ebal), c);
                return side == Side::Dr ? e.dr : e.cr;
            }
            const int col = side == Side::Dr ? c.edr : c.ecr;
            return value_at(pick(g, c.name, col), col);
        };
        if (auto bal = bal_bucket(g.code)) {
            // Example: a bank account with debit ending 0 and credit ending 20,000 adds -20,000 to
            // cash.
            double v = part(bal->side);
            // An overdrawn cash or bank account stands on the credit side and lowers the funds.
            if (bal->bucket == "cash" && (c.ecr >= 0 || c.ebal >= 0)) {
                v -= part(Side::Cr);
            }
            acc.add(bal->bucket, v);
        }
        // Runs independently of bal_bucket, so a code can feed both: it adds its debit there and
        // has its credit subtracted here.
        for (const auto& [code, bucket] : CONTRA_()) {
            if (code == g.code) {
                acc.add(bucket, -part(Side::Cr));
            }
        }
    }
    return acc;
}

// Uses the effective header only, without extract's fallback search. `codes` removes duplicates,
// so n_top counts distinct first-level codes.
Diagnosis diagnose(const std::vector<Row>& rows) {
    auto [header, start] = recognition::effective_header(rows);
    Columns c = locate_cols(header);
    Diagnosis dg;
    dg.has_flow = c.dr >= 0 || c.cr >= 0;
    dg.has_endbal = has_ending(c);
    for (const Group& g : group_rows(rows, start < 0 ? 0 : static_cast<std::size_t>(start), c.code)) {
        dg.codes.insert(g.code);
    }
    dg.n_top = static_cast<int>(dg.codes.size());
    return dg;
}

// Yuan to 万元: 1,234,500 -> 123.45.
double w(double x) {
    return x / 10000.0;
}

// ---------------------------------------------------------------------------------------------
// Pages

std::string html(std::string_view company, std::string_view period, const std::vector<Kpi>& kpis,
                 const std::vector<StatementRow>& is, const std::vector<FundRow>& cf,
                 const std::vector<report_kit::Finding>& ins, std::string_view banner, std::string_view flows) {
    std::string out = head("穗衡", STYLE);
    out += "<div class=\"hd\"><h1>穗衡<span>— 老板自己看关心的账</span></h1><div class=\"hsub\">🔒 由「";
    out += rk::esc(company);
    out += "」科目余额表本地自动生成 · ";
    out += rk::esc(period);
    out += " · 数据不出本机</div></div>";
    out += banner;
    out += section_title("核心指标");
    out += "<div class=\"grid\">";
    for (const Kpi& k : kpis) {
        // A "%" KPI is shown through rk::pct with no unit line; all others go through in_wan with
        // their unit. Labels go in as given.
        out += "<div class=\"card kpi\"><div class=\"lab\">" + k.label + "</div><div class=\"val t-" + k.tone + "\">" +
               (k.unit == "%" ? rk::pct(k.value) : rk::in_wan(k.value)) + "</div><div class=\"u\">" +
               (k.unit == "%" ? std::string() : k.unit) + "</div></div>";
    }
    out += "</div>";
    out += section_title("经营体检结论 · 老板必看");
    for (const auto& f : ins) {
        out += "<div class=\"alert " + f.tone + "\"><b>" + icon_of(f.tone) + " " + f.tag + "</b> " + f.text + "</div>";
    }
    out += "<div class=\"two\"><div>";
    out += section_title("利润表", "（会计口径·万元）");
    out += "<div class=\"card\"><table>";
    for (const StatementRow& r : is) {
        // Data rows get no class, Calc rows "calc", and any other row type "calc net".
        const char* cls = r.type == RowType::Data ? "" : r.type == RowType::Calc ? "calc" : "calc net";
        out += std::string("<tr class=\"") + cls + "\"><td>" + r.label + "</td><td class=\"v\">" + rk::in_wan(r.value) +
               "</td></tr>";
    }
    out += "</table></div></div><div>";
    out += section_title("资金链快照", "（期末余额·万元）");
    out += "<div class=\"card\"><table>";
    for (const FundRow& r : cf) {
        out += "<tr><td>" + r.label + "</td><td class=\"v\">" + rk::in_wan(r.value) + "</td></tr>";
    }
    out += "</table></div></div></div>";
    out += "<div class=\"foot\">";
    // Only the footer is escaped here; the banner, row labels and finding texts go in as given.
    out += rk::esc(foot(flows));
    out += "</div></div></body></html>\n";
    return out;
}

// Works in 万元. Example: rev 1000, cost 800, tax_sur 10, sell 50, admin 60, fin 10 give gross 200,
// op 70, tax 17.5, net 52.5, gm 20% and expense ratio 12%.
std::string build(const AccountMap& acc, std::string_view company, std::string_view period, Mode mode) {
    double rev = w(acc.get("revenue"));
    double cost = w(acc.get("cost"));
    double tax_sur = w(acc.get("tax_sur"));
    double sell = w(acc.get("sell_exp"));
    double admin = w(acc.get("admin_exp"));
    double fin = w(acc.get("fin_exp"));
    double gross = rev - cost;
    double op = gross - tax_sur - sell - admin - fin;
    double ebt = op;
    // A loss is taxed at 0, so net equals the loss.
    double itax = std::max(0.0, ebt) * 0.25;
    double net = ebt - itax;
    double cash = w(acc.get("cash"));
    double ar = w(acc.get("ar"));
    double inv = w(acc.get("inventory"));
    double ap = w(acc.get("ap"));
    double prepay = w(acc.get("prepay"));
    // Without revenue, all three ratios are reported as 0 rather than divided by zero.
    double gm = rev != 0 ? gross / rev * 100 : 0.0;
    double nm = rev != 0 ? net / rev * 100 : 0.0;
    double expr = rev != 0 ? (sell + admin + fin) / rev * 100 : 0.0;

    std::vector<FundRow> cf = {
        {"货币资金", cash}, {"应收账款", ar}, {"预付账款", prepay}, {"存货", inv}, {"应付账款", ap}};

    // Balance mode shows balances only, with placeholder statement rows, a single finding and a
    // warning banner above the KPIs.
    if (mode == Mode::Balance) {
        std::vector<Kpi> kpis = {{"货币资金", cash, "万元", "blue"},
                                 {"应收账款", ar, "万元", "warn"},
                                 {"应付账款", ap, "万元", "warn"},
                                 {"存货", inv, "万元", "blue"},
                                 {"预付账款", prepay, "万元", "blue"}};
        std::vector<StatementRow> is = {{"本表无「本期发生额」", 0, RowType::Data},
                                        {"利润表不可计算", 0, RowType::Calc}};
        std::vector<rk::Finding> ins = {{"warn", "数据不完整",
                                         "此表只有期末余额、缺本期发生额，已跳过利润表；请向财务索取含「本期发生额」的"
                                         "完整发生额及余额表，即可看到赚不赚。"}};
        std::string banner =
            "<div class=\"alert warn\" style=\"margin:14px 0 0\"><b>🟡 仅期末余额</b> "
            "此表只有期末余额、缺「本期发生额」，<strong>无法计算利润表</strong>；以下为资金/资产快照。"
            "如需完整经营报告，请向财务索取含本期发生额的「发生额及余额表」。</div>";
        return html(company, period, kpis, is, cf, ins, banner, acc.flows);
    }

    std::vector<Kpi> kpis = {{"营业收入", rev, "万元", "blue"}, {"净利润", net, "万元", net >= 0 ? "good" : "bad"},
                             {"毛利率", gm, "%", "warn"},       {"货币资金", cash, "万元", "blue"},
                             {"应收账款", ar, "万元", "warn"},  {"应付账款", ap, "万元", "warn"}};
    std::vector<StatementRow> is = {{"一、营业收入", rev, RowType::Data},  {"减：营业成本", cost, RowType::Data},
                                    {"\u3000毛利", gross, RowType::Calc},  {"减：税金及附加", tax_sur, RowType::Data},
                                    {"减：销售费用", sell, RowType::Data}, {"减：管理费用", admin, RowType::Data},
                                    {"减：财务费用", fin, RowType::Data},  {"三、营业利润", op, RowType::Calc},
                                    {"四、利润总额≈", ebt, RowType::Calc}, {"减：所得税(25%估)", itax, RowType::Calc},
                                    {"五、净利润", net, RowType::Net}};
    std::vector<rk::Finding> ins;
    // Example: gm 12.5 gives "卖 100 块只赚 12 块", since round0 rounds half to even.
    if (rev != 0 && gm < 15) {
        ins.push_back({"warn", "毛利偏薄",
                       "毛利率只有 " + rk::pct(gm) + "，卖 100 块只赚 " + std::to_string(round0(gm)) +
                           " 块，费用一波动就可能由盈转亏。"});
    }
    if (rev != 0 && expr > 20) {
        ins.push_back({"warn", "费用侵蚀", "三项费用占营收 " + rk::pct(expr) + "，吃掉了大半毛利，先盯管理/销售费用。"});
    }
    // The text is inserted into the page unescaped, so the less-than sign is written as an entity.
    if (ap != 0 && cash < ap) {
        ins.push_back(
            {"bad", "现金紧张",
             "货币资金 " + d1(cash) + " &lt; 应付账款 " + d1(ap) + "，短期偿付有压力，需盯紧回款、排期付款。"});
    }
    // Example: ar 400 against rev 1000 is 0.4, over the 0.3 line.
    if (rev != 0 && ar > 0.3 * rev) {
        ins.push_back({"warn", "应收压钱",
                       "应收账款 " + d1(ar) + "，占营收 " + rk::share(ar, rev) +
                           "，钱压在客户手里，加快催收。"});
    }
    if (net > 0) {
        ins.push_back(
            {"good", "当期盈利", "净利润 " + d1(net) + "，净利率 " + rk::pct(nm) + "（会计口径，所得税按25%估）。"});
    }
    if (inv != 0 && rev != 0 && inv > 0.3 * rev) {
        ins.push_back(
            {"warn", "库存占款",
             "存货 " + d1(inv) + "占营收 " + rk::share(inv, rev) + "，占用现金，注意呆滞。"});
    }
    return html(company, period, kpis, is, cf, ins, {}, acc.flows);
}

std::string _partial_export_page(std::string_view company, std::string_view period, const Diagnosis& dg) {
    const char* reason;
    // Reasons are tested in this order: no usable columns, then no first-level codes, then a sheet
    // that has codes but no bucketed amounts.
    if (!dg.has_endbal && !dg.has_flow) {
        reason = "本表未检测到「期末余额」或「本期发生额」列。";
    } else if (dg.n_top == 0) {
        reason = "本表未检测到标准一级科目（如 1002 银行存款、6001 主营业务收入），多为某一往来科目的明细导出。";
    } else {
        reason = "本表只有部分科目的期末余额，缺少经营分析所需的收入/成本发生额。";
    }
    std::string out = head("穗衡 · 需要完整的表", GUIDE_STYLE);
    out += "<div class=\"hd\"><h1>穗衡 · 这份表还差点料</h1><div class=\"hsub\">🔒 ";
    out += rk::esc(company);
    out += " · ";
    out += rk::esc(period);
    out += " · 本地识别，数据不出本机</div></div>";
    out += "<div class=\"card\"><div class=\"big\">🟡 暂时出不了经营报告</div><p class=\"tip\">";
    out += reason;
    out += "</p></div>";
    out +=
        "<div class=\"card\"><div class=\"big\">给财务发这句话就行 👇</div><div class=\"ok\">「麻烦导一份"
        "<b>完整的《发生额及余额表》</b>，要包含<b>本期发生额（借方/贷方）</b>和<b>期末余额</b>，全部科目、Excel "
        "格式。」"
        "</div><p class=\"tip\">用友/金蝶都能一键导出这种表。拿到后再点「导入我的账」，即可看到：利润表 + 资金链 + "
        "经营体检。</p>"
        "<ul class=\"tip\"><li>✅ 要的是「发生额及余额表」，不是「保证金对账表 / 单科目明细」</li>"
        "<li>✅ 期间选你想看的月份或区间</li><li>✅ 科目范围选「全部」</li></ul></div>";
    out += "</div></body></html>\n";
    return out;
}

// Full mode is chosen if any flow bucket is nonzero. Otherwise Balance mode is chosen if any
// balance bucket is nonzero. Otherwise the guide page is shown. A bucket that sums to exactly 0
// counts as absent.
std::string build_report(const std::vector<Row>& rows, std::string_view company, std::string_view period) {
    AccountMap acc = extract(rows);
    for (const char* k : {"revenue", "cost", "sell_exp", "admin_exp", "fin_exp", "tax_sur"}) {
        if (acc.get(k) != 0) {
            return build(acc, company, period, Mode::Full);
        }
    }
    for (const char* k : {"cash", "ar", "ap", "inventory", "prepay"}) {
        if (acc.get(k) != 0) {
            return build(acc, company, period, Mode::Balance);
        }
    }
    return _partial_export_page(company, period, diagnose(rows));
}

// ---------------------------------------------------------------------------------------------
// Command-line entry

std::vector<Row> read_rows(const std::string& path) {
    // Keeps only the rows of the pair returned by read_all.
    return intake::read_all(path).first;
}

std::string cli_company(const std::string& path) {
    std::string name = utf8_filename(path);
    // Only the first matching extension is removed, and the test is case-sensitive apart from
    // ".XLS".
    for (std::string_view ext : {".xlsx", ".xls", ".XLS"}) {
        if (ends_with(name, ext)) {
            name.resize(name.size() - ext.size());
            break;
        }
    }
    static const std::string MARK = "余额表";
    // Everything up to and including the last 余额表 is dropped, plus one following '-' or '_'.
    // Example: "科目余额表-样例公司.xlsx" -> "样例公司".
    std::size_t at = name.rfind(MARK);
    if (at != std::string::npos) {
        name.erase(0, at + MARK.size());
        if (!name.empty() && (name[0] == '-' || name[0] == '_')) {
            name.erase(0, 1);
        }
    }
    if (name.empty()) {
        return "某公司";
    }
    // First 20 characters (code points).
    std::size_t i = 0;
    // Counts code points, not bytes; a length of 0 from utf8_sequence_length advances one byte so
    // the loop always moves on.
    for (int n = 0; n < 20 && i < name.size(); ++n) {
        std::size_t len = utf8_sequence_length(name, i);
        i += len == 0 ? 1 : len;
    }
    return name.substr(0, i);
}

std::string account_map_text(const AccountMap& acc) {
    std::string out = "抽取科目:\n";
    for (const auto& [k, v] : acc.items) {
        // Buckets are listed in the order they were first added, each converted to 万 with one
        // decimal.
        out += "  " + k + ": " + rk::fixed(w(v), 1) + "万\n";
    }
    return out;
}

// Returns the output path on success, or an empty path and a message; the page is written next to
// the input file.
MainResult main(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path_from_utf8(path), ec)) {
        return {{}, "找不到文件或不是普通文件：" + path};
    }
    std::vector<Row> rows = read_rows(path);
    if (rows.empty()) {
        return {{}, "读不出内容：" + path};
    }
    AccountMap acc = extract(rows);
    // Always renders Full mode, without build_report's Balance or guide fallbacks.
    std::string page = build(acc, cli_company(path), "本期", Mode::Full);
    std::filesystem::path dir = std::filesystem::absolute(path_from_utf8(path), ec).parent_path();
    // The output file name is fixed, so each run writes to the same file in that directory.
    std::filesystem::path out_path = dir / path_from_utf8("穗衡_科目余额表版.html");
    std::string out = path_to_utf8(out_path);
    try {
        write_file_whole(out_path, page);
    } catch (const FileWriteError& e) {
        return {{}, std::string("写不出报告：") + e.what()};
    }
    std::string text = account_map_text(acc);
    // Control characters in the path are escaped before the line is printed to stdout.
    text += "报告已生成: " + escape_controls(out) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return {out, {}};
}

}  // namespace suiheng::reports::kmye
