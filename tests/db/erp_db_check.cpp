// ERP sources against a real database: a throw-away PostgreSQL server (pg_server.sh) reached
// through psqlODBC, registered under an SQL Server driver name, with tables shaped like the
// profiles' schemas (schema.sql). Also the failure modes of both clients: a closed port and a
// listener that never answers.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "analysis/erp_wizard.h"
#include "analysis/sources.h"
#include "analysis/support/loopback_http.h"
#include "base/utf8.h"
#include "intake/db_internal.h"
#include "intake/support/xlsx_writer.h"
#include "support/portable.h"
#include "base/fs_path.h"

namespace fs = std::filesystem;

namespace suiheng::analysis {
namespace {

// The role's password holds the characters that could end a connection-string field early.
const std::string PASSWORD = "p;w}d=x{1;DATABASE=postgres";

// Reads the whole file in binary mode, so report pages and the port file are compared byte for
// byte. A file that cannot be opened gives an empty string.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The server's port, set once by TestServer::SetUp, so that PortOverride can put PGPORT back after
// a test redirects it.
std::string& server_port() {
    static std::string port;
    return port;
}

// Points the driver's PGPORT elsewhere for one test.
struct PortOverride {
    // Changes the process environment. The destructor restores the shared test server's port
    // rather than whatever value was there before.
    explicit PortOverride(int port) { suiheng::testing::set_env("PGPORT", std::to_string(port)); }
    ~PortOverride() { suiheng::testing::set_env("PGPORT", server_port()); }
};

// Points libpq (inside the driver) at the test server: the address and port do not go through
// SERVER, whose braces the driver would keep.
class TestServer : public ::testing::Environment {
public:
    // Reads the port that the server's start script left in its state directory. Trailing newlines
    // and spaces are trimmed before it reaches the environment.
    void SetUp() override {
        std::string port = read_text(fs::path(SUIHENG_PG_STATE) / "port");
        while (!port.empty() && (port.back() == '\n' || port.back() == ' ')) {
            port.pop_back();
        }
        ASSERT_FALSE(port.empty()) << "test server not running";
        server_port() = port;
        // Setting PGPORT and PGHOSTADDR here means the driver's underlying libpq connects to this
        // server whatever host string the connection carries.
        suiheng::testing::set_env("PGPORT", port);
        suiheng::testing::set_env("PGHOSTADDR", "127.0.0.1");
    }
};
// gtest takes ownership of the environment and runs SetUp once before any test.
const auto* const server_env = ::testing::AddGlobalTestEnvironment(new TestServer);

// The login used throughout. The password holds the characters that could split a connection
// string. Other database names reach the profiles that keep their tables elsewhere.
intake::ConnectArgs erp_login(std::optional<std::string> database = "erptest") {
    intake::ConnectArgs a;
    a.server = "127.0.0.1";
    a.user = "erp";
    a.password = PASSWORD;
    a.database = std::move(database);
    return a;
}

double number(const Cell& c) {
    // Decimal cells keep their digits as text (for example "12.30"), so they are parsed rather
    // than read as a double.
    return c.kind() == CellKind::Decimal ? std::stod(std::string(c.text_view())) : c.as_double();
}

// December 2024 of the Kingdee tables, as the ERP's own balance report shows it.
struct BalanceRow {
    const char* code;
    const char* name;
    double begin, debit, credit, end_debit, end_credit;
};
const std::vector<BalanceRow> KINGDEE_2024_12 = {
    {"1001", "库存现金", 18600.00, 0, 0, 18600.00, 0},
    {"1002", "银行存款", 9277984.59, 5753672.10, 5795592.12, 9236064.57, 0},
    {"1122", "应收账款", 10047276.35, 6535518.85, 5740592.10, 10842203.10, 0},
    {"1405", "库存商品", 6240541.53, 5177575.35, 5218620.68, 6199496.20, 0},
    {"2202", "应付账款", 6821962.08, 5072350.97, 5594707.56, 0, 7344318.67},
    {"2221", "应交税费", 97861.22, 770946.04, 974153.57, 0, 301068.75},
    {"4001", "实收资本", 8000000.00, 0, 0, 0, 8000000.00},
    {"6001", "主营业务收入", 0, 5783645.00, 5783645.00, 0, 0},
    {"6401", "主营业务成本", 0, 5218620.68, 5218620.68, 0, 0},
    {"6601", "销售费用", 0, 166795.22, 166795.22, 0, 0},
    {"6602", "管理费用", 0, 197493.97, 197493.97, 0, 0},
};

// The sheet's body compared with `want` numerically ("0" and "0.00" are the same amount).
void expect_balance(const Sheet& sheet, const std::vector<BalanceRow>& want) {
    // One header row plus one row per account. Each row has code, name and five amounts: opening
    // balance, debit, credit, closing debit and closing credit.
    ASSERT_EQ(sheet.rows.size(), want.size() + 1);
    for (std::size_t i = 0; i < want.size(); ++i) {
        const Row& r = sheet.rows[i + 1];
        ASSERT_EQ(r.size(), 7u);
        EXPECT_EQ(cell_text(r[0]), want[i].code);
        EXPECT_EQ(cell_text(r[1]), want[i].name);
        const double nums[] = {want[i].begin, want[i].debit, want[i].credit, want[i].end_debit, want[i].end_credit};
        for (int c = 0; c < 5; ++c) {
            // A tolerance of 0.001 lets numeric text and float values compare equal when they hold
            // the same amount.
            EXPECT_NEAR(number(r[static_cast<std::size_t>(c) + 2]), nums[c], 0.001) << want[i].code << " col " << c + 2;
        }
    }
}

struct Lines {
    std::vector<std::string> lines;
    // The sink captures `this`, so the Lines object must outlive any source still writing to it.
    ConsoleSink sink() {
        return [this](const std::string& l) { lines.push_back(l); };
    }
};

TEST(ErpDb, QueryValuesArriveWithTheirKinds) {
    auto conn = intake::connect_sqlserver(erp_login());
    // The last column binds 2024 to the placeholder and adds 1, which checks parameter passing end
    // to end (2025).
    std::vector<Row> rows =
        intake::_run_query(*conn,
                           "SELECT 42, CAST(2.5 AS float8), NULL, N'科目余额·中文', CAST(12.30 AS numeric(10,2)), "
                           "CAST(-0.5 AS numeric(6,2)), CAST(? AS bigint) + 1",
                           {2024});
    conn->close();
    ASSERT_EQ(rows.size(), 1u);
    const Row& r = rows[0];
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[0].kind(), CellKind::Int);
    EXPECT_EQ(r[0].as_int(), 42);
    EXPECT_EQ(r[1].kind(), CellKind::Float);
    EXPECT_EQ(r[1].as_double(), 2.5);
    EXPECT_TRUE(r[2].is_null());
    EXPECT_EQ(r[3].kind(), CellKind::Text);
    EXPECT_EQ(cell_text(r[3]), "科目余额·中文");
    EXPECT_EQ(r[4].kind(), CellKind::Decimal);
    // Numeric columns keep their declared scale as text: 12.30 and −0.50, not 12.3 and −0.5.
    EXPECT_EQ(cell_text(r[4]), "12.30");
    EXPECT_EQ(cell_text(r[5]), "-0.50");
    EXPECT_EQ(r[6].as_int(), 2025);
}

TEST(ErpDb, KingdeeBalanceThroughDBSource) {
    Lines console;
    DBSource src("kingdee_kis", erp_login(), {{"year", Cell::integer(2024)}, {"period", Cell::text("12")}},
                 console.sink());
    SheetList sheets = src.sheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "科目余额表");
    Row header;
    for (const std::string& h : BAL_HEADER_) {
        header.push_back(Cell::text(h));
    }
    EXPECT_EQ(sheets[0].rows[0], header);
    expect_balance(sheets[0], KINGDEE_2024_12);
    // A successful import writes nothing to the console. The failing-query test relies on the same
    // rule when it expects a line.
    EXPECT_TRUE(console.lines.empty());
}

