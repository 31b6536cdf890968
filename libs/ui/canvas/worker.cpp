#include "ui/canvas/worker.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "compose/cache.h"
#include "engine/layout.h"

namespace brivane::ui::canvas {

namespace canvas_worker {
std::atomic<int> g_running{0};
}  // namespace canvas_worker

namespace {

// Every worker thread not yet joined, with its queues. Never destroyed: a thread may still be
// registering while the process's statics go.
struct WorkerThreads {
    std::mutex mutex;
    std::vector<std::pair<std::shared_ptr<Worker::Channels>, std::thread>> threads;
};

WorkerThreads& worker_threads() {
    static auto* all = new WorkerThreads;
    return *all;
}

}  // namespace

int running_workers() { return canvas_worker::g_running.load(); }

// The two queues between the interface thread and one worker thread, under one lock.
struct Worker::Channels {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    std::deque<Done> done;
    bool closed = false;  // the `Worker` is gone: no more jobs, nobody to receive results
    bool ended = false;   // the thread has left its loop
};

namespace {

// No more jobs and nobody to receive results: an idle thread leaves at once, a rendering one
// after its render. What was queued either way is freed outside the lock.
void close_channels(Worker::Channels& ch) {
    std::deque<Job> dropped;
    std::deque<Done> undelivered;
    {
        std::lock_guard lock(ch.mutex);
        ch.closed = true;
        dropped.swap(ch.jobs);
        undelivered.swap(ch.done);
    }
    ch.wake.notify_all();
}

}  // namespace

double steady_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void unpremultiply(std::vector<std::uint8_t>& px) {
    for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
        const unsigned a = px[i + 3];
        if (a == 255) continue;
        for (std::size_t c = 0; c < 3; ++c)
            px[i + c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (px[i + c] * 255u + a / 2) / a));
    }
}

render::Rendered render_job(render::Renderer& renderer, const Job& job) {
    static const compose::Cache empty;
    const compose::Cache* shared = job.cache ? job.cache->shared_cache() : nullptr;
    return renderer.render(*job.doc, shared ? *shared : empty, job.placed, job.width, job.height, job.xf, job.options);
}

namespace canvas_worker {

void run(const std::shared_ptr<Worker::Channels>& ch, const std::function<void()>& repaint, const RenderJob& render) {
    render::Renderer renderer;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(ch->mutex);
            ch->wake.wait(lock, [&] { return ch->closed || !ch->jobs.empty(); });
            if (ch->closed) return;
            // Newest job wins: those superseded while the last render ran are dropped unrendered.
            job = std::move(ch->jobs.back());
            ch->jobs.clear();
        }
        const double started = steady_ms();
        render::Rendered image = render(renderer, job);
        // Off the interface thread: the toolkit's alpha.
        if (job.straight) unpremultiply(image.pixels);
        const double ms = std::max(0.0, steady_ms() - started);
        {
            std::lock_guard lock(ch->mutex);
            if (ch->closed) return;
            ch->done.push_back(Done{std::move(image), job.seq, ms, job.straight});
        }
        if (repaint) repaint();
    }
}

}  // namespace canvas_worker

std::optional<Worker> Worker::spawn(std::function<void()> repaint, RenderJob render) {
    auto channels = std::make_shared<Channels>();
    try {
        ++canvas_worker::g_running;
        std::thread thread([channels, repaint = std::move(repaint), render = std::move(render)] {
            pthread_setname_np(pthread_self(), "brivane-render");
            try {
                canvas_worker::run(channels, repaint, render);
            } catch (...) {
                // A render that failed ends the thread; the pane keeps the image it has.
            }
            {
                std::lock_guard lock(channels->mutex);
                channels->ended = true;
                channels->jobs.clear();
            }
            --canvas_worker::g_running;
        });
        WorkerThreads& all = worker_threads();
        std::vector<std::thread> ended;
        {
            std::lock_guard lock(all.mutex);
            // Threads that have left their loop are joined here, so the list stays short.
            std::erase_if(all.threads, [&](auto& entry) {
                std::lock_guard channel(entry.first->mutex);
                if (!entry.first->ended) return false;
                ended.push_back(std::move(entry.second));
                return true;
            });
            all.threads.emplace_back(channels, std::move(thread));
        }
        for (std::thread& t : ended) t.join();
    } catch (const std::system_error&) {
        --canvas_worker::g_running;
        return std::nullopt;
    }
    return Worker(std::move(channels));
}

Worker& Worker::operator=(Worker&& other) noexcept {
    if (this != &other) {
        close();
        channels_ = std::move(other.channels_);
    }
    return *this;
}

Worker::~Worker() { close(); }

void Worker::close() {
    if (!channels_) return;
    close_channels(*channels_);
    channels_.reset();
}

void Worker::submit(Job job) {
    if (!channels_) return;
    {
        std::lock_guard lock(channels_->mutex);
        if (channels_->ended || channels_->closed) return;  // `job` is released on return
        channels_->jobs.push_back(std::move(job));
    }
    channels_->wake.notify_one();
}

std::optional<Done> Worker::poll() {
    if (!channels_) return std::nullopt;
    std::deque<Done> taken;
    {
        std::lock_guard lock(channels_->mutex);
        taken.swap(channels_->done);
    }
    if (taken.empty()) return std::nullopt;
    return std::move(taken.back());
}

void join_workers() {
    WorkerThreads& all = worker_threads();
    std::vector<std::pair<std::shared_ptr<Worker::Channels>, std::thread>> taken;
    {
        std::lock_guard lock(all.mutex);
        taken.swap(all.threads);
    }
    for (auto& [channels, thread] : taken) {
        close_channels(*channels);
        thread.join();
    }
}

CanvasCache::CanvasCache() = default;
CanvasCache::~CanvasCache() = default;

}  // namespace brivane::ui::canvas
