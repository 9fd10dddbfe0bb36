/*
 * Groups the cleaned sales records by customer and renders the customer view. It shows a Pareto
 * A/B/C count and TOP10/TOP20 shares of total sales, findings on high concentration and on a large
 * customer sold at under 3% margin, then the most profitable and the loss-making customers.
 * customers() builds the per-customer totals from sales::_rev_cost, _gross and _kind; body() ranks
 * them; section() and build() wrap the same body as a tab or as a page of its own. The profit
 * tables appear only when the records carry cost; otherwise a note takes their place.
 */
#include "reports/report_customer.h"

#include <algorithm>

#include "recognition/cleaning.h"
#include "reports/report_common.h"
#include "reports/report_sales.h"

namespace suiheng::reports::customer {
namespace {

namespace rk = suiheng::report_kit;

std::string rate_html(const Customer& c) {
    // Without sales the rate shows 0; a negative rate is marked as a loss, and one under 5% as a
    // warning.
    std::string text = rk::pct(c.sales != 0 ? c.rate : 0);
    if (c.rate < 0) {
        return "<span class=\"neg\">" + text + "</span>";
    }
    if (c.rate < 5) {
        return "<span class=\"t-warn\">" + text + "</span>";
    }
    return text;
}

std::string customer_table(const char* gp_header, const std::vector<const Customer*>& list) {
    std::vector<rk::TableRow> rows;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Customer& c = *list[i];
        std::string gp = rk::wan(c.gp);
        if (c.gp < 0) {
            gp = "<span class=\"neg\">" + gp + "</span>";
        }
        rows.push_back({std::to_string(i + 1) + ". " + rk::esc(cut(c.name, 22)), rk::wan(c.sales), gp, rate_html(c),
                        c.orders, c.lossN});
    }
    return rk::table({{"客户", rk::Sortable::No}, "销售额", gp_header, "毛利率", "笔数", "亏笔"}, rows);
}

std::string body(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company) {
    const std::vector<Customer> all = customers(rows, res);

    // Concentration.
    double total = 0;
    for (const Customer& c : all) {
        total += c.sales;
    }
    // A zero total becomes 1, so the shares below stay finite and read 0.
    if (total == 0) {
        total = 1;
    }
    std::vector<const Customer*> by_sales;
    for (const Customer& c : all) {
        by_sales.push_back(&c);
    }
    // Stable, so customers with equal sales keep their order of first appearance.
    std::stable_sort(by_sales.begin(), by_sales.end(),
                     [](const Customer* a, const Customer* b) { return a->sales > b->sales; });
    int a_n = 0;
    int b_n = 0;
    int c_n = 0;
    double running = 0;
    double top10 = 0;
    double top20 = 0;
    for (std::size_t i = 0; i < by_sales.size(); ++i) {
        // The share the larger customers hold before this one: the customer that carries sales past
        // 80% is still an A customer (one holding 99% of sales is the A customer, not a C one).
        const double p = running / total;
        running += by_sales[i]->sales;
        // With sales of 50, 30, 15 and 5 out of 100, the shares before each are 0, 0.5, 0.8 and
        // 0.95, giving two A customers, one B and one C.
        if (p < 0.8) {
            ++a_n;
        } else if (p < 0.95) {
            ++b_n;
        } else {
            ++c_n;
        }
        if (i < 10) {
            top10 += by_sales[i]->sales;
        }
        if (i < 20) {
            top20 += by_sales[i]->sales;
        }
    }
    const double t10 = top10 / total * 100;
    const double t20 = top20 / total * 100;

    std::string out = rk::title("客户集中度（帕累托 ABC）", rk::esc(company) + " · " + std::to_string(all.size()) +
                                                                " 家客户 · 销售 " + rk::wan_text(total));
    out += rk::kpi_row({
        {"A类客户", a_n, "家 · 累计80%销售", "blue"},
        {"B类", b_n, "家 · 80–95%", "ink"},
        {"C类", c_n, "家 · 长尾", "ink"},
        {"TOP10/TOP20占比", rk::pct(t10) + " / " + rk::pct(t20), "集中度", "warn"},
    });

    std::vector<rk::Finding> findings;
    if (t10 >= 40) {
        findings.push_back({"warn", "客户集中度高",
                            "前 10 大客户占了 " + rk::pct(t10) +
                                " 的销售，鸡蛋放在太少的篮子里，建议给 A 类建备份客户池、挖掘 B 类增量。"});
    }
    const std::shared_ptr<const recognition::CleanRecords> clean = recognition::cleaned(rows, res);
    // Whether the records carry a cost at all; without it gross profit means nothing, so the
    // margin finding and the profit tables are skipped.
    const bool cost_known = sales::_cost_known(clean->records);
    for (const Customer* c : by_sales) {
        // 30,000,000 yuan is 3000 万; only the largest such customer in sales order is reported,
        // hence the break.
        if (cost_known && c->sales >= 30000000.0 && c->rate < 3) {
            findings.push_back({"warn", "走量通道识别",
                                rk::esc(cut(c->name, 16)) + " 销售 " + rk::wan_text(c->sales) + "但毛利率仅 " +
                                    rk::pct(c->rate) + "——是通道不是利润，别被规模误导，单独核算真实贡献。"});
            break;
        }
    }
    if (!findings.empty()) {
        out += rk::title("客户体检结论 · 老板必看");
        out += rk::alerts(findings);
    }

    if (!cost_known) {
        out += rk::note(sales::NO_COST_NOTE);
        return out;
    }
    std::vector<const Customer*> top;
    std::vector<const Customer*> loss;
    for (const Customer& c : all) {
        // Customers with a gross profit of exactly zero appear in neither table.
        if (c.gp > 0) {
            top.push_back(&c);
        } else if (c.gp < 0) {
            loss.push_back(&c);
        }
    }
    std::stable_sort(top.begin(), top.end(), [](const Customer* a, const Customer* b) { return a->gp > b->gp; });
    std::stable_sort(loss.begin(), loss.end(), [](const Customer* a, const Customer* b) { return a->gp < b->gp; });
    // Each table keeps at most 30 customers, after sorting with the most profit or the deepest
    // loss first.
    top.resize(std::min<std::size_t>(top.size(), 30));
    loss.resize(std::min<std::size_t>(loss.size(), 30));

    out += rk::title("最赚钱客户 TOP30", "（按毛利 · 点表头可排序）");
    out += customer_table("毛利(万)", top);
    if (!loss.empty()) {
        out += rk::title("亏损客户名单", "（毛利为负 · 需复盘定价）");
        out += customer_table("亏损毛利(万)", loss);
    }
    return out;
}

}  // namespace

