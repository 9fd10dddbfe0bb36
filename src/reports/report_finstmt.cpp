/*
 * Builds the financial-statement health check from a list of sheets. Each sheet is classified as a
 * balance sheet, income statement or cash-flow statement from its name and top-left cells. Its
 * header row is then located, a name column and a current-amount column are chosen, and the rows
 * below become an ItemMap of item name to amount. Maps of the same kind from several sheets are
 * merged in sheet order, with later sheets overwriting equal names. _health reads fixed item names
 * out of the three maps to produce findings and KPI cards, and _tbl lists each map's largest
 * items; body strings these into the HTML that section and build wrap.
 */
#include "reports/report_finstmt.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "base/utf8.h"
#include "recognition/mapper.h"
#include "reports/report_common.h"

namespace suiheng::reports::finstmt {
namespace {

namespace rk = suiheng::report_kit;

// Leading characters of an item name that only number it: "一、", "（二）", padding.
bool is_numbering(char32_t cp) {
    // Each character is tested as one code point, so 十 lets "十一、" be stripped as well as "一、".
    // Arabic digits are not in the set, so "1.营业收入" keeps its number.
    static constexpr std::u32string_view SET = U"一二三四五六七八九十、（）() \u3000";
    return SET.find(cp) != std::u32string_view::npos;
}

// Skips leading code points while each one is numbering, then trims the rest: "（二）应收账款" -> "应收账款".
// A name made only of numbering characters comes back empty, and _scan_items skips it.
std::string strip_numbering(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t next = i;
        // utf8_next moves `next` past one code point; `i` only follows when that code point is
        // numbering, so the break leaves `i` on the first byte of the real name.
        if (!is_numbering(utf8_next(s, next))) {
            break;
        }
        i = next;
    }
    return std::string(recognition::trim_white(s.substr(i)));
}

// Comparison words are tested first: 上年年末余额 holds 年末余额 and is still last year's.
bool is_comparison_col(std::string_view h) {
    return contains(h, "年初余额") || contains(h, "本月金额") || contains(h, "年初数") || contains(h, "上年") ||
           contains(h, "上期") || contains(h, "本月数");
}

// A 累计金额 header that also contains 占 is not a current column, while every other listed word counts
// on its own.
bool is_current_col(std::string_view h) {
    if (is_comparison_col(h)) {
        return false;
    }
    return contains(h, "期末余额") || contains(h, "期末数") || contains(h, "本期金额") || contains(h, "年末余额") ||
           (contains(h, "累计金额") && !contains(h, "占")) || contains(h, "本年累计数") || contains(h, "本期数") ||
           contains(h, "本年金额") || contains(h, "期末金额");
}

// A label cell of a statement with periods as columns.
bool is_period_label(std::string_view s) {
    // Substring tests, so "项目名称" or "报告期(年)" also count as label cells.
    for (std::string_view w : {"科目", "项目", "时间", "报告期", "报表日期", "指标"}) {
        if (contains(s, w)) {
            return true;
        }
    }
    return false;
}

// Columns of `texts` that read as periods, with their keys.
std::vector<std::pair<int, long>> period_cols(const std::vector<std::string>& texts) {
    // Pairs of column index and period key, in header order; columns whose text is no period are
    // left out.
    std::vector<std::pair<int, long>> out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (std::optional<long> k = _period_key(texts[i])) {
            out.emplace_back(static_cast<int>(i), *k);
        }
    }
    return out;
}

