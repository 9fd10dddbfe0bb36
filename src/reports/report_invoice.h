#pragma once
// Invoices: an invoice detail list (发票明细) turned into a revenue and customer view when the
// company issued the invoices (销项), or a purchasing and supplier view when it received them
// (进项). Which one it is, and which party is the company, is read from the data alone.

#include <string>
#include <utility>
#include <vector>

#include "base/cell.h"
#include "recognition/adapters.h"
#include "report_kit/report_ui.h"

namespace suiheng::reports::invoice {

// The words a direction puts on the page.
struct Direction {
    std::string name;       // "销项" or "进项"
    std::string own_field;  // the company's side: "seller" or "buyer"
    std::string cp_field;   // the counterparty's side: "buyer" or "seller"
    std::string cp_word;    // "客户" or "供应商"
    std::string measure;    // "收入" or "采购"
};

// Output invoices: the company is the seller.
Direction output_direction();
// Input invoices: the company is the buyer.
Direction input_direction();

// The direction of a list and the company's own name as the list shows it.
struct Side {
    Direction dir;
    std::string own;  // most frequent name on the company's side (first seen on a tie), else `company`
};

// Output invoices unless there are more distinct sellers than distinct buyers: one company issues
// invoices to many customers, or receives them from many suppliers.
Side _direction(const std::vector<recognition::Record>& recs, const std::string& company);

// Sums of an invoice list in yuan, each list in order of first appearance.
struct Sums {
    std::size_t n = 0;  // records
    double total = 0;
    std::vector<std::pair<std::string, double>> counterparties;  // "（空）" for lines without one
    std::vector<std::pair<std::string, double>> products;        // "（未分类）" for lines without one
    std::vector<std::pair<std::string, double>> months;          // "YYYY-MM" or "未知"
};

// Sums the amount of every record by counterparty (the direction's counterparty field), product
// and month.
Sums _sums(const std::vector<recognition::Record>& recs, const Direction& dir);

// The invoice tab, titled by the measure word: "收入(发票)" or "采购(发票)".
report_kit::Section section(const std::vector<Row>& rows, const recognition::MappingResult& res,
                            const std::string& company);

// The invoice report as a page of its own.
std::string build(const std::vector<Row>& rows, const recognition::MappingResult& res, const std::string& company);

}  // namespace suiheng::reports::invoice
