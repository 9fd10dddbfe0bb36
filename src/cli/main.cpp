// suiheng-cli: the headless entry to the core library, for developers, scripts and tests.

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/huge_pages.h"
#include "base/utf8.h"
#include "cli/commands.h"
#include "platform/console.h"
#include "platform/folders.h"
#include "templates/templates.h"

namespace suiheng::cli {

namespace {
struct Entry {
    CommandFn fn;
    const char* usage;
};

std::map<std::string, Entry>& registry() {
    static std::map<std::string, Entry> commands;
    return commands;
}

int usage() {
    std::string text = "用法: suiheng-cli <命令> [参数...]\n";
    for (const auto& [name, entry] : registry()) {
        text += "  ";
        text += entry.usage;
        text += "\n";
    }
    std::fputs(text.c_str(), stderr);
    return 2;
}
}  // namespace

bool register_command(const char* name, CommandFn fn, const char* usage_line) {
    registry()[name] = Entry{fn, usage_line};
    return true;
}

void write_out(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void write_line(const std::string& line) { write_out(escape_controls(line) + "\n"); }

void write_error(const std::string& message) {
    std::string text = "⚠ " + escape_controls(message) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace suiheng::cli

int main(int argc, char** argv) {
    suiheng::use_huge_page_heap(argv);
    // A closed pipe on stdout must end the command quietly, not kill it mid-write; on Windows the
    // output is binary UTF-8 like on Linux.
    suiheng::platform::harden_stdio();
    using namespace suiheng::cli;
    if (argc < 2) {
        return usage();
    }
    std::string name = argv[1];
    auto it = registry().find(name);
    if (it == registry().end()) {
        return usage();
    }
    // The same templates file as the desktop program (SUIHENG_TEMPLATES overrides it).
    suiheng::templates::set_default_store_path(suiheng::platform::app_data_dir() / "穗衡" / "templates.json");
    std::vector<std::string> args(argv + 2, argv + argc);
    return it->second.fn(args);
}
