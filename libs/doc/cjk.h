#pragma once
// East Asian typography settings held by the document model: kinsoku (line-breaking) sets,
// the leading model and character alignment of CJK runs, composite fonts and mojikumi
// (character spacing) tables. Plain values: copied deeply, compared by value.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/fields.h"

namespace brivane::doc {

// ---------------------------------------------------------------------------------------------
// Kinsoku sets

// How punctuation of a kinsoku set's `hanging` list may hang past the line end.
enum class KinsokuHang : std::uint8_t { None, Regular, Force };

// One kinsoku set. Each character field lists its characters (UTF-8) one after another; a
// character belongs to the field when it occurs in the string.
struct Kinsoku {
    std::string name;
    std::string noStart;      // may not begin a line
    std::string noEnd;        // may not end a line
    std::string inseparable;  // two equal neighbours of this list may not be separated
    std::string hanging;      // may hang past the end of a line

    // The built-in set an IDML kinsoku-set reference names ("HardKinsoku",
    // "KinsokuTable/$ID/kSoftKinsokuName", ...), or nothing for an unknown reference.
    static std::optional<Kinsoku> named(std::string_view name);

    // Written with all five keys; read from an object (every key optional) or an array of at
    // most five strings.
    static constexpr auto json_fields() {
        return json::fields<Kinsoku>("Kinsoku", BV_FIELD(Kinsoku, name), BV_FIELD(Kinsoku, noStart),
                                     BV_FIELD(Kinsoku, noEnd), BV_FIELD(Kinsoku, inseparable),
                                     BV_FIELD(Kinsoku, hanging));
    }

