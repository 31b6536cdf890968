#include "control_server.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "json/parse.h"
#include "json/utf8.h"
#include "json/write.h"

namespace quendrel {

// The function is copied under the lock but called after its release, so it may call back into
// this object without a deadlock. A wake-up already past the lock can still run the former
// function after also_call() has replaced it.
void Waker::wake() {
    void (*also)() = nullptr;
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
        also = also_;
    }
    cv_.notify_one();
    if (also) also();
}

void Waker::also_call(void (*wake)()) {
    std::lock_guard lock(mutex_);
    also_ = wake;
}

// The flag carries the wake-up, not the notification: one that comes before the wait is kept, and
// several merge into a single return. The caller must therefore handle everything pending, not one
// request per wake-up.
bool Waker::wait_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    const bool woken = cv_.wait_until(lock, deadline, [&] { return woken_; });
    woken_ = false;
    return woken;
}

bool Waker::wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return woken_; });
    woken_ = false;
    return true;
}

// The future is taken before the promise moves away; both keep sharing one state wherever the
// request goes. Destroying the request with no value set makes the future ready with an error,
// which serve() turns into "timeout".
std::pair<ControlRequest, std::future<json::Value>> ControlRequest::make(std::string method, json::Value params) {
    ControlRequest request{std::move(method), std::move(params), {}};
    std::future<json::Value> reply = request.reply.get_future();
    return {std::move(request), std::move(reply)};
}

ControlRequests::ControlRequests() : queue_(std::make_shared<detail::RequestQueue>()) {}

ControlRequests::ControlRequests(std::shared_ptr<detail::RequestQueue> queue, std::optional<uint16_t> bound_port)
    : queue_(std::move(queue)), bound_port_(bound_port) {}

// Intake stops and the queue is emptied in one critical section, so serve() cannot add a request
// in between. The wait covers dropped requests too, as their "timeout" replies count as in flight
// until written. A request popped but still unanswered keeps the count up, so the wait can last
// the whole limit.
void ControlRequests::close(std::chrono::milliseconds limit) {
    if (!queue_) return;
    std::deque<ControlRequest> left;
    std::unique_lock lock(queue_->mutex);
    queue_->receiver_alive = false;
    left.swap(queue_->items);
    lock.unlock();
    left.clear();  // their clients get "timeout"
    lock.lock();
    queue_->settled.wait_for(lock, limit, [&] { return queue_->in_flight == 0; });
}

ControlRequests::~ControlRequests() {
    if (!queue_) return;
    std::deque<ControlRequest> left;
    {
        std::lock_guard lock(queue_->mutex);
        queue_->receiver_alive = false;
        left.swap(queue_->items);
    }
    // Requests still queued are dropped here, outside the lock: their clients get "timeout".
}

// Does not wait for a request, so the receiver can drain the queue in a loop after one wake-up.
// Requests come out in the order queued.
std::optional<ControlRequest> ControlRequests::try_pop() {
    if (!queue_) return std::nullopt;
    std::lock_guard lock(queue_->mutex);
    if (queue_->items.empty()) return std::nullopt;
    ControlRequest request = std::move(queue_->items.front());
    queue_->items.pop_front();
    return request;
}

namespace {

// Reads the uid column of the row of /proc/net/tcp or tcp6 whose local end is `local` and
// remote end is `remote`. The tables print each 32-bit word of an address as the host-order
// value of its network-order bytes, which is how it is parsed back here.
std::optional<unsigned> find_owner(const char* table, const std::string& local, const std::string& remote) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // heading
    while (std::getline(in, line)) {
        std::istringstream row(line);
        // The table joins the two queue sizes with a colon, and the timer fields likewise, so each
        // pair reads as one word and the uid is the eighth.
        std::string slot, loc, rem, state, queues, timer, retransmits;
        unsigned uid = 0;
        if (!(row >> slot >> loc >> rem >> state >> queues >> timer >> retransmits >> uid)) continue;
        if (loc == local && rem == remote) return uid;
    }
    return std::nullopt;
}

