#include "reports/report_bank.h"

#include <algorithm>
#include <cstddef>

#include "reports/cell_truth.h"
#include "reports/report_common.h"

namespace suiheng::reports::bank {
namespace {

namespace rk = suiheng::report_kit;
using recognition::Record;

const char* const NO_COUNTERPARTY = "（未填对方）";
const char* const NO_MONTH = "未知";

// The ten largest entries (stable, so equal amounts keep their order of appearance) as table rows.
std::vector<rk::TableRow> top10(std::vector<std::pair<std::string, double>> items) {
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<rk::TableRow> out;
    for (std::size_t i = 0; i < items.size() && i < 10; ++i) {
        out.push_back({rk::esc(cut(items[i].first, 22)), rk::wan(items[i].second)});
    }
    return out;
}

std::vector<rk::Finding> findings(const Funds& f) {
    std::vector<rk::Finding> out;
    const double net = f.net();
    if (net < 0) {
        out.push_back({"bad", "净流出", "本期净流出 " + rk::wan(-net) + "万，花的比收的多，盯紧后续回款与刚性支出。"});
    } else {
        out.push_back({"good", "净流入", "本期净流入 " + rk::wan(net) + "万，现金在积累。"});
    }

    if (!f.cp_in.empty()) {
        const auto* top = &f.cp_in.front();
        for (const auto& e : f.cp_in) {
            if (e.second > top->second) {
                top = &e;
            }
        }
        if (f.in != 0 && top->second > f.in * 0.4) {
            out.push_back({"warn", "收款集中",
                           "最大收款来源「" + rk::esc(cut(top->first, 16)) + "」占流入 " +
                               whole(top->second / f.in * 100) + "%，客户过于集中。"});
        }
    }

    if (!f.payments.empty()) {
        const Payment* big = &f.payments.front();
        for (const Payment& p : f.payments) {
            if (p.amount > big->amount) {
                big = &p;
            }
        }
        std::string text =
            "最大一笔付款 " + rk::wan(big->amount) + "万 给「" + rk::esc(cut(big->counterparty, 16)) + "」";
        if (is_filled(big->summary)) {
            text += "·" + rk::esc(cut(cell_text(big->summary), 12));
        }
        text += "，确认是否必要。";
        out.push_back({"warn", "最大单笔支出", text});
    }

    // The "未知" month counts: the outflow of undated lines is spread like any other month's.
    const double months = static_cast<double>(std::max<std::size_t>(f.months.size(), 1));
    if (f.ending() != 0 && f.ending() < f.out / months) {
        out.push_back(
            {"warn", "余额偏薄", "期末余额 " + rk::wan(f.ending()) + "万，不足一个月的平均支出，现金垫子偏薄。"});
    }
    return out;
}

std::string body(const std::vector<Row>& rows, const recognition::MappingResult& res) {
    const Funds f = read(rows, res);
    const double net = f.net();

    std::string out = rk::title("资金概览", std::to_string(f.n) + " 笔 · 期初余额 " + rk::wan(f.opening()) +
                                                "万 → 期末 " + rk::wan(f.ending()) + "万");
    out += rk::kpi_row({
        {"期间流入", rk::wan(f.in), "万元", "good"},
        {"期间流出", rk::wan(f.out), "万元", "bad"},
        {"净现金流", rk::wan(net), "万元", net >= 0 ? "good" : "bad"},
        {"期末余额", rk::wan(f.ending()), "万元", "blue"},
    });
    out += rk::title("资金体检结论 · 老板必看");
    out += rk::alerts(findings(f));

    std::vector<rk::TableRow> monthly;
    for (const auto& [key, m] : f.months) {
        monthly.push_back({rk::esc(key), rk::wan(m.in), rk::wan(m.out), rk::wan(m.in - m.out)});
    }
    out += rk::title("月度现金流", "（万元）");
    out += rk::table({"月份", "流入", "流出", "净额"}, monthly);

    out += "<div class=\"two\"><div>";
    out += rk::title("收款来源 TOP10（谁把钱打给你）");
    out += rk::table({"对方", "收款(万元)"}, top10(f.cp_in));
    out += "</div><div>";
    out += rk::title("付款去向 TOP10（钱付给了谁）");
    out += rk::table({"对方", "付款(万元)"}, top10(f.cp_out));
    out += "</div></div>";
    return out;
}

}  // namespace

Funds read(const std::vector<Row>& rows, const recognition::MappingResult& res) {
    Funds f;
    OrderedGroups<MonthFlow> months;
    OrderedGroups<double> cp_in;
    OrderedGroups<double> cp_out;
    for (const Record& r : recognition::records(rows, res)) {
        ++f.n;
        const double in = rk::num(r.get("credit"));
        const double out = rk::num(r.get("debit"));
        f.in += in;
        f.out += out;
        MonthFlow& m = months.at(rk::month(r.get("bank_date")).value_or(NO_MONTH));
        m.in += in;
        m.out += out;

        std::string who = cell_str(r.get("counterparty"));
        if (who.empty()) {
            who = NO_COUNTERPARTY;
        }
        if (in != 0) {
            cp_in.at(who) += in;
        }
        if (out != 0) {
            cp_out.at(who) += out;
            f.payments.push_back({out, who, r.get("summary")});
        }
        const Cell& bal = r.get("balance");
        if (!bal.is_empty()) {
            f.balances.push_back(rk::num(bal));
        }
    }
    f.months = std::move(months.items);
    f.cp_in = std::move(cp_in.items);
    f.cp_out = std::move(cp_out.items);
    return f;
}

report_kit::Section section(const std::vector<Row>& rows, const recognition::MappingResult& res,
                            const std::string& company) {
    return {TAB, body(rows, res)};
}

std::string build(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company) {
    return report_kit::page("由「" + company + "」银行流水本地生成 · 资金链视图", body(rows, res));
}

}  // namespace suiheng::reports::bank