std::vector<Customer> customers(const std::vector<Row>& rows, const recognition::MappingResult& res) {
    OrderedGroups<Customer> groups;
    for (const recognition::Record& r : recognition::records(rows, res)) {
        std::string key = cell_str(r.get("customer"));
        if (key.empty()) {
            // Lines without a customer are pooled under one key rather than dropped.
            key = "（空）";
        }
        sales::RevCost rc = sales::_rev_cost(r);
        const double g = sales::_gross(r, rc.rev, rc.cost);
        Customer& c = groups.at(key);
        c.sales += rc.rev;
        c.gp += g;
        c.orders += 1;
        const sales::LineKind k = sales::_kind(rc, g);
        // Any line kind other than a sale or a return counts as a loss order.
        if (k != sales::LineKind::Sale && k != sales::LineKind::Return) {
            c.lossN += 1;
        }
    }
    std::vector<Customer> out;
    out.reserve(groups.items.size());
    for (auto& [name, c] : groups.items) {
        c.name = name;
        // For example, gp 1234 on sales of 10000 gives 12.34, which rounds to 12.3; with no sales
        // the rate is 0 instead of a division by zero.
        c.rate = c.sales != 0 ? round1(c.gp / c.sales * 100) : 0.0;
        out.push_back(std::move(c));
    }
    return out;
}

report_kit::Section section(const std::vector<Row>& rows, const recognition::MappingResult& res,
                            const std::string& company) {
    return {TAB, body(rows, res, company)};
}

std::string build(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company) {
    return report_kit::page("由「" + company + "」客户视图本地生成", body(rows, res, company));
}

}  // namespace suiheng::reports::customer
