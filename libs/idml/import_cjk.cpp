// Document-wide IDML resources: composite fonts, kinsoku sets, mojikumi tables, the footnote
// options and the cross-reference formats.

#include <cmath>

#include "idml/import.h"
#include "idml/import_values.h"
#include "idml/names.h"

namespace brivane::idml::import_ {

namespace {

using values::finite_num;
using values::trimmed_prop;

// Folds a missing attribute into an empty string. Use get directly where the two cases must
// differ, as the style references in footnote_options do.
std::string attr(const El& e, std::string_view key) { return std::string(e.get(key).value_or("")); }

// The text a building block adds to a cross-reference format's definition.
std::string block_text(const El& block, std::string_view type) {
    // Block types whose text does not depend on the block's attributes. The other two types,
    // handled below, read their text or options from the block.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> FIXED{{
        {"FileNameBuildingBlock", "<fileName />"},
        {"PageNumberBuildingBlock", "<pageNum />"},
        {"BookmarkNameBuildingBlock", "<txtAnchrName />"},
        {"FullParagraphBuildingBlock", "<fullPara />"},
        {"ParagraphTextBuildingBlock", "<paraText />"},
        {"ChapterNumberBuildingBlock", "<chapNum />"},
        {"ParagraphNumberBuildingBlock", "<paraNum />"},
    }};
    for (const auto& [t, text] : FIXED)
        if (t == type) return std::string(text);
    if (type == "CustomStringBuildingBlock") {
        const auto text = block.get("CustomText");
        // A bare "$ID/" stands for no text, so it adds nothing, just like a missing CustomText.
        return text && *text != "$ID/" ? std::string(*text) : std::string();
    }
    if (type == "PartialParagraphBuildingBlock") {
        std::string delimiter = attr(block, "AppliedDelimiter");
        if (delimiter == "$ID/") delimiter.clear();
        // Compares an optional with a word: a missing attribute is unequal to "true" and so reads
        // as false.
        const bool include = block.get("IncludeDelimiter") == "true";
        return "<partialPara delim=\"" + delimiter + "\" includeDelim=\"" + (include ? "true" : "false") + "\" />";
    }
    // An unknown type adds nothing, so the blocks around it still form the definition.
    return {};
}

}  // namespace

void Importer::composite_fonts(std::span<const El> elements) {
    for (const El& e : elements)
        if (e.local() == "CompositeFont")
            styles.compositeFonts.push_back({names::unescape_id(attr(e, "Name")), composite_font_entries_in(e)});
}

void Importer::kinsoku_tables(std::span<const El> elements) {
    for (const El& e : elements) {
        // A table with neither line-start nor line-end characters is skipped; either attribute
        // alone is enough, even if it is empty.
        if (e.local() != "KinsokuTable" || (!e.get("CantBeginLineChars") && !e.get("CantEndLineChars"))) continue;
        // Keyed by Self, the id that other elements refer to, not by the name. A later table with
        // the same Self replaces the earlier one.
        kinsoku_sets[attr(e, "Self")] =
            doc::Kinsoku{attr(e, "Name"), attr(e, "CantBeginLineChars"), attr(e, "CantEndLineChars"),
                         attr(e, "CantBeSeparatedChars"), attr(e, "HangingPunctuationChars")};
    }
}

void Importer::mojikumi_tables(std::span<const El> elements) {
    for (const El& e : elements) {
        if (e.local() != "MojikumiTable") continue;
        doc::MojikumiTable t;
        // Without this child element the table is still added, with no overrides of its own, so
        // its name and base set are kept.
        if (const El* list = e.prop_el("OverrideMojikumiAkiList")) t.overrides = mojikumi_overrides_in(*list);
        t.name = names::unescape_id(attr(e, "Name"));
        t.basedOn = attr(e, "BasedOnMojikumiSet");
        styles.mojikumiTables.push_back(std::move(t));
    }
}

