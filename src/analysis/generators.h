#pragma once
// The report generators the driver calls, in one table. A generator that does not exist yet is an
// empty entry: its route is not taken and its tab is not added.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/sheet.h"
#include "recognition/adapters.h"
#include "recognition/best_sheets.h"
#include "report_kit/report_ui.h"
#include "reports/report_pnl.h"

namespace suiheng::analysis {

// A sheet whose name holds "采购": never type-detected, read by the purchasing tab and the overview.
struct PurchaseSheet {
    std::string name;
    const std::vector<Row>* rows = nullptr;
};

using Rows = std::vector<Row>;
using recognition::BestSheets;
using recognition::MappingResult;
using report_kit::Section;

struct Generators {
    std::string cashflow_tab = "现金流预测";

    std::optional<Section> overview_section(const BestSheets& best, const std::vector<PurchaseSheet>& purchases,
                                            const std::string& company) const;
    std::optional<Section> cashflow_section(const BestSheets& best, const std::string& company,
                                            const SheetList* sheets = nullptr) const;
    std::optional<Section> pnl_section(const Rows& rows, const MappingResult& res, const std::string& company,
                                       const reports::pnl::Booked* booked = nullptr) const;
    // The account balance table as a tab of the combined dashboard (the single route writes its own page).
    std::optional<Section> kmye_section(const Rows& rows, const std::string& company) const;
    // The cross-check card over every book of the import; nullopt when no two books share a figure.
    std::optional<Section> crosscheck_section(const SheetList& sheets, const BestSheets& best,
                                              const std::vector<const recognition::BestSheet*>& invoices,
                                              const std::string& company) const;
    std::optional<Section> sales_section(const Rows& rows, const MappingResult& res, const std::string& company,
                                         const Rows* detail) const;
    std::optional<Section> customer_section(const Rows& rows, const MappingResult& res,
                                            const std::string& company) const;
    std::optional<Section> purchase_section(const std::vector<PurchaseSheet>& purchases, const std::string& company,
                                            const std::set<std::string>& customers) const;

    // Single-type reports of SECTION_REPORTS.
    bool has_single_report(const std::string& type) const;
    std::optional<Section> type_section(const std::string& type, const Rows& rows, const MappingResult& res,
                                        const std::string& company) const;
    std::string type_build(const std::string& type, const Rows& rows, const MappingResult& res,
                           const std::string& company) const;

    std::function<std::string(const Rows& rows, const std::string& company, const std::string& period)> kmye_report;
    std::function<Section(const SheetList& sheets, const std::string& company)> finstmt_section;
};

// Period expenses, taxes and VAT for the P&L from the account balance table, else from the income
// statement among `sheets`; nullopt when neither is imported.
std::optional<reports::pnl::Booked> booked_expenses(const SheetList& sheets, const BestSheets& best);

// The generators of this build.
const Generators& generators();

// Rows of a departmental sales detail beside the chosen sales sheet, or nullptr.
const std::vector<Row>* _find_detail_sheet(const SheetList& sheets, const std::string& sales_sheet_name);

}  // namespace suiheng::analysis
