/*
 * Translates between model values and IDML words with constant tables and plain text replacement,
 * keeping no state between calls. Most readers hand their table to `lookup`, which matches
 * exactly, and then either pass on the missing value or put a default in its place. Style names
 * take two steps each way: `style_self` maps the name and then escapes it, while a reader must
 * call `unescape_id` before `style_name_in`. Layer colours and nested-style endings use one table
 * for both directions, so a row added there changes reading and writing together.
 */
#include "idml/names.h"

#include <charconv>
#include <cmath>

#include "json/utf8.h"
#include "pkg/numtext.h"

namespace brivane::idml::names {

namespace {

// Every `from` in `text` replaced by `to`, left to right.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    // `text` shrinks past each match, so replaced text is not searched again. `from` must not be
    // empty: an empty pattern is found at 0 and removes nothing, and the loop would not end.
    std::string out;
    out.reserve(text.size());
    for (std::size_t at; (at = text.find(from)) != std::string_view::npos;) {
        out.append(text.substr(0, at));
        out.append(to);
        text.remove_prefix(at + from.size());
    }
    out.append(text);
    return out;
}

// A word table: the value of the first row whose word is `word`.
template <class T, std::size_t N>
std::optional<T> lookup(const std::array<std::pair<std::string_view, T>, N>& table, std::string_view word) {
    // The comparison is exact and minds upper and lower case, so callers that accept looser
    // spelling must normalise the word first, as stroke_type_in does.
    for (const auto& [w, v] : table)
        if (w == word) return v;
    return std::nullopt;
}

// Names are kept with their spaces; both directions strip them through without_spaces, so "Dark
// Green" is met in IDML as "DarkGreen".
struct LayerColor {
    std::string_view name;
    std::uint8_t r, g, b;
};
// The colours differ from one another, so a search by colour finds one name at most. A new row
// with a repeated colour would read well but be written under the earlier name.
constexpr std::array<LayerColor, 16> LAYER_COLORS{{
    {"Light Blue", 43, 155, 255}, {"Red", 255, 0, 0},      {"Green", 79, 255, 79},  {"Blue", 0, 0, 255},
    {"Yellow", 255, 255, 79},     {"Magenta", 255, 79, 255}, {"Cyan", 0, 255, 255}, {"Gray", 128, 128, 128},
    {"Black", 0, 0, 0},           {"Orange", 255, 102, 0},  {"Dark Green", 0, 84, 0}, {"Teal", 0, 153, 153},
    {"Tan", 204, 153, 102},       {"Brown", 153, 51, 0},    {"Violet", 153, 51, 255}, {"Gold", 255, 153, 0},
}};

std::string without_spaces(std::string_view name) { return replace_all(name, " ", ""); }

using Kind = doc::NestedUntil::Kind;
// Each kind stands here once, so the table can be searched from either side. Kind::Chars has no
// row because it carries its own characters and is handled before the search in both directions.
constexpr std::array<std::pair<std::string_view, Kind>, 9> NESTED_UNTIL{{
    {"Sentence", Kind::Sentences},
    {"AnyWord", Kind::Words},
    {"AnyCharacter", Kind::Characters},
    {"Letters", Kind::Letters},
    {"Digits", Kind::Digits},
    {"Tabs", Kind::Tab},
    {"ForcedLineBreak", Kind::ForcedLineBreak},
    {"EmSpaces", Kind::EmSpace},
    {"EnSpaces", Kind::EnSpace},
}};

}  // namespace

// ---- writing

std::string num(double value) {
    // This test comes first because neither the rounding nor the integer cast below has a meaning
    // for a NaN or an infinity.
    if (!std::isfinite(value)) return "0";
    const double y = value * 1e9;
    // Rounds to nine decimals, halves away from zero. The constant is the largest double below
    // 0.5: adding 0.5 itself could lift a value just under a half to the next whole number. For
    // 1/3, y is 333333333.33, the sum 333333333.83, and the cut leaves 0.333333333.
    const double r = std::trunc(y + std::copysign(0.49999999999999994, y)) / 1e9;
    // Below 1e15 a whole number has at most 15 digits and a sign, which fits both the integer type
    // and the buffer. Larger whole numbers and fractions go to shortest_plain.
    if (r == std::trunc(r) && std::fabs(r) < 1e15) {
        char buf[24];
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(r));
        return std::string(buf, end);  // negative zero is 0 as an integer
    }
    return pkg::shortest_plain(r);
}

std::string pt(double x, double y) { return num(x) + ' ' + num(y); }

std::string style_name_out(StylePairs pairs, std::string_view name) {
    // A built-in name is returned as it stands, so the slash in "$ID/[No character style]"
    // survives; the replacement applies to other names only, as in "Lead/In" to "Lead:In".
    for (const auto& [model, idml] : pairs)
        if (model == name) return std::string(idml);
    return replace_all(name, "/", ":");
}

