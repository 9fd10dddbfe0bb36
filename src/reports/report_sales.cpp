/*
 * Builds the sales profit page as HTML from mapped sales rows. gather turns each cleaned record
 * once into revenue, cost and gross, then groups those lines by product, customer, month and
 * product price; body renders KPI cards, findings, a monthly trend, rankings, a loss-cause table
 * and a price-scatter table from them. Gross is revenue minus cost whenever cost is nonzero; the
 * sheet's own gross column is used only for rows without cost. _kind sorts every line into sale,
 * return or one of three loss kinds, and add_line and LossMix both use it, so their loss counts
 * agree. When _cost_known is false, every margin figure and finding is dropped and revenue-only
 * rankings are shown instead.
 */
#include "reports/report_sales.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "recognition/cleaning.h"
#include "reports/report_common.h"

namespace suiheng::reports::sales {
namespace {

namespace rk = suiheng::report_kit;
using recognition::Record;

// Group key for records whose field is empty after trimming, so those records still form one
// visible group and are not dropped.
const char* const EMPTY_KEY = "（空）";

// Only the HTML wrapper depends on the sign of `v`; `text` is already formatted by the caller, so
// the displayed number and the colour can come from different values if a caller mismatches them.
std::string red_if_negative(double v, const std::string& text) {
    return v < 0 ? "<span style=\"color:var(--bad)\">" + text + "</span>" : text;
}

// Gross ÷ revenue as a percentage, "0.0%" without revenue.
std::string rate_text(double gross, double rev) {
    return rev == 0 ? rk::pct(0) : rk::share(gross, rev);
}

// Cells follow the header order in product_table: name, revenue, gross (red when negative),
// margin, line count and loss-line count. The name is cut before escaping, so the cut never splits
// an HTML entity.
rk::TableRow product_row(const std::string& name, const GroupTotals& t) {
    return {rk::esc(cut(name, 22)),
            rk::wan(t.rev),
            red_if_negative(t.gross, rk::wan(t.gross)),
            rate_text(t.gross, t.rev),
            t.n,
            t.loss_n};
}

std::string product_table(const std::vector<std::pair<std::string, GroupTotals>>& items) {
    std::vector<rk::TableRow> rows;
    for (const auto& [name, t] : items) {
        rows.push_back(product_row(name, t));
    }
    return rk::table({"产品", "收入", "毛利(万)", "毛利率", "笔数", "亏笔"}, rows);
}

// The first `limit` entries ordered by gross profit, highest first or lowest first (stable).
Groups by_gross(Groups groups, bool highest_first) {
    // Returns the whole reordered copy; callers trim it themselves. Stable sorting keeps
    // equal-gross groups in their incoming order.
    std::stable_sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
        return highest_first ? a.second.gross > b.second.gross : a.second.gross < b.second.gross;
    });
    return groups;
}

