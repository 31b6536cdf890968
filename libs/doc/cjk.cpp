/*
 * Turns IDML names and numbers into CJK typography values, checks them, and works out how a
 * composite font sets a run of text. For a run, find_composite_font looks up the font,
 * split_by_entry cuts the text into stretches through entry_for and covers, and apply_entry then
 * changes the size, scales and baseline of a stretch. The functions share no mutable state;
 * results refer back to the caller's data through plain pointers and string views, so that data
 * must outlive them. Checking is separate from storing and applying, which is why apply_entry
 * clamps the factors again.
 */
#include "doc/cjk.h"

#include "doc/attrs/char_attrs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "json/record.h"
#include "json/utf8.h"

namespace brivane::doc {

namespace utf8 = json::utf8;

namespace {

// Uses the enumerator's value as the index, so reordering an enumeration without its name arrays
// would give wrong names.
template <class E>
std::string_view cjk_name_of(E v, std::span<const std::string_view> names) {
    return json::name_at(names, static_cast<std::size_t>(v));
}

// Character lists of the built-in kinsoku sets.
constexpr std::string_view KINSOKU_COMMON_NO_START =
    "\u3001\u3002\uFF0C\uFF0E\u30FB\uFF1A\uFF1B\uFF1F\uFF01\uFF09\u300D\u300F\u3011\u3015\u3009"
    "\u300B\uFF5D\uFF3D\u3019\u3017\u2019\u201D!),.:;?]}";
// Small kana, the prolonged sound mark and iteration marks. They are appended to the common list,
// never used alone.
constexpr std::string_view KINSOKU_HARD_NO_START =
    "\u30FC\u3041\u3043\u3045\u3047\u3049\u3063\u3083\u3085\u3087\u308E\u30A1\u30A3\u30A5\u30A7"
    "\u30A9\u30C3\u30E3\u30E5\u30E7\u30EE\u30F5\u30F6\u3005\u303B\u309D\u309E\u30FD\u30FE";
constexpr std::string_view KINSOKU_NO_END =
    "\uFF08\u300C\u300E\u3010\u3014\u3008\u300A\uFF5B\uFF3B\u3018\u3016\u2018\u201C([{";
constexpr std::string_view KINSOKU_HANGING = "\u3001\u3002\uFF0C\uFF0E,.";

// The result is a view into the storage of `s`. `prefix` must not be empty, since an empty prefix
// always matches and the loop would not end.
std::string_view strip_repeated(std::string_view s, std::string_view prefix) {
    while (s.starts_with(prefix)) s.remove_prefix(prefix.size());
    return s;
}

// Null equals only null. Comparing by value lets two identical entries at different places in a
// font count as one.
bool entries_equal(const CompositeFontEntry* a, const CompositeFontEntry* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return *a == *b;
}

double clamp_factor(double f) {
    // std::clamp would pass a NaN through; keep the result inside the range whatever comes in.
    if (!(f >= 0.01)) return 0.01;
    // Positive infinity ends here as 100; zero and negative factors were already raised to 0.01
    // above.
    return f > 100.0 ? 100.0 : f;
}


}  // namespace

// ---------------------------------------------------------------------------------------------

std::optional<Kinsoku> Kinsoku::named(std::string_view name) {
    // The order of the two strips matters: "KinsokuTable/$ID/kSoftKinsokuName" becomes
    // "$ID/kSoftKinsokuName" and then "kSoftKinsokuName". With the prefixes the other way round,
    // "KinsokuTable/" would remain and no set would match.
    std::string_view rest = strip_repeated(name, "KinsokuTable/");
    rest = strip_repeated(rest, "$ID/");
    const bool hard = rest == "HardKinsoku" || rest == "kHardKinsokuName";
    // These four sets get identical character lists and differ only in name.
    const bool other = rest == "SoftKinsoku" || rest == "kSoftKinsokuName" || rest == "KoreanKinsoku" ||
                       rest == "kKoreanKinsokuName" || rest == "SimplifiedChineseKinsoku" ||
                       rest == "kSimpChineseKinsokuName" || rest == "TraditionalChineseKinsoku" ||
                       rest == "kTradChineseKinsokuName";
    if (!hard && !other) return std::nullopt;
    Kinsoku k;
    // Keeps the spelling that was given, so "HardKinsoku" and "kHardKinsokuName" yield sets that
    // compare unequal despite having the same characters. `inseparable` stays empty for every
    // built-in set.
    k.name = std::string(rest);
    k.noStart = std::string(KINSOKU_COMMON_NO_START);
    if (hard) k.noStart += KINSOKU_HARD_NO_START;
    k.noEnd = std::string(KINSOKU_NO_END);
    k.hanging = std::string(KINSOKU_HANGING);
    return k;
}

std::string_view to_string(KinsokuHang v) { return cjk_name_of(v, kinsoku_hang_names); }
std::string_view to_string(LeadingModel v) { return cjk_name_of(v, leading_model_names); }
std::string_view to_string(CharacterAlignment v) { return cjk_name_of(v, character_alignment_names); }

std::string_view idml_name(KinsokuHang v) { return cjk_name_of(v, kinsoku_hang_idml_names); }
std::string_view idml_name(LeadingModel v) { return cjk_name_of(v, leading_model_idml_names); }
std::string_view idml_name(CharacterAlignment v) { return cjk_name_of(v, character_alignment_idml_names); }

template <>
std::optional<KinsokuHang> from_json_name<KinsokuHang>(std::string_view s) {
    return json::value_named<KinsokuHang>(kinsoku_hang_names, s);
}
template <>
std::optional<LeadingModel> from_json_name<LeadingModel>(std::string_view s) {
    return json::value_named<LeadingModel>(leading_model_names, s);
}
template <>
std::optional<CharacterAlignment> from_json_name<CharacterAlignment>(std::string_view s) {
    return json::value_named<CharacterAlignment>(character_alignment_names, s);
}
template <>
std::optional<KinsokuHang> from_idml_name<KinsokuHang>(std::string_view s) {
    return json::value_named<KinsokuHang>(kinsoku_hang_idml_names, s);
}
template <>
std::optional<LeadingModel> from_idml_name<LeadingModel>(std::string_view s) {
    return json::value_named<LeadingModel>(leading_model_idml_names, s);
}
template <>
std::optional<CharacterAlignment> from_idml_name<CharacterAlignment>(std::string_view s) {
    return json::value_named<CharacterAlignment>(character_alignment_idml_names, s);
}

// ---------------------------------------------------------------------------------------------

bool CompositeFontEntry::covers(char32_t c) const {
    // A base entry covers nothing by itself; entry_for falls back to it in a separate pass.
    if (characters.empty()) return false;
    // A complete UTF-8 sequence can only match at a character boundary of valid UTF-8.
    std::string enc;
    utf8::append(enc, c);
    return characters.find(enc) != std::string::npos;
}

const CompositeFontEntry* CompositeFont::entry_for(char32_t c) const {
    // Searched backwards so that later entries override earlier ones. With a base entry, then one
    // covering "ab", then one covering "b", the character b gets the third, a the second and x the
    // base. The pointer returned refers into `entries` and is valid only while that vector is
    // unchanged.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->covers(c)) return &*it;
    for (const auto& e : entries)
        if (e.characters.empty()) return &e;
    return nullptr;
}

const CompositeFont* find_composite_font(const std::vector<CompositeFont>& fonts, std::string_view family) {
    // Only `family` is stripped; stored names are compared as they are. A family without the
    // prefix can therefore match too.
    const std::string_view name = strip_repeated(family, COMPOSITE_FONT_PREFIX);
    for (const auto& f : fonts)
        if (f.name == name) return &f;
    return nullptr;
}

// The segments are in order and leave no gaps, the first starting at 0 and the last ending at the
// text's size; empty text gives none. If an entry covers the 3-byte U+3042 and a base entry takes
// the rest, "a", U+3042, "b" gives 0–1, 1–4 and 4–5. The entry pointers refer into `font`.
std::vector<CompositeFontSegment> split_by_entry(const CompositeFont& font, std::string_view text) {
    std::vector<CompositeFontSegment> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        // Advances `pos` past the character, which is what moves the loop forward.
        const char32_t c = utf8::next_or_replacement(text, pos);
        const CompositeFontEntry* e = font.entry_for(c);
        // A merged segment keeps the pointer of its first character's entry.
        if (!out.empty() && entries_equal(out.back().entry, e)) {
            out.back().end = pos;
        } else {
            out.push_back({start, pos, e});
        }
    }
    return out;
}

