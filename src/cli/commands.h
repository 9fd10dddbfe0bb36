#pragma once
// Sub-commands of suiheng-cli register themselves from their own source file, so each command
// lives beside nothing but its own code.

#include <string>
#include <vector>

namespace suiheng::cli {

// A command receives the arguments after its name and returns the process exit code.
using CommandFn = int (*)(const std::vector<std::string>& args);

// Registers `name`; `usage` is one line shown by `suiheng-cli help`. Returns true.
bool register_command(const char* name, CommandFn fn, const char* usage);

// Writes `text` to standard output whole (UTF-8, no translation).
void write_out(const std::string& text);

// One line for a person at a terminal: control characters of names in it shown escaped.
void write_line(const std::string& line);

// "⚠ " and `message` on standard error, escaped like write_line.
void write_error(const std::string& message);

}  // namespace suiheng::cli
