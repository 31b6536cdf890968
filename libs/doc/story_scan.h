#pragma once
// Helpers shared by the story's sources (story.cpp, story_edit.cpp, slice.cpp): byte scans
// over text and the numbering of new identifiers. Not part of the public interface.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <limits>
#include <set>
#include <string>
#include <span>
#include <string_view>
#include <utility>

#include "doc/story.h"

namespace brivane::doc::detail {

// a + b, or the largest value when that does not fit: run spans of a story read from a file
// may add up beyond any text.
inline size_t add_clamped(size_t a, size_t b) {
    size_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<size_t>::max() : sum;
}

// Calls f(run) for every run in order, the runs' chunks in one walk.
template <class F>
void each_run(const RunList& runs, F&& f) {
    runs.chunks().for_each_span([&](std::span<const CharRun> span) {
        for (const CharRun& run : span) f(run);
    });
}

// Calls f(handle) for the handles from..to of a list of shared entries (empty ones too), a
// chunk at a time, each entry's record fetched a few entries ahead: the records lie apart.
template <class Entry, class F>
void each_handle(const SideList<Entry>& list, size_t from, size_t to, F&& f) {
    list.for_each_span(from, to, [&](std::span<const Shared<Entry>> part) {
        constexpr size_t AHEAD = 4;
        for (size_t k = 0; k < part.size() && k < AHEAD; ++k) __builtin_prefetch(part[k].get());
        for (size_t k = 0; k < part.size(); ++k) {
            if (k + AHEAD < part.size()) __builtin_prefetch(part[k + AHEAD].get());
            f(part[k]);
        }
    });
}

// The number of bytes `b` in `s`, by memchr: fast where `b` is rare.
inline size_t count_rare_byte(std::string_view s, unsigned char b) {
    size_t n = 0;
    const char* p = s.data();
    const char* const end = p + s.size();
    while (p < end) {
        const void* hit = std::memchr(p, b, static_cast<size_t>(end - p));
        if (!hit) break;
        ++n;
        p = static_cast<const char*>(hit) + 1;
    }
    return n;
}

// The number of line feeds in `s`. Counted in blocks of 240 bytes into a byte-wide counter,
// which the compiler vectorises with byte lanes (a plain std::count widens every byte to a
// 64-bit lane and runs several times slower).
inline size_t count_line_feeds(std::string_view s) {
    constexpr size_t BLOCK = 240;  // a multiple of 16 that a byte counter holds
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t n = 0;
    for (size_t i = 0; i < s.size(); i += BLOCK) {
        const size_t len = std::min(BLOCK, s.size() - i);
        unsigned char c = 0;
        for (size_t j = 0; j < len; ++j) c += p[i + j] == '\n';
        n += c;
    }
    return n;
}

// The position after the n-th line feed from `from` on (`from` itself when n is 0), or the
// text's length when there are fewer. Counts a block at a time, so long stretches of lines
// cost a vectorised count rather than a search per line.
inline size_t skip_line_feeds(std::string_view s, size_t from, size_t n) {
    constexpr size_t BLOCK = 512;
    while (n > 0 && from < s.size()) {
        const size_t len = std::min(BLOCK, s.size() - from);
        const size_t c = count_line_feeds(s.substr(from, len));
        if (c < n) {
            n -= c;
            from += len;
            continue;
        }
        while (true) {
            if (s[from++] == '\n' && --n == 0) return from;
        }
    }
    return std::min(from, s.size());
}

// The line feeds and the marks of each kind in a text, found in one pass.
struct TextCounts {
    size_t line_feeds = 0;
    std::array<size_t, 8> marks{};  // by kind, table mark first