// The twelve largest entries of a detail map as ranking bars.
std::string detail_rank(std::vector<std::pair<std::string, double>> totals, const char* colour) {
    // Sorted descending by value; at most 12 bars are built, and each value is divided by 10000 so
    // bars read in 万. A total of 35000 becomes a bar of 3.5.
    std::stable_sort(totals.begin(), totals.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<rk::RankItem> items;
    for (std::size_t i = 0; i < totals.size() && i < 12; ++i) {
        items.push_back({cut(totals[i].first, 16), totals[i].second / 10000.0, colour});
    }
    return rk::rank(items, "万");
}

// Revenue, cost and gross of each record, worked out once for the several passes of the page.
struct Line {
    RevCost rc;
    double gross = 0;
};

// Two-pass variant used only by _agg. body uses gather instead, which computes the same Line
// values inside its single pass.
std::vector<Line> lines_of(const std::vector<Record>& recs) {
    std::vector<Line> lines;
    lines.reserve(recs.size());
    for (const Record& r : recs) {
        RevCost rc = _rev_cost(r);
        lines.push_back({rc, _gross(r, rc.rev, rc.cost)});
    }
    return lines;
}

// loss_n counts every kind other than Sale and Return, that is ZeroPrice, BelowCost and
// NegativeGross. This matches what LossMix tallies as losses, so a product table's loss column
// agrees with the page-wide count.
void add_line(GroupTotals& t, const Line& line) {
    t.rev += line.rc.rev;
    t.gross += line.gross;
    t.n += 1;
    const LineKind k = _kind(line.rc, line.gross);
    if (k != LineKind::Sale && k != LineKind::Return) {
        t.loss_n += 1;
    }
}

// The group key of a record's field: its trimmed text, "（空）" when empty.
std::string_view group_key(const Record& r, std::string_view field, std::string& buf) {
    // The returned view may refer to `buf`, so it must be used before the next call that writes
    // `buf`; callers consume it immediately.
    std::string_view key = cell_view(r.get(field), buf);
    return key.empty() ? std::string_view(EMPTY_KEY) : key;
}

// `lines[i]` must belong to `recs[i]`; both vectors are indexed together and must have the same
// length.
Groups agg_lines(const std::vector<Record>& recs, const std::vector<Line>& lines, std::string_view field) {
    OrderedGroups<GroupTotals> groups;
    std::string buf;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        add_line(groups.at(group_key(recs[i], field, buf)), lines[i]);
    }
    return std::move(groups.items);
}

// Everything the page groups by, gathered in one pass over the records: a large sheet's rows do
// not fit the cache, so every further pass over them costs about as much as the first.
struct Gathered {
    std::vector<Line> lines;
    Groups products;
    Groups customers;
    std::map<std::string, std::pair<double, double>> months;  // revenue and gross by month
    std::vector<std::pair<std::string, std::vector<double>>> prices;  // positive sale prices by product
};

// Whether customers, months and prices are gathered depends only on the mapping having those
// fields. Products are always grouped, and records without a product fall into the empty key.
Gathered gather(const std::vector<Record>& recs, const recognition::MappingResult& res) {
    const bool by_customer = res.find("customer") != nullptr;
    const bool by_month = res.find("date") != nullptr;
    const bool by_price = res.find("sale_price") != nullptr && res.find("product") != nullptr;
    Gathered g;
    g.lines.reserve(recs.size());
    OrderedGroups<GroupTotals> products;
    OrderedGroups<GroupTotals> customers;
    OrderedGroups<std::vector<double>> prices;
    std::string buf;
    for (const Record& r : recs) {
        const RevCost rc = _rev_cost(r);
        const Line line{rc, _gross(r, rc.rev, rc.cost)};
        g.lines.push_back(line);
        add_line(products.at(group_key(r, "product", buf)), line);
        if (by_customer) {
            add_line(customers.at(group_key(r, "customer", buf)), line);
        }
        if (by_month) {
            // Records whose date yields no month are left out of the trend but still count in
            // every other total. std::map keeps the months ordered by their key text.
            if (std::optional<std::string> m = rk::month(r.get("date"))) {
                auto& slot = g.months[*m];
                slot.first += rc.rev;
                slot.second += line.gross;
            }
        }
        if (by_price) {
            const double sp = rk::num(r.get("sale_price"));
            std::string_view name = cell_view(r.get("product"), buf);
            // Only positive prices with a non-empty product name are kept. Every price list
            // therefore has a positive mean, which the CV division in body relies on.
            if (sp > 0 && !name.empty()) {
                prices.at(name).push_back(sp);
            }
        }
    }
    g.products = std::move(products.items);
    g.customers = std::move(customers.items);
    g.prices = std::move(prices.items);
    return g;
}

// Price spread of one product: number of prices, lowest, highest, mean, and coefficient of
// variation as a percentage.
struct Scatter {
    std::string name;
    std::size_t count = 0;
    double lo = 0;
    double hi = 0;
    double mean = 0;
    double cv = 0;
};

