// Workbook and ERP database sources, the ERP profiles and their balance queries.

#include "analysis/sources.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "analysis/output.h"
#include "base/fs_path.h"
#include "intake/workbook.h"

namespace suiheng::analysis {
namespace {

// The column list shared by every balance query, aliased to the ERP report's own wording.
std::string balance_select(const char* code, const char* name, const char* begin, const char* debit, const char* credit,
                           const char* end_debit, const char* end_credit) {
    // Each alias matches the entry of BAL_HEADER_ at the same position, so the header row that
    // DBSource::sheets() puts on top lines up with the query's columns; keep the two in step when
    // adding or reordering a column.
    return std::string("SELECT ") + code + " AS 科目编码, " + name + " AS 科目名称, " + begin + " AS 期初余额, " +
           debit + " AS 本期借方, " + credit + " AS 本期贷方, " + end_debit + " AS 期末余额借方, " + end_credit +
           " AS 期末余额贷方";
}

// Every balance query fills a sheet of the same name under the shared header. `params` names the
// values to bind, one per `?` placeholder and in placeholder order, so their order must follow the
// SQL text.
ErpQuery balance_query(std::string sql, std::vector<std::string> params) {
    return ErpQuery{"科目余额表", BAL_HEADER_, std::move(sql), std::move(params)};
}

// Each profile carries exactly one query and the default parameters year and period. A caller's
// QueryParams override these key by key in the DBSource constructor.
ErpProfile profile(const char* name, bool verified, ErpQuery query) {
    return ErpProfile{
        name, verified, {{"year", Cell::integer(2026)}, {"period", Cell::integer(1)}}, {std::move(query)}};
}

// Profiles keep their insertion order, which is the order find_profile searches and the order
// unknown_profile_text lists. In each query the account's direction flag chooses whether its end
// balance lands in the debit or the credit end column.
std::vector<std::pair<std::string, ErpProfile>> make_profiles() {
    std::vector<std::pair<std::string, ErpProfile>> p;
    p.emplace_back(
        "kingdee_kis",
        profile("金蝶 KIS / K3", true,
                balance_query(balance_select("a.FNumber", "a.FName", "SUM(b.FBeginBalance)", "SUM(b.FDebit)",
                                             "SUM(b.FCredit)", "SUM(CASE WHEN a.FDC = 1 THEN b.FEndBalance ELSE 0 END)",
                                             "SUM(CASE WHEN a.FDC = 0 THEN b.FEndBalance ELSE 0 END)") +
                                  " FROM t_Balance b JOIN t_Account a ON a.FAccountID = b.FAccountID"
                                  " WHERE b.FYear = ? AND b.FPeriod = ?"
                                  " GROUP BY a.FNumber, a.FName ORDER BY a.FNumber",
                              {"year", "period"})));
    // This query and the "suda" one bind only the period, so a year given for them is kept in the
    // parameters but never bound.
    p.emplace_back(
        "yonyou_u8",
        profile("用友 U8 / U8+", true,
                balance_query(balance_select("c.ccode", "c.ccode_name", "SUM(g.mb)", "SUM(g.md)", "SUM(g.mc)",
                                             "SUM(CASE WHEN c.cbegind_c = N'借' THEN g.me ELSE 0 END)",
                                             "SUM(CASE WHEN c.cbegind_c = N'贷' THEN g.me ELSE 0 END)") +
                                  " FROM GL_accsum g JOIN code c ON c.ccode = g.ccode"
                                  " WHERE g.iperiod = ?"
                                  " GROUP BY c.ccode, c.ccode_name ORDER BY c.ccode",
                              {"period"})));
    p.emplace_back(
        "inspur_gs",
        profile("浪潮 GS / PS Cloud", false,
                balance_query(balance_select("a.account_code", "a.account_name", "SUM(b.begin_balance)",
                                             "SUM(b.debit_amount)", "SUM(b.credit_amount)",
                                             "SUM(CASE WHEN a.balance_dir = 1 THEN b.end_balance ELSE 0 END)",
                                             "SUM(CASE WHEN a.balance_dir = 2 THEN b.end_balance ELSE 0 END)") +
                                  " FROM gl_balance b JOIN gl_account a ON a.account_id = b.account_id"
                                  " WHERE b.fiscal_year = ? AND b.period = ?"
                                  " GROUP BY a.account_code, a.account_name ORDER BY a.account_code",
                              {"year", "period"})));
    // No balance table is read here: the begin and end columns are the constant 0, and debit and
    // credit are summed from voucher lines by direction. The LEFT JOIN keeps accounts without
    // lines, and the query takes no parameters.
    p.emplace_back(
        "guanjiapo",
        profile("管家婆 工贸/辉煌", false,
                balance_query(
                    balance_select("a.fnumber", "a.fname", "0", "SUM(CASE WHEN d.fdc = 1 THEN d.famount ELSE 0 END)",
                                   "SUM(CASE WHEN d.fdc = 0 THEN d.famount ELSE 0 END)", "0", "0") +
                        " FROM t_account a LEFT JOIN t_voucherdetail d ON d.faccountid = a.fid"
                        " GROUP BY a.fnumber, a.fname ORDER BY a.fnumber",
                    {})));
    p.emplace_back("suda",
                   profile("速达 3000/5000", false,
                           balance_query(balance_select("s.SubCode", "s.SubName", "SUM(m.BeginBalance)",
                                                        "SUM(m.DebitAmount)", "SUM(m.CreditAmount)",
                                                        "SUM(CASE WHEN s.Direction = 1 THEN m.EndBalance ELSE 0 END)",
                                                        "SUM(CASE WHEN s.Direction = 0 THEN m.EndBalance ELSE 0 END)") +
                                             " FROM SA_Amount m JOIN SA_Subject s ON s.SubID = m.SubID"
                                             " WHERE m.Period = ?"
                                             " GROUP BY s.SubCode, s.SubName ORDER BY s.SubCode",
                                         {"period"})));
    p.emplace_back("zhibang",
                   profile("智邦国际 一体化", false,
                           balance_query(balance_select("a.acc_code", "a.acc_name", "SUM(b.begin_bal)", "SUM(b.debit)",
                                                        "SUM(b.credit)",
                                                        "SUM(CASE WHEN a.direction = 1 THEN b.end_bal ELSE 0 END)",
                                                        "SUM(CASE WHEN a.direction = 0 THEN b.end_bal ELSE 0 END)") +
                                             " FROM fin_balance b JOIN fin_account a ON a.acc_id = b.acc_id"
                                             " WHERE b.fyear = ? AND b.fperiod = ?"
                                             " GROUP BY a.acc_code, a.acc_name ORDER BY a.acc_code",
                                         {"year", "period"})));
    return p;
}

// Lists every key quoted and comma-separated in profile order, for example "'kingdee_kis',
// 'yonyou_u8', …", so the message shows what was accepted.
std::string unknown_profile_text(const std::string& key) {
    std::string keys;
    for (const auto& [k, p] : PROFILES) {
        keys += (keys.empty() ? "'" : ", '") + k + "'";
    }
    return "未知 ERP 档案：" + key + "，可选：[" + keys + "]";
}

// The query's parameters as whole numbers; the first that is not one fails the query.
std::vector<std::int64_t> bind_values(const ErpQuery& q, const QueryParams& params) {
    // Values follow q.params order, matching the placeholders. A missing name and a non-whole
    // value both throw. The shown text is cut to 20 characters. DBSource::sheets() catches the
    // throw and skips just that query.
    std::vector<std::int64_t> out;
    for (const std::string& name : q.params) {
        auto it = params.find(name);
        std::optional<std::int64_t> v = it == params.end() ? std::nullopt : whole_number(it->second);
        if (!v) {
            throw intake::DbError(
                "参数 " + name + " 不是整数：" +
                (it == params.end() ? std::string("（缺失）") : first_chars(cell_text(it->second), 20)));
        }
        out.push_back(*v);
    }
    return out;
}

// An empty view is rejected here, so a lone sign such as "+" fails after the sign is stripped.
bool all_digits(std::string_view s) {
    if (s.empty()) {
        return false;
    }
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

// The column order here must match the aliases in balance_select.
const std::vector<std::string> BAL_HEADER_ = {"科目编码", "科目名称",     "期初余额",    "本期借方",
                                              "本期贷方", "期末余额借方", "期末余额贷方"};

// Defined after BAL_HEADER_ in the same file on purpose: make_profiles copies BAL_HEADER_ during
// static initialisation, and definitions in one file are initialised in order. Moving this line
// above BAL_HEADER_ would read the header before it is constructed.
const std::vector<std::pair<std::string, ErpProfile>> PROFILES = make_profiles();

// Linear search returning the first match. The pointer points into the static PROFILES, so it
// stays valid for the whole program; a key not found gives nullptr.
const ErpProfile* find_profile(const std::string& key) {
    for (const auto& [k, p] : PROFILES) {
        if (k == key) {
            return &p;
        }
    }
    return nullptr;
}

// Accepts only values that are exact whole numbers. Any other kind gives nullopt.
std::optional<std::int64_t> whole_number(const Cell& v) {
    switch (v.kind()) {
        case CellKind::Int:
            return v.as_int();
        case CellKind::Float: {
            double d = v.as_double();
            // Below 9e15 every whole double is exact and fits int64, so the cast cannot overflow.
            // 3.0 gives 3, while 3.5, infinity and NaN give nullopt.
            if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15) {
                return static_cast<std::int64_t>(d);
            }
            return std::nullopt;
        }
        case CellKind::Text: {
            std::string_view t = v.text_view();
            // Only spaces and tabs are trimmed, so " -42\t" gives -42, but "1e3", "4.0" and
            // "1,000" give nullopt.
            while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) {
                t.remove_prefix(1);
            }
            while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) {
                t.remove_suffix(1);
            }
            bool negative = false;
            if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
                negative = t.front() == '-';
                t.remove_prefix(1);
            }
            // With at most 15 digits the largest value is 999,999,999,999,999, so stoll never
            // throws out_of_range and the negation cannot overflow.
            if (!all_digits(t) || t.size() > 15) {
                return std::nullopt;
            }
            std::int64_t n = std::stoll(std::string(t));
            return negative ? -n : n;
        }
        default:
            return std::nullopt;
    }
}

