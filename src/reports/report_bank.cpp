/*
 * Reads a bank statement or bank journal into fund totals and renders them as HTML. read finds the
 * amount layout with columns and turns each record into a Line dated by day_of. It then puts the
 * lines in date order and decides from the running balance which side is money in. Finally it sums
 * inflow and outflow by month and by counterparty and keeps every payment. body calls read once
 * and builds the overview, KPIs, findings, monthly table, the two TOP10 tables and a note on how
 * the sheet was read.
 */
#include "reports/report_bank.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string_view>

#include "reports/cell_truth.h"
#include "reports/report_common.h"

namespace suiheng::reports::bank {
namespace {

namespace rk = suiheng::report_kit;
using recognition::Record;

// Fallback keys: lines without a counterparty are gathered under one name, and lines whose month
// cannot be read are gathered under 未知.
const char* const NO_COUNTERPARTY = "（未填对方）";
const char* const NO_MONTH = "未知";

// One statement line as read, before it is put in date order.
struct Line {
    Cell date;
    std::optional<double> day;  // days since 1970-01-01 (fraction: time of day), when readable
    double key = 0;             // the sort key: its own day, else the day of the dated line before it
    double dr = 0;              // debit side (借, 支出)
    double cr = 0;              // credit side (贷, 收入)
    std::optional<double> balance;
    std::string who;
    Cell summary;
};

// A day number of a date cell or a date text ("2024-03-05", "2024/3/5 10:20", "2024年3月5日",
// "20240305"); time of day as a fraction, so that lines of one day keep the order of their times.
std::optional<double> day_of(const Cell& c) {
    switch (c.kind()) {
        case CellKind::Date:
            return static_cast<double>(c.date_days());
        case CellKind::DateTime:
            // A DateTime counts microseconds, so dividing by a day's microseconds gives days with
            // the time of day as a fraction.
            return static_cast<double>(c.datetime_micros()) / 86400e6;
        case CellKind::Int:
        case CellKind::Float: {
            // A spreadsheet day number (1900 system).
            const double v = c.kind() == CellKind::Int ? static_cast<double>(c.as_int()) : c.as_double();
            // Serial numbers in (0, 2958466) are shifted from a 1899-12-30 base, so serial 1 is
            // 1899-12-31; other numbers are not dates.
            if (v > 0 && v < 2958466) {
                return v + static_cast<double>(days_from_civil(1899, 12, 30));
            }
            return std::nullopt;
        }
        default:
            break;
    }
    const std::string t = cell_str(c);
    // Digit runs in order: year, month, day, hour, minute, second.
    std::vector<long> parts;
    std::size_t i = 0;
    while (i < t.size() && parts.size() < 6) {
        if (t[i] >= '0' && t[i] <= '9') {
            long v = 0;
            std::size_t n = 0;
            // Each digit run is capped at nine digits, and only the first six runs are kept.
            while (i < t.size() && t[i] >= '0' && t[i] <= '9' && n < 9) {
                v = v * 10 + (t[i] - '0');
                ++i;
                ++n;
            }
            // An eight-digit first run is a compact date: 20240305 becomes 2024, 3, 5, and any
            // later runs are read as the time.
            if (parts.empty() && n == 8) {  // 20240305
                parts = {v / 10000, v / 100 % 100, v % 100};
            } else {
                parts.push_back(v);
            }
        } else {
            ++i;
        }
    }
    // The first three parts must read as year 1000-9999, month 1-12 and day 1-31, otherwise the
    // text is no date.
    if (parts.size() < 3 || parts[0] < 1000 || parts[0] > 9999 || parts[1] < 1 || parts[1] > 12 || parts[2] < 1 ||
        parts[2] > 31) {
        return std::nullopt;
    }
    double day = static_cast<double>(days_from_civil(static_cast<int>(parts[0]), static_cast<unsigned>(parts[1]),
                                                     static_cast<unsigned>(parts[2])));
    const double h = parts.size() > 3 ? static_cast<double>(parts[3]) : 0;
    const double m = parts.size() > 4 ? static_cast<double>(parts[4]) : 0;
    const double sec = parts.size() > 5 ? static_cast<double>(parts[5]) : 0;
    // "2024/3/5 10:20" gives the parts 2024, 3, 5, 10, 20 and adds (10 × 3600 + 20 × 60) / 86400
    // of a day.
    return day + (h * 3600 + m * 60 + sec) / 86400;
}

enum class Side { Debit, Credit, Unknown };

// The side a direction cell names: 借, D, 支, 付, 出 the debit side; 贷, C, 收, 入, 存 the credit side.
Side flag_side(const std::string& text) {
    // Only the start of the squeezed text counts, and debit words are checked first. "借方" and "支出"
    // are debit, "贷" and "收入" credit, a leading "-" debit and a leading "+" credit.
    const std::string t = squeeze(text);
    for (std::string_view w : {"借", "支", "付", "出", "D", "d", "-"}) {
        if (t.starts_with(w)) {
            return Side::Debit;
        }
    }
    for (std::string_view w : {"贷", "收", "入", "存", "C", "c", "+"}) {
        if (t.starts_with(w)) {
            return Side::Credit;
        }
    }
    return Side::Unknown;
}

// Where the amounts stand.
struct Columns {
    // Columns of the chosen layout; those the layout does not use stay -1.
    Layout layout = Layout::None;
    int dr = -1;
    int cr = -1;
    int amount = -1;
    int flag = -1;
    bool dc_words = false;  // the sides are named 借/贷, whose meaning depends on who keeps the book
};

// Layouts are tried in order and the first that fits is returned: a direction column with an
// amount column (Flagged), then debit and credit columns (TwoColumns), then one signed amount
// column (Signed). None is returned when no amount column is found.
Columns columns(const std::vector<Row>& rows, const recognition::MappingResult& res) {
    const std::vector<std::string> h = header_texts(rows, res);
    Columns c;
    auto named_dc = [&](int col) {
        if (col < 0 || static_cast<std::size_t>(col) >= h.size()) {
            return false;
        }
        const std::string t = squeeze(h[static_cast<std::size_t>(col)]);
        return contains(t, "借") || contains(t, "贷");
    };
    // A direction column and one amount column.
    c.flag = find_header(h, {"借贷", "收支", "收/支", "方向", "借/贷", "D/C", "收/付", "借或贷"}, {"金额", "余额"});
    if (c.flag >= 0) {
        // The amount column is the first other column headed 发生额 or 金额 that is not a balance;
        // without one, the direction column is given up and the other layouts are tried.
        for (std::size_t i = 0; i < h.size() && c.amount < 0; ++i) {
            const std::string t = squeeze(h[i]);
            if (static_cast<int>(i) != c.flag && !contains(t, "余额") &&
                (contains(t, "发生额") || contains(t, "金额"))) {
                c.amount = static_cast<int>(i);
            }
        }
        if (c.amount >= 0) {
            c.layout = Layout::Flagged;
            // A flagged layout always counts as naming its sides 借/贷, which lets the title decide
            // the direction when the balance check ties.
            c.dc_words = true;
            return c;
        }
        c.flag = -1;
    }
    // A debit and a credit column, mapped or headed 交易金额(借)/交易金额(贷).
    c.dr = res.col("debit");
    c.cr = res.col("credit");
    // Mapped debit and credit columns take precedence; only a missing one is looked for by a
    // header with 借 or 贷.
    if (c.dr < 0) {
        c.dr = find_header(h, {"借"}, {"贷", "余额"});
    }
    if (c.cr < 0) {
        c.cr = find_header(h, {"贷"}, {"借", "余额"});
    }
    if (c.dr >= 0 && c.cr >= 0 && c.dr != c.cr) {
        c.layout = Layout::TwoColumns;
        c.dc_words = named_dc(c.dr) || named_dc(c.cr);
        return c;
    }
    if (c.dr < 0 && c.cr < 0) {
        c.amount = find_header(h, {"交易金额", "发生额", "金额"}, {"余额"});
    } else {
        // One side only: a general amount column holds signed amounts, a named side stays one side.
        const int only = c.dr >= 0 ? c.dr : c.cr;
        const std::string t = squeeze(h.size() > static_cast<std::size_t>(only) ? h[static_cast<std::size_t>(only)] : "");
        // With one side found, its header decides. A general 交易金额/发生额 header with no side word
        // holds signed amounts; otherwise it stays a two-column layout with the other side left at
        // -1.
        const bool general = (contains(t, "交易金额") || contains(t, "发生额")) && !named_dc(only) &&
                             !contains(t, "收") && !contains(t, "支") && !contains(t, "付");
        if (!general) {
            c.layout = Layout::TwoColumns;
            c.dc_words = named_dc(only);
            return c;
        }
        c.amount = only;
    }
    // The signed layout reads only amount, so the side columns are cleared.
    c.dr = -1;
    c.cr = -1;
    c.layout = c.amount >= 0 ? Layout::Signed : Layout::None;
    return c;
}

// Whether the rows above the header call the sheet the company's own journal.
bool journal_title(const std::vector<Row>& rows, int header_row) {
    // Only rows above the header row are searched, for 日记账 or 银行存款 in any cell.
    for (std::size_t r = 0; r < rows.size() && static_cast<int>(r) < header_row; ++r) {
        for (const Cell& cell : rows[r]) {
            const std::string t = squeeze(cell_str(cell));
            if (contains(t, "日记账") || contains(t, "银行存款")) {
                return true;
            }
        }
    }
    return false;
}

// The ten largest entries (stable, so equal amounts keep their order of appearance) as table rows.
std::vector<rk::TableRow> top10(std::vector<std::pair<std::string, double>> items) {
    // Sorted by amount, largest first; names are cut to 22 characters for the table.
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
    // There is exactly one verdict on the period: no amounts read, net outflow, or else net
    // inflow, which a net of 0 also gets.
    if (!f.flows) {
        out.push_back({"warn", "没读到收支",
                       "这份流水没读到收入或支出金额，收支结论暂不下。请确认导出含借贷或收支金额列。"});
    } else if (net < 0) {
        out.push_back({"bad", "净流出", "本期净流出 " + rk::wan_text(-net) + "，花的比收的多，盯紧后续回款与刚性支出。"});
    } else {
        out.push_back({"good", "净流入", "本期净流入 " + rk::wan_text(net) + "，现金在积累。"});
    }

    if (!f.cp_in.empty()) {
        // The largest inflow source, the first one on ties, raises a warning when it brings more
        // than 40% of all inflow.
        const auto* top = &f.cp_in.front();
        for (const auto& e : f.cp_in) {
            if (e.second > top->second) {
                top = &e;
            }
        }
        if (f.in != 0 && top->second > f.in * 0.4) {
            out.push_back({"warn", "收款集中",
                           "最大收款来源「" + rk::esc(cut(top->first, 16)) + "」占流入 " +
                               rk::share(top->second, f.in) + "，客户过于集中。"});
        }
    }

    if (!f.payments.empty()) {
        // On ties, the first of the equal largest payments is reported; its summary is appended
        // only when filled and not "/".
        const Payment* big = &f.payments.front();
        for (const Payment& p : f.payments) {
            if (p.amount > big->amount) {
                big = &p;
            }
        }
        std::string text =
            "最大一笔付款 " + rk::wan_text(big->amount) + " 给「" + rk::esc(cut(big->counterparty, 16)) + "」";
        if (is_filled(big->summary) && cell_str(big->summary) != "/") {  // payment apps write "/" for none
            text += "·" + rk::esc(cut(cell_text(big->summary), 12));
        }
        text += "，确认是否必要。";
        out.push_back({"warn", "最大单笔支出", text});
    }

    // The "未知" month counts: the outflow of undated lines is spread like any other month's.
    const double months = static_cast<double>(std::max<std::size_t>(f.months.size(), 1));
    // Warns when the ending balance is below the average monthly outflow: 120,000 over 4 months
    // averages 30,000, so an ending of 20,000 is thin. An ending of 0 raises nothing.
    if (f.ending() != 0 && f.ending() < f.out / months) {
        out.push_back(
            {"warn", "余额偏薄", "期末余额 " + rk::wan_text(f.ending()) + "，不足一个月的平均支出，现金垫子偏薄。"});
    }
    return out;
}

// What the page read: the amount layout, which side is money in and why, the order of the lines.
std::string reading_note(const Funds& f) {
    std::string text = "口径：";
    switch (f.layout) {
        case Layout::Signed:
            text += "单列交易金额，";
            break;
        case Layout::Flagged:
            text += "发生额按借贷/收支标志分方向，";
            break;
        case Layout::TwoColumns:
        case Layout::None:
            break;
    }
    // The wording follows dir: under Bank the credit side is money in, otherwise the debit side
    // is.
    const char* reading = f.dir == Direction::Bank ? "按银行对账单读取（贷方/收入 = 钱进，借方/支出 = 钱出）"
                                                   : "按企业银行存款日记账读取（借方 = 钱进，贷方 = 钱出）";
    // basis tells the reader why that direction was chosen: the balance check, the title, or
    // neither.
    switch (f.basis) {
        case Basis::Balance:
            text += std::string("由逐笔余额推算方向，") + reading;
            break;
        case Basis::Title:
            text += std::string("表中余额无法核对方向，标题为日记账/银行存款，") + reading;
            break;
        case Basis::Default:
            text += std::string("表中余额无法核对方向，") + reading;
            break;
    }
    text += "。";
    if (f.newest_first) {
        text += "本表按日期倒序导出，已按日期重排后再取期初/期末余额。";
    }
    return text;
}

std::string body(const std::vector<Row>& rows, const recognition::MappingResult& res) {
    const Funds f = read(rows, res);
    const double net = f.net();

    // A payment-app bill has no balance column: its balances are unknown, not 0.
    const bool balances = !f.balances.empty();
    std::string out = rk::title("资金概览", std::to_string(f.n) + " 笔 · " +
                                               (balances ? "期初余额 " + rk::wan_text(f.opening()) + " → 期末 " +
                                                               rk::wan_text(f.ending())
                                                         : std::string("表中没有余额，期初/期末余额不详")));
    out += rk::kpi_row({
        {"期间流入", rk::wan(f.in), "万元", "good"},
        {"期间流出", rk::wan(f.out), "万元", "bad"},
        {"净现金流", rk::wan(net), "万元", net >= 0 ? "good" : "bad"},
        {"期末余额", balances ? rk::KpiValue(rk::wan(f.ending())) : rk::KpiValue("—"), balances ? "万元" : "表中无余额",
         "blue"},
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
    out += rk::note(reading_note(f));
    return out;
}

}  // namespace

Funds read(const std::vector<Row>& rows, const recognition::MappingResult& res) {
    Funds f;
    const Columns cols = columns(rows, res);
    f.layout = cols.layout;

    std::vector<Line> lines;
    for (const Record& r : recognition::records(rows, res)) {
        Line l;
        l.date = r.get("bank_date");
        l.day = day_of(l.date);
        const Row* row = r.row;
        // A record without a source row reads every column as one shared empty cell.
        auto at = [&](int col) -> const Cell& {
            static const Cell NONE;
            return row != nullptr ? cell_at(*row, col) : NONE;
        };
        switch (cols.layout) {
            case Layout::TwoColumns:
                l.dr = rk::num(at(cols.dr));
                l.cr = rk::num(at(cols.cr));
                break;
            case Layout::Signed: {
                const double v = rk::num(at(cols.amount));
                (v < 0 ? l.dr : l.cr) = std::abs(v);
                break;
            }
            case Layout::Flagged: {
                const double v = rk::num(at(cols.amount));
                switch (flag_side(cell_str(at(cols.flag)))) {
                    case Side::Debit:
                        l.dr = v;
                        break;
                    case Side::Credit:
                        l.cr = v;
                        break;
                    // A direction the flag words do not name leaves both sides at 0, so the line
                    // later counts as having no move.
                    case Side::Unknown:
                        break;
                }
                break;
            }
            case Layout::None:
                break;
        }
        const Cell& bal = r.get("balance");
        // A blank balance cell stays unset rather than 0, so it neither votes on direction nor
        // enters the balances.
        if (!bal.is_empty()) {
            l.balance = rk::num(bal);
        }
        l.who = cell_str(r.get("counterparty"));
        l.summary = r.get("summary");
        lines.push_back(std::move(l));
    }

    // Newest first: turn the list round, so lines of one day keep their true order too.
    std::size_t asc = 0;
    std::size_t desc = 0;
    std::optional<double> last;
    // Counts rises and falls between consecutive dated lines; undated lines are passed over, and
    // equal days count as neither.
    for (const Line& l : lines) {
        if (l.day) {
            if (last && *l.day > *last) {
                ++asc;
            } else if (last && *l.day < *last) {
                ++desc;
            }
            last = l.day;
        }
    }
    // The list is reversed only when falls outnumber rises; a tie, or a sheet with no dated lines,
    // keeps the given order.
    if (desc > asc) {
        f.newest_first = true;
        std::reverse(lines.begin(), lines.end());
    }
    // An undated line stays behind the dated line before it.
    std::optional<double> carried;
    for (Line& l : lines) {
        if (l.day) {
            carried = l.day;
        }
        // Lines before any dated line take -1e18, so the stable sort keeps them first. Days 5,
        // undated, 3 get keys 5, 5, 3 and sort to 3, 5, 5, with the undated line after day 5.
        l.key = carried.value_or(-1e18);
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.key < b.key; });

    // Which side is money in: the reading under which the running balance holds on more lines.
    std::size_t bank_votes = 0;
    std::size_t journal_votes = 0;
    std::optional<double> prev;
    for (const Line& l : lines) {
        if (!l.balance) {
            continue;
        }
        // Lines with equal sides, such as balance-only lines, do not vote but still pass on their
        // balance.
        if (prev && l.dr != l.cr) {
            // A previous balance of 1000, a credit of 200 and a balance of 1200 fit the bank
            // reading (1000 + 200 - 0); a balance of 800 would fit the journal reading.
            // Differences under 0.01 count as matching.
            bank_votes += std::abs(*prev + l.cr - l.dr - *l.balance) < 0.01 ? 1 : 0;
            journal_votes += std::abs(*prev + l.dr - l.cr - *l.balance) < 0.01 ? 1 : 0;
        }
        prev = l.balance;
    }
    // A tie on votes falls back to the title, and only when the sides are named 借/贷; otherwise dir
    // and basis keep their defaults.
    if (bank_votes != journal_votes) {
        f.basis = Basis::Balance;
        f.dir = bank_votes > journal_votes ? Direction::Bank : Direction::Journal;
    } else if (cols.dc_words && journal_title(rows, res.header_row)) {
        f.basis = Basis::Title;
        f.dir = Direction::Journal;
    }

    OrderedGroups<MonthFlow> months;
    OrderedGroups<double> cp_in;
    OrderedGroups<double> cp_out;
    for (const Line& l : lines) {
        const double in = f.dir == Direction::Bank ? l.cr : l.dr;
        const double out = f.dir == Direction::Bank ? l.dr : l.cr;
        if (l.balance) {
            if (f.balances.empty()) {
                // first_move keeps the move on the first line that carries a balance.
                f.first_move = in - out;
            }
            f.balances.push_back(*l.balance);
        }
        // A line without a move (期初余额, 承前页/过次页) carries a balance and nothing else.
        if (in == 0 && out == 0) {
            // Balance-only lines are skipped after their balance is recorded, so they count in
            // balances but not in n, the totals or any month.
            continue;
        }
        ++f.n;
        f.flows = f.flows || in != 0 || out != 0;
        f.in += in;
        f.out += out;
        MonthFlow& m = months.at(rk::month(l.date).value_or(NO_MONTH));
        m.in += in;
        m.out += out;

        const std::string who = l.who.empty() ? std::string(NO_COUNTERPARTY) : l.who;
        if (in != 0) {
            cp_in.at(who) += in;
        }
        if (out != 0) {
            cp_out.at(who) += out;
            // Every outflow line is kept as a payment, so findings can name the single largest one
            // along with its summary.
            f.payments.push_back({out, who, l.summary});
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
    // The standalone page names the company in its subtitle; the tab form is built without it.
    return report_kit::page("由「" + company + "」银行流水本地生成 · 资金链视图", body(rows, res));
}

}  // namespace suiheng::reports::bank