    size_t of(char32_t mark) const { return marks[mark - TABLE_MARK]; }
    // Any anchor, cross-reference, index, object or editorial-note mark.
    bool any_listed_mark() const {
        return of(ANCHOR_MARK) + of(XREF_MARK) + of(INDEX_MARK) + of(OBJECT_MARK) + of(EDITORIAL_MARK) > 0;
    }
    TextCounts& operator+=(const TextCounts& o) {
        line_feeds += o.line_feeds;
        for (size_t k = 0; k < marks.size(); ++k) marks[k] += o.marks[k];
        return *this;
    }
};

inline TextCounts count_text(std::string_view s) {
    TextCounts c;
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b == '\n') {
            ++c.line_feeds;
        } else if (b == 0xEE && n - i >= 3 && static_cast<unsigned char>(s[i + 1]) == 0x80) {
            const auto last = static_cast<unsigned char>(s[i + 2]);
            if (last >= 0x89 && last <= 0x90) ++c.marks[last - 0x89];
            i += 2;
        }
    }
    return c;
}

// The marks of each kind only (line feeds not counted), skipping from one 0xEE byte to the
// next: fast over long stretches of text without marks.
inline TextCounts count_marks(std::string_view s) {
    TextCounts c;
    add_marks(c.marks, s.data(), s.size());
    return c;
}

// The same counts over the bytes from..to of a story's text, a chunk at a time. Chunks hold
// whole characters, so a mark is never cut between two views.
// Beyond a couple of chunks the text's own counts answer, in a walk from its root.
inline size_t count_line_feeds(const StoryText& t, size_t from, size_t to) {
    to = std::min(to, t.size());
    if (from >= to) return 0;
    if (to - from > 2 * TEXT_CHUNK) return t.chunks().feeds_before(to) - t.chunks().feeds_before(from);
    size_t n = 0;
    t.for_each_view(from, to, [&](std::string_view v) { n += count_line_feeds(v); });
    return n;
}
// Marks are counted alike: from..to on character boundaries, so that no mark is cut.
inline TextCounts count_marks(const StoryText& t, size_t from, size_t to) {
    TextCounts c;
    to = std::min(to, t.size());
    if (from >= to) return c;
    if (to - from > 2 * TEXT_CHUNK) {
        const MarkCounts upto = t.chunks().marks_before(to);
        const MarkCounts skipped = t.chunks().marks_before(from);
        for (size_t k = 0; k < c.marks.size(); ++k) c.marks[k] = upto[k] - skipped[k];
        return c;
    }
    t.for_each_view(from, to, [&](std::string_view v) { c += count_marks(v); });
    return c;
}
inline size_t count_line_feeds(const StoryText& t) { return count_line_feeds(t, 0, t.size()); }
inline TextCounts count_marks(const StoryText& t) { return count_marks(t, 0, t.size()); }
inline size_t skip_line_feeds(const StoryText& t, size_t from, size_t n) {
    if (n > 1 && from < t.size()) {
        const size_t before = t.chunks().feeds_before(from);
        return n > t.chunks().feeds() - before ? t.size() : t.chunks().after_feed(before + n);
    }
    while (n > 0 && from < t.size()) {
        const auto [items, start] = t.chunk_at(from);
        const std::string_view v(items.data() + (from - start), items.size() - (from - start));
        const size_t c = count_line_feeds(v);
        if (c < n) {
            n -= c;
            from += v.size();
            continue;
        }
        return from + skip_line_feeds(v, 0, n);
    }
    return std::min(from, t.size());
}

// A new text anchor with this id, named "Anchor" and its counter (the id's lowest 24 bits).
TextAnchor new_anchor(uint64_t id);

// The side-list tests of the story check, given the marks of its text counted in one scan.
std::expected<void, std::string> check_mark_lists(const Story& s, const TextCounts& marks);

// One above the largest of `ids` (1 when there are none); when the largest is the last 64-bit
// value, the smallest positive number none of them uses.
template <class Ids>
uint64_t one_above(const Ids& ids) {
    uint64_t largest = 0;
    for (uint64_t id : ids) largest = std::max(largest, id);
    if (largest != std::numeric_limits<uint64_t>::max()) return largest + 1;
    const std::set<uint64_t> used(ids.begin(), ids.end());
    uint64_t candidate = 1;
    for (uint64_t id : used) {
        if (id < candidate) continue;
        if (id != candidate) break;
        ++candidate;
    }
    return candidate;
}

}  // namespace brivane::doc::detail
