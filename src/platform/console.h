#pragma once
// Console output that never fails: a process started without a terminal, with closed streams or
// with its output piped into a reader that went away must not stumble over a progress line.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace suiheng::platform {

// Makes the standard streams safe: closed descriptors 0-2 are reopened on /dev/null (so that no
// later file lands on them), and a broken pipe no longer kills the process. On Windows standard
// output and error also go binary (a "\n" stays one byte) and the console shows UTF-8.
void harden_stdio();

// Writes `line` and a line feed to standard output; every failure is ignored.
void console_line(std::string_view line);

// Removes the "downloaded from the internet" mark from the program's own files (everything under
// the executable's folder), giving up after 10 seconds; returns how many marks it removed. Linux
// marks no downloaded files in a way that stops libraries from loading: 0 there.
int unblock_self();

// The same for the files under `dir`, stopping once `deadline` has passed.
int remove_download_marks(const std::filesystem::path& dir, std::chrono::steady_clock::time_point deadline);

// Reads one line from the terminal without showing what is typed (`prompt` on standard error
// first); from standard input as it comes when that is not a terminal. Nothing at end of input.
std::optional<std::string> read_secret_line(const std::string& prompt);

}  // namespace suiheng::platform
