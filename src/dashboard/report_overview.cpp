/*
 * Builds the 经营总览 tab from the imported books. section first turns four kinds of book into
 * summaries, each absent when its book is missing: the best sales sheet, the receivables-aging
 * sheet, the stock list (or stock-movement table) and all purchase sheets. dashboard_data folds
 * these summaries into an insight::D, which insight::rules judges into findings. The tab then
 * shows KPI cards, the findings as alerts, and a profit block with a monthly chart when costs are
 * known. A related-party block follows when sales, receivables and purchases are all present.
 */
#include "dashboard/report_overview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

#include "recognition/cleaning.h"
#include "reports/report_ar.h"
#include "reports/report_common.h"
#include "reports/report_inventory.h"
#include "reports/report_sales.h"
#include "reports/report_stockflow.h"

namespace suiheng::dashboard::overview {
namespace {

namespace rk = suiheng::report_kit;
using insight::Num;
using reports::round1;

// Yuan as 万元 with one decimal, as D carries money.
Num wan1(double yuan) {
    // Example: 12,345 yuan becomes 1.2345 万 and is rounded to 1.2.
    return Num::real(round1(yuan / 10000));
}

// Per-customer sums of revenue, the gross from reports::sales::_gross, and line count, kept
// unrounded until they are listed.
struct CustTotals {
    double rev = 0;
    double g = 0;
    long long n = 0;
};

// An unknown severity gets no icon, leaving only the space before the topic.
std::string icon_of(const std::string& sev) {
    if (sev == "red") {
        return "🔴";
    }
    if (sev == "yellow") {
        return "🟡";
    }
    if (sev == "green") {
        return "🟢";
    }
    return "";
}

// Everything but red and green, yellow and unknown values alike, gets the warn tone.
std::string tone_of(const std::string& sev) {
    if (sev == "red") {
        return "bad";
    }
    if (sev == "green") {
        return "good";
    }
    return "warn";
}

// One card of the profit overview: caption, large figure in a colour, note.
std::string profit_card(const std::string& caption, const std::string& figure, const std::string& colour,
                        const std::string& sub) {
    // Arguments go into the HTML as given, so callers pass escaped or self-built text; kpi_card
    // below works the same way.
    return "<div class=\"card\"><div class=\"note\" style=\"margin-top:0\">" + caption +
           "</div><div style=\"font-size:24px;font-weight:800;color:var(--" + colour + ")\">" + figure +
           "</div><div class=\"note\">" + sub + "</div></div>";
}

std::string kpi_card(const std::string& label, const std::string& value, const std::string& tone,
                     const std::string& unit) {
    return "<div class=\"card kpi\"><div class=\"lab\">" + label + "</div><div class=\"val t-" + tone + "\">" + value +
           "</div><div class=\"u\">" + unit + "</div></div>";
}

}  // namespace

namespace {

SalesSummary sales_summary(const recognition::BestSheet* sheet) {
    // Customers are grouped only when recognition mapped a customer column. Otherwise custTop and
    // custLoss stay empty and the top-ten share works out to 0.
    const bool by_customer = sheet->res.find("customer") != nullptr;
    double rev = 0;
    double cost = 0;
    double gross = 0;
    long long n = 0;
    reports::sales::LossMix mix;
    // std::map keeps months ordered by key text. Records whose date yields no month are left out
    // of the trend but stay in every total.
    std::map<std::string, std::pair<double, double>> months;  // month -> revenue, gross
    reports::OrderedGroups<CustTotals> custs;
    const std::shared_ptr<const recognition::CleanRecords> clean = recognition::cleaned(*sheet->rows, sheet->res);
    for (const recognition::Record& r : clean->records) {
        reports::sales::RevCost rc = reports::sales::_rev_cost(r);
        double g = reports::sales::_gross(r, rc.rev, rc.cost);
        rev += rc.rev;
        cost += rc.cost;
        gross += g;
        ++n;
        mix.add(rc, g);
        if (std::optional<std::string> m = rk::month(r.get("date"))) {
            auto& [mrev, mg] = months[*m];
            mrev += rc.rev;
            mg += g;
        }
        if (by_customer) {
            std::string name = reports::cell_str(r.get("customer"));
            // Blank customer names are pooled under one "（空）" group rather than dropped.
            CustTotals& c = custs.at(name.empty() ? std::string("（空）") : name);
            c.rev += rc.rev;
            c.g += g;
            ++c.n;
        }
    }

    const long long losses = mix.loss_n();
    SalesSummary s;
    s.own_gross_aside = reports::sales::_own_gross_set_aside(sheet->res);
    s.cost_known = reports::sales::_cost_known(clean->records);
    s.raw_rev = rev;
    s.raw_cost = cost;
    s.raw_gross = gross;
    // Orders as the owner counts them: a shop export's goods lines of one order are one order.
    s.ledger.rows = Num::integer(static_cast<long long>(reports::sales::_orders(clean->records)));
    s.ledger.revenue = wan1(rev);
    s.ledger.cogs = wan1(cost);
    s.ledger.gross = wan1(gross);
    // Example: gross 25,000 on revenue 200,000 gives 12.5. Zero revenue gives 0 instead of a
    // division by zero.
    s.ledger.grossRate = rev != 0 ? Num::real(round1(gross / rev * 100)) : Num::integer(0);
    s.ledger.lossOrders = Num::integer(losses);
    // The loss rate divides by record lines n, not by the order count held in rows, so it can
    // differ from losses over orders.
    s.ledger.lossRate =
        n != 0 ? Num::real(round1(static_cast<double>(losses) / static_cast<double>(n) * 100)) : Num::integer(0);
    s.ledger.lossAmt = wan1(mix.loss_amt());
    s.ledger.belowLoss = wan1(mix.below_amt);
    s.ledger.zeroOrders = Num::integer(mix.zero);
    s.ledger.returns = Num::integer(mix.returns);
    for (const auto& [m, v] : months) {
        // Monthly revenue is kept in 万元 unrounded, and the margin as a fraction: 50,000 yuan of
        // revenue with 10,000 gross gives 5.0 and 0.2.
        s.monthly.push_back({m, v.first / 10000, v.first != 0 ? v.second / v.first : 0.0});
    }

    std::vector<insight::Customer> entries;
    for (const auto& [name, c] : custs.items) {
        entries.push_back({name, wan1(c.rev), wan1(c.g),
                           c.rev != 0 ? Num::real(round1(c.g / c.rev * 100)) : Num::integer(0), Num::integer(c.n)});
    }
    // The stable sort puts high gross first, and equal customers keep their group order. Positive
    // gross fills custTop and negative gross fills custLoss, each up to 30. custLoss therefore
    // runs from the smallest loss to the largest. gp is already rounded to 万, so 400 yuan of gross
    // shows as 0.0 and lands in neither list.
    std::stable_sort(entries.begin(), entries.end(), [](const insight::Customer& a, const insight::Customer& b) {
        return a.gp.value() > b.gp.value();
    });
    for (const insight::Customer& c : entries) {
        if (c.gp.value() > 0 && s.custTop.size() < 30) {
            s.custTop.push_back(c);
        } else if (c.gp.value() < 0 && s.custLoss.size() < 30) {
            s.custLoss.push_back(c);
        }
    }

    // From the unrounded sums, as the customer tab computes it.
    std::vector<double> sales;
    double all = 0;
    for (const auto& [name, c] : custs.items) {
        sales.push_back(c.rev);
        all += c.rev;
    }
    std::stable_sort(sales.begin(), sales.end(), std::greater<>());
    double top = 0;
    // The ten largest revenues are summed: 800,000 out of 1,000,000 in total gives 80.0.
    for (std::size_t i = 0; i < sales.size() && i < 10; ++i) {
        top += sales[i];
    }
    // Returns can make the total nearly cancel out; a share beyond any whole number shows as 0
    // rather than overflowing the conversion.
    const double share = round1(top / (all == 0 ? 1 : all) * 100);
    s.abc.top10 = std::isfinite(share) && std::abs(share) < 9e18 ? Num::real(share) : Num::integer(0);
    return s;
}

}  // namespace

std::optional<SalesSummary> _sales(const recognition::BestSheets& best) {
    // Without a sales detail sheet or its rows there is no summary, and the sales cards and profit
    // block are left out of the tab.
    const recognition::BestSheet* sheet = best.find("销售明细");
    if (sheet == nullptr || sheet->rows == nullptr) {
        return std::nullopt;
    }
    // The overview and the history's snapshot both want it: worked out once per import.
    return *recognition::derived<SalesSummary>(*sheet->rows, sheet->res, "overview.sales",
                                               [&] { return sales_summary(sheet); });
}

std::optional<ArSummary> _ar(const recognition::BestSheets& best) {
    const recognition::BestSheet* sheet = best.find("应收账龄");
    if (sheet == nullptr || sheet->rows == nullptr) {
        return std::nullopt;
    }
    // Overdue totals come straight from the aggregate. Each risk customer becomes one entry with
    // money in 万元, and its sixth field is left empty.
    reports::ar::Aggregate a = reports::ar::aggregate(*sheet->rows, sheet->res);
    ArSummary s;
    s.over = a.over;
    s.o21 = a.od21;
    for (const reports::ar::Risk& r : a.risk) {
        s.ar.push_back({r.name, wan1(r.bal), wan1(r.o21), wan1(r.cr), Num::integer(r.tm), {}, wan1(r.ov)});
    }
    return s;
}

namespace {

// The closing stock of the stock-movement table, or nullopt without one that has amounts.
std::optional<StockSummary> flow_stock(const recognition::BestSheets& best) {
    const recognition::BestSheet* sheet = best.find("收发存汇总表");
    if (sheet == nullptr || sheet->rows == nullptr) {
        return std::nullopt;
    }
    const reports::stockflow::Flow flow = reports::stockflow::summary(*sheet->rows, sheet->res);
    // A table without money amounts, or with no items, gives nothing, so no stock card appears.
    if (!flow.amounts || flow.items.empty()) {
        return std::nullopt;
    }
    StockSummary s;
    // aged is false, so the stock cards show slow_amt as the period's idle stock instead of a
    // 60-day figure.
    s.aged = false;
    s.idle = flow.slow_amt;
    for (const reports::stockflow::Item& it : flow.items) {
        // Items closing at zero are skipped in both the total and the list. The over-60 slot of
        // each entry is filled with 0.
        if (it.close_amt == 0) {
            continue;
        }
        s.total += it.close_amt;
        s.inventory.push_back({wan1(it.close_amt), wan1(0)});
    }
    return s;
}

}  // namespace

std::optional<StockSummary> _inventory(const recognition::BestSheets& best) {
    // Falls back to the stock-movement table both when no stock list was imported and when the
    // list carries no money amounts.
    const recognition::BestSheet* sheet = best.find("库存表");
    if (sheet == nullptr || sheet->rows == nullptr) {
        return flow_stock(best);
    }
    // The stock tab's own items, so that both show one total (quantity × cost where no amount).
    const reports::inventory::Stock stock = reports::inventory::items(*sheet->rows, sheet->res);
    if (!stock.amounts) {
        return flow_stock(best);  // a quantity-only list says nothing about money
    }
    StockSummary s;
    // Every item counts, even at zero amount, unlike in the movement fallback.
    for (const reports::inventory::Item& item : stock.items) {
        s.total += item.amt;
        s.d60 += item.over60;
        s.inventory.push_back({wan1(item.amt), wan1(item.over60)});
    }
    return s;
}

std::optional<PurchaseSummary> _purchase(const std::vector<reports::purchase::SheetRows>& sheets) {
    // With no purchase sheets there is no summary. Sheets that all lack rows still give an empty
    // summary, so the 外贸未锁汇 card shows 0.
    if (sheets.empty()) {
        return std::nullopt;
    }
    PurchaseSummary s;
    reports::OrderedGroups<double> domestic;
    for (const reports::purchase::SheetRows& sheet : sheets) {
        if (sheet.rows == nullptr) {
            continue;
        }
        for (const reports::purchase::Line& line : reports::purchase::_parse(*sheet.rows)) {
            // A line with any currency text is foreign trade: its amount adds to usd, and also to
            // unlocked when the lock text is empty or contains 不锁. Lines without currency are
            // grouped by supplier.
            if (!line.currency.empty()) {
                s.usd += line.amt;
                if (line.lock.empty() || reports::contains(line.lock, "不锁")) {
                    s.unlocked += line.amt;
                }
            } else {
                domestic.at(line.supplier) += line.amt;
            }
        }
    }
    std::vector<std::pair<std::string, double>> ranked = domestic.items;
    // Suppliers are ranked by total, largest first. The sort is stable, so ties keep group order,
    // and only the first 20 are listed, in 万元.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (std::size_t i = 0; i < ranked.size() && i < 20; ++i) {
        s.domSuppliers.push_back({ranked[i].first, wan1(ranked[i].second)});
    }
    return s;
}

