/*
 * Reads a saved dashboard data record (D) from JSON, runs eleven rule functions over it, prints a
 * text report and writes the findings to "insights.json". Each rule looks at one part of the
 * record and appends zero or more findings; rules() calls them in a fixed order and then
 * stable-sorts by severity, so red comes before yellow and findings of equal severity keep rule
 * order. Two rules need the same company found across the customer, supplier and debtor lists;
 * link() builds an entity index over those three lists for that. d_from_json and d_to_json read
 * and write the same keys, and a record written by d_to_json reads back into the same fields.
 */
#include "dashboard/insight_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/cell.h"
#include "base/file_io.h"
#include "recognition/entity.h"
#include "report_kit/report_ui.h"
#include "reports/report_common.h"

namespace suiheng::dashboard::insight {
namespace {

using Json = nlohmann::ordered_json;

// Builds a Finding from its parts; impact is left empty unless a rule passes one.
Finding make(std::string sev, std::string topic, std::string headline, std::string detail, std::string action,
             std::string basis, std::optional<std::string> impact = std::nullopt) {
    return Finding{std::move(sev),    std::move(topic), std::move(headline), std::move(detail),
                   std::move(action), std::move(basis), std::move(impact)};
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += sep;
        }
        out += parts[i];
    }
    return out;
}

// Used as the sort key in rules(): red 0, yellow 1, green 2, and any other text 3, so an unknown
// severity goes last.
int severity_rank(const std::string& sev) {
    if (sev == "red") {
        return 0;
    }
    if (sev == "yellow") {
        return 1;
    }
    if (sev == "green") {
        return 2;
    }
    return 3;
}

// 1. Loss-making order lines. The cause is named only as far as the record shows it: below-cost
// selling when such lines make most of the loss, otherwise what the loss orders were.
void loss_bleeding(const D& d, std::vector<Finding>& out) {
    const Ledger& l = d.ledger;
    // Written as !(rate >= …) so that a NaN rate also returns here without a finding.
    double rate = l.lossRate.value();
    if (!(rate >= LOSS_TRIGGER)) {
        return;
    }
    // Turns a percentage into "one in every N orders": a rate of 12.5 gives 100 / 12.5 = 8, so the
    // headline reads "每 8 单".
    std::optional<long long> n = every_n(rate);
    const double lost = l.lossAmt.value();
    const double below = l.belowLoss.value();
    // The cause is named as below-cost selling only when both amounts are present; with either one
    // missing, the other wording is used.
    const bool known = l.lossAmt.kind != Num::Kind::Null && l.belowLoss.kind != Num::Kind::Null;
    // Example: a loss of 100 with 60 from below-cost lines is "mostly below" (60 > 50); 85 of 100
    // also meets the 0.8 bar, so the impact line says nearly all of it.
    const bool mostly_below = known && lost > 0 && below > lost * 0.5;
    std::string detail;
    std::optional<std::string> impact;
    if (mostly_below) {
        detail = plain(l.rows) + " 笔生意里 " + plain(l.lossOrders) + " 笔亏钱（亏损单占比 " + pct(l.lossRate) +
                 "），低于成本售出的亏损 " + wan(l.belowLoss) + "，占亏损的 " +
                 report_kit::share(below, lost) + "。";
        impact = below >= lost * 0.8 ? std::string("亏损几乎全来自低于成本的售价，不是费用或税的问题。")
                                     : std::string("亏损大半来自低于成本的售价。");
    } else {
        detail = plain(l.rows) + " 笔生意里 " + plain(l.lossOrders) + " 笔毛利为负（亏损单占比 " + pct(l.lossRate) +
                 "）";
        // Zero-price orders are mentioned only when known holds, i.e. the loss and below-cost
        // amounts are both present.
        if (known && l.zeroOrders.value() > 0) {
            detail += "，其中 " + plain(l.zeroOrders) + " 笔是零价出库（无收入有成本）";
        }
        detail += "。";
    }
    // Returns go into the text as their own count and are not part of lossOrders.
    if (l.returns.value() > 0) {
        detail += "另有退货 " + plain(l.returns) + " 笔，单独计数，不算亏损单。";
    }
    // Red at LOSS_RED or above, yellow between LOSS_TRIGGER and LOSS_RED; a rate every_n cannot
    // turn into a count shows a dash in place of N.
    out.push_back(make(rate >= LOSS_RED ? "red" : "yellow", "亏损失血",
                       "每 " + (n ? std::to_string(*n) : std::string("—")) + " 单就有 1 单在赔钱", detail,
                       "定一条「最低毛利红线」，低于红线的订单必须审批才能成交。",
                       "逐笔台账：每单收入−成本<0 计一笔亏损（退货单列），共 " + plain(l.lossOrders) + "/" +
                           plain(l.rows) + " 笔。",
                       impact));
}

