/*
 * Turns raw purchase sheets into the purchase and FX tab without the recognition mapping. _locate
 * finds the first data row and each field's column by header keyword. _parse then walks the rows,
 * carrying contract fields down continuation lines. section() splits the lines by whether they
 * name a currency: foreign lines feed the FX-exposure part, domestic lines the
 * supplier-concentration part, and both feed the cross-supplier price comparison. Customer names,
 * normalised by _norm_co, serve as the related-party list that _is_related checks suppliers
 * against.
 */
#include "reports/report_purchase.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "base/utf8.h"
#include "recognition/mapper.h"
#include "reports/report_common.h"

namespace suiheng::reports::purchase {
namespace {

namespace rk = suiheng::report_kit;

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// A text that reads as a plain number: optional "-", digits and commas, optional ".digits".
bool numeric_text(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && t[i] == '-') {
        ++i;
    }
    // Digits are read as code points through utf8_next and counted together with any commas. The
    // fraction part is read with commas off, so "1,234.50" passes while "12.", "1.2.3" and "+5"
    // fail.
    auto digits = [&](bool commas) {
        std::size_t n = 0;
        while (i < t.size()) {
            std::size_t next = i;
            char32_t cp = utf8_next(t, next);
            if (!(recognition::is_decimal_digit(cp) || (commas && cp == U','))) {
                break;
            }
            i = next;
            ++n;
        }
        return n;
    };
    if (digits(true) == 0) {
        return false;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (digits(false) == 0) {
            return false;
        }
    }
    return i == t.size();
}

// Numeric cell kinds count outright. A text counts only when its trimmed form passes numeric_text,
// so a header such as 数量 never counts, and any other kind does not count either.
bool is_numeric(const Cell& c) {
    switch (c.kind()) {
        case CellKind::Int:
        case CellKind::Float:
        case CellKind::Decimal:
            return true;
        case CellKind::Text:
            return numeric_text(recognition::trim_white(c.text_view()));
        default:
            return false;
    }
}

// The pointer to member lets one loop in _locate write whichever Located field an entry names.
struct FieldKeys {
    int Located::*field;
    std::vector<std::string_view> keys;
};

// Header keywords of each field; the first column from the left whose header holds one wins.
const std::vector<FieldKeys>& FIELD_KEYS() {
    // The table is built once, on the first call. A header matches when it contains a key, so 采购数量
    // also lands in qty.
    static const std::vector<FieldKeys> table = {
        {&Located::po, {"采购单号"}},
        {&Located::supplier, {"供应商"}},
        {&Located::currency, {"币种"}},
        {&Located::product, {"牌号", "商品名称", "存货名称", "品名"}},
        {&Located::qty, {"数量"}},
        {&Located::price, {"单价"}},
        {&Located::status, {"开证", "状态"}},
        {&Located::lock, {"操作方法", "锁汇"}},
    };
    return table;
}

// Sums per key in order of first appearance, then the largest first (stable).
std::vector<std::pair<std::string, double>> sums_by(const std::vector<Line>& lines, std::string (*key)(const Line&)) {
    OrderedGroups<double> groups;
    for (const Line& l : lines) {
        groups.at(key(l)) += l.amt;
    }
    std::vector<std::pair<std::string, double>> out = std::move(groups.items);
    // The stable sort keeps first-appearance order among equal sums, so ties are listed in sheet
    // order.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

// Amounts are summed as they stand in their currency. A line counts as unhedged when its lock text
// is empty or holds 不锁. The 1% swing converts the unhedged amount at FX_RATE: 200000 unhedged
// gives 200000 × FX_RATE × 0.01 yuan.
std::string foreign_part(const std::vector<Line>& foreign) {
    double usd = 0;
    double unlocked = 0;
    for (const Line& l : foreign) {
        usd += l.amt;
        if (l.lock.empty() || contains(l.lock, "不锁")) {
            unlocked += l.amt;
        }
    }
    // Both share figures guard usd == 0, so all-zero foreign amounts show 0% instead of dividing
    // by zero.
    const double share = usd != 0 ? round_even(unlocked / usd * 100) : 0;
    const std::string share_text = usd != 0 ? rk::share(unlocked, usd) : rk::pct(0);
    const double swing = unlocked * FX_RATE * 0.01;  // yuan

    std::string out = rk::title("汇率敞口（外贸）", "（原币·万美元）");
    out += rk::kpi_row({
        {"外贸采购", rk::wan(usd), "万美元", "blue"},
        {"未锁汇敞口", rk::wan(unlocked), "万美元", "bad"},
        {"未锁汇占比", share_text, "", "bad"},
        {"汇率波动1%", rk::wan(swing), "万元", "warn"},
    });
    if (unlocked > 0) {
        out += rk::alerts({{"bad", "汇率裸奔",
                            "外贸采购 " + rk::wan(usd) + "万美元，其中 " + rk::wan_text(unlocked) +
                                "未锁汇——人民币每波动 1% ≈ 盈亏 " + rk::wan_text(swing) + "，建议定锁汇规则。"}});
    }
    out += rk::gauge(share, "未锁汇 " + rk::wan(unlocked) + "万美元 / 占 " + share_text);

    // Status slices take colours in order of size from this cycle, so a sixth status reuses the
    // first colour.
    static const std::array<const char*, 5> CYCLE = {"var(--bad)", "var(--warn)", "var(--good)", "var(--blue)",
                                                     "var(--sub)"};
    std::vector<rk::DonutSeg> segs;
    auto by_status =
        sums_by(foreign, [](const Line& l) { return l.status.empty() ? std::string("未标注") : l.status; });
    for (std::size_t i = 0; i < by_status.size(); ++i) {
        const auto& [status, amount] = by_status[i];
        segs.push_back({amount, CYCLE[i % CYCLE.size()], status + " · " + rk::wan(amount) + "万$"});
    }
    out += rk::title("开证状态分布", "（万美元）");
    out += rk::donut(segs);

    std::vector<rk::RankItem> bars;
    auto by_supplier = sums_by(foreign, [](const Line& l) { return l.supplier; });
    for (std::size_t i = 0; i < by_supplier.size() && i < 12; ++i) {
        bars.push_back({cut(by_supplier[i].first, 18), by_supplier[i].second / 10000, "var(--navy)"});
    }
    out += rk::title("外贸供应商集中度 TOP12", "（万美元）");
    out += rk::rank(bars, "万$");
    return out;
}

// The total covers every domestic supplier, not only the twelve bars. The 40% test therefore
// measures the largest supplier against all domestic purchases: 50 of 100 gives 50% and raises the
// alert.
std::string domestic_part(const std::vector<Line>& domestic, const std::set<std::string>& related) {
    auto by_supplier = sums_by(domestic, [](const Line& l) { return l.supplier; });
    double total = 0;
    for (const auto& s : by_supplier) {
        total += s.second;
    }
    std::vector<rk::RankItem> bars;
    for (std::size_t i = 0; i < by_supplier.size() && i < 12; ++i) {
        const auto& [name, amount] = by_supplier[i];
        // Related suppliers get a star prefix and the bad colour, and their names are cut two
        // characters shorter than the others.
        if (_is_related(name, related)) {
            bars.push_back({"★" + cut(name, 16), amount / 10000, "var(--bad)"});
        } else {
            bars.push_back({cut(name, 18), amount / 10000, "var(--blue)"});
        }
    }
    std::string out = rk::title("内贸供应商集中度 TOP12", "（万元 · ★=疑似关联方）");
    out += rk::rank(bars, "万");
    if (total != 0 && !by_supplier.empty() && by_supplier.front().second / total > 0.4) {
        const std::string& name = by_supplier.front().first;
        std::string text = "最大供应商「" + rk::esc(cut(name, 16)) + "」占内贸采购 " +
                           rk::share(by_supplier.front().second, total);
        if (_is_related(name, related)) {
            text += "（疑似关联方，需专项额度管理）";
        }
        text += "。";
        out += rk::alerts({{"warn", "采购集中", text}});
    }
    return out;
}

// Products bought from several suppliers, with the spread between the cheapest and dearest price
// after prices below 30% of the median (unit or entry errors) are dropped.
std::string price_part(const std::vector<Line>& foreign, const std::vector<Line>& domestic) {
    // Prices are kept per product and supplier. A later line for the same pair overwrites an
    // earlier one, so each supplier contributes one price, its last.
    OrderedGroups<OrderedGroups<double>> prices;
    for (const std::vector<Line>* part : {&foreign, &domestic}) {
        for (const Line& l : *part) {
            if (!l.product.empty() && l.price > 0) {
                prices.at(l.product).at(l.supplier) = l.price;
            }
        }
    }
    struct Spread {
        std::string product;
        double lo = 0;
        double hi = 0;
        double spread = 0;
        std::size_t n = 0;
    };
    std::vector<Spread> spreads;
    for (const auto& [product, by_supplier] : prices.items) {
        std::vector<double> p;
        for (const auto& s : by_supplier.items) {
            p.push_back(s.second);
        }
        std::sort(p.begin(), p.end());
        // The median is p[size/2], the upper middle for an even count. Example: 10, 100 and 110
        // give a median of 100; 10 is below 30 and is dropped, and 100 and 110 remain, a 10%
        // spread. n still counts the dropped supplier.
        const double median = p[p.size() / 2];
        std::vector<double> kept;
        for (double x : p) {
            if (!(x < median * 0.3)) {
                kept.push_back(x);
            }
        }
        // With fewer than two kept prices there is nothing to compare. The hi > lo test also drops
        // products whose kept suppliers all quote the same price.
        if (kept.size() < 2) {
            continue;
        }
        const double lo = kept.front();
        const double hi = kept.back();
        if (lo > 0 && hi > lo) {
            spreads.push_back({product, lo, hi, (hi - lo) / lo * 100, p.size()});
        }
    }
    if (spreads.empty()) {
        return {};
    }
    std::stable_sort(spreads.begin(), spreads.end(),
                     [](const Spread& a, const Spread& b) { return a.spread > b.spread; });
    std::vector<rk::TableRow> rows;
    for (std::size_t i = 0; i < spreads.size() && i < 15; ++i) {
        const Spread& s = spreads[i];
        rows.push_back({rk::esc(cut(s.product, 18)), rk::fmt(s.lo), rk::fmt(s.hi),
                        "<span class=\"neg\">" + rk::pct(s.spread) + "</span>", std::to_string(s.n) + "家"});
    }
    return rk::title("同牌号多供应商比价 TOP15", "（同一牌号不同供应商价差·议价空间·点表头排序）") +
           rk::table({{"牌号", rk::Sortable::No}, "最低价", "最高价", "价差%", {"供应商数", rk::Sortable::No}}, rows);
}

}  // namespace

// An opening bracket of either width skips ahead to the next closing bracket of either width and
// drops the text between them; without a closing bracket, the opening one stays. After trimming,
// the longest matching suffix is cut once: 甲乙（上海）股份有限公司 → 甲乙, but 甲乙集团有限公司 → 甲乙集团. Taking the
// longest match keeps a shorter suffix such as 公司 from being the one cut.
std::string _norm_co(std::string_view name) {
    std::string s;
    std::size_t i = 0;
    while (i < name.size()) {
        std::size_t start = i;
        char32_t cp = utf8_next(name, i);
        if (cp == U'（' || cp == U'(') {
            std::size_t j = i;
            bool closed = false;
            while (j < name.size()) {
                char32_t c2 = utf8_next(name, j);
                if (c2 == U'）' || c2 == U')') {
                    closed = true;
                    break;
                }
            }
            if (closed) {
                i = j;
                continue;
            }
        }
        s.append(name.substr(start, i - start));
    }
    std::string t(recognition::trim_white(s));
    static constexpr std::array<std::string_view, 6> SUFFIXES = {"有限责任公司", "股份有限公司", "有限公司",
                                                                 "公司",         "厂",           "集团"};
    std::string_view longest;
    for (std::string_view suf : SUFFIXES) {
        if (ends_with(t, suf) && suf.size() > longest.size()) {
            longest = suf;
        }
    }
    t.resize(t.size() - longest.size());
    return std::string(recognition::trim_white(t));
}

// Matches by containment in either direction, after normalising the supplier; section() normalises
// the related names the same way. An empty normalised name returns false, because an empty string
// is contained in every name and would match every customer.
bool _is_related(std::string_view name, const std::set<std::string>& related) {
    if (related.empty()) {
        return false;
    }
    std::string n = _norm_co(name);
    if (n.empty()) {
        return false;
    }
    for (const std::string& r : related) {
        if (!r.empty() && (contains(n, r) || contains(r, n))) {
            return true;
        }
    }
    return false;
}

// The header width is the widest of the first six rows. The data start is the first row with two
// numeric cells. Every row above it contributes header text, with a lower non-empty cell
// overwriting an upper one, so in a two-row header the lower row wins per column. Each field takes
// the leftmost column within the width whose header holds one of its keys.
Located _locate(const std::vector<Row>& rows) {
    Located loc;
    std::size_t width = 0;
    for (std::size_t r = 0; r < rows.size() && r < 6; ++r) {
        width = std::max(width, rows[r].size());
    }
    bool found = false;
    for (std::size_t r = 0; r < rows.size() && !found; ++r) {
        int numbers = 0;
        for (const Cell& c : rows[r]) {
            if (is_numeric(c) && ++numbers >= 2) {
                loc.data_start = r;
                found = true;
                break;
            }
        }
    }
    std::vector<std::string> header(width);
    for (std::size_t r = 0; r < loc.data_start && r < rows.size(); ++r) {
        for (std::size_t c = 0; c < width && c < rows[r].size(); ++c) {
            std::string t = cell_str(rows[r][c]);
            if (!t.empty()) {
                header[c] = std::move(t);
            }
        }
    }
    for (const FieldKeys& f : FIELD_KEYS()) {
        for (std::size_t c = 0; c < width; ++c) {
            if (std::any_of(f.keys.begin(), f.keys.end(), [&](std::string_view k) { return contains(header[c], k); })) {
                loc.*(f.field) = static_cast<int>(c);
                break;
            }
        }
    }
    return loc;
}

// Without a supplier or quantity column no lines come back. A row with no quantity and no product
// is skipped before any state changes, so blank separator rows do not split a contract.
std::vector<Line> _parse(const std::vector<Row>& rows) {
    std::vector<Line> lines;
    const Located loc = _locate(rows);
    if (loc.supplier < 0 || loc.qty < 0) {
        return lines;
    }
    std::string order;
    std::string supplier;
    std::string currency;
    std::string status;
    std::string lock;
    for (std::size_t r = loc.data_start; r < rows.size(); ++r) {
        const Row& row = rows[r];
        const double qty = report_kit::num(cell_at(row, loc.qty));
        std::string product = cell_str(cell_at(row, loc.product));
        if (qty == 0 && product.empty()) {
            continue;
        }
        std::string s = cell_str(cell_at(row, loc.supplier));
        // A line with a new order number (or, without one, a new supplier) starts a new contract:
        // its currency, letter-of-credit state and hedging are its own, so a domestic contract after
        // an import one is not taken for a dollar purchase. Continuation lines inherit them.
        std::string po = cell_str(cell_at(row, loc.po));
        // fresh is decided before order and supplier are updated, and the reset happens before
        // this row's own currency, status and lock are read. Example: PO1 states USD; a following
        // line with no order number or supplier inherits USD; PO2 with no currency starts out
        // domestic.
        bool fresh = po.empty() ? (!s.empty() && s != supplier) : po != order;
        if (!po.empty()) {
            order = std::move(po);
        }
        if (fresh) {
            currency.clear();
            status.clear();
            lock.clear();
        }
        if (!s.empty()) {
            supplier = std::move(s);
        }
        for (auto [col, value] :
             {std::pair{loc.currency, &currency}, std::pair{loc.status, &status}, std::pair{loc.lock, &lock}}) {
            std::string t = cell_str(cell_at(row, col));
            if (!t.empty()) {
                *value = std::move(t);
            }
        }
        // Rows before the first supplier are dropped, but any currency, status or lock read from
        // them carries on to later lines.
        if (supplier.empty()) {
            continue;
        }
        const double price = report_kit::num(cell_at(row, loc.price));
        lines.push_back({supplier, currency, std::move(product), qty, price, qty * price, status, lock});
    }
    return lines;
}

// Customer names are normalised once here so _is_related compares like with like. Any non-empty
// currency text, whatever it says, makes a line foreign.
report_kit::Section section(const std::vector<SheetRows>& sheets, const std::string& company,
                            const std::set<std::string>& customers) {
    std::set<std::string> related;
    for (const std::string& c : customers) {
        if (!c.empty()) {
            related.insert(_norm_co(c));
        }
    }
    std::vector<Line> foreign;
    std::vector<Line> domestic;
    for (const SheetRows& sheet : sheets) {
        if (sheet.rows == nullptr) {
            continue;
        }
        for (Line& l : _parse(*sheet.rows)) {
            (l.currency.empty() ? domestic : foreign).push_back(std::move(l));
        }
    }
    std::string body;
    if (!foreign.empty()) {
        body += foreign_part(foreign);
    }
    if (!domestic.empty()) {
        body += domestic_part(domestic, related);
    }
    body += price_part(foreign, domestic);
    // The placeholder appears only when no part produced anything: no foreign lines, no domestic
    // lines and no price spread.
    if (body.empty()) {
        body = rk::title("采购/汇率", "未解析到采购明细");
    }
    return {TAB, body};
}

}  // namespace suiheng::reports::purchase
