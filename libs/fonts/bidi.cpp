#include "fonts/bidi.h"

#include "json/utf8.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <memory>

namespace brivane::fonts {

namespace {

namespace utf8 = json::utf8;

// One character of the text: where its bytes start and, in the slow path, its UTF-16 position.
struct Char {
    char32_t cp;
    std::size_t byte;
};

bool is_real_script(UScriptCode s) { return s != USCRIPT_COMMON && s != USCRIPT_INHERITED && s != USCRIPT_UNKNOWN; }

UScriptCode script_of(char32_t c) {
    if (c < 0x80) return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') ? USCRIPT_LATIN : USCRIPT_COMMON;
    UErrorCode err = U_ZERO_ERROR;
    UScriptCode s = uscript_getScript(UChar32(c), &err);
    return U_FAILURE(err) ? USCRIPT_UNKNOWN : s;
}

Tag name_tag(UScriptCode s) {
    const char* name = uscript_getShortName(s);
    if (!name || std::char_traits<char>::length(name) != 4) return Tag("Zzzz");
    return Tag::from_u32(std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
                         std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3])));
}

// ISO 15924 codes of ICU's script values, looked up once.
Tag tag_of(UScriptCode s) {
    static const std::vector<Tag> TAGS = [] {
        std::vector<Tag> tags(USCRIPT_CODE_LIMIT);
        for (int i = 0; i < USCRIPT_CODE_LIMIT; ++i) tags[std::size_t(i)] = name_tag(UScriptCode(i));
        return tags;
    }();
    return s >= 0 && s < USCRIPT_CODE_LIMIT ? TAGS[std::size_t(s)] : name_tag(s);
}

// Whether a character asks for the bidirectional algorithm: a right-to-left letter, an Arabic
// number, or an embedding, override or isolate control.
bool needs_bidi(char32_t c) {
    switch (u_charDirection(UChar32(c))) {
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
        case U_ARABIC_NUMBER:
        case U_LEFT_TO_RIGHT_EMBEDDING:
        case U_LEFT_TO_RIGHT_OVERRIDE:
        case U_RIGHT_TO_LEFT_EMBEDDING:
        case U_RIGHT_TO_LEFT_OVERRIDE:
        case U_POP_DIRECTIONAL_FORMAT:
        case U_LEFT_TO_RIGHT_ISOLATE:
        case U_RIGHT_TO_LEFT_ISOLATE:
        case U_FIRST_STRONG_ISOLATE:
        case U_POP_DIRECTIONAL_ISOLATE: return true;
        default: return false;
    }
}

bool removed_by_x9(char32_t c) {
    if (c < 0x80) return c <= 0x08 || (c >= 0x0E && c <= 0x1B) || c == 0x7F;  // the ASCII boundary neutrals
    switch (u_charDirection(UChar32(c))) {
        case U_LEFT_TO_RIGHT_EMBEDDING:
        case U_LEFT_TO_RIGHT_OVERRIDE:
        case U_RIGHT_TO_LEFT_EMBEDDING:
        case U_RIGHT_TO_LEFT_OVERRIDE:
        case U_POP_DIRECTIONAL_FORMAT:
        case U_BOUNDARY_NEUTRAL: return true;
        default: return false;
    }
}

// The characters of bidirectional class B.
bool is_paragraph_separator(char32_t c) {
    return c == 0x0A || c == 0x0D || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2029;
}

// White space, segment and paragraph separators differ from other neutrals only in the line rule
// L1, which is left out here; ICU applies it while resolving levels, so they are reported as
// other neutrals. Paragraphs are split before ICU sees them.
UCharDirection U_CALLCONV without_line_rule(const void*, UChar32 c) {
    UCharDirection d = u_charDirection(c);
    if (d == U_WHITE_SPACE_NEUTRAL || d == U_SEGMENT_SEPARATOR || d == U_BLOCK_SEPARATOR) return U_OTHER_NEUTRAL;
    return U_BIDI_CLASS_DEFAULT;
}

struct UBiDiCloser {
    void operator()(UBiDi* b) const { ubidi_close(b); }
};

// Engines kept per thread: one plain, one with separators reported as other neutrals.
UBiDi* bidi_engine(bool without_l1) {
    thread_local std::unique_ptr<UBiDi, UBiDiCloser> plain(ubidi_open());
    thread_local std::unique_ptr<UBiDi, UBiDiCloser> neutral = [] {
        std::unique_ptr<UBiDi, UBiDiCloser> b(ubidi_open());
        UErrorCode err = U_ZERO_ERROR;
        UBiDiClassCallback* old_fn = nullptr;
        const void* old_ctx = nullptr;
        ubidi_setClassCallback(b.get(), without_line_rule, nullptr, &old_fn, &old_ctx, &err);
        return b;
    }();
    return without_l1 ? neutral.get() : plain.get();
}

