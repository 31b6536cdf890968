/*
 * Turns character properties into the data glyphs are shaped and placed with, and stores repeated
 * data once. Sizes from `segment_sizes` go into `segment_look`, whose result `LookRef::of` interns
 * in a process-wide table under a lock, while `StyleTable` interns run styles by index in its own
 * list. `feature_list` and `segment_runs` prepare the font features and the pieces of text.
 * `place` then turns a shaped glyph into its form on a line, moving source texts and tate-chu-yoko
 * entries into that line's tables, so indices in a placed glyph refer to those tables.
 */
#include "compose/shape.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <iterator>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

#include <unicode/uchar.h>

#include "compose/lang_cache.h"
#include "doc/attrs/char_attrs.h"
#include "doc/otf.h"
#include "json/utf8.h"

namespace brivane::compose::shape {

namespace {

// The values of a look as bits, in field order: two looks are one when these are equal.
struct LookBits {
    // Doubles are compared by bit pattern, so 0.0 and -0.0 are two looks, while a NaN equals
    // itself. A hash set needs that: with `==` on doubles, a look holding a NaN could never be
    // found again.
    std::uint64_t words[11];
    // The tag is compared by the address and length of its characters, not by content: equal tags
    // stored at two addresses make two looks.
    std::uintptr_t lang_data;
    // From the low end: `char_align` in bits 0-7, `leading_model` in 8-15, `direction` from 16,
    // the three flags in 21-23, a "has language" bit at 24 and the tag length from 32. A two-byte
    // tag with all else zero gives 0x201000000. `direction` has five bits before it meets the
    // flags, so its values must stay below 32.
    std::uint64_t lang_size_and_flags;

    explicit LookBits(const GlyphLook& l)
        : words{std::bit_cast<std::uint64_t>(l.scale_y),     std::bit_cast<std::uint64_t>(l.baseline_shift),
                std::bit_cast<std::uint64_t>(l.ascent),      std::bit_cast<std::uint64_t>(l.descent),
                std::bit_cast<std::uint64_t>(l.leading),     std::bit_cast<std::uint64_t>(l.cap_height),
                std::bit_cast<std::uint64_t>(l.x_height),    std::bit_cast<std::uint64_t>(l.size),
                std::bit_cast<std::uint64_t>(l.tcy_offset.x), std::bit_cast<std::uint64_t>(l.tcy_offset.y),
                std::bit_cast<std::uint64_t>(l.space_width)},
          lang_data(l.lang ? reinterpret_cast<std::uintptr_t>(l.lang->data()) : 0),
          lang_size_and_flags((l.lang ? std::uint64_t(l.lang->size()) << 8 | 1u : 0) << 24 |
                              std::uint64_t(l.no_break) << 23 | std::uint64_t(l.jidori) << 22 |
                              std::uint64_t(l.allow_kashidas) << 21 | std::uint64_t(l.direction) << 16 |
                              std::uint64_t(l.leading_model) << 8 | l.char_align) {}
    friend bool operator==(const LookBits&, const LookBits&) = default;
};

struct LookHash {
    using is_transparent = void;
    // Bits and pointers must hash alike, since `LookRef::of` searches with bits in a set of
    // pointers. A new look field has to enter `LookBits`, or looks that differ only there would be
    // merged.
    std::size_t operator()(const LookBits& b) const {
        std::uint64_t h = 0x9E3779B97F4A7C15ull;
        // Multiplication carries differences only upwards, and round doubles differ mainly in
        // their high bits. Adding the old state shifted down brings those bits back to the low end
        // at the next step.
        const auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001B3ull + (h >> 29); };
        for (std::uint64_t w : b.words) mix(w);
        mix(b.lang_data);
        mix(b.lang_size_and_flags);
        return std::size_t(h);
    }
    std::size_t operator()(const GlyphLook* l) const { return (*this)(LookBits(*l)); }
};

struct LookEqual {
    using is_transparent = void;
    bool operator()(const GlyphLook* a, const GlyphLook* b) const { return LookBits(*a) == LookBits(*b); }
    bool operator()(const LookBits& a, const GlyphLook* b) const { return a == LookBits(*b); }
    bool operator()(const GlyphLook* a, const LookBits& b) const { return LookBits(*a) == b; }
};

// Indexed from the start, so `LookRef::of` with default values gives the same address as a
// default-constructed `LookRef`, which takes no lock.
const GlyphLook DEFAULT_LOOK{};

// `mutex` guards both containers. `index` points into `kept`, besides the default look, and hashes
// what it points to, so a kept look must not change once inserted.
struct Looks {
    std::shared_mutex mutex;
    std::deque<GlyphLook> kept;  // addresses stay put as it grows
    std::unordered_set<const GlyphLook*, LookHash, LookEqual> index;
};

// Never destroyed: glyphs held by other statics may be read at exit.
Looks& looks() {
    static Looks* l = [] {
        auto* made = new Looks;
        made->index.insert(&DEFAULT_LOOK);
        return made;
    }();
    return *l;
}

}  // namespace

