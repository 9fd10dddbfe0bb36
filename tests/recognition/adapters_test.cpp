/*
 * Tests the recognition adapters: the fixed table of ten schemas, scoring of one header against a
 * schema's fields, mapping of a sheet's columns to fields with a confidence and a level, detection
 * of a sheet's type, and turning data rows into records. Each test builds rows with the support
 * helpers (texts, T, I, N), runs map_schema or detect_type, and checks the result. Mappings are
 * checked whole with expect_mapping, and per-schema candidates are found with cand. records always
 * takes the rows together with a MappingResult from map_schema or detect_type.
 */
#include "recognition/adapters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "recognition/support/rows.h"
#include "base/fs_path.h"

namespace suiheng::recognition {
namespace {

using namespace suiheng::testing;

// One expected FieldMapping. expect_mapping compares these by position, so the order of a list of
// them is part of the expectation.
struct Expected {
    const char* field;
    int col;
    double conf;
    const char* level;
};

// Compares a whole mapping, in order, and reports the first difference.
void expect_mapping(const MappingResult& res, std::vector<Expected> want) {
    // ASSERT returns only from this helper, so a size mismatch stops the loop before it indexes
    // past res.mapping; the calling test goes on.
    ASSERT_EQ(res.mapping.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const FieldMapping& m = res.mapping[i];
        EXPECT_EQ(m.field, want[i].field) << "entry " << i;
        // The first check is tagged with the entry's index and the rest with the field name, so a
        // failure says which entry differs.
        EXPECT_EQ(m.col, want[i].col) << m.field;
        EXPECT_DOUBLE_EQ(m.conf, want[i].conf) << m.field;
        EXPECT_EQ(m.level, want[i].level) << m.field;
    }
}

// Looks up the candidate for one schema key. When the key is absent it throws instead of returning
// a dangling reference, and gtest reports the exception as a failure of the test.
const Candidate& cand(const Detection& d, std::string_view key) {
    for (const Candidate& c : d.candidates) {
        if (c.key == key) {
            return c;
        }
    }
    throw std::logic_error("no candidate");
}

// A balance sheet with a two-row header. Row 0 is a title, row 1 holds the unit and the period,
// row 2 is the upper header with blanks under merged titles, and row 3 holds 借方/贷方. The data rows
// are 4 to 6.
std::vector<Row> two_row_balance() {
    std::vector<Row> rows;
    rows.push_back(texts({"科目余额表"}));
    rows.push_back(texts({"编制单位：某公司", "", "", "", "", "", "", "2024年1月"}));
    rows.push_back(texts({"科目编码", "科目名称", "期初余额", "", "本期发生", "", "期末余额", ""}));
    rows.push_back(texts({"", "", "借方", "贷方", "借方", "贷方", "借方", "贷方"}));
    const char* codes[] = {"1001", "1002", "2202"};
    const char* names[] = {"库存现金", "银行存款", "应付账款"};
    for (int i = 0; i < 3; ++i) {
        // Opening debit 100 plus debit 50 minus credit 20 gives a closing debit of 130.
        rows.push_back({T(codes[i]), T(names[i]), I(100), I(0), I(50), I(20), I(130), I(0)});
    }
    return rows;
}

// Every signature name of each schema must also be one of that schema's declared fields.
TEST(Schemas, TenTypesInFixedOrder) {
    std::vector<std::string> keys;
    for (const Schema& s : SCHEMAS()) {
        keys.push_back(s.key);
        for (const std::string& f : s.sig) {
            bool declared = false;
            for (const FieldSpec& field : s.fields) {
                declared = declared || field.name == f;
            }
            EXPECT_TRUE(declared) << s.key << " " << f;
        }
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"发票明细", "银行对账单", "科目余额表", "销售明细", "应收账龄", "工资表",
                                              "库存表", "财务报表", "凭证序时簿", "收发存汇总表"}));
    EXPECT_EQ(QUAL_().size(), 14u);
    EXPECT_NE(schema_for("工资表"), nullptr);
    // schema_for needs the exact key: the prefix "工资" finds nothing.
    EXPECT_EQ(schema_for("工资"), nullptr);
    // The pool holds normalised aliases only.
    const auto& pool = ALL_();
    EXPECT_NE(std::find(pool.begin(), pool.end(), "税率征收率"), pool.end());
    EXPECT_EQ(std::find(pool.begin(), pool.end(), "税率/征收率"), pool.end());
}

