#pragma once
// A memo from words to what was worked out for them (their shaped glyphs, their hyphenation
// points), shared by the threads that prepare paragraphs at once. Looking a word up takes no lock
// and writes no shared memory, so threads reading the same common words never wait on each other
// nor pass a counter's cache line back and forth; adding a word locks out other writers only.
// Words are never removed: an owner empties a memo by replacing it, and a reader keeps the memo
// it read from alive for as long as it uses the values. The memo counts the bytes it holds, so
// that its owner bounds it in memory rather than in words.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compose/brief_lock.h"

namespace brivane::compose {

// Words longer than this (in bytes) are worked out each time they are met, never kept: long words
// are rare and seldom met again, and a word being typed would otherwise be kept anew at every
// keystroke (a run without spaces, as Japanese is written, is one word however long).
inline constexpr std::size_t MEMO_WORD_BYTES = 64;

inline bool memo_keeps(std::string_view word) { return word.size() <= MEMO_WORD_BYTES; }

template <class V>
class WordMemo {
public:
    WordMemo() { grow(MIN_SLOTS); }
    WordMemo(const WordMemo&) = delete;
    WordMemo& operator=(const WordMemo&) = delete;

    // The value kept for `word`, or null; it lives as long as the memo. A word another thread is
    // adding at the same moment may not be seen yet.
    const V* find(std::string_view word) const {
        return find_in(*slots_.load(std::memory_order_acquire), word, hash(word));
    }

    // `find` of every word at once, into `found` (as long as `words`): their slots and records
    // are fetched from memory side by side rather than each after the last.
    void find_all(std::span<const std::string_view> words, std::span<const V*> found) const {
        const Slots& slots = *slots_.load(std::memory_order_acquire);
        const std::size_t mask = slots.size - 1;
        std::vector<std::size_t> hashes(words.size());
        for (std::size_t i = 0; i < words.size(); ++i) {
            hashes[i] = hash(words[i]);
            __builtin_prefetch(&slots.at[hashes[i] & mask]);
        }
        for (std::size_t i = 0; i < words.size(); ++i)
            if (const Node* n = slots.at[hashes[i] & mask].load(std::memory_order_acquire)) __builtin_prefetch(n);
        for (std::size_t i = 0; i < words.size(); ++i) found[i] = find_in(slots, words[i], hashes[i]);
    }

    // Keeps `value` for `word` unless one is kept already; the value kept.
    const V& insert(std::string_view word, V value) {
        const std::size_t h = hash(word);
        std::lock_guard lock(write_);
        return insert_locked(word, h, std::move(value));
    }

    // Calls `adding(insert)` with the lock taken once, where `insert(word, value)` does what
    // `insert` does: a paragraph's new words are many, and threads adding theirs at once would
    // otherwise hand the lock back and forth word by word. `adding` only adds words.
    template <class F>
    void insert_all(F&& adding) {
        std::lock_guard lock(write_);
        adding([this](std::string_view word, V value) -> const V& {
            return insert_locked(word, hash(word), std::move(value));
        });
    }

    std::size_t size() const { return size_.load(std::memory_order_relaxed); }

    // The bytes the memo holds: its words with their values, and its slots (the current ones and
    // those kept for readers).
    std::size_t bytes() const { return bytes_.load(std::memory_order_relaxed); }

    // The bytes of the slots that adding `more` words would make.
    std::size_t slot_bytes_for(std::size_t more) const {
        const std::size_t now = slots_.load(std::memory_order_acquire)->size;
        std::size_t n = now, bytes = 0;
        while ((size() + more) * 2 > n) {
            n *= 2;
            bytes += sizeof(Slots) + n * sizeof(std::atomic<const Node*>);
        }
        return bytes;
    }

