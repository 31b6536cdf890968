// The control server over real loopback sockets; the test plays the interface side.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "control_server.h"
#include "json/parse.h"
#include "program.h"

namespace {

using quendrel::ControlRequest;
using quendrel::json::Value;

int connect_to(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    timeval tv{20, 0};  // a hung server fails the test instead of hanging it
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

void send_text(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Reads whole lines until the connection ends, or until `count` lines have come.
std::vector<std::string> read_lines(int fd, size_t count = SIZE_MAX) {
    std::vector<std::string> lines;
    std::string pending;
    char buf[65536];
    while (lines.size() < count) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        pending.append(buf, static_cast<size_t>(n));
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            lines.push_back(pending.substr(0, nl));
            pending.erase(0, nl + 1);
        }
    }
    if (!pending.empty()) lines.push_back(pending + "<no line end>");
    return lines;
}

// Sends everything, closes the sending side, and collects every reply line.
std::vector<std::string> talk(uint16_t port, const std::string& text) {
    const int fd = connect_to(port);
    if (fd < 0) return {"<no connection>"};
    send_text(fd, text);
    ::shutdown(fd, SHUT_WR);
    auto lines = read_lines(fd);
    ::close(fd);
    return lines;
}

// The interface side: answers by method, on its own thread, woken by the server.
class ControlServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        waker_ = std::make_shared<quendrel::Waker>();
        quendrel::ControlLimits limits;
        // Long enough for a 4 MiB echo under the sanitizers on a loaded machine; only "slow"
        // waits it out.
        limits.reply_wait = std::chrono::seconds(10);
        requests_ = new quendrel::ControlRequests(quendrel::start_control_server(0, waker_, limits));
        port_ = requests_->bound_port().value_or(0);
        std::thread([] {
            std::vector<ControlRequest> held;
            for (;;) {
                waker_->wait();
                while (auto r = requests_->try_pop()) answer(std::move(*r), held);
            }
        }).detach();
    }

    static void answer(ControlRequest r, std::vector<ControlRequest>& held) {
        if (r.method == "echo") r.reply.set_value(Value{{"ok", true}, {"result", r.params}});
        else if (r.method == "raw") r.reply.set_value(Value::array({1, 2}));
        else if (r.method == "withid") r.reply.set_value(Value{{"ok", true}, {"id", 7}});
        else if (r.method == "nan") r.reply.set_value(Value{{"ok", true}, {"result", {std::nan(""), 1.5}}});
        else if (r.method == "slow") held.push_back(std::move(r));  // never answered in time
        else if (r.method == "foreign")  // text as it may come from the file system or an input
            r.reply.set_value(Value{{"ok", false}, {"error", "last read: '\xFF\xFE'"}, {"k\xFF", {"\xC3"}}});
        // "drop" and anything else: dropped unanswered
    }

    static inline std::shared_ptr<quendrel::Waker> waker_;
    static inline quendrel::ControlRequests* requests_ = nullptr;
    static inline uint16_t port_ = 0;
};

std::string bad_json(const std::string& line) {
    return Value{{"error", "bad JSON (" + brivane::json::parse(line).error().message() +
                               "); expected one JSON request object per line; closing the connection"},
                 {"ok", false}}
        .dump();
}