TEST(Match, ScoresAndTieOrder) {
    // "期末余额贷方" scores 0.5 against end_bal and matches no other field of this schema.
    auto m = _match("期末余额贷方", *schema_for("科目余额表"));
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].first, "end_bal");
    EXPECT_DOUBLE_EQ(m[0].second, 0.5);

    // Equal scores keep the schema's field order: sale_price before cost_amount.
    m = _match("成本单价", *schema_for("销售明细"));
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0], (std::pair<std::string, double>{"cost_price", 1.0}));
    EXPECT_EQ(m[1], (std::pair<std::string, double>{"sale_price", 0.375}));
    EXPECT_EQ(m[2], (std::pair<std::string, double>{"cost_amount", 0.375}));

    // Headers are compared normalised.
    m = _match(" 税率 / 征收率 ", *schema_for("发票明细"));
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m[0], (std::pair<std::string, double>{"taxrate", 1.0}));
    // A header that normalises to nothing matches no field.
    EXPECT_TRUE(_match(" （）", *schema_for("发票明细")).empty());
}

TEST(MapSchema, TwoRowAccountBalance) {
    auto rows = two_row_balance();
    MappingResult res = map_schema(rows, *schema_for("科目余额表"));
    // The header is the lower of the two header rows, row 3. Headers are joined from both rows, as
    // "期初余额借方" shows.
    EXPECT_EQ(res.header_row, 3);
    EXPECT_EQ(res.data_start, 4);
    // Digit-only account codes are numbers; subj_code is a field of numbered things, so they fit it.
    expect_mapping(res, {{"subj_code", 0, 1.0, "high"},
                         {"subj_name", 1, 1.0, "high"},
                         {"begin_bal", 2, 1.0, "high"},
                         {"debit_amt", 4, 1.0, "high"},
                         {"credit_amt", 5, 1.0, "high"},
                         {"end_bal", 6, 1.0, "high"}});
    EXPECT_EQ(res.find("begin_bal")->header, "期初余额借方");
    EXPECT_EQ(res.col("subj_code"), 0);
    EXPECT_EQ(res.col("nothing"), -1);

    // The type's name appears in the title row and also in the file-and-sheet name, and ctx counts
    // 2.
    Detection d = detect_type(rows, "2024年科目余额表.xlsx Sheet1");
    ASSERT_TRUE(d.type);
    EXPECT_EQ(*d.type, "科目余额表");
    const Candidate& c = cand(d, "科目余额表");
    EXPECT_EQ(c.sig_hit, 3);
    EXPECT_EQ(c.ctx, 2);
    EXPECT_EQ(c.n, 6);
    EXPECT_EQ(d.res.mapping.size(), 6u);
}

// 发票明细 and 应收账龄 both hit two key fields. 发票明细 maps three fields against two and wins.
TEST(DetectType, FewerMappedFieldsLoseATieOfKeyFields) {
    std::vector<Row> rows = {
        texts({"客户", "金额", "日期"}),
        {T("甲"), I(100), T("2024-01-01")},
        {T("乙"), I(200), T("2024-01-02")},
    };
    Detection d = detect_type(rows, "数据.xlsx Sheet1");
    ASSERT_TRUE(d.type);
    EXPECT_EQ(*d.type, "发票明细");
    // 客户 fits buyer only partly, at 0.38, and is rated low.
    expect_mapping(d.res, {{"amount", 1, 1.0, "high"}, {"date", 2, 1.0, "high"}, {"buyer", 0, 0.38, "low"}});
    EXPECT_EQ(cand(d, "发票明细").sig_hit, 2);
    EXPECT_EQ(cand(d, "发票明细").n, 3);
    EXPECT_EQ(cand(d, "应收账龄").sig_hit, 2);
    EXPECT_EQ(cand(d, "应收账龄").n, 2);
    expect_mapping(cand(d, "应收账龄").res, {{"customer", 0, 1.0, "high"}, {"balance", 1, 0.38, "low"}});
    EXPECT_EQ(cand(d, "销售明细").sig_hit, 1);
    // All ten schemas are scored, even those that hit nothing. The first and last candidates
    // follow the schema order.
    ASSERT_EQ(d.candidates.size(), 10u);
    EXPECT_EQ(d.candidates.front().key, "发票明细");
    EXPECT_EQ(d.candidates.back().key, "收发存汇总表");
}