// The latest period column as current and the one before it as comparison.
AmountCols latest_cols(const std::vector<std::string>& texts) {
    std::vector<std::pair<int, long>> cols = period_cols(texts);
    // Newest key first; stable, so equal keys keep header order. Example: "科目 | 2022 | 2023-12-31
    // | 2023-06-30" gives keys 20221231, 20231231, 20230630, so cur = 2 and cmp = 3.
    std::stable_sort(cols.begin(), cols.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    AmountCols out;
    // With fewer than two period columns, both indexes stay -1.
    if (cols.size() >= 2) {
        out.cur = cols[0].first;
        out.cmp = cols[1].first;
    }
    return out;
}

// Two decimals, used for the current ratio in findings and cards.
std::string ratio2(double x) {
    return rk::fixed(x, 2);
}

// Returns the health check's HTML; when no sheet yields any item, only a warning alert is
// returned.
std::string body(const SheetList& sheets, const std::string& company) {
    ItemMap bs;
    ItemMap ist;
    ItemMap cff;
    std::vector<std::string> read;
    auto note_read = [&](const char* name) {
        if (std::find(read.begin(), read.end(), name) == read.end()) {
            read.emplace_back(name);
        }
    };
    for (const Sheet& sheet : sheets) {
        // classify yields only "bs", "is" or "cf", so the final else handles the cash-flow
        // statement.
        std::optional<std::string> kind = classify(sheet.rows, sheet.name);
        if (!kind) {
            continue;
        }
        if (*kind == "bs") {
            ItemMap m = parse_balance(sheet.rows).items;
            // update keeps an existing name's position and takes the newer value, so a later sheet
            // overrides an earlier one item by item.
            bs.update(m);
            // A statement is listed as read only when its sheet gave items; a classified sheet
            // whose header wasn't found is not named.
            if (!m.empty()) {
                note_read("资产负债表");
            }
        } else if (*kind == "is") {
            // Only the current-column map of parse_flat feeds the health check.
            ItemMap m = parse_flat(sheet.rows).cur;
            ist.update(m);
            if (!m.empty()) {
                note_read("利润表");
            }
        } else {
            ItemMap m = parse_flat(sheet.rows).cur;
            cff.update(m);
            if (!m.empty()) {
                note_read("现金流量表");
            }
        }
    }

    if (bs.empty() && ist.empty() && cff.empty()) {
        return rk::alerts(
            {{"warn", "没读到科目", "这份报表的结构比较特别，暂时抽不出科目金额。可以把文件发给我们，会针对性适配。"}});
    }

    std::string statements;
    for (const std::string& s : read) {
        // Names are joined with "、" in the order the statements were first read.
        statements += (statements.empty() ? "" : "、") + s;
    }
    if (statements.empty()) {
        statements = "—";
    }

    Health h = _health(bs, ist, cff);
    std::string out = rk::title("财务体检", rk::esc(company) + " · 已读取：" + statements + " · 金额单位万元");
    if (!h.cards.empty()) {
        out += rk::kpi_row(h.cards);
    }
    if (!h.findings.empty()) {
        out += rk::title("老板必看的结论");
        out += rk::alerts(h.findings);
    }
    // Tables run income, balance, then cash flow; a map with no item above the threshold adds "".
    out += _tbl(ist, "利润表科目");
    out += _tbl(bs, "资产负债表科目");
    out += _tbl(cff, "现金流量表科目");
    out += rk::note(
        "口径说明：金额取「期末余额 / 本年累计金额」列（按年份或日期分列的表取最新一列）；科目按国标名称匹配，不依赖行次（各家软件行次不统一）。"
        "结论为规则推导，供判断参考。");
    return out;
}

}  // namespace

// The lookup key is built as a std::string. The returned pointer points into `items` and may
// dangle after a later `set` that appends, since the vector can reallocate.
const double* ItemMap::find(std::string_view name) const {
    auto it = index.find(std::string(name));
    return it == index.end() ? nullptr : &items[it->second].second;
}

void ItemMap::set(const std::string& name, double value) {
    // try_emplace stores items.size() as the index only for a new name; `fresh` tells which branch
    // keeps the two containers in step.
    auto [it, fresh] = index.try_emplace(name, items.size());
    if (fresh) {
        items.emplace_back(name, value);
    } else {
        items[it->second].second = value;
    }
}

// Goes through `set`, so names new to this map are appended in other's order after the existing
// ones.
void ItemMap::update(const ItemMap& other) {
    for (const auto& [k, v] : other.items) {
        set(k, v);
    }
}

// Drops U+0020 and U+3000 anywhere in the text, not only at the ends, then trims: "营 业 收 入" ->
// "营业收入". Other code points are copied as their whole UTF-8 byte span.
std::string _sq(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t start = i;
        char32_t cp = utf8_next(text, i);
        if (cp != U' ' && cp != U'\u3000') {
            out.append(text.substr(start, i - start));
        }
    }
    return std::string(recognition::trim_white(out));
}

