// Starting a child with posix_spawnp and reading both of its pipes with poll until it ends or
// its time runs out.

#include "engine/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <thread>

extern char** environ;

namespace brivane::engine::spawn {

namespace {

using Clock = std::chrono::steady_clock;

// A pipe end closed once, whatever path leaves the scope.
struct Fd {
    int fd = -1;
    ~Fd() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// The inherited environment with `set` laid over it.
std::vector<std::string> environment(const std::vector<std::string>& set) {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        bool replaced = false;
        for (const std::string& s : set) replaced = replaced || name_of(s) == name_of(entry);
        if (!replaced) out.emplace_back(entry);
    }
    out.insert(out.end(), set.begin(), set.end());
    return out;
}

std::vector<char*> pointers(const std::vector<std::string>& list) {
    std::vector<char*> out;
    out.reserve(list.size() + 1);
    for (const std::string& s : list) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

// Reads what is there; false at the end of the stream or on an error.
bool drain(int fd, std::string& into, std::size_t limit) {
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            const std::size_t room = limit > into.size() ? limit - into.size() : 0;
            into.append(buf, std::min(room, static_cast<std::size_t>(n)));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
}

int exit_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Starts `argv` with the given descriptors; the error number, or 0.
int start(const std::vector<std::string>& argv, const std::vector<std::string>& env_set,
          const posix_spawn_file_actions_t& actions, pid_t& pid) {
    // The quit signals are blocked in this process; the child gets the usual ones.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    const std::vector<char*> args = pointers(argv);
    const std::vector<std::string> env_list = environment(env_set);
    const std::vector<char*> env = pointers(env_list);
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), env.data());
    posix_spawnattr_destroy(&attr);
    return spawned;
}

}  // namespace

std::expected<Outcome, int> run(const std::vector<std::string>& argv, const Options& options) {
    if (argv.empty() || argv.front().empty()) return std::unexpected(ENOENT);
    int out_pipe[2];
    int err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(errno);
    Fd out_read{out_pipe[0]}, out_write{out_pipe[1]};
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) return std::unexpected(errno);
    Fd err_read{err_pipe[0]}, err_write{err_pipe[1]};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_write.fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_write.fd, 2);
    pid_t pid = -1;
    const int spawned = start(argv, options.env, actions, pid);
    posix_spawn_file_actions_destroy(&actions);
    out_write.close();
    err_write.close();
    if (spawned != 0) return std::unexpected(spawned);

    ::fcntl(out_read.fd, F_SETFL, ::fcntl(out_read.fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(err_read.fd, F_SETFL, ::fcntl(err_read.fd, F_GETFL) | O_NONBLOCK);
    const std::optional<Clock::time_point> deadline =
        options.timeout ? std::optional(Clock::now() + *options.timeout) : std::nullopt;
    // Milliseconds left before the deadline (-1: no deadline), at least 0.
    const auto left = [&]() -> int {
        if (!deadline) return -1;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
        return ms <= 0 ? 0 : static_cast<int>(std::min<long long>(ms, 60'000));
    };

    Outcome outcome;
    bool late = false;
    while (out_read.fd >= 0 || err_read.fd >= 0) {
        pollfd fds[2] = {{out_read.fd, POLLIN, 0}, {err_read.fd, POLLIN, 0}};
        const int wait = left();
        if (deadline && wait == 0) {
            late = true;
            break;
        }
        const int ready = ::poll(fds, 2, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents && !drain(out_read.fd, outcome.out, options.max_capture)) out_read.close();
        if (fds[1].revents && !drain(err_read.fd, outcome.err, options.max_capture)) err_read.close();
    }
    out_read.close();
    err_read.close();

    // Both streams have ended; the child may still be running (or may have handed the pipes on).
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, deadline ? WNOHANG : 0);
        if (done == pid) break;
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return outcome;  // reaped elsewhere: nothing more to learn
        if (late || left() == 0) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            outcome.timed_out = true;
            return outcome;
        }
        ::usleep(5'000);
    }
    outcome.status = exit_status(status);
    return outcome;
}

std::expected<void, int> start_detached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) return std::unexpected(ENOENT);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
    // A child that outlives the program (an editor, a browser) keeps none of its other descriptors:
    // no control connection or listening socket stays open in it.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    const int spawned = start(argv, {}, actions, pid);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::unexpected(spawned);
    // Reaped on a thread of its own, so that the caller never waits for the child. The thread
    // holds nothing but the child's number, so it may still be waiting when the program ends.
    // Without a thread the child stays unreaped until the program ends; it has started all the same.
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
    }
    return {};
}

}  // namespace brivane::engine::spawn
