#pragma once
// A counting allocator for the benchmarks that report their peak heap: every form of new and
// delete goes through malloc and free and adds to HEAP, the bytes on the heap now, and PEAK, the
// most HEAP has held. It defines the global operators, so exactly one file of a benchmark program
// includes it. To measure: store HEAP's value in PEAK, run, and take PEAK minus that value.
// Counting costs every allocation an atomic operation on one line all threads share: a benchmark
// that times many threads turns COUNTING off for its timed runs and measures the heap in a run of
// its own (HEAP then no longer holds the heap's size, but its changes while counting still do).

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long long> HEAP{0};
std::atomic<long long> PEAK{0};
std::atomic<bool> COUNTING{true};

void note(void* p) {
    if (!COUNTING.load(std::memory_order_relaxed)) return;
    const auto size = static_cast<long long>(malloc_usable_size(p));
    const long long now = HEAP.fetch_add(size) + size;
    long long peak = PEAK.load();
    while (now > peak && !PEAK.compare_exchange_weak(peak, now)) {
    }
}

void* counted(std::size_t n, std::size_t align = 0) noexcept {
    void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (n + align - 1) / align * align)
                                                : std::malloc(n ? n : 1);
    if (p) note(p);
    return p;
}

void* counted_or_throw(std::size_t n, std::size_t align = 0) {
    void* p = counted(n, align);
    if (!p) throw std::bad_alloc();
    return p;
}

void uncounted(void* p) noexcept {
    if (!p) return;
    if (COUNTING.load(std::memory_order_relaxed)) HEAP.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return counted_or_throw(n); }
void* operator new[](std::size_t n) { return counted_or_throw(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new(std::size_t n, std::align_val_t a) { return counted_or_throw(n, std::size_t(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted_or_throw(n, std::size_t(a)); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { uncounted(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { uncounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }
