#pragma once
// Shared parts with copy-on-write.
//
// A document's large parts (spreads, stories, assets, style sheets, items) are held through
// `Shared<T>`, a reference-counted handle with atomic counts, so that copying a document copies
// only handles and two snapshots share every part neither has changed. `make_mut` gives write
// access to a part: in place when this handle is its only holder, otherwise after replacing the
// handle with one to a private copy, so a part that another snapshot holds is never changed.
// Model parts are never held through weak pointers, which would defeat the only-holder test.

#include <atomic>
#include <memory>
#include <utility>

namespace brivane::doc {

template <class T>
using Shared = std::shared_ptr<T>;

template <class T, class... Args>
Shared<T> make_shared_part(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
}

// Write access to the part behind `part`, copying it first when another holder has it. An
// empty handle gets a default part. Its copy is the part's whole member-wise copy, large code for
// a big record: such a part's header declares `extern template T& make_mut<T>(Shared<T>&);`
// after the type, and the type's own source file instantiates it once (as Item and Story do).
template <class T>
T& make_mut(Shared<T>& part) {
    if (!part) {
        part = std::make_shared<T>();
    } else if (part.use_count() != 1) {
        part = std::make_shared<T>(std::as_const(*part));
    } else {
        // Another holder that let go on another thread finished with the part before its count
        // dropped; see its accesses before writing.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *part;
}

// True when the two handles hold the same part (no copy was made between them).
template <class T>
bool same_part(const Shared<T>& a, const Shared<T>& b) {
    return a.get() == b.get();
}

}  // namespace brivane::doc
