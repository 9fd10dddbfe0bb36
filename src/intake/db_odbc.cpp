// SQL Server through the ODBC driver manager. Every call uses the wide (UTF-16) entry points, so
// Chinese names and texts survive whatever the process locale is.

#ifdef _WIN32
#include <windows.h>  // the ODBC headers use its types
#endif
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <array>
#include <cstring>

#include "base/utf8.h"
#include "intake/db_internal.h"

namespace suiheng::intake {
namespace {

using WString = std::basic_string<SQLWCHAR>;

// UTF-8 to UTF-16. Code points from 0x10000 become a surrogate pair: U+1F600 minus 0x10000 is
// 0xF600, giving 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00. The reserve is an upper bound, as
// no UTF-8 byte sequence yields more UTF-16 units than bytes.
WString widen(std::string_view s) {
    WString out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t cp = utf8_next(s, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<SQLWCHAR>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<SQLWCHAR>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<SQLWCHAR>(cp));
        }
    }
    return out;
}

// The reverse of widen: a high surrogate followed by a low one is joined (0xD83D, 0xDE00 gives
// 0x10000 + (0x3D << 10) + 0x200 = 0x1F600); any unpaired surrogate becomes U+FFFD.
std::string narrow(const SQLWCHAR* s, std::size_t n) {
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        utf8_append(out, cp);
    }
    return out;
}

// Counts up to the first NUL but never past `cap`, so a buffer the driver filled without a
// terminator is not overrun.
std::size_t wlen(const SQLWCHAR* s, std::size_t cap) {
    std::size_t n = 0;
    while (n < cap && s[n] != 0) {
        ++n;
    }
    return n;
}

// Writes go through a volatile pointer so the zeroing cannot be dropped as dead stores before the
// string is cleared; only the first size() characters are overwritten.
void wipe_wide(WString& s) noexcept {
    volatile SQLWCHAR* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i) {
        p[i] = 0;
    }
    s.clear();
}

// The diagnostic records of a handle as one text.
std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    // Up to five diagnostic records are joined as "[state] message" with "; " between them; the
    // zero-filled buffers and wlen bound each text even when the driver truncates it.
    std::string out;
    for (SQLSMALLINT rec = 1; rec <= 5; ++rec) {
        std::array<SQLWCHAR, 6> state{};
        std::array<SQLWCHAR, 1024> msg{};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        SQLRETURN rc = SQLGetDiagRecW(type, handle, rec, state.data(), &native, msg.data(),
                                      static_cast<SQLSMALLINT>(msg.size()), &len);
        if (!SQL_SUCCEEDED(rc)) {
            break;
        }
        if (!out.empty()) {
            out += "; ";
        }
        out += "[" + narrow(state.data(), wlen(state.data(), state.size())) + "] " +
               narrow(msg.data(), wlen(msg.data(), msg.size()));
    }
    // A fixed text stands in when the handle has no diagnostic record, so a DbError never carries
    // an empty message.
    return out.empty() ? "ODBC 调用失败" : out;
}

// An environment handle for ODBC 3; freed by the destructor.
struct Env {
    // Stays SQL_NULL_HENV when allocation fails; every user checks this before going on.
    SQLHENV h = SQL_NULL_HENV;
    Env() {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h))) {
            h = SQL_NULL_HENV;
            return;
        }
        // The ODBC version must be set on the environment before any connection handle is
        // allocated from it.
        SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    ~Env() {
        if (h != SQL_NULL_HENV) {
            SQLFreeHandle(SQL_HANDLE_ENV, h);
        }
    }
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;
};

// A statement handle; freed by the destructor.
struct Stmt {
    // Freed by the destructor, so each throw in run_query after allocation still releases the
    // statement.
    SQLHSTMT h = SQL_NULL_HSTMT;
    ~Stmt() {
        if (h != SQL_NULL_HSTMT) {
            SQLFreeHandle(SQL_HANDLE_STMT, h);
        }
    }
};