TEST(DetectType, PlainBankStatement) {
    std::vector<Row> rows = {
        texts({"交易日期", "摘要", "对方户名", "支出", "收入", "余额"}),
        {T("2024-01-02"), T("货款"), T("甲公司"), N(), I(5000), I(15000)},
        {T("2024-01-03"), T("房租"), T("乙公司"), I(3000), N(), I(12000)},
    };
    Detection d = detect_type(rows, "x.xlsx Sheet1");
    ASSERT_TRUE(d.type);
    EXPECT_EQ(*d.type, "银行对账单");
    // The name "x.xlsx Sheet1" holds no context word; six mapped fields carry the detection on
    // their own.
    EXPECT_EQ(cand(d, "银行对账单").ctx, 0);
    expect_mapping(d.res, {{"bank_date", 0, 1.0, "high"},
                           {"summary", 1, 1.0, "high"},
                           {"counterparty", 2, 1.0, "high"},
                           {"debit", 3, 1.0, "high"},
                           {"credit", 4, 1.0, "high"},
                           {"balance", 5, 1.0, "high"}});
}

TEST(DetectType, DataRowsFeedTheContextWhenHeaderIsFirst) {
    std::vector<Row> rows = {
        texts({"科目", "借方", "贷方"}),
        {T("银行存款"), I(100), I(0)},
        {T("应收账款"), I(0), I(100)},
        {T("库存现金"), I(50), I(0)},
    };
    // With no context word in the name, no type is chosen, yet d.res still holds a mapping with
    // debit and credit. A name containing 凭证 then settles it for 凭证序时簿.
    Detection d = detect_type(rows, "1个文件 Sheet1");
    EXPECT_FALSE(d.type);
    EXPECT_EQ(cand(d, "银行对账单").ctx, 1);
    EXPECT_EQ(cand(d, "银行对账单").sig_hit, 0);
    EXPECT_EQ(cand(d, "银行对账单").n, 2);
    EXPECT_EQ(cand(d, "科目余额表").n, 3);
    EXPECT_EQ(cand(d, "凭证序时簿").n, 3);
    EXPECT_EQ(d.res.col("debit"), 1);
    EXPECT_EQ(d.res.col("credit"), 2);

    d = detect_type(rows, "凭证.xlsx Sheet1");
    ASSERT_TRUE(d.type);
    EXPECT_EQ(*d.type, "凭证序时簿");
    expect_mapping(d.res, {{"subject", 0, 1.0, "high"}, {"debit_amt", 1, 1.0, "high"}, {"credit_amt", 2, 1.0, "high"}});
}

TEST(DetectType, OneKeyFieldNeedsAContextWord) {
    std::vector<Row> rows = {
        texts({"姓名", "部门", "岗位"}),
        texts({"张三", "行政部", "文员"}),
        texts({"李四", "财务部", "出纳"}),
    };
    // One key field, emp_name, is not enough without a context word; "员工名单" in the name supplies
    // one.
    Detection d = detect_type(rows, "名单.xlsx Sheet1");
    EXPECT_FALSE(d.type);
    EXPECT_EQ(d.res.col("emp_name"), 0);
    d = detect_type(rows, "员工名单.xlsx Sheet1");
    ASSERT_TRUE(d.type);
    EXPECT_EQ(*d.type, "工资表");
    EXPECT_EQ(cand(d, "工资表").ctx, 1);
}

TEST(DetectType, TitleRowsAboveTheHeaderAreContext) {
    // The title names the type; the header alone (one key field) would not be enough.
    std::vector<Row> rows = {
        texts({"员工花名册"}),
        texts({"姓名", "部门", "岗位"}),
        texts({"张三", "行政部", "文员"}),
    };
    // The title row sits above the header, so the header is found at row 1.
    ASSERT_EQ(detect_header(rows), 1);
    Detection d = detect_type(rows, "a.xlsx Sheet1");
    ASSERT_TRUE(d.type);
    EXPECT_EQ(*d.type, "工资表");
    // Rows below the header are not context when the header is not the first row.
    rows = {texts({"说明"}), texts({"姓名", "部门", "岗位"}), texts({"员工", "行政部", "文员"})};
    ASSERT_EQ(detect_header(rows), 1);
    EXPECT_FALSE(detect_type(rows, "a.xlsx Sheet1").type);
}