// 2. Thin overall margin.
void thin_margin(const D& d, std::vector<Finding>& out) {
    const Ledger& l = d.ledger;
    // Zero revenue skips the rule; the negated comparison also skips a NaN margin.
    if (l.revenue.value() == 0 || !(l.grossRate.value() < MARGIN_TRIGGER)) {
        return;
    }
    std::string gr = pct(l.grossRate);
    out.push_back(make("yellow", "毛利过薄",
                       "整体毛利率只有 " + gr + "，卖 100 块只赚 " + reports::whole(l.grossRate.value()) + " 块",
                       "营收 " + wan(l.revenue) + "、毛利 " + wan(l.gross) + "，稍有费用波动就可能由盈转亏。",
                       "按客户/产品拆毛利，砍掉长期低于均线的低质订单，把产能让给高毛利单。",
                       "会计毛利 " + wan(l.gross) + " ÷ 营收 " + wan(l.revenue) + " = " + gr + "。"));
}

// 3. The worst bad debt: overdue more than 21 days without cover by a credit limit.
void worst_bad_debt(const D& d, std::vector<Finding>& out) {
    // A debtor qualifies only when at least BAD_DEBT_D21 is over 21 days and the balance is not
    // covered (no limit, or net above the limit). Among those, the largest d21 wins; because the
    // comparison is strict, the first one keeps a tie.
    const Receivable* worst = nullptr;
    for (const Receivable& e : d.ar) {
        double credit = e.credit.value();
        bool uncovered = credit == 0 || e.net.value() > credit;
        if (e.d21.value() >= BAD_DEBT_D21 && uncovered && (worst == nullptr || e.d21.value() > worst->d21.value())) {
            worst = &e;
        }
    }
    if (worst == nullptr) {
        return;
    }
    const Receivable& e = *worst;
    std::string limit =
        e.credit.value() == 0 ? std::string("授信额度为 0") : "已超授信（授信仅 " + wan(e.credit) + "）";
    // "Nearly all overdue" only when at least 80% of the balance is over 21 days.
    const bool nearly_all = e.net.value() > 0 && e.d21.value() >= e.net.value() * 0.8;
    // The share is shown only for a positive balance; otherwise a dash.
    std::string share = e.net.value() > 0 ? report_kit::share(e.d21.value(), e.net.value()) : "—";
    out.push_back(make("red", "头号坏账",
                       e.name + " 欠 " + wan(e.net) + (nearly_all ? "，几乎全部超期" : "，超期 21 天以上的占 " + share),
                       "其中 " + wan(e.d21) + " 已超 21 天，" + limit + "，近一年超期 " + plain(e.times) + " 次。",
                       e.action.empty() ? std::string("立即停货 + 法务催收，回款前不再发货。") : e.action,
                       "应收账龄表：账户净额、21天以上超期额、信用额度、历史超期次数。",
                       "这是最可能变成坏账、真正吃掉利润的一笔。"));
}

