// Real exports through the reports: total and subtotal lines, merged customer cells and day-number
// dates must give the figures an owner reads off the detail lines, once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/report_ar.h"
#include "reports/report_common.h"
#include "reports/report_customer.h"
#include "reports/report_pnl.h"
#include "reports/report_voucher.h"
#include "reports/support/biz_probe.h"

namespace suiheng::reports {
namespace {

using namespace probe;

// 日期 客户 牌号 数量 销售金额 成本金额 运费: a customer cell merged over its lines, a 小计 per
// customer, an unlabelled subtotal, and a grand total.
std::vector<Row> sales_book() {
    return {
        {T("日期"), T("客户"), T("牌号"), T("数量"), T("销售金额"), T("成本金额"), T("运费")},
        {N(45444), T("华信商贸"), N(7042), N(10), N(10000), N(8000), N(100)},
        {N(45445), E(), T("K8003"), N(5), N(5000), N(4200), N(50)},
        {E(), T("小计"), E(), N(15), N(15000), N(12200), N(150)},
        {N(45446), T("恒达实业"), T("K8003"), N(2), N(2000), N(1500), N(20)},
        {E(), E(), E(), N(2), N(2000), N(1500), N(20)},
        {T("合 计"), E(), E(), N(17), N(17000), N(13700), N(170)},
    };
}

const recognition::MappingResult SALES = mapping(0, {{"date", 0},
                                                     {"customer", 1},
                                                     {"product", 2},
                                                     {"qty", 3},
                                                     {"sale_amount", 4},
                                                     {"cost_amount", 5}});

TEST(CleanedBooks, SalesFiguresCountEachLineOnce) {
    const std::vector<Row> rows = sales_book();
    // Counting every line gave revenue 5.1万 (three times the detail), freight 0.05 万.
    const pnl::Figures f = pnl::figures(rows, SALES);
    EXPECT_DOUBLE_EQ(f.rev, 1.7);
    EXPECT_DOUBLE_EQ(f.cogs, 1.37);  // unrounded: printed once, as 1.4
    EXPECT_DOUBLE_EQ(f.freight, 0.017);  // 170 yuan (was 510 when every line counted)

    const std::vector<customer::Customer> cs = customer::customers(rows, SALES);
    ASSERT_EQ(cs.size(), 2u);  // no "（空）", "小计" or "合 计" customer
    EXPECT_EQ(cs[0].name, "华信商贸");
    EXPECT_DOUBLE_EQ(cs[0].sales, 15000);
    EXPECT_EQ(cs[0].orders, 2);  // the merged line counts for 华信商贸
    EXPECT_EQ(cs[1].name, "恒达实业");
    EXPECT_DOUBLE_EQ(cs[1].sales, 2000);

    EXPECT_EQ(record_rows(rows, SALES), (std::vector<std::size_t>{1, 2, 4}));
}

TEST(CleanedBooks, ReceivablesSkipTotalsWhereverTheWordIs) {
    const std::vector<Row> rows = {
        {T("客户名称"), T("应收余额"), T("超期金额")},
        {T("华信商贸"), N(5000), N(1000)},
        {T("恒达实业"), N(3000), N(0)},
        {T("本期合计"), N(8000), N(1000)},
        {T("　"), T("0"), E()},
    };
    const ar::Aggregate a = ar::aggregate(rows, mapping(0, {{"customer", 0}, {"balance", 1}, {"overdue", 2}}));
    EXPECT_DOUBLE_EQ(a.total, 8000);
    ASSERT_EQ(a.risk.size(), 2u);
}

TEST(CleanedBooks, VoucherJournalDatesAndNumbersAsWritten) {
    // An .xls journal: day-number dates and float voucher numbers, a 本月合计 with a subject-like
    // text in it.
    const std::vector<Row> rows = {
        {T("日期"), T("凭证号"), T("摘要"), T("科目"), T("借方"), T("贷方")},
        {N(45458), N(7042), T("收货款"), T("1002 银行存款"), N(500), E()},
        {E(), E(), T("收货款"), T("1122 应收账款"), E(), N(500)},
        {E(), E(), T("本月合计"), T("—"), N(500), N(500)},
    };
    const auto res = mapping(0, {{"voucher_date", 0},
                                 {"voucher_no", 1},
                                 {"summary", 2},
                                 {"subject", 3},
                                 {"debit_amt", 4},
                                 {"credit_amt", 5}});
    const std::vector<voucher::Entry> es = voucher::entries(rows, res);
    ASSERT_EQ(es.size(), 2u);
    for (const voucher::Entry& e : es) {
        EXPECT_EQ(e.date, "2024-06-15");
        EXPECT_EQ(e.no, "7042");
    }
}

}  // namespace
}  // namespace suiheng::reports
