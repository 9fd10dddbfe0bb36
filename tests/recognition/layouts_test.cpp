// Header and layout cases taken from real exports: the type each one must get, the fields that
// must map, and the party fields that must stay off a unit-of-measure column. The `was` column
// records what the sheet was taken for before these layouts were known.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/adapters.h"
#include "recognition/support/rows.h"

namespace suiheng::recognition {
namespace {

using namespace suiheng::testing;

struct LayoutCase {
    const char* name;
    const char* context;
    std::vector<Row> rows;
    const char* type;  // "" = no type
    const char* was;   // the earlier verdict, for the reader
    std::vector<std::pair<const char*, const char*>> fields;  // field -> header it must map to
};

std::vector<Row> with_rows(std::vector<Row> head, int n, Row (*row)(int)) {
    for (int i = 0; i < n; ++i) {
        head.push_back(row(i));
    }
    return head;
}

std::vector<LayoutCase> cases() {
    std::vector<LayoutCase> out;

    // 产成品日报表: item, unit of measure, quantity, no amount.
    out.push_back({"quantity-only daily stock list", "产成品日报表_202406.xlsx Sheet1",
                   with_rows({texts({"某某有限公司产成品日报表"}), texts({"产品名称", "规格型号", "单位", "库存数量"})},
                             6,
                             [](int i) {
                                 return Row{T(i % 2 ? "铝型材A" : "铝型材B"), T("6063"), T("吨"), I(10 + i)};
                             }),
                   "库存表", "库存表, 单位 mapped as a party in 销售明细's mapping",
                   {{"inv_product", "产品名称"}, {"inv_qty", "库存数量"}}});

    // 盘点表 with 计量单位: the unit column names no customer.
    out.push_back({"stock count with 计量单位", "仓库盘点表.xlsx 盘点",
                   with_rows({texts({"物料编码", "物料名称", "计量单位", "账面数量", "实盘数量", "往来单位"})}, 5,
                             [](int i) {
                                 return Row{T("M00" + std::to_string(i)), T("钢板"), T("张"), I(20 + i), I(19 + i), N()};
                             }),
                   "库存表", "库存表 (a guard: 计量单位 is no party either)", {{"inv_product", "物料名称"}}});

    // Platform order export: order number, goods, paid amount, buyer, order time.
    out.push_back({"platform order export", "订单导出_20240630.xlsx 订单列表",
                   with_rows({texts({"订单编号", "买家会员名", "宝贝标题", "宝贝数量", "买家实付", "订单状态",
                                     "订单创建时间"})},
                             6,
                             [](int i) {
                                 return Row{T("31785" + std::to_string(1000 + i)), T("tb_buyer" + std::to_string(i)),
                                            T("手工皂礼盒"), I(1), F(59.9 + i), T("交易成功"),
                                            T("2024-06-0" + std::to_string(1 + i) + " 10:21:05")};
                             }),
                   "销售明细", "no type",
                   {{"order_no", "订单编号"}, {"customer", "买家会员名"}, {"sale_amount", "买家实付"},
                    {"product", "宝贝标题"}, {"date", "订单创建时间"}}});

    // 收发存汇总表 with the usual two-row header.
    out.push_back({"stock movements, two-row header", "收发存汇总表_202406_某某有限公司.xlsx Sheet1",
                   with_rows({texts({"收发存汇总表"}),
                              texts({"存货编码", "存货名称", "计量单位", "期初", "", "收入", "", "发出", "", "结存", ""}),
                              texts({"", "", "", "数量", "金额", "数量", "金额", "数量", "金额", "数量", "金额"})},
                             5,
                             [](int i) {
                                 return Row{T("0" + std::to_string(i)), T("铝锭"), T("吨"), I(10), I(1000),
                                            I(5),                       I(500),    I(8),  I(800),  I(7 + i * 0),
                                            I(700)};
                             }),
                   "收发存汇总表", "库存表",
                   {{"sf_product", "存货名称"}, {"open_qty", "期初数量"}, {"in_qty", "收入数量"},
                    {"out_amt", "发出金额"}, {"close_qty", "结存数量"}, {"close_amt", "结存金额"}}});

    // 数量核算余额表: the account balance of the stock accounts, quantity and amount.
    out.push_back({"quantity-and-amount account balance", "数量核算余额表.xls Sheet1",
                   with_rows({texts({"科目编码", "科目名称", "计量单位", "期初余额", "", "本期借方", "", "本期贷方", "",
                                     "期末余额", ""}),
                              texts({"", "", "", "数量", "金额", "数量", "金额", "数量", "金额", "数量", "金额"})},
                             5,
                             [](int i) {
                                 return Row{T("14050" + std::to_string(i)), T("产品" + std::to_string(i)), T("件"),
                                            I(3),  I(300), I(2), I(200), I(1), I(100), I(4), I(400)};
                             }),
                   "收发存汇总表", "科目余额表",
                   {{"sf_product", "科目名称"}, {"in_qty", "本期借方数量"}, {"out_qty", "本期贷方数量"},
                    {"close_amt", "期末余额金额"}}});

    // 进销存汇总: 销售数量 is an issue, not a sale line.
    out.push_back({"purchase-sales-stock summary", "进销存汇总.xlsx Sheet1",
                   with_rows({texts({"商品名称", "期初数量", "进货数量", "销售数量", "销售成本", "库存数量", "库存金额"})},
                             5,
                             [](int i) {
                                 return Row{T("商品" + std::to_string(i)), I(5), I(3), I(4), I(40), I(4), I(40)};
                             }),
                   "收发存汇总表", "库存表",
                   {{"sf_product", "商品名称"}, {"out_qty", "销售数量"}, {"close_amt", "库存金额"}}});

    // A to-do list with bank-like headers: no dates, no amounts.
    out.push_back({"to-do list with bank words", "待办.xlsx Sheet1",
                   with_rows({texts({"日期", "事项", "对方户名", "余额", "状态"})}, 6,
                             [](int i) {
                                 return Row{T(i % 2 ? "下周一" : "月底前"), T("催收尾款"), T("甲公司"), T("待核对"),
                                            T("未完成")};
                             }),
                   "", "银行对账单", {}});

    // A price register with sales headers: 单价/成本 hold words.
    out.push_back({"price register with sales words", "报价登记.xlsx Sheet1",
                   with_rows({texts({"客户", "品名", "单价", "成本", "备注"})}, 6,
                             [](int i) {
                                 return Row{T("客户" + std::to_string(i)), T("铝板"), T("面议"), T("待核"), T("")};
                             }),
                   "", "销售明细", {}});

    // A bank list without a date column is an account list, not a statement.
    out.push_back({"accounts without dates", "银行账户一览.xlsx Sheet1",
                   with_rows({texts({"开户行", "对方户名", "余额", "备注"})}, 4,
                             [](int i) { return Row{T("某银行"), T("户" + std::to_string(i)), I(1000 * i), T("")}; }),
                   "", "银行对账单", {}});

    // A bank statement from an .xls: dates as day numbers still count as dates.
    out.push_back({"bank statement with day numbers", "流水.xls Sheet1",
                   with_rows({texts({"交易日期", "摘要", "对方户名", "支出", "收入", "余额"})}, 5,
                             [](int i) {
                                 return Row{F(45444.0 + i), T("货款"), T("甲公司"), N(), I(100), I(1000 + 100 * i)};
                             }),
                   "银行对账单", "银行对账单 (a guard for the date check)", {{"bank_date", "交易日期"}}});

    // Invoice list with 购方企业名称 / 销方名称.
    out.push_back({"invoice list, company-name headers", "发票.xlsx Sheet1",
                   with_rows({texts({"发票号码", "开票日期", "购方企业名称", "销方名称", "金额", "税额"})}, 4,
                             [](int i) {
                                 return Row{T("2444" + std::to_string(i)), T("2024-06-01"), T("甲有限公司"),
                                            T("乙有限公司"), I(100), I(13)};
                             }),
                   "发票明细", "发票明细 without a buyer", {{"buyer", "购方企业名称"}, {"seller", "销方名称"}}});

    // ERP 销售出库明细: 销售 and 成本 each over a lower row that also splits the amount by tax.
    out.push_back(
        {"two-row header with tax sides", "销售出库明细_202406.xls 销售出库明细",
         with_rows({texts({"某某有限公司销售出库明细表"}),
                    texts({"单据日期", "客户名称", "计量单位", "存货名称", "销售", "", "", "", "", "成本", ""}),
                    texts({"", "", "", "", "数量", "无税单价", "无税金额", "税额", "含税金额", "单价", "金额"})},
                   4,
                   [](int i) {
                       return Row{F(45450 + i), T("甲有限公司"), T("个"), T("球阀"), I(10), F(86), F(860),
                                  F(111.8), F(971.8), F(61.5), F(615)};
                   }),
         "销售明细", "销售明细 with the lower header row read as data and no revenue column",
         {{"sale_amount", "销售无税金额"}, {"qty", "销售数量"}, {"cost_amount", "成本金额"}}});

    // Both amounts in one header row, the one with tax first: revenue is the amount without it.
    out.push_back({"含税金额 before 无税金额", "销售明细表.xlsx 销售明细",
                   with_rows({texts({"日期", "客户", "商品名称", "数量", "含税金额", "无税金额", "税额", "成本金额"})}, 4,
                             [](int i) {
                                 return Row{T("2024.06.0" + std::to_string(i + 1)), T("甲有限公司"), T("球阀"),
                                            I(10), T("1,130.00"), T("1,000.00"), T("130.00"), T("800.00")};
                             }),
                   "销售明细", "销售明细 with revenue read from 含税金额, 13% too high",
                   {{"sale_amount", "无税金额"}}});
    out.push_back({"invoice list, 价税合计 before 金额", "发票.xlsx Sheet1",
                   with_rows({texts({"发票号码", "开票日期", "购买方名称", "价税合计", "金额", "税额", "税率"})}, 4,
                             [](int i) {
                                 return Row{T("0000412" + std::to_string(i)), T("2024-06-01"), T("甲有限公司"),
                                            F(1130), F(1000), F(130), T("13%")};
                             }),
                   "发票明细", "发票明细 summing 价税合计", {{"amount", "金额"}}});

    // An invoice list under a title row naming the period: 税率/税额/价税合计 make no lower
    // header row of the title above them.
    out.push_back(
        {"invoice list under a period title", "销售发票明细.xls 表1",
         with_rows({texts({"开票日期：2024年5月1日—2024年6月30日"}),
                    texts({"开票日期", "发票号码", "客户名称", "存货名称", "数量", "无税单价", "无税金额", "税率",
                           "税额", "价税合计"})},
                   4,
                   [](int i) {
                       return Row{T("2024年5月" + std::to_string(i + 1) + "日"), T("0000031" + std::to_string(i)),
                                  T("甲有限公司"), T("球阀"), T("10"), T("86.00"), T("860.00"), T("13%"),
                                  T("111.80"), T("971.80")};
                   }),
         "发票明细", "发票明细 without a date: the header taken as the lower row under the title",
         {{"date", "开票日期"}, {"amount", "无税金额"}, {"product", "存货名称"}}});

    // A shop's order detail, one line per goods item: the order's paid amount and status.
    out.push_back({"shop order detail by goods line", "订单明细_20240702.xls 订单明细",
                   with_rows({texts({"订单号", "子订单号", "下单时间", "商品名称", "商品数量", "商品金额", "订单实付金额",
                                     "订单状态", "买家昵称"})},
                             6,
                             [](int i) {
                                 return Row{T("172409335881760" + std::to_string(1000 + i)),
                                            T("17240933588176" + std::to_string(10000 + i)), T("2024/06/1" + std::to_string(i) + " 10:22"),
                                            T("球阀 DN20"), I(1), T("39.90"), T("39.90"), T("交易成功"), T("tb_hx01")};
                             }),
                   "销售明细", "库存表 (商品名称 and 商品数量 only)",
                   {{"sale_amount", "订单实付金额"}, {"customer", "买家昵称"}, {"status", "订单状态"},
                    {"order_no", "订单号"}}});

    // Corporate online banking: 交易日期 as yyyymmdd numbers, a time column beside it.
    out.push_back({"bank statement with yyyymmdd dates", "明细对账单.xls 对账单",
                   with_rows({texts({"交易日期", "交易时间", "摘要", "借方发生额", "贷方发生额", "余额", "对方户名"})}, 5,
                             [](int i) {
                                 return Row{I(20240603 + i), T("10:23:11"), T("货款"), N(), I(100),
                                            I(1000 + 100 * i), T("甲公司")};
                             }),
                   "银行对账单", "no type: 20240603 was no date", {{"bank_date", "交易日期"}}});

    // Account detail with 交易时间 as text with the time, amounts as text numbers.
    out.push_back({"bank statement dated by 交易时间", "一般户流水202406.xlsx 明细",
                   with_rows({texts({"交易时间", "摘要", "收入金额", "支出金额", "账户余额", "对方户名"})}, 5,
                             [](int i) {
                                 return Row{T("2024-06-0" + std::to_string(i + 1) + " 10:23:11"), T("货款"),
                                            T("1,000.00"), T(""), T("12,000.00"), T("甲公司")};
                             }),
                   "银行对账单", "no type: no date column", {{"bank_date", "交易时间"}}});

    // A bank's CSV download: every cell text, 交易日期 written 20240603.
    out.push_back({"bank download with yyyymmdd text dates", "账户明细_202406.xls 账户明细_202406",
                   with_rows({texts({"账户名称：某某有限公司"}),
                              texts({"交易日期", "摘要", "借方发生额", "贷方发生额", "余额", "对方户名"})},
                             5,
                             [](int i) {
                                 return Row{T("2024060" + std::to_string(i + 1)), T("货款"), T(""), T("100.00"),
                                            T(std::to_string(1000 + 100 * i) + ".00"), T("甲公司")};
                             }),
                   "银行对账单", "no type: 20240603 as text was no date", {{"bank_date", "交易日期"}}});

    // Payment-app bills: 交易对方, one amount with 收/支, no balance; a closed trade has a status.
    out.push_back({"payment app bill", "微信支付账单(20240601-20240630).csv 微信支付账单(20240601-20240630)",
                   with_rows({texts({"微信支付账单明细"}), texts({"起始时间：[2024-06-01 00:00:00]"}),
                              texts({"交易时间", "交易类型", "交易对方", "商品", "收/支", "金额(元)", "支付方式",
                                     "当前状态", "交易单号", "商户单号", "备注"})},
                             5,
                             [](int i) {
                                 return Row{T("2024-06-0" + std::to_string(i + 1) + " 10:00:00"), T("二维码收款"),
                                            T("甲公司"), T("/"), T("收入"), T("¥12.00"), T("/"), T("已收钱"),
                                            T("10000500012024060" + std::to_string(i)), T("/"), T("/")};
                             }),
                   "银行对账单", "no type: 交易对方 and 账单 were unknown",
                   {{"bank_date", "交易时间"}, {"counterparty", "交易对方"}, {"status", "当前状态"}}});
    out.push_back({"payment app trade record", "支付宝交易记录_202406.csv 支付宝交易记录_202406",
                   with_rows({texts({"支付宝交易记录明细查询"}),
                              texts({"交易号", "商户订单号", "交易创建时间", "付款时间", "最近修改时间", "交易来源地",
                                     "类型", "交易对方", "商品名称", "金额（元）", "收/支", "交易状态"})},
                             5,
                             [](int i) {
                                 return Row{T("2024060122001" + std::to_string(i)), T(""),
                                            T("2024-06-0" + std::to_string(i + 1) + " 10:00:00"), T(""), T(""),
                                            T("其他"), T("即时到账交易"), T("甲公司"), T("货款"), T("100.00"),
                                            T("收入"), T(i == 2 ? "交易关闭" : "交易成功")};
                             }),
                   "银行对账单", "no type", {{"bank_date", "交易创建时间"}, {"status", "交易状态"}}});

    // Older desktop journal: 凭证字 and 凭证号 in two columns, the number a plain number.
    out.push_back({"journal with 凭证字 and numeric 凭证号", "序时簿.xls 序时簿",
                   with_rows({texts({"凭证日期", "凭证字", "凭证号", "摘要", "科目名称", "借方", "贷方"})}, 6,
                             [](int i) {
                                 return Row{F(45444.0 + i), T("记"), F(1.0 + i / 2), T("货款"), T("银行存款"),
                                            i % 2 ? N() : I(100), i % 2 ? I(100) : N()};
                             }),
                   "凭证序时簿", "voucher_no on 凭证字: every voucher of a month was one",
                   {{"voucher_no", "凭证号"}}});

    // A shop export without a buyer column: order number and status make it an order list; the
    // shop's revenue is what it received, not what the buyer paid.
    out.push_back({"shop export without buyers", "orders_export_20240702.xlsx Sheet1",
                   with_rows({texts({"商品", "订单号", "订单状态", "商品总价(元)", "用户实付金额(元)", "商家实收金额(元)",
                                     "商品数量(件)", "成交时间", "售后状态"})},
                             6,
                             [](int i) {
                                 return Row{T("球阀 DN20"), T("240615-31827364510293" + std::to_string(i)), T("已签收"),
                                            T("39.90"), T("37.90"), T("36.90"), T("1"), T("2024-06-15 10:22:11"),
                                            T("无售后或售后取消")};
                             }),
                   "销售明细", "库存表 (商品, 商品总价, 商品数量)",
                   {{"sale_amount", "商家实收金额(元)"}, {"status", "订单状态"}, {"refund_status", "售后状态"},
                    {"date", "成交时间"}}});

    // Customers' closing balances: receivables, though the title says 余额表.
    out.push_back({"customer balance list", "客户往来余额表_202406.xls 客户往来",
                   with_rows({texts({"客户往来余额表"}), texts({"客户编码", "客户名称", "期初余额", "本期增加", "本期收回", "期末余额"})},
                             4,
                             [](int i) {
                                 return Row{F(1122001.0 + i), T("甲有限公司"), F(1000), F(500), F(300), F(1200)};
                             }),
                   "应收账龄", "科目余额表, and a page asking for the 发生额及余额表",
                   {{"customer", "客户名称"}, {"balance", "期末余额"}}});

    // A sales summary by stock item: 销售数量 and 销售成本 are no stock on hand.
    out.push_back({"sales margin by stock item", "销售毛利分析表_202406.xls 毛利分析",
                   with_rows({texts({"某某有限公司 销售毛利分析表（按存货）"}),
                              texts({"存货编码", "存货名称", "计量单位", "销售数量", "销售收入", "销售成本", "毛利"})},
                             4,
                             [](int i) {
                                 return Row{F(10201.0 + i), T("球阀"), T("个"), I(500), F(43000), F(30750), F(12250)};
                             }),
                   "销售明细", "库存表 holding 销售数量 × 销售成本 as stock worth 5,000万",
                   {{"sale_amount", "销售收入"}, {"cost_amount", "销售成本"}, {"qty", "销售数量"}}});
    return out;
}

bool is_party(const std::string& field) {
    return field == "customer" || field == "buyer" || field == "seller" || field == "counterparty";
}

TEST(RealLayouts, TypeAndMapping) {
    for (const LayoutCase& c : cases()) {
        SCOPED_TRACE(std::string(c.name) + " (was " + c.was + ")");
        Detection d = detect_type(c.rows, c.context);
        EXPECT_EQ(d.type.value_or(""), c.type);
        for (const auto& [field, header] : c.fields) {
            const FieldMapping* m = d.res.find(field);
            if (m == nullptr) {
                ADD_FAILURE() << field << " not mapped";
                continue;
            }
            EXPECT_EQ(m->header, header) << field;
        }
        // No candidate of any type names a party after a unit of measure.
        for (const Candidate& cand : d.candidates) {
            for (const FieldMapping& m : cand.res.mapping) {
                const bool unit = m.header == "单位" || m.header == "计量单位" || m.header == "规格单位";
                EXPECT_FALSE(is_party(m.field) && unit) << cand.key << " " << m.field << " <- " << m.header;
            }
        }
    }
}

TEST(RealLayouts, UnitColumnBesidePartyAliases) {
    // 单位 alone scores for 往来单位 / 购货单位 at 0.375; it must go to no party field, while a real
    // 收货单位 column beside it is the customer.
    std::vector<Row> rows = {
        texts({"单据日期", "收货单位", "商品名称", "单位", "数量", "单价", "金额", "成本金额"}),
        {T("2024-06-01"), T("甲有限公司"), T("铝板"), T("吨"), I(2), I(100), I(200), I(150)},
        {T("2024-06-02"), T("乙有限公司"), T("铝板"), T("吨"), I(1), I(100), I(100), I(80)},
    };
    Detection d = detect_type(rows, "销售出库单.xlsx Sheet1");
    ASSERT_TRUE(d.type);
    EXPECT_EQ(*d.type, "销售明细");
    EXPECT_EQ(d.res.col("customer"), 1);
    // With no other party column the unit column stays unmapped.
    for (Row& r : rows) {
        r.erase(r.begin() + 1);
    }
    d = detect_type(rows, "销售出库单.xlsx Sheet1");
    EXPECT_EQ(d.res.col("customer"), -1);
}

TEST(RealLayouts, ValueCheckLooksPastTheFirstBlankRows) {
    // Blank lines between the header and the data, and a balance table whose mapped debit side is
    // empty for credit-balance accounts: the other amount columns back it.
    std::vector<Row> rows = {
        texts({"科目编码", "科目名称", "期末余额", ""}),
        texts({"", "", "借方", "贷方"}),
        {},
        {N(), N(), N(), N()},
    };
    const char* codes[] = {"2202", "2211", "2221", "1002"};
    for (int i = 0; i < 4; ++i) {
        rows.push_back({T(codes[i]), T("科目"), i == 3 ? I(500) : N(), i == 3 ? N() : I(100 + i)});
    }
    Detection d = detect_type(rows, "科目余额表.xlsx Sheet1");
    ASSERT_TRUE(d.type);
    EXPECT_EQ(*d.type, "科目余额表");
}

}  // namespace
}  // namespace suiheng::recognition