std::string v4_key(uint32_t address, uint16_t port) { return fmt::format("{:08X}:{:04X}", address, ntohs(port)); }

// The same address as an IPv4-mapped IPv6 address in the tcp6 table.
std::string v6_key(uint32_t address, uint16_t port) {
    const uint32_t mapped_prefix = htonl(0x0000FFFFu);
    return fmt::format("{:08X}{:08X}{:08X}{:08X}:{:04X}", 0u, 0u, mapped_prefix, address, ntohs(port));
}

// Asks the kernel's socket diagnostics for the one TCP socket of `family` whose local end is
// `local`:`port` and remote end `remote`:`peer_port` (addresses as 4 words, network order): its
// owner's uid; none when there is no such socket, and `unanswered` set when the kernel could not
// be asked (then the tables are read instead). One exact lookup, where the tables list every
// socket of the machine.
std::optional<unsigned> diag_owner(uint8_t family, const uint32_t (&local)[4], uint16_t port,
                                   const uint32_t (&remote)[4], uint16_t peer_port, bool& unanswered) {
    // Set first, so that a failed socket, send or receive and an unexpected answer all count as
    // not asked; only a matching record or -ENOENT clears it.
    unanswered = true;
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return std::nullopt;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST;
    ask.request.sdiag_family = family;
    ask.request.sdiag_protocol = IPPROTO_TCP;
    ask.request.idiag_states = ~0u;
    ask.request.id.idiag_sport = port;
    ask.request.id.idiag_dport = peer_port;
    std::memcpy(ask.request.id.idiag_src, local, sizeof local);
    std::memcpy(ask.request.id.idiag_dst, remote, sizeof remote);
    // A cookie would name one particular socket instance; this value makes the kernel match on
    // addresses and ports alone.
    ask.request.id.idiag_cookie[0] = ask.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::optional<unsigned> uid;
    if (::sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) == sizeof ask) {
        alignas(nlmsghdr) char answer[8192];
        const ssize_t n = ::recv(fd, answer, sizeof answer, 0);
        if (n > 0) {
            const auto* h = reinterpret_cast<const nlmsghdr*>(answer);
            if (NLMSG_OK(h, static_cast<unsigned>(n))) {
                if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY && h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                    uid = static_cast<const inet_diag_msg*>(NLMSG_DATA(h))->idiag_uid;
                    unanswered = false;
                } else if (h->nlmsg_type == NLMSG_ERROR && h->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
                    // No such socket is an answer; any other error leaves the question to the tables.
                    unanswered = static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error != -ENOENT;
                }
            }
        }
    }
    ::close(fd);
    return uid;
}

}  // namespace

// Exact lookups come first, IPv4 then mapped IPv6. When both report no such socket, that is final
// and the tables are not read; when either could not be asked, the tables are searched. Each
// diag_owner() call sets `unanswered` anew.
std::optional<unsigned> socket_owner(uint32_t address, uint16_t port, uint32_t peer_address, uint16_t peer_port) {
    bool unanswered = false;
    const uint32_t local4[4] = {address, 0, 0, 0}, remote4[4] = {peer_address, 0, 0, 0};
    if (auto uid = diag_owner(AF_INET, local4, port, remote4, peer_port, unanswered)) return uid;
    if (!unanswered) {
        // The same ends as IPv4-mapped IPv6 addresses, for a client on an IPv6 socket.
        const uint32_t mapped = htonl(0x0000FFFFu);
        const uint32_t local6[4] = {0, 0, mapped, address}, remote6[4] = {0, 0, mapped, peer_address};
        if (auto uid = diag_owner(AF_INET6, local6, port, remote6, peer_port, unanswered)) return uid;
        if (!unanswered) return std::nullopt;
    }
    if (auto uid = find_owner("/proc/net/tcp", v4_key(address, port), v4_key(peer_address, peer_port))) return uid;
    return find_owner("/proc/net/tcp6", v6_key(address, port), v6_key(peer_address, peer_port));
}

