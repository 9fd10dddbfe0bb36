// Connecting to SQL Server through whichever client works, listing databases and the local server
// names for the wizard.

#include <cctype>
#include <cstdlib>
#include <set>
#include <sstream>

#include "intake/db_internal.h"

namespace suiheng::intake {
namespace {

std::string trim(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    // Characters are cast to unsigned char, because isspace on a negative char, as a UTF-8 byte
    // gives, is undefined.
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) {
        ++b;
    }
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) {
        --e;
    }
    return std::string(s.substr(b, e - b));
}

std::string lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

}  // namespace

std::string connect_target(const std::string& server, std::optional<int> port) {
    // A target with a backslash names an instance and is returned without a port; otherwise "db1"
    // with port 1433 becomes "db1,1433".
    if (!port || server.find('\\') != std::string::npos) {
        return server;
    }
    return server + "," + std::to_string(*port);
}

TdsTarget tds_target(const std::string& target) {
    std::size_t comma = target.find(',');
    if (comma == std::string::npos) {
        return {target, std::nullopt};
    }
    TdsTarget t{target.substr(0, comma), std::nullopt};
    std::string rest = target.substr(comma + 1);
    // The port counts only when it is 1 to 5 digits, which keeps stoi within int: "db1,1433" gives
    // {"db1", 1433}, while "db1,abc" gives {"db1", nullopt}.
    bool digits = !rest.empty() && rest.size() <= 5;
    for (char c : rest) {
        digits = digits && c >= '0' && c <= '9';
    }
    if (digits) {
        t.port = std::stoi(rest);
    }
    return t;
}

std::string connection_error_text(std::string_view err) {
    return "无法连接 SQL Server：未装可用驱动或连接失败。请安装「ODBC Driver 17/18 for SQL Server」"
           "（或 FreeTDS 客户端），并确认服务器名、端口、用户名和密码。（底层错误：" +
           std::string(err) + "）";
}

std::unique_ptr<DbConnection> connect_sqlserver(const ConnectArgs& args) {
    std::string target = connect_target(args.server, args.port);
    std::string last = "未找到 SQL Server ODBC 驱动";
    std::string odbc_error;
    // ODBC is tried first when a driver is found, then TDS; the ODBC error is kept in case both
    // fail.
    if (std::optional<std::string> driver = _pick_odbc_driver()) {
        try {
            return odbc_connect(*driver, target, args);
        } catch (const DbError& e) {
            last = odbc_error = e.what();
        }
    }
    try {
        return tds_connect(target, args);
    } catch (const DbError& e) {
        // The driver that reached the server usually says why (a refused login): keep its words too.
        last = odbc_error.empty() ? std::string(e.what()) : odbc_error + "；" + e.what();
    }
    // The password is scrubbed from the combined text, so the thrown message never contains it
    // verbatim.
    throw DbError(scrub_secret(connection_error_text(last), args.password.value_or("")));
}

std::vector<Row> _run_query(DbConnection& conn, const std::string& sql, const std::vector<std::int64_t>& params) {
    return conn.run_query(sql, params);
}

std::vector<std::string> instance_list(const std::vector<std::string>& instance_names,
                                       const std::vector<std::string>& extra) {
    // "." always comes first; the set removes repeats but keeps first-seen order.
    std::vector<std::string> out{"."};
    std::set<std::string> seen{"."};
    auto add = [&](const std::string& name) {
        if (!name.empty() && seen.insert(name).second) {
            out.push_back(name);
        }
    };
    for (const std::string& n : instance_names) {
        // The default instance maps to "." and so merges with it: {"MSSQLSERVER", "SQLEXPRESS"}
        // gives {".", ".\SQLEXPRESS"}.
        add(lower(n) == "mssqlserver" ? std::string(".") : ".\\" + n);
    }
    for (const std::string& n : extra) {
        add(n);
    }
    return out;
}

std::vector<std::string> freetds_conf_servers(std::string_view conf_text) {
    std::vector<std::string> out;
    std::istringstream in{std::string(conf_text)};
    std::string line;
    while (std::getline(in, line)) {
        std::string t = trim(line);
        // Only section headers count; fewer than three characters rules out "[]".
        if (t.size() < 3 || t.front() != '[' || t.back() != ']') {
            continue;
        }
        std::string name = trim(std::string_view(t).substr(1, t.size() - 2));
        // The stock configuration ships two example servers that exist nowhere.
        if (name.empty() || lower(name) == "global" || lower(name).rfind("egserver", 0) == 0) {
            continue;
        }
        out.push_back(name);
    }
    return out;
}

std::vector<std::string> list_databases(const ConnectArgs& args) {
    ConnectArgs no_db = args;
    // The database is cleared so the connection reaches the server without opening one; the
    // password copy is wiped right after connecting.
    no_db.database.reset();
    std::unique_ptr<DbConnection> conn = connect_sqlserver(no_db);
    if (no_db.password) {
        wipe(*no_db.password);
    }
    std::vector<std::string> names;
    try {
        // database_id above 4 leaves out the system databases master, tempdb, model and msdb.
        for (const Row& row : _run_query(*conn, "SELECT name FROM sys.databases WHERE database_id > 4 ORDER BY name")) {
            if (!row.empty()) {
                names.push_back(cell_text(row[0]));
            }
        }
    } catch (...) {
        // The connection is closed on both the failing and the normal path.
        conn->close();
        throw;
    }
    conn->close();
    return names;
}

std::string scrub_secret(std::string text, std::string_view secret) {
    // An empty secret returns at once, since find("") matches at every position and the loop would
    // never end.
    if (secret.empty()) {
        return text;
    }
    // The search resumes past the inserted "***": "pw=abc;abc" with secret "abc" becomes
    // "pw=***;***".
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
        text.replace(at, secret.size(), "***");
    }
    return text;
}

void wipe(std::string& s) noexcept {
    // The writes go through volatile so the zeroing is not dropped as a dead store before clear.
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i) {
        p[i] = 0;
    }
    s.clear();
}

// Each '?' outside single quotes takes the next integer in order, and a doubled quote toggles
// twice: "a=? AND b='?'" with {7} gives "a=7 AND b='?'"; too few or too many values throw.
std::string inline_params(const std::string& sql, const std::vector<std::int64_t>& params) {
    std::string out;
    std::size_t next = 0;
    bool quoted = false;
    for (char c : sql) {
        if (c == '\'') {
            quoted = !quoted;
        }
        if (c == '?' && !quoted) {
            if (next >= params.size()) {
                throw DbError("查询参数个数不符");
            }
            out += std::to_string(params[next++]);
        } else {
            out += c;
        }
    }
    if (next != params.size()) {
        throw DbError("查询参数个数不符");
    }
    return out;
}

// Trims, drops a '+', keeps a '-' and adds a leading zero: ".5" becomes "0.5" and "-.5" becomes
// "-0.5"; other text passes through unchanged.
std::string plain_decimal(std::string_view text) {
    std::string t = trim(text);
    std::string sign;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        if (t[0] == '-') {
            sign = "-";
        }
        t.erase(0, 1);
    }
    if (!t.empty() && t[0] == '.') {
        t.insert(0, "0");
    }
    return sign + t;
}

}  // namespace suiheng::intake