TEST(DetectType, EmptyInput) {
    // Empty rows and an empty name still give all ten candidates, each with zero hits and zero
    // fields, and no header (-1).
    Detection d = detect_type({}, "");
    EXPECT_FALSE(d.type);
    EXPECT_EQ(d.res.header_row, -1);
    EXPECT_EQ(d.res.data_start, -1);
    EXPECT_TRUE(d.res.mapping.empty());
    ASSERT_EQ(d.candidates.size(), 10u);
    for (const Candidate& c : d.candidates) {
        EXPECT_EQ(c.sig_hit, 0) << c.key;
        EXPECT_EQ(c.n, 0) << c.key;
    }
    // A header row of empty cells is no header either.
    std::vector<Row> rows = {{N(), N(), N()}, {I(4), I(5), I(6)}, {I(7), I(8), I(9)}};
    // A first row of nulls is no header, so header_row stays -1 and records finds nothing to read.
    MappingResult res = map_schema(rows, *schema_for("科目余额表"));
    EXPECT_EQ(res.header_row, -1);
    EXPECT_EQ(res.data_start, -1);
    EXPECT_TRUE(records(rows, res).empty());
}

// Column 3 holds only a null and an empty text, so it has no kind. It maps to summary at 0.85,
// which is still rated high.
TEST(MapSchema, ColumnWithoutKindMapsWithFactor085) {
    std::vector<Row> rows = {
        texts({"客户", "金额", "日期", "备注"}),
        {T("甲"), I(100), T("2024-01-01"), N()},
        {T("乙"), I(200), T("2024-01-02"), T("")},
    };
    MappingResult res = map_schema(rows, *schema_for("银行对账单"));
    const FieldMapping* m = res.find("summary");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->col, 3);
    EXPECT_DOUBLE_EQ(m->conf, 0.85);
    EXPECT_EQ(m->level, "high");
}

TEST(MapSchema, KindMismatchAndLowConfidenceCut) {
    // suiheng::path_from_utf8("余额") over dates: 0.55 for the num field. "账户" over texts matches balance (账户余额) at
    // 0.375 x 0.55 and counterparty (对方账户名称) at 0.25: both below 0.3, so nothing.
    std::vector<Row> rows = {
        texts({"余额", "账户", "摘要"}),
        {T("2024-01-01"), T("a"), T("x")},
        {T("2024-01-02"), T("b"), T("y")},
    };
    MappingResult res = map_schema(rows, *schema_for("银行对账单"));
    // 余额 over date cells is cut to 0.55 (medium). 账户 reaches neither balance nor counterparty
    // above 0.3 and maps to nothing.
    expect_mapping(res, {{"summary", 2, 1.0, "high"}, {"balance", 0, 0.55, "medium"}});
}

TEST(Records, KeepAndDropRows) {
    std::vector<Row> rows = {
        texts({"客户", "金额", "日期"}),
        {T("甲"), I(100), T("2024-01-01")},
        {N(), I(0), N()},         // only a zero: dropped
        {N(), T(""), N()},        // nothing: dropped
        {T(" ")},                 // a text of spaces, shorter than the other columns: dropped
        {},                       // empty row: dropped
        {N(), N(), N(), T("x")},  // only an unmapped column: dropped
        {T("乙"), N(), T("2024-01-02")},  // no amount, but a line of its own: kept
        {T("合计"), I(100)},      // a total: dropped
    };
    // Only the 甲 and 乙 rows survive; the comments on the rows above give the reason for each
    // dropped one.
    MappingResult res = map_schema(rows, *schema_for("销售明细"));
    ASSERT_EQ(res.header_row, 0);
    std::vector<Record> recs = records(rows, res);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(cell_text(recs[0].get("customer")), "甲");
    EXPECT_EQ(recs[0].get("sale_amount"), I(100));
    EXPECT_EQ(cell_text(recs[1].get("customer")), "乙");
    // A kept row without a value in a mapped field returns null for it. has() reports false only
    // for fields the mapping lacks, such as qty here.
    EXPECT_TRUE(recs[1].get("sale_amount").is_null());
    EXPECT_TRUE(recs[1].has("date"));
    EXPECT_FALSE(recs[1].has("qty"));
    // Record values follow the mapping order.
    ASSERT_EQ(recs[0].size(), res.mapping.size());
    for (std::size_t i = 0; i < res.mapping.size(); ++i) {
        EXPECT_EQ(recs[0].field(i), res.mapping[i].field);
    }
    // A default MappingResult has no header, so no row becomes a record.
    EXPECT_TRUE(records(rows, MappingResult{}).empty());
}

TEST(Records, TwoRowHeaderStartsAfterTheLowerRow) {
    auto rows = two_row_balance();
    MappingResult res = map_schema(rows, *schema_for("科目余额表"));
    // Records start after the lower header row. The second record is 银行存款, whose closing balance
    // is 130.
    std::vector<Record> recs = records(rows, res);
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(cell_text(recs[1].get("subj_name")), "银行存款");
    EXPECT_EQ(recs[1].get("end_bal"), I(130));
}

}  // namespace
}  // namespace suiheng::recognition
