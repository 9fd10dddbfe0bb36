#pragma once
// Account-balance report: turns an account balance table (科目余额表 / 发生额及余额表) into a one-page
// owner report from the national first-level account codes: KPI cards, findings, a simplified income
// statement and a funds snapshot in 万元. A sheet with ending balances only gets a reduced snapshot;
// a sheet with neither flows nor balances gets a guidance page saying which export to ask for.
// These pages carry their own style sheet and no script (no shared page shell).

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cell.h"
#include "report_kit/report_ui.h"

namespace suiheng::reports::kmye {

// Which flow or balance column feeds a bucket: the debit or the credit side.
enum class Side { Dr, Cr };

// A bucket key ("revenue", "cash", ...) and the side that feeds it.
struct BucketSide {
    std::string bucket;
    Side side;
    friend bool operator==(const BucketSide&, const BucketSide&) = default;
};

// Profit-and-loss codes of the current (6xxx) and older (5xxx) charts: code -> (bucket, side).
const std::vector<std::pair<std::string, BucketSide>>& PL();
// The nine 6xxx codes of PL; any of them in a sheet means it uses the current chart.
const std::set<std::string>& NEW_PL_();
// Allowance accounts whose ending credit balance is taken off a bucket: code -> bucket.
const std::vector<std::pair<std::string, std::string>>& CONTRA_();

// The balance bucket of a four-digit code (cash, ar, prepay, inventory, ap, tax_payable), if any.
std::optional<BucketSide> bal_bucket(std::string_view code);
// Profit-and-loss bucket by account name, for charts whose codes differ from PL.
std::optional<BucketSide> pl_bucket_by_name(std::string_view name);

// Bucket key -> signed amount in yuan, in the order buckets were first fed; absent reads as 0.
struct AccountMap {
    std::vector<std::pair<std::string, double>> items;
    std::string flows;  // which flow columns fed the P&L buckets, for the footer ("" when unknown)

    double get(std::string_view bucket) const;
    bool has(std::string_view bucket) const;
    // Adds `v` to the bucket, creating it (even for 0) when absent.
    void add(const std::string& bucket, double v);
};

// Zero-based column of each role, -1 when not found.
struct Columns {
    int code = -1;
    int name = -1;
    int dr = -1;   // debit flow (year-to-date preferred)
    int cr = -1;   // credit flow
    int edr = -1;  // ending debit balance
    int ecr = -1;  // ending credit balance
    // Web bookkeeping writes one ending balance column beside its 方向 (借/贷/平) column instead of
    // edr/ecr; both are set only when the two-column form is absent and a direction column exists.
    int ebal = -1;
    int edir = -1;
};

// The ending balance of a row as its debit and credit parts, from edr/ecr or from ebal read by its
// direction (贷 = credit, 借 = debit, 平 or empty = nothing).
struct Ending {
    double dr = 0;
    double cr = 0;
};
Ending ending(const Row& row, const Columns& c);
// Whether the columns give an ending balance at all.
bool has_ending(const Columns& c);

// Columns of a list of header texts: per role the first cell containing one of its texts (in order
// of preference) and none of its excluded words.
Columns locate_cols(const std::vector<std::string>& header);
// The same over a row's cells by their text form.
Columns locate_cols(const Row& header);

// A cell or text as a number, by the report kit's rules (empty or unreadable -> 0).
double num(const Cell& v);
double num(std::string_view text);

// The account map of a sheet: P&L buckets from the flow columns, balance buckets from the ending
// balance columns, allowances subtracted, a credit balance of a cash account taken off the funds.
// Reads only four-digit (first-level) codes; `flows` names the flow columns read.
AccountMap extract(const std::vector<Row>& rows);

// What a sheet offers: flow and ending-balance columns (on the detected header only) and its
// distinct four-digit codes.
struct Diagnosis {
    bool has_flow = false;
    bool has_endbal = false;
    std::set<std::string> codes;
    int n_top = 0;
};
Diagnosis diagnose(const std::vector<Row>& rows);

// Yuan to 万元, not rounded: figures are derived from these and rounded once, when printed.
double w(double x);

// What the page shows: the full report or the balance-only snapshot.
enum class Mode { Full, Balance };

// One KPI card: value in 万元 or %, tone "blue", "good", "warn" or "bad".
struct Kpi {
    std::string label;
    double value = 0;
    std::string unit;
    std::string tone;
};

enum class RowType { Data, Calc, Net };

// One line of the income statement.
struct StatementRow {
    std::string label;
    double value = 0;
    RowType type = RowType::Data;
};

// One line of the funds snapshot.
struct FundRow {
    std::string label;
    double value = 0;
};

// A whole page from an account map; company and period are plain text (escaped here).
std::string build(const AccountMap& acc, std::string_view company, std::string_view period, Mode mode = Mode::Full);

// A whole page from prepared lists. Finding texts and the banner are HTML; company and period are
// plain text (escaped here).
std::string html(std::string_view company, std::string_view period, const std::vector<Kpi>& kpis,
                 const std::vector<StatementRow>& is, const std::vector<FundRow>& cf,
                 const std::vector<report_kit::Finding>& ins, std::string_view banner = {},
                 std::string_view flows = {});

// The page telling the owner which export to ask the accountant for, with the reason found.
std::string _partial_export_page(std::string_view company, std::string_view period, const Diagnosis& dg);

// The page for a sheet: full report with flows, balance snapshot with ending balances only, else
// the guidance page. Used by the analysis driver (period "本期").
std::string build_report(const std::vector<Row>& rows, std::string_view company, std::string_view period);

// Command-line entry helpers.
// Rows of the first sheet of a workbook; empty when nothing could be read.
std::vector<Row> read_rows(const std::string& path);
// The company shown by the command-line entry: the file's base name without .xlsx/.xls/.XLS,
// through the last "余额表" (and one "-" or "_" after it) removed, "某公司" when empty, 20 characters.
std::string cli_company(const std::string& path);
// The printed account map: "抽取科目:" then one "  bucket: value万" line per bucket.
std::string account_map_text(const AccountMap& acc);

// The result of the command-line entry: the written page's path, or an error text.
struct MainResult {
    std::string path;
    std::string error;
};
// Reads the workbook, writes the full report as "穗衡_科目余额表版.html" beside it, prints the
// account map and the path to standard output.
MainResult main(const std::string& path);

}  // namespace suiheng::reports::kmye