std::string style_self(std::string_view kind, StylePairs pairs, std::string_view name) {
    // "%" must be escaped before ":", or the "%" of a new "%3a" would be escaped again. "Steps:
    // 100%" becomes "Steps: 100%25" and then "Steps%3a 100%25".
    const std::string escaped = replace_all(replace_all(style_name_out(pairs, name), "%", "%25"), ":", "%3a");
    std::string out(kind);
    out += '/';
    out += escaped;
    return out;
}

std::optional<std::string> layer_color_out(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // Only an exact match has a word; a colour one step away in any channel gives none.
    for (const LayerColor& c : LAYER_COLORS)
        if (c.r == red && c.g == green && c.b == blue) return without_spaces(c.name);
    return std::nullopt;
}

std::pair<std::string_view, std::string> nested_until_out(const doc::NestedUntil& until) {
    // Literal characters are the one case with type "string", and they go out unchanged, even when
    // empty. A kind without a row in the table is written as "AnyWord".
    if (until.kind == Kind::Chars) return {"string", until.chars};
    for (const auto& [word, kind] : NESTED_UNTIL)
        if (kind == until.kind) return {"enumeration", std::string(word)};
    return {"enumeration", "AnyWord"};
}

// ---- reading

std::string unescape_id(std::string_view text) {
    // "%25" is undone last, the reverse of style_self. The escaped text "a%253a" gives "a%3a", as
    // it should; with "%25" first it would go on to become "a:".
    return replace_all(replace_all(replace_all(text, "%3a", ":"), "%3A", ":"), "%25", "%");
}

std::string style_name_in(StylePairs pairs, std::string_view idml_name) {
    // The built-in names are compared before "$ID/" is removed, because the pairs carry that
    // prefix.
    for (const auto& [model, idml] : pairs)
        if (idml == idml_name) return std::string(model);
    if (idml_name.starts_with("$ID/")) idml_name.remove_prefix(4);
    // Turns the group separator back, so "Lead:In" is "Lead/In" in the model.
    return replace_all(idml_name, ":", "/");
}

std::optional<doc::Position> position_in(std::string_view word) {
    using P = doc::Position;
    static constexpr std::array<std::pair<std::string_view, P>, 7> TABLE{{
        {"Normal", P::Normal},
        {"Superscript", P::Superscript},
        {"Subscript", P::Subscript},
        {"OTSuperscript", P::OtSuperscript},
        {"OTSubscript", P::OtSubscript},
        {"OTNumerator", P::OtNumerator},
        {"OTDenominator", P::OtDenominator},
    }};
    return lookup(TABLE, word);
}

doc::AutoSize auto_size_in(std::string_view word) {
    using A = doc::AutoSize;
    static constexpr std::array<std::pair<std::string_view, A>, 4> TABLE{{
        {"HeightOnly", A::HeightOnly},
        {"WidthOnly", A::WidthOnly},
        {"HeightAndWidth", A::HeightAndWidth},
        {"HeightAndWidthProportionally", A::HeightAndWidthProportionally},
    }};
    return lookup(TABLE, word).value_or(A::Off);
}

doc::WrapSide wrap_side_in(std::string_view word) {
    using W = doc::WrapSide;
    static constexpr std::array<std::pair<std::string_view, W>, 5> TABLE{{
        {"RightSide", W::RightSide},
        {"LeftSide", W::LeftSide},
        {"SideTowardsSpine", W::TowardsSpine},
        {"SideAwayFromSpine", W::AwayFromSpine},
        {"LargestArea", W::LargestArea},
    }};
    return lookup(TABLE, word).value_or(W::BothSides);
}

doc::NumberStyle note_style_in(std::string_view word) {
    using N = doc::NumberStyle;
    // Two pairs of words share a value, the leading zeros and the symbols, so the word read cannot
    // be recovered from the result.
    static constexpr std::array<std::pair<std::string_view, N>, 8> TABLE{{
        {"UpperRoman", N::UpperRoman},
        {"LowerRoman", N::LowerRoman},
        {"UpperLetters", N::UpperLetters},
        {"LowerLetters", N::LowerLetters},
        {"SingleLeadingZeros", N::ArabicLeadingZero},
        {"DoubleLeadingZeros", N::ArabicLeadingZero},
        {"Symbols", N::Symbols},
        {"Asterisks", N::Symbols},
    }};
    return lookup(TABLE, word).value_or(N::Arabic);
}

