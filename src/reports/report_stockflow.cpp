/*
 * Turns a 收发存汇总表 into the stock-movement tab. `summary` walks the recognised records once. It
 * skips parent accounts, unnamed lines, total labels and lines whose figures are all zero. It sums
 * the receipt and issue columns that a three-level header splits by kind, derives closing stock
 * when the sheet has no closing column, and keeps running totals and zero-issue counts in one
 * Flow. `body` ranks that Flow's items by closing stock and renders cards, findings, a bar chart
 * and a table from it, and `section` and `build` wrap the same body as a tab or as a page of its
 * own.
 */
#include "reports/report_stockflow.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "recognition/cleaning.h"
#include "recognition/header.h"
#include "reports/report_common.h"

namespace suiheng::reports::stockflow {
namespace {

namespace rk = suiheng::report_kit;

// The name without any white space (U+3000 included), as total labels are written "合  计".
std::string squeezed(const std::string& name) {
    // Only the three separators are dropped, by matching bytes at the front of what is left. A
    // multi-byte character passes through intact, because a UTF-8 continuation byte can never
    // begin a space, a tab or U+3000.
    std::string out;
    std::string_view s = name;
    static constexpr std::array<std::string_view, 3> SPACES = {" ", "\t", "\u3000"};
    while (!s.empty()) {
        bool skipped = false;
        for (std::string_view sp : SPACES) {
            if (s.substr(0, sp.size()) == sp) {
                s.remove_prefix(sp.size());
                skipped = true;
                break;
            }
        }
        if (!skipped) {
            out += s.front();
            s.remove_prefix(1);
        }
    }
    return out;
}

bool is_total_label(const std::string& name) {
    const std::string s = squeezed(name);
    for (std::string_view w : {"合计", "小计", "总计"}) {
        // rfind at position 0 is a prefix test, so 合计(元) and 小计：A count as totals. A label with
        // the word further in, such as 本月合计, does not.
        if (s.rfind(w, 0) == 0) {
            return true;
        }
    }
    return false;
}

void add(Item& sum, const Item& it) {
    sum.open_qty += it.open_qty;
    sum.open_amt += it.open_amt;
    sum.in_qty += it.in_qty;
    sum.in_amt += it.in_amt;
    sum.out_qty += it.out_qty;
    sum.out_amt += it.out_amt;
    sum.close_qty += it.close_qty;
    sum.close_amt += it.close_amt;
}

// Guards a zero total so that share is never asked to divide by it. The page then shows a plain 0
// percent, for example when every closing amount nets to 0.
std::string pct(double part, double total) {
    return total != 0 ? rk::share(part, total) : rk::pct(0);
}

// Names of the first `n` items of `items`, quoted and escaped: 「A」「B」.
std::string some_names(const std::vector<const Item*>& items, std::size_t n) {
    std::string out;
    // Stops at n or at the end of the list, so two idle items give two names. Each name is cut to
    // 16 before it is escaped.
    for (std::size_t i = 0; i < items.size() && i < n; ++i) {
        out += "「" + rk::esc(cut(items[i]->name, 16)) + "」";
    }
    return out;
}

std::string body(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company) {
    // Every card, finding, bar and table row below reads this one Flow, so the figures on the page
    // agree with one another.
    const Flow flow = summary(rows, res);
    const Item& t = flow.total;
    const bool money = flow.amounts;
    // Largest closing stock first: by amount where there are amounts, else by quantity.
    std::vector<const Item*> sorted;
    // These are pointers into flow.items, and flow is const for the rest of the function, so they
    // stay valid.
    for (const Item& it : flow.items) {
        sorted.push_back(&it);
    }
    auto weight = [money](const Item* it) { return money ? it->close_amt : it->close_qty; };
    // stable_sort keeps the sheet's order among items of equal weight, for example many items with
    // zero closing stock.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const Item* a, const Item* b) { return weight(a) > weight(b); });
    // Filtering the sorted list means the names quoted in the findings are the idle items that
    // hold the most stock.
    std::vector<const Item*> slow;
    for (const Item* it : sorted) {
        if (it->slow()) {
            slow.push_back(it);
        }
    }
    const double turns = flow.turnover();

    std::vector<rk::KpiCard> cards;
    if (money) {
        cards.push_back({"期末库存金额", rk::wan(t.close_amt), "万元", "warn"});
        cards.push_back({"本期入库", rk::wan(t.in_amt), "万元", "blue"});
        cards.push_back({"本期发出", rk::wan(t.out_amt), "万元", "ink"});
    } else {
        cards.push_back({"期末结存数量", rk::fmt(t.close_qty), "", "warn"});
        cards.push_back({"本期入库数量", rk::fmt(t.in_qty), "", "blue"});
        cards.push_back({"本期发出数量", rk::fmt(t.out_qty), "", "ink"});
    }
    cards.push_back({"品项数", flow.items.size(), "项", "ink"});
    // The card turns red as soon as one item sits idle, and green only when none does.
    cards.push_back({"零发出品项", flow.slow, "项", flow.slow > 0 ? "bad" : "good"});
    if (money && flow.slow > 0 && t.close_amt > 0) {
        // How much of the money in stock sits in items that did not move at all.
        cards.push_back({"零发出占款", pct(flow.slow_amt, t.close_amt), "", "bad"});
    }
    if (turns > 0) {
        cards.push_back({"本期周转", rk::fixed(turns, 2), "次", "ink"});
    }

    std::vector<rk::Finding> findings;
    if (!slow.empty()) {
        std::string text = std::to_string(slow.size()) + " 个品项本期一笔都没发出、仍有结存";
        std::string tone = "warn";
        if (money) {
            text += " " + rk::wan_text(flow.slow_amt) + "（占期末库存 " + pct(flow.slow_amt, t.close_amt) + "）";
            // Idle stock at 30% or more of closing stock makes the finding red. For example, 3万
            // idle out of 10万 gives 0.3 and red, while 2.9万 stays warn.
            if (t.close_amt != 0 && flow.slow_amt / t.close_amt >= 0.3) {
                tone = "bad";
            }
        } else {
            text += " " + rk::fmt(flow.slow_qty) + "（数量）";
        }
        text += "，如" + some_names(slow, 3) + "：逐个确认是否呆滞，能退的退、能促销的促销，别让它们继续压钱。";
        findings.push_back({tone, "呆滞苗头", text});
    } else if (!flow.items.empty()) {
        findings.push_back({"good", "都在动", "本期每个有结存的品项都有发出，暂无整项不动的呆滞迹象。"});
    }
    if (money && !sorted.empty() && t.close_amt > 0) {
        // With amounts present, the sort weight is close_amt, so front() is the item holding the
        // most money.
        const Item& big = *sorted.front();
        findings.push_back({"warn", "占款集中",
                            "「" + rk::esc(cut(big.name, 16)) + "」期末结存 " + rk::wan_text(big.close_amt) +
                                "，占期末库存 " + pct(big.close_amt, t.close_amt) + "，盯紧它的周转。"});
    }
    if (turns > 0) {
        // This is the same average stock that turnover divides by, shown here in 万.
        const std::string avg = rk::wan((t.open_amt + t.close_amt) / 2);
        // For example, 4万 issued against an average stock of 10万 is 0.4 turns, which falls under
        // 0.5 and gives the warning.
        if (turns < 0.5) {
            findings.push_back({"warn", "周转偏慢",
                                "本期发出成本 " + rk::wan_text(t.out_amt) + "，平均库存 " + avg + "万，只周转了 " +
                                    rk::fixed(turns, 2) + " 次：进货节奏快于出货，先消化存货再补货。"});
        } else {
            findings.push_back({"good", "周转",
                                "本期发出成本 " + rk::wan_text(t.out_amt) + "，平均库存 " + avg + "万，周转 " +
                                    rk::fixed(turns, 2) + " 次。"});
        }
    }

    std::vector<rk::RankItem> bars;
    // The top 15 bars show amounts converted to 万 or raw quantities, and idle items are drawn in
    // the bad colour.
    for (std::size_t i = 0; i < sorted.size() && i < 15; ++i) {
        bars.push_back({cut(sorted[i]->name, 18), money ? sorted[i]->close_amt / 10000.0 : sorted[i]->close_qty,
                        sorted[i]->slow() ? "var(--bad)" : "var(--warn)"});
    }

    std::vector<rk::TableRow> table_rows;
    for (std::size_t i = 0; i < sorted.size() && i < 50; ++i) {
        const Item& it = *sorted[i];
        // Cells must line up with cols below: five fixed cells, the amount cell only under the
        // same money test, then the status cell.
        rk::TableRow row = {rk::esc(cut(it.name, 24)), rk::fmt(it.open_qty), rk::fmt(it.in_qty), rk::fmt(it.out_qty),
                            rk::fmt(it.close_qty)};
        if (money) {
            row.push_back(rk::wan(it.close_amt));
        }
        row.push_back(it.slow() ? std::string("<span class=\"neg\">零发出</span>") : std::string("—"));
        table_rows.push_back(std::move(row));
    }
    std::vector<rk::Column> cols = {{"品项", rk::Sortable::No}, "期初数量", "入库数量", "发出数量", "结存数量"};
    if (money) {
        cols.emplace_back("结存金额(万)");
    }
    cols.emplace_back("状态");

    std::string sub = rk::esc(company) + " · " + std::to_string(flow.items.size()) + " 个品项 · ";
    sub += money ? "期末结存 " + rk::wan_text(t.close_amt) + "" : "期末结存数量 " + rk::fmt(t.close_qty);
    std::string out = rk::title("收发存", sub);
    out += rk::kpi_row(cards);
    out += rk::title("收发存体检结论 · 老板必看");
    out += rk::alerts(findings);
    out += rk::title(money ? "期末库存排行 TOP15" : "期末结存数量排行 TOP15",
                     money ? "（万元 · 红=本期零发出）" : "（数量 · 红=本期零发出）");
    out += rk::rank(bars, money ? "万" : "");
    out += rk::title("收发存明细 TOP50", "（按期末结存排序 · 点表头可排序）");
    out += rk::table(cols, table_rows);
    if (!money) {
        // A quantity-only sheet gets this note instead of money figures, since the cards and
        // findings above left them out.
        out += rk::note("这张表只有数量、没有金额，所以这里不估算占款和周转；要看占款，请导出带金额的收发存汇总表。");
    }
    return out;
}

}  // namespace

// Example: opening stock of 8万 and closing stock of 12万 average to 10万, and 25万 issued at cost
// gives 2.5 turns. The result is 0 without amounts, or when the average or the issues are not
// positive; body reads 0 as nothing to show.
double Flow::turnover() const {
    const double avg = (total.open_amt + total.close_amt) / 2;
    if (!amounts || avg <= 0 || total.out_amt <= 0) {
        return 0;
    }
    return total.out_amt / avg;
}

namespace {

// Receipts or issues split by kind under a three-level header (本期收入 over 采购入库 | 其他入库 over
// 数量 | 金额): the columns that make up the mapped field's figure, namely every column of its
// group with the same qualifier — or the group's own 合计/小计 column when it has one. Just the
// mapped column otherwise.
std::vector<int> group_cols(const recognition::HeaderInfo& hdr, const recognition::MappingResult& res,
                            const char* field) {
    const int col = res.col(field);
    // An unmapped field (-1), a column past the group list, or a column with no group comes back
    // as just itself.
    if (col < 0 || static_cast<std::size_t>(col) >= hdr.groups.size() || hdr.groups[col].empty()) {
        return {col};
    }
    const auto c = static_cast<std::size_t>(col);
    const std::string& group = hdr.groups[c];
    // The qualifier comes from the mapped column's own text, with 金额 tested before 数量.
    const std::string_view qual = contains(hdr.texts[c], "金额") ? "金额" : contains(hdr.texts[c], "数量") ? "数量" : "";
    if (qual.empty()) {
        return {col};
    }
    std::vector<int> parts;
    for (std::size_t i = 0; i < hdr.texts.size() && i < hdr.groups.size(); ++i) {
        const std::string& t = hdr.texts[i];
        // Requiring the same ending keeps a group's quantity and amount columns apart. Example:
        // 采购入库金额 and 其他入库金额 under 本期收入 are both summed.
        if (hdr.groups[i] != group || !t.ends_with(qual)) {
            continue;
        }
        if (contains(t, "合计") || contains(t, "小计")) {
            // The first total column met is returned alone, even if part columns were already
            // collected, so the kinds are not counted twice.
            return {static_cast<int>(i)};
        }
        parts.push_back(static_cast<int>(i));
    }
    return parts.empty() ? std::vector<int>{col} : parts;
}

// The account or item code column (科目编码, 存货编码), or -1.
int code_col(const std::vector<std::string>& hdr) {
    return find_header(hdr, {"科目编码", "科目代码", "存货编码", "存货代码", "物料编码", "商品编码", "编码"});
}

}  // namespace

Flow summary(const std::vector<Row>& rows, const recognition::MappingResult& res) {
    Flow flow;
    auto mapped = [&res](const char* f) { return res.find(f) != nullptr; };
    const recognition::HeaderInfo hdr = recognition::header_at(rows, res.header_row);
    const std::vector<int> in_qty = group_cols(hdr, res, "in_qty");
    const std::vector<int> in_amt = group_cols(hdr, res, "in_amt");
    const std::vector<int> out_qty = group_cols(hdr, res, "out_qty");
    const std::vector<int> out_amt = group_cols(hdr, res, "out_amt");
    // Adds the listed columns of one raw row. A single column reads exactly like a plain mapped
    // field.
    auto sum = [](const Row& row, const std::vector<int>& cols) {
        double s = 0;
        for (int c : cols) {
            s += rk::num(cell_at(row, c));
        }
        return s;
    };
    // A quantity-and-amount balance lists the stock account above its items (1405 库存商品 over
    // 1405001, 1405002 …): that line sums the lines below it and is no item.
    const int code = code_col(hdr.texts);
    const std::vector<recognition::Record> recs = recognition::records(rows, res);
    // Gives the code of record i with its spacing squeezed out. The result is empty when there is
    // no code column or the record has no raw row.
    auto code_of = [&](std::size_t i) {
        return code >= 0 && recs[i].row != nullptr ? squeeze(cell_str(cell_at(*recs[i].row, code))) : std::string();
    };
    // Codes are read one record ahead: own_code holds the code fetched on the previous turn, so
    // each code is computed once.
    std::string next_code = recs.empty() ? std::string() : code_of(0);
    const int model_col = model_column(hdr.texts);
    std::vector<std::string> models;
    // Any one mapped amount column switches on every money figure of the page.
    flow.amounts = mapped("open_amt") || mapped("in_amt") || mapped("out_amt") || mapped("close_amt");
    const bool own_close_qty = mapped("close_qty");
    const bool own_close_amt = mapped("close_amt");
    for (std::size_t i = 0; i < recs.size(); ++i) {
        const recognition::Record& r = recs[i];
        const std::string own_code = next_code;
        next_code = i + 1 < recs.size() ? code_of(i + 1) : std::string();
        // Example: 1405 followed by 1405001 is skipped, because the next code is longer and starts
        // with it; 1405001 followed by 1405002 is kept. The last record never counts as a parent,
        // because next_code is then empty.
        if (!own_code.empty() && next_code.size() > own_code.size() && next_code.starts_with(own_code)) {
            continue;  // a parent account: its items follow
        }
        Item it;
        it.name = cell_str(r.get("sf_product"));
        if (it.name.empty() || is_total_label(it.name)) {
            continue;
        }
        it.open_qty = rk::num(r.get("open_qty"));
        it.open_amt = rk::num(r.get("open_amt"));
        if (r.row != nullptr) {
            it.in_qty = sum(*r.row, in_qty);
            it.in_amt = sum(*r.row, in_amt);
            it.out_qty = sum(*r.row, out_qty);
            it.out_amt = sum(*r.row, out_amt);
        } else {
            it.in_qty = rk::num(r.get("in_qty"));
            it.in_amt = rk::num(r.get("in_amt"));
            it.out_qty = rk::num(r.get("out_qty"));
            it.out_amt = rk::num(r.get("out_amt"));
        }
        // Without a closing column, opening 10, in 5 and out 3 give a closing stock of 12. Amounts
        // are derived the same way.
        it.close_qty = own_close_qty ? rk::num(r.get("close_qty")) : it.open_qty + it.in_qty - it.out_qty;
        it.close_amt = own_close_amt ? rk::num(r.get("close_amt")) : it.open_amt + it.in_amt - it.out_amt;
        // Lines in which every figure reads zero are dropped before they reach the totals or the
        // item list.
        const bool any = it.open_qty != 0 || it.in_qty != 0 || it.out_qty != 0 || it.close_qty != 0 ||
                         it.open_amt != 0 || it.in_amt != 0 || it.out_amt != 0 || it.close_amt != 0;
        if (!any) {
            continue;
        }
        // Totals and idle counts grow only for lines that become items, so they always match
        // flow.items.
        add(flow.total, it);
        if (it.slow()) {
            ++flow.slow;
            flow.slow_qty += it.close_qty;
            flow.slow_amt += it.close_amt;
        }
        flow.items.push_back(std::move(it));
        // models gets exactly one entry per pushed item, in the same order, because name_apart
        // receives both lists together.
        models.push_back(model_col >= 0 && r.row != nullptr
                             ? cell_str(recognition::as_field("product", cell_at(*r.row, model_col)))
                             : std::string());
    }
    name_apart(flow.items, models);
    return flow;
}

report_kit::Section section(const std::vector<Row>& rows, const recognition::MappingResult& res,
                            const std::string& company) {
    return {TAB, body(rows, res, company)};
}

std::string build(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company) {
    return report_kit::page("由「" + company + "」收发存汇总表本地生成 · 收发存视图", body(rows, res, company));
}

}  // namespace suiheng::reports::stockflow
