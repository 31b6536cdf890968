// The program as the end-to-end tests run it: a process of its own in a home folder of the test's,
// driven through its control server with JSON lines.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quendrel_test {

namespace fs = std::filesystem;
using Value = nlohmann::json;

inline std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// How long a test waits for what it needs before it fails. What it waits for (a frame drawn, a
// widget in the log, the program idle) usually comes within a few frames; the bound is for a
// loaded machine of two cores, where one sanitized frame can take a second.
inline constexpr std::chrono::seconds PATIENCE{30};

// Asks `done` until it holds, `pause` apart, for at most PATIENCE; whether it held.
template <class Done>
bool eventually(Done&& done, std::chrono::milliseconds pause = std::chrono::milliseconds(25)) {
    const auto end = std::chrono::steady_clock::now() + PATIENCE;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(pause);
    }
    return true;
}

// Looks with `look` until two looks in a row, `pause` apart, agree by `same(before, now)`, for at
// most PATIENCE: whether they did. `now` holds the last look either way. For what settles over a
// few frames: a menu measured in its first frame, a list that grows by a row a frame later.
template <class T, class Look, class Same>
bool steady(T& now, Look&& look, Same&& same, std::chrono::milliseconds pause = std::chrono::milliseconds(25)) {
    const auto end = std::chrono::steady_clock::now() + PATIENCE;
    now = look();
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(pause);
        T next = look();
        const bool agreed = same(std::as_const(now), std::as_const(next));
        now = std::move(next);
        if (agreed) return true;
    }
    return false;
}

// A port free a moment ago: the program may still lose it, and `Program::start` then tries another.
inline std::uint16_t free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Starts `argv` (looked up on PATH) with exactly the environment `env`, standard error to `err`
// when given; the process id, or -1.
inline pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::optional<std::string>& err = std::nullopt) {
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (err) posix_spawn_file_actions_addopen(&actions, 2, err->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The program with its control server. `env` adds to a plain environment naming the home folder;
// `args` follow the control port on the command line.
class Program {
public:
    explicit Program(const fs::path& home, std::vector<std::string> env = {}, std::vector<std::string> args = {})
        : home_(home), args_(std::move(args)) {
        env_ = {"HOME=" + home_.string(), "TMPDIR=" + (home_ / "tmp").string(), "PATH=/usr/bin:/bin",
                "ASAN_OPTIONS=detect_leaks=0"};
        // An entry of `env` replaces the default of the same name (the first one counts).
        for (const std::string& e : env)
            std::erase_if(env_, [&](const std::string& d) { return d.substr(0, d.find('=')) == e.substr(0, e.find('=')); });
        env_.insert(env_.end(), env.begin(), env.end());
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program() {
        kill(SIGKILL);
        if (fd_ >= 0) ::close(fd_);
    }

    // Starts the program and connects; false when it never listened.
    bool start() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = free_port();
            std::vector<std::string> argv = {QUENDREL_PATH, "--control", std::to_string(port_)};
            argv.insert(argv.end(), args_.begin(), args_.end());
            pid_ = spawn(argv, env_, stderr_path());
            if (pid_ < 0) return false;
            // Until it listens, lost the port to another process or ended.
            bool connected = false, ended = false;
            eventually([&] {
                const std::string said = slurp(stderr_path());
                if (said.find("failed to bind") != std::string::npos) return true;
                if (said.find("listening") != std::string::npos && connect()) return connected = true;
                return ended = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
            });
            if (connected) return true;
            if (ended) {
                pid_ = -1;
                return false;
            }
            kill(SIGKILL);
        }
        return false;
    }

    Value call(const std::string& method, Value params = Value::object()) {
        const std::string line = Value{{"id", ++id_}, {"method", method}, {"params", params}}.dump() + "\n";
        ::send(fd_, line.data(), line.size(), MSG_NOSIGNAL);
        const std::string got = read_line();
        if (!Value::accept(got)) ADD_FAILURE() << "reply: [" << got << "] " << slurp(stderr_path());
        return Value::parse(got, nullptr, false);
    }

    // One engine command through the control server: the whole reply, refusals included.
    Value run(const std::string& id, Value params = Value::object()) {
        return call("command", {{"command", id}, {"params", std::move(params)}});
    }

    // The result of a call that must succeed (null when the reply has none); a failure is
    // reported with its reply.
    Value ok(const std::string& method, Value params = Value::object()) {
        return result_of(method, call(method, std::move(params)));
    }

    // One engine command that must succeed: its result, as `ok` gives it.
    Value command(const std::string& id, Value params = Value::object()) {
        return result_of(id, run(id, std::move(params)));
    }

    // The test widget with this key as the interface last drew it; null before it is drawn.
    Value test_widget(std::string_view key) {
        const Value reply = call("test.widgets");
        if (reply.is_object() && reply.contains("result") && reply["result"].is_array())
            for (const Value& w : reply["result"])
                if (w.is_object() && w.contains("key") && w["key"].is_string() && w["key"].get<std::string>() == key)
                    return w;
        return nullptr;
    }

    // The same, waiting for a frame to draw it.
    Value drawn_widget(std::string_view key) {
        Value w;
        eventually([&] { return (w = test_widget(key)).is_object(); });
        return w;
    }

    // A connection of its own, not yet used; -1 when refused.
    int open_connection() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port_);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return -1;
        }
        timeval tv{30, 0};  // a server that never answers fails the test instead of hanging it
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        return fd;
    }

    // Drops the connection `call` uses and opens another.
    bool reconnect() {
        ::close(fd_);
        return connect();
    }

    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

    void kill(int sig) {
        if (pid_ <= 0) return;
        ::kill(pid_, sig);
        wait();
    }

    std::string stderr_path() const { return (home_ / "stderr.txt").string(); }