std::string _sq(const Cell& v) {
    // Null cells give ""; any other cell goes through cell_text before squeezing.
    return v.is_null() ? std::string() : _sq(cell_text(v));
}

// The tests run in this order, so text holding both 资产负债 and 利润 is a balance sheet, and text
// holding both 现金流量 and 利润 is a cash-flow statement.
std::optional<std::string> classify(const std::vector<Row>& rows, std::string_view sheet_name) {
    std::string text(sheet_name);
    text += ' ';
    // Only rows 0–5 and columns 0–3 are read. A space follows each cell so that words split across
    // neighbouring cells don't combine into a match.
    for (std::size_t r = 0; r < rows.size() && r < 6; ++r) {
        for (std::size_t c = 0; c < rows[r].size() && c < 4; ++c) {
            append_cell_text(text, rows[r][c]);
            text += ' ';
        }
    }
    if (contains(text, "资产负债")) {
        return "bs";
    }
    if (contains(text, "现金流量")) {
        return "cf";
    }
    if (contains(text, "利润") || contains(text, "损益")) {
        return "is";
    }
    return std::nullopt;
}

// Collects the digit runs, then requires that only digits and period words remain. Examples:
// "2023年度" -> 20231231; "2023-06-30" -> 20230630; "2023年6月" -> 20230631; "1899" or "2023-13" ->
// nullopt.
std::optional<long> _period_key(std::string_view text) {
    const std::string t = _sq(text);
    std::vector<long> parts;
    std::size_t i = 0;
    std::size_t first_len = 0;
    while (i < t.size()) {
        if (t[i] >= '0' && t[i] <= '9') {
            long v = 0;
            std::size_t n = 0;
            // A run is cut after 9 digits so that v fits a long; any further digits start a new
            // part.
            while (i < t.size() && t[i] >= '0' && t[i] <= '9' && n < 9) {
                v = v * 10 + (t[i] - '0');
                ++i;
                ++n;
            }
            // The first run's length is kept so that an eight-digit date written without
            // separators can be told apart below.
            if (parts.empty()) {
                first_len = n;
            }
            parts.push_back(v);
        } else {
            ++i;
        }
    }
    if (parts.empty()) {
        return std::nullopt;
    }
    // Only digits, separators and the words of a period: "2023年度" is one, "2023年营业收入" is not.
    std::string rest = t;
    // "年度" and "年报" come before "年", and "季度" before "季", so the longer word is removed whole and
    // its second character doesn't remain.
    for (std::string_view w : {"年度", "年报", "年末", "年", "月", "日", "-", "/", ".", "Q", "q", "季度", "季"}) {
        for (std::size_t at = rest.find(w); at != std::string::npos; at = rest.find(w)) {
            rest.erase(at, w.size());
        }
    }
    // Any byte left that isn't an ASCII digit (including the bytes of other Chinese characters)
    // rejects the text.
    for (char c : rest) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    // "20231231" is one eight-digit part and becomes 2023, 12, 31; "2023.12.31" already yields
    // three parts.
    if (first_len == 8 && parts.size() == 1) {
        const long v = parts[0];
        parts = {v / 10000, v / 100 % 100, v % 100};
    }
    const long y = parts[0];
    if (y < 1900 || y > 2200) {
        return std::nullopt;
    }
    // A missing month or day defaults to 12 or 31, so a bare year sorts as its year end. Days are
    // only range-checked against 1–31.
    const long m = parts.size() > 1 ? parts[1] : 12;
    const long d = parts.size() > 2 ? parts[2] : 31;
    if (m < 1 || m > 12 || d < 1 || d > 31) {
        return std::nullopt;
    }
    return y * 10000 + m * 100 + d;
}

