// The character formatting an IDML element states, as sparse character overrides.

#include <array>
#include <cmath>

#include "doc/otf.h"
#include "idml/import.h"
#include "idml/import_values.h"
#include "idml/names.h"

namespace brivane::idml::import_ {

namespace {

using values::finite_num;
using values::trimmed_prop;

// Linear search that needs an exact match, case included. A word outside the table gives an empty
// optional, which lets callers tell "unknown word" from a real value such as Normal.
template <class T, std::size_t N>
std::optional<T> lookup(const std::array<std::pair<std::string_view, T>, N>& table, std::string_view word) {
    for (const auto& [w, v] : table)
        if (w == word) return v;
    return std::nullopt;
}

// The keys carry no "$ID/" because char_attrs strips it from the property before the search. Two
// words share metrics kerning, so the mapping cannot be reversed without choosing one of them.
constexpr std::array<std::pair<std::string_view, doc::Kerning>, 4> KERNING{{
    {"Metrics", doc::Kerning::metrics()},
    {"Metrics - Roman Only", doc::Kerning::metrics()},
    {"Optical", doc::Kerning::optical()},
    {"None", doc::Kerning::none()},
}};

constexpr std::array<std::pair<std::string_view, doc::Capitalization>, 4> CAPITALIZATION{{
    {"Normal", doc::Capitalization::Normal},
    {"AllCaps", doc::Capitalization::AllCaps},
    {"SmallCaps", doc::Capitalization::SmallCaps},
    {"CapToSmallCap", doc::Capitalization::OpenTypeAllSmallCaps},
}};

// The second column holds the style names handed to otf::set_figures. "Default" is an entry of its
// own: it counts as a stated feature, while an unknown word finds nothing and leaves the features
// alone.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> FIGURES{{
    {"TabularLining", "tabularLining"},
    {"ProportionalOldstyle", "proportionalOldstyle"},
    {"ProportionalLining", "proportionalLining"},
    {"TabularOldstyle", "tabularOldstyle"},
    {"Default", "default"},
}};

// A weight or offset of a line: values at or below -9000 stand for "not set".
json::Tri<double> line_value(const El& el, std::string_view key) {
    const auto v = finite_num(el, key);
    // A missing or non-finite number ends up the same as "not set". Other negative values pass,
    // since an offset may be negative: -3 is kept, -9999 gives an empty Tri.
    if (!v || *v <= -9000) return {};
    return *v;
}

// A number divided by 100, absent when it or the ratio is not finite.
std::optional<double> ratio(const El& el, std::string_view key) {
    const auto v = finite_num(el, key);
    if (!v) return std::nullopt;
    // Turns a percentage into a factor: 120 gives 1.2. Dividing a finite number by 100 cannot
    // overflow, so checking the input alone is enough.
    return *v / 100;
}

}  // namespace

