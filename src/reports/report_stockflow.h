#pragma once
// Stock movements: a 收发存汇总表 (opening, receipts, issues and closing per item, in quantity and
// amount) turned into the stock the owner holds at the end, what moved in the period, the items that
// did not move at all and, where amounts allow, how often the stock turned over. `summary` is the
// one definition of those figures; the overview's stock cards use it too.

#include <string>
#include <vector>

#include "base/cell.h"
#include "recognition/adapters.h"
#include "report_kit/report_ui.h"

namespace suiheng::reports::stockflow {

inline constexpr const char* TAB = "收发存";

// One item line of the table (lines with the same name stay apart).
struct Item {
    std::string name;
    double open_qty = 0;
    double open_amt = 0;
    double in_qty = 0;
    double in_amt = 0;
    double out_qty = 0;
    double out_amt = 0;
    double close_qty = 0;
    double close_amt = 0;

    // Closing stock and nothing issued in the period.
    bool slow() const { return close_qty > 0 && out_qty == 0 && out_amt == 0; }
};

// The items of a sheet and their totals. Amounts are yuan; `amounts` says whether the sheet has any
// amount column at all (a quantity-only table has none, and then no money figure is shown).
struct Flow {
    std::vector<Item> items;
    bool amounts = false;
    Item total;       // sums over the items; name empty
    int slow = 0;     // items with closing stock and no issues
    double slow_qty = 0;
    double slow_amt = 0;

    // Issues at cost over the average of opening and closing stock; 0 when the amounts do not allow it.
    double turnover() const;
};

// The item lines from the records: a line needs a name and some quantity or amount; lines whose
// name is a total word (合计, 小计, 总计) are not items. Closing stock is read from its own column, or
// opening + receipts − issues when the table has none.
Flow summary(const std::vector<Row>& rows, const recognition::MappingResult& res);

// The stock-movement tab (TAB and body).
report_kit::Section section(const std::vector<Row>& rows, const recognition::MappingResult& res,
                            const std::string& company);

// The stock-movement report as a page of its own.
std::string build(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company);

}  // namespace suiheng::reports::stockflow