std::string body(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company,
                 const std::vector<Row>* detail) {
    // Cleaned records come back through a shared pointer; `recs` refers into it and stays valid
    // while `clean` lives, which is the whole of body.
    const std::shared_ptr<const recognition::CleanRecords> clean = recognition::cleaned(rows, res);
    const std::vector<Record>& recs = clean->records;

    // Totals and KPIs.
    double rev = 0;
    double cost = 0;
    double gross = 0;
    LossMix mix;
    const int n = static_cast<int>(recs.size());
    const Gathered gathered = gather(recs, res);
    const std::vector<Line>& lines = gathered.lines;
    for (const Line& line : lines) {
        const RevCost& rc = line.rc;
        const double g = line.gross;
        rev += rc.rev;
        cost += rc.cost;
        gross += g;
        mix.add(rc, g);
    }
    const int loss_n = mix.loss_n();
    const double losses = mix.loss_amt();
    // Margin in percent, for example gross 12 on revenue 100 gives 12.0; it is 0 without revenue
    // so no division by zero occurs.
    const double gr = rev != 0 ? round1(gross / rev * 100) : 0.0;
    const double loss_share = n > 0 ? round1(static_cast<double>(loss_n) / n * 100) : 0.0;
    // Turns the loss share into "one loss in every N orders": a share of 12.5 gives a ratio of 8.
    // The value is never below 2, and it is 0 when nothing lost money, in which case it is never
    // shown.
    const double every = loss_share != 0 ? std::max(2.0, round_even(100 / loss_share)) : 0.0;

    // False only when records exist yet none has a nonzero cost or a nonzero own gross.
    const bool cost_known = _cost_known(recs);
    const std::size_t orders = _orders(recs);
    std::vector<rk::KpiCard> cards = {
        {"营业收入", rk::wan(rev), "万元", "blue"},
        {"营业成本", rk::wan(cost), "万元", "ink"},
        {"毛利", rk::wan(gross), "万元", gross >= 0 ? "good" : "bad"},
        {"毛利率", rate_text(gross, rev), "", "warn"},
        {"订单数", orders, "笔", "ink"},
        {"亏损单占比", n > 0 ? rk::share(loss_n, n) : rk::pct(0), "", "bad"},
    };
    // Without cost the cost, gross, margin and loss cards would only show zeros, so the card list
    // is replaced by revenue and order count.
    if (!cost_known) {
        cards = {{"营业收入", rk::wan(rev), "万元", "blue"}, {"订单数", orders, "笔", "ink"}};
    }
    if (mix.returns > 0) {
        cards.push_back({"退货", mix.returns, "笔 · " + rk::wan_text(mix.return_amt), "ink"});
    }
    std::string kpis = rk::kpi_row(cards);

    const Groups& products = gathered.products;
    std::vector<rk::Finding> findings;
    if (!cost_known) {
        // Without cost every finding below would judge a margin nobody knows.
    } else if (loss_share >= 8) {
        // The finding appears from an 8% loss share, and becomes severe from 15%.
        findings.push_back({loss_share >= 15 ? "bad" : "warn", "亏损失血",
                            "每 " + whole(every) + " 单就有 1 单在赔钱（" + std::to_string(loss_n) + "/" +
                                std::to_string(n) + " 单亏，合计亏 " + rk::wan_text(losses) + "），建议定最低毛利红线。"});
    }
    if (cost_known && rev != 0 && gr < 15) {
        findings.push_back(
            {"warn", "毛利偏薄", "整体毛利率 " + rate_text(gross, rev) + "，卖 100 块只赚 " + whole(gr) + " 块。"});
    }
    const std::pair<std::string, GroupTotals>* worst = nullptr;
    for (const auto& p : products) {
        // Strict comparison keeps the first product among equals, so ties resolve to the earliest
        // group.
        if (worst == nullptr || p.second.gross < worst->second.gross) {
            worst = &p;
        }
    }
    if (cost_known && worst != nullptr && worst->second.gross < 0) {
        findings.push_back({"warn", "亏损产品",
                            "「" + rk::esc(cut(worst->first, 16)) + "」毛利为负 " + rk::wan_text(-worst->second.gross) +
                                "，复盘定价或停售。"});
    }

    std::string out = rk::title("盈利概览", rk::esc(company) + " · " + std::to_string(n) + " 笔销售");
    out += kpis;
    if (!cost_known) {
        out += rk::note(NO_COST_NOTE);
    }
    out += rk::title("销售体检结论 · 老板必看");
    out += rk::alerts(findings);
    if (_own_gross_set_aside(res)) {
        out += rk::note(
            "口径：毛利 = 收入 − 成本；表中自带的「毛利」列只用于没有成本的行。看板各页（总览、利润表、客户）同一口径。");
    }
    if (mix.returns > 0) {
        out += rk::note("退货（收入为负的行）" + std::to_string(mix.returns) + " 笔、" + rk::wan_text(mix.return_amt) +
                        "，单独计数，不算亏损单。");
    }

    // Monthly trend by the same gross profit.
    if (res.find("date") != nullptr) {
        const auto& months = gathered.months;
        // A trend needs at least two months. Without cost only a revenue table is shown; with
        // cost, each point carries the month's gross ÷ revenue as a fraction, 0 for a month
        // without revenue.
        if (months.size() >= 2 && !cost_known) {
            std::vector<rk::TableRow> by_month;
            for (const auto& [m, v] : months) {
                by_month.push_back({m, rk::wan(v.first)});
            }
            out += rk::title("月度销售额", "（万元 · 无成本，不画毛利率）");
            out += rk::table({"月份", "销售额(万元)"}, by_month);
        } else if (months.size() >= 2) {
            std::vector<rk::MonthPoint> points;
            for (const auto& [m, v] : months) {
                points.push_back({m, v.first / 10000.0, v.first != 0 ? v.second / v.first : 0.0});
            }
            out += rk::title("月度销售 / 毛利率趋势", "（柱=销售额万元 · 线=毛利率）");
            out += rk::combo(points);
        }
    }

    if (!cost_known) {
        std::vector<std::pair<std::string, double>> product_sales;
        for (const auto& [name, t] : products) {
            product_sales.emplace_back(name, t.rev);
        }
        out += rk::title("产品销售额 TOP12", "（万元 · 无成本口径）");
        out += detail_rank(product_sales, "var(--blue)");
        if (res.find("customer") != nullptr) {
            std::vector<std::pair<std::string, double>> customer_sales;
            for (const auto& [name, t] : gathered.customers) {
                customer_sales.emplace_back(name, t.rev);
            }
            out += rk::title("客户销售额 TOP12", "（万元 · 无成本口径）");
            out += detail_rank(customer_sales, "var(--navy)");
        }
    }

    // Products.
    if (cost_known) {
        // Top 15 by gross. The lowest-10 table is added only above 15 products, so resize(10)
        // always shrinks and the two tables rarely repeat the same products.
        Groups ranked = by_gross(products, true);
        out += rk::title("产品盈利 TOP15（按毛利）");
        out += product_table(
            Groups(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(15, ranked.size()))));
        if (products.size() > 15) {
            Groups lowest = by_gross(products, false);
            lowest.resize(10);
            out += rk::title("最亏产品 TOP10");
            out += product_table(lowest);
        }

        // Customers.
        if (res.find("customer") != nullptr) {
            Groups best = by_gross(gathered.customers, true);
            Groups worst_first = by_gross(gathered.customers, false);
            std::vector<rk::RankItem> good;
            // Each list looks at most 12 entries deep, and keeps only positive gross in one and
            // negative gross in the other. Either bar list can therefore be shorter than 12 or
            // empty.
            for (std::size_t i = 0; i < best.size() && i < 12; ++i) {
                if (best[i].second.gross > 0) {
                    good.push_back({cut(best[i].first, 18), best[i].second.gross / 10000.0, "var(--good)"});
                }
            }
            std::vector<rk::RankItem> bad;
            for (std::size_t i = 0; i < worst_first.size() && i < 12; ++i) {
                if (worst_first[i].second.gross < 0) {
                    bad.push_back({cut(worst_first[i].first, 18), worst_first[i].second.gross / 10000.0, "var(--bad)"});
                }
            }
            out += "<div class=\"split\"><div>";
            out += rk::title("最赚钱客户 TOP12", "（毛利·万元）");
            out += rk::rank(good, "万");
            out += "</div><div>";
            out += rk::title("亏损客户 TOP12", "（毛利·万元）");
            out += rk::rank(bad, "万");
            out += "</div></div>";
        }
    }

    // Departments and industries of the second, cost-free detail.
    if (detail != nullptr) {
        // The detail block appears only when the second sheet parses and yields a department or an
        // industry total.
        if (std::optional<DetailTotals> d = _parse_detail(*detail); d && (!d->dept.empty() || !d->industry.empty())) {
            out += "<div class=\"split\">";
            if (!d->dept.empty()) {
                out += "<div>" + rk::title("部门销售额 TOP12", "（万元·无成本口径）") +
                       detail_rank(d->dept, "var(--blue)") + "</div>";
            }
            if (!d->industry.empty()) {
                out += "<div>" + rk::title(rk::esc(d->industry_header) + "销售额 TOP12", "（万元·无成本口径）") +
                       detail_rank(d->industry, "var(--navy)") + "</div>";
            }
            out += "</div>";
        }
    }

    // Where the losses come from: below-cost prices, lines without a price, the rest; returns apart.
    if (cost_known && (loss_n > 0 || mix.returns > 0)) {
        std::vector<rk::TableRow> causes = {{"低于成本售出（售价&lt;成本）", mix.below, rk::wan(mix.below_amt)},
                                            {"零价出库（无收入有成本）", mix.zero, rk::wan(mix.zero_amt)},
                                            {"其他（表中毛利为负）", mix.other, rk::wan(mix.other_amt)}};
        out += rk::title("亏损根因诊断", "（钱到底亏在哪）");
        out += rk::table({"亏损类型", "笔数", "亏损(万元)"}, causes);
        if (mix.returns > 0) {
            out += rk::note("另有退货 " + std::to_string(mix.returns) + " 笔（冲减收入 " + rk::wan_text(mix.return_amt) +
                            "），不计入亏损。");
        }
        // Example: 9 of 10 lost counts as at least 80% and gives the "almost all" conclusion; 6 of
        // 10 lies between 50% and 80% and gives the "most" conclusion with its share; 5 of 10
        // gives neither.
        if (losses > 0 && mix.below_amt >= losses * 0.8) {
            out +=
                "<div class=\"alert warn\" style=\"margin-top:8px\"><b>🟡 "
                "核心结论</b>亏损几乎全来自「低于成本售出」（" +
                rk::wan_text(mix.below_amt) + "/" + std::to_string(mix.below) +
                "笔）——是定价失控，不是费用或税的问题。定一条最低毛利红线可堵住大半。</div>";
        } else if (losses > 0 && mix.below_amt > losses * 0.5) {
            out +=
                "<div class=\"alert warn\" style=\"margin-top:8px\"><b>🟡 "
                "核心结论</b>亏损大半来自「低于成本售出」（" +
                rk::wan_text(mix.below_amt) + "/" + std::to_string(mix.below) + "笔，占亏损 " +
                rk::share(mix.below_amt, losses) + "），先定最低毛利红线。</div>";
        }
    }

    // Products sold at scattered prices.
    if (res.find("sale_price") != nullptr && res.find("product") != nullptr) {
        std::vector<Scatter> scatter;
        for (const auto& [name, ps] : gathered.prices) {
            // Products with fewer than ten prices are skipped, so `ps.front()` is always valid
            // below.
            if (ps.size() < 10) {
                continue;
            }
            Scatter s{name, ps.size(), ps.front(), ps.front(), 0, 0};
            long double sum = 0;
            for (double p : ps) {
                sum += p;
                s.lo = std::min(s.lo, p);
                s.hi = std::max(s.hi, p);
            }
            long double mean = sum / static_cast<long double>(ps.size());
            long double var = 0;
            for (double p : ps) {
                var += (p - mean) * (p - mean);
            }
            // Population variance, dividing by the count. Example: five prices of 90 and five of
            // 110 give mean 100, variance 100, deviation 10, CV 10%.
            var /= static_cast<long double>(ps.size());
            s.mean = static_cast<double>(mean);
            s.cv = static_cast<double>(std::sqrt(var) / mean * 100);
            scatter.push_back(std::move(s));
        }
        std::stable_sort(scatter.begin(), scatter.end(),
                         [](const Scatter& a, const Scatter& b) { return a.cv > b.cv; });
        if (!scatter.empty()) {
            std::vector<rk::TableRow> table_rows;
            for (std::size_t i = 0; i < scatter.size() && i < 15; ++i) {
                const Scatter& s = scatter[i];
                std::string cv = rk::pct(s.cv);
                // A CV above 25% is coloured red; the table lists at most the 15 most scattered
                // products.
                if (s.cv > 25) {
                    cv = "<span style=\"color:var(--bad)\">" + cv + "</span>";
                }
                table_rows.push_back(
                    {rk::esc(cut(s.name, 20)), s.count, rk::fmt(s.lo), rk::fmt(s.hi), rk::fmt(s.mean), cv});
            }
            out += rk::title("同牌号价格离散 TOP15", "（同一牌号卖出多种价·成交≥10次·CV越大越失控）");
            out += rk::table({"牌号", "成交次", "最低价", "最高价", "均价", "离散CV"}, table_rows);
        }
    }
    return out;
}

}  // namespace

