// The generator table. Each report module that exists in this build is wired here; the others
// stay empty and their routes are not taken.

#include "analysis/generators.h"

#include "dashboard/report_cashflow.h"
#include "dashboard/report_crosscheck.h"
#include "dashboard/report_overview.h"
#include "reports/report_ar.h"
#include "reports/report_bank.h"
#include "reports/report_common.h"
#include "reports/report_customer.h"
#include "reports/report_finstmt.h"
#include "reports/report_from_kmye.h"
#include "reports/report_inventory.h"
#include "reports/report_invoice.h"
#include "reports/report_payroll.h"
#include "reports/report_pnl.h"
#include "reports/report_purchase.h"
#include "reports/report_sales.h"
#include "reports/report_stockflow.h"
#include "reports/report_voucher.h"

namespace suiheng::analysis {
namespace {

// One entry of SECTION_REPORTS: a report type key and the generator of its single-type report.
struct SingleReport {
    const char* type;
    Section (*section)(const Rows& rows, const MappingResult& res, const std::string& company);
    std::string (*build)(const Rows& rows, const MappingResult& res, const std::string& company);
};

// Adapter so the sales report fits the three-argument SingleReport pointer type: it passes nullptr
// for the detail rows that sales_section otherwise forwards, so the single-type route never sees a
// departmental detail sheet.
Section sales_single_section(const Rows& rows, const MappingResult& res, const std::string& company) {
    return reports::sales::section(rows, res, company, nullptr);
}

// Report type -> generator of its single-type report; a module adds its line here.
const std::vector<SingleReport>& SECTION_REPORTS() {
    // A function-local static is built once, on the first call, and C++ makes that first
    // initialisation thread-safe; it lives for the whole program, so the pointers single_report
    // hands out into it never dangle.
    static const std::vector<SingleReport> table = {
        {"销售明细", sales_single_section, reports::sales::build},
        {"应收账龄", reports::ar::section, reports::ar::build},
        {"库存表", reports::inventory::section, reports::inventory::build},
        {"收发存汇总表", reports::stockflow::section, reports::stockflow::build},
        {"银行对账单", reports::bank::section, reports::bank::build},
        {"发票明细", reports::invoice::section, reports::invoice::build},
        {"工资表", reports::payroll::section, reports::payroll::build},
        {"凭证序时簿", reports::voucher::section, reports::voucher::build},
    };
    return table;
}

// Linear scan comparing the string's content against each const char* key, and the first match
// wins. An unknown type gives nullptr, which has_single_report, type_section and type_build turn
// into false, nullopt and an empty string.
const SingleReport* single_report(const std::string& type) {
    for (const SingleReport& r : SECTION_REPORTS()) {
        if (type == r.type) {
            return &r;
        }
    }
    return nullptr;
}

// The ending credit balance of the 应交增值税 account (a sub-account of 2221), 万元; nullopt when the
// table has no such line.
std::optional<double> vat_payable(const Rows& rows) {
    // effective_header gives the header row and the index where data rows start; start is clamped
    // to 0 below, so a negative index scans from the first row.
    auto [header, start] = recognition::effective_header(rows);
    reports::kmye::Columns c = reports::kmye::locate_cols(header);
    // Both a name column (c.name < 0 means none) and ending-balance columns are required; lacking
    // either answers nullopt, the same as finding no matching line.
    if (c.name < 0 || !reports::kmye::has_ending(c)) {
        return std::nullopt;
    }
    for (std::size_t r = static_cast<std::size_t>(std::max(start, 0)); r < rows.size(); ++r) {
        // Substring match on the name cell, and the first matching row is the one read; a later
        // row holding the same text is never reached.
        if (reports::cell_str(reports::cell_at(rows[r], c.name)).find("应交增值税") == std::string::npos) {
            continue;
        }
        const reports::kmye::Ending e = reports::kmye::ending(rows[r], c);
        // Credit minus debit, so a net credit balance is positive: cr 30, dr 10 gives 20 before w
        // scales it; a net debit balance comes out negative.
        return reports::kmye::w(e.cr - e.dr);
    }
    return std::nullopt;
}

}  // namespace

// Repacks each purchase sheet's name and rows into the SheetRows list the overview takes; the same
// repacking appears in purchase_section and HistoryRun::prepare.
std::optional<Section> Generators::overview_section(const BestSheets& best, const std::vector<PurchaseSheet>& purchases,
                                                    const std::string& company) const {
    std::vector<reports::purchase::SheetRows> sheets;
    for (const PurchaseSheet& p : purchases) {
        sheets.push_back({p.name, p.rows});
    }
    return dashboard::overview::section(best, sheets, company);
}

// Straight forward to the dashboard; sheets defaults to nullptr in the declaration.
std::optional<Section> Generators::cashflow_section(const BestSheets& best, const std::string& company,
                                                    const SheetList* sheets) const {
    return dashboard::cashflow::section(best, company, sheets);
}

std::optional<Section> Generators::pnl_section(const Rows& rows, const MappingResult& res, const std::string& company,
                                               const reports::pnl::Booked* booked) const {
    return reports::pnl::section(rows, res, company, booked);
}

std::optional<Section> Generators::kmye_section(const Rows& rows, const std::string& company) const {
    namespace rk = report_kit;
    reports::kmye::Diagnosis dg = reports::kmye::diagnose(rows);
    // No top-level accounts found means there is nothing to summarise, so no tab at all.
    if (dg.n_top == 0) {
        return std::nullopt;
    }
    reports::kmye::AccountMap acc = reports::kmye::extract(rows);
    using reports::kmye::w;
    // Every figure passes through w, and accounts the map lacks come back from get as whatever the
    // map supplies for a missing key.
    const double rev = w(acc.get("revenue"));
    const double cost = w(acc.get("cost"));
    const double tax_sur = w(acc.get("tax_sur"));
    const double sell = w(acc.get("sell_exp"));
    const double admin = w(acc.get("admin_exp"));
    const double fin = w(acc.get("fin_exp"));
    const double gross = rev - cost;
    // Worked example: rev 100, cost 60, tax_sur 2, sell 10, admin 8, fin 1 gives gross 40 and op
    // 40 − 2 − 10 − 8 − 1 = 19.
    const double op = gross - tax_sur - sell - admin - fin;
    std::string body = rk::title("科目余额表", rk::esc(company) + " · 按一级科目汇总 · 单位：万元");
    // The KPI row and the P&L table need period flow amounts, so they appear only when the table
    // has them. The sign test marks zero as "good".
    if (dg.has_flow) {
        body += rk::kpi_row({{"营业收入", rk::in_wan(rev), "万元", "blue"},
                             {"毛利", rk::in_wan(gross), "万元", gross >= 0 ? "good" : "bad"},
                             {"营业利润", rk::in_wan(op), "万元", op >= 0 ? "good" : "bad"},
                             {"货币资金", rk::in_wan(w(acc.get("cash"))), "万元", "blue"}});
        body += rk::title("损益（本年累计发生额）");
        body += rk::table({"项目", "金额(万元)"}, std::vector<rk::TableRow>{{"营业收入", rk::in_wan(rev)},
                                                                            {"营业成本", rk::in_wan(cost)},
                                                                            {"毛利", rk::in_wan(gross)},
                                                                            {"税金及附加", rk::in_wan(tax_sur)},
                                                                            {"销售费用", rk::in_wan(sell)},
                                                                            {"管理费用", rk::in_wan(admin)},
                                                                            {"财务费用", rk::in_wan(fin)},
                                                                            {"营业利润", rk::in_wan(op)}});
    }
    // The ending-balance block is added whether or not flows exist, so a tab past the n_top check
    // always has at least this table.
    body += rk::title("资金与往来（期末余额）");
    body += rk::table({"项目", "金额(万元)"},
                      std::vector<rk::TableRow>{{"货币资金", rk::in_wan(w(acc.get("cash")))},
                                                {"应收账款（扣坏账准备）", rk::in_wan(w(acc.get("ar")))},
                                                {"预付账款", rk::in_wan(w(acc.get("prepay")))},
                                                {"存货（扣跌价准备）", rk::in_wan(w(acc.get("inventory")))},
                                                {"应付账款", rk::in_wan(w(acc.get("ap")))},
                                                {"应交税费", rk::in_wan(w(acc.get("tax_payable")))}});
    return Section{"科目余额", body};
}

std::optional<Section> Generators::crosscheck_section(const SheetList& sheets, const BestSheets& best,
                                                      const std::vector<const recognition::BestSheet*>& invoices,
                                                      const std::string& company) const {
    // gather collects the figures once; checks turns them into comparisons, and section turns
    // those into the card.
    dashboard::crosscheck::Figures f = dashboard::crosscheck::gather(sheets, best, invoices, company);
    return dashboard::crosscheck::section(dashboard::crosscheck::checks(f), company);
}

// Order of preference: the account balance table when it has flows and top-level accounts, then
// the first sheet classified as an income statement with current-period values, otherwise nullopt.
std::optional<reports::pnl::Booked> booked_expenses(const SheetList& sheets, const BestSheets& best) {
    if (const recognition::BestSheet* k = best.find("科目余额表"); k != nullptr && k->rows != nullptr) {
        reports::kmye::Diagnosis dg = reports::kmye::diagnose(*k->rows);
        // A balance table without flows or top-level accounts does not stop the search; control
        // falls through to the income-statement scan.
        if (dg.has_flow && dg.n_top > 0) {
            reports::kmye::AccountMap acc = reports::kmye::extract(*k->rows);
            using reports::kmye::w;
            // Positional aggregate initialisation: the source label and the four expenses must
            // stay in Booked's member order.
            reports::pnl::Booked b{"科目余额表", w(acc.get("tax_sur")), w(acc.get("sell_exp")),
                                   w(acc.get("admin_exp")), w(acc.get("fin_exp"))};
            // Only this branch fills vat; the income-statement branch leaves it at its default.
            b.vat = vat_payable(*k->rows);
            // When the ledger cannot be read, other_income and the non-operating figures keep
            // their defaults; a missing other_revenue counts as 0.
            if (std::optional<dashboard::crosscheck::Ledger> l = dashboard::crosscheck::read_ledger(*k->rows)) {
                b.other_income = w(l->other_revenue.value_or(0));
                b.nonop_in = w(l->nonop_in);
                b.nonop_out = w(l->nonop_out);
            }
            return b;
        }
    }
    for (const Sheet& sheet : sheets) {
        // Comparing with optional<string>("is") is false for nullopt, so sheets that classify as
        // nothing are skipped along with other statement kinds.
        if (reports::finstmt::classify(sheet.rows, sheet.name) != std::optional<std::string>("is")) {
            continue;
        }
        reports::finstmt::Flat is = reports::finstmt::parse_flat(sheet.rows);
        // A statement with no current-period column is skipped, and the next candidate sheet is
        // tried.
        if (is.cur.empty()) {
            continue;
        }
        // Looks up one line in the current-period column and divides by 10000, so 1,250,000
        // becomes 125.
        auto g = [&](std::string_view name) { return reports::finstmt::_get(is.cur, {name}) / 10000.0; };
        // This source sets neither vat nor other_income, and the first qualifying sheet ends the
        // search.
        reports::pnl::Booked b{"财务报表", g("税金及附加"), g("销售费用"), g("管理费用"), g("财务费用")};
        b.nonop_in = g("营业外收入");
        b.nonop_out = g("营业外支出");
        return b;
    }
    return std::nullopt;
}

std::optional<Section> Generators::sales_section(const Rows& rows, const MappingResult& res, const std::string& company,
                                                 const Rows* detail) const {
    // Same generator as the single-type route, but with the detail rows passed through.
    return reports::sales::section(rows, res, company, detail);
}

std::optional<Section> Generators::customer_section(const Rows& rows, const MappingResult& res,
                                                    const std::string& company) const {
    // Without a customer column every line would be one "（空）" customer: no tab at all.
    if (res.find("customer") == nullptr) {
        return std::nullopt;
    }
    return reports::customer::section(rows, res, company);
}

// The customer set is handed to the purchase report alongside the repacked sheets.
std::optional<Section> Generators::purchase_section(const std::vector<PurchaseSheet>& purchases,
                                                    const std::string& company,
                                                    const std::set<std::string>& customers) const {
    std::vector<reports::purchase::SheetRows> sheets;
    for (const PurchaseSheet& p : purchases) {
        sheets.push_back({p.name, p.rows});
    }
    return reports::purchase::section(sheets, company, customers);
}

bool Generators::has_single_report(const std::string& type) const {
    return single_report(type) != nullptr;
}

// An unknown type yields nullopt here and an empty string in type_build, which cannot be told
// apart from a build that returns empty text; has_single_report answers that question.
std::optional<Section> Generators::type_section(const std::string& type, const Rows& rows, const MappingResult& res,
                                                const std::string& company) const {
    if (const SingleReport* r = single_report(type)) {
        return r->section(rows, res, company);
    }
    return std::nullopt;
}

std::string Generators::type_build(const std::string& type, const Rows& rows, const MappingResult& res,
                                   const std::string& company) const {
    if (const SingleReport* r = single_report(type)) {
        return r->build(rows, res, company);
    }
    return {};
}

const Generators& generators() {
    // The lambda runs once on the first call; members it does not set keep their defaults, such as
    // cashflow_tab. Calling an unset std::function throws std::bad_function_call.
    static const Generators table = [] {
        Generators g;
        // Adds the period argument that the kmye page takes and the dashboard tab does not.
        g.kmye_report = [](const Rows& rows, const std::string& company, const std::string& period) {
            return reports::kmye::build_report(rows, company, period);
        };
        g.finstmt_section = [](const SheetList& sheets, const std::string& company) {
            return reports::finstmt::section(sheets, company);
        };
        return g;
    }();
    return table;
}

}  // namespace suiheng::analysis
