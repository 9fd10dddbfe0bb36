/*
 * Builds the inventory report body from a mapped stock sheet. items() turns the mapped records
 * into a Stock: it picks the amount column, an optional counted-quantity column and the aging
 * buckets, and drops rows without a name or a figure. body() sorts the items and lays out KPI
 * cards, findings, a ranking chart and a table. When the sheet has no money figure, quantity_body
 * shows quantities only. _aging_cols reads the composed header either as fixed 30/45-day amount
 * columns or as day ranges parsed by _bucket_days, and over60_of gives each item its amount older
 * than 60 days.
 */
#include "reports/report_inventory.h"

#include <algorithm>

#include "recognition/cleaning.h"
#include "recognition/header.h"
#include "reports/report_common.h"

namespace suiheng::reports::inventory {
namespace {

namespace rk = suiheng::report_kit;

// The page of a quantity-only list: items and quantities, and no money figure it cannot back.
std::string quantity_body(const Stock& stock, const std::string& company) {
    std::vector<Item> sorted = stock.items;
    // Items are sorted by quantity, largest first; the sort is stable, so equal quantities keep
    // their sheet order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Item& a, const Item& b) { return a.qty > b.qty; });
    double total = 0;
    for (const Item& it : sorted) {
        total += it.qty;
    }
    std::vector<rk::KpiCard> cards = {
        {"品项数", sorted.size(), "项", "ink"},
        {"结存数量合计", rk::fmt(total), "", "warn"},
    };
    std::vector<rk::RankItem> bars;
    std::vector<rk::TableRow> table_rows;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        // The bars take the first 15 items and the table the first 50, both in the same quantity
        // order.
        if (i < 15) {
            bars.push_back({cut(sorted[i].name, 18), sorted[i].qty, "var(--warn)"});
        }
        if (i < 50) {
            table_rows.push_back({rk::esc(cut(sorted[i].name, 24)), rk::fmt(sorted[i].qty)});
        }
    }
    std::string out = rk::title("库存", rk::esc(company) + " · " + std::to_string(sorted.size()) + " 个品项 · 只有数量");
    out += rk::kpi_row(cards);
    out += rk::note("这张表只有品名和数量，没有金额或单价，所以不估算库存占款；要看占款和库龄，请导出带金额的库存表或收发存汇总表。");
    out += rk::title("结存数量排行 TOP15");
    out += rk::rank(bars);
    out += rk::title("库存明细 TOP50", "（点表头可排序）");
    out += rk::table({{"品项", rk::Sortable::No}, "数量"}, table_rows);
    return out;
}

std::string body(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company) {
    Stock stock = items(rows, res);
    // amounts is false only when a quantity is mapped but no amount, no unit cost and no amount
    // column was found; such a list gets the quantity page.
    if (!stock.amounts) {
        return quantity_body(stock, company);
    }
    std::vector<Item> sorted = stock.items;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Item& a, const Item& b) { return a.amt > b.amt; });
    double total = 0;
    double top5 = 0;
    double d60 = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        total += sorted[i].amt;
        d60 += sorted[i].over60;
        if (i < 5) {
            top5 += sorted[i].amt;
        }
    }
    // Shares are taken of the total amount; a zero total gives pct(0) instead of dividing by zero.
    auto share = [&](double part) { return total != 0 ? rk::share(part, total) : rk::pct(0); };

    std::vector<rk::KpiCard> cards = {
        {"总库存占款", rk::wan(total), "万元", "warn"},
        {"品类数", sorted.size(), "类", "ink"},
    };
    // With aging buckets, the last two cards show the 60-day-plus amount and its share; otherwise
    // they show the five largest items together.
    if (stock.aging) {
        cards.push_back({"库龄60天+", rk::wan(d60), "万元", "bad"});
        cards.push_back({"60天+占比", share(d60), "", "bad"});
    } else {
        cards.push_back({"前5大占款", rk::wan(top5), "万元", "warn"});
        cards.push_back({"前5占比", share(top5), "", "warn"});
    }

    std::vector<rk::Finding> findings;
    if (!sorted.empty()) {
        const Item& big = sorted.front();
        std::string text = "「" + rk::esc(cut(big.name, 16)) + "」占用库存 " + rk::wan_text(big.amt);
        if (total != 0) {
            text += "，占总库存 " + share(big.amt);
        }
        text += "，注意周转与呆滞。";
        findings.push_back({"warn", "占款集中", text});
    }
    // For example, a total of 200万 with 120万 over 60 days gives 0.6 ≥ 0.5, so the settling finding
    // is shown; below half, or without aging, any non-zero total gets the cash finding.
    if (stock.aging && total != 0 && d60 / total >= 0.5) {
        findings.push_back({"warn", "库存沉淀",
                            "库存 " + rk::wan_text(total) + "里有 " + share(d60) + "（" + rk::wan_text(d60) +
                                "）库龄偏长（60天+），压着现金，对呆滞品类清理促销、把死钱换活钱。"});
    } else if (total != 0) {
        findings.push_back(
            {"warn", "压现金", "库存共占用 " + rk::wan_text(total) + "现金，定期清理慢动销品类、把死钱换活钱。"});
    }

    std::vector<rk::RankItem> bars;
    for (std::size_t i = 0; i < sorted.size() && i < 15; ++i) {
        // Bar values are in 万元 (amount / 10000), to match the 万 unit passed to rank.
        bars.push_back({cut(sorted[i].name, 18), sorted[i].amt / 10000.0, "var(--warn)"});
    }

    std::vector<rk::TableRow> table_rows;
    for (std::size_t i = 0; i < sorted.size() && i < 25; ++i) {
        const Item& it = sorted[i];
        rk::TableRow row = {rk::esc(cut(it.name, 24)), rk::wan(it.amt), rk::fmt(it.qty)};
        if (stock.aging) {
            // it.amt cannot be zero here, because items() drops zero-amount rows whenever amounts
            // are present. A share of 0.8 or more is wrapped in the neg class, the red mark named
            // in the table title.
            double part = it.over60 / it.amt;
            std::string pct = rk::pct(part * 100);
            row.push_back(rk::wan(it.over60));
            row.push_back(part >= 0.8 ? "<span class=\"neg\">" + pct + "</span>" : pct);
        } else {
            row.push_back(share(it.amt));
        }
        table_rows.push_back(std::move(row));
    }
    // The columns follow the same aging switch as the row cells, so each row has as many cells as
    // there are columns.
    std::vector<rk::Column> cols = {{"品类", rk::Sortable::No}, "库存金额", "数量"};
    if (stock.aging) {
        cols.emplace_back("60天+金额");
        cols.emplace_back("60天+占比");
    } else {
        cols.emplace_back("占比");
    }

    std::string out = rk::title("库存库龄", rk::esc(company) + " · " + std::to_string(sorted.size()) +
                                                " 个品类 · 占款 " + rk::wan_text(total));
    out += rk::kpi_row(cards);
    out += rk::title("库存体检结论 · 老板必看");
    out += rk::alerts(findings);
    out += rk::title("库存占款排行 TOP15", "（万元）");
    out += rk::rank(bars, "万");
    out += rk::title("库存占款明细 TOP25", "（红=60天+占比≥80% 呆滞风险 · 点表头可排序）");
    out += rk::table(cols, table_rows);
    return out;
}

}  // namespace

