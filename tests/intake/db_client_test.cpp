// SQL Server connection pieces that need no server: targets, the connection string's escaping,
// the driver choice, the wizard's server names and the error texts.

#include <gtest/gtest.h>

#include "intake/db_internal.h"

namespace suiheng::intake {
namespace {

TEST(DbClient, TargetsForBothClients) {
    struct Case {
        std::string server;
        std::optional<int> port;
        std::string target;
        std::string tds_host;
        std::optional<int> tds_port;
    };
    // The port is appended as ",port" only to a plain host; a server with a backslash instance
    // name or its own comma keeps its text as given. tds_target splits "host,port" and yields no
    // port when the part after the comma is not numeric, as with "db.local,abc".
    const Case cases[] = {
        {"192.168.1.10", 1433, "192.168.1.10,1433", "192.168.1.10", 1433},
        {"host\\SQLEXPRESS", 1433, "host\\SQLEXPRESS", "host\\SQLEXPRESS", std::nullopt},
        {".", std::nullopt, ".", ".", std::nullopt},
        {"db.local,1500", std::nullopt, "db.local,1500", "db.local", 1500},
        {"db.local,abc", std::nullopt, "db.local,abc", "db.local", std::nullopt},
    };
    for (const Case& c : cases) {
        std::string target = connect_target(c.server, c.port);
        EXPECT_EQ(target, c.target) << c.server;
        TdsTarget t = tds_target(target);
        EXPECT_EQ(t.host, c.tds_host) << c.server;
        EXPECT_EQ(t.port, c.tds_port) << c.server;
    }
}

TEST(DbClient, CallerValuesCannotAddConnectionKeywords) {
    ConnectArgs a;
    a.server = "srv}";
    a.user = "sa";
    a.password = "p;w}d=x{1;DATABASE=master";
    a.database = "UFDATA_001";
    // Each value is wrapped in braces with every '}' doubled, so the ';' and '=' inside the
    // password stay part of it; "srv}" becomes "{srv}}}".
    EXPECT_EQ(odbc_connection_string("ODBC Driver 18 for SQL Server", a.server, a),
              "DRIVER={ODBC Driver 18 for SQL Server};SERVER={srv}}};UID={sa};PWD={p;w}}d=x{1;DATABASE=master};"
              "DATABASE={UFDATA_001};TrustServerCertificate=yes;");

    ConnectArgs trusted;
    trusted.server = ".\\SQLEXPRESS";
    trusted.trusted = true;
    trusted.password = "ignored";
    // A trusted connection omits UID and PWD, so the password set here is ignored.
    EXPECT_EQ(odbc_connection_string("SQL Server", trusted.server, trusted),
              "DRIVER={SQL Server};SERVER={.\\SQLEXPRESS};Trusted_Connection=yes;TrustServerCertificate=yes;");
    // Each of the two braces is doubled to give four, then the result is wrapped: "{" + "}}}}" +
    // "}".
    EXPECT_EQ(odbc_braced("}}"), "{}}}}}");
}

TEST(DbClient, DriverPreference) {
    struct Case {
        std::vector<std::string> installed;
        std::optional<std::string> picked;
    };
    // Version 18 beats 17 and the legacy "SQL Server" driver, Native Client beats the legacy one,
    // a FreeTDS driver beats another name, and a list with no known SQL Server driver, or no
    // drivers at all, picks nothing.
    const Case cases[] = {
        {{"SQL Server", "ODBC Driver 17 for SQL Server", "ODBC Driver 18 for SQL Server"},
         "ODBC Driver 18 for SQL Server"},
        {{"SQL Server", "SQL Server Native Client 11.0"}, "SQL Server Native Client 11.0"},
        {{"PostgreSQL Unicode", "FreeTDS SQL Server", "Other SQL Server"}, "FreeTDS SQL Server"},
        {{"PostgreSQL Unicode", "MySQL"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pick_odbc_driver_from(c.installed), c.picked);
    }
}

TEST(DbClient, WizardServerNames) {
    // "." always comes first; "MSSQLSERVER" in any letter case is the default instance and adds
    // nothing more, and named instances become ".\NAME".
    EXPECT_EQ(instance_list({}), std::vector<std::string>{"."});
    EXPECT_EQ(instance_list({"MSSQLSERVER", "SQLEXPRESS", "mssqlserver"}),
              (std::vector<std::string>{".", ".\\SQLEXPRESS"}));
    // Names from the second list follow the local instances, with repeats dropped.
    EXPECT_EQ(instance_list({"SQLEXPRESS"}, {"erp-db", ".\\SQLEXPRESS", "erp-db"}),
              (std::vector<std::string>{".", ".\\SQLEXPRESS", "erp-db"}));

    const char* conf =
        "[global]\n\ttds version = auto\n"
        "# [commented]\n"
        "[egServer50]\n\thost = symachine.domain.com\n"
        "[egServer73]\n\thost = ntmachine.domain.com\n"
        "  [ 财务服务器 ]  \n\thost = 10.0.0.5\n"
        "[erp]\n\thost = erp.local\n";
    // The global section, the commented line and the two sample egServer sections are skipped, and
    // spaces inside and around the brackets are trimmed.
    EXPECT_EQ(freetds_conf_servers(conf), (std::vector<std::string>{"财务服务器", "erp"}));
    // The local list starts with "." even on a machine that has no server installed.
    EXPECT_EQ(scan_local_instances().front(), ".");
}

TEST(DbClient, ParametersInlinedOnlyAsDigits) {
    // Each '?' takes the next integer in order, while the '?' inside the N'...' literal is left
    // alone; too few or too many values throw DbError.
    EXPECT_EQ(inline_params("a = ? AND b = ? AND c = N'?'", {2024, -1}), "a = 2024 AND b = -1 AND c = N'?'");
    EXPECT_THROW(inline_params("a = ?", {}), DbError);
    EXPECT_THROW(inline_params("a = 1", {1}), DbError);
}

TEST(DbClient, DecimalTextsInPlainForm) {
    const std::pair<const char*, const char*> cases[] = {
        {".5", "0.5"}, {"-.50", "-0.50"}, {"+3", "3"}, {" 12.30 ", "12.30"}, {"-7", "-7"}};
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(plain_decimal(in), out) << in;
    }
}

TEST(DbClient, ErrorTextsHideThePassword) {
    std::string text = connection_error_text("Login failed for 'sa' with secret}; again secret};");
    // rfind with position 0 tests that the text starts with the fixed message.
    EXPECT_EQ(text.rfind("无法连接 SQL Server：未装可用驱动或连接失败。", 0), 0u);
    EXPECT_NE(text.find("「ODBC Driver 17/18 for SQL Server」"), std::string::npos);
    EXPECT_NE(text.find("FreeTDS"), std::string::npos);
    // Every occurrence of the secret is replaced by "***"; an empty secret leaves the text
    // unchanged.
    std::string scrubbed = scrub_secret(text, "secret};");
    EXPECT_EQ(scrubbed.find("secret"), std::string::npos);
    EXPECT_NE(scrubbed.find("with *** again ***）"), std::string::npos);
    EXPECT_EQ(scrub_secret("abc", ""), "abc");
}

}  // namespace
}  // namespace suiheng::intake