// Flags build up across all cells of a row. "项目 | 行次 | 本期金额 | 本年累计金额" qualifies through label plus
// amount word; "报表日期 | 2023-12-31 | 2022-12-31" qualifies through period label plus two periods.
Header _find_header(const std::vector<Row>& rows, const std::vector<std::string_view>& labels) {
    for (std::size_t r = 0; r < rows.size() && r < 12; ++r) {
        bool has_label = false;
        bool has_amount = false;
        bool period_label = false;
        int periods = 0;
        for (const Cell& c : rows[r]) {
            std::string s = _sq(c);
            // Blank cells count toward nothing.
            if (s.empty()) {
                continue;
            }
            const bool label = std::find(labels.begin(), labels.end(), s) != labels.end();
            has_label = has_label || label;
            period_label = period_label || label || is_period_label(s);
            has_amount = has_amount || std::any_of(AMT_KEYS_.begin(), AMT_KEYS_.end(),
                                                   [&](std::string_view k) { return contains(s, k); });
            periods += _period_key(s) ? 1 : 0;
        }
        if ((has_label && has_amount) || (period_label && periods >= 2)) {
            Header h;
            h.row = static_cast<int>(r);
            for (const Cell& c : rows[r]) {
                // Every cell's text is kept, blanks included, so positions in `texts` match the
                // row's columns; the texts are not squeezed here.
                h.texts.push_back(cell_str(c));
            }
            return h;
        }
    }
    // A default Header, with row -1, tells callers that no header was found.
    return {};
}

// Headers with two or more period columns go to latest_cols. Otherwise a current column mentioning
// 累计 is preferred, and any other current column then serves as comparison.
AmountCols _pick_amount_cols(const std::vector<std::string>& header_texts) {
    if (period_cols(header_texts).size() >= 2) {
        return latest_cols(header_texts);
    }
    AmountCols cols;
    // An income statement with the month beside the year to date (本期金额 | 本年累计金额) reports the
    // year to date, as the balance sheet beside it does; the month is then the comparison.
    for (std::size_t i = 0; i < header_texts.size() && cols.cur < 0; ++i) {
        std::string h = _sq(header_texts[i]);
        // Example: "项目 | 行次 | 本期金额 | 本年累计金额" sets cur = 3 here, and the next loop sets cmp = 2.
        if (is_current_col(h) && contains(h, "累计")) {
            cols.cur = static_cast<int>(i);
        }
    }
    const bool year_to_date = cols.cur >= 0;
    for (std::size_t i = 0; i < header_texts.size(); ++i) {
        std::string h = _sq(header_texts[i]);
        if (static_cast<int>(i) == cols.cur) {
            continue;
        }
        // In the year-to-date case, whichever current or comparison column comes first (other than
        // cur) becomes cmp.
        if (year_to_date && cols.cmp < 0 && is_current_col(h)) {
            cols.cmp = static_cast<int>(i);
        } else if (cols.cur < 0 && is_current_col(h)) {
            cols.cur = static_cast<int>(i);
        } else if (cols.cmp < 0 && is_comparison_col(h)) {
            cols.cmp = static_cast<int>(i);
        }
    }
    return cols;
}

ItemMap _scan_items(const std::vector<Row>& rows, int header_row, int name_col, int amt_col) {
    ItemMap map;
    if (name_col < 0) {
        return map;
    }
    // Reading starts on the row below the header, or at row 0 when header_row is -1.
    for (std::size_t r = static_cast<std::size_t>(std::max(header_row + 1, 0)); r < rows.size(); ++r) {
        const Row& row = rows[r];
        if (static_cast<std::size_t>(name_col) >= row.size()) {
            continue;
        }
        std::string name = strip_numbering(_sq(row[static_cast<std::size_t>(name_col)]));
        // The first row with both a name and an amount wins; later rows with the same name are
        // ignored.
        if (name.empty() || map.find(name) != nullptr) {
            continue;
        }
        // With amt_col -1 the loop still runs but stores nothing.
        if (amt_col < 0 || static_cast<std::size_t>(amt_col) >= row.size()) {
            continue;
        }
        const Cell& amount = row[static_cast<std::size_t>(amt_col)];
        // A blank amount is skipped before the name is stored, so the name stays free for a later
        // row.
        if (cell_str(amount).empty()) {
            continue;
        }
        map.set(name, rk::num(amount));
    }
    return map;
}

