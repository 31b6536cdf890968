// Child processes: argument lists, both streams captured and capped, the exit status, a child
// that never ends, and the child's signal mask and environment.

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/spawn.h"

namespace spawn_test {

namespace sp = brivane::engine::spawn;
using namespace std::chrono_literals;

TEST(Spawn, Runs) {
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        sp::Options options;
        std::string out;
        std::string err;
        int status;
        bool timed_out = false;
    };
    sp::Options capped;
    capped.max_capture = 1000;
    sp::Options quick;
    quick.timeout = 100ms;
    sp::Options locale;
    locale.env = {"LC_ALL=C", "BRIVANE_SPAWN_TEST=x y"};
    const Case cases[] = {
        {"both streams and the status", {"sh", "-c", "echo out; echo err >&2; exit 3"}, {}, "out\n", "err\n", 3},
        {"arguments are not a shell line", {"printf", "%s|", "a b", "$HOME", ";ls"}, {}, "a b|$HOME|;ls|", "", 0},
        {"standard input is empty", {"cat"}, quick, "", "", 0},
        {"environment laid over", {"sh", "-c", "printf %s \"$LC_ALL/$BRIVANE_SPAWN_TEST\""}, locale, "C/x y", "", 0},
        {"capped but drained",
         {"sh", "-c", "head -c 300000 /dev/zero | tr '\\0' a; head -c 300000 /dev/zero | tr '\\0' b >&2; echo end"},
         capped,
         std::string(1000, 'a'),
         std::string(1000, 'b'),
         0},
        {"killed when late", {"sh", "-c", "echo started; exec sleep 30"}, quick, "started\n", "", -1, true},
    };
    for (const Case& c : cases) {
        auto r = sp::run(c.argv, c.options);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->out, c.out) << c.name;
        EXPECT_EQ(r->err, c.err) << c.name;
        EXPECT_EQ(r->status, c.status) << c.name;
        EXPECT_EQ(r->timed_out, c.timed_out) << c.name;
        EXPECT_EQ(r->succeeded(), c.status == 0 && !c.timed_out) << c.name;
    }
    EXPECT_EQ(sp::run({"brivane-no-such-program"}).error(), ENOENT);
    EXPECT_EQ(sp::run({}).error(), ENOENT);
}

TEST(Spawn, ChildSignalsUnblocked) {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGINT);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &old), 0);
    auto r = sp::run({"sh", "-c", "grep SigBlk /proc/self/status"});
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->out, "SigBlk:\t0000000000000000\n");
}

// A detached child runs on its own: the caller returns at once and the child still does its work.
TEST(Spawn, Detached) {
    const std::filesystem::path mark = std::filesystem::temp_directory_path() /
                                       ("brivane-detached-" + std::to_string(::getpid()));
    std::filesystem::remove(mark);
    ASSERT_TRUE(sp::start_detached({"sh", "-c", "echo done > \"$0\"", mark.string()}));
    // The child runs beside the test: waited for, bounded generously for a loaded machine.
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!std::filesystem::exists(mark) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(std::filesystem::exists(mark));
    std::filesystem::remove(mark);
    EXPECT_EQ(sp::start_detached({"brivane-no-such-program"}).error(), ENOENT);
}

}  // namespace spawn_test