insight::D dashboard_data(const std::optional<SalesSummary>& sales, const std::optional<ArSummary>& ar,
                          const std::optional<StockSummary>& stock, const std::optional<PurchaseSummary>& purchase) {
    insight::D d;
    d.period = "本期";
    if (sales && !sales->cost_known) {
        // No cost: no margin, loss or gross figure for the rules to judge; the customers stay for
        // the links between books.
        const Num zero = Num::integer(0);
        // Only the order count survives; the other listed ledger fields are 0 and custLoss stays
        // unset, since loss customers depend on gross.
        d.ledger = {sales->ledger.rows, zero, zero, zero, zero, zero, zero};
        d.custTop = sales->custTop;
        d.abc = sales->abc;
    } else if (sales) {
        d.ledger = sales->ledger;
        d.custTop = sales->custTop;
        d.custLoss = sales->custLoss;
        d.abc = sales->abc;
    } else {
        // With no sales book every listed ledger figure is 0 and no customer list is set.
        const Num zero = Num::integer(0);
        d.ledger = {zero, zero, zero, zero, zero, zero, zero};
    }
    if (ar) {
        d.ar = ar->ar;
    }
    if (stock) {
        d.inventory = stock->inventory;
    }
    if (purchase) {
        d.domSuppliers = purchase->domSuppliers;
        // This unlocked foreign-trade amount is the only KPI dashboard_data sets.
        d.kpis = {{"外贸未锁汇", wan1(purchase->unlocked)}};
    }
    return d;
}

