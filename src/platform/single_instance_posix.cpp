#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/folders.h"

namespace suiheng::platform {
namespace {

constexpr int ANSWER_WAIT_MS = 1000;

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A private folder: created 0700 when missing; accepted only when owned by us and not open to others.
bool usable_private_dir(const std::filesystem::path& dir) {
    mkdir(dir.c_str(), 0700);
    struct stat st{};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
        return false;
    }
    return (st.st_mode & 077) == 0;
}

bool fill_address(sockaddr_un& addr, const std::filesystem::path& path) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::string& s = path.native();
    if (s.size() >= sizeof addr.sun_path) {
        return false;
    }
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    return true;
}

// Asks the holder to raise its window; true when it answered.
bool ask_holder(const std::filesystem::path& sock_path) {
    sockaddr_un addr{};
    if (!fill_address(addr, sock_path)) {
        return false;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    bool ok = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        send(fd, "raise\n", 6, MSG_NOSIGNAL) == 6) {
        pollfd p{fd, POLLIN, 0};
        char buf[8] = {};
        ok = poll(&p, 1, ANSWER_WAIT_MS) == 1 && recv(fd, buf, sizeof buf, 0) > 0;
    }
    close(fd);
    return ok;
}

// Answers every request on the listening socket for the life of the process.
void serve(int listen_fd, std::function<void()> on_raise) {
    for (;;) {
        int c = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;
        }
        pollfd p{c, POLLIN, 0};
        char buf[16] = {};
        if (poll(&p, 1, ANSWER_WAIT_MS) == 1 && recv(c, buf, sizeof buf - 1, 0) > 0 &&
            std::strncmp(buf, "raise", 5) == 0) {
            if (on_raise) {
                on_raise();
            }
            send(c, "ok\n", 3, MSG_NOSIGNAL);
        }
        close(c);
    }
}

}  // namespace

std::filesystem::path instance_dir() {
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && run[0] == '/') {
        std::filesystem::path dir = run;
        struct stat st{};
        if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && access(dir.c_str(), W_OK) == 0) {
            return dir;
        }
    }
    std::filesystem::path dir = temp_dir() / ("suiheng-" + std::to_string(getuid()));
    return usable_private_dir(dir) ? dir : std::filesystem::path();
}

InstanceGuard acquire_single_instance(const std::string& name, std::function<void()> on_raise,
                                      const std::filesystem::path& dir_in) {
    InstanceGuard g;
    std::filesystem::path dir = dir_in.empty() ? instance_dir() : dir_in;
    if (dir.empty()) {
        g.error = "no private folder for the instance lock";
        return g;
    }
    std::filesystem::path lock_path = dir / (name + ".lock");
    std::filesystem::path sock_path = dir / (name + ".sock");
    // Kept open (close-on-exec, so that no child inherits the lock) until the process ends.
    int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd < 0) {
        g.error = errno_text("open lock");
        return g;
    }
    if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        close(lock_fd);
        if (err == EWOULDBLOCK) {
            g.state = InstanceState::AlreadyRunning;
            g.raised = ask_holder(sock_path);
            return g;
        }
        errno = err;
        g.error = errno_text("flock");
        return g;
    }
    g.state = InstanceState::First;
    // The socket of a process that died is stale; the lock proves nobody else listens on it.
    unlink(sock_path.c_str());
    sockaddr_un addr{};
    int listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd < 0 || !fill_address(addr, sock_path) ||
        bind(listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_fd, 4) != 0) {
        // Still the only instance; a later start just cannot raise this window.
        g.error = errno_text("listen");
        if (listen_fd >= 0) {
            close(listen_fd);
        }
        return g;
    }
    std::thread(serve, listen_fd, std::move(on_raise)).detach();
    return g;
}

}  // namespace suiheng::platform