// 4. Debtors above their credit limit.
void beyond_credit(const D& d, std::vector<Finding>& out) {
    // Only debtors with a positive limit count here, so a zero limit never gives this finding. The
    // text names the first three in ar order and adds "等" when there are more.
    std::vector<const Receivable*> over;
    for (const Receivable& e : d.ar) {
        if (e.credit.value() > 0 && e.net.value() > e.credit.value()) {
            over.push_back(&e);
        }
    }
    if (over.empty()) {
        return;
    }
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < over.size() && i < 3; ++i) {
        parts.push_back(over[i]->name + "(欠" + wan(over[i]->net) + ">授信" + wan(over[i]->credit) + ")");
    }
    out.push_back(
        make("red", "超授信交易", "有 " + std::to_string(over.size()) + " 家客户欠款已超过授信额度，仍在继续发货",
             join(parts, "、") + (over.size() > 3 ? "等" : ""),
             "系统里设硬性授信卡点：欠款触及额度自动锁单，需老板/财务解锁。", "逐户对比：账户净额 vs 信用额度。"));
}

// The customers of both lists, in the order the linking sees them.
std::vector<const Customer*> customers(const D& d) {
    // custTop comes first, then custLoss, and a customer on both lists appears twice. The entity
    // index reports positions in this vector, so the order must stay the same wherever the index
    // is read.
    std::vector<const Customer*> all;
    for (const Customer& c : d.custTop) {
        all.push_back(&c);
    }
    for (const Customer& c : d.custLoss) {
        all.push_back(&c);
    }
    return all;
}

// T is a pointer type. Each name becomes a text cell at the same position as its item, so a record
// index from the entity index maps straight back into items.
template <class T>
std::vector<std::optional<Cell>> names_of(const std::vector<T>& items) {
    std::vector<std::optional<Cell>> names;
    names.reserve(items.size());
    for (const T& item : items) {
        names.emplace_back(Cell::text(item->name));
    }
    return names;
}

// The customers ("cust"), domestic suppliers ("supp") and debtors ("ar") grouped by company.
struct Linked {
    std::vector<const Customer*> cust;
    std::vector<const Supplier*> supp;
    std::vector<const Receivable*> ar;
    recognition::EntityIndex index;
};

// The three tables are keyed "cust", "supp" and "ar". The pointers point into d, so the result is
// only usable while d is alive.
Linked link(const D& d) {
    Linked l;
    l.cust = customers(d);
    for (const Supplier& s : d.domSuppliers) {
        l.supp.push_back(&s);
    }
    for (const Receivable& r : d.ar) {
        l.ar.push_back(&r);
    }
    l.index =
        recognition::link_tables({{"cust", names_of(l.cust)}, {"supp", names_of(l.supp)}, {"ar", names_of(l.ar)}});
    return l;
}

// 5. One company at once customer, supplier and debtor.
void three_way(const D& d, std::vector<Finding>& out) {
    // One yellow finding per party, in the order three_way_parties returns them (largest supplier
    // amount first).
    for (const Party& p : three_way_parties(d)) {
        const Receivable& r = *p.ar;
        // A zero limit never counts as exceeded here.
        bool over = r.credit.value() != 0 && r.net.value() > r.credit.value();
        // A debtor is high-risk only with money overdue.
        const bool overdue = r.overdue.value() > 0 || r.d21.value() > 0;
        out.push_back(make("yellow", "关联方三向绑定",
                           p.display + " 同时是你的大客户、大供应商、" + (overdue ? "高危欠款户" : "欠款户"),
                           "作为客户赚 " + wan(p.cust->gp) + "；作为供应商采购 " + wan(p.supp->amt) +
                               "；作为欠款户欠 " + wan(r.net) + (over ? "，已超授信" : "") + "。",
                           "对该关联方做专项授信额度 + 独立对账，防止购销资金三向交叉、利益输送。",
                           "经实体识别归一后，同一主体在 客户盈利表 ∩ 供应商采购表 ∩ 应收账龄表 三处同时出现。"));
    }
}