std::string _render_insights(const std::vector<insight::Finding>& findings) {
    // No findings give a single green alert in place of the list.
    if (findings.empty()) {
        return "<div class=\"alert good\"><b>🟢 暂无红黄级风险</b>各项指标在合理区间。</div>";
    }
    std::string out;
    for (const insight::Finding& f : findings) {
        // Severity picks the alert tone and icon, and the topic and headline are escaped. Detail,
        // action, basis and impact follow in that order, each only when present and non-empty.
        out += "<div class=\"alert " + tone_of(f.sev) + "\"><b>" + icon_of(f.sev) + " " + rk::esc(f.topic) + "</b>" +
               rk::esc(f.headline);
        if (!f.detail.empty()) {
            out += "<div class=\"mini\" style=\"margin-top:5px;color:var(--ink);opacity:.9\">" + rk::esc(f.detail) +
                   "</div>";
        }
        if (!f.action.empty()) {
            out += "<div class=\"mini\" style=\"margin-top:3px\">→ 建议：" + rk::esc(f.action) + "</div>";
        }
        if (!f.basis.empty()) {
            out += "<div class=\"mini\" style=\"margin-top:2px\">ⓘ 依据：" + rk::esc(f.basis) + "</div>";
        }
        if (f.impact && !f.impact->empty()) {
            out += "<div class=\"mini\" style=\"margin-top:2px;color:var(--bad)\">¥ " + rk::esc(*f.impact) + "</div>";
        }
        out += "</div>";
    }
    return out;
}

