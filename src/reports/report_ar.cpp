/*
 * Turns a receivables aging sheet into per-customer risk figures and renders them as HTML.
 * aggregate locates the columns and, when there are no overdue columns, estimates overdue from
 * aging buckets found by bucket_start. It groups record rows by customer in order of first
 * appearance and collapses each customer's overdue values with merge before giving a level. body
 * calls aggregate, sorts customers by overdue-21 and then overdue, and builds the KPIs, findings,
 * donut and table. section and build both wrap body, so each call reads the rows afresh.
 */
#include "reports/report_ar.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "recognition/header.h"
#include "reports/report_common.h"

namespace suiheng::reports::ar {
namespace {

namespace rk = suiheng::report_kit;

// Per-customer accumulator: bal sums every line, while overdue values and invoice identities are
// kept per line so merge can later decide which ones repeat; cr and tm keep the largest value
// seen.
struct Group {
    double bal = 0;
    std::vector<double> ov;
    std::vector<double> o21;
    std::vector<std::string> ids;  // each line's invoice identity; empty without identity columns
    double cr = 0;
    long long tm = 0;
};

// An aging sheet repeats a customer-level total on each of the customer's lines: equal values are
// taken once; differing values are line-level amounts and are summed. When the lines carry an
// invoice identity (number or date), only a line repeating an earlier line's invoice and value is
// the same amount again: separate invoices of equal amounts are summed.
double merge(const std::vector<double>& values, const std::vector<std::string>& ids) {
    // With identities, a line is dropped only when an earlier line has the same identity and the
    // same value: ids A, A, B with values 500, 500, 500 give 500 + 0 + 500 = 1000.
    if (!ids.empty()) {
        double sum = 0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            bool repeated = false;
            for (std::size_t j = 0; j < i && !repeated; ++j) {
                repeated = ids[j] == ids[i] && values[j] == values[i];
            }
            sum += repeated ? 0 : values[i];
        }
        return sum;
    }
    if (values.empty()) {
        return 0;
    }
    // Without identities, 500, 500, 500 is one repeated total and gives 500, while 200, 300 differ
    // and give their sum of 500.
    bool same = std::all_of(values.begin(), values.end(), [&](double v) { return v == values.front(); });
    if (same) {
        return values.front();
    }
    double sum = 0;
    for (double v : values) {
        sum += v;
    }
    return sum;
}

// The first day of age an aging bucket holds: "30天以内" 0, "31-60天" 31, "180天以上" 180,
// "1-2年" 365, "3-6个月" 90; nullopt when the header names no bucket.
std::optional<int> bucket_start(const std::string& header) {
    // Headers about overdue, credit or occurrence counts are refused even when _is_aging_bucket
    // accepts them, so they never feed the estimate.
    if (!recognition::_is_aging_bucket(header) || contains(header, "超期") || contains(header, "逾期") ||
        contains(header, "信用") || contains(header, "授信") || contains(header, "次")) {
        return std::nullopt;
    }
    std::size_t i = header.find_first_of("0123456789");
    if (i == std::string::npos) {
        return std::nullopt;
    }
    long n = 0;
    // The first digit run is the bucket's start; the cap keeps n from overflowing on a long digit
    // string.
    while (i < header.size() && header[i] >= '0' && header[i] <= '9' && n < 100000) {
        n = n * 10 + (header[i] - '0');
        ++i;
    }
    // An upper bound with no range marks the youngest bucket: "30天以内" starts at day 0, while
    // "31-60天" keeps 31.
    const bool upto = (contains(header, "以内") || contains(header, "以下")) && header.find('-') == std::string::npos;
    if (upto) {
        return 0;
    }
    const std::string rest = header.substr(i);
    const std::size_t year = rest.find("年");
    const std::size_t month = rest.find("月");
    int per = 1;
    // The unit is whichever of 年 or 月 comes first after the number, else days: "1-2年" gives 1 ×
    // 365 = 365, "3-6个月" gives 3 × 30 = 90, "180天以上" gives 180.
    if (year != std::string::npos && (month == std::string::npos || year < month)) {
        per = 365;
    } else if (month != std::string::npos) {
        per = 30;
    }
    return static_cast<int>(n) * per;
}

std::string level_html(const std::string& lvl) {
    const char* colour = lvl == "高危" ? "var(--bad)" : lvl == "关注" ? "var(--warn)" : "var(--good)";
    return std::string("<b style=\"color:") + colour + "\">" + lvl + "</b>";
}

std::string body(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company) {
    Aggregate a = aggregate(rows, res);
    std::vector<Risk> sorted = a.risk;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Risk& x, const Risk& y) { return x.o21 * 1000000.0 + x.ov > y.o21 * 1000000.0 + y.ov; });
    // These point into sorted, which is not changed afterwards, so they stay valid and in sorted
    // order.
    std::vector<const Risk*> high;
    std::vector<const Risk*> over_limit;
    for (const Risk& r : sorted) {
        if (r.lvl == "高危") {
            high.push_back(&r);
        }
        if (r.ol) {
            over_limit.push_back(&r);
        }
    }

    std::string kpis = rk::kpi_row({
        {"应收总额", rk::wan(a.total), "万元", "blue"},
        {"超期总额", rk::wan(a.over), "万元", "bad"},
        {"21天以上超期", rk::wan(a.od21), "万元", "bad"},
        {"高危客户", high.size(), "家", "bad"},
    });

    std::vector<rk::Finding> findings;
    if (!high.empty()) {
        const Risk& r = *high.front();
        std::string text = rk::esc(cut(r.name, 18)) + " 欠 " + rk::wan_text(r.bal) + "，其中超期 " + rk::wan_text(r.ov);
        if (r.ol) {
            text += "，已超授信";
        }
        if (r.tm != 0) {
            text += "，近一年超期 " + std::to_string(r.tm) + " 次";
        }
        text += "，建议停货+催收。";
        findings.push_back({"bad", "头号坏账", text});
    }
    if (!over_limit.empty()) {
        std::string text = std::to_string(over_limit.size()) + " 家客户欠款已超过授信额度仍在发货：";
        // Only the first three over-limit customers are named, but the count covers all of them.
        for (std::size_t i = 0; i < over_limit.size() && i < 3; ++i) {
            const Risk& r = *over_limit[i];
            if (i > 0) {
                text += "、";
            }
            text += rk::esc(cut(r.name, 12)) + "(欠" + rk::wan_text(r.bal) + "&gt;授信" + rk::wan_text(r.cr) + ")";
        }
        text += "，建议系统硬卡点。";
        findings.push_back({"bad", "超授信交易", text});
    }
    // Raised when overdue exceeds 30% of receivables; a zero total raises nothing.
    if (a.total != 0 && a.over > a.total * 0.3) {
        findings.push_back(
            {"warn", "超期占比高",
             "超期 " + rk::wan_text(a.over) + "，占应收 " + rk::share(a.over, a.total) + "，回款拖累现金，加快催收。"});
    }

    // Balances per level, for the donut.
    const char* levels[3] = {"高危", "关注", "正常"};
    const char* colours[3] = {"var(--bad)", "var(--warn)", "var(--good)"};
    std::vector<rk::DonutSeg> segs;
    for (int k = 0; k < 3; ++k) {
        int count = 0;
        double sum = 0;
        // The donut walks a.risk rather than sorted, which gives the same sums; every level gets a
        // segment, even one with no customers.
        for (const Risk& r : a.risk) {
            if (r.lvl == levels[k]) {
                ++count;
                sum += r.bal;
            }
        }
        segs.push_back(
            {sum, colours[k], std::string(levels[k]) + " " + std::to_string(count) + "家 · " + rk::wan_text(sum)});
    }

    std::vector<rk::TableRow> table_rows;
    // At most the first 30 customers of sorted are shown, and the credit cell is marked when the
    // balance is above the limit.
    for (std::size_t i = 0; i < sorted.size() && i < 30; ++i) {
        const Risk& r = sorted[i];
        table_rows.push_back({rk::esc(cut(r.name, 22)), rk::wan(r.bal), rk::wan(r.ov), rk::wan(r.o21),
                              rk::wan(r.cr) + (r.ol ? "⚠" : ""), static_cast<long long>(r.tm), level_html(r.lvl)});
    }

    std::string out = rk::title("应收坏账风险", rk::esc(company) + " · " + std::to_string(a.risk.size()) +
                                                    " 家客户 · 超期 " + rk::wan_text(a.over));
    out += kpis;
    if (a.from_buckets) {
        out += rk::note(
            "表中只有账龄段、没有超期列：按常见的月结 30 天估算，账龄 30 天以上的计为超期，其中 60 天以上的账龄段计为超期 "
            "21 天以上（31-60天 不算）；实际账期不同时请以合同为准。");
    }
    out += rk::title("应收体检结论 · 老板必看");
    out += rk::alerts(findings);
    out += rk::title("应收风险分布", "（按账户余额）");
    out += rk::donut(segs);
    out += rk::title("坏账风险名单 TOP30", "（按21天以上超期排序 · 点表头可排序）");
    out += rk::table(
        {{"客户", rk::Sortable::No}, "账户余额", "超期", "21天+", "授信额度", "超期次", {"评级", rk::Sortable::No}},
        table_rows);
    return out;
}

}  // namespace

