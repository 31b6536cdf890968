#pragma once
// The process-wide worker pool that prepares paragraphs ahead of line placement. Tasks run in
// submission order on `workers()` threads; with no workers (one processor) `submit` runs the task
// at once on the calling thread. A task submitted from a worker also runs inline, so nested
// compositions never wait on a pool whose threads are all waiting.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace brivane::compose {

class WorkerPool {
public:
    // The shared pool: one thread fewer than the processors, at most four.
    static WorkerPool& global();

    explicit WorkerPool(std::size_t workers);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    std::size_t workers() const { return threads_.size(); }

    // The result of `task`, run on a worker (or inline, see above). Exceptions reach `get()`.
    template <class F>
    auto submit(F task) -> std::future<decltype(task())> {
        using R = decltype(task());
        auto job = std::make_shared<std::packaged_task<R()>>(std::move(task));
        auto result = job->get_future();
        if (threads_.empty() || on_worker()) {
            (*job)();
            return result;
        }
        post([job] { (*job)(); });
        return result;
    }

    // Queues every task with one wake-up for the lot, where `submit` wakes a worker per task (a
    // system call each when the workers sleep): for a caller handing over many small tasks at
    // once. Runs them at once where `submit` would.
    void post_all(std::vector<std::function<void()>> tasks);

    // Whether the calling thread is a pool worker, where tasks run inline.
    static bool on_worker();

private:
    void post(std::function<void()> task);
    void run();
    // Wakes up to `n` idle workers.
    void wake(int n);

    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    bool stop_ = false;
    // Counts postings; idle workers sleep on it, so one system call wakes as many of them as a
    // posting brings tasks. (A condition variable's broadcast can wait for the workers it woke
    // earlier to run before it returns, which stalls the posting thread on a busy machine.)
    std::atomic<std::uint32_t> posted_{0};
    std::atomic<int> sleeping_{0};
};

// Sleeps while `word` holds `seen`; returns at once when it no longer does, and may return early.
void wait_while(std::atomic<std::uint32_t>& word, std::uint32_t seen);
// Wakes every thread sleeping on `word`.
void wake_all(std::atomic<std::uint32_t>& word);

// A value one thread makes and another takes. The maker enters the kernel only when the taker
// sleeps on it, and the taker only when the value is not there yet, where a promise makes a
// system call for every value it is given: a long story hands over a prepared paragraph hundreds
// of times.
template <class T>
class Handoff {
public:
    void set_value(T value) {
        value_.emplace(std::move(value));
        publish();
    }
    void set_exception(std::exception_ptr error) {
        error_ = std::move(error);
        publish();
    }
    bool ready() const { return state_.load(std::memory_order_acquire) == READY; }
    // Waits until the value or the error is there.
    void wait() {
        for (std::uint32_t s = state_.load(std::memory_order_acquire); s != READY;
             s = state_.load(std::memory_order_acquire)) {
            if (s == EMPTY && !state_.compare_exchange_weak(s, ASLEEP, std::memory_order_acq_rel)) continue;
            wait_while(state_, ASLEEP);
        }
    }
    // The value, taken out once it is there; or what its maker threw.
    T take() {
        wait();
        if (error_) std::rethrow_exception(error_);
        return std::move(*value_);
    }

private:
    enum : std::uint32_t { EMPTY, ASLEEP, READY };
    void publish() {
        if (state_.exchange(READY, std::memory_order_acq_rel) == ASLEEP) wake_all(state_);
    }

    std::atomic<std::uint32_t> state_{EMPTY};
    std::optional<T> value_;
    std::exception_ptr error_;
};

// Makes, once, what every composition needs and would otherwise make on its first use: the
// shared pool's threads, the hyphenation dictionary and patterns, and the font database with its
// compiled-in faces. Runs on the calling thread; the program calls it on a thread of its own while
// it starts, so that the first placing does not wait for any of it.
void prepare_process();

}  // namespace brivane::compose
