// The generator table. Each report module that exists in this build is wired here; the others
// stay empty and their routes are not taken.

#include "analysis/generators.h"

#include "dashboard/report_cashflow.h"
#include "dashboard/report_overview.h"
#include "reports/report_ar.h"
#include "reports/report_bank.h"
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

Section sales_single_section(const Rows& rows, const MappingResult& res, const std::string& company) {
    return reports::sales::section(rows, res, company, nullptr);
}

// Report type -> generator of its single-type report; a module adds its line here.
const std::vector<SingleReport>& SECTION_REPORTS() {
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

const SingleReport* single_report(const std::string& type) {
    for (const SingleReport& r : SECTION_REPORTS()) {
        if (type == r.type) {
            return &r;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<Section> Generators::overview_section(const BestSheets& best, const std::vector<PurchaseSheet>& purchases,
                                                    const std::string& company) const {
    std::vector<reports::purchase::SheetRows> sheets;
    for (const PurchaseSheet& p : purchases) {
        sheets.push_back({p.name, p.rows});
    }
    return dashboard::overview::section(best, sheets, company);
}

std::optional<Section> Generators::cashflow_section(const BestSheets& best, const std::string& company) const {
    return dashboard::cashflow::section(best, company);
}

std::optional<Section> Generators::pnl_section(const Rows& rows, const MappingResult& res,
                                               const std::string& company) const {
    return reports::pnl::section(rows, res, company);
}

std::optional<Section> Generators::sales_section(const Rows& rows, const MappingResult& res, const std::string& company,
                                                 const Rows* detail) const {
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
    static const Generators table = [] {
        Generators g;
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