Aggregate aggregate(const std::vector<Row>& rows, const recognition::MappingResult& res) {
    // Without a customer mapping, the first column is read as the name; a negative index for the
    // others means the sheet lacks that column, as the checks below assume.
    const int c_customer = res.find("customer") != nullptr ? res.col("customer") : 0;
    const int c_balance = res.col("balance");
    const int c_overdue = res.col("overdue");
    const int c_o21 = res.col("overdue21");
    const int c_credit = res.col("credit");
    const int c_times = res.col("times");
    // Invoice identity: a document number or a document date, read by the composed header.
    const std::vector<std::string> headers = header_texts(rows, res);
    const int c_no = find_header(headers, {"发票号", "发票代码", "单据号", "单据编号", "单号", "凭证号", "订单号", "合同号"});
    int c_date = -1;
    // Date keywords are tried one at a time in this order, so an earlier keyword wins over a later
    // one wherever their columns lie.
    for (std::string_view k : {"开票日期", "发票日期", "单据日期", "业务日期", "日期"}) {
        if (c_date < 0) {
            c_date = find_header(headers, {k}, {"到期"});
        }
    }
    const bool identified = c_no >= 0 || c_date >= 0;
    // Aging buckets stand in for overdue columns the sheet does not have.
    std::vector<std::pair<std::size_t, int>> buckets;  // column, first day of age
    // Buckets are used only when neither overdue column was found. The balance column is skipped
    // so it is never taken for a bucket, and fewer than two buckets are dropped.
    if (c_overdue < 0 && c_o21 < 0) {
        for (std::size_t c = 0; c < headers.size(); ++c) {
            if (static_cast<int>(c) == c_balance) {
                continue;
            }
            if (std::optional<int> start = bucket_start(headers[c])) {
                buckets.emplace_back(c, *start);
            }
        }
        if (buckets.size() < 2) {
            buckets.clear();
        }
    }

    OrderedGroups<Group> groups;
    for (std::size_t r : record_rows(rows, res)) {
        const Row& row = rows[r];
        std::string name = cell_str(cell_at(row, c_customer));
        double bal = rk::num(cell_at(row, c_balance));
        double ov = rk::num(cell_at(row, c_overdue));
        double o21 = rk::num(cell_at(row, c_o21));
        if (!buckets.empty()) {
            double all = 0;
            for (const auto& [col, start] : buckets) {
                const double v = rk::num(cell_at(row, static_cast<int>(col)));
                all += v;
                // A bucket starting at day 30 or later counts as overdue, and one starting at day
                // 51 or later as overdue more than 21 days. So 31-60天 (31) adds to ov only, 61-90天
                // (61) adds to both, and 30天以内 (0) adds to neither.
                ov += start >= 30 ? v : 0.0;
                o21 += start >= 51 ? v : 0.0;
            }
            // The sum of all buckets stands in for the balance only when there is no balance
            // column.
            if (c_balance < 0) {
                bal = all;
            }
        }
        double cr = rk::num(cell_at(row, c_credit));
        double t = std::trunc(rk::num(cell_at(row, c_times)));
        // The count is truncated and range-checked before the cast, so a huge or non-finite value
        // becomes 0 instead of overflowing long long.
        long long tm = std::isfinite(t) && std::abs(t) < 9e18 ? static_cast<long long>(t) : 0;
        // A row with no name, no balance and no overdue is skipped; a row with amounts but no name
        // is grouped under （未填）.
        if (name.empty() && bal == 0 && ov == 0) {
            continue;
        }
        std::string key = name.empty() ? "（未填）" : name;
        Group& g = groups.at(key);
        g.bal += bal;
        g.ov.push_back(ov);
        g.o21.push_back(o21);
        if (identified) {
            // The separator keeps number and date apart, so number 12 with date 3 differs from
            // number 1 with date 23.
            g.ids.push_back(cell_str(cell_at(row, c_no)) + '\x1f' + cell_str(cell_at(row, c_date)));
        }
        g.cr = std::max(g.cr, cr);
        g.tm = std::max(g.tm, tm);
    }

    Aggregate a;
    a.from_buckets = !buckets.empty();
    for (auto& [name, g] : groups.items) {
        Risk r;
        r.name = name;
        r.ov = merge(g.ov, g.ids);
        r.o21 = merge(g.o21, g.ids);
        // Overdue totals are added before the balance is clamped and do not depend on it.
        a.over += r.ov;
        a.od21 += r.o21;
        r.bal = g.bal;
        // A negative balance is an advance: its size goes to prepay, and the customer's balance
        // counts as 0 toward total and in the over-limit test.
        if (r.bal < 0) {
            a.prepay += -r.bal;
            r.bal = 0;
        }
        a.total += r.bal;
        r.cr = g.cr;
        r.tm = g.tm;
        r.ol = r.cr > 0 && r.bal > r.cr;
        // Levels are checked in order. 高危 takes overdue-21 above HIGH_RISK_O21, an over-limit
        // balance or 20+ occurrences; 关注 takes any overdue or 5+ occurrences; anything else is 正常.
        // With ov 0 and tm 5, a customer is 关注.
        if (r.o21 > HIGH_RISK_O21 || r.ol || r.tm >= 20) {
            r.lvl = "高危";
        } else if (r.ov > 0 || r.tm >= 5) {
            r.lvl = "关注";
        } else {
            r.lvl = "正常";
        }
        a.risk.push_back(std::move(r));
    }
    return a;
}

report_kit::Section section(const std::vector<Row>& rows, const recognition::MappingResult& res,
                            const std::string& company) {
    return {TAB, body(rows, res, company)};
}

std::string build(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company) {
    return report_kit::page("由「" + company + "」应收账龄本地生成 · 坏账风险视图", body(rows, res, company));
}

}  // namespace suiheng::reports::ar
