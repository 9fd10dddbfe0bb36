/*
 * Reads a payroll sheet into one Person per employee and renders a labour-cost report.
 * _classify_cols sorts header texts into gross, net and deduction total columns, keyword buckets
 * (social insurance, deductions, bonus, allowances) and plain detail columns. people uses that
 * layout to compute each row's gross, net, social, cost and tax, skips total lines, and merges
 * rows of the same ID or name. body adds the people up, sorts them by cost, and emits KPI cards,
 * threshold findings, a cost ranking and a per-person table.
 */
#include "reports/report_payroll.h"

#include <algorithm>
#include <cstddef>

#include "base/utf8.h"
#include "recognition/mapper.h"
#include "reports/report_common.h"

namespace suiheng::reports::payroll {
namespace {

namespace rk = suiheng::report_kit;

// Bucket names; they are also the keys of Columns::buckets that people looks up.
const char* const SOCIAL = "社保公积金";
const char* const BONUS = "奖金绩效";
const char* const ALLOW = "补贴津贴";
const char* const DEDUCT = "扣款";

// `s` without any white space (a header typed as "基 本 工 资" still reads 基本工资).
std::string without_spaces(std::string_view s) {
    // Walks the text one UTF-8 code point at a time and copies the bytes of every non-white one,
    // so multi-byte characters stay whole.
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        const char32_t cp = utf8_next(s, i);
        if (!recognition::is_white(cp)) {
            out.append(s.substr(start, i - start));
        }
    }
    return out;
}

// Sum of the row's numbers in `cols`; columns beyond the row's end are skipped.
double sum_cols(const Row& row, const std::vector<int>& cols) {
    double s = 0;
    for (int c : cols) {
        s += rk::num(cell_at(row, c));
    }
    return s;
}

// Whether a name cell names a total line rather than a person.
bool is_total_name(const std::string& name) {
    // Prefix test on the spaced-out name: "本月合计：" counts as a total line, while a name merely
    // containing 合计 later does not.
    const std::string n = without_spaces(name);
    for (std::string_view w : {"合计", "小计", "总计", "本页合计", "本月合计", "本期合计", "累计", "以下空白"}) {
        if (n.starts_with(w)) {
            return true;
        }
    }
    return false;
}

int name_column(const std::vector<std::string>& headers, const recognition::MappingResult& res) {
    // A mapped emp_name column wins; otherwise the first header containing 姓名; otherwise column 0.
    if (res.find("emp_name") != nullptr) {
        return res.col("emp_name");
    }
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (contains(without_spaces(headers[i]), "姓名")) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

std::string pct1(double part, double whole_amount) {
    return rk::share(part, whole_amount);
}

std::string num_span(double v) {
    return "<span class=\"num\">" + rk::fmt0(v) + "</span>";
}

std::string body(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company) {
    std::vector<Person> ps = people(rows, res);
    // Without any person every later division by n or gross would be meaningless, so the page is
    // just one warning.
    if (ps.empty()) {
        return rk::alerts(
            {{"warn", "没读到人员数据", "这份工资表的结构比较特别，暂时抽不出每个人的金额。可以把文件发给我们适配。"}});
    }

    const std::size_t n = ps.size();
    double gross = 0;
    double social = 0;
    double cost = 0;
    double bonus = 0;
    double net = 0;
    double tax = 0;
    for (const Person& p : ps) {
        gross += p.gross;
        social += p.social;
        cost += p.cost;
        bonus += p.bonus;
        net += p.net;
        tax += p.tax;
    }
    // Stable sort by cost, highest first; equal costs keep sheet order. The ranking bars, the
    // top-3 check and the table all rely on this order.
    std::stable_sort(ps.begin(), ps.end(), [](const Person& a, const Person& b) { return a.cost > b.cost; });

    std::vector<rk::KpiCard> cards = {
        {"在册人数", std::to_string(n), "人", "blue"},
        {"应发合计", rk::wan(gross), "万元", "ink"},
        {"企业总成本", rk::wan(cost), "万元", "warn"},
        {"人均应发", rk::fmt0(gross / static_cast<double>(n)), "元/月", "ink"},
    };
    if (social != 0) {
        cards.push_back({"社保公积金", rk::wan(social), "万元", "ink"});
    }
    // What leaves the bank account, and what is held back from the gross pay for the employees.
    cards.push_back({"实发合计", rk::wan(net), "万元", "ink"});
    // The 0.005 yuan margin keeps float rounding from showing an empty withheld card.
    if (gross - net > 0.005) {
        cards.push_back({"代扣合计", rk::wan(gross - net), "万元", "ink"});
    }
    if (tax != 0) {
        cards.push_back({"代扣个税", rk::fmt0(tax), "元", "ink"});  // often a few hundred yuan: 0.0 万 would hide it
    }

    std::vector<rk::Finding> found;
    // Social-insurance share bands: none → bad, under 8% of gross → warn, else good. Example:
    // gross 100000 and social 6000 → 6% → warn.
    if (gross > 0) {
        if (social == 0) {
            found.push_back(
                {"bad", "没有社保记录",
                 "这份表里没有社保/公积金列。若确实未缴，属于用工合规风险，一旦员工投诉需补缴并可能加收滞纳金。"});
        } else if (social / gross < 0.08) {
            found.push_back({"warn", "社保占比偏低",
                             "社保公积金合计 " + rk::wan_text(social) + "，仅占应发工资 " + pct1(social, gross) +
                                 "。通常企业侧负担在 25%~35% 之间；若按最低基数缴纳，存在补缴风险。"});
        } else {
            found.push_back({"good", "社保占比正常", "社保公积金占应发工资 " + pct1(social, gross) + "。"});
        }
    }
    // n >= 5 guarantees ps[0..2] exist. Example: costs 30k, 25k, 20k out of 120k → 75k > 60k →
    // warning.
    if (n >= 5 && cost > 0) {
        const double top3 = ps[0].cost + ps[1].cost + ps[2].cost;
        if (top3 > cost / 2) {
            found.push_back(
                {"warn", "薪酬高度集中",
                 "成本最高的 3 人占了总人力成本的 " + pct1(top3, cost) + "。核心岗位依赖度高，建议考虑关键人风险。"});
        }
    }
    if (gross > 0 && bonus > gross * 0.4) {
        found.push_back({"warn", "浮动薪酬占比高",
                         "奖金绩效占应发 " + pct1(bonus, gross) +
                             "，固定与浮动比例失衡时，淡季人力成本压不下来、旺季又留不住人。"});
    }

    std::string out = rk::title("人力成本体检", rk::esc(company) + " · " + std::to_string(n) + " 人 · 金额单位元");
    out += rk::kpi_row(cards);
    if (!found.empty()) {
        out += rk::title("老板必看的结论");
        out += rk::alerts(found);
    }

    std::vector<rk::RankItem> bars;
    // At most 12 bars, the costliest people first.
    for (std::size_t i = 0; i < n && i < 12; ++i) {
        bars.push_back({ps[i].name, round_even(ps[i].cost), "#2e5496"});
    }
    out += rk::title("人力成本排行", "按企业总成本（应发 + 社保公积金）");
    out += rk::rank(bars, "元");

    std::vector<rk::TableRow> table_rows;
    for (const Person& p : ps) {
        table_rows.push_back({rk::esc(p.name), num_span(p.gross), num_span(p.bonus), num_span(p.allow),
                              num_span(p.social), num_span(p.deduct), num_span(p.net), num_span(p.cost)});
    }
    out += rk::title("每个人的明细");
    out += rk::table({"姓名", "应发", "奖金绩效", "补贴", "社保公积金", "扣款", "实发", "企业总成本"}, table_rows);
    out += rk::note(
        "口径：应发 = 基本及其他 + 奖金绩效 + 补贴津贴（表中有「应发合计」列时直接取该列，实发同理）；序号、工号、"
        "身份证号、银行账号等编号列不计金额；企业总成本 = 应发 + 社保公积金列合计。若表中社保列记的是"
        "「个人承担部分」，企业实际负担会更高，此处为保守估计。");
    return out;
}

}  // namespace

// Order matters: a header lands in the first bucket with a matching keyword. So "代扣养老保险" is social
// insurance, not a deduction, because SOCIAL is tried before DEDUCT.
const std::vector<Bucket>& BUCKETS_() {
    static const std::vector<Bucket> buckets = {
        {SOCIAL, {"社保", "公积金", "养老", "医疗", "失业", "工伤", "生育", "个人部分", "保险", "劳保"}},
        {DEDUCT, {"扣减", "扣款", "扣除", "代扣", "个税", "所得税", "罚"}},
        {BONUS, {"奖金", "绩效", "提成", "年终"}},
        {ALLOW, {"补贴", "津贴", "话费", "车补", "餐补", "高温", "过节", "卫生", "值班", "加班"}},
    };
    return buckets;
}

const std::vector<std::string_view>& NOT_MONEY_() {
    static const std::vector<std::string_view> words = {"序号", "编号", "工号", "身份证", "证件", "账号", "帐号",
                                                        "卡号", "电话", "手机", "天数", "工时", "工龄", "出勤"};
    return words;
}

namespace {

// Identifiers never hold money; a count of days or hours does not either, unless the header names
// pay for it (出勤工资, 工龄工资).
bool not_money(const std::string& h) {
    // Substring test against this list: the ID words exclude a column outright. The count words
    // (天数, 工时, 工龄, 出勤) exclude it only when no pay marker is present. Example: "出勤天数" is excluded,
    // "出勤工资" is kept because of 资.
    static constexpr std::string_view ID_WORDS = "序号 编号 工号 身份证 证件 账号 帐号 卡号 电话 手机";
    const auto& words = NOT_MONEY_();
    for (std::string_view w : words) {
        if (!contains(h, w)) {
            continue;
        }
        if (contains(ID_WORDS, w)) {
            return true;
        }
        bool pay = false;
        for (std::string_view m : {"资", "费", "扣", "金额", "奖", "补", "薪"}) {
            pay = pay || contains(h, m);
        }
        if (!pay) {
            return true;
        }
    }
    return false;
}

}  // namespace

Columns _classify_cols(const std::vector<std::string>& headers) {
    Columns out;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const std::string h = without_spaces(headers[i]);
        // Every test below runs on the spaceless header.
        if (h.empty() || std::find(NEVER_SUMMED.begin(), NEVER_SUMMED.end(), h) != NEVER_SUMMED.end()) {
            continue;
        }
        if (not_money(h)) {
            continue;
        }
        // Totals stand for their parts: used as they are, never added to a bucket.
        const bool total = contains(h, "合计") || contains(h, "小计") || contains(h, "总计") || contains(h, "总额");
        // Gross is tried first: "应发工资合计" is gross, while "实发工资合计" fails here and becomes net
        // below. Only the first such column is kept; later ones are skipped.
        if (contains(h, "应发") || (total && contains(h, "工资") && !contains(h, "实发") && !contains(h, "扣"))) {
            if (out.gross < 0) {
                out.gross = static_cast<int>(i);
            }
            continue;
        }
        if (contains(h, "实发") || contains(h, "实领") || contains(h, "实付")) {
            if (out.net < 0) {
                out.net = static_cast<int>(i);
            }
            continue;
        }
        // A deductions total such as "扣款合计" becomes the deduct column. Other totals, such as
        // "社保合计", are dropped entirely, so they cannot double-count their parts.
        if (total && (contains(h, "扣") || contains(h, "代缴"))) {
            if (out.deduct < 0) {
                out.deduct = static_cast<int>(i);
            }
            continue;
        }
        if (total) {
            continue;
        }
        const Bucket* home = nullptr;
        for (const Bucket& b : BUCKETS_()) {
            if (std::any_of(b.keywords.begin(), b.keywords.end(), [&](std::string_view k) { return contains(h, k); })) {
                home = &b;
                break;
            }
        }
        if (home != nullptr) {
            out.buckets[std::string(home->name)].push_back(static_cast<int>(i));
        } else {
            // A money column in no bucket counts as basic pay; its spaceless header is kept with
            // it.
            out.detail.emplace_back(static_cast<int>(i), h);
        }
    }
    return out;
}

