// The helpers the text commands share, and the offsets and caret steps over a text.

#include <algorithm>
#include <memory>

#include "compose/cache.h"
#include "compose/story.h"
#include "doc/story.h"
#include "doc/text.h"
#include "engine/cmd/text_common.h"
#include "engine/session.h"

namespace brivane::engine::cmd::text {

char32_t char_at(std::string_view text, std::size_t pos) {
    std::size_t i = pos;
    return u8::next(text, i);
}

char32_t char_before(std::string_view text, std::size_t pos) { return char_at(text, prev_char(text, pos)); }

// Four bytes are enough for the longest UTF-8 character, so the whole text is not copied.
char32_t char_at(const doc::StoryText& text, std::size_t pos) { return char_at(std::string_view(text.substr(pos, 4)), 0); }
char32_t char_before(const doc::StoryText& text, std::size_t pos) { return char_at(text, prev_char(text, pos)); }

// Callers hold the returned pointer for as long as they use lines or cells inside the composition,
// as `move_caret` does. Without a cache each call composes the story again.
std::shared_ptr<const compose::ComposedStory> composed(const Session& session, const doc::Document& d,
                                                       doc::StoryId story) {
    const compose::Cache* cache = session.cache ? session.cache->shared_cache() : nullptr;
    if (cache) return cache->get(d, story);
    return std::make_shared<const compose::ComposedStory>(compose::compose_story(d, story));
}

EngineError no_such_story(doc::StoryId story) {
    return EngineError::from(doc::DocError(doc::DocError::NoSuchStory{story}));
}

// With runs 0 to 3 and 3 to 7, position 3 gives the first run because it is tested first, and
// position 0 gives it through the first condition. An empty run meets neither condition, so a
// story with just that run is answered by `last`.
const doc::CharFormat& format_before(const doc::Story& story, std::size_t pos) {
    const doc::CharFormat* last = nullptr;
    for (const doc::RunSpan run : story.runs()) {
        last = run.format;
        if ((run.start <= pos && pos < run.end) || (run.end == pos && run.start < pos)) return *run.format;
    }
    return last ? *last : doc::NO_FORMAT();
}

const doc::ParaFormat& para_format_at(const doc::Story& story, std::size_t pos) {
    // Static, so that the returned reference outlives the call.
    static const doc::ParaFormat fallback;
    const std::size_t i = story.para_at(pos);
    return i < story.paras.size() ? story.paras[i] : fallback;
}

json::Value one_attr(std::string_view key, json::Value value) {
    json::Value out = json::Value::object();
    out[std::string(key)] = std::move(value);
    return out;
}

// The minimum is taken in 64 bits before narrowing, so a huge stored offset cannot wrap to a small
// one. In "aé", three bytes long, offset 2 lies inside "é" and gives 1, while offset 9 gives 3.
std::size_t limit_offset(std::string_view text, std::uint64_t pos) {
    return doc::snap_position(text, static_cast<std::size_t>(std::min<std::uint64_t>(pos, text.size())));
}

std::size_t limit_offset(const doc::StoryText& text, std::uint64_t pos) {
    return doc::snap_position(text, static_cast<std::size_t>(std::min<std::uint64_t>(pos, text.size())));
}

std::size_t next_char(const doc::StoryText& text, std::size_t pos) {
    if (pos >= text.size()) return text.size();
    const std::string piece = text.substr(pos, 4);  // a character is at most four bytes
    std::size_t i = 0;
    u8::next(piece, i);
    return pos + i;
}

std::size_t prev_char(const doc::StoryText& text, std::size_t pos) {
    if (pos == 0) return 0;
    // One byte back lands on the last byte of the previous character, and snapping then finds its
    // first byte. A position past the end steps back from the end.
    return doc::snap_position(text, std::min(pos, text.size()) - 1);
}

// A word walk reads the text around the position, a window twice as long each time the walk
// runs into the window's end; windows end on character boundaries.
constexpr std::size_t WORD_WINDOW = 256;

std::size_t next_word(const doc::StoryText& text, std::size_t pos) {
    const std::size_t from = std::min(pos, text.size());
    for (std::size_t n = WORD_WINDOW;; n *= 2) {
        // Comparing `n` with what is left avoids computing a position beyond the text.
        const std::size_t to = n >= text.size() - from ? text.size() : doc::snap_position(text, from + n);
        const std::string window = text.substr(from, to - from);
        const std::size_t i = next_word(std::string_view(window), 0);
        // A walk that stops inside the window has found the word's end; one that reaches the
        // window's end may have cut the word, unless the text ends there too. For a 300-letter
        // word the first window gives 256, so the second takes the whole text and gives 300.
        if (i < window.size() || to == text.size()) return from + i;
    }
}

std::size_t prev_word(const doc::StoryText& text, std::size_t pos) {
    const std::size_t to = std::min(pos, text.size());
    for (std::size_t n = WORD_WINDOW;; n *= 2) {
        // Tested before subtracting, because `to - n` is unsigned and would wrap.
        const std::size_t from = n >= to ? 0 : doc::snap_position(text, to - n);
        const std::string window = text.substr(from, to - from);
        const std::size_t i = prev_word(std::string_view(window), window.size());
        // Offset 0 in the window may be the middle of a word, so it counts only when the window
        // starts the text. From the end of a 300-letter word the first window starts at 44 and
        // gives 0, so a longer one is read.
        if (i > 0 || from == 0) return from + i;
    }
}

std::size_t next_char(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return text.size();
    std::size_t i = pos;
    u8::next(text, i);
    return i;
}

std::size_t prev_char(std::string_view text, std::size_t pos) {
    if (pos == 0) return 0;
    return u8::char_start(text, std::min(pos, text.size()) - 1);
}

// Skips what is not a word, then the word itself: in "a, bc" position 1 goes over ", " to 3 and
// ends at 5. From inside a word it stops at that word's end.
std::size_t next_word(std::string_view text, std::size_t pos) {
    std::size_t i = std::min(pos, text.size());
    while (i < text.size() && !doc::text::is_word_char(char_at(text, i))) i = next_char(text, i);
    while (i < text.size() && doc::text::is_word_char(char_at(text, i))) i = next_char(text, i);
    return i;
}

// The mirror of `next_word`: in "a, bc" position 3 goes back over ", " to 1 and then to 0. The
// test `i > 0` comes first because `char_before` needs a character before the position.
std::size_t prev_word(std::string_view text, std::size_t pos) {
    std::size_t i = std::min(pos, text.size());
    while (i > 0 && !doc::text::is_word_char(char_before(text, i))) i = prev_char(text, i);
    while (i > 0 && doc::text::is_word_char(char_before(text, i))) i = prev_char(text, i);
    return i;
}

}  // namespace brivane::engine::cmd::text