void Importer::footnote_options(std::span<const El> elements) {
    // Only the first FootnoteOption in document order counts. If there is none, the method returns
    // before touching footnoteOptions, so the importer's existing value stays.
    const El* found = nullptr;
    for (const El& e : elements)
        if (e.local() == "FootnoteOption") {
            found = &e;
            break;
        }
    if (!found) return;
    const El& e = *found;
    // Starts from the defaults. The fields below behave in two ways: those guarded by an if keep
    // the default when the attribute is missing, while those using attr or value_or are
    // overwritten with the fallback written on their line.
    doc::FootnoteOptions o = doc::FootnoteOptions::default_();
    // The result of clamped_count is dereferenced without a check, so NaN has to be excluded
    // first. Infinite values do reach it.
    if (const auto v = e.num("StartAt"); v && !std::isnan(*v)) o.startAt = *values::clamped_count(*v);
    o.prefix = attr(e, "Prefix");
    o.suffix = attr(e, "Suffix");
    if (const auto v = e.get("FootnoteTextStyle")) o.paraStyle = para_style_ref(*v);
    if (const auto v = e.get("FootnoteMarkerStyle")) o.refCharStyle = char_style_ref(*v);
    if (const auto v = e.get("SeparatorText")) o.separator = std::string(*v);
    o.spaceBetween = finite_num(e, "SpaceBetween").value_or(0);
    o.spaceBefore = finite_num(e, "Spacer").value_or(0);
    // A missing property keeps the default, but a word that is present and unknown selects Ascent.
    // The choices for restart, affixes and marker position below work alike, with Never, None and
    // Normal as their last branch.
    if (const auto v = trimmed_prop(e, "FootnoteFirstBaselineOffset"))
        o.firstBaseline = *v == "CapHeight"       ? doc::FirstBaseline::CapHeight
                          : *v == "LeadingOffset" ? doc::FirstBaseline::Leading
                          : *v == "XHeight"       ? doc::FirstBaseline::XHeight
                          : *v == "FixedHeight"   ? doc::FirstBaseline::Fixed
                                                  : doc::FirstBaseline::Ascent;
    o.firstBaselineMin = finite_num(e, "FootnoteMinimumFirstBaselineOffset").value_or(0);
    o.spanColumns = e.boolean("EnableStraddling").value_or(false);
    // The rule is on unless the element says otherwise, whereas EnableStraddling above is off
    // unless stated.
    o.rule.on = e.boolean("RuleOn").value_or(true);
    o.rule.weight = finite_num(e, "RuleLineWeight").value_or(1);
    // Percent to a 0 to 1 factor: 50 gives 0.5 and 250 is held at 1. A missing or NaN tint means
    // full strength, not zero.
    if (const auto v = e.num("RuleTint"); v && !std::isnan(*v))
        o.rule.tint = static_cast<float>(std::clamp(*v / 100, 0.0, 1.0));
    else o.rule.tint = 1.0f;
    o.rule.leftIndent = finite_num(e, "RuleLeftIndent").value_or(0);
    o.rule.width = finite_num(e, "RuleWidth").value_or(72);
    o.rule.offset = finite_num(e, "RuleOffset").value_or(0);
    if (const auto v = trimmed_prop(e, "RuleColor")) o.rule.color = swatch_ref(*v);
    if (const auto v = trimmed_prop(e, "FootnoteNumberingStyle")) o.style = names::note_style_in(*v);
    if (const auto v = trimmed_prop(e, "RestartNumbering"))
        o.restart = *v == "PageRestart"      ? doc::NoteRestart::Page
                    : *v == "SpreadRestart"  ? doc::NoteRestart::Spread
                    : *v == "SectionRestart" ? doc::NoteRestart::Section
                                             : doc::NoteRestart::Never;
    if (const auto v = trimmed_prop(e, "ShowPrefixSuffix"))
        o.affixIn = *v == "PrefixSuffixReference" ? doc::AffixIn::Reference
                    : *v == "PrefixSuffixMarker"  ? doc::AffixIn::Text
                    : *v == "PrefixSuffixBoth"    ? doc::AffixIn::Both
                                                  : doc::AffixIn::None;
    if (const auto v = trimmed_prop(e, "MarkerPositioning"))
        o.refPosition = *v == "SuperscriptMarker" ? doc::Position::Superscript
                        : *v == "SubscriptMarker" ? doc::Position::Subscript
                                                  : doc::Position::Normal;
    // The options are built in a local and stored in one step at the end, so the member never
    // holds a half-filled set.
    footnoteOptions = std::move(o);
}

void Importer::xref_formats(std::span<const El> elements) {
    for (const El& e : elements) {
        if (e.local() != "CrossReferenceFormat") continue;
        doc::XrefFormat f;
        // "Format" replaces a missing Name only; an empty Name stays empty. Formats without a name
        // therefore share one name and merge under the rule at the end of the loop.
        f.name = std::string(e.get("Name").value_or("Format"));
        // Block texts are appended in child order, which is the order they take in the definition.
        // A custom string "See " followed by a page number block gives "See <pageNum />". Text
        // nodes and other elements are passed over.
        for (const Node& n : e.children) {
            const auto* block = std::get_if<El>(&n.value);
            if (!block || block->local() != "BuildingBlock") continue;
            if (const auto type = block->get("BlockType")) f.definition += block_text(*block, *type);
        }
        // Must run before f is moved into the list, since it copies the name. It also runs for
        // duplicates, so each id leads to a name that exists in xrefFormats.
        if (const auto self = e.get("Self")) xref_format_names[std::string(*self)] = f.name;
        // Names stay unique in the list. If u1 and u2 are both called "A", the second replaces the
        // definition of the first, the entry keeps its place, and both ids map to "A".
        const auto same = std::ranges::find_if(xrefFormats, [&](const doc::XrefFormat& x) { return x.name == f.name; });
        if (same != xrefFormats.end()) same->definition = std::move(f.definition);
        else xrefFormats.push_back(std::move(f));
    }
}

}  // namespace brivane::idml::import_
