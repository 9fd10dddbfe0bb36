#include "platform/external.h"

#include <spawn.h>
#include <sys/wait.h>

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
    // Reap the child in the background so that it leaves no zombie.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

}  // namespace suiheng::platform