namespace {

// Held by shared_ptr in the accept thread and each connection thread, which are detached and may
// outlast the ControlRequests object. All but `live` is set before the accept thread starts;
// `live` is atomic because several threads change it.
struct Shared {
    std::shared_ptr<detail::RequestQueue> queue;
    std::shared_ptr<Waker> waker;
    ControlLimits limits;
    std::atomic<int> live{0};
};

// One send for the whole reply; a short send is finished by more calls.
bool send_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would by default end the whole program.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Every string of a reply made UTF-8, keys included: text from the file system or quoted from
// an input may reach a reply with bytes the client could not decode.
json::Value repaired(const json::Value& v) {
    namespace utf8 = brivane::json::utf8;
    if (v.is_string()) return utf8::repair_subparts(v.get_ref<const std::string&>());
    if (v.is_array()) {
        json::Value out = json::Value::array();
        for (const auto& e : v) out.push_back(repaired(e));
        return out;
    }
    if (v.is_object()) {
        json::Value out = json::Value::object();
        for (auto it = v.begin(); it != v.end(); ++it) out[utf8::repair_subparts(it.key())] = repaired(it.value());
        return out;
    }
    return v;
}

// The reply line: compact JSON, valid UTF-8, one line end.
std::string reply_line(const json::Value& answer) {
    // Repairing copies the whole value, so it is done only when the finished text is not valid
    // UTF-8.
    std::string text = json::to_compact(answer);
    if (!brivane::json::utf8::valid(text)) text = json::to_compact(repaired(answer));
    return text + "\n";
}

std::string error_line(std::string_view text) {
    json::Value reply = json::Value::object();
    reply["error"] = std::string(text);
    reply["ok"] = false;
    return json::to_compact(reply) + "\n";
}

// The request's owner must be this user: another local user's process may not drive the program.
bool peer_is_ours(int fd) {
    sockaddr_in self{}, peer{};
    socklen_t self_len = sizeof self, peer_len = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &self_len) != 0) return false;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0) return false;
    if (self.sin_family != AF_INET || peer.sin_family != AF_INET) return false;
    // The client's socket has the peer's address as its local end and ours as its remote end.
    const auto owner = socket_owner(peer.sin_addr.s_addr, peer.sin_port, self.sin_addr.s_addr, self.sin_port);
    // An owner that cannot be found is refused just like a different uid.
    return owner && *owner == ::getuid();
}

enum class LineResult { line, end, error };

// Reads one line into `line` (line end removed) from the buffered socket.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}

    // `error` receives the connection-error text when the result is `error`.
    LineResult next(std::string& line, size_t max_line, std::string& error) {
        line.clear();
        // One byte more than the limit leaves room for the newline. With max_line 4, "abcd\n"
        // fills the 5 bytes and gives "abcd", while "abcde" fills them without a newline and is
        // refused.
        const size_t cap = max_line + 1;
        for (;;) {
            // Bytes after the newline stay buffered for the next call, so requests sent together
            // are served one by one.
            while (pos_ < len_) {
                const char* start = buf_ + pos_;
                const size_t want = std::min(len_ - pos_, cap - line.size());
                const void* nl = std::memchr(start, '\n', want);
                const size_t take = nl ? static_cast<size_t>(static_cast<const char*>(nl) - start) + 1 : want;
                line.append(start, take);
                pos_ += take;
                if (nl) {
                    line.pop_back();
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    return LineResult::line;
                }
                if (line.size() >= cap) {
                    error = fmt::format("request line longer than {} bytes; closing the connection", max_line);
                    return LineResult::error;
                }
            }
            const ssize_t n = ::recv(fd_, buf_, sizeof buf_, 0);
            if (n < 0) {
                if (errno == EINTR) continue;
                error = errno == EAGAIN || errno == EWOULDBLOCK
                            ? "connection idle too long; closing the connection"
                            : std::strerror(errno);
                return LineResult::error;
            }
            // Bytes left before the connection's end count as a last line even without a newline;
            // the next call then reports the end.
            if (n == 0) return line.empty() ? LineResult::end : LineResult::line;
            pos_ = 0;
            len_ = static_cast<size_t>(n);
        }
    }

