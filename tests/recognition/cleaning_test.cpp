#include "recognition/cleaning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "recognition/adapters.h"
#include "recognition/support/rows.h"

namespace suiheng::recognition {
namespace {

using namespace suiheng::testing;

double num(const Cell& c) {
    return c.kind() == CellKind::Int ? static_cast<double>(c.as_int()) : c.as_double();
}

double sum_of(const std::vector<Record>& recs, const char* field) {
    double s = 0;
    for (const Record& r : recs) {
        s += num(r.get(field));
    }
    return s;
}

// A sales detail as an ERP exports it: title rows, a header, per-customer 小计 lines, a page total
// and a grand total, a trailing "以下空白" and a blank line.
std::vector<Row> sales_with_totals() {
    return {
        {T("销售明细表")},
        {T("编制单位：华南贸易有限公司"), N(), N(), T("期间：2024年6月")},
        {T("日期"), T("单据编号"), T("客户名称"), T("商品名称"), T("数量"), T("销售金额"), T("成本金额")},
        {D(2024, 6, 1), T("XS-001"), T("华信商贸"), T("大豆油"), I(10), F(1000), F(800)},
        {D(2024, 6, 2), T("XS-002"), T("华信商贸"), T("花生油"), I(5), F(500), F(420)},
        {N(), N(), T("小 计"), N(), I(15), F(1500), F(1220)},
        {D(2024, 6, 3), T("XS-003"), T("恒达实业"), T("大米"), I(20), F(2000), F(1500)},
        {N(), N(), T("　小计　"), N(), I(20), F(2000), F(1500)},
        {T("本页合计："), N(), N(), N(), I(35), F(3500), F(2720)},
        {T("合　计"), N(), N(), N(), I(35), F(3500), F(2720)},
        {T("共 3 条记录")},
        {T("以下空白")},
        {N(), T(" "), N(), N(), I(0), F(0), N()},
        {},
    };
}

MappingResult mapped(const std::vector<Row>& rows, const char* type) {
    Detection d = detect_type(rows, type);
    EXPECT_EQ(d.type.value_or(""), type);
    return d.res;
}

TEST(Cleaning, TotalAndSubtotalRowsAreNotRecords) {
    const std::vector<Row> rows = sales_with_totals();
    const MappingResult res = mapped(rows, "销售明细");
    // Without cleaning every line holding a number counted: 3500 of details + 3500 of subtotals
    // + 7000 of totals.
    const std::vector<Record> recs = records(rows, res);
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_DOUBLE_EQ(sum_of(recs, "sale_amount"), 3500);
    EXPECT_DOUBLE_EQ(sum_of(recs, "cost_amount"), 2720);
    std::map<std::string, int> by_customer;
    for (const Record& r : recs) {
        ++by_customer[cell_text(r.get("customer"))];
    }
    EXPECT_EQ(by_customer, (std::map<std::string, int>{{"华信商贸", 2}, {"恒达实业", 1}}));

    const CleanRecords c = clean_records(rows, res, true);
    EXPECT_EQ(c.rows, (std::vector<std::size_t>{3, 4, 6}));
    EXPECT_EQ(c.stats.kept, 3u);
    EXPECT_EQ(c.stats.total_rows, 6u);  // two 小计, 本页合计, 合计, 共 3 条, 以下空白
    EXPECT_EQ(c.stats.subtotal_rows, 0u);
    EXPECT_EQ(c.stats.empty_rows, 1u);  // the line of a space and zeros; the null line is not counted
    EXPECT_EQ(c.stats.note(), "已跳过 6 行合计/小计");
    ASSERT_EQ(c.stats.skipped.size(), 7u);
    EXPECT_EQ(c.stats.skipped[0].row, 5u);
    EXPECT_EQ(c.stats.skipped[0].label, "小计");
    EXPECT_EQ(c.stats.skipped[2].label, "本页合计");
    EXPECT_EQ(c.stats.skipped[4].label, "共N条");
    EXPECT_EQ(c.stats.skipped[6].reason, SkipReason::Empty);
}

TEST(Cleaning, TotalWords) {
    struct Case {
        const char* text;
        const char* word;
    } cases[] = {
        {"合计", "合计"},
        {" 合 计 ", "合计"},
        {"合\u3000计", "合计"},
        {"合计金额", "合计"},
        {"小计：华信", "小计"},
        {"总计", "总计"},
        {"本页合计", "本页合计"},
        {"本月合计", "本月合计"},
        {"本期合计", "本期合计"},
        {"本年累计", "本年累计"},
        {"累计", "累计"},
        {"累计：", "累计"},
        {"以下空白", "以下空白"},
        {"共 12 条", "共N条"},
        {"共１２笔", "共N条"},
        {"总笔数：14", "总笔数"},
        {"本页笔数 20", "本页笔数"},
        // Not totals: an account named 累计…, a total word inside a name, a count without a unit.
        {"累计折旧", ""},
        {"累计摊销", ""},
        {"华信 小计", "小计"},
        {"张三合计", "合计"},
        // A customer's full legal name before its 小计 (48 bytes and more).
        {"无锡市惠山区新程机电设备有限公司 小计", "小计"},
        {"广西壮族自治区南宁市青秀区恒达建材经营部合计", "合计"},
        {"某总计商行", ""},
        {"共计", ""},
        {"共青团", ""},
        {"本月销售", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(total_word(c.text), c.word) << c.text;
    }
}

TEST(Cleaning, NoSaleStatuses) {
    struct Case {
        const char* text;
        bool no_sale;
    } cases[] = {
        {"交易关闭", true},     {"已退款", true},       {"退款成功", true},     {"待付款", true},
        {"等待买家付款", true}, {"已取消", true},       {"作废", true},         {"已作废", true},
        {" 交易 关闭 ", true},  {"交易成功", false},    {"卖家已发货，等待买家确认", false},
        {"部分退款", false},    {"部分退款成功", false}, {"退款关闭", false},   {"正常", false},
        {"红冲", false},        {"待支付", true},       {"(删除)已取消", true}, {"已发货，待签收", false},
        {"无售后或售后取消", false}, {"", false},
        // a payment that failed or was reversed moved no money; a refund that failed leaves the sale
        {"支付失败", true},     {"转账失败", true},     {"已撤销", true},       {"退款失败", false},
        {"支付成功", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(no_sale_status(c.text), c.no_sale) << c.text;
    }
}

// A shop's order detail, one line per goods item, the order's paid amount on each of its lines.
std::vector<Row> shop_lines() {
    return {
        texts({"订单号", "下单时间", "商品名称", "商品数量", "商品金额", "订单实付金额", "订单状态", "买家昵称"}),
        {T("1724093358817602001"), T("2024-06-03 10:22:11"), T("球阀"), I(2), F(79.80), F(115.40), T("交易成功"), T("tb_a")},
        {T("1724093358817602001"), T("2024-06-03 10:22:11"), T("角阀"), I(2), F(37.00), F(115.40), T("交易成功"), T("tb_a")},
        {T("1724093358817602002"), T("2024-06-04 09:01:00"), T("软管"), I(1), F(29.00), F(29.00), T("交易关闭"), T("tb_b")},
        {T("1724093358817602003"), T("2024-06-05 20:13:45"), T("球阀"), I(1), F(39.90), F(39.90), T("待付款"), T("tb_c")},
        {T("1724093358817602004"), T("2024-06-05 21:00:00"), T("生料带"), I(2), F(19.80), F(19.80), T("已发货"), T("tb_d")},
        {T("1724093358817602004"), T("2024-06-05 21:00:00"), T("生料带"), I(2), F(19.80), F(19.80), T("已发货"), T("tb_d")},
    };
}

TEST(Cleaning, OrdersThatBroughtNoMoneyAreLeftOut) {
    const std::vector<Row> rows = shop_lines();
    const MappingResult res = mapped(rows, "销售明细");
    ASSERT_EQ(res.col("status"), 6);
    const CleanRecords c = clean_records(rows, res, true);
    EXPECT_EQ(c.rows, (std::vector<std::size_t>{1, 2, 5, 6}));
    EXPECT_EQ(c.stats.no_sale_rows, 2u);
    EXPECT_EQ(c.stats.note(), "已跳过 2 行作废或未成交（交易关闭、已退款、待付款、作废）");
    ASSERT_EQ(c.stats.skipped.size(), 2u);
    EXPECT_EQ(c.stats.skipped[0].reason, SkipReason::NoSale);

    // Refunded after delivery: the order status says signed for, the after-sale column says the
    // money went back.
    const std::vector<Row> after_sale = {
        texts({"订单号", "商品", "商家实收金额(元)", "订单状态", "售后状态"}),
        {T("240615-1"), T("球阀"), F(36.9), T("已签收"), T("无售后或售后取消")},
        {T("240615-2"), T("角阀"), F(18.5), T("已签收"), T("退款成功")},
        {T("240615-3"), T("软管"), F(29), T("已签收"), T("部分退款")},
    };
    const CleanRecords a = clean_records(after_sale, mapped(after_sale, "销售明细"));
    EXPECT_NEAR(sum_of(a.records, "sale_amount"), 36.9 + 29, 1e-9);
    EXPECT_EQ(a.stats.no_sale_rows, 1u);

    // A void invoice is no sale either; the note names both kinds of rows left out.
    const std::vector<Row> invoices = {
        texts({"发票号码", "开票日期", "购买方名称", "销方名称", "金额", "税额", "发票状态"}),
        {T("00004021"), T("2024-06-01"), T("甲有限公司"), T("本公司"), F(1000), F(130), T("正常")},
        {T("00004022"), T("2024-06-02"), T("乙有限公司"), T("本公司"), F(500), F(65), T("作废")},
        {T("00004023"), T("2024-06-03"), T("甲有限公司"), T("本公司"), F(-1000), F(-130), T("正常")},
        {T("合计"), N(), N(), N(), F(500), F(65), N()},
    };
    const CleanRecords v = clean_records(invoices, mapped(invoices, "发票明细"));
    EXPECT_DOUBLE_EQ(sum_of(v.records, "amount"), 0);  // the red-letter invoice reverses the first
    EXPECT_EQ(v.stats.note(), "已跳过 1 行合计/小计、1 行作废或未成交（交易关闭、已退款、待付款、作废）");
}

TEST(Cleaning, AnOrdersPaidAmountCountsOncePerOrder) {
    // Repeated on every goods line of the order: taken on its first line only. Two lines of one
    // order with the same goods amount under a goods-level header stay two amounts.
    const std::vector<Row> rows = shop_lines();
    const MappingResult res = mapped(rows, "销售明细");
    ASSERT_EQ(res.find("sale_amount")->header, "订单实付金额");
    CleanRecords c = clean_records(rows, res);
    EXPECT_NEAR(sum_of(c.records, "sale_amount"), 115.40 + 19.80, 1e-9);
    EXPECT_EQ(c.stats.repeated_amounts, 2u);
    EXPECT_TRUE(c.records[1].get("sale_amount").is_empty());

    // Written on the first line of the order only: nothing to take out.
    std::vector<Row> first_only = rows;
    first_only[2][5] = N();
    first_only[6][5] = N();
    c = clean_records(first_only, res);
    EXPECT_NEAR(sum_of(c.records, "sale_amount"), 115.40 + 19.80, 1e-9);
    EXPECT_EQ(c.stats.repeated_amounts, 0u);

    // An amount of the goods line (商品金额 mapped as the revenue): every line counts.
    std::vector<Row> goods = rows;
    for (Row& r : goods) {
        r.erase(r.begin() + 5);
    }
    const MappingResult gres = mapped(goods, "销售明细");
    ASSERT_EQ(gres.find("sale_amount")->header, "商品金额");
    EXPECT_NEAR(sum_of(clean_records(goods, gres).records, "sale_amount"), 79.80 + 37.00 + 19.80 + 19.80, 1e-9);
}

TEST(Cleaning, SignatureLinesBelowTheTableAreNoRecords) {
    // The date column holds 制表人：… on the footer line: it has a text in an identity field but
    // no amount, and is no order.
    const std::vector<Row> rows = {
        texts({"日期", "客户名称", "商品名称", "数量", "销售金额", "成本金额"}),
        {D(2024, 5, 1), T("甲"), T("油"), I(2), F(100), F(80)},
        {D(2024, 5, 2), T("乙"), T("打印纸"), I(3), F(200), F(150)},
        {T("合计"), N(), N(), I(5), F(300), F(230)},
        {T("制表人：李梅"), N(), N(), T("审核：周正")},
        {T("打印时间: 2024-07-02 09:15")},
        // A line with an amount is kept whatever its first text says.
        {T("审核：补录"), T("丙"), T("米"), I(1), F(50), F(40)},
    };
    const CleanRecords c = clean_records(rows, mapped(rows, "销售明细"), true);
    EXPECT_EQ(c.rows, (std::vector<std::size_t>{1, 2, 6}));
    EXPECT_EQ(c.stats.footer_rows, 2u);
    EXPECT_EQ(c.stats.note(), "已跳过 1 行合计/小计");
}

// date, customer, product, qty, amount: a group subtotal without a label, then a grand total.
std::vector<Row> unlabelled() {
    return {
        {T("日期"), T("客户名称"), T("商品名称"), T("数量"), T("销售金额"), T("成本金额")},
        {D(2024, 5, 1), T("甲"), T("油"), I(2), F(100.10), F(80)},
        {D(2024, 5, 2), T("甲"), T("米"), I(3), F(200.20), F(150)},
        {N(), N(), N(), I(5), F(300.30), F(230)},  // 甲's subtotal
        {D(2024, 5, 3), T("乙"), T("面"), I(1), F(50), F(40)},
        {N(), N(), N(), N(), F(50), F(40)},        // 乙's subtotal leaves the quantity blank
        {N(), N(), N(), I(6), F(350.30), F(270)},  // grand total
        // A line of its own (it has a product) whose amounts happen to equal the sum so far.
        {N(), N(), T("运费"), N(), F(350.30), F(0)},
        // No identity and amounts that sum nothing: a record (kept, though it names nobody).
        {N(), N(), N(), I(1), F(7), F(0)},
    };
}

TEST(Cleaning, UnlabelledSubtotalsAreNotRecords) {
    const std::vector<Row> rows = unlabelled();
    MappingResult res = map_schema(rows, *schema_for("销售明细"));
    const CleanRecords c = clean_records(rows, res, true);
    EXPECT_EQ(c.rows, (std::vector<std::size_t>{1, 2, 4, 7, 8}));
    EXPECT_EQ(c.stats.subtotal_rows, 3u);
    EXPECT_EQ(c.stats.total_rows, 0u);
    EXPECT_EQ(c.stats.note(), "已跳过 3 行合计/小计");
    EXPECT_NEAR(sum_of(c.records, "sale_amount"), 100.10 + 200.20 + 50 + 350.30 + 7, 1e-9);
}

TEST(Cleaning, MergedGroupingCellsAreFilledDown) {
    // A customer and a voucher written once over merged lines; amounts never carried down.
    const std::vector<Row> rows = {
        {T("日期"), T("客户名称"), T("商品名称"), T("数量"), T("销售金额"), T("成本金额")},
        {D(2024, 6, 1), T("华信商贸"), T("大豆油"), I(10), F(1000), F(800)},
        {D(2024, 6, 1), N(), T("花生油"), N(), F(500), F(420)},
        {D(2024, 6, 2), T(""), T("大米"), I(4), F(300), F(200)},
        {D(2024, 6, 2), T(" "), T("样品"), I(0), F(10), F(0)},  // a written blank stays blank
        {N(), N(), T("小计"), I(14), F(1810), F(1420)},
        {D(2024, 6, 3), N(), T("面粉"), I(1), F(90), F(60)},  // after a subtotal: nothing to fill from
        {D(2024, 6, 4), T("恒达实业"), T("酱油"), I(2), F(40), F(30)},
        {D(2024, 6, 4), N(), T("样品"), N(), N(), N()},  // no amounts: not filled
    };
    const std::vector<Row> before = rows;
    MappingResult res = map_schema(rows, *schema_for("销售明细"));
    const CleanRecords c = clean_records(rows, res);
    ASSERT_EQ(c.records.size(), 7u);
    std::vector<std::string> customers;
    std::vector<std::string> qty;
    for (const Record& r : c.records) {
        customers.push_back(std::string(cell_text(r.get("customer"))));
        qty.push_back(cell_text(r.get("qty")));
    }
    EXPECT_EQ(customers, (std::vector<std::string>{"华信商贸", "华信商贸", "华信商贸", " ", "", "恒达实业", ""}));
    EXPECT_EQ(qty, (std::vector<std::string>{"10", "", "4", "0", "1", "2", ""}));
    EXPECT_EQ(c.stats.filled_cells, 2u);
    // The sheet's own rows (shared with every other reader of the workbook) are untouched.
    EXPECT_EQ(rows, before);
}

TEST(Cleaning, VoucherDateAndNumberFilledDown) {
    const std::vector<Row> rows = {
        {T("凭证日期"), T("凭证字号"), T("摘要"), T("科目名称"), T("借方金额"), T("贷方金额")},
        {F(45458), F(12), T("收货款"), T("银行存款"), F(500), N()},
        {N(), N(), T("收货款"), T("应收账款"), N(), F(500)},
        {N(), N(), T("本月合计"), N(), F(500), F(500)},
        {N(), N(), T("本年累计"), N(), F(9000), F(9000)},
    };
    MappingResult res = map_schema(rows, *schema_for("凭证序时簿"));
    ASSERT_GE(res.col("voucher_no"), 0);
    const std::vector<Record> recs = records(rows, res);
    ASSERT_EQ(recs.size(), 2u);
    for (const Record& r : recs) {
        EXPECT_EQ(cell_text(r.get("voucher_date")), "2024-06-15");
        EXPECT_EQ(cell_text(r.get("voucher_no")), "12");
    }
}

TEST(Cleaning, ValuesReadAsTheirFieldsMeanThem) {
    // An .xls journal: day numbers where dates were meant (as numbers and as text), a float order
    // number and product code.
    const std::vector<Row> rows = {
        {T("开票日期"), T("发票号码"), T("购买方名称"), T("货物名称"), T("金额"), T("税额")},
        {F(45458), F(7042.0), T("华信商贸"), F(7042.0), F(100), F(13)},
        {T("45459"), T("00123"), T("恒达实业"), T("大米"), F(200), F(26)},
        {F(45460.75), F(1.5), T("宏远"), T("面"), F(1), F(0.13)},
    };
    MappingResult res = map_schema(rows, *schema_for("发票明细"));
    const CleanRecords c = clean_records(rows, res);
    ASSERT_EQ(c.records.size(), 3u);
    std::vector<std::string> dates;
    std::vector<std::string> numbers;
    for (const Record& r : c.records) {
        dates.push_back(cell_text(r.get("date")));
        numbers.push_back(cell_text(r.get("invoice_no")));
    }
    EXPECT_EQ(dates, (std::vector<std::string>{"2024-06-15", "2024-06-16", "2024-06-17"}));
    // Text codes keep their leading zeros; a fractional float is no code and stays as it is.
    EXPECT_EQ(numbers, (std::vector<std::string>{"7042", "00123", "1.5"}));
    EXPECT_EQ(cell_text(c.records[0].get("product")), "7042");
    EXPECT_EQ(cell_text(c.records[0].get("amount")), "100.0");  // amounts stay numbers
    EXPECT_EQ(c.stats.dates_read, 3u);
    EXPECT_EQ(c.stats.codes_read, 2u);

    struct Case {
        const char* field;
        Cell in;
        std::string out;
    } cases[] = {
        {"date", F(45458), "2024-06-15"},
        {"bank_date", I(45458), "2024-06-15"},
        {"date", F(15), "15.0"},         // a day of the month is no day number
        {"date", T("2024-06-15"), "2024-06-15"},
        {"date", T("第45458号"), "第45458号"},
        {"subj_code", F(1001), "1001"},
        {"voucher_no", F(-3), "-3"},
        {"sale_amount", F(7042), "7042.0"},  // a measure is not a code
        {"product", F(1e20), "1e+20"},
        {"summary", F(12), "12.0"},   // only code fields
        {"voucher_no", F(0), "0.0"},  // a lone 0 is an empty cell, not voucher 0
        // Banks write 交易日期 as yyyymmdd numbers; only real days of 1950-2100 are dates.
        {"bank_date", I(20240603), "2024-06-03"},
        {"voucher_date", Cell::date_time(1719705600000000LL), "2024-06-30"},  // midnight: a date
        {"bank_date", Cell::date_time(1719705600000000LL + 3600000000LL), "2024-06-30 01:00:00"},
        {"date", T("20240229"), "2024-02-29"},
        {"bank_date", I(20230229), "20230229"},
        {"bank_date", F(20241301), "20241301.0"},
        {"summary", I(20240603), "20240603"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(cell_text(as_field(k.field, k.in)), k.out) << k.field << " " << cell_text(k.in);
    }
}

TEST(Cleaning, NothingToCleanKeepsRowsAsViews) {
    const std::vector<Row> rows = {
        {T("日期"), T("客户名称"), T("商品名称"), T("数量"), T("销售金额"), T("成本金额")},
        {D(2024, 6, 1), T("华信"), T("油"), I(1), F(10), F(8)},
        {D(2024, 6, 2), T("恒达"), T("米"), I(2), F(20), F(16)},
    };
    MappingResult res = map_schema(rows, *schema_for("销售明细"));
    const std::vector<Record> recs = records(rows, res);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].row, &rows[1]);
    EXPECT_EQ(recs[1].row, &rows[2]);
    EXPECT_TRUE(recs[0].layout->cleaned.empty());
    EXPECT_EQ(cleaning_stats(rows, res).note(), "");
}

// A kept sheet is cleaned once for the page, the note, the overview and the history; a memo never
// answers for other rows or another mapping, and two threads share one cleaning.
TEST(Cleaning, AKeptSheetIsCleanedOnce) {
    const std::vector<Row> rows = sales_with_totals();
    MappingResult res = mapped(rows, "销售明细");
    remember_records(res, rows);
    const MappingResult copy = res;  // reports receive copies of the kept mapping

    std::shared_ptr<const CleanRecords> a;
    std::shared_ptr<const CleanRecords> b;
    std::thread t1([&] { a = cleaned(rows, res); });
    std::thread t2([&] { b = cleaned(rows, copy); });
    t1.join();
    t2.join();
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a->records.size(), 3u);
    EXPECT_EQ(a->rows, (std::vector<std::size_t>{3, 4, 6}));
    EXPECT_EQ(records(rows, copy).front().row, a->records.front().row);
    EXPECT_EQ(cleaning_stats(rows, copy).note(), "已跳过 6 行合计/小计");
    int made = 0;
    for (int i = 0; i < 2; ++i) {
        auto v = derived<int>(rows, copy, "k", [&] { return ++made; });
        EXPECT_EQ(*v, 1);
    }

    // Other rows (a copy, so other addresses) or a changed mapping are worked out afresh.
    const std::vector<Row> other(rows.begin(), rows.begin() + 5);
    EXPECT_EQ(records(other, copy).size(), 2u);
    MappingResult changed = copy;
    changed.mapping.erase(changed.mapping.begin());
    EXPECT_NE(cleaned(rows, changed).get(), a.get());
    int fresh = 0;
    derived<int>(other, copy, "k", [&] { return ++fresh; });
    EXPECT_EQ(fresh, 1);
}

TEST(Cleaning, DayNumbersCountInTheWorkbooksDateSystem) {
    // 43830 is 2019-12-31 in the 1900 system and 2024-01-01 in the 1904 one; a text day number too.
    const std::vector<Row> rows = {
        {T("凭证日期"), T("凭证号"), T("科目名称"), T("借方金额"), T("贷方金额")},
        {F(43830), T("记-001"), T("银行存款"), F(100), N()},
        {T("43831"), T("记-002"), T("应收账款"), N(), F(100)},
    };
    MappingResult res = map_schema(rows, *schema_for("凭证序时簿"));
    ASSERT_GE(res.col("voucher_date"), 0);
    struct Case {
        bool date1904;
        const char* first;
        const char* second;
    };
    for (const Case& c : {Case{false, "2019-12-31", "2020-01-01"}, Case{true, "2024-01-01", "2024-01-02"}}) {
        res.date1904 = c.date1904;
        const std::vector<Record> recs = records(rows, res);
        ASSERT_EQ(recs.size(), 2u);
        EXPECT_EQ(cell_text(recs[0].get("voucher_date")), c.first) << c.date1904;
        EXPECT_EQ(cell_text(recs[1].get("voucher_date")), c.second) << c.date1904;
        EXPECT_EQ(cell_text(as_field("voucher_date", F(43830), c.date1904)), c.first);
    }
    // 1950-01-01 is day 18264 in the 1900 system and 16802 in the 1904 one.
    EXPECT_TRUE(is_day_number(16802, true));
    EXPECT_FALSE(is_day_number(16801, true));
    EXPECT_FALSE(is_day_number(16802, false));
    EXPECT_TRUE(is_day_number(18264, false));
}

}  // namespace
}  // namespace suiheng::recognition
