/*
 * Tests for the invoice report. They build sheets from HEADER and line(), turn them into records
 * through RES, and check three things: how _direction tells output from input invoices, how _sums
 * totals amounts by counterparty, product and month, and what section() renders. The rendered page
 * is probed for its KPIs, its findings, its table rows, HTML escaping and name cutting. Thresholds
 * are pinned with cases on both sides of each boundary.
 */
#include "reports/report_invoice.h"

#include <gtest/gtest.h>

#include "reports/support/biz_probe.h"

namespace suiheng::reports::invoice {
namespace {

using namespace probe;

// 发票号码, 开票日期, 购买方名称, 销方名称, 货物名称, 金额
const recognition::MappingResult RES =
    mapping(0, {{"invoice_no", 0}, {"date", 1}, {"buyer", 2}, {"seller", 3}, {"product", 4}, {"amount", 5}});

// Column i of HEADER is the column RES maps to the i-th field, so rows built with line() line up
// with the mapping.
const Row HEADER = {T("发票号码"), T("开票日期"), T("购买方名称"), T("销方名称"), T("货物名称"), T("金额")};

Row line(Cell date, Cell buyer, Cell seller, Cell product, Cell amount) {
    // Every row carries the same invoice number, so the counts asserted below, such as 6 行, are
    // row counts and not distinct invoices.
    return {T("0001"), std::move(date), std::move(buyer), std::move(seller), std::move(product), std::move(amount)};
}

// Records over a sheet that they keep with them (records are views of their rows).
struct Parties {
    // The records refer into these rows, so the rows must stay alive for as long as recs is used;
    // keeping both in one struct makes that hold.
    std::vector<Row> rows;
    std::vector<recognition::Record> recs;
};

// Sellers and buyers as given (null entries leave the cell empty).
Parties parties(const std::vector<Cell>& sellers, const std::vector<Cell>& buyers) {
    Parties p{{HEADER}, {}};
    // The longer list sets the row count and the shorter one is padded with empty cells; two empty
    // lists leave only the header, so there are no records.
    for (std::size_t i = 0; i < std::max(sellers.size(), buyers.size()); ++i) {
        p.rows.push_back(line(T("2024-01-01"), i < buyers.size() ? buyers[i] : E(),
                              i < sellers.size() ? sellers[i] : E(), T("货"), N(1)));
    }
    // Records are built only after the last push_back, since a reallocation of rows would leave
    // views into the old storage.
    p.recs = recognition::records(p.rows, RES);
    return p;
}

// For example, many("客户", 3) gives 客户0, 客户1 and 客户2, three distinct names.
std::vector<Cell> many(const char* stem, int n) {
    std::vector<Cell> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(Cell::text(stem + std::to_string(i)));
    }
    return out;
}

TEST(InvoiceDirection, FromDistinctSellersAndBuyers) {
    struct Case {
        const char* what;
        std::vector<Cell> sellers, buyers;
        const char* dir;
        const char* own;
    };
    // In "three and three" the sellers 甲, 乙 and 丙 (乙 twice) are three distinct names against three
    // buyers, a tie that falls to 销项; the company is 乙, the most frequent seller.
    const Case cases[] = {
        {"one seller, 30 buyers", std::vector<Cell>(30, T("我司")), many("客户", 30), "销项", "我司"},
        {"one buyer, 30 sellers", many("供应商", 30), std::vector<Cell>(30, T("我司")), "进项", "我司"},
        {"three and three", {T("甲"), T("乙"), T("丙"), T("乙")}, {T("A"), T("B"), T("C")}, "销项", "乙"},
        {"no names at all", {}, {}, "销项", "传入公司"},
        // Equally frequent names on the company's side: the first one seen is the company.
        {"own tie", {T("乙"), T("甲"), T("甲"), T("乙")}, many("客户", 4), "销项", "乙"},
        // A 0 or an empty cell is no name: one seller against one buyer is a tie, hence 销项.
        {"zero is no name", {T("A"), N(0), T(""), Cell::integer(0)}, {T("我"), T("我")}, "销项", "A"},
        {"trimmed names", {T(" 我司 "), T("我司")}, {T("甲"), T("乙")}, "销项", "我司"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The given name "传入公司" shows up only where no name is found at all.
        Side side = _direction(parties(c.sellers, c.buyers).recs, "传入公司");
        EXPECT_EQ(side.dir.name, c.dir);
        EXPECT_EQ(side.own, c.own);
    }
    // With two suppliers against one buyer the invoices are input ones, even when the company name
    // is empty.
    Side in = _direction(parties(many("供应商", 2), {T("我司")}).recs, "");
    EXPECT_EQ(in.dir.cp_field, "seller");
    EXPECT_EQ(in.dir.cp_word, "供应商");
    EXPECT_EQ(in.dir.measure, "采购");
}

// The amounts are 60000, 20000, 15000, 5000, -1000 and 1000, which total 100000. The last date is
// a date-time cell counting microseconds: days since the epoch × 86400000000.
std::vector<Row> output_list() {
    return {
        HEADER,
        line(T("2024-01-05"), T("甲公司"), T("我司"), T("A品"), N(60000)),
        line(T("2024-01-20"), T("乙公司"), T("我司"), T("B品"), N(20000)),
        line(T("2024-02-03"), T("<script>alert(1)</script>"), T("我司"), E(), N(15000)),
        line(T("无日期"), E(), T("我司"), T(" A品"), T("5,000")),
        line(T("2024-02-10"), T("甲公司"), T("我司"), T("A品"), T("-1,000")),  // a credit note
        line(Cell::date_time(static_cast<std::int64_t>(days_from_civil(2024, 3, 1)) * 86400000000LL), T("丙公司"),
             T("我司"), T("B品"), N(1000)),
    };
}

TEST(InvoiceSums, CounterpartiesProductsAndMonths) {
    const std::vector<Row> rows = output_list();
    // Under the output direction the counterparty is the buyer.
    Sums s = _sums(recognition::records(rows, RES), output_direction());
    using Pairs = std::vector<std::pair<std::string, double>>;
    EXPECT_EQ(s.n, 6u);
    EXPECT_DOUBLE_EQ(s.total, 100000);
    // 甲公司 is 60000 − 1000 = 59000 after the credit note; the row with no buyer is ranked under
    // （空）.
    EXPECT_EQ(s.counterparties, (Pairs{{"甲公司", 59000},
                                       {"乙公司", 20000},
                                       {"<script>alert(1)</script>", 15000},
                                       {"（空）", 5000},
                                       {"丙公司", 1000}}));
    // " A品" is trimmed and joins A品: 60000 + 5000 − 1000 = 64000. B品 is 20000 + 1000 = 21000, and
    // the empty product falls under （未分类）.
    EXPECT_EQ(s.products, (Pairs{{"A品", 64000}, {"B品", 21000}, {"（未分类）", 15000}}));
    // 2024-01 is 60000 + 20000 and 2024-02 is 15000 − 1000. The text "无日期" gives 未知, and the
    // date-time cell lands in 2024-03.
    EXPECT_EQ(s.months, (Pairs{{"2024-01", 80000}, {"2024-02", 14000}, {"未知", 5000}, {"2024-03", 1000}}));
}

TEST(InvoiceSection, OutputInvoicesPage) {
    report_kit::Section s = section(output_list(), RES, "传入公司");
    EXPECT_EQ(s.title, "收入(发票)");
    const std::string& h = s.body;
    EXPECT_NE(h.find("收入概览 <small>销项发票 · 我方=「我司」· 6 行</small>"), std::string::npos);
    // （空） is ranked but not counted as a customer.
    EXPECT_EQ(kpis(h), (std::vector<std::string>{"总收入|10.0|万元|blue", "发票行数|6|行|ink", "客户数|4|家|ink",
                                                 "最大客户占比|59.0%||warn"}));
    EXPECT_EQ(findings(h), (std::vector<std::string>{
                               "warn|第一大客户|「甲公司」贡献 收入 5.9万，占 59.0%，集中度偏高、需防大客户波动。",
                               "warn|TOP5客户集中度|前 5 大客户占 收入 100.0%。",
                               "good|主力产品|「A品」收入最大，6.4万（占64.0%）。",
                           }));
    EXPECT_NE(h.find("收入体检结论 · 老板必看"), std::string::npos);
    EXPECT_NE(h.find("客户排行 TOP20（按收入）"), std::string::npos);
    EXPECT_EQ(table_head(h, 0), "客户 | 收入(万元) | 占比");
    EXPECT_EQ(table_rows(h, 0),
              (std::vector<std::string>{"甲公司 | 5.9 | 59.0%", "乙公司 | 2.0 | 20.0%",
                                        "&lt;script&gt;alert(1)&lt;/script | 1.5 | 15.0%",  // cut, then escaped
                                        "（空） | 0.5 | 5.0%", "丙公司 | 0.1 | 1.0%"}));
    EXPECT_NE(h.find("产品/货物 TOP15（按收入）"), std::string::npos);
    EXPECT_EQ(table_head(h, 1), "产品/货物 | 收入(万元)");
    EXPECT_EQ(table_rows(h, 1), (std::vector<std::string>{"A品 | 6.4", "B品 | 2.1", "（未分类） | 1.5"}));
    EXPECT_EQ(table_head(h, 2), "月份 | 收入");
    EXPECT_EQ(table_rows(h, 2),
              (std::vector<std::string>{"2024-01 | 8.0", "2024-02 | 1.4", "未知 | 0.5", "2024-03 | 0.1"}));
    // The raw tag never reaches the page, in any table or finding.
    EXPECT_EQ(h.find("<script>"), std::string::npos);
}

TEST(InvoiceSection, InputInvoicesUseSupplierWords) {
    // Every row has 我司 as buyer against three different sellers, so these are input invoices and
    // the page uses supplier words.
    std::vector<Row> rows = {HEADER, line(T("2024-05-01"), T("我司"), T("上游甲"), T("料"), N(30000)),
                             line(T("2024-05-02"), T("我司"), T("上游乙"), T("料"), N(30000)),
                             line(T("2024-05-03"), T("我司"), T("上游丙"), T("料"), N(40000))};
    // The empty company name does not matter here, because 我司 is found in the data.
    report_kit::Section s = section(rows, RES, "");
    EXPECT_EQ(s.title, "采购(发票)");
    EXPECT_NE(s.body.find("采购概览 <small>进项发票 · 我方=「我司」· 3 行</small>"), std::string::npos);
    EXPECT_EQ(kpis(s.body), (std::vector<std::string>{"总采购|10.0|万元|blue", "发票行数|3|行|ink", "供应商数|3|家|ink",
                                                      "最大供应商占比|40.0%||warn"}));
    // 40000 of 100000 is 40.0%, which still counts as a healthy spread; the top five hold 100%,
    // which warns.
    EXPECT_EQ(findings(s.body), (std::vector<std::string>{
                                    "good|第一大供应商|「上游丙」贡献 采购 4.0万，占 40.0%，分布较健康。",
                                    "warn|TOP5供应商集中度|前 5 大供应商占 采购 100.0%。",
                                    "good|主力产品|「料」采购最大，10.0万（占100.0%）。",
                                }));
    EXPECT_NE(s.body.find("供应商排行 TOP20（按采购）"), std::string::npos);
    EXPECT_EQ(table_head(s.body, 2), "月份 | 采购");
    std::string page = build(rows, RES, "华东");
    EXPECT_NE(page.find("由「华东」发票明细本地生成 · 采购视图"), std::string::npos);
}

TEST(InvoiceFindings, ShareBoundaries) {
    struct Case {
        double a, b, c;
        const char* first;
        const char* top5_tone;
    };
    // 4000 of 10000 is exactly 40% and is good; 4001 is 40.01%, shown as 40.0% but above the line,
    // so it warns. With three customers the top five always hold 100%, which warns.
    const Case cases[] = {
        {4000, 3000, 3000, "good|第一大客户|「A」贡献 收入 0.4万，占 40.0%，分布较健康。", "warn"},
        {4001, 3000, 2999, "warn|第一大客户|「A」贡献 收入 0.4万，占 40.0%，集中度偏高、需防大客户波动。", "warn"},
    };
    for (const Case& c : cases) {
        std::vector<Row> rows = {HEADER, line(T("2024-01-01"), T("A"), T("我"), T("x"), N(c.a)),
                                 line(T("2024-01-01"), T("B"), T("我"), T("x"), N(c.b)),
                                 line(T("2024-01-01"), T("C"), T("我"), T("x"), N(c.c))};
        std::vector<std::string> f = findings(section(rows, RES, "").body);
        ASSERT_EQ(f.size(), 3u);
        EXPECT_EQ(f[0], c.first);
        EXPECT_EQ(f[1].substr(0, 4), c.top5_tone);
    }
    // Eleven customers: the first five hold exactly 70%, which is not above 70%.
    std::vector<Row> rows = {HEADER};
    // 5 × 14000 + 6 × 5000 = 100000, so the first five hold 70000, which is 70.0%.
    for (int i = 0; i < 11; ++i) {
        rows.push_back(
            line(T("2024-01-01"), Cell::text("客" + std::to_string(i)), T("我"), T("x"), N(i < 5 ? 14000 : 5000)));
    }
    std::vector<std::string> f = findings(section(rows, RES, "").body);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0], "good|第一大客户|「客0」贡献 收入 1.4万，占 14.0%，分布较健康。");
    EXPECT_EQ(f[1], "good|TOP5客户集中度|前 5 大客户占 收入 70.0%。");
}

