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
#include <utility>
#include <vector>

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

// The loops serve_in_process started. stop_served() ends and joins them before main returns: a
// loop still drawing while the program's statics are destroyed would use them after they are gone.
struct ServedLoops {
    std::atomic<bool> stop{false};
    std::vector<std::pair<std::shared_ptr<quendrel::Waker>, std::thread>> loops;
    std::vector<std::unique_ptr<ui::BrivaneApp>> apps;  // kept: the control server still holds them
};

inline ServedLoops& served_loops() {
    static auto* loops = new ServedLoops;  // never destroyed: the loops outlive every static
    return *loops;
}

inline void stop_served() {
    ServedLoops& served = served_loops();
    served.stop = true;
    for (auto& [waker, thread] : served.loops) {
        waker->wake();
        thread.join();
    }
    served.loops.clear();
}

// The control server and the headless loop over `app`, on threads of their own; answers the port.
// The benchmark's main calls stop_served() before it returns.
inline uint16_t serve_in_process(std::unique_ptr<ui::BrivaneApp> app) {
    auto waker = std::make_shared<quendrel::Waker>();
    auto* requests = new quendrel::ControlRequests(quendrel::start_control_server(0, waker));
    ServedLoops& loops = served_loops();
    ui::BrivaneApp* served = loops.apps.emplace_back(std::move(app)).get();
    quendrel::serve_requests(*served, *requests);
    loops.loops.emplace_back(waker, std::thread([waker, served, &loops] { quendrel::run_loop(*served, *waker, loops.stop); }));
    return requests->bound_port().value_or(0);
}

}  // namespace brivane::bench