// Whether the line rule L1 would change a level of the paragraph: it resets segment separators,
// the paragraph separator, and the white space, isolate controls and removed characters before
// them or at the end. Without any, ICU's plain levels are the levels without L1 (and cheaper).
bool line_rule_applies(const std::vector<Char>& chars, std::size_t start, std::size_t end) {
    for (std::size_t i = start; i < end; ++i)
        if (chars[i].cp == 0x09 || chars[i].cp == 0x0B || chars[i].cp == 0x1F) return true;
    switch (u_charDirection(UChar32(chars[end - 1].cp))) {
        case U_WHITE_SPACE_NEUTRAL:
        case U_BLOCK_SEPARATOR:
        case U_SEGMENT_SEPARATOR:
        case U_LEFT_TO_RIGHT_ISOLATE:
        case U_RIGHT_TO_LEFT_ISOLATE:
        case U_FIRST_STRONG_ISOLATE:
        case U_POP_DIRECTIONAL_ISOLATE:
        case U_BOUNDARY_NEUTRAL:
        case U_LEFT_TO_RIGHT_EMBEDDING:
        case U_LEFT_TO_RIGHT_OVERRIDE:
        case U_RIGHT_TO_LEFT_EMBEDDING:
        case U_RIGHT_TO_LEFT_OVERRIDE:
        case U_POP_DIRECTIONAL_FORMAT: return true;
        default: return false;
    }
}

// The level of each character, by paragraph.
std::vector<UBiDiLevel> levels_of(const std::vector<Char>& chars) {
    std::vector<UChar> units;
    std::vector<std::size_t> first_unit;  // per character
    units.reserve(chars.size());
    first_unit.reserve(chars.size());
    for (const Char& ch : chars) {
        first_unit.push_back(units.size());
        if (ch.cp < 0x10000) {
            units.push_back(UChar(ch.cp));
        } else {
            units.push_back(UChar(0xD7C0 + (ch.cp >> 10)));
            units.push_back(UChar(0xDC00 | (ch.cp & 0x3FF)));
        }
    }
    std::vector<UBiDiLevel> levels(chars.size(), 0);
    std::size_t start = 0;
    while (start < chars.size()) {
        std::size_t end = start;
        while (end < chars.size() && !is_paragraph_separator(chars[end].cp)) ++end;
        if (end < chars.size()) ++end;  // the separator ends its paragraph
        std::size_t u0 = first_unit[start];
        std::size_t u1 = end < chars.size() ? first_unit[end] : units.size();
        UErrorCode err = U_ZERO_ERROR;
        UBiDi* bidi = bidi_engine(line_rule_applies(chars, start, end));
        ubidi_setPara(bidi, units.data() + u0, std::int32_t(u1 - u0), UBIDI_DEFAULT_LTR, nullptr, &err);
        const UBiDiLevel* unit_levels = U_SUCCESS(err) ? ubidi_getLevels(bidi, &err) : nullptr;
        UBiDiLevel para = U_SUCCESS(err) ? ubidi_getParaLevel(bidi) : 0;
        for (std::size_t i = start; i < end; ++i) {
            if (removed_by_x9(chars[i].cp)) levels[i] = i > start ? levels[i - 1] : para;
            else levels[i] = unit_levels && U_SUCCESS(err) ? unit_levels[first_unit[i] - u0] : para;
        }
        start = end;
    }
    return levels;
}

// Cuts the characters into runs; `level(i)` gives the level of character i.
template <class Level>
std::vector<DirectionRun> cut(const std::vector<Char>& chars, std::size_t size, Level&& level) {
    UScriptCode starting = USCRIPT_COMMON;
    for (const Char& ch : chars) {
        UScriptCode s = script_of(ch.cp);
        if (is_real_script(s)) {
            starting = s;
            break;
        }
    }
    std::vector<DirectionRun> runs;
    UScriptCode prev_script = starting;
    bool prev_rtl = level(0) & 1;
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        bool rtl = level(i) & 1;
        UScriptCode s = script_of(chars[i].cp);
        if (!is_real_script(s)) s = prev_script;
        if (i > 0 && (rtl != prev_rtl || s != prev_script)) {
            runs.push_back({run_start, chars[i].byte, prev_rtl, tag_of(prev_script)});
            run_start = chars[i].byte;
        }
        prev_rtl = rtl;
        prev_script = s;
    }
    runs.push_back({run_start, size, prev_rtl, tag_of(prev_script)});
    return runs;
}

// Text that is all ASCII: level 0 throughout, and Latin letters the only script.
std::vector<DirectionRun> ascii_runs(std::string_view text) {
    bool letters = std::ranges::any_of(text, [](char c) { return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); });
    return {{0, text.size(), false, letters ? Tag("Latn") : Tag("Zyyy")}};
}

}  // namespace

std::vector<DirectionRun> direction_runs(std::string_view text) {
    if (text.empty()) return {};
    if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return ascii_runs(text);

    std::vector<Char> chars;
    chars.reserve(text.size());
    bool bidi = false;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t at = i;
        char32_t c = utf8::next_or_replacement(text, i);
        chars.push_back({c, at});
        if (c >= 0x80 && !bidi) bidi = needs_bidi(c);
    }
    if (!bidi) return cut(chars, text.size(), [](std::size_t) { return 0; });
    std::vector<UBiDiLevel> levels = levels_of(chars);
    return cut(chars, text.size(), [&](std::size_t i) { return levels[i]; });
}

}  // namespace brivane::fonts