LookRef::LookRef() : look_(&DEFAULT_LOOK) {}

// Gives one address per distinct look: first from this thread's recent ones without a lock, then
// from the table under a shared lock, and last by inserting under an exclusive lock.
LookRef LookRef::of(const GlyphLook& look) {
    const LookBits bits(look);
    // The last few looks this thread asked for: a segment's glyphs share one or two, and
    // neighbouring segments usually repeat them. Interned looks never change or go, so these
    // stay right.
    constexpr std::size_t RECENT = 4;
    thread_local const GlyphLook* recent[RECENT] = {};
    thread_local std::size_t next = 0;
    for (const GlyphLook* r : recent)
        if (r && LookBits(*r) == bits) return LookRef(r);
    Looks& l = looks();
    const GlyphLook* found = nullptr;
    {
        std::shared_lock lock(l.mutex);
        if (auto it = l.index.find(bits); it != l.index.end()) found = *it;
    }
    if (!found) {
        std::unique_lock lock(l.mutex);
        // Looked up again because another thread may have inserted the same look between the two
        // locks; without this, one look could get two addresses.
        if (auto it = l.index.find(bits); it != l.index.end()) {
            found = *it;
        } else {
            found = &l.kept.emplace_back(look);
            l.index.insert(found);
        }
    }
    // Reached only when the recent list missed, so a hit doesn't reorder it. The slots are
    // refilled in turn: a fifth new look replaces the first.
    recent[next] = found;
    next = (next + 1) % RECENT;
    return LookRef(found);
}

bool is_drawn(char32_t ch) {
    // Spaces count as drawn, U+00A0 included. The bound stops just before the soft hyphen, which
    // must reach the switch.
    if (ch >= U' ' && ch < U'\u00AD') return true;  // most text, and below every mark
    switch (ch) {
        case U'\t':
        case U'\n':
        case U'\u00AD':
        case U'\u2028':
        case U'\u2060':
        case U'\uE009':
            return false;
        default:
            return !(ch >= U'\uE002' && ch <= U'\uE006');
    }
}

// Returns 0 for an empty range, the character itself if it fills the range, and otherwise a
// reference to the whole cluster. For bytes 0 to 2, "é" decodes to the end and gives U+00E9, while
// "fi" stops at 1 and goes to `texts`. With null `texts`, a cluster is marked but its text isn't
// kept.
char32_t source_of(std::string_view text, std::size_t from, std::size_t to, std::vector<std::string>* texts) {
    to = std::min(to, text.size());
    if (from >= to) return 0;
    std::size_t at = from;
    const char32_t c = json::utf8::next_or_replacement(text, at);
    if (at >= to) return c;
    return texts ? source_of_text(text.substr(from, to - from), *texts) : SOURCE_CLUSTER;
}

