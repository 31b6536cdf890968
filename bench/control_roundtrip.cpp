// One automation request's round trip: a loopback client sends a "document.list" command and
// waits for the reply from the control server and the woken interface loop in this process.
// Peer: a bare loopback line echo served by a thread, driven by the same client. Target: within
// 2x the echo.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "loopback.h"
#include "ratio.h"
#include "ui/app.h"
#include "ui/control.h"

namespace bench_control_roundtrip {

namespace {

uint16_t echo_server() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    std::thread([fd] {
        for (;;) {
            const int c = ::accept(fd, nullptr, nullptr);
            if (c < 0) continue;
            const int one = 1;
            ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::thread([c] {
                std::string pending;
                char buf[8192];
                ssize_t n;
                while ((n = ::recv(c, buf, sizeof buf, 0)) > 0) {
                    pending.append(buf, static_cast<size_t>(n));
                    size_t nl;
                    while ((nl = pending.find('\n')) != std::string::npos) {
                        ::send(c, pending.data(), nl + 1, MSG_NOSIGNAL);
                        pending.erase(0, nl + 1);
                    }
                }
                ::close(c);
            }).detach();
        }
    }).detach();
    return ntohs(addr.sin_port);
}

// The server and the headless loop over a session with one small document.
uint16_t control_server() {
    auto app = std::make_unique<brivane::ui::BrivaneApp>(brivane::engine::Session());
    (void)app->run("file.new", brivane::json::Value::object());
    return brivane::bench::serve_in_process(std::move(app));
}

// The same request, line after line, to the server on `port`.
void round_trips(benchmark::State& state, uint16_t port) {
    brivane::bench::LineClient client(port);
    int n = 0;
    for (auto _ : state) {
        const std::string line =
            "{\"id\":" + std::to_string(++n) + ",\"method\":\"command\",\"params\":{\"command\":\"document.list\"}}\n";
        benchmark::DoNotOptimize(client.round_trip(line).size());
    }
}

void request(benchmark::State& state) {
    static const uint16_t port = control_server();
    round_trips(state, port);
}

void echo(benchmark::State& state) {
    static const uint16_t port = echo_server();
    round_trips(state, port);
}

// The dispatch alone, on this thread: what the loop adds to the two socket hops.
void dispatch(benchmark::State& state) {
    brivane::ui::BrivaneApp app{brivane::engine::Session()};
    (void)app.run("file.new", brivane::json::Value::object());
    const brivane::json::Value params = {{"command", "document.list"}};
    for (auto _ : state) benchmark::DoNotOptimize(brivane::ui::control::handle(app, "command", params).index());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("control_roundtrip/document.list", request)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("control_roundtrip/echo", echo)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("control_roundtrip/dispatch_only", dispatch)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    brivane::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Wall time: the work is on other threads.
    const std::string a = "control_roundtrip/document.list/real_time", b = "control_roundtrip/echo/real_time";
    if (reporter.wall.contains(a) && reporter.wall.contains(b))
        std::printf("%-48s %.2fx\n", "control request / line echo, wall (aim <= 2)",
                    reporter.wall[a] / reporter.wall[b]);
    benchmark::Shutdown();
    brivane::bench::stop_served();
    return 0;
}

}  // namespace bench_control_roundtrip