// Reads an age range in days from a header text: the digit runs found, and the unit right after
// the last one (年 ×365, 月 or 个月 ×30, otherwise days). For example, "1年以上" gives (365, inf).
std::optional<std::pair<double, double>> _bucket_days(std::string_view header) {
    const std::string t = squeeze(header);
    // The numbers of the text and what follows the last one.
    std::vector<double> nums;
    std::size_t i = 0;
    std::size_t after = 0;
    while (i < t.size()) {
        if (t[i] >= '0' && t[i] <= '9') {
            double v = 0;
            while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
                v = v * 10 + (t[i] - '0');
                ++i;
            }
            nums.push_back(v);
            after = i;
        } else {
            ++i;
        }
    }
    // A text with no number, or with three or more, is not read as a range.
    if (nums.empty() || nums.size() > 2) {
        return std::nullopt;
    }
    const std::string_view rest = std::string_view(t).substr(after);
    double unit = 1;
    if (rest.starts_with("年")) {
        unit = 365;
    } else if (rest.starts_with("个月") || rest.starts_with("月")) {
        unit = 30;
    } else if (!rest.starts_with("天") && !rest.starts_with("日") && !contains(t, "天") && !contains(t, "以内") &&
               !contains(t, "以上")) {
        return std::nullopt;  // a number that is no age (a year, a line number)
    }
    // The upper bound for an open-ended bucket such as "90天以上".
    constexpr double inf = 1e18;
    // Two numbers give a closed range, for example "30-60天" gives (30, 60).
    if (nums.size() == 2) {
        return std::make_pair(nums[0] * unit, nums[1] * unit);
    }
    // With one number, 以内, 以下 or 内 means from 0 up to that age, for example "90天以内" gives (0, 90);
    // this test runs before the 以上 words.
    if (contains(t, "以内") || contains(t, "以下") || contains(t, "内")) {
        return std::make_pair(0.0, nums[0] * unit);
    }
    if (contains(t, "以上") || contains(t, "超过") || contains(t, "超") || contains(t, ">")) {
        return std::make_pair(nums[0] * unit, inf);
    }
    // A single number with no direction word, such as "60天", gives no range.
    return std::nullopt;
}