// The result encodes a position in `texts`, so entries may be appended but not removed or
// reordered. With {"fi", "fl"} kept, "fi" gives SOURCE_TEXT + 0. Once the table is full, known
// clusters are still found and new ones become SOURCE_CLUSTER.
char32_t source_of_text(std::string_view cluster, std::vector<std::string>& texts) {
    // Newest first: a run of generated text repeats its ligatures close together.
    for (std::size_t k = texts.size(); k-- > 0;)
        if (texts[k] == cluster) return SOURCE_TEXT + char32_t(k);
    if (texts.size() >= MAX_SOURCE_TEXTS) return SOURCE_CLUSTER;
    texts.emplace_back(cluster);
    return SOURCE_TEXT + char32_t(texts.size() - 1);
}

// Reverses `source_of` given the table it filled. The result is empty for 0, for a cluster that
// wasn't kept and for an index past the table.
std::string source_text(char32_t source, std::span<const std::string> texts) {
    std::string out;
    if (source >= SOURCE_TEXT) {
        if (source != SOURCE_CLUSTER && source - SOURCE_TEXT < texts.size()) out = texts[source - SOURCE_TEXT];
    } else if (source != 0) {
        json::utf8::append(out, source);
    }
    return out;
}

// An index means something only in its own table, so the text is interned again in the target.
// With "fl" second in `from` and `to` empty, SOURCE_TEXT + 1 becomes SOURCE_TEXT + 0.
char32_t move_source(char32_t source, std::span<const std::string> from, std::vector<std::string>& to) {
    if (source < SOURCE_TEXT || source == SOURCE_CLUSTER) return source;
    return source - SOURCE_TEXT < from.size() ? source_of_text(from[source - SOURCE_TEXT], to) : SOURCE_CLUSTER;
}

namespace {

// The placed form of `g` with its source `source` and no tate-chu-yoko entry.
PlacedGlyph placed(const Glyph& g, std::size_t line_start, double x, double advance, double scale_x, char32_t source) {
    // Glyphs of a line lie at or after its start; labels and inserted glyphs carry the start.
    const std::size_t rel = g.byte_pos > line_start ? g.byte_pos - line_start : 0;
    // Every field at once: the bit fields are then written together rather than one by one.
    return PlacedGlyph{.face = g.face,
                       .x = x,
                       .y = g.offset_across - g.look->baseline_shift,
                       .advance = advance,
                       .scale_x = scale_x,
                       .scale_y = g.look->scale_y,
                       .offset = static_cast<std::uint32_t>(std::min<std::size_t>(rel, UINT32_MAX)),
                       .byte_len = static_cast<std::uint32_t>(std::min<std::size_t>(g.byte_len, UINT32_MAX)),
                       .glyph_id = g.glyph_id,
                       .style = g.style,
                       .tcy = 0,
                       .source = source,
                       .drawn = is_drawn(g.ch),
                       .upright = g.upright,
                       .rtl = g.rtl};
}

// A glyph that adds to the line's side tables; out of line, so that the others are placed
// without a call or a frame of their own.
[[gnu::noinline]] PlacedGlyph place_in_tables(const Glyph& g, std::size_t line_start, double x, double advance,
                                              double scale_x, LineTables& tables, std::span<const std::string> texts) {
    PlacedGlyph p = placed(g, line_start, x, advance, scale_x, move_source(g.source, texts, tables.texts));
    if (g.has_tcy && tables.tcys.size() < UINT32_MAX) {
        tables.tcys.push_back(g.tcy);
        // Taken after the push, so it is the index plus one: the first entry gets 1, and 0 keeps
        // meaning "no entry".
        p.tcy = static_cast<std::uint32_t>(tables.tcys.size());
    }
    return p;
}

}  // namespace

PlacedGlyph place(const Glyph& g, std::size_t line_start, double x, double advance, double scale_x,
                  LineTables& tables, std::span<const std::string> texts) {
    // `move_source` keeps a character or a cluster not kept as it is.
    if (g.has_tcy || (g.source >= SOURCE_TEXT && g.source != SOURCE_CLUSTER))
        return place_in_tables(g, line_start, x, advance, scale_x, tables, texts);
    // The source here is 0, a character or SOURCE_CLUSTER; none of these refers to `texts`, so it
    // can be copied unchanged.
    return placed(g, line_start, x, advance, scale_x, g.source);
}

