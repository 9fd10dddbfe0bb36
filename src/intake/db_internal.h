#pragma once
// The two SQL Server clients behind connect_sqlserver, and the pieces they share. Internal to the
// intake layer and its tests.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "intake/db_client.h"

namespace suiheng::intake {

// ---- ODBC (db_odbc.cpp) ----

// Names of the installed ODBC drivers; empty when the driver manager cannot list them.
std::vector<std::string> list_odbc_drivers();

// The SQL Server driver to use among `installed`: only names containing "SQL Server" count; the
// first present of the preferred names, else the first such name, else none.
std::optional<std::string> pick_odbc_driver_from(const std::vector<std::string>& installed);

// pick_odbc_driver_from(list_odbc_drivers()).
std::optional<std::string> _pick_odbc_driver();

// One connection-string value: in braces, every "}" doubled, so it cannot end the field early.
std::string odbc_braced(std::string_view value);

// The whole connection string: DRIVER, SERVER, Trusted_Connection or UID and PWD, DATABASE when
// given, TrustServerCertificate. Holds the password: wipe it after use.
std::string odbc_connection_string(const std::string& driver, const std::string& target, const ConnectArgs& args);

// Connects through the driver manager. Throws DbError with the driver's own message.
std::unique_ptr<DbConnection> odbc_connect(const std::string& driver, const std::string& target,
                                           const ConnectArgs& args);

// ---- FreeTDS db-lib (db_freetds.cpp) ----

// Connects with db-lib to `target` (host[,port] or a freetds.conf name), TDS 7.4 pinned so the
// login time-out holds. Throws DbError with the library's message.
std::unique_ptr<DbConnection> tds_connect(const std::string& target, const ConnectArgs& args);

// `sql` with each "?" outside string literals replaced by the next parameter's decimal digits.
// Throws DbError when the counts differ.
std::string inline_params(const std::string& sql, const std::vector<std::int64_t>& params);

// A decimal text as a client wrote it (".5", "-.50", "+3") in plain form ("0.5", "-0.50", "3").
std::string plain_decimal(std::string_view text);

}  // namespace suiheng::intake