std::string _relationship(const insight::D& d) {
    // Only the first party from three_way_parties is shown. With no parties an empty string comes
    // back, so this block adds nothing.
    std::vector<insight::Party> parties = insight::three_way_parties(d);
    if (parties.empty()) {
        return "";
    }
    const insight::Party& p = parties.front();
    const insight::Receivable& r = *p.ar;
    // A credit of 0 never marks the debt as over; otherwise the net balance must exceed it.
    // Example: credit 50 with net 60 adds 已超授信.
    bool over = r.credit.value() != 0 && r.net.value() > r.credit.value();
    std::string out = rk::title("关联方专项 · 三向绑定", "（经实体识别跨表归一）");
    out += "<div class=\"grid k3\">";
    out += kpi_card("作为客户", "赚 " + insight::wan(p.cust->gp), "good", "毛利率" + insight::pct(p.cust->rate));
    out += kpi_card("作为供应商", "采购 " + insight::wan(p.supp->amt), "warn", "内贸采购");
    out += kpi_card("作为欠款户", "欠 " + insight::wan(r.net), "bad",
                    "超期" + insight::wan(r.d21) + (over ? "·已超授信" : ""));
    out += "</div>";
    out += rk::note("「" + rk::esc(p.display) +
                    "」购、销、资金三向绑定于同一关联方，需专项授信额度 + 独立对账，防止利益输送与资金占用交叉。");
    return out;
}