// 6. Companies that both buy from and sell to the owner.
void buyer_and_seller(const Linked& l, std::vector<Finding>& out) {
    std::vector<std::string> both;
    // Walks the whole index; a company needs records in both "cust" and "supp". At least two such
    // companies are needed for a finding, and the text names the first four in index order.
    for (const auto& [key, entity] : l.index.entries) {
        if (entity.record_in("cust") && entity.record_in("supp")) {
            both.push_back(entity.display);
        }
    }
    if (both.size() < 2) {
        return;
    }
    std::vector<std::string> first(both.begin(),
                                   both.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(both.size(), 4)));
    out.push_back(
        make("yellow", "购销两栖", "有 " + std::to_string(both.size()) + " 家公司既是你的客户又是你的供应商",
             join(first, "、") + (both.size() > 4 ? "等" : "") + "——购销双向的对手方要重点盯，防对敲、利益输送。",
             "对购销两栖对手方单独建档，购销价格与账期交叉核对。", "经实体识别，同一主体同时出现在客户表与供应商表。"));
}

// 7. A big customer that hardly earns anything.
void volume_channel(const D& d, std::vector<Finding>& out) {
    // Only the first customer that meets both thresholds is reported, looking through custTop
    // before custLoss.
    for (const Customer* c : customers(d)) {
        if (c->sales.value() >= CHANNEL_SALES && c->rate.value() < CHANNEL_RATE) {
            out.push_back(make(
                "yellow", "走量通道识别",
                c->name + " 销售 " + wan(c->sales) + "，但毛利率只有 " + pct(c->rate) + "——是通道，不是利润",
                "卖了这么多只赚 " + wan(c->gp) + "，别被销售额规模误导。",
                "单独核算这类走量客户的真实贡献，评估是否值得占用授信和现金。", "客户盈利表：销售额高但毛利率<3%。"));
            return;
        }
    }
}

// 8. Foreign-currency purchases without a hedge.
void unhedged_fx(const D& d, std::vector<Finding>& out) {
    // Only the first KPI whose label contains "未锁汇" is used; the return below ends the rule even
    // when its value is not positive.
    for (const Kpi& k : d.kpis) {
        if (k.label.find("未锁汇") == std::string::npos) {
            continue;
        }
        double usd = k.value.value();
        if (usd > 0) {
            // The swing for a 1% move is usd × USD_CNY × 0.01; 2,000,000 dollars gives 20,000 ×
            // USD_CNY yuan.
            std::string swing = wan(usd * USD_CNY * 0.01);
            out.push_back(
                make("yellow", "汇率裸奔",
                     "外贸 " + wan(k.value) + "美元合同 100% 没锁汇，人民币每波动 1% ≈ 盈亏 " + swing,
                     "汇率完全在裸奔，一笔汇率波动可能吃掉大半年利润。",
                     "定一条锁汇规则：单笔合同超过某金额即远期结汇/自然对冲。", "外贸合同金额 × 即期汇率 × 1%。"));
        }
        return;
    }
}

// 9. Stock that has sat for more than 60 days.
void stock_sediment(const D& d, std::vector<Finding>& out) {
    // Sums every stock line; with a zero total there is no share to compute, so the rule returns.
    double tot = 0;
    double d60 = 0;
    for (const StockLine& s : d.inventory) {
        tot += s.amt.value();
        d60 += s.d60plus.value();
    }
    if (tot == 0) {
        return;
    }
    // The share is a whole percentage: 30 of 120 gives 25, which is then compared with
    // STOCK_TRIGGER.
    std::optional<long long> share = share_of(d60, tot);
    if (!share || *share < STOCK_TRIGGER) {
        return;
    }
    out.push_back(
        make("yellow", "库存沉淀",
             "库存 " + wan(tot) + " 里有 " + report_kit::share(d60, tot) + " 库龄超 60 天，压着 " + wan(d60) + " 现金",
             "这些货短期难变现，占用的是能救急的现金。", "对库龄 60 天以上品类做清理促销/打包处理，把死钱换活钱。",
             "库存库龄表：60天以上金额 ÷ 总库存。"));
}

