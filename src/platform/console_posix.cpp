/*
 * POSIX console helpers: the standard descriptors are kept open and SIGPIPE is ignored, output
 * lines go through escape_controls and are written whole to stdout, and a secret line is read with
 * echo off. unblock_self and remove_download_marks do nothing here and return 0.
 */
#include "platform/console.h"

#include "base/utf8.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

namespace suiheng::platform {

void harden_stdio() {
    // A write into a pipe whose reader left raises SIGPIPE, which ends the process by default.
    signal(SIGPIPE, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            // open returns the lowest free number, so a closed fd gets /dev/null directly and must
            // not then be closed.
            if (null_fd >= 0 && null_fd != fd) {
                dup2(null_fd, fd);
                close(null_fd);
            }
        }
    }
}

void console_line(std::string_view line) {
    std::string text = escape_controls(line);
    text += '\n';
    const char* p = text.data();
    std::size_t left = text.size();
    // write may take only part of the text, so the loop resumes after it; EINTR retries, and any
    // other failure drops the rest silently.
    while (left > 0) {
        ssize_t n = write(STDOUT_FILENO, p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

int unblock_self() { return 0; }

int remove_download_marks(const std::filesystem::path&, std::chrono::steady_clock::time_point) { return 0; }

std::optional<std::string> read_secret_line(const std::string& prompt) {
    std::string line;
    // Piped input gets no prompt and no terminal changes.
    if (!::isatty(STDIN_FILENO)) {
        if (std::getline(std::cin, line)) {
            return line;
        }
        return std::nullopt;
    }
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    termios old{};
    ::tcgetattr(STDIN_FILENO, &old);
    termios quiet = old;
    // Only echo is turned off; line editing stays. TCSAFLUSH also discards input typed before the
    // switch.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    bool got = static_cast<bool>(std::getline(std::cin, line));
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    // The user's Enter was not echoed, so this ends the prompt line.
    std::fputs("\n", stderr);
    if (!got) {
        return std::nullopt;
    }
    return line;
}

}  // namespace suiheng::platform