EntryMetrics apply_entry(const CompositeFontEntry& entry, const EntryMetrics& m, const FaceExtentFn& extent) {
    const double s = m.size;
    const double v = m.vScale;
    EntryMetrics r = m;
    r.size = s * clamp_factor(entry.relativeSize);
    r.hScale = m.hScale * clamp_factor(entry.horizontalScale);
    r.vScale = v * clamp_factor(entry.verticalScale);
    // The entry's shift is multiplied by the size before scaling, so relativeSize does not affect
    // it.
    r.baselineShift = m.baselineShift + entry.baselineShift * s;
    if (entry.scaleOption && extent) {
        const FaceExtent fe = extent(entry.family, entry.style);
        const double a = fe.ascent;
        const double d = fe.descent;
        // The box's middle lies (a - d) / (2(a + d)) of the size above the baseline, so the move
        // is that fraction of the height lost or gained. Size 10 scaled by 1.2 with ascent 880 and
        // descent 120 gives (10 - 12) * 760 / 2000 = -0.76, lowering the enlarged glyph. The lower
        // bound on the divisor avoids dividing by zero.
        const double move = (s * v - r.size * r.vScale) * (a - d) / (2.0 * std::max(a + d, 1e-9));
        // Metrics come from font files; a face whose extent is not a number moves nothing rather
        // than carry a non-finite shift into composition.
        if (std::isfinite(move)) r.baselineShift += move;
    }
    return r;
}