// An amount column of 0 or absent falls back to quantity × unit price, so 3 units at 5 give
// revenue 15; cost falls back the same way.
RevCost _rev_cost(const Record& r) {
    RevCost rc;
    rc.rev = rk::num(r.get("sale_amount"));
    if (rc.rev == 0) {
        rc.rev = rk::num(r.get("qty")) * rk::num(r.get("sale_price"));
    }
    rc.cost = rk::num(r.get("cost_amount"));
    if (rc.cost == 0) {
        rc.cost = rk::num(r.get("qty")) * rk::num(r.get("cost_price"));
    }
    return rc;
}

// Own gross is used only when cost is 0 and the cell holds a nonzero number. Example: revenue 100,
// cost 0 and gross cell 20 gives 20; a gross cell of 0 or an empty one gives 100 − 0 = 100.
double _gross(const Record& r, double rev, double cost) {
    if (cost != 0) {
        return rev - cost;
    }
    if (r.has("gross")) {
        const Cell& g = r.get("gross");
        if (!g.is_empty()) {
            double v = rk::num(g);
            if (v != 0) {
                return v;
            }
        }
    }
    return rev - cost;
}

const char* const NO_COST_NOTE =
    "无成本数据，未计算毛利：表中没有成本列（平台订单导出常见），营业成本、毛利、毛利率和亏损单都不显示。"
    "导入带成本的销售明细或补上成本列后即可算出。";

