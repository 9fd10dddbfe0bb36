/*
 * Builds two consecutive months of sample books for one company and writes each month as three
 * workbooks: sales detail, receivable aging and stock aging. november and december fill a
 * MonthBooks value, and write_month_books turns it into files named from the company, year, month
 * and kind. The paths come back in write order. December differs from November in chosen ways,
 * such as higher overdue amounts, a new customer and older stock, so tests can compare the two
 * months.
 */
#include "month_books.h"

#include <xlsxwriter.h>
#include "base/fs_path.h"

namespace suiheng::analysis::testing {

namespace {

// The name starts with the company, then the year followed by 年 and the month followed by 月; for
// month 11 it ends in "11月".
std::string prefix(const MonthBooks& m) {
    return std::string(MONTH_COMPANY) + std::to_string(m.year) + "年" + std::to_string(m.month) + "月";
}

// Titles fill row 0 in bold, so callers start their data at row 1.
void header(lxw_worksheet* ws, const std::vector<const char*>& names, lxw_format* bold) {
    for (std::size_t c = 0; c < names.size(); ++c) {
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), names[c], bold);
    }
}

}  // namespace

// Only the month and the three lists are set; the year keeps the MonthBooks default.
MonthBooks november() {
    MonthBooks m;
    m.month = 11;
    m.sales = {{3, "佛山华盛贸易有限公司", "PP-5090T", 10, 9000, 8200},
               {8, "宁波瑞丰塑料有限公司", "ABS-757", 5, 15000, 13800},
               {15, "东莞明川塑胶有限公司", "PP-5090T", 8, 9100, 8200},
               {27, "佛山华盛贸易有限公司", "PE-7042", 12, 8500, 7900}};
    m.debtors = {{"佛山华盛贸易有限公司", 1000000, 200000, 100000},
                 {"宁波瑞丰塑料有限公司", 500000, 0, 0},
                 {"东莞明川塑胶有限公司", 300000, 50000, 0}};
    m.stock = {{"PP-5090T", 40, 320000, 200000, 120000},
               {"ABS-757", 12, 160000, 60000, 40000},
               {"PE-7042", 30, 240000, 240000, 0}};
    return m;
}

// The first December debtor's overdue rises from 200000 to 601000, which is the +40.1 万 the
// comment below describes.
MonthBooks december() {
    MonthBooks m;
    m.month = 12;
    m.sales = {{2, "佛山华盛贸易有限公司", "PP-5090T", 12, 9200, 8300},
               {9, "宁波瑞丰塑料有限公司", "ABS-757", 6, 14800, 13900},
               {16, "江门远航包装有限公司", "PE-7042", 20, 8600, 7950},
               {30, "佛山华盛贸易有限公司", "PE-7042", 10, 8550, 7950}};
    // 华盛 overdue +40.1 万, 瑞丰 newly overdue 22.0 万, 明川 paid its overdue, 远航 is new.
    m.debtors = {{"佛山华盛贸易有限公司", 1200000, 601000, 300000},
                 {"宁波瑞丰塑料有限公司", 500000, 220000, 0},
                 {"东莞明川塑胶有限公司", 100000, 0, 0},
                 {"江门远航包装有限公司", 172000, 0, 0}};
    // PP-5090T has 80,000 older than 60 days now (it had none).
    m.stock = {{"PP-5090T", 40, 320000, 140000, 100000},
               {"ABS-757", 12, 160000, 60000, 40000},
               {"PE-7042", 18, 144000, 144000, 0}};
    return m;
}

// Each workbook is created, filled and closed before the next one is opened, so the returned list
// always holds the sales, debtors and stock files in that order.
std::vector<std::string> write_month_books(const MonthBooks& m, const std::filesystem::path& dir) {
    std::vector<std::string> paths;
    // The path is recorded before workbook_new is called, so it is listed even if creating the
    // workbook fails.
    auto open = [&](const std::string& kind) {
        std::string path = suiheng::path_to_utf8(dir / suiheng::path_from_utf8(prefix(m) + kind + ".xlsx"));
        paths.push_back(path);
        return workbook_new(path.c_str());
    };

    lxw_workbook* wb = open("销售明细");
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_worksheet* ws = workbook_add_worksheet(wb, "销售明细");
    header(ws, {"日期", "客户名称", "商品名称", "数量", "销售单价", "销售金额", "成本金额", "毛利"}, bold);
    lxw_row_t r = 1;
    for (const SaleLine& s : m.sales) {
        // The date format set above makes the cell display as a date rather than a serial number.
        lxw_datetime dt = {m.year, m.month, s.day, 0, 0, 0};
        worksheet_write_datetime(ws, r, 0, &dt, date);
        worksheet_write_string(ws, r, 1, s.customer.c_str(), nullptr);
        worksheet_write_string(ws, r, 2, s.product.c_str(), nullptr);
        worksheet_write_number(ws, r, 3, s.qty, nullptr);
        worksheet_write_number(ws, r, 4, s.price, nullptr);
        // Totals are derived here, not stored. A line of 10 at price 9000 with cost 8200 writes
        // 90000, 82000 and a margin of 8000.
        worksheet_write_number(ws, r, 5, s.qty * s.price, nullptr);
        worksheet_write_number(ws, r, 6, s.qty * s.cost, nullptr);
        worksheet_write_number(ws, r, 7, s.qty * (s.price - s.cost), nullptr);
        ++r;
    }
    // Closing writes the file to disk; the wb, bold and ws handles are reassigned for the next
    // book.
    workbook_close(wb);

    wb = open("应收账龄");
    // Formats belong to one workbook, so bold is created again for each file.
    bold = workbook_add_format(wb);
    format_set_bold(bold);
    ws = workbook_add_worksheet(wb, "应收账龄");
    header(ws, {"客户名称", "应收余额", "超期金额", "超期金额(21天以上)", "信用额度", "近一年总超期次数"}, bold);
    r = 1;
    for (const Debtor& d : m.debtors) {
        worksheet_write_string(ws, r, 0, d.name.c_str(), nullptr);
        worksheet_write_number(ws, r, 1, d.bal, nullptr);
        worksheet_write_number(ws, r, 2, d.over, nullptr);
        worksheet_write_number(ws, r, 3, d.o21, nullptr);
        // Every debtor gets the same 2000000 credit limit. The overdue count is 2 when any amount
        // is overdue and 0 otherwise.
        worksheet_write_number(ws, r, 4, 2000000, nullptr);
        worksheet_write_number(ws, r, 5, d.over > 0 ? 2 : 0, nullptr);
        ++r;
    }
    workbook_close(wb);

    wb = open("库存库龄");
    bold = workbook_add_format(wb);
    format_set_bold(bold);
    ws = workbook_add_worksheet(wb, "库存库龄");
    // Stock rows are written without dates, and the aging columns hold amounts, not quantities.
    header(ws, {"商品名称", "库存数量", "库存金额", "30以内金额", "45以内金额"}, bold);
    r = 1;
    for (const StockLine& s : m.stock) {
        worksheet_write_string(ws, r, 0, s.name.c_str(), nullptr);
        worksheet_write_number(ws, r, 1, s.qty, nullptr);
        worksheet_write_number(ws, r, 2, s.amt, nullptr);
        worksheet_write_number(ws, r, 3, s.in30, nullptr);
        worksheet_write_number(ws, r, 4, s.in45, nullptr);
        ++r;
    }
    workbook_close(wb);
    return paths;
}

}  // namespace suiheng::analysis::testing
