// Character and paragraph override records as IDML attributes and properties. Only what a
// record sets is written; an attribute the element already has keeps its place.

#include "idml/export.h"

#include <array>
#include <cmath>
#include <string>

#include "doc/arabic.h"
#include "doc/attrs/char_attrs.h"
#include "doc/attrs/para_attrs.h"
#include "doc/cjk.h"
#include "doc/otf.h"
#include "idml/names.h"

namespace brivane::idml::export_ {

namespace {

// Returns a C string, not the string_view of `bool_s`, because the result also goes to `prop_el`,
// whose std::string parameter a string_view does not convert to implicitly.
const char* boolean(bool b) { return b ? "true" : "false"; }

// A stored ratio (1.0 = 100 %) as a percentage; 32-bit values widen first, never via decimal.
std::string percent(double ratio) { return names::num(ratio * 100.0); }
// The cast comes before the multiplication so that the product is rounded in double; multiplying
// in float first could change the digits written.
std::string percent(float ratio) { return names::num(static_cast<double>(ratio) * 100.0); }
// Counts share the number formatter with lengths; a double holds every 32-bit integer exactly, so
// the cast loses nothing.
std::string count(std::uint32_t n) { return names::num(static_cast<double>(n)); }

// A length that may be explicitly automatic, written as `automatic` then.
std::string tri_num(const json::Tri<double>& v, double automatic) {
    // Only tells a number from "automatic"; callers test `is_set()` first, because an unset field
    // must write nothing at all.
    return names::num(v.has_value() ? v.value() : automatic);
}

// This table and the other plain word lists below are indexed by the enumerator's numeric value
// through `word`, so their order has to follow the enum. A value past the end does not fail but
// takes the last entry, here "CapToSmallCap".
constexpr std::array<std::string_view, 4> CAPITALIZATIONS{"Normal", "AllCaps", "SmallCaps", "CapToSmallCap"};
constexpr std::array<std::string_view, 7> POSITIONS{"Normal",      "Superscript", "Subscript",    "OTSuperscript",
                                                    "OTSubscript", "OTNumerator", "OTDenominator"};
constexpr std::array<std::string_view, 5> DIGITS{"DefaultDigits", "ArabicDigits", "HindiDigits", "FarsiDigits",
                                                 "NativeDigits"};

// Searched by the model's string, not by index, so the order of the rows is free. A figure style
// without a row here writes no attribute.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> FIGURE_STYLES{{
    {"tabularLining", "TabularLining"},
    {"proportionalOldstyle", "ProportionalOldstyle"},
    {"proportionalLining", "ProportionalLining"},
    {"tabularOldstyle", "TabularOldstyle"},
    {"default", "Default"},
}};

// Serves both `Justification` and `SingleWordJustification`, so a change in the order or the words
// affects the two attributes together.
constexpr std::array<std::string_view, 9> ALIGNS{
    "LeftAlign",      "CenterAlign",    "RightAlign",    "LeftJustified",       "CenterJustified",
    "RightJustified", "FullyJustified", "ToBindingSide", "AwayFromBindingSide",
};
constexpr std::array<std::string_view, 2> DIRECTIONS{"LeftToRightDirection", "RightToLeftDirection"};
constexpr std::array<std::string_view, 6> START_PARAGRAPHS{"Anywhere", "NextColumn",  "NextFrame",
                                                           "NextPage", "NextOddPage", "NextEvenPage"};
constexpr std::array<std::string_view, 3> LIST_TYPES{"NoList", "BulletList", "NumberedList"};
constexpr std::array<std::string_view, 4> TAB_ALIGNS{"LeftAlign", "CenterAlign", "RightAlign", "CharacterAlign"};
// The order of the four values in the shading and border arrays: index 1 is the left side, not the
// right. Offsets {1, 2, 3, 4} are written as Top 1, Left 2, Bottom 3, Right 4.
constexpr std::array<std::string_view, 4> SIDES{"Top", "Left", "Bottom", "Right"};

// Nested styles, nested line styles and GREP styles all build their character style reference
// here, so one style name gives the same reference in all three lists.
std::string char_style_ref(std::string_view name) {
    return names::style_self("CharacterStyle", names::CHARACTER_STYLES, name);
}

// Starts an empty list property; the caller appends the `ListItem` elements and then moves the
// whole into the properties. A list that is set but has no entries is therefore still written, as
// an empty element, while an unset one leaves no trace.
El list_prop(std::string_view name) {
    El e{std::string(name)};
    e.set("type", "list");
    return e;
}

// One entry of a list property. Its fields are child property elements, appended by the caller in
// the order they are to appear.
El record_item() {
    El e("ListItem");
    e.set("type", "record");
    return e;
}

}  // namespace

// Outside the unnamed namespace because the header offers it to the other writers; `char_attrs`
// uses it too, so the words for a position live in one table.
std::string_view position_word(doc::Position position) { return word(POSITIONS, position); }

// Goes through the record field by field: most values become attributes of `e`, while font family
// and leading are appended to `props`, which the caller still has to attach to the element. The
// order of the statements is the order of new attributes in the output, so moving a line changes
// the bytes. Not const, because it adds to `fonts`.
void Ex::char_attrs(El& e, std::vector<Node>& props, const doc::CharAttrs& a) {
    // `is_set()` is also true for an aki that is explicitly automatic, which is written as -1;
    // testing for a value alone would lose that setting.
    if (a.leadingAki.is_set()) e.set("LeadingAki", tri_num(a.leadingAki, -1.0));
    if (a.trailingAki.is_set()) e.set("TrailingAki", tri_num(a.trailingAki, -1.0));
    if (a.tsume) e.set("Tsume", percent(*a.tsume));
    if (a.jidori) e.set("Jidori", *a.jidori);
    if (a.leadingModel) e.set("LeadingModel", doc::idml_name(*a.leadingModel));
    if (a.characterAlignment) e.set("CharacterAlignment", doc::idml_name(*a.characterAlignment));
    if (a.fontFamily) {
        props.emplace_back(prop_el("AppliedFont", "string", *a.fontFamily));
        // A family without a style in the same record is noted under "Regular" for the fonts part,
        // yet the element itself gets no `FontStyle`, since the record sets none.
        fonts[*a.fontFamily].insert(a.fontStyle ? *a.fontStyle : std::string("Regular"));
    }
    if (a.fontStyle) e.set("FontStyle", *a.fontStyle);
    if (a.size) e.set("PointSize", names::num(*a.size));
    if (a.leading) {
        // The property's type depends on its content: 14 points gives type "unit" with the text
        // 14, any other kind gives type "enumeration" with the text "Auto".
        const bool points = a.leading->kind == doc::Leading::Kind::Points;
        props.emplace_back(prop_el("Leading", points ? "unit" : "enumeration",
                                   points ? names::num(a.leading->value) : std::string("Auto")));
    }
    if (a.kerning) {
        // Each kind writes a single attribute: the three named methods set `KerningMethod`, while
        // a manual value sets `KerningValue` and leaves the method untouched.
        switch (a.kerning->kind) {
            case doc::Kerning::Kind::Metrics: e.set("KerningMethod", "$ID/Metrics"); break;
            case doc::Kerning::Kind::Optical: e.set("KerningMethod", "$ID/Optical"); break;
            case doc::Kerning::Kind::None: e.set("KerningMethod", "None"); break;
            case doc::Kerning::Kind::Manual: e.set("KerningValue", names::num(a.kerning->value)); break;
        }
    }
    if (a.tracking) e.set("Tracking", names::num(*a.tracking));
    if (a.hScale) e.set("HorizontalScale", percent(*a.hScale));
    if (a.vScale) e.set("VerticalScale", percent(*a.vScale));
    if (a.baselineShift) e.set("BaselineShift", names::num(*a.baselineShift));
    if (a.skew) e.set("Skew", names::num(*a.skew));
    if (a.fill) e.set("FillColor", sw(*a.fill));
    if (a.fillTint) e.set("FillTint", percent(*a.fillTint));
    if (a.stroke) e.set("StrokeColor", sw(*a.stroke));
    if (a.strokeTint) e.set("StrokeTint", percent(*a.strokeTint));
    if (a.strokeWeight) e.set("StrokeWeight", names::num(*a.strokeWeight));
    if (a.capitalization) e.set("Capitalization", word(CAPITALIZATIONS, *a.capitalization));
    if (a.position) e.set("Position", position_word(*a.position));
    if (a.underline) e.set("Underline", boolean(*a.underline));
    if (a.strikethrough) e.set("StrikeThru", boolean(*a.strikethrough));
    if (a.ligatures) e.set("Ligatures", boolean(*a.ligatures));
    // For the weight and offset of both lines -9999 is the written form of "automatic", which
    // keeps it apart from a real 0 or a small negative offset.
    if (a.underlineWeight.is_set()) e.set("UnderlineWeight", tri_num(a.underlineWeight, -9999.0));
    if (a.underlineOffset.is_set()) e.set("UnderlineOffset", tri_num(a.underlineOffset, -9999.0));
    // An empty colour name writes no attribute here, and likewise for the strikethrough below;
    // fill and stroke differ in passing whatever name is set through `sw`.
    if (a.underlineColor && !a.underlineColor->empty()) e.set("UnderlineColor", sw(*a.underlineColor));
    if (a.underlineTint) e.set("UnderlineTint", percent(*a.underlineTint));
    if (a.strikethroughWeight.is_set()) e.set("StrikeThruWeight", tri_num(a.strikethroughWeight, -9999.0));
    if (a.strikethroughOffset.is_set()) e.set("StrikeThruOffset", tri_num(a.strikethroughOffset, -9999.0));
    if (a.strikethroughColor && !a.strikethroughColor->empty()) e.set("StrikeThruColor", sw(*a.strikethroughColor));
    if (a.strikethroughTint) e.set("StrikeThruTint", percent(*a.strikethroughTint));
    if (a.otfFeatures) {
        const auto& features = *a.otfFeatures;
        // Once a feature list is set, every known switch is written, the inactive ones as "false",
        // so the element states the whole set and not just what is turned on.
        for (const auto& [attribute, tag] : names::OTF_SWITCHES) e.set(attribute, boolean(doc::otf::is_on(features, tag)));
        const std::string_view figures = doc::otf::figures(features);
        // The loop needs no break: the model names in the table are distinct, so at most one row
        // matches.
        for (const auto& [model, idml] : FIGURE_STYLES)
            if (model == figures) e.set("OTFFigureStyle", idml);
        e.set("OTFStylisticSets", doc::otf::stylistic_sets(features));
    }
    if (a.glyphForm) e.set("GlyphForm", *a.glyphForm);
    if (a.noBreak) e.set("NoBreak", boolean(*a.noBreak));
    if (a.digits) e.set("DigitsType", word(DIGITS, *a.digits));
    if (a.characterDirection) e.set("CharacterDirection", doc::idml_name(*a.characterDirection));
    if (a.allowKashidas) e.set("Kashidas", *a.allowKashidas ? "DefaultKashidas" : "KashidasOff");
    if (a.diacriticPosition) e.set("DiacriticPosition", doc::idml_name(*a.diacriticPosition));
    if (a.diacriticXOffset) e.set("XOffsetDiacritic", names::num(*a.diacriticXOffset));
    if (a.diacriticYOffset) e.set("YOffsetDiacritic", names::num(*a.diacriticYOffset));
    if (a.positionalForm) e.set("PositionalForm", *a.positionalForm);
    if (a.ruby) {
        // An empty ruby string is a setting of its own: it writes `RubyFlag` "false" with an empty
        // `RubyString`, whereas an unset field writes neither.
        e.set("RubyFlag", boolean(!a.ruby->empty()));
        e.set("RubyString", *a.ruby);
    }
    if (a.kenten) e.set("KentenKind", *a.kenten ? "KentenSesameDot" : "None");
    // Has to follow the plain `kenten` switch. With `kenten` true and a character given,
    // `KentenKind` is first "KentenSesameDot" and then replaced by "Custom" in the same place; in
    // the reverse order the custom kind would be lost.
    if (a.kentenCharacter && !a.kentenCharacter->empty()) {
        e.set("KentenKind", "Custom");
        e.set("KentenCustomCharacter", *a.kentenCharacter);
    }
    if (a.tateChuYokoXOffset) e.set("TatechuyokoXOffset", names::num(*a.tateChuYokoXOffset));
    if (a.tateChuYokoYOffset) e.set("TatechuyokoYOffset", names::num(*a.tateChuYokoYOffset));
    if (a.tateChuYoko) e.set("Tatechuyoko", boolean(*a.tateChuYoko));
    if (a.conditions) {
        // Builds one space-separated list of references: the names "Draft" and "B:1" give
        // "Condition/Draft Condition/B%3a1". A set but empty list writes an empty attribute.
        std::string joined;
        for (const std::string& name : *a.conditions) {
            if (!joined.empty()) joined += ' ';
            joined += "Condition/";
            joined += esc_id(name);
        }
        e.set("AppliedConditions", joined);
    }
    if (a.language) e.set("AppliedLanguage", "$ID/" + *a.language);
}

// Works like `char_attrs`, with attributes on `e` and structured values in `props`, but is const:
// it draws no identifier and collects nothing. The properties appear in the order they are
// appended here, so the blocks cannot be rearranged without changing the output.
void Ex::para_attrs(El& e, std::vector<Node>& props, const doc::ParaAttrs& a) const {
    // The stored text is written unchanged; only its beginning decides the type, "object" for a
    // reference to a table and "enumeration" for a built-in word.
    if (a.mojikumi)
        props.emplace_back(
            prop_el("Mojikumi", a.mojikumi->starts_with("MojikumiTable/") ? "object" : "enumeration", *a.mojikumi));
    if (a.kinsokuType) e.set("KinsokuType", *a.kinsokuType);
    if (a.kinsokuHang) e.set("KinsokuHangType", doc::idml_name(*a.kinsokuHang));
    if (a.bunriKinshi) e.set("BunriKinshi", boolean(*a.bunriKinshi));
    if (a.rensuuji) e.set("Rensuuji", boolean(*a.rensuuji));
    if (a.treatIdeographicSpaceAsSpace) e.set("TreatIdeographicSpaceAsSpace", boolean(*a.treatIdeographicSpaceAsSpace));
    // An empty name means that no set applies and becomes the enumeration word "Nothing"; any
    // other name becomes an object reference with ":" and "%" escaped.
    if (a.kinsoku.has_value()) {
        const std::string& name = a.kinsoku.value().name;
        props.emplace_back(name.empty() ? prop_el("KinsokuSet", "enumeration", "Nothing")
                                        : prop_el("KinsokuSet", "object", "KinsokuTable/" + esc_id(name)));
    }
    // An empty list name selects the default list, whose identifier is written literally, since
    // `esc_id` would alter a name containing ":" or "%".
    if (a.listName)
        e.set("AppliedNumberingList", a.listName->empty() ? std::string("NumberingList/$ID/[Default]")
                                                          : "NumberingList/" + esc_id(*a.listName));
    // Three states: unset writes nothing, set without a number writes `NumberingContinue` "true",
    // and a start of 5 writes `NumberingContinue` "false" followed by `NumberingStartAt` 5.
    if (a.startAt.is_set()) {
        e.set("NumberingContinue", boolean(!a.startAt.has_value()));
        if (a.startAt.has_value()) e.set("NumberingStartAt", a.startAt.value());
    }
    if (a.nestedStyles) {
        El list = list_prop("AllNestedStyles");
        for (const doc::NestedStyle& n : *a.nestedStyles) {
            El item = record_item();
            item.children.emplace_back(prop_el("AppliedCharacterStyle", "object", char_style_ref(n.style)));
            // The stop condition determines both the type and the text of `Delimiter`, so both
            // come from one call and cannot disagree.
            auto [type, text] = names::nested_until_out(n.until);
            item.children.emplace_back(prop_el("Delimiter", type, std::move(text)));
            item.children.emplace_back(prop_el("Repetition", "long", std::to_string(n.count)));
            item.children.emplace_back(prop_el("Inclusive", "boolean", boolean(n.through)));
            list.children.emplace_back(std::move(item));
        }
        props.emplace_back(std::move(list));
    }
    if (a.nestedLineStyles) {
        El list = list_prop("AllNestedLineStyles");
        for (const doc::NestedLineStyle& n : *a.nestedLineStyles) {
            El item = record_item();
            item.children.emplace_back(prop_el("AppliedCharacterStyle", "object", char_style_ref(n.style)));
            item.children.emplace_back(prop_el("LineCount", "long", std::to_string(n.lines)));
            list.children.emplace_back(std::move(item));
        }
        props.emplace_back(std::move(list));
    }
    if (a.grepStyles) {
        El list = list_prop("AllGREPStyles");
        for (const doc::GrepStyle& g : *a.grepStyles) {
            El item = record_item();
            item.children.emplace_back(prop_el("AppliedCharacterStyle", "object", char_style_ref(g.style)));
            item.children.emplace_back(prop_el("GrepExpression", "string", g.pattern));
            list.children.emplace_back(std::move(item));
        }
        props.emplace_back(std::move(list));
    }
    if (a.align) e.set("Justification", word(ALIGNS, *a.align));
    if (a.direction) e.set("ParagraphDirection", word(DIRECTIONS, *a.direction));
    if (a.kashidas) e.set("Kashidas", *a.kashidas ? "DefaultKashidas" : "KashidasOff");
    if (a.arabicJustification) e.set("ParagraphJustification", *a.arabicJustification);
    // Only an actual number is written; unlike the aki and underline fields, there is no
    // substitute value for a missing one.
    if (a.paragraphKashidaWidth.has_value())
        e.set("ParagraphKashidaWidth", names::num(a.paragraphKashidaWidth.value()));
    if (a.leftIndent) e.set("LeftIndent", names::num(*a.leftIndent));
    if (a.rightIndent) e.set("RightIndent", names::num(*a.rightIndent));
    if (a.firstLineIndent) e.set("FirstLineIndent", names::num(*a.firstLineIndent));
    if (a.lastLineIndent) e.set("LastLineIndent", names::num(*a.lastLineIndent));
    if (a.spaceBefore) e.set("SpaceBefore", names::num(*a.spaceBefore));
    if (a.spaceAfter) e.set("SpaceAfter", names::num(*a.spaceAfter));
    if (a.dropCapLines) e.set("DropCapLines", count(*a.dropCapLines));
    if (a.dropCapChars) e.set("DropCapCharacters", count(*a.dropCapChars));
    // One model value is spread over two attributes. `None` writes `GridAlignment` alone; every
    // other value writes "AlignToBaseline" and then says whether only the first line is aligned.
    if (a.gridAlign) {
        e.set("GridAlignment", *a.gridAlign == doc::GridAlign::None ? "None" : "AlignToBaseline");
        if (*a.gridAlign != doc::GridAlign::None)
            e.set("GridAlignFirstLineOnly", boolean(*a.gridAlign == doc::GridAlign::FirstLineOnly));
    }
    if (a.composer) e.set("Composer", *a.composer == doc::Composer::SingleLine ? "HL Single" : "HL Composer");
    if (a.hyphenate) e.set("Hyphenation", boolean(*a.hyphenate));
    if (a.hyphMinWord) e.set("HyphenateWordsLongerThan", count(*a.hyphMinWord));
    if (a.hyphAfterFirst) e.set("HyphenateAfterFirst", count(*a.hyphAfterFirst));
    if (a.hyphBeforeLast) e.set("HyphenateBeforeLast", count(*a.hyphBeforeLast));
    if (a.hyphLimit) e.set("HyphenateLadderLimit", count(*a.hyphLimit));
    if (a.hyphZone) e.set("HyphenationZone", names::num(*a.hyphZone));
    if (a.hyphCapitalized) e.set("HyphenateCapitalizedWords", boolean(*a.hyphCapitalized));
    if (a.hyphLastWord) e.set("HyphenateLastWord", boolean(*a.hyphLastWord));
    if (a.hyphAcrossColumn) e.set("HyphenateAcrossColumns", boolean(*a.hyphAcrossColumn));
    // The stored weight is scaled by ten and rounded to a whole number, halves away from zero:
    // 0.25 becomes 2.5 and is written as 3.
    if (a.hyphWeight) e.set("HyphenWeight", names::num(std::round(*a.hyphWeight * 10.0)));
    // The spacing, glyph scaling and auto leading values are stored as ratios and written as
    // percentages, so 1.25 becomes 125.
    if (a.wordSpaceMin) e.set("MinimumWordSpacing", percent(*a.wordSpaceMin));
    if (a.wordSpaceDesired) e.set("DesiredWordSpacing", percent(*a.wordSpaceDesired));
    if (a.wordSpaceMax) e.set("MaximumWordSpacing", percent(*a.wordSpaceMax));
    if (a.letterSpaceMin) e.set("MinimumLetterSpacing", percent(*a.letterSpaceMin));
    if (a.letterSpaceDesired) e.set("DesiredLetterSpacing", percent(*a.letterSpaceDesired));
    if (a.letterSpaceMax) e.set("MaximumLetterSpacing", percent(*a.letterSpaceMax));
    if (a.glyphScaleMin) e.set("MinimumGlyphScaling", percent(*a.glyphScaleMin));
    if (a.glyphScaleDesired) e.set("DesiredGlyphScaling", percent(*a.glyphScaleDesired));
    if (a.glyphScaleMax) e.set("MaximumGlyphScaling", percent(*a.glyphScaleMax));
    if (a.autoLeading) e.set("AutoLeading", percent(*a.autoLeading));
    if (a.singleWordJustify) e.set("SingleWordJustification", word(ALIGNS, *a.singleWordJustify));
    if (a.keepWithNext) e.set("KeepWithNext", count(*a.keepWithNext));
    if (a.keepLinesTogether) e.set("KeepLinesTogether", boolean(*a.keepLinesTogether));
    if (a.keepAllLines) e.set("KeepAllLinesTogether", boolean(*a.keepAllLines));
    if (a.keepFirst) e.set("KeepFirstLines", count(*a.keepFirst));
    if (a.keepLast) e.set("KeepLastLines", count(*a.keepLast));
    if (a.startParagraph) e.set("StartParagraph", word(START_PARAGRAPHS, *a.startParagraph));
    if (a.spanColumns) {
        using K = doc::SpanColumns::Kind;
        const doc::SpanColumns& s = *a.spanColumns;
        e.set("SpanColumnType", s.kind == K::Single ? "SingleColumn"
                                : s.kind == K::Span ? "SpanColumns"
                                                    : "SplitColumns");
        // The count is a property because its type varies: 0 columns means all and gives the
        // enumeration "All", 3 gives a "long" 3. A single-column paragraph has no count to write.
        if (s.kind != K::Single)
            props.emplace_back(s.columns == 0 ? prop_el("SpanSplitColumnCount", "enumeration", "All")
                                              : prop_el("SpanSplitColumnCount", "long", std::to_string(s.columns)));
    }
    // Unlike the fields around it, a rule is all or nothing: once set, each of its values is
    // written, including those equal to a default.
    if (a.ruleAbove) rule(e, props, "RuleAbove", *a.ruleAbove);
    if (a.ruleBelow) rule(e, props, "RuleBelow", *a.ruleBelow);
    if (a.tabs) {
        El list = list_prop("TabList");
        for (const doc::TabStop& t : *a.tabs) {
            El item = record_item();
            item.children.emplace_back(prop_el("Alignment", "enumeration", std::string(word(TAB_ALIGNS, t.align))));
            // Each tab stop gets an alignment character whatever its alignment; "." stands in when
            // the model has none.
            item.children.emplace_back(prop_el("AlignmentCharacter", "string", t.alignOn.empty() ? "." : t.alignOn));
            item.children.emplace_back(prop_el("Leader", "string", t.leader));
            item.children.emplace_back(prop_el("Position", "unit", names::num(t.position)));
            list.children.emplace_back(std::move(item));
        }
        props.emplace_back(std::move(list));
    }
    if (a.listType) e.set("BulletsAndNumberingListType", word(LIST_TYPES, *a.listType));
    if (a.balanceRagged)
        props.emplace_back(
            prop_el("BalanceRaggedLines", "enumeration", *a.balanceRagged ? "FullyBalanced" : "NoBalancing"));
    if (a.shadingOn) e.set("ParagraphShadingOn", boolean(*a.shadingOn));
    // The colour is a property of type "object", while the switch and the tint are attributes. The
    // view returned by `sw` is copied because `prop_el` takes a std::string.
    if (a.shadingColor)
        props.emplace_back(prop_el("ParagraphShadingColor", "object", std::string(sw(*a.shadingColor))));
    if (a.shadingTint) e.set("ParagraphShadingTint", percent(*a.shadingTint));
    if (a.shadingOffsets)
        for (std::size_t i = 0; i < 4; ++i)
            e.set("ParagraphShading" + std::string(SIDES[i]) + "Offset", names::num((*a.shadingOffsets)[i]));
    if (a.borderOn) e.set("ParagraphBorderOn", boolean(*a.borderOn));
    if (a.borderColor) props.emplace_back(prop_el("ParagraphBorderColor", "object", std::string(sw(*a.borderColor))));
    if (a.borderTint) e.set("ParagraphBorderTint", percent(*a.borderTint));
    // The side comes in the middle of the name: index 0 writes "ParagraphBorderTopLineWeight", and
    // the offsets below write "ParagraphBorderTopOffset".
    if (a.borderWeights)
        for (std::size_t i = 0; i < 4; ++i)
            e.set("ParagraphBorder" + std::string(SIDES[i]) + "LineWeight", names::num((*a.borderWeights)[i]));
    if (a.borderOffsets)
        for (std::size_t i = 0; i < 4; ++i)
            e.set("ParagraphBorder" + std::string(SIDES[i]) + "Offset", names::num((*a.borderOffsets)[i]));
}

// `name` is both the on/off attribute and the prefix of all the others: "RuleBelow" gives
// `RuleBelow`, `RuleBelowLineWeight` and so on, with `RuleBelowColor` as a property. Nothing
// depends on `r.on`, so a rule that is switched off still keeps its weight, colour and indents in
// the output.
void Ex::rule(El& e, std::vector<Node>& props, std::string_view name, const doc::Rule& r) const {
    const std::string n(name);
    e.set(n, boolean(r.on));
    e.set(n + "LineWeight", names::num(r.weight));
    e.set(n + "Tint", percent(r.tint));
    e.set(n + "Width", r.columnWidth ? "ColumnWidth" : "TextWidth");
    e.set(n + "Offset", names::num(r.offset));
    e.set(n + "LeftIndent", names::num(r.leftIndent));
    e.set(n + "RightIndent", names::num(r.rightIndent));
    props.emplace_back(prop_el(n + "Color", "object", std::string(sw(r.color))));
}

}  // namespace brivane::idml::export_
