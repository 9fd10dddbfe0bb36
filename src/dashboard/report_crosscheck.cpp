/*
 * Cross-checks figures that two imported books of one company should share. read_ledger pulls
 * balances and flows from an account balance table. gather reads the best sheet of each kind, plus
 * the invoice and statement sheets, into a Figures; each value stays empty unless its book was
 * read without an exception. checks builds a Check only for pairs whose both sides are present,
 * each judged by make against TOLERANCE_YUAN. section then renders that list as an HTML tab with a
 * summary alert, one row per check and differences in 万元.
 */
#include "dashboard/report_crosscheck.h"

#include <cmath>
#include <exception>

#include "recognition/adapters.h"
#include "recognition/cleaning.h"
#include "recognition/mapper.h"
#include "reports/report_bank.h"
#include "reports/report_ar.h"
#include "reports/report_common.h"
#include "reports/report_finstmt.h"
#include "reports/report_from_kmye.h"
#include "reports/report_inventory.h"
#include "reports/report_invoice.h"
#include "reports/report_payroll.h"
#include "reports/report_sales.h"

namespace suiheng::dashboard::crosscheck {
namespace {

namespace rk = suiheng::report_kit;
using reports::cell_at;

bool has(const std::string& s, const char* w) { return s.find(w) != std::string::npos; }

// The first header text holding every word, -1 when none.
int col_with(const std::vector<std::string>& header, std::initializer_list<const char*> words) {
    // Headers are tested left to right, so the leftmost match wins; an empty word list would match
    // column 0 whenever any header exists.
    for (std::size_t i = 0; i < header.size(); ++i) {
        bool all = true;
        for (const char* w : words) {
            all = all && has(header[i], w);
        }
        if (all) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A four-digit account code of a cell ("1002", 1002, 1002.0), else "".
std::string code_of(const Cell& c) {
    // A text "1002.0" is six characters ending in ".0" and is cut to "1002". A text "100201" has
    // no ".0" tail, stays six long and is rejected here, which leaves it to bank_sub_code.
    std::string t = reports::cell_str(c);
    if (t.size() == 6 && t.compare(4, 2, ".0") == 0) {
        t.resize(4);
    }
    if (t.size() != 4) {
        return {};
    }
    for (char ch : t) {
        if (ch < '0' || ch > '9') {
            return {};
        }
    }
    return t;
}

// The code of an account under 1002 银行存款 as the book writes it (100201, 1002.01, 1002-01, a float
// 100201.0 as 100201), else "".
std::string bank_sub_code(const Cell& c) {
    // The cell is read as the subj_code field and trimmed; only text longer than four characters
    // and starting with 1002 goes on.
    const std::string t(recognition::trim_white(reports::cell_str(recognition::as_field("subj_code", c))));
    if (t.size() <= 4 || t.compare(0, 4, "1002") != 0) {
        return {};
    }
    // After the prefix only digits, dots and dashes may follow, and at least one digit is needed.
    // "1002.01" passes, "1002-" gives "" for want of a digit, and "1002A1" stops at the 'A'.
    bool digit = false;
    for (std::size_t i = 4; i < t.size(); ++i) {
        const char ch = t[i];
        if (ch >= '0' && ch <= '9') {
            digit = true;
        } else if (ch != '.' && ch != '-') {
            return {};
        }
    }
    return digit ? t : std::string();
}

// Income accounts of the current (6xxx) and older (5xxx) charts sit below x400; expenses from there.
bool is_pl(const std::string& code) { return code[0] == '6' || code[0] == '5'; }
// Compares the three digits after the first with "400". For 6001, "001" < "400", so it is income;
// 6401 gives "401" and counts as expense; 6400 is equal, not less, so it is an expense too.
// Callers pass only four-digit codes from code_of, so positions 0 to 3 exist.
bool is_income(const std::string& code) { return code.compare(1, 3, "400") < 0; }

Check make(std::string name, std::string left, std::string right, double a, double b, std::string cause) {
    Check c{std::move(name), std::move(left), std::move(right), a, b, false, {}};
    // Passes within one yuan either way: 100.40 against 100.00 passes, while 101.50 against 100.00
    // fails. The cause is kept only on failure, so a passed check carries an empty cause.
    c.pass = std::abs(a - b) <= TOLERANCE_YUAN;
    if (!c.pass) {
        c.cause = std::move(cause);
    }
    return c;
}

}  // namespace

std::optional<Ledger> read_ledger(const std::vector<Row>& rows) {
    // start is clamped at 0 in the loop below, so a negative start reads from the first row.
    auto [header, start] = recognition::effective_header(rows);
    reports::kmye::Columns c = reports::kmye::locate_cols(header);
    // Without a code column or an ending balance column there is nothing to read, and the caller
    // gets no ledger at all.
    if (c.code < 0 || !reports::kmye::has_ending(c)) {
        return std::nullopt;
    }
    // The period's own credit flow (payroll is monthly), apart from the year-to-date one.
    int period_cr = col_with(header, {"本期", "贷"});
    Ledger l;
    bool pl_seen = false;
    double income = 0;
    double expense = 0;
    for (std::size_t r = static_cast<std::size_t>(std::max(start, 0)); r < rows.size(); ++r) {
        std::string code = code_of(cell_at(rows[r], c.code));
        // Rows whose code is not four digits stay out of every sum. The one exception is a 1002
        // sub-account: it is listed as ending debit minus credit, labelled with its code, plus its
        // name when the name cell has text.
        if (code.empty()) {
            if (std::string sub = bank_sub_code(cell_at(rows[r], c.code)); !sub.empty()) {
                const reports::kmye::Ending end = reports::kmye::ending(rows[r], c);
                std::string name(recognition::trim_white(reports::cell_str(cell_at(rows[r], c.name))));
                l.bank_accounts.emplace_back(name.empty() ? sub : sub + " " + name, end.dr - end.cr);
            }
            continue;
        }
        const reports::kmye::Ending end = reports::kmye::ending(rows[r], c);
        const double edr = end.dr;
        const double ecr = end.cr;
        const double dr = c.dr >= 0 ? rk::num(cell_at(rows[r], c.dr)) : 0;
        const double cr = c.cr >= 0 ? rk::num(cell_at(rows[r], c.cr)) : 0;
        // Every four-digit account adds to the trial-balance totals; sub-account rows never reach
        // these sums.
        l.end_debit += edr;
        l.end_credit += ecr;
        // Each optional figure is empty until its first matching row, and then present even at
        // zero, so a check can tell a zero balance from an absent account. Repeated rows with one
        // code add up.
        auto add = [](std::optional<double>& slot, double v) { slot = slot.value_or(0) + v; };
        // Asset accounts take ending debit minus credit. Revenue accounts take their credit flow.
        // 营业外收入 takes credit flow and 营业外支出 takes debit flow.
        if (code == "1002") {
            add(l.bank, edr - ecr);
        } else if (code == "1122") {
            add(l.receivable, edr - ecr);
        } else if (code == "1405") {
            add(l.stock, edr - ecr);
        } else if (code == "6001" || code == "5001") {
            add(l.main_revenue, cr);
        } else if (code == "6051" || code == "5051") {
            add(l.other_revenue, cr);
        } else if (code == "6301" || code == "5301") {
            l.nonop_in += cr;
        } else if (code == "6711" || code == "5711") {
            l.nonop_out += dr;
        } else if (code == "2211") {
            // The period credit column is preferred when the header has one; otherwise the general
            // credit flow column is used.
            add(l.payroll_accrued, period_cr >= 0 ? rk::num(cell_at(rows[r], period_cr)) : cr);
        }
        // Profit-and-loss accounts count only when some flow column exists, so a balance-only
        // table leaves net_profit empty rather than 0.
        if (is_pl(code) && (c.dr >= 0 || c.cr >= 0)) {
            pl_seen = true;
            if (is_income(code)) {
                income += cr;  // closing to 本年利润 debits the same amount
            } else {
                expense += dr;
            }
        }
    }
    if (pl_seen) {
        l.net_profit = income - expense;
    }
    return l;
}

Figures gather(const SheetList& sheets, const recognition::BestSheets& best,
               const std::vector<const recognition::BestSheet*>& invoices, const std::string& company) {
    Figures f;
    // Only std::exception and its subclasses are caught; each call of guarded covers one book, so
    // a failure empties just that figure.
    auto guarded = [](auto&& fn) {
        try {
            fn();
        } catch (const std::exception&) {
            // A book that cannot be read gives no figure; its check is simply not made.
        }
    };
    if (const recognition::BestSheet* k = best.find("科目余额表"); k != nullptr && k->rows != nullptr) {
        guarded([&] { f.ledger = read_ledger(*k->rows); });
    }
    // The statement is read only when recognition found a balance column for it.
    if (const recognition::BestSheet* b = best.find("银行对账单"); b != nullptr && b->res.col("balance") >= 0) {
        guarded([&] { f.bank_end = reports::bank::read(*b->rows, b->res).ending(); });
    }
    if (const recognition::BestSheet* a = best.find("应收账龄"); a != nullptr && a->rows != nullptr) {
        guarded([&] { f.aging_total = reports::ar::aggregate(*a->rows, a->res).total; });
    }
    if (const recognition::BestSheet* s = best.find("库存表"); s != nullptr && s->rows != nullptr) {
        guarded([&] {
            double total = 0;
            // The stock list's item amounts are summed as they come, with no row of the sheet read
            // directly.
            for (const reports::inventory::Item& it : reports::inventory::items(*s->rows, s->res).items) {
                total += it.amt;
            }
            f.stock_total = total;
        });
    }
    if (const recognition::BestSheet* s = best.find("销售明细"); s != nullptr && s->rows != nullptr) {
        guarded([&] {
            double rev = 0;
            const std::shared_ptr<const recognition::CleanRecords> clean = recognition::cleaned(*s->rows, s->res);
            for (const recognition::Record& r : clean->records) {
                rev += reports::sales::_rev_cost(r).rev;
            }
            f.sales_revenue = rev;
        });
    }
    // Every invoice sheet whose direction reads as 销项 for the company adds into one total.
    // Input-side sheets add nothing, and with no output sheet the figure stays empty.
    for (const recognition::BestSheet* inv : invoices) {
        guarded([&] {
            std::vector<recognition::Record> recs = recognition::records(*inv->rows, inv->res);
            reports::invoice::Side side = reports::invoice::_direction(recs, company);
            if (side.dir.name == "销项") {
                f.output_invoices = f.output_invoices.value_or(0) + reports::invoice::_sums(recs, side.dir).total;
            }
        });
    }
    if (const recognition::BestSheet* p = best.find("工资表"); p != nullptr && p->rows != nullptr) {
        guarded([&] {
            double gross = 0;
            for (const reports::payroll::Person& who : reports::payroll::people(*p->rows, p->res)) {
                gross += who.gross;
            }
            f.payroll_gross = gross;
        });
    }
    // Only sheets classified as an income statement are used, and the first one with
    // current-period values wins: later ones return early once stmt_revenue holds a value.
    for (const Sheet& sheet : sheets) {
        guarded([&] {
            if (reports::finstmt::classify(sheet.rows, sheet.name) != std::optional<std::string>("is")) {
                return;
            }
            reports::finstmt::Flat is = reports::finstmt::parse_flat(sheet.rows);
            if (is.cur.empty() || f.stmt_revenue) {
                return;
            }
            // Revenue may sit under either of the two labels passed here.
            f.stmt_revenue = reports::finstmt::_get(is.cur, {"营业收入", "营业总收入"});
            f.stmt_net = reports::finstmt::_get(is.cur, {"净利润"});
        });
    }
    return f;
}

std::vector<Check> checks(const Figures& f) {
    std::vector<Check> out;
    const std::optional<Ledger>& l = f.ledger;
    if (l) {
        // The trial balance needs only the ledger: ending debits must equal ending credits within
        // the tolerance.
        out.push_back(make("试算平衡", "科目余额表 期末借方合计", "期末贷方合计", l->end_debit, l->end_credit,
                           "余额表导出不全（漏了一级科目或只导出了部分科目），或还有没过账的凭证。请让会计按一级科目"
                           "重新导出完整的余额表。"));
    }
    if (l && l->bank && f.bank_end) {
        // A statement covers one bank account: where 银行存款 holds several, the account whose balance
        // it matches is the one to compare, not the sum of all of them.
        const std::pair<std::string, double>* match = nullptr;
        // Sub-accounts are searched only when the 1002 total disagrees, and the first one within
        // tolerance is taken. Example: 1002 holds 150,000 and the statement ends at 100,000;
        // 100201 holds 100,000 and 100202 holds 50,000, so 100201 is compared and the check
        // passes.
        if (std::abs(*l->bank - *f.bank_end) > TOLERANCE_YUAN) {
            for (const auto& account : l->bank_accounts) {
                if (match == nullptr && std::abs(account.second - *f.bank_end) <= TOLERANCE_YUAN) {
                    match = &account;
                }
            }
        }
        // A matched account passes by construction, so no cause is given.
        if (match != nullptr) {
            out.push_back(make("银行存款 ↔ 银行对账单", "科目余额表 " + match->first, "银行对账单 期末余额",
                               match->second, *f.bank_end, {}));
        } else {
            std::string cause =
                "多半是未达账项：银行已扣款/到账但账上还没记（或反过来），也可能对账单不是同一个账户或"
                "截止日不同。让会计做一张银行余额调节表。";
            // With two or more sub-accounts and none matching, the cause first says so, then gives
            // the general reason.
            if (l->bank_accounts.size() >= 2) {
                cause = "银行存款下有 " + std::to_string(l->bank_accounts.size()) +
                        " 个账户，对账单只是其中一个账户的流水，可没有哪个账户的期末余额与它相同：" + cause;
            }
            out.push_back(make("银行存款 ↔ 银行对账单", "科目余额表 1002 银行存款", "银行对账单 期末余额", *l->bank,
                               *f.bank_end, std::move(cause)));
        }
    }
    if (l && l->receivable && f.aging_total) {
        out.push_back(make("应收账款 ↔ 应收账龄", "科目余额表 1122 应收账款", "应收账龄表 合计", *l->receivable,
                           *f.aging_total,
                           "账龄表的截止日和账期不同，或有客户没列进账龄表、预收款被抵掉了。请核对两边的客户清单。"));
    }
    if (l && l->stock && f.stock_total) {
        out.push_back(make("库存商品 ↔ 库存表", "科目余额表 1405 库存商品", "库存表 金额合计", *l->stock,
                           *f.stock_total,
                           "库存表的盘点日和账期不同，或有在途、已发出未开票的货没入账；也可能库存表按售价而不是"
                           "成本计价。"));
    }
    // The check runs once either revenue account was seen; a missing one counts as 0.
    if (f.stmt_revenue && l && (l->main_revenue || l->other_revenue)) {
        out.push_back(make("报表收入 ↔ 科目余额表", "利润表 营业收入", "余额表 主营 + 其他业务收入",
                           *f.stmt_revenue, l->main_revenue.value_or(0) + l->other_revenue.value_or(0),
                           "报表和余额表不是同一期间（月报对年报），或报表出完后又调过账。请确认两份表的期间。"));
    }
    if (f.stmt_net && l && l->net_profit) {
        out.push_back(make("报表净利润 ↔ 科目余额表", "利润表 净利润", "余额表 损益类科目结果", *f.stmt_net,
                           *l->net_profit,
                           "报表和余额表不是同一期间，或所得税、营业外收支只记在其中一边。请让会计重出同期的两张表。"));
    }
    if (f.stmt_revenue && f.sales_revenue) {
        // Other business revenue joins the sales-detail side, as in the ledger revenue check
        // above. The label names it only when it is non-zero.
        double other = l && l->other_revenue ? *l->other_revenue : 0;
        out.push_back(make("报表收入 ↔ 销售明细", "利润表 营业收入",
                           other != 0 ? "销售明细收入 + 其他业务收入" : "销售明细 收入合计", *f.stmt_revenue,
                           *f.sales_revenue + other,
                           "销售明细漏了单、含退货或还没确认收入的单，或报表里有明细之外的收入（如租金、服务费）。"));
    }
    if (f.output_invoices && f.sales_revenue) {
        out.push_back(make("销项发票 ↔ 销售收入", "销项发票 金额（不含税）", "销售明细 收入合计", *f.output_invoices,
                           *f.sales_revenue,
                           "有卖了没开票或先开票后发货的单，或发票有红冲、明细按含税价记账。税务上要能说清这笔差额。"));
    }
    // This compares the payroll gross with 2211's credit, which is the period column when
    // read_ledger found one.
    if (f.payroll_gross && l && l->payroll_accrued) {
        out.push_back(make("工资表 ↔ 应付职工薪酬", "工资表 应发合计", "科目余额表 2211 本期计提",
                           *f.payroll_gross, *l->payroll_accrued,
                           "工资表和余额表月份不同，或奖金、社保单位部分只计提在一边。请确认同一个月。"));
    }
    return out;
}

std::string diff_wan(double yuan) {
    // Example: 3,500 yuan gives "0.35", then "+0.35". -40 gives "-0.00", which is reset to "0.00"
    // so no minus shows. 40 gives "0.00" with no plus, so a difference that rounds to nothing
    // carries no sign.
    std::string s = rk::fixed(yuan / 10000.0, 2);
    if (s == "-0.00") {
        s = "0.00";
    }
    return (yuan > 0 && s != "0.00" ? "+" : "") + s;
}

std::optional<report_kit::Section> section(const std::vector<Check>& list, const std::string& company) {
    // An empty list gives no tab.
    if (list.empty()) {
        return std::nullopt;
    }
    int bad = 0;
    for (const Check& c : list) {
        bad += c.pass ? 0 : 1;
    }
    std::string body = rk::title("对账：几本账互相核对", rk::esc(company) + " · 同一个数字在两本账里应当一致 · 单位：万元");
    if (bad == 0) {
        body += rk::alerts({{"good", "🟢 几本账对得上",
                             "全部 " + std::to_string(list.size()) + " 项核对一致，各页面的数字可以放心对照着看。"}});
    } else {
        body += rk::alerts({{"bad", "🔴 有 " + std::to_string(bad) + " 项对不上",
                             "先弄清下面标红的差额再看其他页面：差额说明至少有一本账不完整或期间不同。"}});
    }
    std::vector<rk::TableRow> rows;
    for (const Check& c : list) {
        // A passed row shows a tick and a dash for its cause. A failed row shows the signed
        // difference a − b in 万元, and its cause escaped.
        std::string verdict = c.pass ? "<span class=\"t-good\">✔ 一致</span>"
                                     : "<span class=\"t-bad\">✘ 差 " + diff_wan(c.diff()) + " 万</span>";
        rows.push_back({rk::esc(c.name), rk::esc(c.left), rk::wan(c.a), rk::esc(c.right), rk::wan(c.b), verdict,
                        c.pass ? std::string("—") : rk::esc(c.cause)});
    }
    // Names and causes read left to right; only the two amounts align as numbers.
    body +=
        "<style>.xck th,.xck td{text-align:left!important}.xck td:nth-child(3),.xck td:nth-child(5),"
        ".xck th:nth-child(3),.xck th:nth-child(5){text-align:right!important}</style><div class=\"xck\">";
    body += rk::table({"核对项", "账一", "账一金额", "账二", "账二金额", "结果", "可能原因"}, rows);
    body += "</div>";
    // The note restates TOLERANCE_YUAN and the sign of diff() for the reader.
    body += rk::note("差额在 1 元以内算一致（分位四舍五入）。差额 = 账一 − 账二。");
    return report_kit::Section{TAB, body};
}

}  // namespace suiheng::dashboard::crosscheck
