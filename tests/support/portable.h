#pragma once
// What the tests need from the operating system, the same on Linux and Windows: running a
// program and reading its output, scratch folders, environment variables, file times.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace suiheng::testing {

struct ProgramRun {
    int exit_code = -1;  // -1 when the program could not be started or did not exit normally
    std::string out;     // standard output, with standard error too when merged
};

// Runs `program` with `args` (each passed as one argument, no shell involved), standard input
// empty, and collects its output. `env` adds or replaces variables for the child only.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args, bool merge_stderr = false,
                       const std::vector<std::pair<std::string, std::string>>& env = {});

// A new empty folder under the system temporary folder whose name starts with `prefix`.
std::filesystem::path make_temp_dir(const std::string& prefix);

// Sets or removes a variable of this process's environment. On Windows, setting TMPDIR also sets
// TMP and TEMP, where its temporary folder comes from, so a test that moves it works on both.
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);

// The names of the entries of `dir` as UTF-8, sorted.
std::vector<std::string> names_in(const std::filesystem::path& dir);

// Whether the system decodes GB18030 (code page 54936): Wine has no such code page, real Windows
// and iconv do, so those cases are checked where it exists.
bool gb18030_available();

// Sets the modification time of `path` to `seconds` after the Unix epoch (whole seconds).
bool set_mtime(const std::filesystem::path& path, long long seconds);

}  // namespace suiheng::testing
