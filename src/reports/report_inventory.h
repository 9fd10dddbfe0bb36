#pragma once
// Inventory and aging: an inventory sheet (库存表) turned into the cash the stock ties up, the items
// that tie up most and, when the sheet has aging buckets, the stock older than 60 days.
// `_aging_cols` and `over60_of` are the one definition of that figure; the overview uses them too.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cell.h"
#include "recognition/adapters.h"
#include "report_kit/report_ui.h"

namespace suiheng::reports::inventory {

inline constexpr const char* TAB = "库存库龄";

// The aging buckets. Either the two young ones of the 30以内/45以内/60以内/90以内 layout (columns
// headed "30以内…金额" and "45以内…金额", or -1), or, for buckets written as day ranges (30天以内,
// 31-60天, 61-90天, 180天以上, 1-2年), the amount columns of the buckets older than 60 days.
struct AgingCols {
    int c30 = -1;
    int c45 = -1;
    std::vector<int> old;    // amount columns of buckets reaching past 60 days
    std::vector<int> young;  // amount columns of buckets within 60 days

    bool any() const { return c30 >= 0 || c45 >= 0 || !old.empty() || !young.empty(); }
};

// The day range of an aging bucket header ("31-60天金额" → {31, 60}, "180天以上" → {180, inf},
// "30天以内" → {0, 30}, "1-2年" → {365, 730}); nullopt when the text names no bucket.
std::optional<std::pair<double, double>> _bucket_days(std::string_view header);

// The aging columns from the header texts of the row at `header_row` (first match from the left).
AgingCols _aging_cols(const std::vector<Row>& rows, int header_row);

// Yuan aged over 60 days in one sheet row: with day-range buckets the sum of the old buckets;
// otherwise the amount less its 30- and 45-day buckets (a missing column or cell counts 0), never
// below 0. The exports' buckets are disjoint and the "60以内" one holds the old stock, so the
// amount less the young buckets is the old part.
double over60_of(const Row& row, double amount, const AgingCols& cols);

// One stock item (rows with the same name stay apart).
struct Item {
    std::string name;
    double amt = 0;  // yuan, never 0
    double qty = 0;
    double over60 = 0;  // yuan; 0 when the sheet has no aging columns
};

// The usable items of the sheet in sheet order, whether it has aging columns, and whether it has
// amounts at all (a quantity-only list, such as a stock count or a daily finished-goods list, maps a
// quantity and neither an amount nor a cost column).
struct Stock {
    std::vector<Item> items;
    bool aging = false;
    bool amounts = true;
};

// Items from the records: amount from inv_amount (unmapped: the column headed 库存金额, 结存金额,
// 期末金额 or 金额 in the composed header), or inv_qty × inv_cost when that reads 0; records without
// a name or with amount 0 are left out. In a quantity-only list the records with a quantity are the
// items. The overview's stock figures are these items too.
Stock items(const std::vector<Row>& rows, const recognition::MappingResult& res);

// The inventory tab (TAB and body).
report_kit::Section section(const std::vector<Row>& rows, const recognition::MappingResult& res,
                            const std::string& company);

// The inventory report as a page of its own.
std::string build(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company);

}  // namespace suiheng::reports::inventory
