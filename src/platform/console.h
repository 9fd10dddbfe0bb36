#pragma once
// Console output that never fails: a process started without a terminal, with closed streams or
// with its output piped into a reader that went away must not stumble over a progress line.

#include <string_view>

namespace suiheng::platform {

// Makes the standard streams safe: closed descriptors 0-2 are reopened on /dev/null (so that no
// later file lands on them), and a broken pipe no longer kills the process.
void harden_stdio();

// Writes `line` and a line feed to standard output; every failure is ignored.
void console_line(std::string_view line);

// Removes the "downloaded from the internet" mark from the program's own files. Linux marks no
// downloaded files in a way that stops libraries from loading, so this does nothing here.
void unblock_self();

}  // namespace suiheng::platform
