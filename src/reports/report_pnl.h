#pragma once
// Accounting P&L: an income statement in the order of the Chinese accounting standards from the
// sales detail with cost. Revenue, cost, surcharges, freight and other charges come from the order
// lines; period expenses the ledger cannot know are yellow input cells on the page, and the page
// script recomputes profit, a 25% income tax and net profit on every keystroke. Nothing typed in is
// stored.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/cell.h"
#include "recognition/adapters.h"
#include "report_kit/report_ui.h"

namespace suiheng::reports::pnl {

inline constexpr const char* TAB = "利润表";

// A name and the header keywords whose first matching column feeds it.
using ColSpec = std::pair<std::string, std::vector<std::string>>;

// Name -> column sum in 万元 (one decimal), in the order of `specs`. Each name's column is the first
// header text (composed for a two-row header) containing any of its keywords; the records of the
// mapping are summed, so total rows count once through the records' cleaning; a name without a
// column gives 0.
std::vector<std::pair<std::string, double>> _sum_cols(const std::vector<Row>& rows, const recognition::MappingResult& res,
                                                      const std::vector<ColSpec>& specs);

// One statement line as the page script receives it.
struct Line {
    std::string k;
    std::string label;
    bool has_val = false;
    double val = 0;    // 万元
    std::string type;  // "data", "input" or "calc"
    std::string note;  // "" for none
};

// Figures of the data lines, in 万元 (one decimal).
struct Figures {
    double rev = 0;
    double cogs = 0;
    double gross = 0;
    double surtax = 0;
    double freight = 0;
    double other = 0;
    double vat = 0;
    bool cost_known = true;  // false: no sales line has a cost (sales::_cost_known)
};

// The data figures of a sales detail with cost.
Figures figures(const std::vector<Row>& rows, const recognition::MappingResult& res);

// The seventeen statement lines in display order.
std::vector<Line> lines(const Figures& f);

// The lines as the page's JSON array (keys k, label, val, type, note; non-ASCII unescaped).
std::string lines_json(const std::vector<Line>& lines);

// Period expenses, taxes and VAT as another book states them (万元, one decimal), and that book's
// name for the notes ("科目余额表", "财务报表").
struct Booked {
    std::string source;
    double surtax = 0;
    double sell = 0;
    double admin = 0;
    double fin = 0;
    double other_income = 0;  // other business income the order lines do not hold
    double nonop_in = 0;
    double nonop_out = 0;
    std::optional<double> vat = std::nullopt;  // VAT payable at period end, when the book shows it
};

// The lines with the booked figures in place of the order lines' partial expenses and the input
// cells they answer: the statement then shows the books' profit instead of an upper bound.
std::vector<Line> with_booked(std::vector<Line> lines, const Booked& booked);

// The P&L tab (TAB and body with its own style block and script); with `booked`, period expenses,
// taxes and VAT come from that book.
report_kit::Section section(const std::vector<Row>& rows, const recognition::MappingResult& res,
                            const std::string& company, const Booked* booked = nullptr);

// The P&L as a page of its own.
std::string build(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company);

}  // namespace suiheng::reports::pnl
