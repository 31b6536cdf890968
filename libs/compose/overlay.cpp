/*
 * Turns a paragraph's nested styles and GREP styles into byte ranges of the whole text. Nested
 * styles share one cursor: each begins where the one before it ended, and its end is found by
 * counting the occurrences that `is_occurrence` accepts. GREP searches see only the paragraph and
 * their matches are shifted back. GREP ranges come last, so a reader that lets the last one win
 * prefers them.
 */
#include "compose/overlay.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "compose/regex.h"
#include "compose/shape.h"
#include "json/utf8.h"

namespace brivane::compose {

namespace {

using Kind = doc::NestedUntil::Kind;

struct Char {
    std::size_t at;
    std::size_t end;
    char32_t ch;
};

// Judges `chars[i]` within the stretch left for one nested style, so neighbours before that
// stretch are not seen.
bool is_occurrence(const doc::NestedUntil& until, std::span<const Char> chars, std::size_t i) {
    char32_t c = chars[i].ch;
    switch (until.kind) {
        case Kind::Sentences:
            return (c == U'.' || c == U'!' || c == U'?') &&
                   (i + 1 == chars.size() || json::utf8::is_white_space(chars[i + 1].ch));
        case Kind::Words:
            // A word counts at the white space that closes it. In "one  two" the first space
            // counts and the second does not, nor does a space that opens the stretch.
            return json::utf8::is_white_space(c) && i > 0 && !json::utf8::is_white_space(chars[i - 1].ch);
        case Kind::Characters: return c != U'\n';
        case Kind::Letters:
            return (c < 0x80 && std::isalpha(int(c))) || (c > 0xA9 && u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC));
        case Kind::Digits:
            return (c >= U'0' && c <= U'9') ||
                   (c > 0xB1 && u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE);
        case Kind::Tab: return c == U'\t';
        case Kind::ForcedLineBreak: return c == 0x2028;
        case Kind::EmSpace: return c == 0x2003;
        case Kind::EnSpace: return c == 0x2002;
        case Kind::Chars: {
            for (std::size_t i = 0; i < until.chars.size();)
                if (json::utf8::next_or_replacement(until.chars, i) == c) return true;
            return false;
        }
    }
    return false;
}

}  // namespace

std::vector<Overlay> overlays(std::string_view text, std::size_t start, std::size_t end,
                              std::span<const doc::NestedStyle> nested, std::span<const doc::GrepStyle> grep) {
    if (start > end || end > text.size() || json::utf8::char_start(text, start) != start ||
        json::utf8::char_start(text, end) != end)
        throw shape::BoundaryError(fmt::format("paragraph {}..{} is off the character boundaries of the text", start, end));
    std::size_t stop = end;
    while (stop > start && text[stop - 1] == '\n') --stop;

    std::vector<Overlay> out;
    std::vector<Char> chars;
    std::size_t p = start;
    for (const doc::NestedStyle& style : nested) {
        if (p >= stop) break;
        chars.clear();
        for (std::size_t i = p; i < stop;) {
            std::size_t at = i;
            char32_t c = json::utf8::next_or_replacement(text, i);
            chars.push_back({at, i, c});
        }
        std::uint32_t needed = std::max<std::uint32_t>(style.count, 1);
        std::uint32_t seen = 0;
        // With too few occurrences the style runs to the paragraph's end, which leaves nothing for
        // the styles after it.
        std::size_t style_end = stop;
        for (std::size_t i = 0; i < chars.size(); ++i) {
            if (!is_occurrence(style.until, chars, i) || ++seen < needed) continue;
            // For "Note: x" and one ":", `through` gives [0, 5) and the next style starts at 5;
            // otherwise it is [0, 4) and the next starts on the colon.
            style_end = style.through ? chars[i].end : chars[i].at;
            break;
        }
        // A style without a name formats nothing but still uses up its stretch.
        if (p < style_end && !style.style.empty()) out.push_back({p, style_end, style.style});
        p = style_end;
    }

    std::string_view para = text.substr(start, stop - start);
    for (const doc::GrepStyle& g : grep) {
        if (g.style.empty() || g.pattern.empty()) continue;
        auto pattern = regex::cached(g.pattern);
        if (!pattern) continue;
        pattern->for_each(para, [&](regex::Match m) {
            if (m.end > m.start) out.push_back({start + m.start, start + m.end, g.style});
            return true;
        });
    }
    return out;
}

}  // namespace brivane::compose