std::vector<Person> people(const std::vector<Row>& rows, const recognition::MappingResult& res) {
    const std::vector<std::string> headers = header_texts(rows, res);
    const int name_col = name_column(headers, res);
    const Columns cols = _classify_cols(headers);
    std::vector<int> detail;
    for (const auto& [i, h] : cols.detail) {
        if (i != name_col) {
            // The name column is never summed as pay.
            detail.push_back(i);
        }
    }
    // A bucket with no columns yields a shared empty list, so sum_cols gives 0.
    auto bucket = [&](const char* name) -> const std::vector<int>& {
        static const std::vector<int> NONE;
        auto it = cols.buckets.find(name);
        return it == cols.buckets.end() ? NONE : it->second;
    };
    // If individual deduction columns exist, their sum is used and the deductions total column is
    // ignored. Otherwise the total column is used.
    const bool deduct_parts = !bucket(DEDUCT).empty();

    std::vector<int> tax_cols;
    int id_col = -1;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const std::string h = without_spaces(headers[i]);
        const bool total = contains(h, "合计") || contains(h, "小计");
        // Tax columns are collected on their own for the tax card. They can also sit in the DEDUCT
        // bucket, so tax may be part of deduct too.
        if (!total && (contains(h, "个税") || contains(h, "所得税"))) {
            tax_cols.push_back(static_cast<int>(i));
        }
        if (id_col < 0 && (contains(h, "身份证") || contains(h, "证件号") || contains(h, "工号") ||
                           contains(h, "员工编号") || contains(h, "人员编号"))) {
            id_col = static_cast<int>(i);
        }
    }

    std::vector<Person> out;
    if (name_col < 0) {
        return out;
    }
    std::map<std::string, std::size_t> seen;  // person key -> index in out
    for (const recognition::Record& rec : recognition::records(rows, res)) {
        if (rec.row == nullptr) {
            continue;
        }
        const Row& row = *rec.row;
        // Rows too short to reach the name column are skipped.
        if (static_cast<std::size_t>(name_col) >= row.size()) {
            continue;
        }
        Person p;
        p.name = cell_str(row[static_cast<std::size_t>(name_col)]);
        if (p.name.empty() || is_total_name(p.name)) {
            continue;
        }
        const double basic = sum_cols(row, detail);
        p.bonus = sum_cols(row, bucket(BONUS));
        p.allow = sum_cols(row, bucket(ALLOW));
        p.social = sum_cols(row, bucket(SOCIAL));
        p.deduct = deduct_parts ? sum_cols(row, bucket(DEDUCT)) : rk::num(cell_at(row, cols.deduct));
        const double gross_total = rk::num(cell_at(row, cols.gross));
        // A gross total of 0 or a missing column falls back to the parts. Example: detail 5000 +
        // bonus 1000 + allowance 300 = 6300.
        p.gross = cols.gross >= 0 && gross_total != 0 ? gross_total : basic + p.bonus + p.allow;
        p.cost = p.gross + p.social;
        const double net_total = rk::num(cell_at(row, cols.net));
        // Same fallback for net. Example: 6300 − 200 deductions − 600 social = 5500.
        p.net = cols.net >= 0 && net_total != 0 ? net_total : p.gross - p.deduct - p.social;
        p.tax = sum_cols(row, tax_cols);
        // Rows with neither positive gross nor positive social carry no pay and are dropped.
        if (!(p.gross > 0 || p.social > 0)) {
            continue;
        }
        std::string id = id_col >= 0 ? cell_str(cell_at(row, id_col)) : std::string();
        // The ID column wins when filled; otherwise people are matched by name, so two different
        // people with the same name and no ID merge.
        const std::string key = id.empty() ? "名:" + p.name : "号:" + id;
        auto [it, fresh] = seen.emplace(key, out.size());
        if (fresh) {
            out.push_back(std::move(p));
            continue;
        }
        // Paid on a second line (another department, a back payment): the same person.
        Person& q = out[it->second];
        q.gross += p.gross;
        q.net += p.net;
        q.social += p.social;
        q.bonus += p.bonus;
        q.allow += p.allow;
        q.deduct += p.deduct;
        q.tax += p.tax;
        q.cost += p.cost;
    }
    return out;
}

report_kit::Section section(const std::vector<Row>& rows, const recognition::MappingResult& res,
                            const std::string& company) {
    return {TAB, body(rows, res, company)};
}

std::string build(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company) {
    return report_kit::page("由「" + company + "」本地生成 · 人力成本", body(rows, res, company));
}

}  // namespace suiheng::reports::payroll