// One column of the current row as a cell.
Cell fetch_cell(SQLHSTMT stmt, SQLUSMALLINT col, SQLSMALLINT sql_type) {
    SQLLEN ind = 0;
    // Diagnostics are read from the statement at the moment of failure, before anything else can
    // overwrite them.
    auto fail = [&] { throw DbError(diagnostics(SQL_HANDLE_STMT, stmt)); };
    switch (sql_type) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT: {
            SQLBIGINT v = 0;
            if (!SQL_SUCCEEDED(SQLGetData(stmt, col, SQL_C_SBIGINT, &v, sizeof v, &ind))) {
                fail();
            }
            // The indicator is checked only after a successful call; SQL_NULL_DATA turns the
            // column into an empty Cell instead of the zero left in `v`.
            return ind == SQL_NULL_DATA ? Cell() : Cell::integer(v);
        }
        case SQL_BIT: {
            unsigned char v = 0;
            if (!SQL_SUCCEEDED(SQLGetData(stmt, col, SQL_C_BIT, &v, sizeof v, &ind))) {
                fail();
            }
            return ind == SQL_NULL_DATA ? Cell() : Cell::boolean(v != 0);
        }
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE: {
            double v = 0;
            if (!SQL_SUCCEEDED(SQLGetData(stmt, col, SQL_C_DOUBLE, &v, sizeof v, &ind))) {
                fail();
            }
            return ind == SQL_NULL_DATA ? Cell() : Cell::number(v);
        }
        case SQL_DECIMAL:
        case SQL_NUMERIC: {
            // Read as text: the exact digits, not a rounded double.
            std::array<char, 128> buf{};
            // The 128 zero-filled chars keep the digits NUL-terminated for plain_decimal.
            if (!SQL_SUCCEEDED(SQLGetData(stmt, col, SQL_C_CHAR, buf.data(), buf.size(), &ind))) {
                fail();
            }
            return ind == SQL_NULL_DATA ? Cell() : Cell::decimal(plain_decimal(buf.data()));
        }
        case SQL_TYPE_DATE: {
            SQL_DATE_STRUCT d{};
            if (!SQL_SUCCEEDED(SQLGetData(stmt, col, SQL_C_TYPE_DATE, &d, sizeof d, &ind))) {
                fail();
            }
            return ind == SQL_NULL_DATA ? Cell()
                                        : Cell::date(days_from_civil(d.year, static_cast<unsigned>(d.month),
                                                                     static_cast<unsigned>(d.day)));
        }
        case SQL_TYPE_TIMESTAMP: {
            SQL_TIMESTAMP_STRUCT t{};
            if (!SQL_SUCCEEDED(SQLGetData(stmt, col, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &ind))) {
                fail();
            }
            if (ind == SQL_NULL_DATA) {
                return Cell();
            }
            std::int64_t days = days_from_civil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
            // ODBC gives the fraction in nanoseconds, so dividing by 1000 yields microseconds:
            // 10:30:15.250 adds 37815 seconds and 250000 microseconds to the day's value.
            std::int64_t secs = days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
            return Cell::date_time(secs * 1000000 + t.fraction / 1000);
        }
        default:
            break;
    }
    // Everything else as text, in pieces when it is long.
    std::array<SQLWCHAR, 2048> buf{};
    WString acc;
    for (;;) {
        // The buffer length is given in bytes; the driver keeps room for a terminating NUL, so a
        // piece holds at most 2047 characters.
        SQLRETURN rc = SQLGetData(stmt, col, SQL_C_WCHAR, buf.data(), sizeof buf, &ind);
        if (rc == SQL_NO_DATA) {
            break;
        }
        if (!SQL_SUCCEEDED(rc)) {
            fail();
        }
        if (ind == SQL_NULL_DATA) {
            return Cell();
        }
        // When the remaining length is unknown or larger than the buffer, the buffer is full. A
        // 5000-character text comes as 2047, then 2047, then 906 characters, the last call
        // returning SQL_SUCCESS and ending the loop.
        std::size_t room = buf.size() - 1;
        std::size_t n = (ind == SQL_NO_TOTAL || static_cast<std::size_t>(ind) / sizeof(SQLWCHAR) > room)
                            ? room
                            : static_cast<std::size_t>(ind) / sizeof(SQLWCHAR);
        acc.append(buf.data(), n);
        if (rc == SQL_SUCCESS) {
            break;
        }
    }
    return Cell::text(narrow(acc.data(), acc.size()));
}