    // The bytes `insert` would add for a word of `word_size` bytes with `value`, slots aside.
    static std::size_t bytes_of(std::size_t word_size, const V& value) {
        // A string longer than its inline buffer (15 bytes) holds its bytes and a terminator on
        // the heap.
        const std::size_t text = word_size < 16 ? 0 : word_size + 1;
        std::size_t held = 0;
        if constexpr (requires { value.capacity(); }) held = value.capacity() * sizeof(typename V::value_type);
        return sizeof(Node) + text + held;
    }

private:
    static constexpr std::size_t MIN_SLOTS = 64;

    struct Node {
        std::size_t hash;
        std::string word;
        V value;
    };
    // Open addressing over a power-of-two number of slots; a slot, once filled, never changes.
    struct Slots {
        explicit Slots(std::size_t n) : size(n), at(std::make_unique<std::atomic<const Node*>[]>(n)) {
            for (std::size_t i = 0; i < n; ++i) at[i].store(nullptr, std::memory_order_relaxed);
        }
        std::size_t size;
        std::unique_ptr<std::atomic<const Node*>[]> at;
    };

    // Words are short: their bytes are taken eight at a time and mixed by multiplication, which
    // costs less than the library's string hash and spreads them as well over the slots.
    static std::size_t hash(std::string_view word) {
        const auto mix = [](std::uint64_t x) {
            x ^= x >> 30;
            x *= 0xBF58476D1CE4E5B9ull;
            x ^= x >> 27;
            x *= 0x94D049BB133111EBull;
            return x ^ (x >> 31);
        };
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ word.size();
        std::size_t i = 0;
        for (; i + 8 <= word.size(); i += 8) {
            std::uint64_t v;
            std::memcpy(&v, word.data() + i, 8);
            h = mix(h ^ v);
        }
        if (i < word.size()) {
            std::uint64_t v = 0;
            std::memcpy(&v, word.data() + i, word.size() - i);
            h = mix(h ^ v);
        }
        return std::size_t(h);
    }

    static const V* find_in(const Slots& slots, std::string_view word, std::size_t h) {
        const std::size_t mask = slots.size - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            const Node* n = slots.at[i].load(std::memory_order_acquire);
            if (!n) return nullptr;
            if (n->hash == h && n->word == word) return &n->value;
        }
    }

    static std::size_t node_bytes(const Node& node) { return bytes_of(node.word.size(), node.value); }

    // `insert` with `write_` held and the word's hash `h`.
    const V& insert_locked(std::string_view word, std::size_t h, V&& value) {
        const Slots* slots = slots_.load(std::memory_order_relaxed);
        if (const V* kept = find_in(*slots, word, h)) return *kept;
        // At most half the slots full, so that a search always meets an empty one.
        if ((nodes_.size() + 1) * 2 > slots->size) slots = grow(slots->size * 2);
        const Node& node = nodes_.emplace_back(h, std::string(word), std::move(value));
        place(*slots, &node);
        size_.store(nodes_.size(), std::memory_order_relaxed);
        bytes_.fetch_add(node_bytes(node), std::memory_order_relaxed);
        return node.value;
    }

    static void place(const Slots& slots, const Node* node) {
        const std::size_t mask = slots.size - 1;
        std::size_t i = node->hash & mask;
        while (slots.at[i].load(std::memory_order_relaxed)) i = (i + 1) & mask;
        slots.at[i].store(node, std::memory_order_release);
    }

    // Slots for every word so far, made the current ones. The older slots stay until the memo
    // goes: a reader may still be searching them.
    const Slots* grow(std::size_t n) {
        const Slots* slots = tables_.emplace_back(std::make_unique<Slots>(n)).get();
        bytes_.fetch_add(sizeof(Slots) + n * sizeof(std::atomic<const Node*>), std::memory_order_relaxed);
        for (const Node& node : nodes_) place(*slots, &node);
        slots_.store(slots, std::memory_order_release);
        return slots;
    }

    std::atomic<const Slots*> slots_{nullptr};
    BriefLock write_;
    std::deque<Node> nodes_;  // never moved: the slots point at them
    std::vector<std::unique_ptr<Slots>> tables_;
    std::atomic<std::size_t> size_{0};
    std::atomic<std::size_t> bytes_{0};
};

}  // namespace brivane::compose