TEST_F(ControlServerTest, WireCases) {
    ASSERT_NE(port_, 0);
    const std::string echo = "{\"method\":\"echo\",\"id\":9}\n";  // unanswered once the connection closed
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> replies;
    };
    const Case cases[] = {
        {"ids and key order",
         "{\"method\":\"echo\",\"params\":{\"b\":1,\"a\":[true]},\"x\":0}\n{\"id\":\"a\",\"method\":\"echo\"}\n",
         {R"({"id":null,"ok":true,"result":{"a":[true],"b":1}})", R"({"id":"a","ok":true,"result":{}})"}},
        {"crlf and blank lines",
         "\n  \t \r\n\r\n{\"method\":\"echo\",\"id\":1}\r\n",
         {R"({"id":1,"ok":true,"result":{}})"}},
        {"two objects",
         "{\"method\":\"echo\"}{\"method\":\"echo\"}\n" + echo,
         {bad_json("{\"method\":\"echo\"}{\"method\":\"echo\"}")}},
        {"too deep", deep + "\n" + echo, {bad_json(deep)}},
        {"not an object",
         "[1,2]\n" + echo,
         {R"({"error":"not a control request (expected a JSON object); closing the connection","ok":false})"}},
        {"method not a string",
         "{\"method\":5}\n" + echo,
         {R"({"error":"not a control request (missing string `method`); closing the connection","ok":false})"}},
        {"invalid UTF-8",
         "{\"method\":\"echo\",\"params\":\"\xff\"}\n" + echo,
         {R"({"error":"not a control request (invalid UTF-8); closing the connection","ok":false})"}},
        {"last line without line end", "{\"method\":\"echo\",\"id\":2}", {R"({"id":2,"ok":true,"result":{}})"}},
        {"dropped, then usable",
         "{\"method\":\"drop\",\"id\":3}\n{\"method\":\"echo\",\"id\":4}\n",
         {R"({"error":"timeout","id":3,"ok":false})", R"({"id":4,"ok":true,"result":{}})"}},
        {"waited out, then usable",
         "{\"method\":\"slow\",\"id\":[5]}\n{\"method\":\"echo\",\"id\":6}\n",
         {R"({"error":"timeout","id":[5],"ok":false})", R"({"id":6,"ok":true,"result":{}})"}},
        {"reply not an object", "{\"method\":\"raw\",\"id\":1}\n", {"[1,2]"}},
        {"id replaced", "{\"method\":\"withid\",\"id\":\"z\"}\n", {R"({"id":"z","ok":true})"}},
        {"non-finite number", "{\"method\":\"nan\"}\n", {R"({"id":null,"ok":true,"result":[null,1.5]})"}},
        {"a NUL after the value is trailing text",
         "{\"method\":\"echo\",\"id\":1}" + std::string(1, '\0') + "\n" + echo,
         {bad_json("{\"method\":\"echo\",\"id\":1}" + std::string(1, '\0'))}},
        {"every reply line is UTF-8",
         "{\"method\":\"foreign\",\"id\":1}\n",
         {"{\"error\":\"last read: '\xEF\xBF\xBD\xEF\xBF\xBD'\",\"id\":1,\"k\xEF\xBF\xBD\":[\"\xEF\xBF\xBD\"],\"ok\":false}"}},
    };
    for (const Case& c : cases) EXPECT_EQ(talk(port_, c.input), c.replies) << c.name;
}

TEST_F(ControlServerTest, LineLengthLimit) {
    const std::string head = "{\"method\":\"echo\",\"params\":\"";
    const std::string tail = "\"}";
    const std::string exact = head + std::string(4194304 - head.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(exact.size(), 4194304u);
    const auto served = talk(port_, exact + "\n");
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(served[0], R"({"id":null,"ok":true,"result":")" +
                             std::string(exact.size() - head.size() - tail.size(), 'x') + "\"}");
    const std::string refused =
        R"({"error":"request line longer than 4194304 bytes; closing the connection","ok":false})";
    const std::string longer = head + std::string(4194305 - head.size() - tail.size(), 'x') + tail;
    EXPECT_EQ(talk(port_, longer + "\n"), std::vector<std::string>{refused});
    EXPECT_EQ(talk(port_, exact + "\r\n"), std::vector<std::string>{refused});
}

TEST_F(ControlServerTest, SeventeenthConnectionRefused) {
    std::vector<int> open;
    for (int i = 0; i < 16; ++i) {
        const int fd = connect_to(port_);
        ASSERT_GE(fd, 0);
        send_text(fd, "{\"method\":\"echo\"}\n");
        ASSERT_EQ(read_lines(fd, 1).size(), 1u);  // live: served once
        open.push_back(fd);
    }
    EXPECT_EQ(talk(port_, "{\"method\":\"echo\"}\n"),
              std::vector<std::string>{R"({"error":"too many control connections","ok":false})"});
    ::close(open.back());
    open.pop_back();
    // The freed place comes back once the server has seen the close.
    std::vector<std::string> got;
    quendrel_test::eventually([&] {
        got = talk(port_, "{\"method\":\"echo\"}\n");
        return got == std::vector<std::string>{R"({"id":null,"ok":true,"result":{}})"};
    }, std::chrono::milliseconds(10));
    EXPECT_EQ(got, std::vector<std::string>{R"({"id":null,"ok":true,"result":{}})"});
    for (int fd : open) ::close(fd);
}

// A connection that sends nothing for the idle time is told and closed; one that keeps
// talking is not.
TEST(ControlServer, IdleConnectionsAreClosed) {
    auto waker = std::make_shared<quendrel::Waker>();
    quendrel::ControlLimits limits;
    limits.idle = std::chrono::milliseconds(300);
    limits.reply_wait = std::chrono::milliseconds(100);
    quendrel::ControlRequests requests = quendrel::start_control_server(0, waker, limits);
    ASSERT_TRUE(requests.bound_port());
    const int fd = connect_to(*requests.bound_port());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(read_lines(fd), std::vector<std::string>{
                                  R"({"error":"connection idle too long; closing the connection","ok":false})"});
    ::close(fd);
}