class OdbcConnection : public DbConnection {
public:
    // Owns both handles; the environment must outlive the connection handle allocated from it.
    OdbcConnection(std::unique_ptr<Env> env, SQLHDBC dbc) : env_(std::move(env)), dbc_(dbc) {}
    ~OdbcConnection() override { close(); }

    std::vector<Row> run_query(const std::string& sql, const std::vector<std::int64_t>& params) override {
        if (dbc_ == SQL_NULL_HDBC) {
            throw DbError("连接已关闭");
        }
        Stmt stmt;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt.h))) {
            stmt.h = SQL_NULL_HSTMT;
            throw DbError(diagnostics(SQL_HANDLE_DBC, dbc_));
        }
        // Bound as whole numbers: a parameter can never change what the statement does.
        std::vector<SQLBIGINT> values(params.begin(), params.end());
        for (std::size_t i = 0; i < values.size(); ++i) {
            SQLRETURN rc = SQLBindParameter(stmt.h, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_SBIGINT,
                                            SQL_BIGINT, 0, 0, &values[i], 0, nullptr);
            if (!SQL_SUCCEEDED(rc)) {
                throw DbError(diagnostics(SQL_HANDLE_STMT, stmt.h));
            }
        }
        WString wsql = widen(sql);
        SQLRETURN rc = SQLExecDirectW(stmt.h, wsql.data(), static_cast<SQLINTEGER>(wsql.size()));
        // SQL_NO_DATA here means the statement ran but produced nothing to fetch, which becomes an
        // empty result.
        if (rc == SQL_NO_DATA) {
            return {};
        }
        if (!SQL_SUCCEEDED(rc)) {
            throw DbError(diagnostics(SQL_HANDLE_STMT, stmt.h));
        }
        SQLSMALLINT ncols = 0;
        if (!SQL_SUCCEEDED(SQLNumResultCols(stmt.h, &ncols))) {
            throw DbError(diagnostics(SQL_HANDLE_STMT, stmt.h));
        }
        // Each type defaults to SQL_WVARCHAR, so a column whose description fails is still read as
        // text.
        std::vector<SQLSMALLINT> types(static_cast<std::size_t>(ncols), SQL_WVARCHAR);
        for (SQLSMALLINT c = 0; c < ncols; ++c) {
            std::array<SQLWCHAR, 256> name{};
            SQLSMALLINT name_len = 0;
            SQLULEN size = 0;
            SQLSMALLINT digits = 0;
            SQLSMALLINT nullable = 0;
            SQLDescribeColW(stmt.h, static_cast<SQLUSMALLINT>(c + 1), name.data(),
                            static_cast<SQLSMALLINT>(name.size()), &name_len, &types[static_cast<std::size_t>(c)],
                            &size, &digits, &nullable);
        }
        std::vector<Row> rows;
        for (;;) {
            rc = SQLFetch(stmt.h);
            if (rc == SQL_NO_DATA) {
                break;
            }
            if (!SQL_SUCCEEDED(rc)) {
                throw DbError(diagnostics(SQL_HANDLE_STMT, stmt.h));
            }
            Row row;
            row.reserve(types.size());
            // Columns are read in ascending order, the order SQLGetData accepts from every driver.
            for (std::size_t c = 0; c < types.size(); ++c) {
                row.push_back(fetch_cell(stmt.h, static_cast<SQLUSMALLINT>(c + 1), types[c]));
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // Disconnects and frees the connection handle before the environment; later calls only reset
    // an already empty pointer.
    void close() noexcept override {
        if (dbc_ != SQL_NULL_HDBC) {
            SQLDisconnect(dbc_);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
            dbc_ = SQL_NULL_HDBC;
        }
        env_.reset();
    }

private:
    std::unique_ptr<Env> env_;
    SQLHDBC dbc_;
};

}  // namespace

// Starts with SQL_FETCH_FIRST, then SQL_FETCH_NEXT until a call does not succeed, which includes
// the end of the list; the guard caps the loop at 1000 drivers. Only each driver's name is kept.
std::vector<std::string> list_odbc_drivers() {
    std::vector<std::string> out;
    Env env;
    if (env.h == SQL_NULL_HENV) {
        return out;
    }
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (int guard = 0; guard < 1000; ++guard) {
        std::array<SQLWCHAR, 512> desc{};
        std::array<SQLWCHAR, 2048> attrs{};
        SQLSMALLINT desc_len = 0;
        SQLSMALLINT attrs_len = 0;
        SQLRETURN rc = SQLDriversW(env.h, direction, desc.data(), static_cast<SQLSMALLINT>(desc.size()), &desc_len,
                                   attrs.data(), static_cast<SQLSMALLINT>(attrs.size()), &attrs_len);
        if (!SQL_SUCCEEDED(rc)) {
            break;
        }
        out.push_back(narrow(desc.data(), wlen(desc.data(), desc.size())));
        direction = SQL_FETCH_NEXT;
    }
    return out;
}

