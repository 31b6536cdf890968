#pragma once
// What the automation benchmarks share: a blocking loopback client that sends a line and reads the
// reply line, and the control server with the headless loop running in this process.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "control_server.h"
#include "headless.h"
#include "ui/app.h"

namespace brivane::bench {

class LineClient {
public:
    explicit LineClient(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~LineClient() { ::close(fd_); }
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    // Sends one line (ending in a line feed) and reads the reply up to its line feed; the reply,
    // valid until the next call.
    const std::string& round_trip(const std::string& line) {
        ::send(fd_, line.data(), line.size(), MSG_NOSIGNAL);
        reply_.clear();
        char buf[65536];
        for (;;) {
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) break;
            reply_.append(buf, static_cast<size_t>(n));
            if (reply_.back() == '\n') break;
        }
        return reply_;
    }

private:
    int fd_;
    std::string reply_;
};

// The control server on a free loopback port and the headless loop over `app` on a thread of its
// own; both run until the process ends. The port.
inline uint16_t serve_in_process(std::unique_ptr<ui::BrivaneApp> app) {
    auto waker = std::make_shared<quendrel::Waker>();
    auto* requests = new quendrel::ControlRequests(quendrel::start_control_server(0, waker));
    auto* served = app.release();
    quendrel::serve_requests(*served, *requests);
    std::thread([waker, served] {
        static const std::atomic<bool> never{false};
        quendrel::run_loop(*served, *waker, never);
    }).detach();
    return requests->bound_port().value_or(0);
}

}  // namespace brivane::bench