// An empty record list counts as cost known, so an empty sheet keeps the full cost layout instead
// of the no-cost note.
bool _cost_known(const std::vector<Record>& recs) {
    if (recs.empty()) {
        return true;
    }
    for (const Record& r : recs) {
        if (_rev_cost(r).cost != 0) {
            return true;
        }
        if (r.has("gross") && rk::num(r.get("gross")) != 0) {
            return true;
        }
    }
    return false;
}

// Order matters. A negative revenue is a return whatever its gross. A gross that is not below
// zero, including NaN, is a sale. A loss with zero revenue is zero-price, a loss below cost is
// below-cost, and the remaining losses, such as a negative own gross on a line without cost, are
// NegativeGross.
LineKind _kind(const RevCost& rc, double gross) {
    if (rc.rev < 0) {
        return LineKind::Return;
    }
    if (!(gross < 0)) {
        return LineKind::Sale;
    }
    if (rc.rev == 0) {
        return LineKind::ZeroPrice;
    }
    return rc.rev < rc.cost ? LineKind::BelowCost : LineKind::NegativeGross;
}

// Loss and return amounts are stored as positive numbers, the negated gross or negated revenue.
void LossMix::add(const RevCost& rc, double gross) {
    switch (_kind(rc, gross)) {
        case LineKind::Sale:
            break;
        case LineKind::Return:
            ++returns;
            return_amt += -rc.rev;
            break;
        case LineKind::BelowCost:
            ++below;
            below_amt += -gross;
            break;
        case LineKind::ZeroPrice:
            ++zero;
            zero_amt += -gross;
            break;
        case LineKind::NegativeGross:
            ++other;
            other_amt += -gross;
            break;
    }
}

