#pragma once
// Where reports go and what they are called: the company name taken from a file name, the output
// folder rule, writing a page whole, and the purge of old temporary reports.

#include <string>
#include <string_view>

namespace suiheng::analysis {

inline constexpr const char* DEFAULT_COMPANY = "某公司";

// Company name from a file name: through "余额表" removed, cut at 4+ digits, trimmed; "某公司" if empty.
std::string _company_name(const std::string& path);

// The folder of the file when it is writable, else the temporary report folder (created).
std::string _out_dir(const std::string& path);

// The first `n` characters (code points) of `s`.
std::string first_chars(std::string_view s, std::size_t n);

// `company` cut to 12 characters and made safe as part of a file name ("/" and the like become "_").
std::string company_for_file(std::string_view company);

// Writes `html` to `dir`/`name` whole (through a temporary name and a rename); returns the path.
// Throws std::runtime_error when the file cannot be written.
std::string write_page(const std::string& dir, const std::string& name, const std::string& html);

}  // namespace suiheng::analysis
