#include "platform/external.h"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace suiheng::platform {

bool open_external(const std::string& url) {
    // The URL is one argument of xdg-open, never part of a shell command line.
    std::string arg = url;
    char* argv[] = {const_cast<char*>("xdg-open"), arg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        return false;
    }
    // xdg-open exits non-zero when no handler exists or the handler failed to start: only its exit
    // status says whether anything opened. A handler that keeps xdg-open waiting has started.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(OPEN_WAIT_SECONDS);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        if (done < 0) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Reap the child in the background so that it leaves no zombie.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

}  // namespace suiheng::platform