// 10. Sales concentrated on a few customers.
void concentration(const D& d, std::vector<Finding>& out) {
    // Needs the abc section to be present, and top10 at or above CONCENTRATION; a NaN value fails
    // the negated test.
    if (!d.abc || !(d.abc->top10.value() >= CONCENTRATION)) {
        return;
    }
    std::string top10 = pct(d.abc->top10);
    out.push_back(make("yellow", "客户集中度", "前 10 大客户占了 " + top10 + " 的销售，鸡蛋放在太少的篮子里",
                       "任何一个大客户出问题，都会直接冲击整体营收。",
                       "给 A 类客户建备份客户池，同时挖掘 B 类客户的增量，分散风险。",
                       "帕累托 ABC：TOP10 销售占比 " + top10 + "。"));
}

// 11. A long tail of slow payers.
void slow_collection(const D& d, std::vector<Finding>& out) {
    if (!d.collect || !(d.collect->p90.value() >= COLLECT_P90)) {
        return;
    }
    const Collect& c = *d.collect;
    // Days are turned into months of 30 days with one decimal: a P90 of 75 days reads as 2.5.
    std::string months = float_repr(reports::round1(c.p90.value() / 30));
    out.push_back(
        make("yellow", "回款拖沓",
             "最慢的 10% 客户要 " + plain(c.p90) + " 天才回款（约 " + months + " 个月），最长 " + plain(c.max) + " 天",
             "平均回款 " + plain(c.avg) + " 天看着不错，但长尾把现金拖住了。",
             "对回款最慢的客户收紧账期或加收资金占用费，考核里挂钩业务员回款。", "逐单回款天数：P90 分位与最大值。"));
}

// ---------------------------------------------------------------------------------------------
// JSON

Num num_of(const Json& obj, const char* key) {
    // Returns a default Num for a non-object, a missing key or a value that is not a number;
    // numeric strings are not accepted. Unsigned values above INT64_MAX are clamped to INT64_MAX
    // before they are stored.
    if (!obj.is_object()) {
        return {};
    }
    auto it = obj.find(key);
    if (it == obj.end()) {
        return {};
    }
    if (it->is_number_integer()) {
        if (it->is_number_unsigned()) {
            return Num::integer(static_cast<long long>(std::min<std::uint64_t>(it->get<std::uint64_t>(), INT64_MAX)));
        }
        return Num::integer(it->get<std::int64_t>());
    }
    if (it->is_number_float()) {
        return Num::real(it->get<double>());
    }
    return {};
}

// An empty string stands for a missing key, a non-string value or a non-object.
std::string text_of(const Json& obj, const char* key) {
    if (!obj.is_object()) {
        return {};
    }
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) {
        return {};
    }
    return it->get<std::string>();
}

// The objects of a list-valued key; anything else reads as an empty list.
std::vector<const Json*> list_of(const Json& obj, const char* key) {
    std::vector<const Json*> out;
    // Elements that are not objects are skipped. find on a non-object JSON value returns end(), so
    // such input also reads as an empty list.
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_array()) {
        return out;
    }
    for (const Json& e : *it) {
        if (e.is_object()) {
            out.push_back(&e);
        }
    }
    return out;
}

// Keeps the kind of the number: Int is written as a JSON integer, Real as a float, and Null as
// JSON null.
Json num_json(const Num& n) {
    switch (n.kind) {
        case Num::Kind::Int:
            return Json(static_cast<std::int64_t>(n.v));
        case Num::Kind::Real:
            return Json(n.v);
        case Num::Kind::Null:
            break;
    }
    return Json(nullptr);
}

Json customer_json(const Customer& c) {
    Json j = Json::object();
    j["name"] = c.name;
    j["sales"] = num_json(c.sales);
    j["gp"] = num_json(c.gp);
    j["rate"] = num_json(c.rate);
    j["orders"] = num_json(c.orders);
    return j;
}

// Field order follows the Customer aggregate: name, sales, gp, rate, orders.
Customer customer_of(const Json& j) {
    return {text_of(j, "name"), num_of(j, "sales"), num_of(j, "gp"), num_of(j, "rate"), num_of(j, "orders")};
}

}  // namespace