AgingCols _aging_cols(const std::vector<Row>& rows, int header_row) {
    AgingCols cols;
    // The composed header: "30以内" over "数量 | 金额" reads "30以内金额".
    const std::vector<std::string> hdr = recognition::header_at(rows, header_row).texts;
    for (std::size_t c = 0; c < hdr.size(); ++c) {
        const std::string t = squeeze(hdr[c]);
        // The first matching column of each kind wins.
        if (cols.c30 < 0 && contains(t, "30以内") && contains(t, "金额")) {
            cols.c30 = static_cast<int>(c);
        }
        if (cols.c45 < 0 && contains(t, "45以内") && contains(t, "金额")) {
            cols.c45 = static_cast<int>(c);
        }
    }
    // The fixed 30/45-day columns take precedence; day-range buckets are searched only when
    // neither fixed column exists.
    if (cols.c30 >= 0 || cols.c45 >= 0) {
        return cols;
    }
    // Day-range buckets: their amount columns (a bucket with 数量 and 金额 under it is read by its
    // 金额; a bucket of one column holds the amount).
    for (std::size_t c = 0; c < hdr.size(); ++c) {
        const std::string t = squeeze(hdr[c]);
        if (contains(t, "数量") || contains(t, "单价") || contains(t, "占比") || contains(t, "%")) {
            continue;
        }
        // A bucket ending at or before 60 days counts as young, and a later or open-ended one
        // counts as old; so "30-60天" is young and "60-90天" is old.
        if (std::optional<std::pair<double, double>> days = _bucket_days(t)) {
            (days->second <= 60 ? cols.young : cols.old).push_back(static_cast<int>(c));
        }
    }
    if (cols.old.empty()) {
        cols.young.clear();  // no bucket past 60 days: nothing to tell
    }
    return cols;
}

