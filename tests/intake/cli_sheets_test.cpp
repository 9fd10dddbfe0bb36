// suiheng-cli sheets FILE end to end: the exact JSON text for small fixtures.

#include <gtest/gtest.h>

#include <string>

#include "support/portable.h"

namespace {

// Standard output of `suiheng-cli sheets <fixture>`.
std::string run_sheets(const std::string& fixture) {
    // Runs the built program on a fixture under the fixtures directory; a non-zero exit is
    // reported, but the output is still returned so the text comparison also shows what came out.
    suiheng::testing::ProgramRun r =
        suiheng::testing::run_program(SUIHENG_CLI, {"sheets", std::string(SUIHENG_FIXTURES) + "/" + fixture});
    EXPECT_EQ(r.exit_code, 0) << fixture;
    return r.out;
}

TEST(CliSheets, SpreadsheetmlWithIndexMergeAndHiddenSheet) {
    // Empty rows appear as [], absent cells inside a row as null, and the hidden sheet is still
    // listed.
    EXPECT_EQ(run_sheets("spreadsheetml_index_merge_hidden.xml"),
              "[{\"name\": \"科目余额表\", \"rows\": [[\"科目代码\", \"科目名称\", \"1001\"], [], [], [], "
              "[null, null, \"合计\", null, null], [\"前\", null, null, \"-12.50\"]]}, "
              "{\"name\": \"隐藏\", \"rows\": [[\"藏\"]]}, {\"name\": \"表3\", \"rows\": [[\"无名\"]]}]\n");
}

TEST(CliSheets, GbkHtmlPageWithNoBreakSpaces) {
    EXPECT_EQ(run_sheets("html_gbk_nbsp.xls"),
              "[{\"name\": \"表1\", \"rows\": [[\"客户名称\", \"金额\", \"备注\"], "
              "[\"华东贸易有限公司\", \"1,234.50\", \"\"], [\"北方&南方\", \"-20\", \"中<b>\"]]}, "
              "{\"name\": \"表2\", \"rows\": [[\"合计\", \"1,214.50\", null]]}]\n");
}

TEST(CliSheets, UnreadableFileIsAnEmptyList) {
    // A file that cannot be read still exits 0 and prints an empty JSON list.
    EXPECT_EQ(run_sheets("no-such-file.xls"), "[]\n");
}

}  // namespace
