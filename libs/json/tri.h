#pragma once
// `Tri<T>`: an override that is unset, explicitly automatic (or explicitly none, as the owning
// field says), or set to a value. In JSON: key absent, null, or the value.

#include <cassert>
#include <optional>
#include <utility>

namespace brivane::json {

template <class T>
class Tri {
public:
    enum class State : unsigned char { unset, automatic, value };

    constexpr Tri() = default;
    constexpr Tri(T v) : state_(State::value), value_(std::move(v)) {}
    static constexpr Tri automatic() {
        Tri t;
        t.state_ = State::automatic;
        return t;
    }
    // The resolved form's optional value turned into an override: absent becomes automatic.
    static constexpr Tri from_optional(const std::optional<T>& v) { return v ? Tri(*v) : automatic(); }

    constexpr State state() const { return state_; }
    constexpr bool is_unset() const { return state_ == State::unset; }
    constexpr bool is_set() const { return state_ != State::unset; }
    constexpr bool is_auto() const { return state_ == State::automatic; }
    constexpr bool has_value() const { return state_ == State::value; }
    constexpr const T& value() const {
        assert(has_value());
        return value_;
    }
    constexpr T& value() {
        assert(has_value());
        return value_;
    }
    // For a set override: the value, or nothing when automatic.
    constexpr std::optional<T> as_optional() const { return has_value() ? std::optional<T>(value_) : std::nullopt; }
    constexpr void reset() { *this = Tri(); }

    friend constexpr bool operator==(const Tri& a, const Tri& b) {
        if (a.state_ != b.state_) return false;
        return a.state_ != State::value || a.value_ == b.value_;
    }

private:
    State state_ = State::unset;
    T value_{};
};

}  // namespace brivane::json
