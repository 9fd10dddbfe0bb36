#pragma once
// Financial-statement health check: the balance sheet, income statement and cash-flow statement
// of an import read by their standard item names (never by line numbers, which differ between
// accounting packages), turned into KPI cards, findings on profit versus cash, solvency, leverage,
// receivables and margin, and the items of each statement sorted by size.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/cell.h"
#include "base/sheet.h"
#include "report_kit/report_ui.h"

namespace suiheng::reports::finstmt {

inline constexpr const char* TAB = "财务体检";

// Words that mark an amount column in a statement's header row.
inline constexpr std::array<std::string_view, 19> AMT_KEYS_ = {
    "期末余额", "本年累计金额", "期末数",   "本期金额", "年末余额", "年初余额", "本月金额",
    "年初数",   "上年金额",     "上期金额", "累计金额", "余额",     "本月数",   "本年累计数",
    "本期数",   "本年金额",     "期末金额", "上期数",   "上年同期",
};

// Item name -> amount in yuan, in the order names were first stored. Change it through `set` only
// (the name index must follow the list).
struct ItemMap {
    std::vector<std::pair<std::string, double>> items;
    std::unordered_map<std::string, std::size_t> index;

    bool empty() const { return items.empty(); }
    // The amount stored under `name`, or nullptr.
    const double* find(std::string_view name) const;
    // Stores `value` under `name`: in place when the name exists, else at the end.
    void set(const std::string& name, double value);
    // Every item of `other` set into this map, in other's order (later values win).
    void update(const ItemMap& other);
};

// A cell's text without ASCII and ideographic spaces, trimmed; "" for null. Statement exports pad
// labels for alignment ("资        产").
std::string _sq(const Cell& v);
std::string _sq(std::string_view text);

// "bs" (balance sheet), "is" (income statement), "cf" (cash-flow statement) or nullopt, judged from
// the sheet name and the first four cells of the first six rows.
std::optional<std::string> classify(const std::vector<Row>& rows, std::string_view sheet_name);

// A statement's header row (-1 when not found) and its cells as trimmed text.
struct Header {
    int row = -1;
    std::vector<std::string> texts;
};

// The first of the first 12 rows holding a cell equal (squeezed) to one of `labels` and a cell
// containing one of AMT_KEYS_; or, for statements with periods as columns (data-site downloads),
// a label cell (one of `labels`, or 科目, 项目, 时间, 报告期, 报表日期 in it) and at least two cells
// that read as years or dates.
Header _find_header(const std::vector<Row>& rows, const std::vector<std::string_view>& labels);

// Indexes into a header of the current-amount column (期末余额, 本年累计金额, 本年累计数, 本期数,
// 本年金额, 期末金额, ...) and of the comparison column (年初余额, 上年年末余额, 上年金额, 本月金额,
// 本月数, ...); -1 when absent. A header whose amount columns are years or dates ("2023",
// "2023-12-31") takes the latest as current and the one before it as comparison.
struct AmountCols {
    int cur = -1;
    int cmp = -1;
};

// A header text read as a period: yyyymmdd for a date, yyyy1231 for a bare year ("2023", "2023年",
// "2023年度"); nothing for other texts.
std::optional<long> _period_key(std::string_view text);
AmountCols _pick_amount_cols(const std::vector<std::string>& header_texts);

// The items below `header_row`: names squeezed and stripped of leading numerals ("一、营业收入" ->
// 营业收入), the first non-empty amount of a name in `amt_col` wins; nothing when amt_col is -1.
ItemMap _scan_items(const std::vector<Row>& rows, int header_row, int name_col, int amt_col);

// A balance sheet's items (the asset half and the liabilities-and-equity half) and its header row.
struct Balance {
    ItemMap items;
    int header_row = -1;
};
Balance parse_balance(const std::vector<Row>& rows);

// An income or cash-flow statement: items of the current-amount column and of the comparison
// column, and the header row.
struct Flat {
    ItemMap cur;
    ItemMap cmp;
    int header_row = -1;
};
Flat parse_flat(const std::vector<Row>& rows);

// The amount of the first candidate that is an item name; else of the first item (in map order)
// whose name contains a candidate, candidates in order; else 0.
double _get(const ItemMap& map, const std::vector<std::string_view>& candidates);

// Findings and KPI cards of the health check.
struct Health {
    std::vector<report_kit::Finding> findings;
    std::vector<report_kit::KpiCard> cards;
};
Health _health(const ItemMap& bs, const ItemMap& ist, const ItemMap& cff);

// The items with an amount (|x| > 0.005), largest first, as a titled table of the first `top`;
// "" when none.
std::string _tbl(const ItemMap& map, std::string_view caption, std::size_t top = 18);

// The health-check tab over every sheet of the import (the statements may come from different
// sheets or files).
report_kit::Section section(const SheetList& sheets, const std::string& company);

// The health check as a page of its own.
std::string build(const SheetList& sheets, const std::string& company);

}  // namespace suiheng::reports::finstmt
