#pragma once
// Finding styles by name and walking based-on chains.
//
// Names are compared byte for byte (case-sensitive, no trimming), and the first style of a
// list with the name wins. A chain is bounded however the styles are linked: it stops at a
// missing parent, before a style that would come a second time, and at MAX_CHAIN styles, so a
// loop or an endless line of `basedOn` names read from a file costs bounded work.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace brivane::doc {

// The first style of `list` named `name`, or null.
template <class S>
const S* find_named(std::span<const S> list, std::string_view name) {
    if (name.empty()) {
        for (const S& s : list)
            if (s.name.empty()) return &s;
        return nullptr;
    }
    // Names of one sheet tend to share their beginnings ("Heading 1", "Heading 2"): the length
    // and the last byte turn most of them away before the whole names are compared.
    const char last = name.back();
    for (const S& s : list) {
        const std::string& n = s.name;
        if (n.size() == name.size() && n.back() == last && std::memcmp(n.data(), name.data(), name.size()) == 0)
            return &s;
    }
    return nullptr;
}

inline constexpr std::size_t MAX_CHAIN = 32;

// The styles of a based-on chain, root first and the named style last; refers to the styles of
// one list, copies nothing.
template <class S>
class StyleChain {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const S& operator[](std::size_t i) const { return *items_[i]; }
    const S& front() const { return *items_[0]; }
    const S& back() const { return *items_[size_ - 1]; }

    class iterator {
    public:
        using value_type = S;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        explicit iterator(const S* const* p) : p_(p) {}
        const S& operator*() const { return **p_; }
        const S* operator->() const { return *p_; }
        iterator& operator++() {
            ++p_;
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++p_;
            return old;
        }
        bool operator==(const iterator&) const = default;

    private:
        const S* const* p_ = nullptr;
    };
    iterator begin() const { return iterator(items_.data()); }
    iterator end() const { return iterator(items_.data() + size_); }

    // The chain of the style named `name` in `list`: that style and its ancestors by `basedOn`,
    // at most MAX_CHAIN in all, root first.
    static StyleChain walk(std::span<const S> list, std::string_view name) {
        StyleChain chain;
        const S* s = find_named(list, name);
        while (s) {
            // Every member was found by name, and a name always finds the same first style, so a
            // repeated style is a repeated pointer.
            if (std::find(chain.items_.begin(), chain.items_.begin() + chain.size_, s) !=
                chain.items_.begin() + chain.size_)
                break;
            chain.items_[chain.size_++] = s;
            if (!s->basedOn || chain.size_ == MAX_CHAIN) break;
            s = find_named(list, *s->basedOn);
        }
        std::reverse(chain.items_.begin(), chain.items_.begin() + chain.size_);
        return chain;
    }

private:
    std::array<const S*, MAX_CHAIN> items_{};
    std::size_t size_ = 0;
};

}  // namespace brivane::doc
