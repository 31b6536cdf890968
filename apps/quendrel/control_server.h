#pragma once
// The local control server: JSON requests, one per line, on a loopback TCP port. Connection
// threads parse the lines and hand each request to the interface thread, which answers it
// through the request's own promise; the connection thread writes the reply back as one line.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "json/value.h"

namespace quendrel {

namespace json = brivane::json;

// Wakes the interface loop from any thread: a control request, a quit signal, queued input.
class Waker {
public:
    void wake();
    // Waits until woken or until `deadline`; true when woken. Clears the wake-up.
    bool wait_until(std::chrono::steady_clock::time_point deadline);
    bool wait();
    // Also calls `wake` on every wake-up, from the waking thread: how a window loop waiting
    // for its own events is woken (glfwPostEmptyEvent).
    void also_call(void (*wake)());

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
    void (*also_)() = nullptr;
};

// One request handed from a connection thread to the interface thread. The interface side sets
// exactly one value on `reply`; dropping it unanswered counts as a time-out for the client.
struct ControlRequest {
    std::string method;
    json::Value params;  // an empty object when the request had none
    std::promise<json::Value> reply;

    static std::pair<ControlRequest, std::future<json::Value>> make(std::string method, json::Value params);
};

namespace detail {
struct RequestQueue {
    std::mutex mutex;
    std::deque<ControlRequest> items;
    bool receiver_alive = true;
    std::size_t in_flight = 0;  // requests queued whose reply is not yet written back
    std::condition_variable settled;
};
}  // namespace detail

// The server's limits; tests shorten them.
struct ControlLimits {
    size_t max_line = 4194304;  // bytes of a request line without its line end
    int max_connections = 16;
    std::chrono::milliseconds reply_wait{60000};
    // A connection that sends nothing for this long is closed, so that the half-open connections
    // of a client that crashed cannot hold every place for good. Ten minutes: longer than any
    // client waits between requests (a reply is awaited for at most a minute).
    std::chrono::milliseconds idle{600000};
};

// The limits of this start: `BRIVANE_CONTROL_IDLE_MS` (decimal milliseconds, at least 1) shortens
// the idle time for tests; anything else there is ignored.
ControlLimits control_limits_from_env(const char* idle_ms);

// The receiving end of the request queue, held by the app object. When it is destroyed, the
// connection threads close their connections without a reply.
class ControlRequests {
public:
    ControlRequests();
    ControlRequests(std::shared_ptr<detail::RequestQueue> queue, std::optional<uint16_t> bound_port);
    ~ControlRequests();
    ControlRequests(ControlRequests&&) noexcept = default;
    ControlRequests& operator=(ControlRequests&&) noexcept = default;

    std::optional<ControlRequest> try_pop();
    // Stops taking requests (those still queued are dropped unanswered) and waits, at most
    // `limit`, until the replies already given are written back: the exit step calls it so
    // that "app.quit" is answered before the process ends.
    void close(std::chrono::milliseconds limit);
    // The port actually bound (the system's choice for port 0), or none when binding failed.
    std::optional<uint16_t> bound_port() const { return bound_port_; }

private:
    std::shared_ptr<detail::RequestQueue> queue_;
    std::optional<uint16_t> bound_port_;
};

// Starts listening on 127.0.0.1:`port` and returns the receiving end of the request queue. When
// the port cannot be bound, that end never yields a request and the program runs on without
// automation. Writes the listening or failure line to standard error.
ControlRequests start_control_server(uint16_t port, std::shared_ptr<Waker> waker, ControlLimits limits = {});

// Checks and parses one non-blank request line: its "id" (null when absent) and "params" ({} when
// absent), with "method" stored in `method`; the connection-error text when the line is not a
// control request.
std::expected<std::pair<json::Value, json::Value>, std::string> read_request(std::string_view line,
                                                                             std::string& method);

// The owner's uid of the local TCP socket at `address`:`port` (network byte order) whose peer is
// `peer_address`:`peer_port`, from the kernel's socket tables; none when it is not found.
std::optional<unsigned> socket_owner(uint32_t address, uint16_t port, uint32_t peer_address, uint16_t peer_port);

}  // namespace quendrel
