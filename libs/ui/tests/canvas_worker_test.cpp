// The render worker: newest job wins at both ends, results only while someone receives them.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ui/canvas/worker.h"

namespace canvas_worker_test {

namespace canvas = brivane::ui::canvas;

// A render that holds job 1 until the gate opens, and notes every job it renders.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool first_started = false;
    std::vector<std::uint64_t> rendered;
    int repaints = 0;

    void wait_for(const std::function<bool()>& done) {
        std::unique_lock lock(mutex);
        changed.wait(lock, done);
    }
    void set(const std::function<void()>& change) {
        {
            std::lock_guard lock(mutex);
            change();
        }
        changed.notify_all();
    }
};

std::optional<canvas::Worker> spawn(const std::shared_ptr<Gate>& gate) {
    return canvas::Worker::spawn([gate] { gate->set([&] { ++gate->repaints; }); },
                                 [gate](brivane::render::Renderer&, const canvas::Job& job) {
                                     std::unique_lock lock(gate->mutex);
                                     gate->rendered.push_back(job.seq);
                                     if (job.seq == 1) {
                                         gate->first_started = true;
                                         gate->changed.notify_all();
                                         gate->changed.wait(lock, [&] { return gate->open; });
                                     }
                                     return brivane::render::Rendered{{1, 2, 3, 4}, 1, 1};
                                 });
}

canvas::Job job(std::uint64_t seq) {
    canvas::Job j;
    j.seq = seq;
    return j;
}

bool thread_named(const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) return true;
    }
    return false;
}

void wait_for_workers(int count) {
    while (canvas::running_workers() != count) std::this_thread::yield();
}

TEST(CanvasWorker, NewestWins) {
    const int before = canvas::running_workers();
    auto gate = std::make_shared<Gate>();
    {
        std::optional<canvas::Worker> worker = spawn(gate);
        ASSERT_TRUE(worker);
        EXPECT_FALSE(worker->poll());  // nothing waiting: no block, no result
        worker->submit(job(1));
        gate->wait_for([&] { return gate->first_started; });
        EXPECT_TRUE(thread_named("brivane-render"));
        // Three jobs while the first renders: only the last is rendered after it.
        for (std::uint64_t seq : {2, 3, 4}) worker->submit(job(seq));
        gate->set([&] { gate->open = true; });
        gate->wait_for([&] { return gate->repaints == 2; });
        // Two results waiting: only the newer comes back, with its pixels.
        const std::optional<canvas::Done> done = worker->poll();
        ASSERT_TRUE(done);
        EXPECT_EQ(done->seq, 4u);
        EXPECT_EQ(done->image.pixels, (std::vector<std::uint8_t>{1, 2, 3, 4}));
        EXPECT_GE(done->ms, 0);
        EXPECT_FALSE(worker->poll());
        EXPECT_EQ(gate->rendered, (std::vector<std::uint64_t>{1, 4}));
    }
    wait_for_workers(before);
}

// A worker of the gate's, rendering job 1 (held until the gate opens); none if it did not start.
std::optional<canvas::Worker> rendering_first(const std::shared_ptr<Gate>& gate) {
    std::optional<canvas::Worker> worker = spawn(gate);
    if (!worker) return worker;
    worker->submit(job(1));
    gate->wait_for([&] { return gate->first_started; });
    return worker;
}

TEST(CanvasWorker, DroppedWhileRendering) {
    const int before = canvas::running_workers();
    auto gate = std::make_shared<Gate>();
    {
        std::optional<canvas::Worker> worker = rendering_first(gate);
        ASSERT_TRUE(worker);
    }
    // The render completes, nothing is delivered, the thread ends.
    gate->set([&] { gate->open = true; });
    wait_for_workers(before);
    EXPECT_EQ(gate->repaints, 0);
    EXPECT_EQ(gate->rendered, (std::vector<std::uint64_t>{1}));
}

TEST(CanvasWorker, EndedThreadDropsJobs) {
    const int before = canvas::running_workers();
    std::optional<canvas::Worker> worker =
        canvas::Worker::spawn({}, [](brivane::render::Renderer&, const canvas::Job&) -> brivane::render::Rendered {
            throw std::runtime_error("render failed");
        });
    ASSERT_TRUE(worker);
    worker->submit(job(1));
    wait_for_workers(before);
    worker->submit(job(2));  // dropped silently
    EXPECT_FALSE(worker->poll());
}

// Joining the workers, as the program does before it tears down what renders use, closes a worker
// whose `Worker` still stands and waits out the render in progress: once it returns, no thread
// renders, and the worker takes no more jobs.
TEST(CanvasWorker, JoinWaitsOutTheRenderInProgress) {
    const int before = canvas::running_workers();
    auto gate = std::make_shared<Gate>();
    std::optional<canvas::Worker> worker = rendering_first(gate);
    ASSERT_TRUE(worker);
    std::thread opener([&] { gate->set([&] { gate->open = true; }); });
    canvas::join_workers();
    EXPECT_EQ(canvas::running_workers(), before);
    EXPECT_EQ(gate.use_count(), 1) << "the thread has let go of its render";
    opener.join();
    worker->submit(job(2));
    EXPECT_FALSE(worker->poll());
    EXPECT_EQ(gate->rendered, (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(gate->repaints, 0);
}

}  // namespace canvas_worker_test