RunStyle RunStyle::from(const doc::CharProps& p, bool missing_font) {
    RunStyle s;
    s.fill = p.fill;
    s.fill_tint = p.fillTint;
    s.stroke = p.stroke;
    s.stroke_tint = p.strokeTint;
    s.stroke_weight = p.strokeWeight;
    s.underline = p.underline;
    // Unset measures scale with the type size: at size 10 the offset is 1.2 and the weight about
    // 0.71.
    s.underline_offset = p.underlineOffset.value_or(0.12 * p.size);
    s.underline_weight = p.underlineWeight.value_or(p.size / 14);
    bool own_underline = !p.underlineColor.empty();
    // Colour and tint are chosen as a pair. Without its own colour the underline takes the fill's
    // tint too, and `underlineTint` is ignored; the strikethrough below works the same way.
    s.underline_color = own_underline ? p.underlineColor : p.fill;
    s.underline_tint = own_underline ? p.underlineTint : p.fillTint;
    s.strikethrough = p.strikethrough;
    // The sign is flipped from the property: an offset of 3 is stored as -3, the same as the
    // default at size 10.
    s.strike_offset = p.strikethroughOffset ? -*p.strikethroughOffset : -0.3 * p.size;
    s.strike_weight = p.strikethroughWeight.value_or(p.size / 14);
    bool own_strike = !p.strikethroughColor.empty();
    s.strike_color = own_strike ? p.strikethroughColor : p.fill;
    s.strike_tint = own_strike ? p.strikethroughTint : p.fillTint;
    s.skew = p.skew;
    s.size = p.size;
    s.missing_font = missing_font;
    s.custom_spacing = std::abs(p.tracking) > 1e-9 || p.kerning.kind == doc::Kerning::Kind::Manual;
    s.inserted = p.change == doc::ChangeMark::Inserted;
    s.kenten = p.kenten;
    s.kenten_char = p.kentenCharacter;
    // Only the first condition is kept, so runs that differ in later ones can share a style.
    if (!p.conditions.empty()) s.condition = p.conditions.front();
    if (!p.xmlTag.empty()) s.xml_tag = p.xmlTag;
    if (!p.ruby.empty()) s.ruby = p.ruby;
    return s;
}

// Answers are cached by family name alone, so one table should serve one set of fonts: a later
// call with other fonts gets the first answer. An empty name counts as not missing.
bool StyleTable::missing_font(std::string_view family, const fonts::ScopedFonts& fonts) {
    if (family.empty()) return false;
    auto [it, fresh] = missing_families.try_emplace(std::string(family), false);
    if (fresh) it->second = !fonts.has_family(family);
    return it->second;
}

// Searches from the newest style back, as neighbouring runs tend to repeat recent ones. The cost
// grows with the number of distinct styles.
std::optional<std::uint32_t> StyleTable::find(const RunStyle& style) const {
    for (std::size_t i = styles.size(); i-- > 0;)
        if (styles[i] == style) return static_cast<std::uint32_t>(i);
    return std::nullopt;
}

// The returned index is a position in `styles`, so that list may only grow while indices are in
// use.
std::uint32_t StyleTable::intern(const RunStyle& style) {
    if (const auto i = find(style)) return *i;
    styles.push_back(style);
    return static_cast<std::uint32_t>(styles.size() - 1);
}

std::uint32_t StyleTable::intern(RunStyle&& style) {
    if (const auto i = find(style)) return *i;
    // `find` only reads the style, so it is still whole here and is moved from only when it is
    // new.
    styles.push_back(std::move(style));
    return static_cast<std::uint32_t>(styles.size() - 1);
}

std::uint32_t StyleTable::intern(const fonts::ScopedFonts& fonts, const doc::CharProps& props) {
    return intern(RunStyle::from(props, missing_font(props.fontFamily, fonts)));
}

