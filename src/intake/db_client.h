#pragma once
// SQL Server connections for the ERP wizard: ODBC first, FreeTDS's db-lib as the fallback, behind
// one small connection interface. Knows nothing of profiles or reports.
//
// Secrets: a password travels only inside the connect call (an escaped connection-string field or
// the db-lib login record, both wiped afterwards) and is scrubbed from every error text.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/cell.h"

namespace suiheng::intake {

// Seconds a connection attempt may take before it gives up.
inline constexpr int LOGIN_TIMEOUT = 8;

// A database failure: connecting, a query, or fetching. The text never holds a password.
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where and how to connect. `port` and `database` are optional; `trusted` asks for the
// operating system's integrated login instead of user and password.
struct ConnectArgs {
    std::string server;
    std::optional<std::string> database;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<int> port;
    bool trusted = false;
    int login_timeout = LOGIN_TIMEOUT;
};

// An open connection; closed by close() or at the latest by the destructor.
class DbConnection {
public:
    virtual ~DbConnection() = default;
    // Runs `sql`, each "?" outside string literals standing for the next of `params` (whole
    // numbers only), and returns every result row without the header. Throws DbError.
    virtual std::vector<Row> run_query(const std::string& sql, const std::vector<std::int64_t>& params) = 0;
    // Closes the connection; further calls are harmless.
    virtual void close() noexcept = 0;
};

// The server unchanged when no port is given or it names an instance (has a backslash), else
// "server,port".
std::string connect_target(const std::string& server, std::optional<int> port);

// Host and port for db-lib: the target up to its first comma, the port when the rest is digits only.
struct TdsTarget {
    std::string host;
    std::optional<int> port;
};
TdsTarget tds_target(const std::string& target);

// Opens a connection: ODBC with the picked driver, else db-lib. Throws DbError with the text
// "无法连接 SQL Server：未装可用驱动或连接失败。" + a hint + "（底层错误：{err}）" when both fail.
std::unique_ptr<DbConnection> connect_sqlserver(const ConnectArgs& args);

// The error text of a failed connection, `err` being the last client's failure.
std::string connection_error_text(std::string_view err);

// Runs one query on `conn` (see DbConnection::run_query).
std::vector<Row> _run_query(DbConnection& conn, const std::string& sql, const std::vector<std::int64_t>& params = {});

// Server names for the wizard: "." first, then the servers named in FreeTDS's configuration,
// repeats removed. Nothing is sent over the network.
std::vector<std::string> scan_local_instances();

// The wizard's list from instance names as an instance registry gives them: "." first,
// MSSQLSERVER (any case) as ".", any other name N as ".\N", then `extra` as they are; first
// occurrence kept.
std::vector<std::string> instance_list(const std::vector<std::string>& instance_names,
                                       const std::vector<std::string>& extra = {});

// The server sections of a freetds.conf text (not "global", not the shipped examples).
std::vector<std::string> freetds_conf_servers(std::string_view conf_text);

// User databases of a server (database_id > 4), by name; the connection is closed whatever
// happens. Throws DbError.
std::vector<std::string> list_databases(const ConnectArgs& args);

// `text` with every occurrence of `secret` replaced by "***" (nothing when `secret` is empty).
std::string scrub_secret(std::string text, std::string_view secret);

// Overwrites the bytes of `s` before it is released.
void wipe(std::string& s) noexcept;

}  // namespace suiheng::intake