TEST(ErpDb, OtherProfilesSumTheirOwnTables) {
    // U8 takes its period as an integer. The other profile reads the erpgjp database with no
    // parameters and no console.
    DBSource u8("yonyou_u8", erp_login(), {{"period", Cell::integer(3)}}, nullptr);
    SheetList a = u8.sheets();
    ASSERT_EQ(a.size(), 1u);
    expect_balance(a[0], {{"1001", "库存现金", 100, 50, 30, 120, 0}, {"2202", "应付账款", 200, 10, 60.5, 0, 250.5}});

    DBSource gjp("guanjiapo", erp_login("erpgjp"), {}, nullptr);
    SheetList b = gjp.sheets();
    ASSERT_EQ(b.size(), 1u);
    expect_balance(b[0], {{"1002", "银行存款", 0, 750.25, 100, 0, 0}, {"6001", "主营业务收入", 0, 0, 750.25, 0, 0}});
}

TEST(ErpDb, SameReportAsTheWorkbook) {
    // The same balance table as a workbook export, numbers as numeric cells.
    fs::path dir = fs::temp_directory_path() / ("suiheng-erpdb-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Text cells are written as inline strings. Numbers go in <v> elements through float_repr, so
    // the workbook holds the same values the database returns.
    auto cell = [](const std::string& ref, const std::string& v, bool text) {
        return text ? "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + v + "</t></is></c>"
                    : "<c r=\"" + ref + "\"><v>" + v + "</v></c>";
    };
    const char* cols = "ABCDEFG";
    std::string data = "<row r=\"1\">";
    for (std::size_t c = 0; c < BAL_HEADER_.size(); ++c) {
        data += cell(std::string(1, cols[c]) + "1", BAL_HEADER_[c], true);
    }
    data += "</row>";
    for (std::size_t i = 0; i < KINGDEE_2024_12.size(); ++i) {
        const BalanceRow& b = KINGDEE_2024_12[i];
        std::string n = std::to_string(i + 2);
        data += "<row r=\"" + n + "\">" + cell("A" + n, b.code, true) + cell("B" + n, b.name, true);
        const double nums[] = {b.begin, b.debit, b.credit, b.end_debit, b.end_credit};
        for (int c = 0; c < 5; ++c) {
            data += cell(std::string(1, cols[c + 2]) + n, float_repr(nums[c]), false);
        }
        data += "</row>";
    }
    testing::XlsxBook book;
    book.sheets.push_back({"科目余额表", testing::worksheet_xml(data)});
    fs::path xlsx = dir / "erptest.xlsx";
    ASSERT_TRUE(testing::write_zip(suiheng::path_to_utf8(xlsx), testing::xlsx_members(book)));

    std::vector<std::string> file_log;
    AnalysisResult from_file = analyze_file(suiheng::path_to_utf8(xlsx), [&](const std::string& l) { file_log.push_back(l); });
    std::vector<std::string> db_log;
    AnalysisResult from_db = analyze_db("kingdee_kis", "127.0.0.1", "erptest", "erp", PASSWORD, std::nullopt, false,
                                        {{"year", Cell::integer(2024)}, {"period", Cell::integer(12)}},
                                        [&](const std::string& l) { db_log.push_back(l); });
    ASSERT_TRUE(from_file.path && from_db.path);
    EXPECT_EQ(from_db.type, "科目余额表");
    EXPECT_EQ(from_file.type, from_db.type);
    EXPECT_EQ(suiheng::path_from_utf8(*from_db.path).parent_path(), ensure_temp_report_dir());
    // Both paths must log the same lines and produce the same page byte for byte. The page may
    // name the database, but never the password.
    EXPECT_EQ(file_log, db_log);
    std::string page_db = read_text(suiheng::path_from_utf8(*from_db.path));
    EXPECT_EQ(read_text(suiheng::path_from_utf8(*from_file.path)), page_db);
    EXPECT_NE(page_db.find("erptest"), std::string::npos);
    EXPECT_EQ(page_db.find(PASSWORD), std::string::npos);
    fs::remove_all(dir);
}

TEST(ErpDb, FailingOrEmptyQueriesGiveTheRecognitionPage) {
    struct Case {
        const char* profile;
        QueryParams params;
        const char* console_start;  // nullptr: no console line
    };
    // The cases are tables that do not exist, a non-integer year, and a year with no rows. Only
    // the first two must report one console line.
    const Case cases[] = {
        {"inspur_gs", {}, "（科目余额表 跳过："},  // its tables do not exist
        {"kingdee_kis", {{"year", Cell::number(2024.5)}}, "（科目余额表 跳过：参数 year 不是整数"},
        {"kingdee_kis", {{"year", Cell::integer(2099)}}, nullptr},  // no rows that year
    };
    for (const Case& c : cases) {
        Lines console;
        DBSource src(c.profile, erp_login(), c.params, console.sink());
        EXPECT_TRUE(src.sheets().empty()) << c.profile;
        if (c.console_start) {
            ASSERT_EQ(console.lines.size(), 1u);
            // rfind with position 0 can only match at the start, so this is a starts-with check.
            EXPECT_EQ(console.lines[0].rfind(c.console_start, 0), 0u) << console.lines[0];
            EXPECT_LE(utf8_length(console.lines[0]), 60u + 11u);  // the error cut to 60 characters
        } else {
            EXPECT_TRUE(console.lines.empty());
        }
    }

    // The wizard shows the recognition page for a database with nothing recognisable.
    std::string shown;
    // Nothing is recognised in this profile's database, yet the call succeeds and writes the
    // recognition page. The page still names the profile and database.
    nlohmann::json r = erp_connect_record({"inspur_gs", "127.0.0.1", "erptest", "erp", PASSWORD, false, nullptr},
                                          nullptr, [&](const std::string& p) { shown = p; });
    EXPECT_EQ(r, (nlohmann::json{{"ok", true}, {"type", "识别结果"}}));
    EXPECT_EQ(suiheng::utf8_filename(shown), "穗衡_识别结果.html");
    EXPECT_NE(read_text(suiheng::path_from_utf8(shown)).find("浪潮 GS / PS Cloud·erptest"), std::string::npos);
}

TEST(ErpDb, DatabasesOfTheServer) {
    // The expected list is compared exactly, in this order and with the names as the driver
    // returns them.
    EXPECT_EQ(intake::list_databases(erp_login()),
              (std::vector<std::string>{"{erpgjp}", "{erptest}", "{erp}", "{账套_2024}"}));
    nlohmann::json r = erp_databases_record({"127.0.0.1", "erp", PASSWORD, false});
    EXPECT_EQ(r["ok"], true);
    EXPECT_EQ(r["databases"].size(), 4u);
}

TEST(ErpDb, RefusedLoginKeepsThePasswordOut) {
    const std::string wrong = "wrong;pw}";
    nlohmann::json r = erp_databases_record({"127.0.0.1", "erp", wrong, false});
    EXPECT_EQ(r["ok"], false);
    // One plain sentence for the owner; the technical text on demand, neither with the password.
    std::string err = r["err"];
    // The owner sees one fixed sentence. The technical detail starts with the generic connection
    // failure and is capped in length. Neither text may contain either password.
    EXPECT_EQ(err, "数据库拒绝了登录：用户名或密码不对，或这个账号没有权限。");
    std::string detail = r["detail"];
    EXPECT_EQ(detail.rfind("无法连接 SQL Server：未装可用驱动或连接失败。", 0), 0u);
    EXPECT_LE(utf8_length(detail), 601u);
    for (const std::string& t : {err, detail}) {
        EXPECT_EQ(t.find(wrong), std::string::npos);
        EXPECT_EQ(t.find(PASSWORD), std::string::npos);
    }

    nlohmann::json c =
        erp_connect_record({"kingdee_kis", "127.0.0.1", "erptest", "erp", wrong, false, nullptr}, nullptr, nullptr);
    EXPECT_EQ(c["ok"], false);
    EXPECT_EQ(c["err"].get<std::string>().find(wrong), std::string::npos);
}

// A loopback port with a listener that never accepts (backlog only) or a closed one.
struct Listener {
    test_support::socket_t fd = test_support::NO_SOCKET;
    int port = 0;
    explicit Listener(bool listening) {
        test_support::sockets_ready();
        // Binding to port 0 (sin_port is zeroed by a{}) lets the system pick a free loopback port,
        // which getsockname then reads back.
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        // A listening socket that never accepts completes the TCP handshake from its backlog but
        // never answers, so clients hang until their login timeout. A closed one refuses at once.
        if (listening) {
            ::listen(fd, 16);
        } else {
            test_support::close_socket(fd);
            fd = test_support::NO_SOCKET;
        }
    }
    ~Listener() {
        if (fd != test_support::NO_SOCKET) {
            test_support::close_socket(fd);
        }
    }
};

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Under Wine the driver (psqlODBC on the host) reads PGPORT from the environment Wine started with,
// so a port cannot be redirected from inside the Windows program: these two run on Linux only.
#ifndef _WIN32
TEST(ErpDb, ClosedPortFailsFastWithTheConnectionError) {
    Listener closed(false);
    // Both clients are pointed at the dead port: the ODBC driver through PGPORT, FreeTDS through
    // a.port. The failure must arrive before the login timeout runs out.
    PortOverride redirect(closed.port);
    intake::ConnectArgs a = erp_login();
    a.port = closed.port;  // FreeTDS gets 127.0.0.1 and this port
    auto t0 = std::chrono::steady_clock::now();
    try {
        intake::connect_sqlserver(a);
        FAIL() << "connected to a closed port";
    } catch (const intake::DbError& e) {
        std::string msg = e.what();
        EXPECT_EQ(msg.rfind("无法连接 SQL Server：未装可用驱动或连接失败。", 0), 0u);
        EXPECT_NE(msg.find("（底层错误："), std::string::npos);
        EXPECT_EQ(msg.find(PASSWORD), std::string::npos);
    }
    EXPECT_LT(seconds_since(t0), intake::LOGIN_TIMEOUT);
}

TEST(ErpDb, OdbcGivesUpOnASilentServer) {
    Listener silent(true);
    PortOverride redirect(silent.port);
    intake::ConnectArgs a = erp_login();
    // With a 3-second timeout, giving up takes at least about 2 seconds and well under 10.
    a.login_timeout = 3;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_THROW(intake::odbc_connect("ODBC Driver 18 for SQL Server", "127.0.0.1", a), intake::DbError);
    double took = seconds_since(t0);
    EXPECT_GE(took, 2.0);
    EXPECT_LT(took, 10.0);
}

#endif

#ifndef _WIN32  // no FreeTDS on Windows
TEST(ErpDb, FreeTdsGivesUpOnASilentServer) {
    Listener silent(true);
    intake::ConnectArgs a = erp_login();
    auto t0 = std::chrono::steady_clock::now();
    try {
        // FreeTDS takes the port after a comma in the server string. It must wait for roughly the
        // standard login timeout, with a few seconds of slack.
        intake::tds_connect("127.0.0.1," + std::to_string(silent.port), a);
        FAIL() << "connected to a silent listener";
    } catch (const intake::DbError& e) {
        EXPECT_EQ(std::string(e.what()).find(PASSWORD), std::string::npos);
    }
    double took = seconds_since(t0);
    EXPECT_GE(took, intake::LOGIN_TIMEOUT - 1.0);
    EXPECT_LT(took, intake::LOGIN_TIMEOUT + 7.0);
}

#endif

TEST(ErpDb, CommandLineReadsThePasswordFromTheEnvironment) {
    // The password goes only through SUIH_DB_PASSWORD, never in the arguments. The command's
    // output must name the recognised type and must not echo any part of the password.
    suiheng::testing::ProgramRun r = suiheng::testing::run_program(
        SUIHENG_CLI,
        {"erp", "--profile", "kingdee_kis", "--server", "127.0.0.1", "--database", "erptest", "--user", "erp",
         "--year", "2024", "--period", "12"},
        true, {{"SUIH_DB_PASSWORD", "p;w}d=x{1;DATABASE=postgres"}});
    const std::string& out = r.out;
    EXPECT_EQ(r.exit_code, 0) << out;
    EXPECT_NE(out.find("类型：科目余额表"), std::string::npos) << out;
    EXPECT_EQ(out.find("p;w}d"), std::string::npos);
}

}  // namespace
}  // namespace suiheng::analysis