// Matches are exact. From {"SQL Server", "ODBC Driver 17 for SQL Server", "PostgreSQL"} the filter
// keeps two and the preference order picks Driver 17; {"Acme SQL Server X"} gives that name; a
// list without "SQL Server" anywhere gives none.
std::optional<std::string> pick_odbc_driver_from(const std::vector<std::string>& installed) {
    static const char* const PREFERRED[] = {"ODBC Driver 18 for SQL Server", "ODBC Driver 17 for SQL Server",
                                            "ODBC Driver 13 for SQL Server", "SQL Server Native Client 11.0",
                                            "SQL Server"};
    std::vector<std::string> sql_server;
    for (const std::string& d : installed) {
        if (d.find("SQL Server") != std::string::npos) {
            sql_server.push_back(d);
        }
    }
    for (const char* want : PREFERRED) {
        for (const std::string& d : sql_server) {
            if (d == want) {
                return d;
            }
        }
    }
    if (sql_server.empty()) {
        return std::nullopt;
    }
    return sql_server.front();
}

std::optional<std::string> _pick_odbc_driver() {
    return pick_odbc_driver_from(list_odbc_drivers());
}

// "a}b" becomes "{a}}b}": doubling each closing brace keeps it inside the value.
std::string odbc_braced(std::string_view value) {
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') {
            out += '}';
        }
    }
    out += '}';
    return out;
}

// For a non-trusted login to target "db1,1433" with no database, the result is
// "DRIVER={...};SERVER={db1,1433};UID={u};PWD={p};TrustServerCertificate=yes;". An empty database
// name is left out as if absent.
std::string odbc_connection_string(const std::string& driver, const std::string& target, const ConnectArgs& args) {
    std::string s = "DRIVER=" + odbc_braced(driver) + ";SERVER=" + odbc_braced(target) + ";";
    if (args.trusted) {
        s += "Trusted_Connection=yes;";
    } else {
        s += "UID=" + odbc_braced(args.user.value_or("")) + ";";
        s += "PWD=" + odbc_braced(args.password.value_or("")) + ";";
    }
    if (args.database && !args.database->empty()) {
        s += "DATABASE=" + odbc_braced(*args.database) + ";";
    }
    s += "TrustServerCertificate=yes;";
    return s;
}

std::unique_ptr<DbConnection> odbc_connect(const std::string& driver, const std::string& target,
                                           const ConnectArgs& args) {
    auto env = std::make_unique<Env>();
    if (env->h == SQL_NULL_HENV) {
        throw DbError("ODBC 驱动管理器不可用");
    }
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env->h, &dbc))) {
        throw DbError(diagnostics(SQL_HANDLE_ENV, env->h));
    }
    // The login time-out has to be on the connection handle before SQLDriverConnectW to limit that
    // attempt.
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(args.login_timeout)), 0);
    std::string conn = odbc_connection_string(driver, target, args);
    WString wconn = widen(conn);
    // The narrow copy is wiped as soon as the wide one exists, and the wide one right after the
    // connect call, whether it succeeded or not.
    wipe(conn);
    SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, wconn.data(), static_cast<SQLSMALLINT>(wconn.size()), nullptr, 0,
                                     nullptr, SQL_DRIVER_NOPROMPT);
    wipe_wide(wconn);
    if (!SQL_SUCCEEDED(rc)) {
        // Diagnostics are read before the connection handle is freed, since they belong to it; the
        // environment is released by its unique_ptr when the exception leaves.
        std::string err = scrub_secret(diagnostics(SQL_HANDLE_DBC, dbc), args.password.value_or(""));
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        throw DbError(err);
    }
    return std::make_unique<OdbcConnection>(std::move(env), dbc);
}

}  // namespace suiheng::intake
