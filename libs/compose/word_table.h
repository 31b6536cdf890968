#pragma once
// A table of words and what is kept for each (a word's glyphs, its hyphenation points): an
// open-addressing index over one block of memory in which each word's values are followed by its
// text, so that a lookup touches two places and a hit reads its values in one piece. Words or value
// lists too long for a slot are not kept; their callers work them out whenever they are met.
// Not synchronised: callers lock.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace brivane::compose {

template <class T>
class WordTable {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    static std::size_t hash(std::string_view word) noexcept { return std::hash<std::string_view>{}(word); }

    // The values kept for `word`, whose hash is `h`.
    std::optional<std::span<const T>> find(std::string_view word, std::size_t h) const {
        if (slots_.empty()) return std::nullopt;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.bytes == 0) return std::nullopt;
            if (s.hash == h && s.bytes == word.size() && std::memcmp(text_of(s), word.data(), word.size()) == 0)
                return std::span<const T>(store_.data() + s.at, s.values);
        }
    }

    // Keeps `values` for `word` unless it is kept already.
    void insert(std::string_view word, std::size_t h, std::span<const T> values) {
        if (word.empty() || word.size() > UINT16_MAX || values.size() > UINT16_MAX || find(word, h)) return;
        const std::size_t units = values.size() + (word.size() + sizeof(T) - 1) / sizeof(T);
        if (store_.size() + units > UINT32_MAX) return;
        if ((count_ + 1) * 2 > slots_.size()) grow();
        const Slot slot{h, static_cast<std::uint32_t>(store_.size()), static_cast<std::uint16_t>(values.size()),
                        static_cast<std::uint16_t>(word.size())};
        store_.insert(store_.end(), values.begin(), values.end());
        store_.resize(store_.size() + units - values.size());
        std::memcpy(reinterpret_cast<char*>(store_.data() + slot.at + slot.values), word.data(), word.size());
        place(slot);
        ++count_;
    }

    std::size_t size() const { return count_; }

    void clear() {
        slots_.clear();
        store_.clear();
        count_ = 0;
    }

private:
    struct Slot {
        std::size_t hash = 0;
        std::uint32_t at = 0;      // the first value in the store
        std::uint16_t values = 0;  // the word's text follows its values
        std::uint16_t bytes = 0;   // 0: an empty slot
    };

    const char* text_of(const Slot& s) const { return reinterpret_cast<const char*>(store_.data() + s.at + s.values); }

    void place(const Slot& slot) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = slot.hash & mask;
        while (slots_[i].bytes != 0) i = (i + 1) & mask;
        slots_[i] = slot;
    }

    void grow() {
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(std::max<std::size_t>(64, slots_.size() * 2)));
        for (const Slot& s : old)
            if (s.bytes != 0) place(s);
    }

    std::vector<Slot> slots_;  // a power of two in size, at most half full
    std::vector<T> store_;
    std::size_t count_ = 0;
};

}  // namespace brivane::compose
