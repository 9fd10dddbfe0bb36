#pragma once
// Where reports go and what they are called: the company name taken from a file name, the output
// folder rule, writing a page whole, and the purge of old temporary reports.

#include <functional>
#include <string>
#include <string_view>

#include "base/sheet.h"

namespace suiheng::analysis {

inline constexpr const char* DEFAULT_COMPANY = "某公司";

// Company name from a file name: through "余额表" removed, then the part of the name that holds a
// legal form or else the first part that is neither a period nor a report name; "某公司" if none.
std::string _company_name(const std::string& path);
// The company of a book: named in the title rows of its sheets ("编制单位：XX有限公司"), else in the
// file name, else DEFAULT_COMPANY.
std::string company_of(const SheetList& sheets, const std::string& path);

// The folder of the file (absolute); reports that folder refuses go to the temporary report folder
// (see write_report).
std::string _out_dir(const std::string& path);

// The first `n` characters (code points) of `s`.
std::string first_chars(std::string_view s, std::size_t n);

// `company` cut to 12 characters and made safe as part of a file name ("/" and the like become "_").
std::string company_for_file(std::string_view company);

// Writes `html` to `dir`/`name` whole (through a new file of unguessable name and a rename, never
// through a link); returns the path. Throws FileWriteError (a std::runtime_error, Chinese text)
// when the file cannot be written; nothing is left behind then.
std::string write_page(const std::string& dir, const std::string& name, const std::string& html);

// write_page into `dir`, or, when `dir` refuses the write, into the temporary report folder, which
// `told` hears about. Throws when neither takes it.
std::string write_report(const std::string& dir, const std::string& name, const std::string& html,
                         const std::function<void(const std::string&)>& told);

}  // namespace suiheng::analysis