std::optional<doc::StartParagraph> start_para_in(std::string_view word) {
    using S = doc::StartParagraph;
    static constexpr std::array<std::pair<std::string_view, S>, 6> TABLE{{
        {"Anywhere", S::Anywhere},
        {"NextColumn", S::NextColumn},
        {"NextFrame", S::NextFrame},
        {"NextPage", S::NextPage},
        {"NextOddPage", S::NextOddPage},
        {"NextEvenPage", S::NextEvenPage},
    }};
    return lookup(TABLE, word);
}

doc::StrokeType stroke_type_in(std::string_view reference) {
    using T = doc::StrokeType;
    // The number 19 is the length of "StripedStrokeStyle/" and must change with it. Named styles
    // keep the rest of the reference as written, with its escapes, capitals and spaces.
    if (reference.starts_with("StripedStrokeStyle/")) return T::Style{std::string(reference.substr(19))};
    for (std::string_view prefix : {"DashedStrokeStyle/", "DottedStrokeStyle/", "CustomStrokeStyle/"})
        if (reference.starts_with(prefix)) return T::Style{std::string(reference.substr(prefix.size()))};
    // For a built-in line only the part after the last slash counts, or the whole reference
    // without one. "StrokeStyle/$ID/Thick - Thin" leaves "Thick - Thin", which the loop below
    // reduces to "thickthin".
    const auto slash = reference.rfind('/');
    std::string key;
    for (const char c : slash == std::string_view::npos ? reference : reference.substr(slash + 1)) {
        if (c == ' ' || c == '-') continue;
        key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    using K = T::Kind;
    // Keys must be in lower case without spaces or hyphens, since the loop above removes those
    // from the word; a key with any of them would never match.
    static constexpr std::array<std::pair<std::string_view, K>, 19> TABLE{{
        {"wavy", K::Wavy},
        {"dashed", K::Dashed},
        {"dashed(3and2)", K::Dashed},
        {"dashed(4and4)", K::Dashed},
        {"canneddashed3x2", K::Dashed},
        {"canneddashed4x4", K::Dashed},
        {"dotted", K::Dotted},
        {"japanesedots", K::Dotted},
        {"canneddotted", K::Dotted},
        {"thinthin", K::ThinThin},
        {"thickthin", K::ThickThin},
        {"thinthick", K::ThinThick},
        {"thickthick", K::ThickThick},
        {"thinthickthin", K::ThinThickThin},
        {"thickthinthick", K::ThickThinThick},
        {"straighthash", K::Hashed},
        {"leftslanthash", K::Hashed},
        {"rightslanthash", K::Hashed},
        {"solid", K::Solid},
    }};
    // An unknown name, or an empty reference, draws a solid line.
    return T::of_kind(lookup(TABLE, key).value_or(K::Solid));
}

std::optional<Rgb> layer_color_in(std::string_view word) {
    // Case counts here: "DarkGreen" is found, "darkgreen" is not.
    for (const LayerColor& c : LAYER_COLORS)
        if (without_spaces(c.name) == word) return Rgb{c.r, c.g, c.b};
    return std::nullopt;
}

doc::NestedUntil nested_until_in(std::string_view type_word, std::string_view value) {
    // Literal characters are kept untrimmed because white space can itself be the delimiter. Words
    // are trimmed, and one not in the table ends the style at words.
    if (type_word == "string") return doc::NestedUntil::of_chars(std::string(value));
    return doc::NestedUntil::of(lookup(NESTED_UNTIL, json::utf8::trim(value)).value_or(Kind::Words));
}

geom::Unit unit_in(std::string_view word) {
    using U = geom::Unit;
    static constexpr std::array<std::pair<std::string_view, U>, 11> TABLE{{
        {"Points", U::points},
        {"Picas", U::picas},
        {"Inches", U::inches},
        {"InchesDecimal", U::inchesDecimal},
        {"Millimeters", U::millimeters},
        {"Centimeters", U::centimeters},
        {"Ciceros", U::ciceros},
        {"Agates", U::agates},
        {"Pixels", U::pixels},
        {"U", U::q},
        {"Ha", U::ha},
    }};
    return lookup(TABLE, word).value_or(U::points);
}

std::optional<doc::Align> align_in(std::string_view word) {
    using A = doc::Align;
    static constexpr std::array<std::pair<std::string_view, A>, 9> TABLE{{
        {"LeftAlign", A::Left},
        {"CenterAlign", A::Center},
        {"RightAlign", A::Right},
        {"LeftJustified", A::LeftJustified},
        {"CenterJustified", A::CenterJustified},
        {"RightJustified", A::RightJustified},
        {"FullyJustified", A::FullyJustified},
        {"ToBindingSide", A::TowardsSpine},
        {"AwayFromBindingSide", A::AwayFromSpine},
    }};
    return lookup(TABLE, word);
}

doc::Arrowhead arrow_in(std::string_view word) {
    using A = doc::Arrowhead;
    static constexpr std::array<std::pair<std::string_view, A>, 11> TABLE{{
        {"SimpleWideArrowHead", A::SimpleWide},
        {"SimpleArrowHead", A::Simple},
        {"TriangleArrowHead", A::Triangle},
        {"TriangleWideArrowHead", A::TriangleWide},
        {"BarbedArrowHead", A::Barbed},
        {"CurvedArrowHead", A::Curved},
        {"CircleArrowHead", A::Circle},
        {"CircleSolidArrowHead", A::CircleSolid},
        {"SquareArrowHead", A::Square},
        {"SquareSolidArrowHead", A::SquareSolid},
        {"BarArrowHead", A::Bar},
    }};
    return lookup(TABLE, word).value_or(A::None);
}

doc::AnchorRelative anchor_rel_in(std::string_view word) {
    using R = doc::AnchorRelative;
    static constexpr std::array<std::pair<std::string_view, R>, 4> TABLE{{
        {"TextFrame", R::TextFrame},
        {"ColumnEdge", R::ColumnEdge},
        {"PageMargins", R::PageMargin},
        {"PageEdge", R::PageEdge},
    }};
    return lookup(TABLE, word).value_or(R::Anchor);
}

std::uint8_t anchor_in(std::string_view word) {
    // The number is row * 3 + column on a three by three grid, so the bottom centre is 2 * 3 + 1 =
    // 7. The centre, 4, has no row because it is also the fallback.
    static constexpr std::array<std::pair<std::string_view, std::uint8_t>, 8> TABLE{{
        {"TopLeftAnchor", 0},
        {"TopCenterAnchor", 1},
        {"TopRightAnchor", 2},
        {"LeftCenterAnchor", 3},
        {"RightCenterAnchor", 5},
        {"BottomLeftAnchor", 6},
        {"BottomCenterAnchor", 7},
        {"BottomRightAnchor", 8},
    }};
    return lookup(TABLE, word).value_or(4);
}

doc::Fitting fitting_in(std::string_view word) {
    using F = doc::Fitting;
    static constexpr std::array<std::pair<std::string_view, F>, 4> TABLE{{
        {"FillProportionally", F::FillProportionally},
        {"Proportionally", F::FitProportionally},
        {"ContentToFrame", F::FitContentToFrame},
        {"CenterContent", F::CenterContent},
    }};
    return lookup(TABLE, word).value_or(F::None);
}

geom::corners::CornerShape corner_in(std::string_view word) {
    using C = geom::corners::CornerShape;
    static constexpr std::array<std::pair<std::string_view, C>, 5> TABLE{{
        {"RoundedCorner", C::rounded},
        {"InverseRoundedCorner", C::inverseRounded},
        {"InsetCorner", C::inset},
        {"BevelCorner", C::bevel},
        {"FancyCorner", C::fancy},
    }};
    return lookup(TABLE, word).value_or(C::none);
}

std::optional<doc::Digits> digits_in(std::string_view word) {
    using D = doc::Digits;
    static constexpr std::array<std::pair<std::string_view, D>, 5> TABLE{{
        {"DefaultDigits", D::Default},
        {"ArabicDigits", D::Arabic},
        {"HindiDigits", D::Hindi},
        {"FarsiDigits", D::Farsi},
        {"NativeDigits", D::Native},
    }};
    return lookup(TABLE, word);
}

}  // namespace brivane::idml::names

namespace brivane::idml::cjk {

std::optional<std::string> kenten_character(std::string_view word) {
    // Two words, the fisheye and the black bullseye, share the mark U+25C9. "None" is a known word
    // with an empty mark, which callers must keep apart from no value at all.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> TABLE{{
        {"None", ""},
        {"KentenSesameDot", "\uFE45"},
        {"KentenWhiteSesameDot", "\uFE46"},
        {"KentenFisheye", "\u25C9"},
        {"KentenBlackBullseye", "\u25C9"},
        {"KentenWhiteBullseye", "\u25CE"},
        {"KentenBlackCircle", "\u25CF"},
        {"KentenWhiteCircle", "\u25CB"},
        {"KentenBlackTriangle", "\u25B2"},
        {"KentenWhiteTriangle", "\u25B3"},
    }};
    for (const auto& [w, mark] : TABLE)
        if (w == word) return std::string(mark);
    return std::nullopt;
}

}  // namespace brivane::idml::cjk

namespace brivane::idml::arabic {

std::optional<doc::DiacriticPosition> diacritic_in(std::string_view word) {
    return doc::from_idml_name<doc::DiacriticPosition>(json::utf8::trim(word));
}

}  // namespace brivane::idml::arabic