void apply_entry(const CompositeFontEntry& entry, CharProps& props, const FaceExtentFn& extent) {
    // Initialised by position, so the order must follow the fields of EntryMetrics. The factors
    // multiply what `props` already holds, so applying an entry twice compounds them.
    const EntryMetrics before{props.size, props.hScale, props.vScale, props.baselineShift};
    const EntryMetrics after = apply_entry(entry, before, extent);
    props.fontFamily = entry.family;
    props.fontStyle = entry.style;
    props.size = after.size;
    props.hScale = after.hScale;
    props.vScale = after.vScale;
    props.baselineShift = after.baselineShift;
}

std::string_view composite_font_style_from_idml(std::string_view style) { return strip_repeated(style, "$ID/"); }

// ---------------------------------------------------------------------------------------------

std::string CjkError::message() const {
    switch (kind) {
        case Kind::InvalidCompositeFontMetrics: return fmt::format("invalid composite font metrics: {}", name);
        case Kind::NonFiniteMojikumiSpacing: return fmt::format("non-finite mojikumi spacing: {}", name);
        case Kind::InvalidCompositeFontDefinition: return "invalid name, base entry, font, scale or baseline shift";
    }
    // Reached only when `kind` holds a value outside the enumeration.
    return {};
}

std::optional<CjkError> check_composite_fonts(const std::vector<CompositeFont>& fonts) {
    // There is no upper limit here: a stored factor of 250 passes, and apply_entry later uses 100.
    auto factor_ok = [](double f) { return std::isfinite(f) && f > 0.0; };
    for (const auto& f : fonts) {
        for (const auto& e : f.entries) {
            if (!factor_ok(e.relativeSize) || !factor_ok(e.horizontalScale) || !factor_ok(e.verticalScale) ||
                !std::isfinite(e.baselineShift))
                return CjkError{CjkError::Kind::InvalidCompositeFontMetrics, f.name};
        }
    }
    return std::nullopt;
}