TEST(ControlServer, IdleLimitFromTheEnvironment) {
    const std::pair<const char*, long> cases[] = {
        {nullptr, 600000}, {"", 600000}, {"1500", 1500}, {"1", 1}, {"0", 600000},
        {"-5", 600000},    {"1e3", 600000}, {"99999999999999999999", 600000},
    };
    for (const auto& [text, ms] : cases)
        EXPECT_EQ(quendrel::control_limits_from_env(text).idle.count(), ms) << (text ? text : "(unset)");
}

TEST_F(ControlServerTest, OwnerOfPeerSocket) {
    const int fd = connect_to(port_);
    ASSERT_GE(fd, 0);
    sockaddr_in self{}, peer{};
    socklen_t a = sizeof self, b = sizeof peer;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &a);
    ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &b);
    EXPECT_EQ(quendrel::socket_owner(self.sin_addr.s_addr, self.sin_port, peer.sin_addr.s_addr, peer.sin_port),
              ::getuid());
    EXPECT_EQ(quendrel::socket_owner(self.sin_addr.s_addr, htons(1), peer.sin_addr.s_addr, peer.sin_port),
              std::nullopt);
    ::close(fd);

    // A client on an IPv6 socket reaches the IPv4 server through a mapped address.
    const int fd6 = ::socket(AF_INET6, SOCK_STREAM, 0);
    ASSERT_GE(fd6, 0);
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_port = htons(port_);
    ASSERT_EQ(::inet_pton(AF_INET6, "::ffff:127.0.0.1", &to.sin6_addr), 1);
    ASSERT_EQ(::connect(fd6, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    sockaddr_in6 self6{};
    socklen_t c = sizeof self6;
    ::getsockname(fd6, reinterpret_cast<sockaddr*>(&self6), &c);
    uint32_t mapped = 0;
    std::memcpy(&mapped, self6.sin6_addr.s6_addr + 12, sizeof mapped);
    EXPECT_EQ(quendrel::socket_owner(mapped, self6.sin6_port, to.sin6_addr.s6_addr32[3], to.sin6_port), ::getuid());
    ::close(fd6);
}

TEST_F(ControlServerTest, AnotherUsersProcessIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    int pipefd[2];
    ASSERT_EQ(::pipe(pipefd), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipefd[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int fd = connect_to(port_);
        if (fd < 0) ::_exit(3);
        send_text(fd, "{\"method\":\"echo\"}\n");
        char buf[512];
        ssize_t total = 0, n;
        while ((n = ::recv(fd, buf + total, sizeof buf - 1 - total, 0)) > 0) total += n;
        (void)!::write(pipefd[1], buf, static_cast<size_t>(total));
        ::_exit(0);
    }
    ::close(pipefd[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(pipefd[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(
        out,
        "{\"error\":\"control connection refused (another user's process); closing the connection\",\"ok\":false}\n");
}

TEST_F(ControlServerTest, ReplyBytesMatchPython) {
    const std::string line =
        "{\"method\":\"echo\",\"id\":{\"z\":1,\"a\":[1.5,-2,\"\\u00e9\\n\"]},\"params\":{\"k\":{\"y\":null,\"b\":false}"
        "}}\n";
    const auto got = talk(port_, line);
    ASSERT_EQ(got.size(), 1u);
    FILE* py = ::popen(
        "python3 -c 'import json;print(json.dumps({\"ok\":True,\"result\":{\"k\":{\"y\":None,\"b\":False}},"
        "\"id\":{\"z\":1,\"a\":[1.5,-2,\"\\u00e9\\n\"]}},sort_keys=True,separators=(\",\",\":\"),ensure_ascii=False))'",
        "r");
    if (!py) GTEST_SKIP() << "no python3";
    std::string expected;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, py)) > 0) expected.append(buf, n);
    if (::pclose(py) != 0) GTEST_SKIP() << "no python3";
    if (!expected.empty() && expected.back() == '\n') expected.pop_back();
    EXPECT_EQ(got[0], expected);
}

TEST(ControlServer, BindFailureYieldsNothing) {
    auto first = quendrel::start_control_server(0, nullptr);
    ASSERT_TRUE(first.bound_port());
    auto second = quendrel::start_control_server(*first.bound_port(), nullptr);
    EXPECT_FALSE(second.bound_port());
    EXPECT_FALSE(second.try_pop());
}

}  // namespace
