/*
 * Turns invoice records into one report body. _direction first decides whether the company issued
 * the invoices or received them by comparing distinct seller and buyer names. _sums then adds
 * every record's amount by counterparty, product and month. body ranks those sums and renders the
 * KPI row, findings, a TOP20 counterparty table, a TOP15 product table and the month table.
 * section and build run the same records → _direction → _sums → body pipeline; they differ only in
 * wrapping the result as a tab or as a standalone page.
 */
#include "reports/report_invoice.h"

#include <algorithm>
#include <cstddef>

#include "reports/cell_truth.h"
#include "reports/report_common.h"

namespace suiheng::reports::invoice {
namespace {

namespace rk = suiheng::report_kit;
using recognition::Record;

// Group keys for records with an empty counterparty, product or date month. body compares against
// NO_COUNTERPARTY to leave the blank group out of the counterparty count.
const char* const NO_COUNTERPARTY = "（空）";
const char* const NO_PRODUCT = "（未分类）";
const char* const NO_MONTH = "未知";

// The names in one column, one per filled cell, with how often each occurs (first-seen order).
OrderedGroups<std::size_t> names_of(const std::vector<Record>& recs, const char* field) {
    // Counts occurrences per distinct text, so the number of entries is the number of distinct
    // names; blank cells add nothing.
    OrderedGroups<std::size_t> names;
    for (const Record& r : recs) {
        const Cell& c = r.get(field);
        if (is_filled(c)) {
            ++names.at(cell_str(c));
        }
    }
    return names;
}

// The entry with the largest value; the first one on a tie.
template <class T>
const std::pair<std::string, T>* largest(const std::vector<std::pair<std::string, T>>& items) {
    // The strict > keeps the earlier entry on a tie. An empty list yields nullptr, which callers
    // must check.
    const std::pair<std::string, T>* best = nullptr;
    for (const auto& e : items) {
        if (best == nullptr || e.second > best->second) {
            best = &e;
        }
    }
    return best;
}

std::vector<std::pair<std::string, double>> sorted_desc(std::vector<std::pair<std::string, double>> items) {
    // A stable sort, so equal sums keep their first-seen order, and the ranking is repeatable.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return items;
}

std::vector<rk::Finding> findings(const Sums& s, const Direction& d,
                                  const std::vector<std::pair<std::string, double>>& ranking) {
    std::vector<rk::Finding> out;
    // The top-customer warning fires above a 40% share. Example: total 100, top 45 → "warn"; top
    // 30 → "good". The ranking includes the （空） group if it exists.
    if (s.total != 0 && !ranking.empty()) {
        const auto& [name, sum] = ranking.front();
        const bool high = sum > s.total * 0.4;
        out.push_back({high ? "warn" : "good", "第一大" + d.cp_word,
                       "「" + rk::esc(cut(name, 16)) + "」贡献 " + d.measure + " " + rk::wan_text(sum) + "，占 " +
                           rk::share(sum, s.total) +
                           (high ? "，集中度偏高、需防大客户波动。" : "，分布较健康。")});
    }
    if (s.total != 0) {
        double top5 = 0;
        // Sums at most the first five ranked entries; fewer entries just sum all. Above 70% of the
        // total is a warning.
        for (std::size_t i = 0; i < ranking.size() && i < 5; ++i) {
            top5 += ranking[i].second;
        }
        out.push_back({top5 > s.total * 0.7 ? "warn" : "good", "TOP5" + d.cp_word + "集中度",
                       "前 5 大" + d.cp_word + "占 " + d.measure + " " + rk::share(top5, s.total) + "。"});
    }
    if (const auto* p = largest(s.products)) {
        // With total 0 no share can be taken, so a zero percentage is shown instead of dividing.
        const std::string pct = s.total != 0 ? rk::share(p->second, s.total) : rk::pct(0);
        out.push_back({"good", "主力产品",
                       "「" + rk::esc(cut(p->first, 16)) + "」" + d.measure + "最大，" + rk::wan_text(p->second) + "（占" +
                           pct + "）。"});
    }
    return out;
}

std::string body(const Sums& s, const Side& side) {
    const Direction& d = side.dir;
    const auto ranking = sorted_desc(s.counterparties);
    std::size_t n_cp = 0;
    for (const auto& e : s.counterparties) {
        // Counts real counterparties only: the （空） group is excluded from the KPI count but still
        // appears in the ranking tables.
        n_cp += e.first != NO_COUNTERPARTY ? 1 : 0;
    }
    const std::string top_share =
        s.total != 0 && !ranking.empty() ? rk::share(ranking.front().second, s.total) : rk::pct(0);

    std::string out = rk::title(d.measure + "概览", d.name + "发票 · 我方=「" + rk::esc(cut(side.own, 18)) + "」· " +
                                                        std::to_string(s.n) + " 行");
    out += rk::kpi_row({
        {"总" + d.measure, rk::wan(s.total), "万元", "blue"},
        {"发票行数", s.n, "行", "ink"},
        {d.cp_word + "数", n_cp, "家", "ink"},
        {"最大" + d.cp_word + "占比", top_share, "", "warn"},
    });
    out += rk::title(d.measure + "体检结论 · 老板必看");
    out += rk::alerts(findings(s, d, ranking));

    std::vector<rk::TableRow> cp_rows;
    for (std::size_t i = 0; i < ranking.size() && i < 20; ++i) {
        const auto& [name, sum] = ranking[i];
        cp_rows.push_back({rk::esc(cut(name, 24)), rk::wan(sum),
                           s.total != 0 ? rk::share(sum, s.total) : rk::pct(0)});
    }
    out += rk::title(d.cp_word + "排行 TOP20（按" + d.measure + "）");
    out += rk::table({d.cp_word, d.measure + "(万元)", "占比"}, cp_rows);

    const auto products = sorted_desc(s.products);
    std::vector<rk::TableRow> product_rows;
    for (std::size_t i = 0; i < products.size() && i < 15; ++i) {
        product_rows.push_back({rk::esc(cut(products[i].first, 24)), rk::wan(products[i].second)});
    }
    std::vector<rk::TableRow> month_rows;
    // Months are listed in first-appearance order, not sorted by date.
    for (const auto& [key, sum] : s.months) {
        month_rows.push_back({rk::esc(key), rk::wan(sum)});
    }
    out += "<div class=\"two\"><div>";
    out += rk::title("产品/货物 TOP15（按" + d.measure + "）");
    out += rk::table({"产品/货物", d.measure + "(万元)"}, product_rows);
    out += "</div><div>";
    out += rk::title("月度趋势", "（万元）");
    out += rk::table({"月份", d.measure}, month_rows);
    out += "</div></div>";
    return out;
}

}  // namespace

Direction output_direction() {
    // Field order follows Direction: name, own_field, cp_field, cp_word, measure.
    return {"销项", "seller", "buyer", "客户", "收入"};
}

Direction input_direction() {
    return {"进项", "buyer", "seller", "供应商", "采购"};
}

Side _direction(const std::vector<Record>& recs, const std::string& company) {
    const auto sellers = names_of(recs, "seller");
    const auto buyers = names_of(recs, "buyer");
    Side side;
    // A tie goes to output invoices. Example: 1 distinct seller and 40 buyers → output, so the
    // seller side is the company.
    side.dir = sellers.items.size() <= buyers.items.size() ? output_direction() : input_direction();
    const auto& own = side.dir.own_field == "seller" ? sellers : buyers;
    const auto* best = largest(own.items);
    // Falls back to the given company name only when the company's side has no filled cell at all.
    side.own = best != nullptr ? best->first : company;
    return side;
}

Sums _sums(const std::vector<Record>& recs, const Direction& dir) {
    Sums s;
    OrderedGroups<double> cps;
    OrderedGroups<double> products;
    OrderedGroups<double> months;
    for (const Record& r : recs) {
        // Every record counts toward n and the total, even one with no amount or no counterparty.
        ++s.n;
        const double amount = rk::num(r.get("amount"));
        s.total += amount;
        std::string cp = cell_str(r.get(dir.cp_field));
        std::string product = cell_str(r.get("product"));
        cps.at(cp.empty() ? NO_COUNTERPARTY : cp) += amount;
        products.at(product.empty() ? NO_PRODUCT : product) += amount;
        // Records whose date yields no month are grouped under 未知.
        months.at(rk::month(r.get("date")).value_or(NO_MONTH)) += amount;
    }
    s.counterparties = std::move(cps.items);
    s.products = std::move(products.items);
    s.months = std::move(months.items);
    return s;
}

report_kit::Section section(const std::vector<Row>& rows, const recognition::MappingResult& res,
                            const std::string& company) {
    const auto recs = recognition::records(rows, res);
    const Side side = _direction(recs, company);
    return {side.dir.measure + "(发票)", body(_sums(recs, side.dir), side)};
}

std::string build(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company) {
    const auto recs = recognition::records(rows, res);
    const Side side = _direction(recs, company);
    return report_kit::page("由「" + company + "」发票明细本地生成 · " + side.dir.measure + "视图",
                            body(_sums(recs, side.dir), side));
}

}  // namespace suiheng::reports::invoice