void console_line_stderr(const std::string& line) {
    // Line and newline go out in one fwrite, and the flush makes the line appear at once even when
    // stderr is buffered.
    std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

FileSource::FileSource(std::string path) : path_(std::move(path)) {}

std::string FileSource::label() const {
    return utf8_filename(path_);
}

std::string FileSource::company() const {
    // As analyze() names it: the title rows first, then the file name.
    try {
        // A null result and a read error both fall through to the name taken from the path.
        if (SharedSheets sheets = intake::_read_cached(path_)) {
            return company_of(*sheets, path_);
        }
    } catch (const std::exception&) {
        // Unreadable: the file name still names the company.
    }
    return _company_name(path_);
}

SheetList FileSource::sheets() {
    return intake::read_all_sheets(path_);
}

std::string FileSource::out_dir() const {
    return _out_dir(path_);
}

// The profile must exist before params_ is built from its defaults.
DBSource::DBSource(const std::string& profile_key, intake::ConnectArgs args, const QueryParams& params,
                   ConsoleSink console)
    : profile_(find_profile(profile_key)), args_(std::move(args)), console_(std::move(console)) {
    // A constructor that throws never runs the destructor, so the password is wiped here before
    // the throw.
    if (profile_ == nullptr) {
        if (args_.password) {
            intake::wipe(*args_.password);
        }
        throw SourceError(unknown_profile_text(profile_key));
    }
    params_ = profile_->default_params;
    // Caller values replace defaults key by key. Keys that no query names are kept but never
    // bound.
    for (const auto& [k, v] : params) {
        params_[k] = v;
    }
}

DBSource::~DBSource() {
    if (args_.password) {
        intake::wipe(*args_.password);
    }
}

std::string DBSource::company() const {
    // An empty database name counts as absent, so the profile name is used instead.
    return args_.database && !args_.database->empty() ? *args_.database : profile_->name;
}

std::string DBSource::label() const {
    return profile_->name + "·" + company();
}

SheetList DBSource::sheets() {
    // Each call opens a fresh connection. If connecting throws, there is nothing to close yet, so
    // this call sits outside the try.
    std::unique_ptr<intake::DbConnection> conn = intake::connect_sqlserver(args_);
    SheetList out;
    try {
        for (const ErpQuery& q : profile_->queries) {
            std::vector<Row> rows;
            try {
                // A failed bind or query skips only this sheet. The note shown has the password
                // scrubbed from the error text, which is then cut to 60 characters.
                rows = intake::_run_query(*conn, q.sql, bind_values(q, params_));
            } catch (const std::exception& e) {
                if (console_) {
                    std::string err = intake::scrub_secret(e.what(), args_.password.value_or(""));
                    console_("（" + q.sheet + " 跳过：" + first_chars(err, 60) + "）");
                }
                continue;
            }
            // A query with no rows adds no sheet, so the list can be shorter than the profile's
            // queries or even empty.
            if (rows.empty()) {
                continue;
            }
            Sheet sheet{q.sheet, {}};
            sheet.rows.reserve(rows.size() + 1);
            Row header;
            for (const std::string& h : q.header) {
                header.push_back(Cell::text(h));
            }
            sheet.rows.push_back(std::move(header));
            for (Row& r : rows) {
                sheet.rows.push_back(std::move(r));
            }
            out.push_back(std::move(sheet));
        }
    } catch (...) {
        conn->close();
        throw;
    }
    conn->close();
    return out;
}

AnalysisResult analyze_db(const std::string& profile_key, const std::string& server,
                          const std::optional<std::string>& database, const std::optional<std::string>& user,
                          const std::optional<std::string>& password, std::optional<int> port, bool trusted,
                          const QueryParams& params, const ProgressLog& log) {
    intake::ConnectArgs args;
    args.server = server;
    args.database = database;
    args.user = user;
    args.password = password;
    args.port = port;
    args.trusted = trusted;
    // The source moves in its own copy of the connection arguments and wipes that copy's password
    // when it is destroyed, at the end of this function.
    DBSource source(profile_key, std::move(args), params);
    return analyze_source(source, log);
}

AnalysisResult analyze_file(const std::string& path, const ProgressLog& log) {
    // Files go through the same analyze_source path as databases, so company, label and out_dir
    // come from FileSource.
    FileSource source(path);
    return analyze_source(source, log);
}

}  // namespace suiheng::analysis
