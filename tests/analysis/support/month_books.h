#pragma once
// Books of one invented company for consecutive months, written at test time with libxlsxwriter:
// a sales detail, a receivables aging table and a stock list per month, with the figures the
// history's 变化 tab must report worked out from the same data.

#include <filesystem>
#include <string>
#include <vector>

namespace suiheng::analysis::testing {

// One debtor of the aging table, in yuan.
struct Debtor {
    std::string name;
    double bal = 0;
    double over = 0;
    double o21 = 0;
};

// One stock item: amount and the young buckets (30 and 45 days), in yuan.
struct StockLine {
    std::string name;
    double qty = 0;
    double amt = 0;
    double in30 = 0;
    double in45 = 0;
};

// One sales line.
struct SaleLine {
    int day = 1;
    std::string customer;
    std::string product;
    double qty = 0;
    double price = 0;
    double cost = 0;  // unit cost
};

// One month of books.
struct MonthBooks {
    int year = 2024;
    int month = 11;
    std::vector<SaleLine> sales;
    std::vector<Debtor> debtors;
    std::vector<StockLine> stock;
};

// The two months the history tests import: November and December 2024 of 和丰示例商贸.
MonthBooks november();
MonthBooks december();

inline constexpr const char* MONTH_COMPANY = "和丰示例商贸";

// Writes the month's three books into `dir` (file names start with the company and the month);
// returns their paths.
std::vector<std::string> write_month_books(const MonthBooks& m, const std::filesystem::path& dir);

}  // namespace suiheng::analysis::testing