std::optional<CjkError> validate_composite_font(const CompositeFont& font) {
    // Built once, so every refusal below returns the same error whichever rule was broken.
    const CjkError err{CjkError::Kind::InvalidCompositeFontDefinition, font.name};
    if (utf8::is_blank(font.name)) return err;
    if (font.entries.empty() || font.entries.size() > 1024) return err;
    const bool has_base =
        std::any_of(font.entries.begin(), font.entries.end(), [](const auto& e) { return e.characters.empty(); });
    // Without a base entry, entry_for would return null for characters that no entry lists.
    if (!has_base) return err;
    // Factors between 0 and 0.01 are accepted here, though apply_entry raises them to 0.01.
    auto factor_ok = [](double f) { return std::isfinite(f) && f > 0.0 && f <= 100.0; };
    for (const auto& e : font.entries) {
        if (utf8::is_blank(e.family)) return err;
        if (!factor_ok(e.relativeSize) || !factor_ok(e.horizontalScale) || !factor_ok(e.verticalScale)) return err;
        if (!std::isfinite(e.baselineShift) || std::fabs(e.baselineShift) > 100.0) return err;
    }
    return std::nullopt;
}

// Does no validation itself. Replacing in place keeps the font's position in the list; either path
// can invalidate entry pointers obtained earlier.
void set_composite_font(std::vector<CompositeFont>& fonts, CompositeFont font) {
    for (auto& f : fonts) {
        if (f.name == font.name) {
            f = std::move(font);
            // `font` has been moved from, so the loop must not go on to compare its name again.
            return;
        }
    }
    fonts.push_back(std::move(font));
}

// ---------------------------------------------------------------------------------------------

std::optional<CjkError> check_mojikumi_tables(const std::vector<MojikumiTable>& tables) {
    for (const auto& t : tables) {
        for (const auto& r : t.overrides) {
            // Tests only that the amounts are finite, not how the three relate to each other.
            if (!std::isfinite(r.minimum) || !std::isfinite(r.desired) || !std::isfinite(r.maximum))
                return CjkError{CjkError::Kind::NonFiniteMojikumiSpacing, t.name};
        }
    }
    return std::nullopt;
}

std::optional<CjkError> check_cjk_settings(const std::vector<CompositeFont>& fonts,
                                           const std::vector<MojikumiTable>& tables) {
    if (auto err = check_composite_fonts(fonts)) return err;
    return check_mojikumi_tables(tables);
}

std::int16_t mojikumi_number_from_idml(double v) {
    // Handled first because std::clamp would pass a NaN on, and converting that to an integer is
    // undefined.
    if (std::isnan(v)) return 0;
    constexpr double lo = std::numeric_limits<std::int16_t>::min();
    constexpr double hi = std::numeric_limits<std::int16_t>::max();
    // Clamping has to come before the cast, which is undefined for values out of range. 40000
    // becomes 32767 and -2.7 becomes -2.
    return static_cast<std::int16_t>(std::trunc(std::clamp(v, lo, hi)));
}

}  // namespace brivane::doc

namespace brivane::json {

// These match the extern template declarations in the header. A record declared there also needs
// its line here, or its uses may fail to link.
template struct Codec<doc::Kinsoku>;
template struct Codec<doc::CompositeFontEntry>;
template struct Codec<doc::CompositeFont>;
template struct Codec<doc::MojikumiAki>;
template struct Codec<doc::MojikumiTable>;

}  // namespace brivane::json