// Super- and subscript change the size and the baseline shift only; leading, tracking and kerning
// keep using the full size. With size 10, a superscript size of 60 and a position of 30, the size
// becomes 6 and the shift grows by 3. A positive shift raises the glyph, as `placed` subtracts it
// from y.
SegmentSizes segment_sizes(const doc::CharProps& p, const ShapeMetrics& m) {
    SegmentSizes s{.size = p.size, .baseline_shift = p.baselineShift};
    if (p.position == doc::Position::Superscript) {
        s.size = p.size * m.superscript_size / 100;
        s.baseline_shift += p.size * m.superscript_position / 100;
    } else if (p.position == doc::Position::Subscript) {
        s.size = p.size * m.subscript_size / 100;
        s.baseline_shift -= p.size * m.subscript_position / 100;
    }
    s.leading = p.leading.kind == doc::Leading::Kind::Points ? p.leading.value : m.auto_leading * p.size;
    // Tracking and manual kerning are in thousandths of the type size: at size 12, tracking 50
    // adds 0.6 and kerning 20 another 0.24.
    s.extra_advance = p.tracking / 1000 * p.size;
    if (p.kerning.kind == doc::Kerning::Kind::Manual) s.extra_advance += p.kerning.value / 1000 * p.size;
    return s;
}

// Face measures are multiplied by the scales, heights by `scale_y` and the space's advance by
// `scale_x`; `leading` and `size` come from `sizes` as they are.
GlyphLook segment_look(const doc::CharProps& p, const SegmentSizes& sizes, const fonts::FontFace& face, double scale_x,
                       double scale_y) {
    return {.scale_y = scale_y,
            .baseline_shift = sizes.baseline_shift,
            .ascent = face.ascent * scale_y,
            .descent = face.descent * scale_y,
            .leading = sizes.leading,
            .cap_height = face.cap_height * scale_y,
            .x_height = face.x_height * scale_y,
            .size = sizes.size,
            .tcy_offset = {p.tateChuYokoXOffset, p.tateChuYokoYOffset},
            .space_width = face.advance(face.glyph_for(U' ')) * scale_x,
            .lang = language_tag_cached(p.language),
            .no_break = p.noBreak,
            .jidori = p.jidori != 0,
            .allow_kashidas = p.allowKashidas,
            .direction = static_cast<std::uint8_t>(p.characterDirection),
            .leading_model = static_cast<std::uint8_t>(p.leadingModel),
            .char_align = static_cast<std::uint8_t>(p.characterAlignment)};
}

// Covers kana, hangul, ideographs, their punctuation and full-width forms, plus planes 2 and 3.
// Half-width katakana, from U+FF61, is left out and so counts as not upright in `segment_runs`.
bool is_cjk(char32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x2FFF) || (c >= 0x3000 && c <= 0x30FF) ||
           (c >= 0x3100 && c <= 0x31FF) || (c >= 0x3200 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) ||
           (c >= 0xAC00 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE10 && c <= 0xFE4F) ||
           (c >= 0xFF01 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFF);
}

namespace {

// Copies exactly four bytes, so `tag` must have at least four; `feature_list` checks the length of
// tags that come from the document.
void add(std::vector<fonts::FeatureSetting>& out, std::string_view tag, std::uint32_t value = 1) {
    fonts::Tag t;
    std::copy_n(tag.begin(), 4, t.bytes.begin());
    out.push_back({t, value});
}

}  // namespace

