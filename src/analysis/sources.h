#pragma once
// Sources of sheets for the analysis driver: one workbook file, or an ERP database read through
// the profile of its product. Each profile is a fixed query that builds an account balance table,
// so a database becomes the same sheet list an exported workbook gives.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "analysis/router.h"
#include "intake/db_client.h"
#include "intake/source.h"

namespace suiheng::analysis {

// Query parameters by name ("year", "period"); values as the caller gave them, checked to be
// whole numbers only when a query uses them.
using QueryParams = std::map<std::string, Cell>;

// One query of a profile: the sheet it yields, that sheet's header, the SQL with "?" for each
// parameter, and the parameter names in the order of the "?".
struct ErpQuery {
    std::string sheet;
    std::vector<std::string> header;
    std::string sql;
    std::vector<std::string> params;
};

// What the application knows about one ERP product's database.
struct ErpProfile {
    std::string name;
    bool verified = false;  // false: table and column names still to be confirmed on a real database
    QueryParams default_params;
    std::vector<ErpQuery> queries;
};

// The header of every balance sheet made from a database, also the column aliases of every query.
extern const std::vector<std::string> BAL_HEADER_;

// Every supported ERP, by key, in display order.
extern const std::vector<std::pair<std::string, ErpProfile>> PROFILES;

// The profile of `key`, or null.
const ErpProfile* find_profile(const std::string& key);

// A source failure the caller shows as it is (an unknown profile key).
class SourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `v` as a whole number: integers, integral floats and texts of digits (optional sign); none else.
std::optional<std::int64_t> whole_number(const Cell& v);

// Where a source writes developer-facing lines (not the user's progress): standard error.
using ConsoleSink = std::function<void(const std::string& line)>;
void console_line_stderr(const std::string& line);

// A source over one workbook file, read directly (not through the cache).
class FileSource : public intake::Source {
public:
    explicit FileSource(std::string path);
    std::string label() const override;
    std::string company() const override;
    SheetList sheets() override;
    std::string out_dir() const override;
    std::string file_path() const override { return path_; }

private:
    std::string path_;
};

// A source over one ERP database. The password lives only as long as the source and is wiped with it.
class DBSource : public intake::Source {
public:
    // Throws SourceError "未知 ERP 档案：{key}，可选：[...]" for an unknown key.
    DBSource(const std::string& profile_key, intake::ConnectArgs args, const QueryParams& params = {},
             ConsoleSink console = console_line_stderr);
    ~DBSource() override;
    DBSource(const DBSource&) = delete;
    DBSource& operator=(const DBSource&) = delete;

    std::string label() const override;
    std::string company() const override;
    // Connects (connection failures propagate as intake::DbError), runs every query of the
    // profile; a failing query is skipped with a console line; the connection is always closed.
    SheetList sheets() override;

    const QueryParams& params() const { return params_; }

private:
    const ErpProfile* profile_;
    intake::ConnectArgs args_;
    QueryParams params_;
    ConsoleSink console_;
};

// Reads an ERP database through its profile and analyses it like a file import; the report goes
// to the temporary report folder.
AnalysisResult analyze_db(const std::string& profile_key, const std::string& server,
                          const std::optional<std::string>& database, const std::optional<std::string>& user,
                          const std::optional<std::string>& password, std::optional<int> port, bool trusted,
                          const QueryParams& params, const ProgressLog& log);

// Analyses one workbook through the source interface (no cache).
AnalysisResult analyze_file(const std::string& path, const ProgressLog& log);

}  // namespace suiheng::analysis
