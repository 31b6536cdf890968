#pragma once
// Measuring an operation next to its floor (the least any implementation must do) in the same
// run, so the ratio holds on a loaded machine as well as an idle one.

#include <cstddef>
#include <cstring>
#include <ctime>
#include <string_view>

#include <benchmark/benchmark.h>

namespace brivane::bench {

// Time spent by this thread: the machine may be shared, and waiting is not work.
inline double thread_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

struct NoReset {
    void operator()() const {}
};

// Times `work` and `floor` alternately, reporting both per iteration (thread time) and their
// ratio; `reset`, untimed, undoes what the two changed.
template <class Work, class Floor, class Reset = NoReset>
void against_floor(benchmark::State& state, Work work, Floor floor, Reset reset = {}) {
    double work_ns = 0, floor_ns = 0;
    for (auto _ : state) {
        const double t0 = thread_ns();
        work();
        const double t1 = thread_ns();
        floor();
        const double t2 = thread_ns();
        work_ns += t1 - t0;
        floor_ns += t2 - t1;
        reset();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["us"] = work_ns / n / 1000.0;
    state.counters["floor_us"] = floor_ns / n / 1000.0;
    state.counters["ratio"] = floor_ns > 0 ? work_ns / floor_ns : 0.0;
}

// The number of bytes `byte` in `text`, by memchr: the floor of any scan of a text.
inline size_t memchr_count(std::string_view text, unsigned char byte) {
    size_t n = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (const void* hit = std::memchr(p, byte, static_cast<size_t>(end - p))) {
        ++n;
        p = static_cast<const char*>(hit) + 1;
    }
    return n;
}

}  // namespace brivane::bench
