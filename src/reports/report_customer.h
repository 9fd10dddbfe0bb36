#pragma once
// Customers: the sales detail with cost (销售明细) per customer — how concentrated sales are
// (Pareto A/B/C and TOP10/TOP20 shares), who earns most, who loses money, and a large customer
// sold through at almost no margin.

#include <string>
#include <vector>

#include "base/cell.h"
#include "recognition/adapters.h"
#include "report_kit/report_ui.h"

namespace suiheng::reports::customer {

inline constexpr const char* TAB = "客户";

// One customer's sales in yuan; its gross profit is sales::_gross of its lines (the dashboard's one
// definition).
struct Customer {
    std::string name;
    double sales = 0;
    double gp = 0;
    int orders = 0;
    int lossN = 0;    // loss orders (returns are not)
    double rate = 0;  // gp ÷ sales × 100, one decimal; 0 without sales
};

// Customers in order of first appearance ("（空）" for lines without one).
std::vector<Customer> customers(const std::vector<Row>& rows, const recognition::MappingResult& res);

// The customer tab (TAB and body).
report_kit::Section section(const std::vector<Row>& rows, const recognition::MappingResult& res,
                            const std::string& company);

// The customer report as a page of its own.
std::string build(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company);

}  // namespace suiheng::reports::customer