// A party is an entity that has a record in all three tables; the pointers come from the record
// index the entity gives for each table. The stable sort puts the largest supplier amount first
// and keeps index order on ties.
std::vector<Party> three_way_parties(const D& d) {
    Linked l = link(d);
    std::vector<Party> parties;
    for (const auto& [key, entity] : l.index.entries) {
        std::optional<std::size_t> c = entity.record_in("cust");
        std::optional<std::size_t> s = entity.record_in("supp");
        std::optional<std::size_t> a = entity.record_in("ar");
        if (c && s && a) {
            parties.push_back({entity.display, l.cust[*c], l.supp[*s], l.ar[*a]});
        }
    }
    std::stable_sort(parties.begin(), parties.end(),
                     [](const Party& x, const Party& y) { return x.supp->amt.value() > y.supp->amt.value(); });
    return parties;
}

// Int is shown with no decimals, Real through float_repr, and Null as a dash.
std::string plain(const Num& n) {
    switch (n.kind) {
        case Num::Kind::Int:
            return report_kit::fixed(n.v, 0);
        case Num::Kind::Real:
            return float_repr(n.v);
        case Num::Kind::Null:
            break;
    }
    return "—";
}

// Zero, negative and NaN input give nullopt. The result is at least 2, so a rate of 80 (100 / 80 =
// 1.25, which rounds to 1) still reads as "every 2 orders".
std::optional<long long> every_n(double pct) {
    if (!(pct > 0)) {
        return std::nullopt;
    }
    double n = reports::round_even(100.0 / pct);
    return std::max(2LL, static_cast<long long>(n));
}

// Returns nullopt for a zero or non-finite whole, and for a result that is not finite or is beyond
// 9e15, so the cast to long long cannot overflow.
std::optional<long long> share_of(double part, double whole) {
    if (whole == 0 || !std::isfinite(whole)) {
        return std::nullopt;
    }
    double s = reports::round_even(part / whole * 100.0);
    if (!std::isfinite(s) || std::fabs(s) > 9e15) {
        return std::nullopt;
    }
    return static_cast<long long>(s);
}

// Shown in units of ten thousand, followed by "万".
std::string wan(double x) {
    return report_kit::in_wan(x) + "万";
}

std::string pct(const Num& x) {
    if (x.null()) {
        return "—";
    }
    return report_kit::pct(x.value());
}

// A Null number is shown as a dash instead of a value.
std::string wan(const Num& x) {
    if (x.null()) {
        return "—";
    }
    return wan(x.value());
}

// The rules run in this fixed order. buyer_and_seller gets its own link(d), and three_way builds
// another one through three_way_parties.
std::vector<Finding> rules(const D& d) {
    std::vector<Finding> out;
    loss_bleeding(d, out);
    thin_margin(d, out);
    worst_bad_debt(d, out);
    beyond_credit(d, out);
    three_way(d, out);
    buyer_and_seller(link(d), out);
    volume_channel(d, out);
    unhedged_fx(d, out);
    stock_sediment(d, out);
    concentration(d, out);
    slow_collection(d, out);
    // The stable sort groups by severity and keeps the rule order within each group.
    std::stable_sort(out.begin(), out.end(),
                     [](const Finding& a, const Finding& b) { return severity_rank(a.sev) < severity_rank(b.sev); });
    return out;
}