    bool operator==(const Kinsoku&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Leading model and character alignment

enum class LeadingModel : std::uint8_t { Roman, AkiBelow, AkiAbove, Center, CenterDown };

enum class CharacterAlignment : std::uint8_t {
    Baseline,
    EmTop,
    EmCenter,
    EmBottom,
    IcfTop,
    IcfBottom,
};

// ---------------------------------------------------------------------------------------------
// Names of the enumerations, in declaration order (index = enumerator value): the JSON
// spelling (also what `to_string` gives) and the IDML attribute value. `from_json_name` and
// `from_idml_name` match exactly, with case.

inline constexpr std::array<std::string_view, 3> kinsoku_hang_names{"none", "regular", "force"};
inline constexpr std::array<std::string_view, 3> kinsoku_hang_idml_names{"None", "KinsokuHangRegular",
                                                                         "KinsokuHangForce"};
inline constexpr std::array<std::string_view, 5> leading_model_names{"roman", "akiBelow", "akiAbove", "center",
                                                                     "centerDown"};
inline constexpr std::array<std::string_view, 5> leading_model_idml_names{"LeadingModelRoman", "LeadingModelAkiBelow",
                                                                          "LeadingModelAkiAbove", "LeadingModelCenter",
                                                                          "LeadingModelCenterDown"};
inline constexpr std::array<std::string_view, 6> character_alignment_names{"baseline", "emTop",  "emCenter",
                                                                           "emBottom", "icfTop", "icfBottom"};
inline constexpr std::array<std::string_view, 6> character_alignment_idml_names{
    "AlignBaseline", "AlignEmTop", "AlignEmCenter", "AlignEmBottom", "AlignIcfTop", "AlignIcfBottom"};

// The JSON record layer reads and writes the enumerations through these.
constexpr std::span<const std::string_view> json_names(KinsokuHang) { return kinsoku_hang_names; }
constexpr std::span<const std::string_view> json_names(LeadingModel) { return leading_model_names; }
constexpr std::span<const std::string_view> json_names(CharacterAlignment) { return character_alignment_names; }

std::string_view to_string(KinsokuHang v);
std::string_view to_string(LeadingModel v);
std::string_view to_string(CharacterAlignment v);

std::string_view idml_name(KinsokuHang v);
std::string_view idml_name(LeadingModel v);
std::string_view idml_name(CharacterAlignment v);

template <class E>
std::optional<E> from_json_name(std::string_view name);
template <class E>
std::optional<E> from_idml_name(std::string_view name);

template <>
std::optional<KinsokuHang> from_json_name<KinsokuHang>(std::string_view);
template <>
std::optional<LeadingModel> from_json_name<LeadingModel>(std::string_view);
template <>
std::optional<CharacterAlignment> from_json_name<CharacterAlignment>(std::string_view);
template <>
std::optional<KinsokuHang> from_idml_name<KinsokuHang>(std::string_view);
template <>
std::optional<LeadingModel> from_idml_name<LeadingModel>(std::string_view);
template <>
std::optional<CharacterAlignment> from_idml_name<CharacterAlignment>(std::string_view);

// ---------------------------------------------------------------------------------------------
// Composite fonts

// One entry of a composite font: the characters it covers and how it sets them.
struct CompositeFontEntry {
    std::string name;        // a label only; nothing selects an entry by it
    std::string characters;  // covered characters (UTF-8); empty makes a base entry
    std::string family;
    std::string style = "Regular";
    double relativeSize = 1.0;     // factor on the point size
    double horizontalScale = 1.0;  // factor on the horizontal scale
    double verticalScale = 1.0;    // factor on the vertical scale
    double baselineShift = 0.0;    // in units of the point size, added to the run's own shift
    bool scaleOption = true;       // keep the vertical centre of unscaled characters

    // True when `c` occurs in `characters`.
    bool covers(char32_t c) const;

    // Written with all nine keys; read from an object (every key optional) or an array of at
    // most nine values.
    static constexpr auto json_fields() {
        using E = CompositeFontEntry;
        return json::fields<E>("CompositeFontEntry", BV_FIELD(E, name), BV_FIELD(E, characters), BV_FIELD(E, family),
                               BV_FIELD(E, style), BV_FIELD(E, relativeSize), BV_FIELD(E, horizontalScale),
                               BV_FIELD(E, verticalScale), BV_FIELD(E, baselineShift), BV_FIELD(E, scaleOption));
    }

    bool operator==(const CompositeFontEntry&) const = default;
};

// A font name that stands for several real fonts, one per entry.
struct CompositeFont {
    std::string name;
    std::vector<CompositeFontEntry> entries;

    // The entry that sets `c`: the last entry whose `characters` contains it, else the first
    // base entry (empty `characters`), else none (the character keeps the run's formatting).
    const CompositeFontEntry* entry_for(char32_t c) const;

    static constexpr auto json_fields() {
        return json::fields<CompositeFont>("CompositeFont", BV_FIELD(CompositeFont, name),
                                           BV_FIELD(CompositeFont, entries));
    }

    bool operator==(const CompositeFont&) const = default;
};

// The prefix by which character formatting refers to a composite font.
inline constexpr std::string_view COMPOSITE_FONT_PREFIX = "CompositeFont/";

// The first composite font whose name equals `family` with every leading "CompositeFont/"
// removed, or none.
const CompositeFont* find_composite_font(const std::vector<CompositeFont>& fonts, std::string_view family);

// A stretch of a run's text set by one entry (or by the run's own formatting when `entry` is
// null). Offsets are bytes into the text given to `split_by_entry`.
struct CompositeFontSegment {
    std::size_t start = 0;
    std::size_t end = 0;
    const CompositeFontEntry* entry = nullptr;
};

// Cuts UTF-8 `text` into stretches of consecutive characters whose chosen entries are equal
// (compared by value). Bytes that are not valid UTF-8 count as U+FFFD, one byte each.
std::vector<CompositeFontSegment> split_by_entry(const CompositeFont& font, std::string_view text);

// Ascent and descent of a face, in its font units, the descent positive below the baseline.
struct FaceExtent {
    double ascent = 0.0;
    double descent = 0.0;
};

// Gives the extent of the face the font database picks for a family and style. Passed in so
// that the model does not depend on the font library.
using FaceExtentFn = std::function<FaceExtent(std::string_view family, std::string_view style)>;

// The size, scales and baseline shift of a character, before or after an entry is applied.
struct EntryMetrics {
    double size = 12.0;
    double hScale = 1.0;
    double vScale = 1.0;
    double baselineShift = 0.0;
};

// Applies an entry's factors and shift to `m`. The factors are clamped to 0.01 … 100; with
// `scaleOption`, the face's extent (asked only then) moves the baseline so that the middle of
// the ascent–descent box stays where it was before scaling.
EntryMetrics apply_entry(const CompositeFontEntry& entry, const EntryMetrics& m, const FaceExtentFn& extent);

// An IDML entry's "FontStyle" as stored: every leading "$ID/" removed.
std::string_view composite_font_style_from_idml(std::string_view style);

struct CharProps;

// Applies an entry to a character's resolved properties: `fontFamily` and `fontStyle` become
// the entry's family and style, then size, scales and baseline shift change as above.
void apply_entry(const CompositeFontEntry& entry, CharProps& props, const FaceExtentFn& extent);

// Why a composite font or mojikumi table is refused.
struct CjkError {
    enum class Kind {
        InvalidCompositeFontMetrics,     // a stored entry with impossible factors or shift
        NonFiniteMojikumiSpacing,        // a stored mojikumi rule with a non-finite amount
        InvalidCompositeFontDefinition,  // a definition given to the composite-font command
    };
    Kind kind;
    std::string name;  // the composite font's or table's name

    std::string message() const;
};

// The stored-document check: every entry's three factors finite and > 0, its shift finite.
// Stops at the first composite font, in list order, that breaks it.
std::optional<CjkError> check_composite_fonts(const std::vector<CompositeFont>& fonts);

// The stricter check of a definition given to the command that sets a composite font: a name
// not blank, 1 … 1024 entries, at least one base entry, every family not blank, factors finite,
// > 0 and <= 100, shifts finite and within ±100.
std::optional<CjkError> validate_composite_font(const CompositeFont& font);

// Replaces the first composite font of the same name in place, or appends `font`.
void set_composite_font(std::vector<CompositeFont>& fonts, CompositeFont font);

// ---------------------------------------------------------------------------------------------
// Mojikumi tables. Classes, amounts and priorities keep the numbering and units of the IDML
// mojikumi set they come from; the system gives them no meaning of its own.

struct MojikumiAki {
    std::int16_t targetClass = 0;
    std::int16_t sideClass = 0;
    bool after = false;  // the side-class character follows the target-class character
    double minimum = 0.0;
    double desired = 0.0;
    double maximum = 0.0;
    std::int16_t priority = 0;
    bool doesNotFloat = false;

    static constexpr auto json_fields() {
        using A = MojikumiAki;
        return json::fields<A>("MojikumiAki", BV_FIELD(A, targetClass), BV_FIELD(A, sideClass), BV_FIELD(A, after),
                               BV_FIELD(A, minimum), BV_FIELD(A, desired), BV_FIELD(A, maximum), BV_FIELD(A, priority),
                               BV_FIELD(A, doesNotFloat));
    }

    bool operator==(const MojikumiAki&) const = default;
};

struct MojikumiTable {
    std::string name;
    std::string basedOn;  // the set this table starts from; empty for none
    std::vector<MojikumiAki> overrides;

    static constexpr auto json_fields() {
        using T = MojikumiTable;
        return json::fields<T>("MojikumiTable", BV_FIELD(T, name), BV_FIELD(T, basedOn), BV_FIELD(T, overrides));
    }

    bool operator==(const MojikumiTable&) const = default;
};

// The stored-document check: every amount of every rule finite. Stops at the first table, in
// list order, that breaks it.
std::optional<CjkError> check_mojikumi_tables(const std::vector<MojikumiTable>& tables);

// The stored-document checks of the style sheets' CJK settings, composite fonts first, so a
// document that breaks both reports the composite font.
std::optional<CjkError> check_cjk_settings(const std::vector<CompositeFont>& fonts,
                                           const std::vector<MojikumiTable>& tables);

// An IDML class or priority number as stored: clamped to the 16-bit range, truncated toward zero.
std::int16_t mojikumi_number_from_idml(double v);

}  // namespace brivane::doc

namespace brivane::json {

// Compiled once, in doc/cjk.cpp.
extern template struct Codec<doc::Kinsoku>;
extern template struct Codec<doc::CompositeFontEntry>;
extern template struct Codec<doc::CompositeFont>;
extern template struct Codec<doc::MojikumiAki>;
extern template struct Codec<doc::MojikumiTable>;

}  // namespace brivane::json
