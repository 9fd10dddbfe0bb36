#pragma once
// A one-connection HTTP server on the loopback interface for tests of the feedback client: it
// accepts one request, records it, and answers with a canned reply, or stays silent so that the
// client's time-out can be exercised. Every wait is bounded; header-only so other test programs
// can use it too.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace suiheng::test_support {

// The few socket calls that differ between Winsock and POSIX.
#ifdef _WIN32
using socket_t = SOCKET;
constexpr socket_t NO_SOCKET = INVALID_SOCKET;
inline void close_socket(socket_t s) { ::closesocket(s); }
inline int poll_one(socket_t s, int ms) {
    WSAPOLLFD p{s, POLLRDNORM, 0};
    return ::WSAPoll(&p, 1, ms);
}
constexpr int SEND_FLAGS = 0;
inline bool sockets_ready() {
    static const bool ok = [] {
        WSADATA d;
        return ::WSAStartup(MAKEWORD(2, 2), &d) == 0;
    }();
    return ok;
}
#else
using socket_t = int;
constexpr socket_t NO_SOCKET = -1;
inline void close_socket(socket_t s) { ::close(s); }
inline int poll_one(socket_t s, int ms) {
    pollfd p{s, POLLIN, 0};
    return ::poll(&p, 1, ms);
}
constexpr int SEND_FLAGS = MSG_NOSIGNAL;
inline bool sockets_ready() { return true; }
#endif

class LoopbackHttp {
public:
    // `reply` is the whole response written back; empty means: read the request, answer nothing.
    explicit LoopbackHttp(std::string reply) : reply_(std::move(reply)) {
        listener_ = sockets_ready() ? ::socket(AF_INET, SOCK_STREAM, 0) : NO_SOCKET;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (listener_ == NO_SOCKET || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            return;
        }
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~LoopbackHttp() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (listener_ != NO_SOCKET) {
            close_socket(listener_);
        }
    }

    // A reply with `status` and a JSON body.
    static std::string json_reply(const std::string& body, int status = 200) {
        return "HTTP/1.1 " + std::to_string(status) +
               " X\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

    int port() const { return port_; }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // The raw request received so far (headers and body).
    std::string request() const {
        std::lock_guard lock(mutex_);
        return request_;
    }
    // Number of connections accepted.
    int connections() const { return connections_; }

private:
    static constexpr int TICK_MS = 20;
    static constexpr int LIMIT_MS = 10000;  // nothing here waits longer than this

    bool wait_readable(socket_t fd) {
        for (int waited = 0; waited < LIMIT_MS && !stop_; waited += TICK_MS) {
            if (poll_one(fd, TICK_MS) > 0) {
                return true;
            }
        }
        return false;
    }

    // True once the headers and as many body bytes as Content-Length announces have arrived.
    static bool complete(const std::string& r) {
        std::size_t end = r.find("\r\n\r\n");
        if (end == std::string::npos) {
            return false;
        }
        std::size_t length = 0;
        std::size_t at = r.find("Content-Length:");
        if (at != std::string::npos && at < end) {
            length = std::stoul(r.substr(at + 15));
        }
        return r.size() >= end + 4 + length;
    }

    void serve() {
        if (!wait_readable(listener_)) {
            return;
        }
        socket_t fd = ::accept(listener_, nullptr, nullptr);
        if (fd == NO_SOCKET) {
            return;
        }
        ++connections_;
        std::string got;
        char buf[4096];
        while (!complete(got) && wait_readable(fd)) {
            auto n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                break;
            }
            got.append(buf, static_cast<std::size_t>(n));
            std::lock_guard lock(mutex_);
            request_ = got;
        }
        if (reply_.empty()) {
            // Silence: keep the connection open until the client gives up or the test ends.
            while (wait_readable(fd)) {
                if (::recv(fd, buf, sizeof buf, 0) <= 0) {
                    break;
                }
            }
        } else {
            ::send(fd, reply_.data(), static_cast<int>(reply_.size()), SEND_FLAGS);
        }
        close_socket(fd);
    }

    std::string reply_;
    socket_t listener_ = NO_SOCKET;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::string request_;
};

}  // namespace suiheng::test_support
