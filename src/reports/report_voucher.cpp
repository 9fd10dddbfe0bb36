/*
 * Checks a voucher journal (序时簿). `_columns` finds each role's column by its mapping or a header
 * keyword. `entries` reads every line that has an amount while carrying date, number, preparer,
 * word and period down from earlier lines, and `vouchers` sums those entries per period and
 * number. `totals` and `findings` derive the debit and credit totals, the debit by account class
 * and by month, the lines per preparer, and the warnings. `body` lays these out as cards, alerts,
 * a class ranking, a month table and the 15 largest vouchers, and `section` and `build` wrap that
 * body as a tab or a page.
 */
#include "reports/report_voucher.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <tuple>

#include "base/utf8.h"
#include "recognition/cleaning.h"
#include "recognition/mapper.h"
#include "reports/report_common.h"

namespace suiheng::reports::voucher {
namespace {

namespace rk = suiheng::report_kit;

// This number is given to entries without one, so they still group into one voucher per period.
const char* const NO_NUMBER = "(无号)";

// The mapped column of `field`, else the first header holding one of `keywords`, else −1.
int role(const std::vector<std::string>& headers, const recognition::MappingResult& res, const char* field,
         std::initializer_list<const char*> keywords) {
    // A mapped field wins outright. Otherwise headers are scanned left to right, so the leftmost
    // header holding any keyword is returned.
    if (field != nullptr && res.find(field) != nullptr) {
        return res.col(field);
    }
    for (std::size_t i = 0; i < headers.size(); ++i) {
        for (const char* k : keywords) {
            if (contains(headers[i], k)) {
                return static_cast<int>(i);
            }
        }
    }
    return -1;
}

// Replaces the whole report when the journal cannot be read.
std::string warning(const char* text) {
    return rk::alerts({{"warn", "没读到分录", text}});
}

// A voucher as the page names it: its number, with its period in front when the journal has several.
std::string label(const Voucher& v, bool with_period) {
    // Example: period 03 with number 记-5 is shown as 03 记-5. A single-period journal shows just
    // 记-5.
    return with_period && !v.period.empty() ? rk::esc(v.period) + " " + rk::esc(v.no) : rk::esc(v.no);
}

std::string num_span(const std::string& text) {
    return "<span class=\"num\">" + text + "</span>";
}

// Aggregates of a journal's entries.
struct Totals {
    std::vector<Voucher> vouchers;
    double dr = 0;
    double cr = 0;
    std::vector<std::pair<std::string, double>> classes;      // debit by class, first appearance
    std::vector<std::pair<std::string, std::size_t>> makers;  // lines by preparer, first appearance
    std::map<std::string, double> months;                     // debit by month, ascending
    std::size_t periods = 0;                                  // distinct voucher periods
};

Totals totals(const std::vector<Entry>& es) {
    Totals t;
    t.vouchers = vouchers(es);
    std::set<std::string> periods;
    for (const Voucher& v : t.vouchers) {
        // Entries without a period column take their month as the period (see entries), so a
        // journal spanning months counts several periods.
        periods.insert(v.period);
    }
    t.periods = periods.size();
    OrderedGroups<double> classes;
    OrderedGroups<std::size_t> makers;
    for (const Entry& e : es) {
        t.dr += e.dr;
        t.cr += e.cr;
        const auto [code, name] = _subj_name(e.sub);
        // Classes sum the debit only. A credit-only line adds 0 but still creates its class, in
        // order of first appearance.
        classes.at(_big_class(code, name)) += e.dr;
        // Lines without a preparer are not counted, so one entry in makers means exactly one named
        // preparer.
        if (!e.by.empty()) {
            ++makers.at(e.by);
        }
        // Only entries whose date yields a month feed the month table and the 覆盖月份 card.
        if (auto m = rk::month(e.date)) {
            t.months[*m] += e.dr;
        }
    }
    t.classes = std::move(classes.items);
    t.makers = std::move(makers.items);
    return t;
}

std::vector<rk::Finding> findings(const Totals& t) {
    std::vector<rk::Finding> out;
    const double diff = std::abs(t.dr - t.cr);
    // A total difference of up to 1 yuan counts as balanced, while a single voucher below is held
    // to 0.01.
    if (diff > 1) {
        out.push_back({"bad", "借贷总额不平",
                       "借方合计 " + rk::wan_text(t.dr) + "，贷方合计 " + rk::wan_text(t.cr) + "，差 " + rk::wan_text(diff) +
                           "。正常账套应完全相等，请让会计核对。"});
    } else {
        out.push_back({"good", "借贷总额平衡", "借贷各 " + rk::wan_text(t.dr) + "，完全相等。"});
    }

    std::vector<const Voucher*> unbalanced;
    for (const Voucher& v : t.vouchers) {
        if (std::abs(v.dr - v.cr) > 0.01) {
            unbalanced.push_back(&v);
        }
    }
    if (!unbalanced.empty()) {
        std::string text = "凭证号：";
        // At most six voucher labels are listed, and an ellipsis marks the rest.
        for (std::size_t i = 0; i < unbalanced.size() && i < 6; ++i) {
            text += (i > 0 ? "、" : "") + label(*unbalanced[i], t.periods > 1);
        }
        if (unbalanced.size() > 6) {
            text += "…";
        }
        text += "。单张凭证借贷必须相等，不平通常是漏行或串行。";
        out.push_back({"bad", std::to_string(unbalanced.size()) + " 张凭证单张不平", text});
    }

    if (t.makers.size() == 1) {
        const auto& [name, lines] = t.makers.front();
        out.push_back(
            {"warn", "全部由一人记账",
             rk::esc(name) + " 一人制单 " + std::to_string(lines) + " 行。缺少复核环节，建议至少做到制单与审核分离。"});
    }

    std::vector<double> debits;
    for (const Voucher& v : t.vouchers) {
        debits.push_back(v.dr);
    }
    std::sort(debits.begin(), debits.end(), std::greater<>());
    // Needs at least ten vouchers. With ten debits sorted in descending order, index 5 is the
    // lower middle value. A largest voucher of 60万 against a median of 1万 exceeds 50 times and
    // reports 60 倍.
    if (debits.size() >= 10 && debits.front() > 0) {
        // The lower middle value for an even count: one giant voucher must not drag the yardstick up.
        const double median = debits[debits.size() / 2];
        const double largest = debits.front();
        if (median > 0 && largest > median * 50) {
            out.push_back({"warn", "存在异常大额凭证",
                           "最大一张 " + rk::wan_text(largest) + "，是中位数（" + rk::wan_text(median) + "）的 " +
                               rk::fixed(largest / median, 0) + " 倍。建议单独核对这几张的原始单据。"});
        }
    }
    return out;
}

std::string body(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company) {
    const JournalColumns c = _columns(rows, res);
    // Repeats the test that makes entries return nothing, so this case gets its own message
    // instead of the no-amount one.
    if (c.subject < 0 || (c.debit < 0 && c.credit < 0)) {
        return warning("这份序时簿缺少「科目」或「借贷金额」列，暂时无法体检。");
    }
    const std::vector<Entry> es = entries(rows, res);
    if (es.empty()) {
        return warning("这份序时簿里没有带金额的行。");
    }
    const Totals t = totals(es);

    std::vector<rk::KpiCard> cards = {
        {"凭证张数", t.vouchers.size(), "张", "blue"},
        {"分录行数", es.size(), "行", "ink"},
        {"借方合计", rk::wan(t.dr), "万元", "ink"},
        {"贷方合计", rk::wan(t.cr), "万元", "ink"},
    };
    if (!t.months.empty()) {
        cards.push_back({"覆盖月份", t.months.size(), "个月", "ink"});
    }

    std::string out =
        rk::title("账务体检", rk::esc(company) + " · " + rk::fmt0(static_cast<double>(t.vouchers.size())) +
                                  " 张凭证 · 金额单位万元");
    out += rk::kpi_row(cards);
    out += rk::title("老板必看的结论");
    out += rk::alerts(findings(t));

    // The ranking is drawn only when some class has a non-zero debit. Each bar is rounded to one
    // decimal of 万.
    if (std::any_of(t.classes.begin(), t.classes.end(), [](const auto& e) { return e.second != 0; })) {
        auto classes = t.classes;
        std::stable_sort(classes.begin(), classes.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        std::vector<rk::RankItem> bars;
        for (std::size_t i = 0; i < classes.size() && i < 12; ++i) {
            bars.push_back({classes[i].first, round1(classes[i].second / 10000.0), "#2e5496"});
        }
        out += rk::title("钱都记在哪些科目", "按借方发生额");
        out += rk::rank(bars, "万");
    }

    if (!t.months.empty()) {
        std::vector<rk::TableRow> month_rows;
        for (const auto& [key, dr] : t.months) {
            month_rows.push_back({rk::esc(key), num_span(rk::wan(dr))});
        }
        out += rk::title("各月记账金额");
        out += rk::table({"月份", "借方发生额(万元)"}, month_rows);
    }

    std::vector<const Voucher*> biggest;
    for (const Voucher& v : t.vouchers) {
        biggest.push_back(&v);
    }
    // Vouchers are ranked by debit, and stable_sort keeps journal order among equal amounts.
    std::stable_sort(biggest.begin(), biggest.end(), [](const Voucher* a, const Voucher* b) { return a->dr > b->dr; });
    std::vector<rk::TableRow> top_rows;
    for (std::size_t i = 0; i < biggest.size() && i < 15; ++i) {
        const Voucher& v = *biggest[i];
        top_rows.push_back(
            {label(v, t.periods > 1), rk::esc(v.date), v.by.empty() ? std::string("—") : rk::esc(v.by), num_span(rk::wan(v.dr))});
    }
    out += rk::title("金额最大的凭证 TOP15");
    out += rk::table({"凭证号", "日期", "制单人", "借方(万元)"}, top_rows);
    out += rk::note(
        "说明：一张凭证多行时，日期/凭证号只在首行出现，此处已向下填充后再按凭证聚合。科目大类按国标编码首位归类"
        "（1 资产 / 2 负债 / 5 成本 / 6 损益）。");
    return out;
}

}  // namespace

std::pair<std::string, std::string> _subj_name(std::string_view subject) {
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < subject.size()) {
        std::size_t next = i;
        // Counts the leading decimal characters one UTF-8 character at a time, so i stays on a
        // character boundary.
        if (!recognition::is_decimal_digit(utf8_next(subject, next))) {
            break;
        }
        i = next;
        ++digits;
    }
    std::string code;
    std::string_view name = subject;
    // A code needs at least four digits. For 1405001 库存商品-甲 the code is 1405001 and the name 库存商品.
    // For 101 现金 the code stays empty and the name is the whole text.
    if (digits >= 4) {
        code = std::string(subject.substr(0, i));
        std::string_view rest = recognition::trim_white(subject.substr(i));
        if (!rest.empty()) {
            name = rest;
        }
    }
    // The name is cut at the first '-', which drops any hyphenated sub-account text.
    name = name.substr(0, name.find('-'));
    return {code, std::string(recognition::trim_white(name))};
}

std::string _big_class(std::string_view code, std::string_view name) {
    // Prefix hints are tried before the class table, so a hinted prefix overrides its first
    // digit's class.
    for (const auto& [prefix, label] : SUBJ_HINT_) {
        if (code.starts_with(prefix)) {
            return std::string(label);
        }
    }
    for (const auto& [digit, label] : CLASS_) {
        if (code.starts_with(digit)) {
            return std::string(label);
        }
    }
    // Without a code match, the subject's own name becomes its class, and 其他 when that name is
    // empty.
    return name.empty() ? std::string("其他") : std::string(name);
}

JournalColumns _columns(const std::vector<Row>& rows, const recognition::MappingResult& res) {
    std::vector<std::string> headers = header_texts(rows, res);
    for (std::string& h : headers) {
        // Squeezed headers let spaced labels such as 凭 证 号 match the keywords and the exact tests
        // below.
        h = squeeze(h);
    }
    JournalColumns c;
    c.date = role(headers, res, "voucher_date", {"日期"});
    c.no = role(headers, res, "voucher_no", {"凭证号", "凭证字"});
    c.summary = role(headers, res, "summary", {"摘要"});
    c.subject = role(headers, res, "subject", {"科目"});
    c.debit = role(headers, res, "debit_amt", {"借方"});
    c.credit = role(headers, res, "credit_amt", {"贷方"});
    // No mapped field exists for the preparer, so only the keywords find it.
    c.preparer = role(headers, res, nullptr, {"制单", "录入"});
    // A word column of its own: headed 凭证字 or 字, never the combined 凭证字号.
    for (std::size_t i = 0; i < headers.size() && c.word < 0; ++i) {
        // The column already taken as the voucher number is never reused as the word column.
        if (static_cast<int>(i) != c.no && (headers[i] == "凭证字" || headers[i] == "字" || headers[i] == "凭证类别" ||
                                            headers[i] == "凭证类型")) {
            c.word = static_cast<int>(i);
        }
    }
    for (std::size_t i = 0; i < headers.size() && c.period < 0; ++i) {
        // The period column is any header containing 期间, or exactly 月, 月份 or 会计月份, and the
        // leftmost one wins.
        if (contains(headers[i], "期间") || headers[i] == "月" || headers[i] == "月份" || headers[i] == "会计月份") {
            c.period = static_cast<int>(i);
        }
    }
    return c;
}

std::vector<Entry> entries(const std::vector<Row>& rows, const recognition::MappingResult& res) {
    const JournalColumns c = _columns(rows, res);
    std::vector<Entry> out;
    if (c.subject < 0 || (c.debit < 0 && c.credit < 0)) {
        return out;
    }
    std::string date;
    std::string no;
    std::string by;
    std::string word;
    std::string period;
    std::string month;
    for (std::size_t r : record_rows(rows, res)) {
        const Row& row = rows[r];
        // Carried from every row, skipped ones included: a voucher's first line may carry no amount.
        for (auto [col, carried, field] :
             {std::tuple{c.date, &date, "voucher_date"}, std::tuple{c.no, &no, "voucher_no"},
              std::tuple{c.preparer, &by, ""}, std::tuple{c.word, &word, ""}, std::tuple{c.period, &period, ""}}) {
            std::string v = cell_str(recognition::as_field(field, cell_at(row, col), res.date1904));
            if (!v.empty()) {
                *carried = std::move(v);
            }
        }
        if (c.date >= 0 && !cell_str(cell_at(row, c.date)).empty()) {
            // month follows the last non-empty date cell. When no month can be read from it, month
            // falls back to the carried date text.
            month = rk::month(cell_at(row, c.date)).value_or(date);
        }
        std::string sub = cell_str(cell_at(row, c.subject));
        // Lines without a subject or without any amount are skipped, but only after their carried
        // values were taken.
        if (sub.empty()) {
            continue;
        }
        const double dr = rk::num(cell_at(row, c.debit));
        const double cr = rk::num(cell_at(row, c.credit));
        if (dr == 0 && cr == 0) {
            continue;
        }
        std::string full = no;
        // The word is prefixed unless the number already starts with it. Example: word 记 with
        // number 12 gives 记-12, while number 记-12 stays as it is.
        if (!word.empty() && !no.empty() && !no.starts_with(word)) {
            full = word + "-" + no;
        }
        out.push_back({date, std::move(full), period.empty() ? month : period, by, std::move(sub),
                       cell_str(cell_at(row, c.summary)), dr, cr});
    }
    return out;
}

std::vector<Voucher> vouchers(const std::vector<Entry>& es) {
    OrderedGroups<Voucher> groups;
    for (const Entry& e : es) {
        const std::string no = e.no.empty() ? NO_NUMBER : e.no;
        // The key joins period and number with a unit separator, so the same number in two periods
        // stays two vouchers.
        Voucher& v = groups.at(e.period + '\x1f' + no);
        v.no = no;
        v.period = e.period;
        v.dr += e.dr;
        v.cr += e.cr;
        // A voucher keeps the first non-empty date and preparer among its entries.
        if (v.date.empty()) {
            v.date = e.date;
        }
        if (v.by.empty()) {
            v.by = e.by;
        }
    }
    std::vector<Voucher> out;
    for (auto& [key, v] : groups.items) {
        out.push_back(std::move(v));
    }
    return out;
}

report_kit::Section section(const std::vector<Row>& rows, const recognition::MappingResult& res,
                            const std::string& company) {
    return {TAB, body(rows, res, company)};
}

std::string build(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company) {
    return report_kit::page("由「" + company + "」本地生成 · 账务体检", body(rows, res, company));
}

}  // namespace suiheng::reports::voucher