std::optional<D> d_from_json(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);  // a byte-order mark left by a Windows editor
    }
    // Exceptions are off here; bad JSON comes back as a discarded value and is turned into nullopt
    // below.
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        return std::nullopt;
    }
    D d;
    // Any section that is missing or has the wrong type keeps its default: the ledger stays
    // all-null, lists stay empty and optional sections stay absent.
    if (auto it = j.find("period"); it != j.end() && it->is_string()) {
        d.period = it->get<std::string>();
    }
    if (auto it = j.find("ledger"); it != j.end() && it->is_object()) {
        const Json& l = *it;
        // The values are given by position, so their order must match how Ledger declares its
        // fields.
        d.ledger = {num_of(l, "rows"),      num_of(l, "revenue"),    num_of(l, "cogs"),      num_of(l, "gross"),
                    num_of(l, "grossRate"), num_of(l, "lossOrders"), num_of(l, "lossRate"),  num_of(l, "lossAmt"),
                    num_of(l, "belowLoss"), num_of(l, "zeroOrders"), num_of(l, "returns")};
    }
    for (const Json* e : list_of(j, "custTop")) {
        d.custTop.push_back(customer_of(*e));
    }
    for (const Json* e : list_of(j, "custLoss")) {
        d.custLoss.push_back(customer_of(*e));
    }
    if (auto it = j.find("abc"); it != j.end() && it->is_object()) {
        d.abc = Abc{num_of(*it, "top10")};
    }
    for (const Json* e : list_of(j, "ar")) {
        // Also positional: the order must match Receivable, with action and overdue last.
        d.ar.push_back({text_of(*e, "name"), num_of(*e, "net"), num_of(*e, "d21"), num_of(*e, "credit"),
                        num_of(*e, "times"), text_of(*e, "action"), num_of(*e, "overdue")});
    }
    for (const Json* e : list_of(j, "domSuppliers")) {
        d.domSuppliers.push_back({text_of(*e, "name"), num_of(*e, "amt")});
    }
    for (const Json* e : list_of(j, "kpis")) {
        d.kpis.push_back({text_of(*e, "label"), num_of(*e, "value")});
    }
    for (const Json* e : list_of(j, "inventory")) {
        d.inventory.push_back({num_of(*e, "amt"), num_of(*e, "d60plus")});
    }
    if (auto it = j.find("collect"); it != j.end() && it->is_object()) {
        d.collect = Collect{num_of(*it, "p90"), num_of(*it, "max"), num_of(*it, "avg")};
    }
    return d;
}

// Lists and optional sections are left out when they are empty or absent, and d_from_json reads
// those back as empty or absent.
std::string d_to_json(const D& d) {
    Json j = Json::object();
    if (d.period) {
        j["period"] = *d.period;
    }
    const Ledger& l = d.ledger;
    j["ledger"] = Json::object();
    j["ledger"]["rows"] = num_json(l.rows);
    j["ledger"]["revenue"] = num_json(l.revenue);
    j["ledger"]["cogs"] = num_json(l.cogs);
    j["ledger"]["gross"] = num_json(l.gross);
    j["ledger"]["grossRate"] = num_json(l.grossRate);
    j["ledger"]["lossOrders"] = num_json(l.lossOrders);
    j["ledger"]["lossRate"] = num_json(l.lossRate);
    // These four ledger fields, like ar's action and overdue, are written only when present, so a
    // record without them reads back without them.
    for (const auto& [key, n] : {std::pair{"lossAmt", &l.lossAmt}, std::pair{"belowLoss", &l.belowLoss},
                                 std::pair{"zeroOrders", &l.zeroOrders}, std::pair{"returns", &l.returns}}) {
        if (n->kind != Num::Kind::Null) {
            j["ledger"][key] = num_json(*n);
        }
    }
    if (!d.custTop.empty()) {
        j["custTop"] = Json::array();
        for (const Customer& c : d.custTop) {
            j["custTop"].push_back(customer_json(c));
        }
    }
    if (!d.custLoss.empty()) {
        j["custLoss"] = Json::array();
        for (const Customer& c : d.custLoss) {
            j["custLoss"].push_back(customer_json(c));
        }
    }
    if (d.abc) {
        j["abc"] = {{"top10", num_json(d.abc->top10)}};
    }
    if (!d.ar.empty()) {
        j["ar"] = Json::array();
        for (const Receivable& r : d.ar) {
            Json e = {{"name", r.name},
                      {"net", num_json(r.net)},
                      {"d21", num_json(r.d21)},
                      {"credit", num_json(r.credit)},
                      {"times", num_json(r.times)}};
            if (!r.action.empty()) {
                e["action"] = r.action;
            }
            if (r.overdue.kind != Num::Kind::Null) {
                e["overdue"] = num_json(r.overdue);
            }
            j["ar"].push_back(std::move(e));
        }
    }
    if (!d.domSuppliers.empty()) {
        j["domSuppliers"] = Json::array();
        for (const Supplier& s : d.domSuppliers) {
            j["domSuppliers"].push_back({{"name", s.name}, {"amt", num_json(s.amt)}});
        }
    }
    if (!d.kpis.empty()) {
        j["kpis"] = Json::array();
        for (const Kpi& k : d.kpis) {
            j["kpis"].push_back({{"label", k.label}, {"value", num_json(k.value)}});
        }
    }
    if (!d.inventory.empty()) {
        j["inventory"] = Json::array();
        for (const StockLine& s : d.inventory) {
            j["inventory"].push_back({{"amt", num_json(s.amt)}, {"d60plus", num_json(s.d60plus)}});
        }
    }
    if (d.collect) {
        j["collect"] = {
            {"p90", num_json(d.collect->p90)}, {"max", num_json(d.collect->max)}, {"avg", num_json(d.collect->avg)}};
    }
    // Indented by one space. Invalid UTF-8 is replaced instead of throwing.
    return j.dump(1, ' ', false, Json::error_handler_t::replace);
}