Balance parse_balance(const std::vector<Row>& rows) {
    static const std::vector<std::string_view> LIAB = {"负债和所有者权益", "负债及所有者权益", "负债和股东权益"};
    std::vector<std::string_view> labels = {"资产"};
    labels.insert(labels.end(), LIAB.begin(), LIAB.end());
    // 资产 and the three liabilities-and-equity wordings are the labels that make a header row.
    Header h = _find_header(rows, labels);
    Balance out;
    out.header_row = h.row;
    if (h.row < 0) {
        return out;
    }
    // Periods as columns: one list of items under a label column.
    if (period_cols(h.texts).size() >= 2) {
        // The label column is the first non-empty header cell that isn't a period; it is 0 when
        // none is found.
        int name_col = 0;
        for (std::size_t c = 0; c < h.texts.size(); ++c) {
            std::string s = _sq(h.texts[c]);
            if (!s.empty() && !_period_key(s)) {
                name_col = static_cast<int>(c);
                break;
            }
        }
        out.items = _scan_items(rows, h.row, name_col, latest_cols(h.texts).cur);
        return out;
    }
    // One half of the sheet: its name column and the amount columns among it and the next three.
    auto scan_half = [&](std::size_t c) {
        // Example: "资产 | 行次 | 期末余额 | 年初余额 | 负债和所有者权益 | 行次 | 期末余额 | 年初余额" reads the asset half from
        // column 2 and the other half from column 6. The slice is shorter at the right edge.
        std::size_t end = std::min(c + 4, h.texts.size());
        std::vector<std::string> slice(h.texts.begin() + static_cast<std::ptrdiff_t>(c),
                                       h.texts.begin() + static_cast<std::ptrdiff_t>(end));
        AmountCols cols = _pick_amount_cols(slice);
        if (cols.cur >= 0) {
            // cols.cur counts from the start of the slice, so c is added back to get the sheet's
            // column.
            out.items.update(_scan_items(rows, h.row, static_cast<int>(c), static_cast<int>(c) + cols.cur));
        }
    };
    for (std::size_t c = 0; c < h.texts.size(); ++c) {
        // Matched exactly, so a header cell that merely contains 资产 doesn't start a half.
        if (_sq(h.texts[c]) == "资产") {
            scan_half(c);
        }
    }
    // The liabilities half is merged after the asset half, so a name appearing in both keeps the
    // liabilities-half amount.
    for (std::size_t c = 0; c < h.texts.size(); ++c) {
        std::string s = _sq(h.texts[c]);
        if (std::any_of(LIAB.begin(), LIAB.end(), [&](std::string_view w) { return contains(s, w); })) {
            scan_half(c);
        }
    }
    return out;
}

Flat parse_flat(const std::vector<Row>& rows) {
    Header h = _find_header(rows, {"项目", "行次"});
    Flat out;
    out.header_row = h.row;
    if (h.row < 0) {
        return out;
    }
    int name_col = 0;
    for (std::size_t c = 0; c < h.texts.size(); ++c) {
        std::string s = _sq(h.texts[c]);
        // The label column is 项目, 资产, or a label word that isn't itself a period; it defaults to
        // column 0.
        if (s == "项目" || s == "资产" || (is_period_label(s) && !_period_key(s))) {
            name_col = static_cast<int>(c);
            break;
        }
    }
    AmountCols cols = _pick_amount_cols(h.texts);
    // A column index of -1 gives an empty map, so a statement without a comparison column has an
    // empty `cmp`.
    out.cur = _scan_items(rows, h.row, name_col, cols.cur);
    out.cmp = _scan_items(rows, h.row, name_col, cols.cmp);
    return out;
}

// Exact names are tried first, in candidate order. Only after that are names containing a
// candidate tried. Example: with no "净利润" item but one named "归属于母公司所有者的净利润", that item's amount
// is returned. A result of 0 can't be told apart from a stored zero.
double _get(const ItemMap& map, const std::vector<std::string_view>& candidates) {
    for (std::string_view c : candidates) {
        if (const double* v = map.find(c)) {
            return *v;
        }
    }
    for (std::string_view c : candidates) {
        for (const auto& [k, v] : map.items) {
            if (contains(k, c)) {
                return v;
            }
        }
    }
    return 0;
}

