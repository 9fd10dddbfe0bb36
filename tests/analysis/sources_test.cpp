// Sources without a database server: the profile table, DBSource's names and parameters, the
// wizard records, and a workbook read through the source interface.

#include "analysis/sources.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "analysis/erp_wizard.h"
#include "analysis/output.h"
#include "analysis/support/page_text.h"
#include "base/fs_path.h"

namespace fs = std::filesystem;

namespace suiheng::analysis {
namespace {

// Leaves every other field at its default; when a database is given, DBSource reports it as the
// company, as CompanyLabelAndParameters shows.
intake::ConnectArgs server_only(std::optional<std::string> database = std::nullopt) {
    intake::ConnectArgs a;
    a.server = "127.0.0.1";
    a.database = std::move(database);
    return a;
}

// Checks the profile table entry by entry: the key, display name and verified flag, and how many
// parameters its single query binds. Every profile must default to year 2026 and period 1 and map
// onto the same seven-column balance sheet.
TEST(Sources, ProfilesInOrder) {
    const std::vector<std::tuple<std::string, std::string, bool, std::size_t>> want = {
        {"kingdee_kis", "金蝶 KIS / K3", true, 2},     {"yonyou_u8", "用友 U8 / U8+", true, 1},
        {"inspur_gs", "浪潮 GS / PS Cloud", false, 2}, {"guanjiapo", "管家婆 工贸/辉煌", false, 0},
        {"suda", "速达 3000/5000", false, 1},          {"zhibang", "智邦国际 一体化", false, 2},
    };
    // This is asserted rather than expected, so a table of a different size stops the test before
    // the loop indexes `want` by PROFILES positions.
    ASSERT_EQ(PROFILES.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        // Entries are read by position, so the order of the table is itself under test.
        const auto& [key, p] = PROFILES[i];
        EXPECT_EQ(key, std::get<0>(want[i]));
        EXPECT_EQ(p.name, std::get<1>(want[i]));
        EXPECT_EQ(p.verified, std::get<2>(want[i]));
        // Defaults are compared as text through cell_text, so the check holds whichever Cell kind
        // stores the number.
        EXPECT_EQ(cell_text(p.default_params.at("year")), "2026");
        EXPECT_EQ(cell_text(p.default_params.at("period")), "1");
        ASSERT_EQ(p.queries.size(), 1u);
        const ErpQuery& q = p.queries[0];
        EXPECT_EQ(q.sheet, "科目余额表");
        EXPECT_EQ(q.header, (std::vector<std::string>{"科目编码", "科目名称", "期初余额", "本期借方", "本期贷方",
                                                      "期末余额借方", "期末余额贷方"}));
        // One bound whole number per "?", and every alias of the header in the statement.
        EXPECT_EQ(q.params.size(), std::get<3>(want[i])) << key;
        // Every '?' in the SQL counts, so a profile with two params needs exactly two of them; a
        // '?' inside a string literal would count too.
        EXPECT_EQ(static_cast<std::size_t>(std::count(q.sql.begin(), q.sql.end(), '?')), q.params.size()) << key;
        for (const std::string& h : q.header) {
            // Each header title must appear somewhere after " AS "; the order of the aliases in
            // the statement is not checked.
            EXPECT_NE(q.sql.find(" AS " + h), std::string::npos) << key << " " << h;
        }
    }
}

// An unknown key must make the constructor throw SourceError, and the message lists every key in
// table order.
TEST(Sources, UnknownProfileNamesTheChoices) {
    try {
        DBSource s("sap", server_only());
        // Reached only if the constructor returns without throwing.
        FAIL() << "no error";
    } catch (const SourceError& e) {
        EXPECT_STREQ(
            e.what(),
            "未知 ERP 档案：sap，可选：['kingdee_kis', 'yonyou_u8', 'inspur_gs', 'guanjiapo', 'suda', 'zhibang']");
    }
}

// Given parameters replace defaults key by key: year becomes 2024 while period keeps the profile's
// 1. The label joins the profile name and the company with a middle dot.
TEST(Sources, CompanyLabelAndParameters) {
    DBSource named("yonyou_u8", server_only("UFDATA_001_2024"), {{"year", Cell::integer(2024)}});
    EXPECT_EQ(named.company(), "UFDATA_001_2024");
    EXPECT_EQ(named.label(), "用友 U8 / U8+·UFDATA_001_2024");
    EXPECT_EQ(cell_text(named.params().at("year")), "2024");
    EXPECT_EQ(cell_text(named.params().at("period")), "1");

    // With no database, the company falls back to the profile's display name, so the label repeats
    // it on both sides of the dot.
    DBSource unnamed("kingdee_kis", server_only());
    EXPECT_EQ(unnamed.company(), "金蝶 KIS / K3");
    EXPECT_EQ(unnamed.label(), "金蝶 KIS / K3·金蝶 KIS / K3");
    EXPECT_EQ(unnamed.out_dir(), path_to_utf8(ensure_temp_report_dir()));
}

// whole_number accepts integer cells, numbers with no fraction, and text that trims to a signed
// integer. Fractions, trailing words, empty text, an empty Cell and booleans give nullopt. For
// example, " 7 " yields 7, while "1; DROP" is refused.
TEST(Sources, OnlyWholeNumbersReachAQuery) {
    const std::pair<Cell, std::optional<std::int64_t>> cases[] = {
        {Cell::integer(2024), 2024},
        {Cell::number(12.0), 12},
        {Cell::text(" 7 "), 7},
        {Cell::text("-3"), -3},
        {Cell::number(2024.5), std::nullopt},
        {Cell::text("12.5"), std::nullopt},
        {Cell::text("1; DROP"), std::nullopt},
        {Cell::text(""), std::nullopt},
        {Cell(), std::nullopt},
        {Cell::boolean(true), std::nullopt},
    };
    for (const auto& [in, out] : cases) {
        // The cell's text is streamed so that a failure shows which case broke.
        EXPECT_EQ(whole_number(in), out) << cell_text(in);
    }
}

// The profiles record holds ok and, per profile, only key, name and verified, in table order;
// index 2 is the third entry.
TEST(Sources, WizardRecords) {
    nlohmann::json p = erp_profiles_record();
    EXPECT_EQ(p["ok"], true);
    ASSERT_EQ(p["profiles"].size(), 6u);
    EXPECT_EQ(p["profiles"][2],
              (nlohmann::json{{"key", "inspur_gs"}, {"name", "浪潮 GS / PS Cloud"}, {"verified", false}}));

    // The scanner's list is passed through unchanged as "instances"; the doubled backslash is only
    // C++ escaping.
    EXPECT_EQ(erp_scan_record([] {
                  return std::vector<std::string>{".", ".\\SQLEXPRESS"};
              }),
              (nlohmann::json{{"ok", true}, {"instances", {".", ".\\SQLEXPRESS"}}}));
    // When the scanner throws, ok is false and err keeps the first 80 of the 100 characters, with
    // no ellipsis added.
    nlohmann::json failed =
        erp_scan_record([]() -> std::vector<std::string> { throw std::runtime_error(std::string(100, 'x')); });
    EXPECT_EQ(failed["ok"], false);
    EXPECT_EQ(failed["err"], std::string(80, 'x'));

    bool shown = false;
    // An unknown profile yields ok false with the same text SourceError carries, not a plain
    // sentence, and the callback passed last is never called.
    nlohmann::json bad = erp_connect_record({"sap", "127.0.0.1", "db", "sa", "pw", false, nullptr}, nullptr,
                                            [&](const std::string&) { shown = true; });
    EXPECT_EQ(bad["ok"], false);
    EXPECT_EQ(bad["err"],
              "未知 ERP 档案：sap，可选：['kingdee_kis', 'yonyou_u8', 'inspur_gs', 'guanjiapo', 'suda', 'zhibang']");
    EXPECT_FALSE(shown);

    // Technical messages become one plain sentence; the detail is cut between words.
    const std::vector<std::pair<std::string, std::string>> plain = {
        {"[Microsoft][ODBC Driver 18 for SQL Server][SQL Server]Login failed for user 'sa'. (18456)",
         "数据库拒绝了登录：用户名或密码不对，或这个账号没有权限。"},
        {"[08001] TCP Provider: Connection refused", "连不上数据库服务器：请确认服务器地址（含实例名或端口）正确、服务器已开机且在同一网络。"},
        {"Login timeout expired (HYT00)", "连接数据库超时：服务器没有回应，请确认服务器地址和网络，或稍后再试。"},
        {"Cannot open database \"AIS2024\" requested by the login. (4060)",
         "打不开这个账套：名称不对，或这个账号没有读它的权限。"},
        {"[42S02] Invalid object name 't_Balance'.", "这个账套里找不到要读的表：可能选错了 ERP 型号或账套。"},
        {"Data source name not found and no default driver specified (IM002)",
         "本机缺少连接数据库的驱动，请安装 SQL Server 的 ODBC 驱动后再试。"},
        {"something else", "连接 ERP 没有成功，请检查服务器、账套和登录方式。"},
        // The connection text's fixed hint names drivers; only the clients' own words decide.
        {"无法连接 SQL Server：未装可用驱动或连接失败。请安装「ODBC Driver 17/18 for SQL Server」（底层错误：FATAL: "
         "password authentication failed for user \"erp\"；DB-Lib error: Unable to connect）",
         "数据库拒绝了登录：用户名或密码不对，或这个账号没有权限。"},
        {"无法连接 SQL Server：未装可用驱动或连接失败。请安装「ODBC Driver 17/18 for SQL Server」（底层错误：Connection "
         "refused）",
         "连不上数据库服务器：请确认服务器地址（含实例名或端口）正确、服务器已开机且在同一网络。"},
    };
    // erp_plain_error picks a fixed sentence from the words in the technical text, such as a login
    // failure or refused connection. Text it does not recognise gets the generic sentence.
    for (const auto& [technical, sentence] : plain) {
        EXPECT_EQ(erp_plain_error(technical), sentence) << technical;
    }
    // With a limit of 30, the cut falls after "failed:" (28 characters), because adding " FATAL"
    // would reach 34; then "…" is appended. Text within the limit is returned unchanged.
    EXPECT_EQ(cut_at_word("connection to server failed: FATAL password", 30), "connection to server failed:…");
    EXPECT_EQ(cut_at_word("short", 30), "short");

    // JSON values become cells: a number 2024 and the string "3" both pass whole_number, while
    // null and 2.5 do not.
    QueryParams q = params_from_json({{"year", 2024}, {"period", nullptr}, {"x", "3"}, {"y", 2.5}});
    EXPECT_EQ(whole_number(q.at("year")), 2024);
    EXPECT_EQ(whole_number(q.at("period")), std::nullopt);
    EXPECT_EQ(whole_number(q.at("x")), 3);
    EXPECT_EQ(whole_number(q.at("y")), std::nullopt);
}

// Runs one example workbook through FileSource and through the plain file path, and requires the
// same page, type and progress lines, apart from the first line.
TEST(Sources, WorkbookThroughTheSourceInterface) {
    // The process id keeps concurrent runs of this test from sharing a directory.
    fs::path dir = fs::temp_directory_path() / ("suiheng-src-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path book = dir / path_from_utf8("科目余额表-青禾示例贸易2024.xlsx");
    // overwrite_existing lets a leftover copy from an earlier run with the same id be replaced
    // instead of failing the copy.
    fs::copy_file(path_from_utf8(SUIHENG_SOURCE_DIR) / "examples" / book.filename(), book,
                  fs::copy_options::overwrite_existing);

    FileSource src(path_to_utf8(book));
    EXPECT_EQ(src.label(), "科目余额表-青禾示例贸易2024.xlsx");
    EXPECT_EQ(src.company(), "青禾示例贸易有限公司");  // the title row, before the file name
    // Output goes beside the workbook, not to the temp report directory that a database source
    // uses.
    EXPECT_EQ(src.out_dir(), path_to_utf8(dir));

    std::vector<std::string> by_source;
    std::vector<std::string> by_file;
    AnalysisResult a = analyze_file(path_to_utf8(book), [&](const std::string& l) { by_source.push_back(l); });
    // Both runs write to the same path (checked below), so this page must be read before `analyze`
    // overwrites it.
    std::string page_a = testing::file_text(*a.path);
    AnalysisResult b = analyze(path_to_utf8(book), [&](const std::string& l) { by_file.push_back(l); });
    std::string page_b = testing::file_text(*b.path);
    EXPECT_EQ(a.path, b.path);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(page_a, page_b);
    ASSERT_FALSE(by_source.empty());
    EXPECT_EQ(by_source.front(), "读取数据（本地，不出本机）…");
    EXPECT_EQ(by_file.front(), "读取文件（本地，不上传）…");
    // Only the first progress line, which names the kind of input, may differ; every later step
    // must match in order.
    EXPECT_EQ(std::vector<std::string>(by_source.begin() + 1, by_source.end()),
              std::vector<std::string>(by_file.begin() + 1, by_file.end()));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace suiheng::analysis
