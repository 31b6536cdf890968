#include "compose/pool.h"

#include <algorithm>

#include "compose/hyphen/dict.h"
#include "compose/hyphen/patterns.h"
#include "fonts/fontdb.h"

namespace brivane::compose {

namespace {
thread_local bool WORKER = false;
}

WorkerPool& WorkerPool::global() {
    static WorkerPool pool([] {
        const unsigned n = std::thread::hardware_concurrency();
        return std::min<std::size_t>(n > 1 ? n - 1 : 0, 8);
    }());
    return pool;
}

WorkerPool::WorkerPool(std::size_t workers) {
    threads_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
}

bool WorkerPool::on_worker() { return WORKER; }

void WorkerPool::post_all(std::vector<std::function<void()>> tasks) {
    if (tasks.empty()) return;
    if (threads_.empty() || on_worker()) {
        for (auto& task : tasks) task();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        for (auto& task : tasks) queue_.push_back(std::move(task));
    }
    if (tasks.size() == 1) ready_.notify_one();
    else ready_.notify_all();
}

void WorkerPool::run() {
    WORKER = true;
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
}

void prepare_process() {
    (void)WorkerPool::global();
    (void)Dictionary::en_us();
    (void)Patterns::en_us();
    (void)fonts::FontDb::global();
}

}  // namespace brivane::compose