Health _health(const ItemMap& bs, const ItemMap& ist, const ItemMap& cff) {
    const double cash = _get(bs, {"货币资金", "现金及现金等价物"});
    const double ar = _get(bs, {"应收账款"});
    const double ca = _get(bs, {"流动资产合计"});
    const double cl = _get(bs, {"流动负债合计"});
    // Totals by their exact names: a name search would take 流动资产合计 for 资产合计. Without a grand
    // total the two halves are added; one half alone is no total.
    auto exact = [](const ItemMap& m, std::initializer_list<std::string_view> names) -> std::optional<double> {
        for (std::string_view n : names) {
            if (const double* v = m.find(n)) {
                return *v;
            }
        }
        return std::nullopt;
    };
    // Example: no 资产总计 but 流动资产合计 300 and 非流动资产合计 700 gives 1000. If only one of them is present
    // the result is 0, and the leverage and receivables findings are skipped.
    auto total = [&](std::initializer_list<std::string_view> names, std::string_view current,
                     std::string_view non_current) {
        if (std::optional<double> v = exact(bs, names)) {
            return *v;
        }
        const double* a = bs.find(current);
        const double* b = bs.find(non_current);
        return a != nullptr && b != nullptr ? *a + *b : 0.0;
    };
    const double ta = total({"资产总计", "资产合计", "资产总额"}, "流动资产合计", "非流动资产合计");
    const double tl = total({"负债合计", "负债总计", "负债总额"}, "流动负债合计", "非流动负债合计");
    const double rev = _get(ist, {"营业收入", "一、营业收入"});
    const double cost = _get(ist, {"营业成本", "减：营业成本"});
    const double prof = _get(ist, {"净利润", "四、净利润", "三、净利润"});
    const double ocf = _get(cff, {"经营活动产生的现金流量净额", "经营活动现金流量净额"});

    Health h;
    std::vector<rk::Finding>& f = h.findings;
    // Profit with a cash flow of exactly 0 (or none found) gives no finding in this group.
    if (prof > 0 && ocf < 0) {
        f.push_back({"bad", "账上赚钱，手里没钱",
                     "净利润 " + rk::wan_text(prof) + "，但经营活动现金流是 <b>" + rk::wan_text(ocf) +
                         "</b>（净流出）。钱变成了应收账款或存货，没回到账上。先催收、压库存，别再扩大赊销。"});
    } else if (prof > 0 && ocf > 0) {
        f.push_back({"good", "利润与现金同向",
                     "净利润 " + rk::wan_text(prof) + "，经营现金流 " + rk::wan_text(ocf) + "，赚的钱确实收回来了。"});
    } else if (prof < 0) {
        f.push_back({"bad", "本期亏损",
                     "净利润 " + rk::wan_text(prof) + "。先看毛利够不够覆盖费用，再看是不是个别客户/产品在拖后腿。"});
    }

    // Without both current figures there is no ratio to judge: a missing figure suppresses the finding.
    if (cl > 0 && ca > 0) {
        // Example: ca 300, cl 250 gives 1.20, a "warn"; 400 ÷ 250 = 1.60 would be "good".
        const double cr = ca / cl;
        if (cr < 1) {
            f.push_back({"bad", "短期还债有压力",
                         "流动比率 " + ratio2(cr) + "（流动资产 " + rk::wan_text(ca) + " ÷ 流动负债 " + rk::wan_text(cl) +
                             "）。低于 1 意味着一年内到期的债，账上的流动资产不够还，需要安排融资或加快回款。"});
        } else if (cr < 1.5) {
            f.push_back(
                {"warn", "短期偿债偏紧", "流动比率 " + ratio2(cr) + "，一般认为 1.5 以上较稳妥。建议盯紧回款节奏。"});
        } else {
            f.push_back({"good", "短期偿债安全", "流动比率 " + ratio2(cr) + "，一年内到期的债有足够流动资产覆盖。"});
        }
    }

    // Example: tl 600, ta 1000 gives 0.6, the "warn" branch; 0.75 would be "bad".
    if (ta > 0 && tl / ta > 0.7) {
        f.push_back({"bad", "负债率偏高",
                     "资产负债率 " + rk::pct(tl / ta * 100) + "（负债 " + rk::wan_text(tl) + " ÷ 资产 " + rk::wan_text(ta) +
                         "）。超过 70% 后再融资会变难，利息也会侵蚀利润。"});
    } else if (ta > 0 && tl / ta > 0.5) {
        f.push_back(
            {"warn", "负债率中等偏高", "资产负债率 " + rk::pct(tl / ta * 100) + "，还在可控区间，但别再加杠杆。"});
    }

    // Example: ar 450 against ta 1000 is 0.45, over the 0.4 line.
    if (ta > 0 && ar / ta > 0.4) {
        f.push_back({"warn", "钱大多压在应收上",
                     "应收账款 " + rk::wan_text(ar) + "，占总资产 " + rk::pct(ar / ta * 100) +
                         "。这部分钱在别人手里，催收效率直接决定你的现金流。"});
    }

    if (rev > 0) {
        // Example: rev 1000, cost 900 gives 0.10, so 毛利偏薄; cost 960 gives 0.04, so 毛利极薄. A missing
        // cost counts as 0 and gives 100%.
        const double gm = (rev - cost) / rev;
        if (gm < 0.05) {
            f.push_back(
                {"bad", "毛利极薄", "毛利率仅 " + rk::pct(gm * 100) + "，几乎没有容错空间，一点涨价或坏账就会亏。"});
        } else if (gm < 0.15) {
            f.push_back({"warn", "毛利偏薄", "毛利率 " + rk::pct(gm * 100) + "，要靠走量，费用必须压得很紧。"});
        }
    }

    std::vector<rk::KpiCard>& k = h.cards;
    // Cards treat 0 as absent, so each card appears only when its figure was found and is nonzero.
    if (rev != 0) {
        k.push_back({"营业收入", rk::wan(rev), "万元", "blue"});
    }
    if (rev != 0 && cost != 0) {
        k.push_back({"毛利率", rk::pct((rev - cost) / rev * 100), "", rev > cost ? "good" : "bad"});
    }
    if (prof != 0) {
        k.push_back({"净利润", rk::wan(prof), "万元", prof > 0 ? "good" : "bad"});
    }
    if (ocf != 0) {
        k.push_back({"经营现金流", rk::wan(ocf), "万元", ocf > 0 ? "good" : "bad"});
    }
    if (cash != 0) {
        k.push_back({"货币资金", rk::wan(cash), "万元", "blue"});
    }
    if (ca != 0 && cl != 0) {
        const double cr = ca / cl;
        // The tones follow the findings' thresholds: 1.5 and above is good, 1 to below 1.5 is
        // warn, under 1 is bad.
        k.push_back({"流动比率", ratio2(cr), "倍", cr >= 1.5 ? "good" : cr >= 1 ? "warn" : "bad"});
    }
    if (ta != 0 && tl != 0) {
        k.push_back({"资产负债率", rk::pct(tl / ta * 100), "", tl / ta > 0.7 ? "bad" : "ink"});
    }
    if (ar != 0) {
        k.push_back({"应收账款", rk::wan(ar), "万元", "warn"});
    }
    return h;
}

