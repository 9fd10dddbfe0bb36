#pragma once
// Purchasing and FX exposure: purchase contract sheets (import lines in a foreign currency and
// domestic lines) turned into the unhedged foreign-currency exposure, the letter-of-credit states,
// supplier concentration with suppliers that are also customers marked as suspected related
// parties, and the products bought from several suppliers at very different prices.
// `_parse` is the one purchase-line parser; the overview reuses it.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/cell.h"
#include "report_kit/report_ui.h"

namespace suiheng::reports::purchase {

inline constexpr const char* TAB = "采购/汇率";

// Yuan per dollar, used only for the 1% sensitivity of the unhedged amount.
inline constexpr double FX_RATE = 6.9;

// One purchase line; `amt` = qty × price in the contract's currency.
struct Line {
    std::string supplier;
    std::string currency;  // "" for a domestic line
    std::string product;
    double qty = 0;
    double price = 0;
    double amt = 0;
    std::string status;  // letter-of-credit state
    std::string lock;    // hedging method
};

// A company name reduced for matching: bracketed parts removed, one legal-form ending removed, trimmed.
std::string _norm_co(std::string_view name);

// Whether `name` matches (contains or is contained in) a non-empty entry of `related`, a set of
// already normalised names.
bool _is_related(std::string_view name, const std::set<std::string>& related);

// Column of each field of a purchase sheet (-1 when absent) and the first data row.
struct Located {
    int po = -1;
    int supplier = -1;
    int currency = -1;
    int product = -1;
    int qty = -1;
    int price = -1;
    int status = -1;
    int lock = -1;
    std::size_t data_start = 2;
};

// Finds the first row holding two numbers (data start, 2 when none) and each field's column by the
// lowest non-empty header text above it.
Located _locate(const std::vector<Row>& rows);

// The purchase lines of a sheet: supplier, currency, status and hedging filled down over a
// contract's continuation lines; empty when the sheet has no supplier or quantity column.
std::vector<Line> _parse(const std::vector<Row>& rows);

// A purchase sheet: its name and rows (the rows must outlive the call).
struct SheetRows {
    std::string name;
    const std::vector<Row>* rows = nullptr;
};

// The purchasing tab; `customers` are the customer names of the sales detail (for the related-party
// mark). The company name is not shown.
report_kit::Section section(const std::vector<SheetRows>& sheets, const std::string& company,
                            const std::set<std::string>& customers = {});

}  // namespace suiheng::reports::purchase
