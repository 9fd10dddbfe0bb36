// The console on Windows: binary UTF-8 output, a password prompt without echo, and removal of the
// download mark (the Zone.Identifier stream) from the program's own files.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <system_error>

#include "platform/console.h"
#include "platform/folders.h"
#include "platform/win_text.h"

namespace suiheng::platform {

void harden_stdio() {
    // Text mode would turn every "\n" into "\r\n" and break byte-exact output.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // Our text is UTF-8; a console shows it right only with this output code page.
    SetConsoleOutputCP(CP_UTF8);
}

void console_line(std::string_view line) {
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

int remove_download_marks(const std::filesystem::path& dir, std::chrono::steady_clock::time_point deadline) {
    int removed = 0;
    std::error_code ec;
    std::filesystem::recursive_directory_iterator it(dir, std::filesystem::directory_options::skip_permission_denied,
                                                     ec);
    for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (std::chrono::steady_clock::now() > deadline) {
            break;
        }
        std::error_code e2;
        if (!it->is_regular_file(e2)) {
            continue;
        }
        const std::wstring mark = it->path().wstring() + L":Zone.Identifier";
        if (DeleteFileW(mark.c_str())) {
            ++removed;
        }
    }
    return removed;
}

int unblock_self() {
    const std::filesystem::path dir = executable_dir();
    if (dir.empty()) {
        return 0;
    }
    return remove_download_marks(dir, std::chrono::steady_clock::now() + std::chrono::seconds(10));
}

std::optional<std::string> read_secret_line(const std::string& prompt) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (in == INVALID_HANDLE_VALUE || in == nullptr || !GetConsoleMode(in, &mode)) {
        std::string line;
        if (std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return line;
        }
        return std::nullopt;
    }
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    SetConsoleMode(in, (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
    // Read as UTF-16: the console's input code page may not be UTF-8.
    std::wstring line;
    bool got = false;
    for (;;) {
        wchar_t c = 0;
        DWORD n = 0;
        if (!ReadConsoleW(in, &c, 1, &n, nullptr) || n == 0) {
            break;
        }
        got = true;
        if (c == L'\n') {
            break;
        }
        if (c != L'\r') {
            line.push_back(c);
        }
    }
    SetConsoleMode(in, mode);
    std::fputs("\n", stderr);
    if (!got) {
        return std::nullopt;
    }
    return utf8_from_wide(line);
}

}  // namespace suiheng::platform
