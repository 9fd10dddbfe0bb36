#pragma once
// Runs a program as a child process for tests, optionally under a memory limit (address space),
// and collects its exit status and output. A limit, never a timer, is how tests hold the program
// to a memory budget.

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/portable.h"

namespace suiheng::testing {

struct ProcessResult {
    int exit_code = -1;  // -1 when killed by a signal
    int signal = 0;
    std::string out;  // standard output and standard error together
};

// Runs `argv` (argv[0] is the program path) with `env` added to the environment, under an
// address-space limit of `memory_limit` bytes when not 0. Standard input is /dev/null.
inline ProcessResult run_process(const std::vector<std::string>& argv, std::uint64_t memory_limit = 0,
                                 const std::vector<std::pair<std::string, std::string>>& env = {}) {
    ProcessResult result;
#ifdef _WIN32
    // No address-space limit here (memory_limit_supported() says so); the run itself is the same.
    (void)memory_limit;
    ProgramRun run = run_program(argv.front(), std::vector<std::string>(argv.begin() + 1, argv.end()), true, env);
    result.exit_code = run.exit_code;
    result.out = std::move(run.out);
    return result;
#else
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        return result;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe_fds[1], STDOUT_FILENO);
        ::dup2(pipe_fds[1], STDERR_FILENO);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        int null_fd = ::open("/dev/null", O_RDONLY);
        ::dup2(null_fd, STDIN_FILENO);
        for (const auto& [k, v] : env) {
            ::setenv(k.c_str(), v.c_str(), 1);
        }
        if (memory_limit != 0) {
            rlimit lim{memory_limit, memory_limit};
            ::setrlimit(RLIMIT_AS, &lim);
        }
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    char buf[65536];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buf, sizeof buf)) > 0) {
        result.out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
#endif
}

// True in builds with AddressSanitizer, whose shadow memory does not fit an address-space limit.
constexpr bool sanitized_build() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// True where run_process can hold a child to a memory limit: not under the sanitizer, and not on
// Windows, where a job object's limit would be needed (and Wine does not enforce one).
constexpr bool memory_limit_supported() {
#ifdef _WIN32
    return false;
#else
    return !sanitized_build();
#endif
}

}  // namespace suiheng::testing