report_kit::Section section(const recognition::BestSheets& best,
                            const std::vector<reports::purchase::SheetRows>& purchase_sheets,
                            const std::string& company) {
    // These summaries feed both dashboard_data and the cards below; the rules judge the folded D,
    // not the raw sums.
    std::optional<SalesSummary> sales = _sales(best);
    std::optional<ArSummary> ar = _ar(best);
    std::optional<StockSummary> stock = _inventory(best);
    std::optional<PurchaseSummary> purchase = _purchase(purchase_sheets);
    insight::D d = dashboard_data(sales, ar, stock, purchase);
    std::vector<insight::Finding> findings = insight::rules(d);

    std::vector<rk::KpiCard> cards;
    // Without costs only revenue and order count are shown. With costs, revenue and cost come from
    // the raw yuan sums, while gross and the rates come from the rounded ledger.
    if (sales && !sales->cost_known) {
        cards.push_back({"营业收入", rk::wan(sales->raw_rev), "万元", "blue"});
        cards.push_back({"订单数", rk::fmt0(sales->ledger.rows.value()), "笔", "ink"});
    } else if (sales) {
        const insight::Ledger& l = sales->ledger;
        cards.push_back({"营业收入", rk::wan(sales->raw_rev), "万元", "blue"});
        cards.push_back({"营业成本", rk::wan(sales->raw_cost), "万元", "ink"});
        cards.push_back({"会计毛利", rk::in_wan(l.gross.value()), "万元", l.gross.value() >= 0 ? "good" : "bad"});
        cards.push_back({"毛利率", insight::pct(l.grossRate), "", "warn"});
        cards.push_back({"亏损单占比", insight::pct(l.lossRate), "", "bad"});
    }
    if (ar) {
        cards.push_back({"应收超期", rk::wan(ar->over), "万元", "bad"});
        cards.push_back({"21天以上超期", rk::wan(ar->o21), "万元", "bad"});
    }
    // A stock total of 0 hides both stock cards. aged picks the 60-day card; otherwise the
    // period's idle amount is shown, as a movement table gives.
    if (stock && stock->total != 0) {
        cards.push_back({"库存占款", rk::wan(stock->total), "万元", "warn"});
        if (stock->aged) {
            cards.push_back({"库存60天+", rk::wan(stock->d60), "万元", "warn"});
        } else {
            cards.push_back({"本期零发出库存", rk::wan(stock->idle), "万元", "warn"});
        }
    }
    if (purchase) {
        // This card is labelled in 万美元, unlike the others.
        cards.push_back({"外贸未锁汇", rk::wan(purchase->unlocked), "万美元", "warn"});
    }

    std::string body = rk::title("经营总览", rk::esc(company) + " · 一屏看懂：赚不赚 / 钱够不够 / 谁在坑你");
    if (!cards.empty()) {
        body += rk::kpi_row(cards, "k5");
    }
    body +=
        rk::title("要点 · 老板必看", "（" + std::to_string(findings.size()) + " 条，按严重度排序 · 结论→动作→依据）");
    body += _render_insights(findings);

    if (sales && !sales->cost_known) {
        body += rk::title("盈利概览", "（会计口径）");
        body += rk::note(reports::sales::NO_COST_NOTE);
    } else if (sales) {
        const insight::Ledger& l = sales->ledger;
        // every_n turns the loss rate into "one in N orders"; without a value the text prints a
        // dash.
        std::optional<long long> every = insight::every_n(l.lossRate.value());
        body += rk::title("盈利概览", "（会计口径）");
        body += "<div class=\"grid k3\">";
        body += profit_card("会计毛利（收入−成本）", insight::wan(l.gross), "good", "毛利率 " + insight::pct(l.grossRate));
        body += profit_card("亏损单", rk::fmt0(l.lossOrders.value()) + " 笔", "bad",
                            "占比 " + insight::pct(l.lossRate) + " · 每 " +
                                (every ? std::to_string(*every) : std::string("—")) + " 单 1 单亏");
        body += profit_card("订单总数", rk::fmt0(l.rows.value()) + " 笔", "blue",
                            l.returns.value() > 0 ? "含退货 " + insight::plain(l.returns) + " 笔（不计亏损单）"
                                                  : std::string("逐笔台账级"));
        body += "</div>";
        if (sales->own_gross_aside) {
            body += rk::note("口径：毛利 = 收入 − 成本；销售明细自带的「毛利」列只用于没有成本的行，各页同一口径。");
        }
        // The trend chart needs at least two months.
        if (sales->monthly.size() >= 2) {
            body += rk::title("月度销售 / 毛利率趋势", "（柱=销售额万元 · 线=毛利率）");
            body += rk::combo(sales->monthly);
        }
    }
    // The related-party block needs all three summaries; d already carries their customers,
    // receivables and suppliers.
    if (sales && ar && purchase) {
        body += _relationship(d);
    }
    return {TAB, body};
}

}  // namespace suiheng::dashboard::overview
