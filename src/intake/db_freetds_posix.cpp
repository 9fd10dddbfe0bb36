// SQL Server through FreeTDS's db-lib, for machines without a usable ODBC driver. db-lib binds no
// parameters in plain statements, so the whole-number parameters go in as decimal digits.

#include <sybdb.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "base/fs_path.h"
#include "intake/db_internal.h"

namespace suiheng::intake {
namespace {

// Returns the whole file as raw bytes, or an empty text when it cannot be opened, so a missing
// configuration file adds no servers rather than failing the scan.
std::string read_file(const std::string& path) {
    std::ifstream in(path_from_utf8(path), std::ios::binary);
    if (!in) {
        return {};
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}


// The library reports through process-wide handlers; each thread keeps its own last message.
thread_local std::string t_last_error;

// Builds the message from the library's text, adding the operating-system text when oserr is
// non-zero, and stores it for take_error to pick up after the failing call returns.
int on_error(DBPROCESS*, int severity, int dberr, int oserr, char* dberrstr, char* oserrstr) {
    std::string msg = dberrstr ? dberrstr : "db-lib 错误";
    if (oserr != 0 && oserrstr && *oserrstr) {
        msg += " (" + std::string(oserrstr) + ")";
    }
    t_last_error = msg;
    // Give up at once, also on a time-out: waiting again could last forever.
    return INT_CANCEL;
}

// Only server messages with severity above 10 are kept as the last error; informational ones at 10
// or below are dropped so they cannot hide the real failure.
int on_message(DBPROCESS*, DBINT msgno, int msgstate, int severity, char* msgtext, char* srvname, char* proc,
               int line) {
    if (severity > 10 && msgtext) {
        t_last_error = msgtext;
    }
    return 0;
}

// Registration of the handlers happens once per process, however many threads call tds_connect;
// each later call finds the library already set up.
void init_library() {
    static std::once_flag once;
    std::call_once(once, [] {
        dbinit();
        dberrhandle(on_error);
        dbmsghandle(on_message);
    });
}

// Clearing after reading means an old message can never be reported for a later failure;
// `fallback` is used only when no handler recorded anything.
std::string take_error(const char* fallback) {
    std::string e = t_last_error.empty() ? std::string(fallback) : t_last_error;
    t_last_error.clear();
    return e;
}

// Character columns are copied with their length, as db-lib data is not NUL-terminated; other
// types go through dbconvert into a 512-byte buffer with one byte left spare, and a failed
// conversion gives an empty text.
std::string as_text(DBPROCESS* proc, int type, BYTE* data, DBINT len) {
    if (type == SYBCHAR || type == SYBVARCHAR || type == SYBTEXT) {
        return std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(len));
    }
    std::array<BYTE, 512> buf{};
    DBINT n = dbconvert(proc, type, data, len, SYBCHAR, buf.data(), static_cast<DBINT>(buf.size() - 1));
    if (n < 0) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(n));
}

// A NULL column has no data pointer and becomes an empty Cell. Integers are widened to 64 bits and
// floats to double; numeric, decimal and money go through text and plain_decimal so no digit is
// rounded away.
Cell column_cell(DBPROCESS* proc, int col) {
    BYTE* data = dbdata(proc, col);
    DBINT len = dbdatlen(proc, col);
    if (data == nullptr) {
        return Cell();
    }
    int type = dbcoltype(proc, col);
    switch (type) {
        case SYBINT1:
        case SYBINT2:
        case SYBINT4:
        case SYBINT8: {
            DBBIGINT v = 0;
            dbconvert(proc, type, data, len, SYBINT8, reinterpret_cast<BYTE*>(&v), sizeof v);
            return Cell::integer(v);
        }
        case SYBBIT:
            return Cell::boolean(*data != 0);
        case SYBREAL:
        case SYBFLT8: {
            DBFLT8 v = 0;
            dbconvert(proc, type, data, len, SYBFLT8, reinterpret_cast<BYTE*>(&v), sizeof v);
            return Cell::number(v);
        }
        case SYBNUMERIC:
        case SYBDECIMAL:
        case SYBMONEY:
        case SYBMONEY4:
            return Cell::decimal(plain_decimal(as_text(proc, type, data, len)));
        default:
            return Cell::text(as_text(proc, type, data, len));
    }
}

class TdsConnection : public DbConnection {
public:
    // Takes ownership of an open DBPROCESS; close() sets it to null, which run_query then rejects.
    explicit TdsConnection(DBPROCESS* proc) : proc_(proc) {}
    ~TdsConnection() override { close(); }