private:
    static Value result_of(const std::string& what, const Value& reply) {
        const bool answered = reply.is_object();
        EXPECT_TRUE(answered && reply.contains("ok") && reply["ok"] == true) << what << " " << reply.dump();
        return answered && reply.contains("result") ? reply["result"] : Value();
    }

    // The next line the program sent, without its line end; what came after it waits for the
    // next call (a reply can be megabytes: it is read in blocks).
    std::string read_line() {
        std::size_t end;
        while ((end = received_.find('\n')) == std::string::npos) {
            char block[65536];
            const ssize_t n = ::recv(fd_, block, sizeof block, 0);
            if (n <= 0) return std::exchange(received_, {});
            received_.append(block, static_cast<std::size_t>(n));
        }
        std::string line = received_.substr(0, end);
        received_.erase(0, end + 1);
        return line;
    }

    bool connect() {
        received_.clear();
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port_);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return true;
        ::close(fd_);
        fd_ = -1;
        return false;
    }

    fs::path home_;
    std::vector<std::string> env_;
    std::vector<std::string> args_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    int fd_ = -1;
    int id_ = 0;
    std::string received_;
};

// An X server of its own on a display number it picks itself, its output in `log`: its process
// and display (":N"); process -1 when Xvfb is missing, display empty when it did not start.
inline std::pair<pid_t, std::string> start_xvfb(const fs::path& log) {
    int fds[2];
    if (::pipe(fds) != 0) return {-1, ""};
    const std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                           "1600x1000x24", "-nolisten", "tcp"};
    const pid_t pid = spawn(argv, {"PATH=/usr/bin:/bin"}, log.string());
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (pid > 0 && ::poll(&p, 1, 20000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    return {pid, number.empty() ? "" : ":" + number};
}

// Zoom 1 with the view's origin moved to whole points by the wheel, so that shapes land on
// known pixels; the interface's state as it then is.
// Waits until a frame has laid the canvas out (a zoom asked before that has no pane to take).
inline bool canvas_laid_out(Program& app) {
    return eventually([&] { return app.call("ui.inspect")["result"]["canvasRect"].is_array(); });
}

inline Value whole_point_view(Program& app) {
    EXPECT_TRUE(canvas_laid_out(app));
    EXPECT_EQ(app.call("ui.set", {{"zoom", 1}})["ok"], true);
    Value ui = app.call("ui.inspect")["result"];
    const double fx = ui["view"]["origin"]["x"].get<double>(), fy = ui["view"]["origin"]["y"].get<double>();
    EXPECT_EQ(app.call("ui.scroll", {{"x", 700}, {"y", 500}, {"dx", fx - std::floor(fx)}, {"dy", fy - std::floor(fy)}})["ok"],
              true);
    // The wheel's turn travels as a float: the origin lands within a float's precision of the
    // whole point, not always on it.
    const auto near = [](const Value& at, double want) { return std::abs(at.get<double>() - want) < 1e-3; };
    eventually(
        [&] {
            ui = app.call("ui.inspect")["result"];
            return near(ui["view"]["origin"]["x"], std::floor(fx)) && near(ui["view"]["origin"]["y"], std::floor(fy));
        },
        std::chrono::milliseconds(10));
    return ui;
}

// A fresh home folder (with its tmp) for each test, removed after it.
class Home : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quendrel-test-XXXXXX";
        home_ = ::mkdtemp(tmpl);
        fs::create_directories(home_ / "tmp");
    }
    void TearDown() override { fs::remove_all(home_); }
    fs::path home_;
};

}  // namespace quendrel_test
