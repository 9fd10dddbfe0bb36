// suiheng-cli detect and precheck end to end: the exact JSON text for a small HTML-table workbook.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/fs_path.h"
#include "support/portable.h"

namespace {

namespace fs = std::filesystem;

// Runs the built CLI with the given arguments and returns its standard output. A nonzero exit is
// only a non-fatal failure labelled with the first argument, so the text comparison still runs and
// reports; args must not be empty because front() is read.
std::string run(const std::vector<std::string>& args) {
    suiheng::testing::ProgramRun r = suiheng::testing::run_program(SUIHENG_CLI, args);
    EXPECT_EQ(r.exit_code, 0) << args.front();
    return r.out;
}

// Each test gets a fresh temporary directory holding one workbook, written in SetUp and deleted
// with the whole directory in TearDown.
class CliDetect : public ::testing::Test {
protected:
    void SetUp() override {
        // The workbook is HTML with an .xls name and is written in binary mode, so the UTF-8 bytes
        // reach the file unchanged.
        dir_ = suiheng::testing::make_temp_dir("suiheng-detect-");
        // Two tables: a bank statement, and a name list that is nothing the system knows.
        std::ofstream(suiheng::path_from_utf8(file()), std::ios::binary)
            << "<html><head><meta charset=\"utf-8\"></head><body>"
               "<table><tr><td>交易日期</td><td>摘要</td><td>对方户名</td><td>支出</td><td>收入</td><td>余额</td></tr>"
               "<tr><td>2024-01-02</td><td>货款</td><td>甲公司</td><td></td><td>5000</td><td>15000</td></tr>"
               "<tr><td>2024-01-03</td><td>房租</td><td>乙公司</td><td>3000</td><td></td><td>12000</td></tr></table>"
               "<table><tr><td>姓名</td><td>部门</td><td>岗位</td></tr>"
               "<tr><td>张三</td><td>行政部</td><td>文员</td></tr></table>"
               "</body></html>";
    }
    // The error_code overload means a directory that cannot be removed does not make teardown
    // throw.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The path goes through path_from_utf8 and path_to_utf8, so the Chinese file name is kept as
    // UTF-8 text for the CLI arguments and the expected JSON.
    std::string file() const { return suiheng::path_to_utf8(dir_ / suiheng::path_from_utf8("流水.xls")); }

    fs::path dir_;
};

// The expected text is compared byte for byte, so key order, the ", " and ": " separators and the
// trailing newline are all part of the contract. There is one entry per table (表1, 表2), and the
// ten candidate types are listed in the same fixed order for both tables.
TEST_F(CliDetect, EntryPerSheetWithMappingAndCandidates) {
    // Table 1's six header cells all map with confidence 1.0, which matches the bank statement
    // candidate's n of 6.
    EXPECT_EQ(run({"detect", file()}),
              "[{\"name\": \"表1\", \"type\": \"银行对账单\", \"header_row\": 0, \"data_start\": 1, \"mapping\": {"
              "\"bank_date\": {\"col\": 0, \"header\": \"交易日期\", \"conf\": 1.0, \"level\": \"high\"}, "
              "\"summary\": {\"col\": 1, \"header\": \"摘要\", \"conf\": 1.0, \"level\": \"high\"}, "
              "\"counterparty\": {\"col\": 2, \"header\": \"对方户名\", \"conf\": 1.0, \"level\": \"high\"}, "
              "\"debit\": {\"col\": 3, \"header\": \"支出\", \"conf\": 1.0, \"level\": \"high\"}, "
              "\"credit\": {\"col\": 4, \"header\": \"收入\", \"conf\": 1.0, \"level\": \"high\"}, "
              "\"balance\": {\"col\": 5, \"header\": \"余额\", \"conf\": 1.0, \"level\": \"high\"}}, "
              "\"candidates\": {\"发票明细\": {\"sig_hit\": 1, \"ctx\": 0, \"n\": 1}, "
              "\"银行对账单\": {\"sig_hit\": 2, \"ctx\": 1, \"n\": 6}, "
              "\"科目余额表\": {\"sig_hit\": 1, \"ctx\": 0, \"n\": 1}, "
              "\"销售明细\": {\"sig_hit\": 0, \"ctx\": 0, \"n\": 2}, "
              "\"应收账龄\": {\"sig_hit\": 1, \"ctx\": 0, \"n\": 1}, "
              "\"工资表\": {\"sig_hit\": 0, \"ctx\": 0, \"n\": 0}, "
              "\"库存表\": {\"sig_hit\": 0, \"ctx\": 0, \"n\": 0}, "
              "\"财务报表\": {\"sig_hit\": 1, \"ctx\": 0, \"n\": 1}, "
              "\"凭证序时簿\": {\"sig_hit\": 0, \"ctx\": 0, \"n\": 2}, "
              "\"收发存汇总表\": {\"sig_hit\": 1, \"ctx\": 0, \"n\": 1}}}, "
              // The name list: the file name's 流水 puts the bank statement first (1.5, 0) ahead of
              // the payroll sheet (1, 1); nothing is accepted and the bank statement's empty mapping
              // is the one reported.
              "{\"name\": \"表2\", \"type\": null, \"header_row\": 0, \"data_start\": 1, \"mapping\": {}, "
              "\"candidates\": {\"发票明细\": {\"sig_hit\": 0, \"ctx\": 0, \"n\": 0}, "
              "\"银行对账单\": {\"sig_hit\": 0, \"ctx\": 1, \"n\": 0}, "
              "\"科目余额表\": {\"sig_hit\": 0, \"ctx\": 0, \"n\": 0}, "
              "\"销售明细\": {\"sig_hit\": 0, \"ctx\": 0, \"n\": 0}, "
              "\"应收账龄\": {\"sig_hit\": 0, \"ctx\": 0, \"n\": 0}, "
              "\"工资表\": {\"sig_hit\": 1, \"ctx\": 0, \"n\": 1}, "
              "\"库存表\": {\"sig_hit\": 0, \"ctx\": 0, \"n\": 0}, "
              "\"财务报表\": {\"sig_hit\": 0, \"ctx\": 0, \"n\": 0}, "
              "\"凭证序时簿\": {\"sig_hit\": 0, \"ctx\": 0, \"n\": 0}, "
              "\"收发存汇总表\": {\"sig_hit\": 0, \"ctx\": 0, \"n\": 0}}}]\n");
}

// The precheck reports both tables as 2 sheets and counts their rows together, 3 + 2 = 5. Only the
// recognised type appears under types, because table 2 has a null type. A file this small rounds
// to a size_mb of 0.0.
TEST_F(CliDetect, PrecheckJson) {
    std::string out = run({"precheck", file()});
    // The expected path is serialised with nlohmann::json, so any quotes or backslashes in the
    // temporary path are escaped the way a JSON string needs them.
    EXPECT_EQ(out, "{\"ok\": true, \"items\": [{\"file\": \"流水.xls\", \"path\": " + nlohmann::json(file()).dump() +
                       ", \"verdict\": \"ok\", \"note\": \"这是网页/XML 格式的表格（常见于 ERP 导出），已自动解析\", "
                       "\"fmt\": \"网页/XML 表格\", \"sheets\": 2, \"rows\": 5, \"types\": [\"银行对账单\"], "
                       "\"size_mb\": 0.0}], \"analyzable\": 1, \"eta\": 1}\n");
}

}  // namespace