// Fields start out unset and are filled only from what the element states, so an unset field means
// "not overridden here" rather than a default. A new property should keep that distinction and not
// substitute a fallback value.
doc::CharAttrs Importer::char_attrs(const El& e) {
    doc::CharAttrs a;

    // Font, size, spacing.
    if (const auto font = trimmed_prop(e, "AppliedFont")) {
        // Keeps the part before the first tab. Without a tab, find returns npos and substr takes
        // the whole string. An empty family or a bare "$ID/" names no font and sets nothing.
        const std::string_view family = std::string_view(*font).substr(0, font->find('\t'));
        if (!family.empty() && family != "$ID/") a.fontFamily = std::string(family);
    }
    if (auto style = e.prop("FontStyle")) a.fontStyle = std::move(*style);
    a.size = finite_num(e, "PointSize");
    if (const auto leading = trimmed_prop(e, "Leading")) {
        // "Auto" has to be tested before the number parse. Text that is neither "Auto" nor a
        // finite number leaves the leading unset.
        if (*leading == "Auto") a.leading = doc::Leading::automatic();
        else if (const auto v = pkg::parse_number(*leading); v && std::isfinite(*v))
            a.leading = doc::Leading::points(*v);
    }
    std::optional<doc::Kerning> kerning;
    if (const auto method = trimmed_prop(e, "KerningMethod"))
        kerning = lookup(KERNING, values::strip_all(*method, "$ID/"));
    // The method wins over the value: KerningValue is read only when KerningMethod is missing or
    // not in the table. "None" is in the table, so it also stops the manual value from being used.
    // Magnitudes of 1e10 and above are dropped.
    if (!kerning)
        if (const auto v = finite_num(e, "KerningValue"); v && std::fabs(*v) < 1e10) kerning = doc::Kerning::manual(*v);
    a.kerning = kerning;
    a.tracking = finite_num(e, "Tracking");
    // Both fields follow one rule: zero or more is an amount, a negative number means automatic,
    // and a missing or non-finite number leaves the field unset.
    for (const auto& [key, field] :
         {std::pair{"LeadingAki", &doc::CharAttrs::leadingAki}, std::pair{"TrailingAki", &doc::CharAttrs::trailingAki}})
        if (const auto v = finite_num(e, key))
            a.*field = *v >= 0 ? json::Tri<double>(*v) : json::Tri<double>::automatic();
    // Reads through num rather than finite_num, so an infinite value is clamped to an end of the
    // range instead of being dropped. NaN has to be excluded first because clamp would pass it
    // through. 50 gives 0.5 and 150 gives 1.
    if (const auto v = e.num("Tsume"); v && !std::isnan(*v)) a.tsume = std::clamp(*v / 100, 0.0, 1.0);
    // The clamp comes before the cast because converting a negative or oversized double to an
    // unsigned integer is undefined. The cast truncates, so 2.9 becomes 2.
    if (const auto v = e.num("Jidori"); v && !std::isnan(*v))
        a.jidori = static_cast<std::uint32_t>(std::clamp(*v, 0.0, 10000.0));
    if (const auto v = e.prop("LeadingModel")) a.leadingModel = doc::from_idml_name<doc::LeadingModel>(*v);
    if (const auto v = e.prop("CharacterAlignment"))
        a.characterAlignment = doc::from_idml_name<doc::CharacterAlignment>(*v);
    a.hScale = ratio(e, "HorizontalScale");
    a.vScale = ratio(e, "VerticalScale");
    a.baselineShift = finite_num(e, "BaselineShift");
    a.skew = finite_num(e, "Skew");

    // Colour, case, position and lines.
    if (const auto v = trimmed_prop(e, "FillColor")) a.fill = swatch_ref(*v);
    if (const auto v = finite_num(e, "FillTint")) a.fillTint = values::tint_of(*v);
    if (const auto v = trimmed_prop(e, "StrokeColor")) a.stroke = swatch_ref(*v);
    if (const auto v = finite_num(e, "StrokeTint")) a.strokeTint = values::tint_of(*v);
    a.strokeWeight = finite_num(e, "StrokeWeight");
    // An unknown word assigns an empty optional, the same result as a missing property.
    if (const auto v = trimmed_prop(e, "Capitalization")) a.capitalization = lookup(CAPITALIZATION, *v);
    if (const auto v = trimmed_prop(e, "Position")) a.position = names::position_in(*v);
    a.underline = e.boolean("Underline");
    a.strikethrough = e.boolean("StrikeThru");
    a.ligatures = e.boolean("Ligatures");
    // Pointers to members let one loop body fill the underline and strikethrough fields. The
    // prefix is joined to "Color", "Tint", "Weight" and "Offset" to form the property names.
    struct LineFields {
        std::string_view prefix;
        std::optional<std::string> doc::CharAttrs::*color;
        std::optional<float> doc::CharAttrs::*tint;
        json::Tri<double> doc::CharAttrs::*weight;
        json::Tri<double> doc::CharAttrs::*offset;
    };
    for (const LineFields& l : {
             LineFields{"Underline", &doc::CharAttrs::underlineColor, &doc::CharAttrs::underlineTint,
                        &doc::CharAttrs::underlineWeight, &doc::CharAttrs::underlineOffset},
             LineFields{"StrikeThru", &doc::CharAttrs::strikethroughColor, &doc::CharAttrs::strikethroughTint,
                        &doc::CharAttrs::strikethroughWeight, &doc::CharAttrs::strikethroughOffset},
         }) {
        const std::string p(l.prefix);
        // "Text Color" is a word rather than a swatch reference, so it must not reach swatch_ref;
        // the colour stays unset, as it does for an empty value.
        if (const auto v = trimmed_prop(e, p + "Color"); v && !v->empty() && *v != "Text Color")
            a.*l.color = swatch_ref(*v);
        // A negative tint counts as not stated. FillTint and StrokeTint above have no such test
        // and pass negatives on to tint_of.
        if (const auto v = finite_num(e, p + "Tint"); v && *v >= 0) a.*l.tint = values::tint_of(*v);
        a.*l.weight = line_value(e, p + "Weight");
        a.*l.offset = line_value(e, p + "Offset");
    }

    // OpenType features.
    doc::otf::FeatureList features;
    // Records that the element stated at least one feature. A switch that is explicitly off counts
    // too, so turning a feature off is kept as an override, while an element with no feature
    // properties leaves otfFeatures unset.
    bool any_feature = false;
    for (const auto& [flag, tag] : names::OTF_SWITCHES)
        if (const auto on = e.boolean(flag)) {
            doc::otf::set(features, tag, *on);
            any_feature = true;
        }
    if (const auto v = trimmed_prop(e, "OTFFigureStyle"))
        if (const auto style = lookup(FIGURES, *v)) {
            doc::otf::set_figures(features, *style);
            any_feature = true;
        }
    if (const auto v = e.num("OTFStylisticSets")) {
        // Limits the number to what 32 bits hold before the cast. Negative numbers and NaN fail
        // the "> 0" test and become 0. A stated 0 still marks the features as set, so it can
        // override inherited sets with none.
        const double mask = *v > 0 ? std::min(*v, 4294967295.0) : 0.0;
        doc::otf::set_stylistic_sets(features, static_cast<std::uint32_t>(mask));
        any_feature = true;
    }
    if (any_feature) a.otfFeatures = std::move(features);

    // Japanese, Arabic and other settings.
    if (auto v = e.prop("GlyphForm")) a.glyphForm = std::move(*v);
    a.noBreak = e.boolean("NoBreak");
    a.tateChuYoko = e.boolean("Tatechuyoko");
    a.tateChuYokoXOffset = finite_num(e, "TatechuyokoXOffset");
    a.tateChuYokoYOffset = finite_num(e, "TatechuyokoYOffset");
    // Three outcomes: no RubyFlag leaves ruby unset, false stores an empty string as an explicit
    // "no ruby", and true stores RubyString, or an empty string if that is missing.
    if (const auto ruby = e.boolean("RubyFlag")) a.ruby = *ruby ? e.prop("RubyString").value_or("") : std::string();
    if (const auto kind = e.get("KentenKind")) {
        a.kenten = *kind != "None";
        // Only "Custom" takes its character from the element; other kinds, "None" included, get
        // theirs from kenten_character. Without KentenKind both fields stay unset and a
        // KentenCustomCharacter is ignored.
        if (*kind == "Custom") a.kentenCharacter = e.prop("KentenCustomCharacter");
        else a.kentenCharacter = cjk::kenten_character(*kind);
    }
    if (const auto v = trimmed_prop(e, "DigitsType")) a.digits = names::digits_in(*v);
    if (const auto v = trimmed_prop(e, "CharacterDirection"))
        a.characterDirection = doc::from_idml_name<doc::CharacterDirection>(*v);
    if (const auto v = trimmed_prop(e, "Kashidas")) {
        // Only these two words decide the field; another word leaves it unset instead of choosing
        // a side.
        if (*v == "KashidasOff") a.allowKashidas = false;
        else if (*v == "DefaultKashidas") a.allowKashidas = true;
    }
    if (const auto v = e.prop("DiacriticPosition")) a.diacriticPosition = arabic::diacritic_in(*v);
    a.diacriticXOffset = finite_num(e, "XOffsetDiacritic");
    a.diacriticYOffset = finite_num(e, "YOffsetDiacritic");
    if (auto v = e.prop("PositionalForm")) a.positionalForm = std::move(*v);
    // The names are resolved through condition_names, so that map has to be filled before
    // character attributes are read. An empty result leaves the conditions unset rather than
    // storing an empty list.
    if (const auto v = e.get("AppliedConditions"))
        if (auto list = names_in(*v, condition_names); !list.empty()) a.conditions = std::move(list);
    if (const auto v = trimmed_prop(e, "AppliedLanguage")) a.language = std::string(values::strip_all(*v, "$ID/"));
    return a;
}

}  // namespace brivane::idml::import_
