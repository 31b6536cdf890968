// The paragraph formatting an IDML element states, as sparse paragraph overrides, and its rules.

#include <cmath>

#include "idml/import.h"
#include "idml/import_values.h"
#include "idml/names.h"

namespace brivane::idml::import_ {

namespace {

using values::finite_num;
using values::trimmed_prop;

// A count: the number clamped to 0..4294967295 and truncated.
std::optional<std::uint32_t> count(const El& el, std::string_view key) {
    // For example 2.9 gives 2 and -1 gives 0; an absent attribute stays unset and so inherits.
    const auto v = el.num(key);
    return v ? values::clamped_count(*v) : std::nullopt;
}

// A number divided by `by`, absent when not finite.
std::optional<double> scaled(const El& el, std::string_view key, double by) {
    // The divisor follows the unit of the attribute: an AutoLeading of 120 becomes 1.2 by 100, and
    // a HyphenWeight of 5 becomes 0.5 by 10.
    const auto v = finite_num(el, key);
    if (!v) return std::nullopt;
    return *v / by;
}

// Four sides when at least one is given, the others 0.
std::optional<doc::Sides> sides(const El& el, std::string_view key_template) {
    const SideNumbers n = side_numbers_in(el, key_template);
    // The four sides form one override, so stating a single side also replaces the other three
    // inherited ones: a top offset of 5 alone gives 5, 0, 0, 0.
    if (!n[0] && !n[1] && !n[2] && !n[3]) return std::nullopt;
    return doc::Sides{n[0].value_or(0), n[1].value_or(0), n[2].value_or(0), n[3].value_or(0)};
}

doc::TabStop tab_stop(const El& item) {
    doc::TabStop t;
    if (const auto v = pkg::parse_number(values::child_trimmed(item, "Position")); v && std::isfinite(*v))
        t.position = *v;
    // An unknown or missing alignment falls back to left.
    const std::string align = values::child_trimmed(item, "Alignment");
    t.align = align == "CenterAlign"      ? doc::TabAlign::Center
              : align == "RightAlign"     ? doc::TabAlign::Right
              : align == "CharacterAlign" ? doc::TabAlign::Char
                                          : doc::TabAlign::Left;
    if (const El* leader = values::first_child(item, "Leader")) t.leader = leader->text_content();
    if (const El* on = values::first_child(item, "AlignmentCharacter")) {
        std::string text = on->text_content();
        // A full stop is not stored, so a tab that names it explicitly equals one that names no
        // character.
        if (text != ".") t.alignOn = std::move(text);
    }
    return t;
}

}  // namespace

// Reads the keys that start with the prefix, such as RuleAbove, RuleAboveLineWeight and
// RuleAboveColor. A rule is overridden as a whole: either its switch or its weight must be stated,
// and then whatever else is missing takes the defaults below. A colour or an offset alone gives no
// rule.
std::optional<doc::Rule> Importer::rule(const El& e, std::string_view prefix) {
    const std::string p(prefix);
    const auto on = e.boolean(p);
    const auto weight = finite_num(e, p + "LineWeight");
    if (!on && !weight) return std::nullopt;
    doc::Rule r;
    // A weight without a switch gives a rule that is off but keeps its weight.
    r.on = on.value_or(false);
    r.weight = weight.value_or(1.0);
    const auto color = trimmed_prop(e, p + "Color");
    // A value without a slash is a plain word, not a reference to a swatch, and is read as black.
    r.color = color && color->find('/') != std::string::npos ? swatch_ref(*color) : "[Black]";
    const auto tint = finite_num(e, p + "Tint");
    // A missing or negative tint means the full colour, 1.0.
    r.tint = tint && *tint >= 0 ? values::tint_of(*tint) : 1.0f;
    // A missing width also compares unequal to the text, so the column width is the default.
    r.columnWidth = trimmed_prop(e, p + "Width") != "TextWidth";
    r.offset = finite_num(e, p + "Offset").value_or(0);
    r.leftIndent = finite_num(e, p + "LeftIndent").value_or(0);
    r.rightIndent = finite_num(e, p + "RightIndent").value_or(0);
    return r;
}

// A field is set only where the element states a usable value; an unset one means that the value
// is inherited. That is why most unknown or malformed values must leave the field alone instead of
// writing a default. Swatches and kinsoku sets are looked up here, so they have to be read before
// any paragraph formatting.
doc::ParaAttrs Importer::para_attrs(const El& e) {
    doc::ParaAttrs a;

    // Alignment, direction, indents and spacing.
    if (const auto v = trimmed_prop(e, "Justification")) a.align = names::align_in(*v);
    if (const auto v = trimmed_prop(e, "ParagraphDirection"))
        a.direction = *v == "RightToLeftDirection" ? doc::TextDirection::RightToLeft : doc::TextDirection::LeftToRight;
    a.leftIndent = finite_num(e, "LeftIndent");
    a.rightIndent = finite_num(e, "RightIndent");
    a.firstLineIndent = finite_num(e, "FirstLineIndent");
    a.lastLineIndent = finite_num(e, "LastLineIndent");
    a.spaceBefore = finite_num(e, "SpaceBefore");
    a.spaceAfter = finite_num(e, "SpaceAfter");
    a.dropCapLines = count(e, "DropCapLines");
    a.dropCapChars = count(e, "DropCapCharacters");
    if (const auto v = e.prop("GridAlignment")) {
        // The first-line option has a say only when GridAlignment is given and is not "None"; on
        // its own it sets nothing.
        if (*v == "None") a.gridAlign = doc::GridAlign::None;
        else
            a.gridAlign =
                e.boolean("GridAlignFirstLineOnly") == true ? doc::GridAlign::FirstLineOnly : doc::GridAlign::AllLines;
    }
    if (const auto v = e.prop("Composer"))
        a.composer = v->find("Single") != std::string::npos ? doc::Composer::SingleLine : doc::Composer::Paragraph;
    if (const auto v = trimmed_prop(e, "SingleWordJustification")) a.singleWordJustify = names::align_in(*v);
    a.autoLeading = scaled(e, "AutoLeading", 100);
    if (const auto v = trimmed_prop(e, "StartParagraph")) a.startParagraph = names::start_para_in(*v);
    if (const auto type = trimmed_prop(e, "SpanColumnType")) {
        const auto given = trimmed_prop(e, "SpanSplitColumnCount");
        // A missing or unreadable count becomes 0. Spanning passes that 0 on, while splitting
        // raises it to at least 2, since a split into fewer columns is none.
        const std::uint32_t columns = given ? values::u32_in(*given).value_or(0) : 0;
        if (*type == "SpanColumns") a.spanColumns = doc::SpanColumns::span(columns);
        else if (*type == "SplitColumns") a.spanColumns = doc::SpanColumns::split(std::max<std::uint32_t>(columns, 2));
        else a.spanColumns = doc::SpanColumns{doc::SpanColumns::Kind::Single, columns};
    }

    // Hyphenation and justification.
    a.hyphenate = e.boolean("Hyphenation");
    a.hyphMinWord = count(e, "HyphenateWordsLongerThan");
    a.hyphAfterFirst = count(e, "HyphenateAfterFirst");
    a.hyphBeforeLast = count(e, "HyphenateBeforeLast");
    a.hyphLimit = count(e, "HyphenateLadderLimit");
    a.hyphZone = finite_num(e, "HyphenationZone");
    a.hyphCapitalized = e.boolean("HyphenateCapitalizedWords");
    a.hyphLastWord = e.boolean("HyphenateLastWord");
    a.hyphAcrossColumn = e.boolean("HyphenateAcrossColumns");
    a.hyphWeight = scaled(e, "HyphenWeight", 10);
    a.wordSpaceMin = scaled(e, "MinimumWordSpacing", 100);
    a.wordSpaceDesired = scaled(e, "DesiredWordSpacing", 100);
    a.wordSpaceMax = scaled(e, "MaximumWordSpacing", 100);
    a.letterSpaceMin = scaled(e, "MinimumLetterSpacing", 100);
    a.letterSpaceDesired = scaled(e, "DesiredLetterSpacing", 100);
    a.letterSpaceMax = scaled(e, "MaximumLetterSpacing", 100);
    a.glyphScaleMin = scaled(e, "MinimumGlyphScaling", 100);
    a.glyphScaleDesired = scaled(e, "DesiredGlyphScaling", 100);
    a.glyphScaleMax = scaled(e, "MaximumGlyphScaling", 100);
    // Both words switch balancing off; any other value switches it on.
    if (const auto v = trimmed_prop(e, "BalanceRaggedLines")) a.balanceRagged = *v != "NoBalancing" && *v != "false";

    // Keeps.
    a.keepWithNext = count(e, "KeepWithNext");
    a.keepLinesTogether = e.boolean("KeepLinesTogether");
    a.keepAllLines = e.boolean("KeepAllLinesTogether");
    a.keepFirst = count(e, "KeepFirstLines");
    a.keepLast = count(e, "KeepLastLines");

    // Japanese and Arabic settings.
    if (const auto v = e.prop("KinsokuHangType")) a.kinsokuHang = doc::from_idml_name<doc::KinsokuHang>(*v);
    if (auto v = e.prop("Mojikumi")) a.mojikumi = std::move(*v);
    if (auto v = e.prop("KinsokuType")) a.kinsokuType = std::move(*v);
    a.bunriKinshi = e.boolean("BunriKinshi");
    a.rensuuji = e.boolean("Rensuuji");
    a.treatIdeographicSpaceAsSpace = e.boolean("TreatIdeographicSpaceAsSpace");
    // The lookup goes from the plain words to the package's own sets and then to the built-in
    // names, so a set in the package wins over a built-in one of the same name. "None" stores an
    // empty set, which overrides an inherited one; an unknown name stores nothing and so inherits.
    if (const auto v = e.prop("KinsokuSet")) {
        if (*v == "None" || *v == "Nothing") {
            a.kinsoku = doc::Kinsoku{};
        } else if (const auto it = kinsoku_sets.find(*v); it != kinsoku_sets.end()) {
            a.kinsoku = it->second;
        } else if (auto named = doc::Kinsoku::named(*v)) {
            a.kinsoku = std::move(*named);
        }
    }
    // A word other than these two leaves the setting inherited.
    if (const auto v = trimmed_prop(e, "Kashidas")) {
        if (*v == "KashidasOff") a.kashidas = false;
        else if (*v == "DefaultKashidas") a.kashidas = true;
    }
    if (auto v = e.prop("ParagraphJustification")) a.arabicJustification = std::move(*v);
    if (const auto v = finite_num(e, "ParagraphKashidaWidth")) a.paragraphKashidaWidth = *v;

    // Lists.
    if (const auto v = trimmed_prop(e, "BulletsAndNumberingListType"))
        a.listType = *v == "NumberedList" ? doc::ListType::Numbers
                     : *v == "BulletList" ? doc::ListType::Bullets
                                          : doc::ListType::None;
    if (const auto v = trimmed_prop(e, "AppliedNumberingList")) {
        // "NumberingList/Steps" gives the list name "Steps". A rest that starts with "$ID/" gives
        // an empty name, which is still an override and differs from an unset one.
        const std::string_view rest = values::strip_all(*v, "NumberingList/");
        a.listName = rest.starts_with("$ID/") ? std::string() : names::unescape_id(rest);
    }
    // Three outcomes are kept apart: unset inherits, automatic goes on counting, and a number
    // restarts there. NumberingStartAt is read only when continuing is "false", so on its own it
    // has no effect.
    if (const auto v = trimmed_prop(e, "NumberingContinue")) {
        if (*v == "true") {
            a.startAt = json::Tri<std::uint32_t>::automatic();
        } else if (*v == "false") {
            const auto start = e.num("NumberingStartAt");
            // NaN is ruled out before the clamp because it would survive it and make the
            // conversion undefined. A start of 0 becomes 1 and 3.7 becomes 3; without a usable
            // start the numbering is automatic.
            if (start && !std::isnan(*start))
                a.startAt = static_cast<std::uint32_t>(std::clamp(*start, 1.0, 4294967295.0));
            else a.startAt = json::Tri<std::uint32_t>::automatic();
        }
    }

    // Nested, line and GREP styles: present, even empty, replaces the inherited list.
    if (const El* p = e.prop_el("AllNestedStyles")) a.nestedStyles = nested_styles_in(*p, *this);
    // The importer is passed along so that the list readers can resolve the character styles the
    // items name.
    if (const El* p = e.prop_el("AllNestedLineStyles")) a.nestedLineStyles = nested_line_styles_in(*p, *this);
    if (const El* p = e.prop_el("AllGREPStyles")) a.grepStyles = grep_styles_in(*p, *this);

    // Tabs.
    if (const El* list = e.prop_el("TabList")) {
        // The list is stored even when it has no items, so an empty TabList clears the inherited
        // tabs.
        std::vector<doc::TabStop> tabs;
        for (const El* item : list->find_all("ListItem")) tabs.push_back(tab_stop(*item));
        a.tabs = std::move(tabs);
    }

    // Rules.
    a.ruleAbove = rule(e, "RuleAbove");
    a.ruleBelow = rule(e, "RuleBelow");

    // Shading and border.
    a.shadingOn = e.boolean("ParagraphShadingOn");
    if (const auto v = trimmed_prop(e, "ParagraphShadingColor")) a.shadingColor = swatch_ref(*v);
    if (const auto v = finite_num(e, "ParagraphShadingTint")) a.shadingTint = values::tint_of(*v);
    // The offsets and weights go through the same four-side rule: one stated side sets all four.
    a.shadingOffsets = sides(e, "ParagraphShading{}Offset");
    a.borderOn = e.boolean("ParagraphBorderOn");
    if (const auto v = trimmed_prop(e, "ParagraphBorderColor")) a.borderColor = swatch_ref(*v);
    if (const auto v = finite_num(e, "ParagraphBorderTint")) a.borderTint = values::tint_of(*v);
    a.borderWeights = sides(e, "ParagraphBorder{}LineWeight");
    a.borderOffsets = sides(e, "ParagraphBorder{}Offset");
    return a;
}

}  // namespace brivane::idml::import_
