/*
 * Checks that the worker pool runs posted tasks once, wakes sleeping workers, hands values and
 * exceptions back, and falls back to the calling thread when it has no workers. A one-shot handoff
 * between two threads is tested in the same way. Short sleeps steer which side arrives first, and
 * longer time limits turn a missed wake-up into a failure.
 */
#include "compose/pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace brivane::compose {
namespace {

using namespace std::chrono_literals;

TEST(WorkerPool, EveryTaskPostedFromManyThreadsRunsOnce) {
    // The counter and the futures live outside the pool's scope, because tasks may still run while
    // the pool is being destroyed and the results are read afterwards.
    std::atomic<int> ran{0};
    std::vector<std::future<int>> results;
    {
        WorkerPool pool(3);
        std::vector<std::thread> posters;
        std::mutex results_mutex;
        for (int t = 0; t < 4; ++t) {
            posters.emplace_back([&, t] {
                for (int b = 0; b < 200; ++b) {
                    std::vector<std::function<void()>> batch(b % 7 + 1, [&ran] { ran.fetch_add(1); });
                    pool.post_all(std::move(batch));
                    auto f = pool.submit([t, b] { return t * 1000 + b; });
                    // The lock guards only the vector shared by the posting threads; the pool is
                    // called without it, so posts really do compete.
                    std::lock_guard lock(results_mutex);
                    results.push_back(std::move(f));
                }
            });
        }
        for (auto& p : posters) p.join();
        // Leaving the scope joins the workers once the queue is empty.
    }
    int expected = 0;
    // Batch sizes run from 1 to 7 and add up to 794 for each thread, 3176 for the four.
    for (int b = 0; b < 200; ++b) expected += 4 * (b % 7 + 1);
    EXPECT_EQ(ran.load(), expected);
    ASSERT_EQ(results.size(), 800u);
    long sum = 0;
    for (auto& f : results) sum += f.get();
    EXPECT_EQ(sum, 4L * (0 + 199) * 200 / 2 + 1000L * (0 + 1 + 2 + 3) * 200);
}

TEST(WorkerPool, SleepingWorkersWakeForALateTaskAndPassItsException) {
    WorkerPool pool(2);
    for (int round = 0; round < 3; ++round) {
        std::this_thread::sleep_for(30ms);  // every worker asleep
        auto value = pool.submit([] { return 7; });
        // Waiting with a limit comes first, since get() alone would block without end if no worker
        // woke up.
        ASSERT_EQ(value.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(value.get(), 7);
        // The exception has to travel through the future, and the workers must still serve the
        // next round after it.
        auto failed = pool.submit([]() -> int { throw std::runtime_error("no"); });
        ASSERT_EQ(failed.wait_for(10s), std::future_status::ready);
        EXPECT_THROW(failed.get(), std::runtime_error);
    }
}

// The taker asleep on the value, arriving before it, or arriving after it: each gets the value
// or the error, once, whichever side comes first.
TEST(Handoff, TheTakerGetsTheValueOrTheErrorWhoeverComesFirst) {
    for (int round = 0; round < 200; ++round) {
        Handoff<std::vector<int>> value;
        Handoff<int> error;
        std::thread maker([&, round] {
            if (round % 3 == 0) std::this_thread::sleep_for(1ms);  // the taker sleeps on it first
            // Length and content both depend on the round, so a mixed-up value would show: round 7
            // gives three sevens.
            value.set_value(std::vector<int>(round % 5 + 1, round));
            error.set_exception(std::make_exception_ptr(std::runtime_error("no")));
        });
        if (round % 3 == 1) std::this_thread::sleep_for(1ms);  // the value is there before the taker
        const std::vector<int> got = value.take();
        EXPECT_EQ(got, std::vector<int>(round % 5 + 1, round));
        EXPECT_THROW(error.take(), std::runtime_error);
        // Taking the value does not reset the handoff; it still reports ready.
        EXPECT_TRUE(value.ready());
        // The maker refers to both handoffs, so it has to finish before they go out of scope at
        // the end of the round.
        maker.join();
    }
}

TEST(WorkerPool, WithoutWorkersTasksRunOnTheCaller) {
    WorkerPool pool(0);
    const auto caller = std::this_thread::get_id();
    std::thread::id ran_on;
    pool.post_all({[&] { ran_on = std::this_thread::get_id(); }});
    // `ran_on` is read without any wait, so the task must have finished before post_all returns.
    EXPECT_EQ(ran_on, caller);
    // Running a task inline does not make the caller count as a worker.
    EXPECT_EQ(pool.submit([] { return WorkerPool::on_worker(); }).get(), false);
}

}  // namespace
}  // namespace brivane::compose