// Items with |x| ≤ 0.005 are dropped. The rest are sorted by absolute size, largest first, with
// ties kept in map order.
std::string _tbl(const ItemMap& map, std::string_view caption, std::size_t top) {
    std::vector<std::pair<std::string, double>> kept;
    for (const auto& item : map.items) {
        if (std::abs(item.second) > 0.005) {
            kept.push_back(item);
        }
    }
    if (kept.empty()) {
        return {};
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return std::abs(a.second) > std::abs(b.second); });
    std::vector<rk::TableRow> rows;
    // Only the first `top` rows are shown, while the title counts all kept items. Example: 25
    // items with amounts give 18 rows under "共 25 个".
    for (std::size_t i = 0; i < kept.size() && i < top; ++i) {
        rows.push_back({rk::esc(kept[i].first), "<span class=\"num\">" + rk::wan(kept[i].second) + "</span>"});
    }
    return rk::title(caption, "共 " + std::to_string(kept.size()) + " 个有余额科目，按金额排序") +
           rk::table({"科目", "金额(万元)"}, rows);
}

report_kit::Section section(const SheetList& sheets, const std::string& company) {
    // The tab pairs the TAB name with the same HTML that build puts on its own page.
    return {TAB, body(sheets, company)};
}

std::string build(const SheetList& sheets, const std::string& company) {
    // The company name goes into the page title unescaped here; body escapes it separately for its
    // own title.
    return report_kit::page("由「" + company + "」本地生成 · 财务体检", body(sheets, company));
}

}  // namespace suiheng::reports::finstmt