// The item's amount older than 60 days. With old buckets, it is their sum clamped to 0..amount.
// Otherwise it is the amount minus the 30- and 45-day columns, floored at 0; for example, 100 − 40
// − 25 gives 35.
double over60_of(const Row& row, double amount, const AgingCols& cols) {
    // A column index that is negative or beyond the row reads as 0.
    auto bucket = [&](int c) {
        return c >= 0 && static_cast<std::size_t>(c) < row.size() ? rk::num(row[static_cast<std::size_t>(c)]) : 0.0;
    };
    if (!cols.old.empty()) {
        double old = 0;
        for (int c : cols.old) {
            old += bucket(c);
        }
        return std::max(0.0, std::min(old, amount));
    }
    return std::max(0.0, amount - bucket(cols.c30) - bucket(cols.c45));
}

Stock items(const std::vector<Row>& rows, const recognition::MappingResult& res) {
    Stock stock;
    const AgingCols cols = _aging_cols(rows, res.header_row);
    stock.aging = cols.any();
    // Without a mapped amount, the column whose composed header names the stock amount.
    int amount_col = -1;
    // This runs only when inv_amount is not mapped. The keys are tried in order and the first
    // column found wins; headers naming buckets or a unit price are skipped.
    if (res.find("inv_amount") == nullptr) {
        const std::vector<std::string> hdr = header_texts(rows, res);
        for (std::string_view k : {"库存金额", "结存金额", "期末金额", "金额"}) {
            if (amount_col < 0) {
                amount_col = find_header(hdr, {k}, {"以内", "以上", "天", "单价"});
            }
        }
    }
    stock.amounts = res.find("inv_qty") == nullptr || res.find("inv_amount") != nullptr ||
                    res.find("inv_cost") != nullptr || amount_col >= 0;
    const int model_col = model_column(header_texts(rows, res));
    // A stock count (账面数量, 实盘数量, 盈亏数量): the stock is what was counted.
    const int counted_col = find_header(header_texts(rows, res), {"实盘数量", "实存数量", "盘点数量", "实盘数"});
    // A counted-quantity column, when present, takes the place of the mapped inv_qty.
    auto qty_of = [&](const recognition::Record& r) {
        return counted_col >= 0 && r.row != nullptr ? rk::num(cell_at(*r.row, counted_col)) : rk::num(r.get("inv_qty"));
    };
    std::vector<std::string> models;
    const std::vector<recognition::Record> recs = recognition::records(rows, res);
    for (std::size_t i = 0; i < recs.size(); ++i) {
        const recognition::Record& r = recs[i];
        std::string name = cell_str(r.get("inv_product"));
        double amt = amount_col >= 0 && r.row != nullptr ? rk::num(cell_at(*r.row, amount_col)) : rk::num(r.get("inv_amount"));
        // A zero amount falls back to quantity times unit cost.
        if (amt == 0) {
            amt = qty_of(r) * rk::num(r.get("inv_cost"));
        }
        // Rows without a name are skipped, and so are rows with a zero amount, or a zero quantity
        // on a quantity-only list.
        if (name.empty() || (stock.amounts ? amt == 0 : qty_of(r) == 0)) {
            continue;
        }
        Item item{name, amt, qty_of(r), 0};
        // The record's own sheet row, so that a blank row never shifts the buckets onto another item.
        if (stock.aging && r.row != nullptr) {
            item.over60 = over60_of(*r.row, amt, cols);
        }
        stock.items.push_back(std::move(item));
        // models stays index-aligned with stock.items, so name_apart can pair each item with its
        // model text; the text is empty when there is no model column.
        models.push_back(model_col >= 0 && r.row != nullptr
                             ? cell_str(recognition::as_field("product", cell_at(*r.row, model_col)))
                             : std::string());
    }
    name_apart(stock.items, models);
    return stock;
}

report_kit::Section section(const std::vector<Row>& rows, const recognition::MappingResult& res,
                            const std::string& company) {
    return {TAB, body(rows, res, company)};
}

// The same body as section, placed in a full page whose caption names the company.
std::string build(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company) {
    return report_kit::page("由「" + company + "」库存表本地生成 · 库存库龄视图", body(rows, res, company));
}

}  // namespace suiheng::reports::inventory
