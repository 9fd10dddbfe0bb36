#include "recognition/company.h"

#include <gtest/gtest.h>

#include "recognition/support/rows.h"

namespace suiheng::recognition {
namespace {

using namespace suiheng::testing;

TEST(Company, FromTitleTexts) {
    struct Case {
        const char* text;
        const char* company;  // "" for none
    } cases[] = {
        {"华南贸易有限公司-科目余额表", "华南贸易有限公司"},
        {"华南贸易有限公司科目余额表", "华南贸易有限公司"},
        {"华南贸易有限公司2024年6月销售明细表", "华南贸易有限公司"},
        {"广州宏远集团有限公司 利润表", "广州宏远集团有限公司"},
        {"编制单位：华南贸易有限公司", "华南贸易有限公司"},
        {"编制单位: 华南贸易有限公司    期间：2024-06", "华南贸易有限公司"},
        {"编制单位：华南贸易有限公司会计期间：2024年6月", "华南贸易有限公司"},
        {"单位名称：东莞市恒达五金厂", "东莞市恒达五金厂"},
        {"核算单位：佛山鑫源商行　　单位：元", "佛山鑫源商行"},
        {"华南贸易有限公司", "华南贸易有限公司"},
        // Bank statements name the account holder.
        {"户名：青禾示例贸易有限公司", "青禾示例贸易有限公司"},
        {"账号：6222021001001234567  户名：青禾示例贸易有限公司  币种：人民币", "青禾示例贸易有限公司"},
        {"账户名称：岭溪示例五金制品有限公司", "岭溪示例五金制品有限公司"},
        // Not the owner: a report title alone, a party named after a label, an empty label.
        {"销售明细表", ""},
        {"客户：华信商贸有限公司", ""},
        {"客户名：华信商贸有限公司", ""},
        {"对方户名：华信商贸有限公司", ""},
        {"公司：澄江示例商贸有限公司　　期间：2024年06期", "澄江示例商贸有限公司"},
        {"账套：岭溪示例五金制品有限公司", "岭溪示例五金制品有限公司"},
        {"分公司：华东", ""},
        {"华信商贸有限公司：2024年6月", ""},
        {"编制单位：", ""},
        {"单位：元", ""},
        {"华信商贸有限公司欠款说明如下", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(company_in_title(c.text).value_or(""), c.company) << c.text;
    }
}

TEST(Company, FromTitleRowsAboveTheHeaderOnly) {
    const std::vector<Row> rows = {
        {T("科目余额表")},
        {T("编制单位：华南贸易有限公司"), N(), T("2024年6月")},
        {T("科目编码"), T("科目名称"), T("期初余额"), T("本期借方"), T("本期贷方"), T("期末余额")},
        {T("1001"), T("库存现金"), F(100), F(0), F(0), F(100)},
    };
    EXPECT_EQ(company_in_titles(rows).value_or(""), "华南贸易有限公司");
    // A company in a data row (a customer) is no title.
    const std::vector<Row> plain = {
        {T("日期"), T("客户名称"), T("商品名称"), T("数量"), T("销售金额"), T("成本金额")},
        {D(2024, 6, 1), T("华信商贸有限公司"), T("油"), I(1), F(10), F(8)},
    };
    EXPECT_FALSE(company_in_titles(plain).has_value());
    EXPECT_EQ(company_in_sheets({{"说明", {}}, {"余额表", rows}}).value_or(""), "华南贸易有限公司");
}

TEST(Company, FromFileStems) {
    struct Case {
        const char* stem;
        const char* company;  // "" for none
    } cases[] = {
        {"科目余额表_202406_某某有限公司", "某某有限公司"},
        {"某某有限公司_销售明细_202406", "某某有限公司"},
        {"销售明细_2024年6月_华信商贸", "华信商贸"},
        {"华东贸易2024年销售明细", "华东贸易"},
        {"凭证序时簿-202401-202406-东莞恒达五金厂", "东莞恒达五金厂"},
        {"2024年科目余额表", ""},
        {"销售明细", ""},
        {"银行流水 202406", ""},
        // Shop platforms name their exports in English.
        {"ExportOrderList202407021530", ""},
        {"OrderDetail_20240702153011", ""},
        {"orders_export_20240702", ""},
        {"恒禾五金旗舰店_订单明细_20240702", "恒禾五金旗舰店"},
        // A bank account's name is not the company's.
        {"银行存款日记账_工行基本户_2024年6月", ""},
        {"建设银行一般户流水202406", ""},
        {"工行基本户_华信商贸", "华信商贸"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(company_in_file_stem(c.stem).value_or(""), c.company) << c.stem;
    }
}

}  // namespace
}  // namespace suiheng::recognition

namespace suiheng::recognition {
namespace {

TEST(SheetMonth, FromNameOrTitleRows) {
    const std::pair<const char*, int> texts[] = {
        {"6月", 6},           {"2024年6月", 202406},       {"202406", 202406},   {"2024-06", 202406},
        {"2024.6", 202406},   {"20240630", 202406},        {"所属期间：2024年06月", 202406},
        {"Sheet1", 0},        {"13月", 0},                 {"工资表", 0},        {"12345", 0},
    };
    for (const auto& [text, month] : texts) {
        EXPECT_EQ(month_in_text(text), month) << text;
    }
    // The sheet name first, then the title rows above the header, never the data below it.
    std::vector<Row> rows = {{Cell::text("某公司2024年5月工资表")}, {Cell::text("姓名")}, {Cell::text("2024年7月")}};
    EXPECT_EQ(sheet_month("Sheet1", rows, 1), 202405);
    EXPECT_EQ(sheet_month("6月", rows, 1), 6);
    EXPECT_EQ(sheet_month("Sheet1", rows, 0), 0);
}

}  // namespace
}  // namespace suiheng::recognition