TEST(InvoiceSection, ZeroEmptyAndOddLists) {
    // All amounts 0: only the product finding, with a share of 0.
    std::vector<Row> zero = {HEADER, line(T("2024-01-01"), T("甲"), T("我"), T("A品"), N(0)),
                             line(T("2024-01-01"), T("乙"), T("我"), T("B品"), T("abc"))};
    report_kit::Section z = section(zero, RES, "");
    EXPECT_EQ(findings(z.body), (std::vector<std::string>{"good|主力产品|「A品」收入最大，0.0万（占0.0%）。"}));
    EXPECT_EQ(kpis(z.body)[3], "最大客户占比|0.0%||warn");
    EXPECT_EQ(table_rows(z.body, 0), (std::vector<std::string>{"甲 | 0.0 | 0.0%", "乙 | 0.0 | 0.0%"}));

    // Nothing at all: output invoices, the given company, no findings, empty tables.
    for (const auto& [rows, res] : std::vector<std::pair<std::vector<Row>, recognition::MappingResult>>{
             {{}, recognition::MappingResult{}}, {{HEADER}, RES}, {{HEADER, {}, {E(), T("")}}, RES}}) {
        report_kit::Section s = section(rows, res, "某公司<b>");
        EXPECT_EQ(s.title, "收入(发票)");
        // The given company name is shown escaped when no name comes from the data.
        EXPECT_NE(s.body.find("我方=「某公司&lt;b&gt;」"), std::string::npos);
        EXPECT_TRUE(findings(s.body).empty());
        EXPECT_TRUE(table_rows(s.body, 1).empty());
        EXPECT_TRUE(table_rows(s.body, 2).empty());
    }

    // Long names: the own name is cut to 18 characters, the table's to 24, the finding's to 16.
    const char* own = "一二三四五六七八九十一二三四五六七八九十";
    const char* buyer = "甲乙丙丁戊己庚辛壬癸甲乙丙丁戊己庚辛壬癸甲乙丙丁戊己";
    report_kit::Section s = section({HEADER, line(T("2024-01-01"), T(buyer), T(own), T("x"), N(100))}, RES, "");
    EXPECT_NE(s.body.find("我方=「一二三四五六七八九十一二三四五六七八」·"), std::string::npos);
    EXPECT_EQ(table_rows(s.body, 0)[0], "甲乙丙丁戊己庚辛壬癸甲乙丙丁戊己庚辛壬癸甲乙丙丁 | 0.0 | 100.0%");
    EXPECT_NE(findings(s.body)[0].find("「甲乙丙丁戊己庚辛壬癸甲乙丙丁戊己」贡献"), std::string::npos);
}

}  // namespace
}  // namespace suiheng::reports::invoice