// Settings are appended, not merged, so a tag can occur twice: with ligatures off and "+liga"
// requested, `liga` 0 comes before `liga` 1. Keep the order, as document features are meant to
// follow the derived ones.
std::vector<fonts::FeatureSetting> feature_list(const doc::CharProps& p) {
    using doc::Capitalization;
    using doc::Position;
    std::vector<fonts::FeatureSetting> out;
    // Manual kerning is added to the advance by `segment_sizes`, so the font's own pairs are
    // turned off to keep them from adding to it.
    if (p.kerning.kind == doc::Kerning::Kind::None || p.kerning.kind == doc::Kerning::Kind::Manual) add(out, "kern", 0);
    // A ligature is one glyph and can't be spaced inside, so tracking turns ligatures off even
    // when they are allowed. The tolerance matches the one for `custom_spacing`.
    if (std::abs(p.tracking) > 1e-9 || !p.ligatures) {
        add(out, "liga", 0);
        add(out, "clig", 0);
    }
    switch (p.capitalization) {
        case Capitalization::AllCaps: add(out, "case"); break;
        case Capitalization::SmallCaps: add(out, "smcp"); break;
        case Capitalization::OpenTypeAllSmallCaps:
            add(out, "smcp");
            add(out, "c2sc");
            break;
        case Capitalization::Normal: break;
    }
    switch (p.position) {
        case Position::OtSuperscript: add(out, "sups"); break;
        case Position::OtSubscript: add(out, "subs"); break;
        case Position::OtNumerator: add(out, "numr"); break;
        case Position::OtDenominator: add(out, "dnom"); break;
        // Plain superscript and subscript need no feature; `segment_sizes` scales and shifts them
        // instead.
        default: break;
    }
    static constexpr std::pair<std::string_view, std::string_view> forms[] = {
        {"JIS78Form", "jp78"},      {"JIS83Form", "jp83"},       {"JIS90Form", "jp90"}, {"JIS04Form", "jp04"},
        {"SimplifiedForm", "smpl"}, {"TraditionalForm", "trad"}, {"ExpertForm", "expt"},
    };
    for (auto [form, tag] : forms)
        if (p.glyphForm == form) add(out, tag);
    for (std::string_view entry : p.otfFeatures) {
        // A bare tag or "+" means 1 and "-" means 0: "-liga" gives `liga` 0. Entries that aren't
        // four bytes long after the sign are dropped.
        std::uint32_t value = 1;
        if (!entry.empty() && (entry.front() == '+' || entry.front() == '-')) {
            value = entry.front() == '+';
            entry.remove_prefix(1);
        }
        if (entry.size() == 4) add(out, entry, value);
    }
    static constexpr std::pair<std::string_view, std::string_view> positional[] = {
        {"Isolated", "isol"}, {"Initial", "init"}, {"Medial", "medi"}, {"Final", "fina"}};
    // A known form sets all four tags, so the others are explicitly off: "Initial" gives `isol` 0,
    // `init` 1, `medi` 0, `fina` 0. Any other value adds none of them.
    if (std::any_of(std::begin(positional), std::end(positional), [&](auto f) { return f.first == p.positionalForm; }))
        for (auto [form, tag] : positional) add(out, tag, p.positionalForm == form);
    return out;
}

// Swaps horizontal kana forms for vertical ones. `base` is a copy, and its earlier `hkna` entry
// stays; the 0 is appended after it.
std::vector<fonts::FeatureSetting> vertical_feature_list(std::vector<fonts::FeatureSetting> base,
                                                         const doc::CharProps& p, bool vertical) {
    if (vertical && doc::otf::is_on(p.otfFeatures, "hkna")) {
        add(base, "hkna", 0);
        add(base, "vkna");
    }
    return base;
}

// The runs cover the text in order without gaps, in byte offsets. With `upright_cjk`, "A語B" gives
// 0-1 sideways, 1-4 upright and 4-5 sideways.
std::vector<SegmentRun> segment_runs(std::string_view text, bool upright_cjk) {
    std::vector<SegmentRun> runs;
    if (text.empty()) return runs;
    if (!upright_cjk) return {{0, text.size(), false}};
    for (std::size_t i = 0; i < text.size();) {
        std::size_t at = i;
        char32_t ch = json::utf8::next_or_replacement(text, i);
        bool upright = is_cjk(ch);
        // Joiners and non-spacing marks stay with the character before them, whatever its
        // orientation, since a cut there would shape them apart from their base. At the start of
        // the text there is no run to join, so they open one.
        bool joins = ch == 0x200C || ch == 0x200D || u_charDirection(UChar32(ch)) == U_DIR_NON_SPACING_MARK;
        if (runs.empty() || (runs.back().upright != upright && !joins)) runs.push_back({at, i, upright});
        else runs.back().end = i;
    }
    return runs;
}

}  // namespace brivane::compose::shape
