// What changed since the last import of the same company. The figures come from the overview's own
// summaries, so the 变化 tab can never disagree with the 总览 tab of the same import.

#include "dashboard/report_changes.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "dashboard/report_overview.h"
#include "recognition/adapters.h"
#include "recognition/entity.h"
#include "reports/report_ar.h"
#include "reports/report_common.h"
#include "reports/report_inventory.h"

namespace suiheng::dashboard::changes {

namespace rk = report_kit;
using nlohmann::json;

namespace {

// How a KPI is shown and which direction is good for the owner.
struct KpiDef {
    // Must match the key that snapshot_of stores and that from_json looks up in the JSON "kpi"
    // object. Renaming one leaves that figure unread in snapshots stored earlier.
    const char* key;
    const char* label;
    const char* unit;
    // Picks three things: rk::wan or rk::pct in show, MONEY_EPS or RATE_EPS for the "持平" test in
    // section, and whether the card prints the unit.
    bool money;       // yuan, shown in 万
    // section colours a change good when its direction matches this flag. A fall in 应收超期 (false)
    // is green, and a fall in 营业收入 (true) is red.
    bool up_is_good;  // a rise is good news
};

// The order here is the card order in section and stored_page. from_json rebuilds kpis in this
// order, and drops any stored key not listed here.
constexpr KpiDef KPIS[] = {
    {"revenue", "营业收入", "万元", true, true},
    {"gross", "会计毛利", "万元", true, true},
    {"gross_rate", "毛利率", "%", false, true},
    {"loss_rate", "亏损单占比", "%", false, false},
    {"ar", "应收余额", "万元", true, false},
    {"overdue", "应收超期", "万元", true, false},
    {"o21", "21天以上超期", "万元", true, false},
    {"stock", "库存占款", "万元", true, false},
    {"stock60", "库存60天+", "万元", true, false},
    {"unhedged", "外贸未锁汇", "万美元", true, false},
};

// Changes smaller than this (yuan, or percentage points for rates) are "持平".
constexpr double MONEY_EPS = 500;
// Compared in percentage points, because rates are kept in percent. A margin going from 30.00 to
// 30.04 is 持平. In change_findings, only a fall larger than 0.05 counts as worse.
constexpr double RATE_EPS = 0.05;
// Names listed in one finding before "等".
constexpr std::size_t NAMES_SHOWN = 3;

// The kit's forms, as the overview prints the same KPI: money in 万 with one decimal, rates as "9.7%"
// (the card's unit line then stays empty for a rate).
std::string show(const KpiDef& k, double v) { return k.money ? rk::wan(v) : rk::pct(v); }
// A rate card gets an empty unit line because rk::pct already carries the "%".
std::string card_unit(const KpiDef& k) { return k.money ? k.unit : ""; }

// A change in 万 with its sign, for sentences ("+40.1", "−22.0").
std::string signed_wan(double yuan) {
    // The sign is added separately from the absolute value, so a negative change gets the
    // typographic "−". For −22000 yuan the result is "−" followed by rk::wan(22000).
    std::string s = rk::wan(std::abs(yuan));
    return (yuan < 0 ? "−" : "+") + s;
}

// Turns a "YYYY-MM…" text into a month count. "2025-12" gives 2025*12+11 = 24311 and "2026-01"
// gives 24312, so a year boundary still reads as consecutive. Text shorter than 7 characters, or
// text stoi rejects, gives −1.
int month_index(const std::string& period) {
    if (period.size() < 7) {
        return -1;
    }
    try {
        return std::stoi(period.substr(0, 4)) * 12 + std::stoi(period.substr(5, 2)) - 1;
    } catch (...) {
        return -1;
    }
}

// "上月" when the periods are consecutive months, else "上期（YYYY-MM）".
std::string prev_word(const Snapshot& now, const Snapshot& prev) {
    int a = month_index(prev.period);
    int b = month_index(now.period);
    // The a >= 0 test means an unreadable previous period never produces "上月".
    if (a >= 0 && b == a + 1) {
        return "上月";
    }
    // The period is escaped because it can come from stored JSON or sheet cells and ends up in
    // HTML.
    return "上期（" + rk::esc(prev.period) + "）";
}

// Names are matched across imports by entity key, so the same debtor written two ways still pairs
// up. A name whose key is empty is used as it stands.
std::string key_of(const std::string& name) {
    std::string k = recognition::entity_key(name);
    return k.empty() ? name : k;
}

template <class T>
std::map<std::string, const T*> by_key(const std::vector<T>& items) {
    std::map<std::string, const T*> out;
    for (const T& it : items) {
        // emplace keeps the first item of a key, so a later duplicate name is never looked up. The
        // pointers stay valid only while `items` is alive and unchanged.
        out.emplace(key_of(it.name), &it);
    }
    return out;
}

// "A（12.3 万）、B（5.0 万）等 5 家" from (name, amount) pairs already in order.
std::string name_list(const std::vector<std::pair<std::string, std::string>>& items, const char* measure) {
    std::string out;
    // At most NAMES_SHOWN entries appear, each name escaped and cut to 16 characters. The second
    // element of each pair is inserted verbatim.
    for (std::size_t i = 0; i < items.size() && i < NAMES_SHOWN; ++i) {
        out += (i ? "、" : "") + rk::esc(reports::cut(items[i].first, 16)) + "（" + items[i].second + "）";
    }
    if (items.size() > NAMES_SHOWN) {
        // The count is the full list size, not the remainder. With 5 debtors the text shows three
        // names, then "等 5 家".
        out += "等 " + std::to_string(items.size()) + " " + measure;
    }
    return out;
}

double json_num(const json& j, const char* key) {
    auto it = j.find(key);
    // A missing or non-numeric field reads as 0, so a malformed entry still loads, with zeros.
    return it != j.end() && it->is_number() ? it->get<double>() : 0.0;
}

std::string json_str(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A line chart of one figure over the stored periods, values labelled, in a card.
std::string trend_card(const std::string& label, const std::vector<std::pair<std::string, double>>& pts,
                       const KpiDef& k) {
    // These are the viewBox width and height, the side margin, the top of the plot and the plot
    // height. `pts` must not be empty, because front() is read; section only calls this with two
    // or more points.
    constexpr double W = 300;
    constexpr double H = 120;
    constexpr double L = 10;
    constexpr double T = 22;
    constexpr double PH = 70;
    double lo = pts.front().second;
    double hi = lo;
    for (const auto& p : pts) {
        lo = std::min(lo, p.second);
        hi = std::max(hi, p.second);
    }
    // A flat series would divide by zero, so span becomes 1. Every point then sits at the bottom,
    // y = 22 + 70 = 92.
    double span = hi - lo > 0 ? hi - lo : 1;
    std::string line;
    std::string marks;
    const double n = static_cast<double>(pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) {
        // Points spread evenly between x = 10 and x = 290. With three points they land at 10, 150
        // and 290. A single point would sit centred at 150.
        double x = L + (W - 2 * L) * (n > 1 ? static_cast<double>(i) / (n - 1) : 0.5);
        // SVG y grows downward, so the highest value is drawn at 22 and the lowest at 92. With lo
        // = 100 and hi = 200, a value of 150 lands at 22 + 70 − 35 = 57.
        double y = T + PH - (pts[i].second - lo) / span * PH;
        std::string xs = rk::fixed(x, 1);
        std::string ys = rk::fixed(y, 1);
        line += (i ? " " : "") + xs + "," + ys;
        marks += "<circle cx=\"" + xs + "\" cy=\"" + ys + "\" r=\"3\" fill=\"var(--blue)\"/>";
        marks += "<text x=\"" + xs + "\" y=\"" + rk::fixed(y - 7, 1) +
                 "\" text-anchor=\"middle\" font-size=\"10\" fill=\"var(--ink)\">" + show(k, pts[i].second) + "</text>";
        // The period label sits on a fixed baseline at y = 116, under every point. The value label
        // sits 7 units above its point.
        marks += "<text x=\"" + xs + "\" y=\"" + rk::fixed(H - 4, 1) +
                 "\" text-anchor=\"middle\" font-size=\"10\" fill=\"var(--sub)\">" + rk::esc(pts[i].first) + "</text>";
    }
    return "<div class=\"card\"><div class=\"lab\">" + label + "（" + k.unit +
           "）</div><svg viewBox=\"0 0 300 120\" width=\"100%\" style=\"max-width:100%\"><polyline points=\"" + line +
           "\" fill=\"none\" stroke=\"var(--blue)\" stroke-width=\"2\"/>" + marks + "</svg></div>";
}

}  // namespace

// This is a linear scan, and the first entry with the key wins. nullopt means the area was not
// imported, and callers then skip that card, finding or chart point.
std::optional<double> Snapshot::kpi(std::string_view key) const {
    for (const Kpi& k : kpis) {
        if (k.key == key) {
            return k.value;
        }
    }
    return std::nullopt;
}

std::optional<std::string> latest_month(const recognition::BestSheets& best, std::string_view skip) {
    std::optional<std::string> latest;
    for (const recognition::BestSheet& e : best.entries) {
        const recognition::Schema* schema = recognition::schema_for(e.type);
        // Sheets without a schema and sheets without rows are skipped. So is the type the caller
        // already covered.
        if (schema == nullptr || e.rows == nullptr || e.type == skip) {
            continue;
        }
        for (const recognition::FieldSpec& f : schema->fields) {
            // Only the schema's date fields that the recognition actually mapped to a column are
            // read.
            int col = f.kind == recognition::Kind::Date ? e.res.col(f.name) : -1;
            if (col < 0) {
                continue;
            }
            const std::vector<Row>& rows = *e.rows;
            // Reading starts below the header row. If header_row is below zero, reading starts at
            // row 0.
            for (std::size_t r = static_cast<std::size_t>(std::max(e.res.header_row + 1, 0)); r < rows.size(); ++r) {
                std::optional<std::string> m = rk::month(reports::cell_at(rows[r], col));
                // Only 7-character "YYYY-MM" months count. For that fixed form, string order is
                // calendar order, so > picks the later month.
                if (m && m->size() == 7 && (!latest || *m > *latest)) {
                    latest = m;
                }
            }
        }
    }
    return latest;
}

Snapshot snapshot_of(const recognition::BestSheets& best, const std::vector<reports::purchase::SheetRows>& purchases,
                     const std::string& fallback) {
    Snapshot s;
    std::optional<overview::SalesSummary> sales = overview::_sales(best);
    // The sales summary has the months of the sales detail already: only the other sheets are read.
    std::optional<std::string> latest = latest_month(best, sales ? "销售明细" : "");
    if (sales) {
        for (const rk::MonthPoint& m : sales->monthly) {
            // Sales months take part only in the "YYYY-MM" shape, so every candidate can be
            // compared as plain strings.
            if (m.month.size() == 7 && m.month[4] == '-' && (!latest || m.month > *latest)) {
                latest = m.month;
            }
        }
    }
    // Books with no readable dates get the caller's fallback period.
    const std::string period = latest.value_or(fallback);
    s.period = period;
    std::optional<overview::ArSummary> ar = overview::_ar(best);
    std::optional<overview::StockSummary> stock = overview::_inventory(best);
    std::optional<overview::PurchaseSummary> purchase = overview::_purchase(purchases);
    if (sales) {
        s.kpis.push_back({"revenue", sales->raw_rev});
        // The gross figures are stored only when cost is known. A snapshot with revenue alone
        // therefore yields no 收入与毛利 finding in change_findings.
        if (sales->cost_known) {
            s.kpis.push_back({"gross", sales->raw_gross});
            s.kpis.push_back({"gross_rate", sales->ledger.grossRate.value()});
            s.kpis.push_back({"loss_rate", sales->ledger.lossRate.value()});
        }
        s.monthly = sales->monthly;
    }
    // Per-debtor lines come from the aging sheet's risk list, in its order. change_findings
    // compares debtors across imports through these lines.
    if (const recognition::BestSheet* sheet = best.find("应收账龄"); sheet != nullptr && sheet->rows != nullptr) {
        reports::ar::Aggregate a = reports::ar::aggregate(*sheet->rows, sheet->res);
        s.kpis.push_back({"ar", a.total});
        s.kpis.push_back({"overdue", a.over});
        s.kpis.push_back({"o21", a.od21});
        for (const reports::ar::Risk& r : a.risk) {
            s.ar.push_back({r.name, r.bal, r.ov, r.o21});
        }
    }
    if (stock) {
        s.kpis.push_back({"stock", stock->total});
        // A stock-movement table gives the stock without aging: no 60-day figure to keep, and a
        // quantity-only stock list beside it has no amounts per item.
        if (stock->aged) {
            s.kpis.push_back({"stock60", stock->d60});
        }
        // Per-item stock is kept only for aged stock, because only then does each item have an
        // amount and a 60-day part.
        if (const recognition::BestSheet* sheet = best.find("库存表");
            stock->aged && sheet != nullptr && sheet->rows != nullptr) {
            for (const reports::inventory::Item& it : reports::inventory::items(*sheet->rows, sheet->res).items) {
                s.stock.push_back({it.name, it.amt, it.over60});
            }
        }
    }
    if (purchase) {
        s.kpis.push_back({"unhedged", purchase->unlocked});
    }
    // D is built from the same summaries, and its period is set to the chosen period. A stored
    // page then re-runs the same insight rules on it.
    s.d = overview::dashboard_data(sales, ar, stock, purchase);
    s.d.period = period;
    return s;
}

std::string to_json(const Snapshot& s) {
    json j = json::object();
    // The version is written so that a later reader can reject snapshots newer than itself.
    j["v"] = SNAPSHOT_VERSION;
    j["period"] = s.period;
    json kpis = json::object();
    for (const Kpi& k : s.kpis) {
        kpis[k.key] = k.value;
    }
    j["kpi"] = kpis;
    json ar = json::array();
    for (const ArLine& a : s.ar) {
        ar.push_back({{"name", a.name}, {"bal", a.bal}, {"over", a.over}, {"o21", a.o21}});
    }
    j["ar"] = ar;
    json stock = json::array();
    for (const StockItem& it : s.stock) {
        stock.push_back({{"name", it.name}, {"amt", it.amt}, {"d60", it.d60}});
    }
    j["stock"] = stock;
    json monthly = json::array();
    for (const rk::MonthPoint& m : s.monthly) {
        monthly.push_back({{"m", m.month}, {"sales", m.sales}, {"rate", m.rate}});
    }
    j["monthly"] = monthly;
    // D is embedded as a nested JSON object, parsed from the insight engine's own text form. It is
    // not stored as a quoted string.
    j["D"] = json::parse(insight::d_to_json(s.d), nullptr, false);
    // The output is compact, with no indentation and non-ASCII text kept as UTF-8. Invalid UTF-8
    // is replaced instead of throwing.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<Snapshot> from_json(std::string_view text) {
    // Parsing does not throw. Text that is not JSON gives a non-object value and returns nullopt,
    // as does a "v" outside 1..SNAPSHOT_VERSION.
    json j = json::parse(text, nullptr, false);
    if (!j.is_object() || !j.contains("v") || !j["v"].is_number_integer() || j["v"].get<int>() < 1 ||
        j["v"].get<int>() > SNAPSHOT_VERSION) {
        return std::nullopt;
    }
    Snapshot s;
    // A missing field keeps its default, so a partial snapshot still loads.
    s.period = json_str(j, "period");
    if (auto it = j.find("kpi"); it != j.end() && it->is_object()) {
        // Kept in the display order, whatever order the text has.
        for (const KpiDef& k : KPIS) {
            auto v = it->find(k.key);
            if (v != it->end() && v->is_number()) {
                s.kpis.push_back({k.key, v->get<double>()});
            }
        }
    }
    if (auto it = j.find("ar"); it != j.end() && it->is_array()) {
        for (const json& a : *it) {
            if (a.is_object()) {
                s.ar.push_back({json_str(a, "name"), json_num(a, "bal"), json_num(a, "over"), json_num(a, "o21")});
            }
        }
    }
    if (auto it = j.find("stock"); it != j.end() && it->is_array()) {
        for (const json& a : *it) {
            if (a.is_object()) {
                s.stock.push_back({json_str(a, "name"), json_num(a, "amt"), json_num(a, "d60")});
            }
        }
    }
    if (auto it = j.find("monthly"); it != j.end() && it->is_array()) {
        for (const json& m : *it) {
            if (m.is_object()) {
                s.monthly.push_back({json_str(m, "m"), json_num(m, "sales"), json_num(m, "rate")});
            }
        }
    }
    if (auto it = j.find("D"); it != j.end() && it->is_object()) {
        // D goes back through the engine's text reader. If that fails, the snapshot keeps a
        // default D instead of being rejected.
        if (std::optional<insight::D> d = insight::d_from_json(it->dump())) {
            s.d = std::move(*d);
        }
    }
    return s;
}

const Snapshot* previous_of(const Snapshot& now, const std::vector<Snapshot>& earlier) {
    const Snapshot* prev = nullptr;
    for (const Snapshot& s : earlier) {
        // Periods are compared as "YYYY-MM" strings. The loop keeps the last earlier match, which
        // for oldest-first input is the most recent earlier period. A snapshot of the same period,
        // including `now` itself, is never chosen.
        if (s.period < now.period) {
            prev = &s;
        }
    }
    return prev;
}

std::vector<rk::Finding> change_findings(const Snapshot& now, const Snapshot& prev) {
    // Each finding goes into a bucket by severity. The buckets are joined bad, warn, good at the
    // end, which gives the most pressing first.
    std::vector<rk::Finding> bad;
    std::vector<rk::Finding> warn;
    std::vector<rk::Finding> good;
    const std::string since = prev_word(now, prev);

    // Overdue receivables: the change and the debtors behind it.
    std::optional<double> over_now = now.kpi("overdue");
    std::optional<double> over_prev = prev.kpi("overdue");
    // Both periods need the overdue KPI, and the total must move by at least 500 yuan.
    if (over_now && over_prev && std::abs(*over_now - *over_prev) >= MONEY_EPS) {
        const double delta = *over_now - *over_prev;
        auto before = by_key(prev.ar);
        std::vector<std::pair<std::string, double>> movers;
        for (const ArLine& a : now.ar) {
            auto it = before.find(key_of(a.name));
            // A debtor absent from the previous import counts as having had 0 overdue.
            double d = a.over - (it != before.end() ? it->second->over : 0.0);
            // Only debtors moving the same way as the total, by at least 500, are named. If the
            // total rose, +800 is kept and −800 is dropped.
            if ((delta > 0 ? d : -d) >= MONEY_EPS) {
                movers.push_back({a.name, d});
            }
        }
        auto after = by_key(now.ar);
        for (const ArLine& a : prev.ar) {
            // When the total fell, a debtor gone from the current list counts as fully collected,
            // at −over.
            if (after.count(key_of(a.name)) == 0 && delta < 0 && a.over >= MONEY_EPS) {
                movers.push_back({a.name, -a.over});
            }
        }
        // Movers are sorted by the size of their change. The stable sort keeps sheet order among
        // equal sizes.
        std::stable_sort(movers.begin(), movers.end(),
                         [](const auto& x, const auto& y) { return std::abs(x.second) > std::abs(y.second); });
        std::string text = "应收超期比" + since + (delta > 0 ? "多 " : "少 ") + rk::wan_text(std::abs(delta));
        if (!movers.empty()) {
            text += "，主要来自";
            for (std::size_t i = 0; i < movers.size() && i < NAMES_SHOWN; ++i) {
                text += (i ? "、" : "") + rk::esc(reports::cut(movers[i].first, 16)) + "（" +
                        signed_wan(movers[i].second) + "万）";
            }
        }
        text += delta > 0 ? "。→ 先催增加最多的几家，暂停其赊销。" : "。";
        (delta > 0 ? bad : good).push_back({delta > 0 ? "bad" : "good", "应收超期", text});
    }

    // Debtors newly overdue, and debtors whose overdue amount was collected.
    {
        auto before = by_key(prev.ar);
        std::vector<std::pair<std::string, std::string>> fresh;
        for (const ArLine& a : now.ar) {
            auto it = before.find(key_of(a.name));
            // A debtor is newly overdue at 500 yuan or more now, when it was absent before or
            // under 500.
            if (a.over >= MONEY_EPS && (it == before.end() || it->second->over < MONEY_EPS)) {
                fresh.push_back({a.name, rk::wan_text(a.over)});
            }
        }
        if (!fresh.empty()) {
            bad.push_back({"bad", "新增超期客户",
                           std::to_string(fresh.size()) + " 家客户" + since + "还没有超期，本期出现超期：" +
                               name_list(fresh, "家") + "。→ 本周内逐一对账催收。"});
        }
        auto after = by_key(now.ar);
        std::vector<std::pair<std::string, std::string>> paid;
        for (const ArLine& a : prev.ar) {
            auto it = after.find(key_of(a.name));
            // Debtors missing from the current list also count as collected here.
            if (a.over >= MONEY_EPS && (it == after.end() || it->second->over < MONEY_EPS)) {
                paid.push_back({a.name, "原超期 " + rk::wan_text(a.over)});
            }
        }
        if (!paid.empty()) {
            good.push_back({"good", "超期已收回",
                            std::to_string(paid.size()) + " 家客户的超期款已收回：" + name_list(paid, "家") + "。"});
        }
    }

    // Stock that crossed 60 days since the last import.
    {
        auto before = by_key(prev.stock);
        std::vector<std::pair<std::string, std::string>> aged;
        double sum = 0;
        std::vector<const StockItem*> order;
        for (const StockItem& it : now.stock) {
            auto b = before.find(key_of(it.name));
            // sum covers every item that crossed 60 days, though name_list shows only three of
            // them.
            if (it.d60 >= MONEY_EPS && (b == before.end() || b->second->d60 < MONEY_EPS)) {
                order.push_back(&it);
                sum += it.d60;
            }
        }
        std::stable_sort(order.begin(), order.end(), [](const StockItem* x, const StockItem* y) { return x->d60 > y->d60; });
        for (const StockItem* it : order) {
            aged.push_back({it->name, rk::wan_text(it->d60)});
        }
        if (!aged.empty()) {
            warn.push_back({"warn", "库存变老",
                            std::to_string(aged.size()) + " 项库存本期滑入 60 天以上，共 " + rk::wan_text(sum) + "：" +
                                name_list(aged, "项") + "。→ 先促销或调拨，别再补货。"});
        }
    }

    // Revenue and margin, when both periods have sales.
    std::optional<double> rev_now = now.kpi("revenue");
    std::optional<double> rev_prev = prev.kpi("revenue");
    std::optional<double> rate_now = now.kpi("gross_rate");
    std::optional<double> rate_prev = prev.kpi("gross_rate");
    // All four figures are needed, so a period without cost gives no revenue finding either.
    if (rev_now && rev_prev && rate_now && rate_prev) {
        const double delta = *rev_now - *rev_prev;
        std::string text = "营业收入比" + since + (delta >= 0 ? "增加 " : "减少 ") + rk::wan_text(std::abs(delta)) +
                           "，毛利率 " + rk::pct(*rate_prev) + " → " + rk::pct(*rate_now);
        // This is "worse" only when the margin falls by more than RATE_EPS. A drop from 30.0 to
        // 29.9 counts; a drop from 30.0 to 29.97 does not.
        bool worse = *rate_now + RATE_EPS < *rate_prev;
        text += worse ? "。→ 查一查降价和低毛利订单。" : "。";
        (worse ? warn : good).push_back({worse ? "warn" : "good", "收入与毛利", text});
    }

    std::vector<rk::Finding> out = std::move(bad);
    out.insert(out.end(), warn.begin(), warn.end());
    out.insert(out.end(), good.begin(), good.end());
    return out;
}

std::optional<rk::Section> section(const Snapshot& now, const std::vector<Snapshot>& all) {
    const Snapshot* prev = previous_of(now, all);
    if (prev == nullptr) {
        return std::nullopt;
    }
    const std::string since = prev_word(now, *prev);
    std::vector<rk::KpiCard> cards;
    for (const KpiDef& k : KPIS) {
        std::optional<double> v = now.kpi(k.key);
        if (!v) {
            continue;
        }
        std::optional<double> p = prev->kpi(k.key);
        std::string unit = card_unit(k);
        std::string tone = "ink";
        if (p) {
            const double delta = *v - *p;
            // A flat change counts as good but keeps the "ink" tone. For overdue, up_is_good is
            // false, so a rise of 2000 yuan gives "bad" and "▲ " followed by the shown amount.
            const bool flat = std::abs(delta) < (k.money ? MONEY_EPS : RATE_EPS);
            const bool good = flat || ((delta > 0) == k.up_is_good);
            tone = flat ? "ink" : good ? "good" : "bad";
            std::string change = flat ? "持平" : (delta > 0 ? "▲ " : "▼ ") + show(k, std::abs(delta));
            unit += "<br>" + since + " " + show(k, *p) + " · <b class=\"t-" + tone + "\">" + change + "</b>";
        } else {
            // The previous snapshot lacks this figure, for example because that area was not
            // imported then.
            unit += "<br>" + since + "无此项";
        }
        cards.push_back({k.label, show(k, *v), unit, tone});
    }

    std::string body = rk::title("比" + since + "变了什么", "（" + rk::esc(prev->period) + " → " + rk::esc(now.period) +
                                                            " · 绿色=变好 · 红色=变差）");
    body += rk::kpi_row(cards, "k5");
    std::vector<rk::Finding> findings = change_findings(now, *prev);
    body += rk::title("变化要点", "（" + std::to_string(findings.size()) + " 条）");
    body += findings.empty() ? rk::note("主要指标与" + since + "基本持平。") : rk::alerts(findings);

    // Trends over every stored period that has the figure.
    std::string charts;
    for (const char* key : {"revenue", "gross_rate", "overdue", "stock"}) {
        const KpiDef* def = nullptr;
        for (const KpiDef& k : KPIS) {
            if (std::string_view(k.key) == key) {
                def = &k;
            }
        }
        std::vector<std::pair<std::string, double>> pts;
        for (const Snapshot& s : all) {
            // Snapshots after `now` are left out, so a page for an older period does not show
            // later periods.
            if (s.period > now.period) {
                continue;
            }
            if (std::optional<double> v = s.kpi(key)) {
                pts.push_back({s.period, *v});
            }
        }
        // A chart needs at least two points. Points follow the order of `all`, oldest first.
        if (pts.size() >= 2) {
            charts += trend_card(def->label, pts, *def);
        }
    }
    if (!charts.empty()) {
        body += rk::title("历次导入趋势", "（每期一个点 · 来自本机历史记录）");
        body += "<div class=\"grid k4\">" + charts + "</div>";
    }
    return rk::Section{TAB, body};
}

std::string stored_page(const Snapshot& now, const std::vector<Snapshot>& all, const std::string& company,
                        const std::string& imported_at) {
    std::vector<rk::KpiCard> cards;
    for (const KpiDef& k : KPIS) {
        if (std::optional<double> v = now.kpi(k.key)) {
            cards.push_back({k.label, show(k, *v), card_unit(k), "blue"});
        }
    }
    std::string body = rk::title("经营总览（存档）", rk::esc(company) + " · " + rk::esc(now.period) +
                                                         " · 导入于 " + rk::esc(imported_at));
    body += rk::note("这是按本机历史记录里保存的数字重新生成的看板，不含明细表；要看明细请重新导入当期的文件。");
    if (!cards.empty()) {
        body += rk::kpi_row(cards, "k5");
    }
    // Findings are re-derived from the stored D, not stored themselves.
    std::vector<insight::Finding> findings = insight::rules(now.d);
    body += rk::title("要点 · 老板必看", "（" + std::to_string(findings.size()) + " 条，按严重度排序）");
    body += overview::_render_insights(findings);
    if (now.monthly.size() >= 2) {
        body += rk::title("月度销售 / 毛利率趋势", "（柱=销售额万元 · 线=毛利率）");
        body += rk::combo(now.monthly);
    }
    std::vector<rk::Section> tabs{{"存档总览", body}};
    // The 变化 tab is added only when an earlier period exists.
    if (std::optional<rk::Section> ch = section(now, all)) {
        tabs.push_back(std::move(*ch));
    }
    return rk::page_tabs("由「" + company + "」的本机历史记录生成 · " + now.period, tabs);
}

}  // namespace suiheng::dashboard::changes