std::string findings_to_json(const std::vector<Finding>& findings) {
    Json arr = Json::array();
    for (const Finding& f : findings) {
        Json e = Json::object();
        e["sev"] = f.sev;
        e["topic"] = f.topic;
        e["headline"] = f.headline;
        e["detail"] = f.detail;
        e["action"] = f.action;
        e["basis"] = f.basis;
        if (f.impact) {
            e["impact"] = *f.impact;
        }
        arr.push_back(std::move(e));
    }
    // Uses the same settings as d_to_json; impact is written only for findings that have one.
    return arr.dump(1, ' ', false, Json::error_handler_t::replace);
}

std::string report_text(const std::vector<Finding>& findings, std::string_view period) {
    std::string out = "\n" + std::string(70, '=') + "\n";
    out += "  经营体检结论 · " + std::string(period) + "  （共 " + std::to_string(findings.size()) +
           " 条，按严重度排序）\n";
    out += std::string(70, '=') + "\n";
    std::size_t reds = 0;
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const Finding& f = findings[i];
        // Any severity other than red or yellow gets the green icon.
        const char* icon = f.sev == "red" ? "🔴" : f.sev == "yellow" ? "🟡" : "🟢";
        reds += f.sev == "red" ? 1 : 0;
        out += "\n";
        out += std::string(icon) + " " + std::to_string(i + 1) + ". 【" + f.topic + "】" + f.headline + "\n";
        out += "    \u3000 " + f.detail + "\n";
        out += "    → 建议：" + f.action + "\n";
        out += "    ⓘ 依据：" + f.basis + "\n";
        if (f.impact) {
            out += "    ¥ " + *f.impact + "\n";
        }
    }
    out += "\n" + std::string(70, '-') + "\n";
    // Only red findings are counted here; every other finding counts as the watch level.
    out += "  出血级(红) " + std::to_string(reds) + " 条，需老板本周处理；其余为关注级。\n";
    return out;
}

// Steps: check the path, read the whole file, parse it, run the rules, print the report, then
// write insights.json in the working folder.
RunResult run(const std::string& path) {
    RunResult result;
    // A FIFO or a device would block the read forever: judged before any byte is read, as every
    // other command judges its inputs.
    if (InputState st = input_state(path); st != InputState::Readable) {
        result.error = "读不到文件：" + path + "（" + input_state_text(st) + "）";
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.error = "读不到文件：" + path;
        return result;
    }
    // Reads the whole file as bytes; d_from_json removes a leading byte-order mark.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::optional<D> d = d_from_json(text);
    if (!d) {
        result.error = "不是有效的 JSON 数据：" + path;
        return result;
    }
    result.findings = rules(*d);
    std::string printout = report_text(result.findings, d->period.value_or(""));
    std::fwrite(printout.data(), 1, printout.size(), stdout);
    std::fflush(stdout);
    // A failed write sets error, but the findings stay in the result and the report has already
    // been printed.
    try {
        write_file_whole("insights.json", findings_to_json(result.findings));
    } catch (const FileWriteError& e) {
        result.error = std::string("写不出 insights.json：") + e.what();
    }
    return result;
}

}  // namespace suiheng::dashboard::insight