// Counts distinct non-empty order numbers. When none exists, every record counts as one order.
// Looking up before inserting avoids building a string for a repeated number.
std::size_t _orders(const std::vector<Record>& recs) {
    std::set<std::string, std::less<>> numbers;
    std::string buf;
    for (const Record& r : recs) {
        if (r.has("order_no")) {
            std::string_view no = cell_view(r.get("order_no"), buf);
            if (!no.empty() && numbers.find(no) == numbers.end()) {
                numbers.emplace(no);
            }
        }
    }
    return numbers.empty() ? recs.size() : numbers.size();
}

// True when the sheet maps its own gross column and also some cost column, which is the case where
// that column is used only for cost-free rows.
bool _own_gross_set_aside(const recognition::MappingResult& res) {
    return res.find("gross") != nullptr && (res.find("cost_amount") != nullptr || res.find("cost_price") != nullptr);
}

Groups _agg(const std::vector<Record>& records, std::string_view field) {
    return agg_lines(records, lines_of(records), field);
}

// Reads a cost-free detail sheet. The header is the row among the first six with the most known
// header words, and the earliest wins ties. At least two hits are needed, and an amount column
// plus a department or an industry column must exist, otherwise nullopt.
std::optional<DetailTotals> _parse_detail(const std::vector<Row>& rows) {
    if (rows.empty()) {
        return std::nullopt;
    }
    static const std::set<std::string> WORDS = {"单价", "数量",     "是否样品", "牌号规格", "牌号",
                                                "金额", "一级行业", "二级行业", "所属行业"};
    std::size_t header = 0;
    int best = -1;
    for (std::size_t r = 0; r < rows.size() && r < 6; ++r) {
        int hits = 0;
        for (const Cell& c : rows[r]) {
            hits += WORDS.count(cell_str(c)) != 0 ? 1 : 0;
        }
        if (hits > best) {
            best = hits;
            header = r;
        }
    }
    if (best < 2) {
        return std::nullopt;
    }
    const Row& hdr = rows[header];
    int amount = -1;
    // Only the first 金额 column is taken.
    for (std::size_t c = 0; c < hdr.size(); ++c) {
        if (amount < 0 && cell_str(hdr[c]) == "金额") {
            amount = static_cast<int>(c);
        }
    }
    // The finer level first: a detail with both 一级行业 and 二级行业 ranks by 二级行业.
    int industry = -1;
    std::string industry_header;
    // Candidates are tried in list order; once one matches, the `industry < 0` guard stops all
    // later ones. The last candidate accepts any header containing it.
    for (std::string_view want : {"二级行业", "所属行业", "一级行业", "行业"}) {
        for (std::size_t c = 0; c < hdr.size() && industry < 0; ++c) {
            std::string t = squeeze(cell_str(hdr[c]));
            if (t == want || (want == "行业" && contains(t, want))) {
                industry = static_cast<int>(c);
                industry_header = t;
            }
        }
    }
    int dept = -1;
    // The department header may sit in any row up to the header row, for a merged header above it;
    // the first row holding it decides the column.
    for (std::size_t r = 0; r <= header && dept < 0; ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (cell_str(rows[r][c]) == "部门") {
                dept = static_cast<int>(c);
                break;
            }
        }
    }
    if (amount < 0 || (dept < 0 && industry < 0)) {
        return std::nullopt;
    }

    // A column of -1 or one beyond a short row yields an empty text. Without an industry column,
    // by_industry therefore stays empty.
    auto text_at = [](const Row& row, int col) {
        return col >= 0 && static_cast<std::size_t>(col) < row.size() ? cell_str(row[static_cast<std::size_t>(col)])
                                                                      : std::string();
    };
    OrderedGroups<double> by_dept;
    OrderedGroups<double> by_industry;
    std::string current;
    // Total rows are no contracts: labelled ones (合计, 华东一部 小计), and rows of bare numbers that
    // add up the lines since the last total (a subtotal the export left without a label).
    double group = 0;
    double grand = 0;
    std::size_t lines = 0;
    auto close = [](double a, double b) { return std::fabs(a - b) <= 0.01 + 1e-9 * std::fabs(b); };
    auto labelled_total = [](const Row& row) {
        return std::any_of(row.begin(), row.end(), [](const Cell& c) {
            return c.kind() == CellKind::Text && !recognition::total_word(c.text_view()).empty();
        });
    };
    auto bare_numbers = [](const Row& row) {
        return std::none_of(row.begin(), row.end(), [](const Cell& c) {
            if (c.kind() != CellKind::Text) {
                return false;
            }
            // Words (letters or CJK), not a number written as text such as "1,000.00".
            const std::string_view t = c.text_view();
            return std::any_of(t.begin(), t.end(), [](char ch) {
                const auto b = static_cast<unsigned char>(ch);
                return b >= 0x80 || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
            });
        });
    };
    for (std::size_t r = header + 1; r < rows.size(); ++r) {
        const Row& row = rows[r];
        double amt =
            static_cast<std::size_t>(amount) < row.size() ? rk::num(row[static_cast<std::size_t>(amount)]) : 0.0;
        // An unlabelled row counts as a total only after at least one line, with a nonzero amount,
        // no word text, and a match against the current group or the running grand sum. `grand` is
        // never reset, so a closing grand total matches too.
        if (labelled_total(row) ||
            (amt != 0 && lines > 0 && bare_numbers(row) && (close(amt, group) || close(amt, grand)))) {
            group = 0;
            continue;
        }
        group += amt;
        grand += amt;
        ++lines;
        if (dept >= 0) {
            std::string d = text_at(row, dept);
            if (!d.empty()) {
                current = d;  // merged over a contract's lines: only its first line names it
            }
        }
        // Zero-amount rows still count as lines and can still set the current department; they
        // only add nothing.
        if (amt == 0) {
            continue;
        }
        // The department carries down from the contract's first line, while industry is read from
        // each row alone and is not carried.
        if (dept >= 0 && !current.empty()) {
            by_dept.at(current) += amt;
        }
        std::string ind = text_at(row, industry);
        if (!ind.empty()) {
            by_industry.at(ind) += amt;
        }
    }
    return DetailTotals{std::move(by_dept.items), std::move(by_industry.items), industry_header};
}

report_kit::Section section(const std::vector<Row>& rows, const recognition::MappingResult& res,
                            const std::string& company, const std::vector<Row>* detail) {
    // The tab version passes the optional detail sheet; build below always passes none, and wraps
    // the body in a whole page.
    return {TAB, body(rows, res, company, detail)};
}

std::string build(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company) {
    return report_kit::page("由「" + company + "」销售明细本地生成 · 毛利/亏损单视图",
                            body(rows, res, company, nullptr));
}

}  // namespace suiheng::reports::sales