private:
    int fd_;
    char buf_[8192];
    // Unread bytes run from pos_ up to, not including, len_; the buffer is refilled only once the
    // two are equal.
    size_t pos_ = 0;
    size_t len_ = 0;
};

// Owns `fd` and one place in `live`, and gives both back after the loop. That is why the loop is
// left by `break`: a `return` would leak the socket and the place.
void serve(int fd, std::shared_ptr<Shared> shared) {
    // The idle limit: a receive that waits this long ends the connection.
    const auto idle = std::chrono::duration_cast<std::chrono::microseconds>(shared->limits.idle);
    // Example: 1500 ms becomes 1 s and 500000 microseconds. The limit applies to each receive, so
    // arriving bytes start it afresh.
    timeval tv{static_cast<time_t>(idle.count() / 1000000), static_cast<suseconds_t>(idle.count() % 1000000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    LineReader reader(fd);
    std::string line;
    std::string error;
    const auto fail = [&](std::string_view text) { send_all(fd, error_line(text)); };
    if (!peer_is_ours(fd)) {
        fail("control connection refused (another user's process); closing the connection");
    } else {
        for (;;) {
            const LineResult got = reader.next(line, shared->limits.max_line, error);
            if (got == LineResult::end) break;
            if (got == LineResult::error) {
                fail(error);
                break;
            }
            // A blank line gets no reply. Invalid UTF-8 goes on to read_request(), which refuses
            // it with a text.
            if (brivane::json::utf8::valid(line) && brivane::json::utf8::is_blank(line)) continue;
            std::string method;
            auto request = read_request(brivane::json::utf8::trim(line), method);
            if (!request) {
                fail(request.error());
                break;
            }
            auto [id, params] = std::move(*request);
            auto [queued, reply] = ControlRequest::make(std::move(method), std::move(params));
            {
                // Flag, push and count share one lock: once close() has cleared the flag nothing
                // enters the queue, and whatever did enter is already counted.
                std::lock_guard lock(shared->queue->mutex);
                if (!shared->queue->receiver_alive) break;
                shared->queue->items.push_back(std::move(queued));
                ++shared->queue->in_flight;
            }
            if (shared->waker) shared->waker->wake();
            json::Value answer;
            bool answered = false;
            // Ready means either a value or a promise destroyed unset, for which get() throws.
            // After a plain time-out the request may still be queued or in work; an answer set
            // later has no reader.
            if (reply.wait_for(shared->limits.reply_wait) == std::future_status::ready) {
                try {
                    answer = reply.get();
                    answered = true;
                } catch (const std::future_error&) {
                    // Dropped unanswered.
                }
            }
            if (!answered) answer = json::Value{{"error", "timeout"}, {"ok", false}};
            // A request without an id gets "id": null back. An "id" already in the answer is
            // replaced.
            if (answer.is_object()) answer["id"] = std::move(id);
            const bool sent = send_all(fd, reply_line(answer));
            {
                // Lowered after the send, even a failed one, so close() waits for replies to be
                // written and not merely computed. Leaving the loop between the increment and here
                // would keep the count above zero for good.
                std::lock_guard lock(shared->queue->mutex);
                --shared->queue->in_flight;
            }
            shared->queue->settled.notify_all();
            if (!sent) break;
        }
    }
    ::close(fd);
    shared->live.fetch_sub(1);
}

void accept_loop(int listener, std::shared_ptr<Shared> shared) {
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The place is taken first and the former count compared: with a limit of 16, the
        // sixteenth connection sees 15 and is served, the seventeenth sees 16 and gives its place
        // back.
        if (shared->live.fetch_add(1) >= shared->limits.max_connections) {
            shared->live.fetch_sub(1);
            send_all(fd, error_line("too many control connections"));
            ::close(fd);
            continue;
        }
        try {
            std::thread(serve, fd, shared).detach();
        } catch (const std::system_error&) {
            // No thread for this one: close it and keep serving the others.
            shared->live.fetch_sub(1);
            ::close(fd);
        }
    }
}

}  // namespace

