#pragma once
// `Cow<T>`: a value kept behind a shared, immutable handle. Copying shares the handle, so a
// large record that many holders carry unchanged (the attribute overrides of thousands of
// paragraphs and runs) costs one pointer per holder, and nothing at all while it is empty: an
// empty handle stands for the default-constructed value. `mut()` gives write access, copying
// the value first when another holder has it. It behaves as a value: equality compares the
// values, never the handles.

#include <atomic>
#include <memory>
#include <utility>

#include "json/fields.h"
#include "json/value.h"

namespace brivane::doc {

template <class T>
class Cow {
public:
    Cow() = default;
    Cow(T value) { assign(std::move(value)); }

    const T& get() const { return p_ ? *p_ : empty_value(); }
    operator const T&() const { return get(); }
    const T& operator*() const { return get(); }
    const T* operator->() const { return &get(); }

    // True when the handle holds nothing, that is the value is the default one (a value
    // assigned equal to the default also leaves the handle empty).
    bool is_default() const { return !p_; }

    // Write access; copies the value first when another holder has it.
    T& mut() {
        if (!p_) {
            p_ = std::make_shared<T>();
        } else if (p_.use_count() != 1) {
            p_ = std::make_shared<T>(std::as_const(*p_));
        } else {
            std::atomic_thread_fence(std::memory_order_acquire);  // see make_mut in doc/shared.h
        }
        return *p_;
    }

    void assign(T value) {
        if (value == empty_value()) p_.reset();
        else p_ = std::make_shared<T>(std::move(value));
    }
    void reset() { p_.reset(); }

    // Two empty handles are equal without a look at the value (the default holds no NaN).
    friend bool operator==(const Cow& a, const Cow& b) {
        if (!a.p_ && !b.p_) return true;
        return a.get() == b.get();
    }
    friend bool operator==(const Cow& a, const T& b) { return a.get() == b; }

private:
    static const T& empty_value() {
        static const T value{};
        return value;
    }

    std::shared_ptr<T> p_;
};

}  // namespace brivane::doc

namespace brivane::json {

class Sink;

// The JSON form is the value's own; a value read equal to the default keeps the handle empty.
template <class T>
struct Codec<doc::Cow<T>> {
    static Status read(const Value& v, doc::Cow<T>& out, ReadMode m) {
        T value{};
        if (auto st = Codec<T>::read(v, value, m); !st) return st;
        out.assign(std::move(value));
        return {};
    }
    static void write(const doc::Cow<T>& v, Sink& s) { Codec<T>::write(v.get(), s); }
};

}  // namespace brivane::json
