// suiheng-cli sheets FILE end to end: the exact JSON text for small fixtures.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Standard output of `suiheng-cli sheets <fixture>`.
std::string run_sheets(const std::string& fixture) {
    std::string cmd = std::string("'") + SUIHENG_CLI + "' sheets '" + SUIHENG_FIXTURES + "/" + fixture + "'";
    std::FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        return "<popen failed>";
    }
    std::string out;
    char buf[4096];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, got);
    }
    int status = pclose(p);
    EXPECT_EQ(status, 0) << cmd;
    return out;
}

TEST(CliSheets, SpreadsheetmlWithIndexMergeAndHiddenSheet) {
    EXPECT_EQ(run_sheets("spreadsheetml_index_merge_hidden.xml"),
              "[{\"name\": \"科目余额表\", \"rows\": [[\"科目代码\", \"科目名称\", \"1001\"], [], [], [], "
              "[null, null, \"合计\", null, null], [\"前\", null, null, \"-12.50\"]]}, "
              "{\"name\": \"隐藏\", \"rows\": [[\"藏\"]]}, {\"name\": \"表3\", \"rows\": [[\"无名\"]]}]\n");
}

TEST(CliSheets, GbkHtmlPageWithNoBreakSpaces) {
    EXPECT_EQ(run_sheets("html_gbk_nbsp.xls"),
              "[{\"name\": \"表1\", \"rows\": [[\"客户名称\", \"金额\", \"备注\"], "
              "[\"华东贸易有限公司\", \"1,234.50\", \"\"], [\"北方&南方\", \"-20\", \"中<b>\"]]}, "
              "{\"name\": \"表2\", \"rows\": [[\"合计\", \"1,214.50\"]]}]\n");
}

TEST(CliSheets, UnreadableFileIsAnEmptyList) {
    EXPECT_EQ(run_sheets("no-such-file.xls"), "[]\n");
}

}  // namespace