    std::vector<Row> run_query(const std::string& sql, const std::vector<std::int64_t>& params) override {
        if (proc_ == nullptr) {
            throw DbError("连接已关闭");
        }
        std::string text = inline_params(sql, params);
        // Cleared so take_error reports only a message raised by this query.
        t_last_error.clear();
        if (dbcmd(proc_, text.c_str()) == FAIL || dbsqlexec(proc_) == FAIL) {
            // dbcancel drops whatever results are pending so the process can take another command.
            dbcancel(proc_);
            throw DbError(take_error("查询失败"));
        }
        std::vector<Row> rows;
        bool taken = false;
        RETCODE rc;
        // Every result set and row is read to the end even after the wanted rows are taken,
        // leaving the process free for the next command.
        while ((rc = dbresults(proc_)) != NO_MORE_RESULTS) {
            if (rc == FAIL) {
                dbcancel(proc_);
                throw DbError(take_error("查询失败"));
            }
            int ncols = dbnumcols(proc_);
            STATUS row_rc;
            while ((row_rc = dbnextrow(proc_)) != NO_MORE_ROWS) {
                if (row_rc == FAIL) {
                    dbcancel(proc_);
                    throw DbError(take_error("读取结果失败"));
                }
                // For a batch whose first statement returns no columns and whose second returns
                // rows, ncols is 0 for the first set, `taken` stays false, and the second set's
                // rows are kept; any later set is drained but skipped.
                if (taken || ncols <= 0) {
                    continue;  // only the first result set with columns counts
                }
                Row row;
                row.reserve(static_cast<std::size_t>(ncols));
                for (int c = 1; c <= ncols; ++c) {
                    row.push_back(column_cell(proc_, c));
                }
                rows.push_back(std::move(row));
            }
            taken = taken || ncols > 0;
        }
        return rows;
    }

    // Repeated calls do nothing once the process is closed.
    void close() noexcept override {
        if (proc_ != nullptr) {
            dbclose(proc_);
            proc_ = nullptr;
        }
    }

private:
    DBPROCESS* proc_;
};

}  // namespace

// With target "db1,1433", tds_target gives host "db1" and port 1433, so db-lib is asked for
// "db1:1433"; without a port the bare name is passed through.
std::unique_ptr<DbConnection> tds_connect(const std::string& target, const ConnectArgs& args) {
    init_library();
    TdsTarget t = tds_target(target);
    // db-lib reads "host:port" as an address; a bare name may also be a freetds.conf server.
    std::string server = t.host + (t.port ? ":" + std::to_string(*t.port) : std::string());
    // The login record holds the user name and password until dbloginfree, which runs right after
    // dbopen whatever its outcome.
    LOGINREC* login = dblogin();
    if (login == nullptr) {
        throw DbError("FreeTDS 无法初始化");
    }
    if (!args.trusted) {
        DBSETLUSER(login, args.user.value_or("").c_str());
        DBSETLPWD(login, args.password.value_or("").c_str());
    }
    DBSETLAPP(login, "suiheng");
    DBSETLCHARSET(login, "UTF-8");
    // The "auto" protocol probe waits forever on a server that accepts and never answers.
    dbsetlversion(login, DBVERSION_74);
    if (args.database && !args.database->empty()) {
        DBSETLDBNAME(login, args.database->c_str());
    }
    // dbsetlogintime takes no login record, so this sets the time-out for every dbopen that
    // follows in the process.
    dbsetlogintime(args.login_timeout);
    t_last_error.clear();
    DBPROCESS* proc = dbopen(login, server.c_str());
    dbloginfree(login);
    if (proc == nullptr) {
        // The password is scrubbed from the library's message before it leaves this function.
        throw DbError(scrub_secret(take_error("FreeTDS 连接失败"), args.password.value_or("")));
    }
    return std::make_unique<TdsConnection>(proc);
}

// Each of the files is read in turn; a missing one reads as empty, and instance_list puts "."
// first and drops names repeated across files.
std::vector<std::string> scan_local_instances() {
    // Linux has no instance registry; the servers configured for FreeTDS are this machine's known
    // names. Same search order as the library: FREETDSCONF, the user's file, the system file.
    std::vector<std::string> conf_files;
    if (const char* env = std::getenv("FREETDSCONF"); env && *env) {
        conf_files.emplace_back(env);
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        conf_files.push_back(std::string(home) + "/.freetds.conf");
    }
    conf_files.emplace_back("/etc/freetds/freetds.conf");
    std::vector<std::string> extra;
    for (const std::string& f : conf_files) {
        for (std::string& s : freetds_conf_servers(read_file(f))) {
            extra.push_back(std::move(s));
        }
    }
    return instance_list({}, extra);
}

}  // namespace suiheng::intake
