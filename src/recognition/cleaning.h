#pragma once
// Record cleaning: the one step between a recognised sheet and everything that counts its rows.
// Exports carry rows that are not business records — 合计/小计 lines, unlabelled per-group
// subtotals, blank or all-zero lines — and merged grouping cells that leave the lines below blank.
// Counting them as records doubles revenue and invents customers, so every report, overview figure
// and rule reads records through here (recognition::records calls it) and none filters on its own.
//
// Grouping cells are filled only where the cell is unwritten (null or empty text), as the lines
// under a merged cell come; a cell holding spaces is the exporter's own blank and stays blank.
//
// Records stay views of the sheet rows; only a row whose values change (a grouping cell filled
// down, a day number read as a date, a whole-number code) is copied, into storage the records
// share. The sheet rows themselves are never touched: they may be shared with other readers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cell.h"
#include "recognition/adapters.h"

namespace suiheng::recognition {

// Why a data row is not a record.
enum class SkipReason {
    Total,     // a cell reads 合计, 小计, 本月合计, 以下空白, 共 N 条 …
    Subtotal,  // no identity of its own, amounts equal to the lines it sums
    Empty,     // only white space and zeros in the mapped columns
    NoSale,    // an order that brought no money (交易关闭, 已退款, 待付款) or a void invoice (作废)
    Footer,    // a signature line below the table (制表人：, 审核：, 打印时间：) without amounts
};

struct SkippedRow {
    std::size_t row = 0;  // index into the sheet rows (0-based)
    SkipReason reason = SkipReason::Total;
    std::string label;    // the total word found ("合计"), empty for the others
};

// What the cleaning did to one sheet, for the page note and the recognition explanation.
struct CleaningStats {
    std::size_t data_rows = 0;        // rows after the header that hold anything
    std::size_t kept = 0;             // records
    std::size_t total_rows = 0;       // labelled total rows left out
    std::size_t subtotal_rows = 0;    // unlabelled subtotal rows left out
    std::size_t empty_rows = 0;       // rows of white space and zeros left out
    std::size_t no_sale_rows = 0;     // closed, refunded or unpaid orders and void invoices left out
    std::size_t footer_rows = 0;      // signature lines (制表人：…) left out
    std::size_t repeated_amounts = 0; // an order's paid amount repeated on its further lines, taken once
    std::size_t filled_cells = 0;     // grouping cells filled down from the line above
    std::size_t dates_read = 0;       // day numbers read as dates
    std::size_t codes_read = 0;       // whole-number codes written without ".0"
    std::vector<SkippedRow> skipped;  // every row left out, in sheet order

    // Total and subtotal rows left out: what the owner should check.
    std::size_t totals_left_out() const { return total_rows + subtotal_rows; }
    // The owner-facing note, e.g. "已跳过 3 行合计/小计" or "已跳过 2 行作废或未成交（交易关闭、已退款、
    // 待付款、作废）"; empty when nothing was left out.
    std::string note() const;
};

struct CleanRecords {
    std::vector<Record> records;
    std::vector<std::size_t> rows;  // the sheet row behind each record (filled only when asked for)
    CleaningStats stats;
};

// The records of `rows` under `res`, cleaned. `with_rows` also fills CleanRecords::rows.
// The records point into `rows`, which must outlive them.
CleanRecords clean_records(const std::vector<Row>& rows, const MappingResult& res, bool with_rows = false);
CleanRecords clean_records(std::vector<Row>&& rows, const MappingResult& res, bool with_rows = false) = delete;

// The statistics alone (the memo's when `res` has one for `rows`).
CleaningStats cleaning_stats(const std::vector<Row>& rows, const MappingResult& res);

// Lets `res` keep the cleaning of `rows` once it is worked out, for itself and every copy made
// afterwards. The memo holds a pointer to `rows`: only a mapping that lives no longer than its rows
// (the driver's kept sheets) may carry one. Safe to read from several threads.
void remember_records(MappingResult& res, const std::vector<Row>& rows);

// The cleaned records of `rows` (CleanRecords::rows filled): the memo's when `res` carries one made
// for these rows and this mapping, else worked out now.
std::shared_ptr<const CleanRecords> cleaned(const std::vector<Row>& rows, const MappingResult& res);

// A figure derived from the cleaned records of one sheet, kept in the sheet's memo under `key`
// beside them, so that two readers of the same summary (the overview and the history) work it out
// once. Without a memo for these rows `make` runs every time.
std::shared_ptr<const void> derived_(const std::vector<Row>& rows, const MappingResult& res, std::string_view key,
                                     const std::function<std::shared_ptr<const void>()>& make);
template <class T, class Make>
std::shared_ptr<const T> derived(const std::vector<Row>& rows, const MappingResult& res, std::string_view key,
                                 Make make) {
    return std::static_pointer_cast<const T>(
        derived_(rows, res, key, [&]() -> std::shared_ptr<const void> { return std::make_shared<const T>(make()); }));
}

// Whether an order or invoice status says no money came of it: 交易关闭, 已退款, 待付款, 已取消,
// 作废. 部分退款 and 退款关闭 (a refund request withdrawn) are sales.
bool no_sale_status(std::string_view text);

// The total word a text starts with once all white space (U+3000 included) is squeezed out:
// "合 计" -> "合计", "本月合计：" -> "本月合计", "共 12 条" -> "共N条"; "" when it is none.
std::string total_word(std::string_view text);

// The cell as the standard field `field` means it: in a date field a day number (a number, or a
// text holding one) is a date of the workbook's date system (1900, or 1904 with `date1904`), and so
// is a yyyymmdd number such as 20240603; in a code field (invoice and voucher numbers,
// account codes, product codes and grades) a whole float other than 0 is its digits, "7042" rather
// than "7042.0". Other cells come back unchanged. The cleaning applies this to every record.
Cell as_field(std::string_view field, const Cell& c, bool date1904 = false);

// Whether a number read from a date column is a spreadsheet day number (years 1950 to 2100) of
// the 1900 date system, or of the 1904 one with `date1904`.
bool is_day_number(double v, bool date1904 = false);

// A date written as the number yyyymmdd (20240603, as banks export 交易日期), as days since
// 1970-01-01; nothing when the number is no real day of 1950-2100.
std::optional<std::int32_t> compact_date(double v);

}  // namespace suiheng::recognition