ControlRequests start_control_server(uint16_t port, std::shared_ptr<Waker> waker, ControlLimits limits) {
    auto queue = std::make_shared<detail::RequestQueue>();
    // The returned object has a queue that nobody fills, so callers can poll it as usual; the
    // missing port tells of the failure.
    const auto failed = [&](int err) {
        std::fprintf(stderr, "brivane: control server failed to bind 127.0.0.1:%u: %s\n", unsigned(port),
                     std::strerror(err));
        return ControlRequests(queue, std::nullopt);
    };
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return failed(errno);
    // Lets a restarted program bind the port while connections of the former run are still in
    // TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0) {
        // Saved first, because close() may change errno.
        const int err = errno;
        ::close(fd);
        return failed(err);
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    auto shared = std::make_shared<Shared>();
    shared->queue = queue;
    shared->waker = std::move(waker);
    shared->limits = limits;
    try {
        std::thread(accept_loop, fd, shared).detach();
    } catch (const std::system_error& e) {
        // Without an accept thread there is no server; say so as a bind failure would.
        ::close(fd);
        return failed(e.code().value());
    }
    std::fprintf(stderr, "brivane: control server listening on 127.0.0.1:%u\n", unsigned(port));
    return ControlRequests(queue, ntohs(addr.sin_port));
}

ControlLimits control_limits_from_env(const char* idle_ms) {
    ControlLimits limits;
    if (!idle_ms || !*idle_ms) return limits;
    std::uint64_t ms = 0;
    for (const char* c = idle_ms; *c; ++c) {
        // Testing the range before multiplying prevents overflow however many digits follow: at
        // most 86400000 goes in, so at most 864000009 comes out. "250" builds up as 2, 25, 250;
        // "250x" returns the defaults.
        if (*c < '0' || *c > '9' || ms > 86400000) return limits;
        ms = ms * 10 + static_cast<std::uint64_t>(*c - '0');
    }
    // Zero is left out because a zero receive timeout in serve() would mean waiting without limit.
    if (ms >= 1 && ms <= 86400000) limits.idle = std::chrono::milliseconds(ms);
    return limits;
}

// `method` is written only when every check has passed. The error texts go to the client as they
// are, and serve() then closes the connection, hence their wording.
std::expected<std::pair<json::Value, json::Value>, std::string> read_request(std::string_view line,
                                                                             std::string& method) {
    if (!brivane::json::utf8::valid(line))
        return std::unexpected("not a control request (invalid UTF-8); closing the connection");
    auto parsed = json::parse(line);
    if (!parsed)
        return std::unexpected(
            fmt::format("bad JSON ({}); expected one JSON request object per line; closing the connection",
                        parsed.error().message()));
    json::Value& value = *parsed;
    if (!value.is_object())
        return std::unexpected("not a control request (expected a JSON object); closing the connection");
    auto m = value.find("method");
    if (m == value.end() || !m->is_string())
        return std::unexpected("not a control request (missing string `method`); closing the connection");
    method = m->get<std::string>();
    auto id = value.find("id");
    auto params = value.find("params");
    // The types of "id" and "params" are not checked: a null or a list given as "params" reaches
    // the receiver unchanged, and only an absent one becomes {}.
    return std::pair{id == value.end() ? json::Value() : std::move(*id),
                     params == value.end() ? json::Value::object() : std::move(*params)};
}

}  // namespace quendrel
