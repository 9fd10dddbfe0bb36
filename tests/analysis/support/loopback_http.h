#pragma once
// A one-connection HTTP server on the loopback interface for tests of the feedback client: it
// accepts one request, records it, and answers with a canned reply, or stays silent so that the
// client's time-out can be exercised. Every wait is bounded; header-only so other test programs
// can use it too.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace suiheng::test_support {

class LoopbackHttp {
public:
    // `reply` is the whole response written back; empty means: read the request, answer nothing.
    explicit LoopbackHttp(std::string reply) : reply_(std::move(reply)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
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
        if (listener_ >= 0) {
            ::close(listener_);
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

    bool wait_readable(int fd) {
        for (int waited = 0; waited < LIMIT_MS && !stop_; waited += TICK_MS) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, TICK_MS) > 0) {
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
        int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) {
            return;
        }
        ++connections_;
        std::string got;
        char buf[4096];
        while (!complete(got) && wait_readable(fd)) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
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
            ::send(fd, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        }
        ::close(fd);
    }

    std::string reply_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::string request_;
};

}  // namespace suiheng::test_support
