// Conditions, numbered lists and the paragraph, character, cell, table and object styles of an
// IDML package, and the document names IDML style references stand for.

#include <cmath>

#include "idml/import.h"
#include "idml/import_values.h"
#include "idml/names.h"
#include "json/utf8.h"

namespace brivane::idml::import_ {

namespace {

using values::finite_num;

// How deep style groups are followed: as deep as the XML reader nests elements.
constexpr int MAX_GROUP_DEPTH = 256;

using Collected = std::vector<std::pair<std::string, El>>;

// Appends (Self, element) for every child of `kind` and descends into every child of `group`,
// in document order.
void walk(const El& group, std::string_view kind, std::string_view group_kind, Collected& out, int depth = 0) {
    // The root group is depth 0, so styles in groups nested 256 or more below it are dropped,
    // which bounds the recursion.
    if (depth >= MAX_GROUP_DEPTH) return;
    for (const Node& n : group.children) {
        const auto* e = std::get_if<El>(&n.value);
        if (!e) continue;
        // The element is copied, so the collected list does not depend on the source tree staying
        // alive. A style without Self is kept under an empty key. Matching styles are not searched
        // for further styles inside them.
        if (e->local() == kind) out.emplace_back(std::string(e->get("Self").value_or("")), *e);
        else if (e->local() == group_kind) walk(*e, kind, group_kind, out, depth + 1);
    }
}

// A reference through the map, else without every leading `prefix`, unescaped and converted.
std::string resolve(const std::unordered_map<std::string, std::string>& map, std::string_view reference,
                    std::string_view prefix, names::StylePairs table) {
    // The map is keyed by the raw reference, so the lookup comes before any stripping or
    // unescaping. A miss still yields a name: "ParagraphStyle/Body" loses its prefix, and "Body"
    // is then unescaped and converted.
    if (const auto it = map.find(std::string(reference)); it != map.end()) return it->second;
    return names::style_name_in(table, names::unescape_id(values::strip_all(reference, prefix)));
}

// The name converted with the table, without consulting any map.
std::string converted(std::string_view reference, std::string_view prefix, names::StylePairs table) {
    return names::style_name_in(table, names::unescape_id(values::strip_all(reference, prefix)));
}

// Replaces the first style of the same name in place, or appends.
template <class S>
void put(std::vector<S>& list, S style) {
    // Later definitions win but keep the earlier position: styles A, B, A end as the second A
    // followed by B.
    for (S& s : list)
        if (s.name == style.name) {
            // Assigning over the entry and returning at once keeps the list at one entry per name,
            // provided it is filled through here.
            s = std::move(style);
            return;
        }
    list.push_back(std::move(style));
}

// A missing Name is converted as empty text, so the style is still built.
std::string name_of(const El& e, names::StylePairs table) {
    return names::style_name_in(table, e.get("Name").value_or(""));
}

}  // namespace

// Before read_styles has filled the map, the answer comes from the text of the reference alone,
// which can differ from the Name of the style it points to.
std::string Importer::para_style_ref(std::string_view reference) const {
    return resolve(para_style_names, reference, "ParagraphStyle/", names::PARAGRAPH_STYLES);
}

std::string Importer::char_style_ref(std::string_view reference) const {
    return resolve(char_style_names, reference, "CharacterStyle/", names::CHARACTER_STYLES);
}

// Paragraph and character parents differ in one respect: a paragraph parent is returned whatever
// its name, while a character parent that is the "no style" entry counts as having no parent.
std::optional<std::string> Importer::based_on(const El& element, bool paragraph) const {
    const auto given = element.prop("BasedOn");
    if (!given) return std::nullopt;
    // Trimming is needed because the map lookup is exact, and white space around the reference
    // would make it miss.
    const std::string_view text = json::utf8::trim(*given);
    if (paragraph) return para_style_ref(text);
    std::string name = char_style_ref(text);
    if (name == doc::NO_CHARACTER_STYLE) return std::nullopt;
    return name;
}

// Works in passes: conditions and lists, then collecting the styles, then the name maps, then one
// building loop for each kind. The maps must come before the building loops, because a style may
// refer to one defined after it.
void Importer::read_styles(std::span<const El> elements) {
    // Conditions.
    for (const El& e : elements) {
        if (e.local() != "Condition") continue;
        const auto self = e.get("Self");
        const auto name = e.get("Name");
        if (!self || !name) continue;
        doc::Condition c;
        c.name = std::string(*name);
        // Only the exact word "false" hides a condition; a missing attribute leaves it visible.
        c.visible = e.get("Visible") != "false";
        const std::vector<std::uint8_t> rgb = bytes_in(e.get("IndicatorColor").value_or(""));
        // Anything but exactly three bytes gives the fallback colour 79, 153, 255.
        c.color = rgb.size() == 3 ? doc::Rgb8{rgb[0], rgb[1], rgb[2]} : doc::Rgb8{79, 153, 255};
        conditions.push_back(std::move(c));
        // Keyed by Self, so that references can be turned into condition names; a repeated Self
        // takes the later name.
        condition_names[std::string(*self)] = std::string(*name);
    }

    // Numbered lists: the first of a name counts; built-in lists are not the document's.
    for (const El& e : elements) {
        if (e.local() != "NumberingList") continue;
        const auto name = e.get("Name");
        if (!name || name->starts_with("$ID/")) continue;
        // The check runs over the whole list so far, including entries it held before this call.
        if (std::ranges::any_of(lists, [&](const doc::NumberedList& l) { return l.name == *name; })) continue;
        // Continuing across stories is the default; only the word "false" turns it off.
        lists.push_back({std::string(*name), e.get("ContinueNumbersAcrossStories") != "false"});
    }

    // Collection, every kind in document order.
    Collected paras, chars, objects, cells, tables;
    // Only root groups among the given elements are searched; a style standing directly among them
    // is not collected.
    for (const El& e : elements) {
        const std::string_view k = e.local();
        if (k == "RootParagraphStyleGroup") walk(e, "ParagraphStyle", "ParagraphStyleGroup", paras);
        else if (k == "RootCharacterStyleGroup") walk(e, "CharacterStyle", "CharacterStyleGroup", chars);
        else if (k == "RootObjectStyleGroup") walk(e, "ObjectStyle", "ObjectStyleGroup", objects);
        else if (k == "RootCellStyleGroup") walk(e, "CellStyle", "CellStyleGroup", cells);
        else if (k == "RootTableStyleGroup") walk(e, "TableStyle", "TableStyleGroup", tables);
    }

    // The maps are complete before any style is built, so references further down resolve.
    for (const auto& [self, e] : paras) para_style_names[self] = name_of(e, names::PARAGRAPH_STYLES);
    for (const auto& [self, e] : chars) char_style_names[self] = name_of(e, names::CHARACTER_STYLES);
    for (const auto& [self, e] : objects) {
        // Cell and table styles get no such map, which is why table styles name their cell styles
        // through converted instead of resolve.
        object_style_names[self] = name_of(e, names::OBJECT_STYLES);
        // The element itself is kept as well, so attributes of an object style can still be looked
        // up by its Self.
        object_style_elements[self] = e;
    }

    for (const auto& [self, e] : paras) {
        doc::ParagraphStyle s;
        s.name = name_of(e, names::PARAGRAPH_STYLES);
        // The "no paragraph style" entry is the root of the hierarchy and is given no parent.
        if (s.name != doc::NO_PARAGRAPH_STYLE) s.basedOn = based_on(e, true);
        if (const auto next = e.get("NextStyle")) {
            std::string n = para_style_ref(*next);
            // A style followed by itself leaves nextStyle unset. The comparison uses resolved
            // names, so it works however the reference was written.
            if (n != s.name) s.nextStyle = std::move(n);
        }
        s.para = para_attrs(e);
        s.chars = char_attrs(e);
        put(styles.paragraph, std::move(s));
    }

    for (const auto& [self, e] : chars) {
        doc::CharacterStyle s;
        s.name = name_of(e, names::CHARACTER_STYLES);
        if (s.name != doc::NO_CHARACTER_STYLE) s.basedOn = based_on(e, false);
        s.chars = char_attrs(e);
        put(styles.character, std::move(s));
    }

    for (const auto& [self, e] : cells) {
        doc::CellStyle s;
        s.name = name_of(e, names::CELL_STYLES);
        // The "no cell style" entry is not stored; references to it are likewise left unset in
        // table styles below.
        if (s.name == doc::NO_CELL_STYLE) continue;
        if (const auto v = e.get("FillColor")) s.fill = swatch_ref(*v);
        if (const auto v = finite_num(e, "FillTint")) s.fillTint = values::tint_of(*v);
        // The insets are set only when all four sides were found; three out of four leave them
        // unset rather than mixing in an invented value.
        if (const SideNumbers in = cell_insets_in(e); in[0] && in[1] && in[2] && in[3])
            s.insets = doc::Sides{*in[0], *in[1], *in[2], *in[3]};
        if (const auto v = e.get("VerticalJustification"))
            s.vj = *v == "JustifyAlign"  ? doc::VerticalJustification::Justify
                   : *v == "CenterAlign" ? doc::VerticalJustification::Center
                   : *v == "BottomAlign" ? doc::VerticalJustification::Bottom
                                         : doc::VerticalJustification::Top;
        // One stroke stands for the cell's edges and is read from the top edge. Either attribute
        // is enough to create it, and the other part then keeps its default.
        if (e.get("TopEdgeStrokeWeight") || e.get("TopEdgeStrokeColor")) {
            doc::CellStroke edge = doc::CellStroke::default_();
            // A negative weight becomes 0, so -2 is stored as 0.
            if (const auto w = finite_num(e, "TopEdgeStrokeWeight")) edge.weight = std::max(*w, 0.0);
            if (const auto c = e.get("TopEdgeStrokeColor")) edge.color = swatch_ref(*c);
            s.stroke = std::move(edge);
        }
        if (const auto v = e.get("AppliedParagraphStyle"))
            if (std::string p = para_style_ref(*v); p != doc::NO_PARAGRAPH_STYLE) s.paragraphStyle = std::move(p);
        put(styles.cell, std::move(s));
    }

    for (const auto& [self, e] : tables) {
        doc::TableStyle s;
        s.name = name_of(e, names::TABLE_STYLES);
        // Both built-in names are left out before any field is read.
        if (s.name == doc::BASIC_TABLE || s.name == "[No table style]") continue;
        // Pairs each attribute with the member it fills, so the five regions share one rule: a
        // missing reference, or one to the "no cell style" entry, leaves the member unset.
        for (const auto& [key, field] : {
                 std::pair{"HeaderRegionCellStyle", &doc::TableStyle::header},
                 std::pair{"BodyRegionCellStyle", &doc::TableStyle::body},
                 std::pair{"FooterRegionCellStyle", &doc::TableStyle::footer},
                 std::pair{"LeftColumnRegionCellStyle", &doc::TableStyle::leftColumn},
                 std::pair{"RightColumnRegionCellStyle", &doc::TableStyle::rightColumn},
             })
            if (const auto v = e.get(key))
                if (std::string cell = converted(*v, "CellStyle/", names::CELL_STYLES); cell != doc::NO_CELL_STYLE)
                    s.*field = std::move(cell);
        // The weight decides here: a border colour without a weight creates no border.
        if (e.get("TopBorderStrokeWeight")) {
            doc::CellStroke border = doc::CellStroke::default_();
            if (const auto w = finite_num(e, "TopBorderStrokeWeight")) border.weight = std::max(*w, 0.0);
            if (const auto c = e.get("TopBorderStrokeColor")) border.color = swatch_ref(*c);
            s.border = std::move(border);
        }
        // Alternating fills exist only for a positive first count; zero, negative, NaN or missing
        // counts leave altRows unset.
        if (const auto first = e.num("StartRowFillCount"); first && *first > 0) {
            doc::AltFills alt;
            // The cap comes before the cast because converting a double beyond the 32-bit range is
            // undefined; 5000000000 becomes 4294967295.
            alt.first = static_cast<std::uint32_t>(std::min(*first, 4294967295.0));
            const auto color = [&](std::string_view key) {
                const auto v = e.get(key);
                return v ? swatch_ref(*v) : std::string("[None]");
            };
            // A missing, non-finite or negative tint means full strength, 1.0.
            const auto tint = [&](std::string_view key) {
                const auto v = finite_num(e, key);
                return v && *v >= 0 ? values::tint_of(*v) : 1.0f;
            };
            alt.firstColor = color("StartRowFillColor");
            alt.firstTint = tint("StartRowFillTint");
            const auto next = e.num("EndRowFillCount");
            // The second count falls back to 1 when it is missing or clamped_count gives no value.
            alt.next = next ? values::clamped_count(*next).value_or(1) : 1;
            alt.nextColor = color("EndRowFillColor");
            alt.nextTint = tint("EndRowFillTint");
            alt.skipFirst = 0;
            alt.skipLast = 0;
            s.altRows = std::move(alt);
        }
        s.spaceBefore = finite_num(e, "SpaceBefore");
        s.spaceAfter = finite_num(e, "SpaceAfter");
        put(styles.table, std::move(s));
    }

    for (const auto& [self, e] : objects) {
        doc::ObjectStyle s;
        s.name = name_of(e, names::OBJECT_STYLES);
        if (const auto v = e.prop("BasedOn")) {
            // A parent that resolves to the style's own name is dropped, so a style never becomes
            // its own direct parent here.
            std::string parent = resolve(object_style_names, *v, "ObjectStyle/", names::OBJECT_STYLES);
            if (parent != doc::NO_OBJECT_STYLE && parent != s.name) s.basedOn = std::move(parent);
        }
        // An "Enable" switch decides when present; without it, the attribute's presence does.
        const auto enabled = [&](std::string_view enable, std::string_view attribute) {
            const auto v = e.get(enable);
            return v ? *v == "true" : e.get(attribute).has_value();
        };
        // With EnableFill "false" a given FillColor is ignored; with "true" and no FillColor the
        // style gets an explicit "[None]" fill, which differs from having no fill set.
        if (enabled("EnableFill", "FillColor")) {
            doc::Fill fill;
            const auto color = e.get("FillColor");
            fill.swatch = color ? swatch_ref(*color) : std::string("[None]");
            const auto tint = finite_num(e, "FillTint");
            fill.tint = tint && *tint >= 0 ? values::tint_of(*tint) : 1.0f;
            fill.gradientAngle.reset();
            fill.gradientVector.reset();
            fill.overprint = false;
            s.fill = std::move(fill);
        }
        // The null element restricts the lookup to this style's own attributes, so nothing is
        // inherited while the style is being built.
        if (enabled("EnableStroke", "StrokeColor")) s.stroke = stroke_from(e.attrs, nullptr);
        // The switch alone is not enough: without an applied style there is no name to store, and
        // the field stays unset.
        if (enabled("EnableParagraphStyle", "AppliedParagraphStyle"))
            if (const auto v = e.get("AppliedParagraphStyle")) s.paragraphStyle = para_style_ref(*v);
        // This group needs an explicit "true"; the mere presence of a TextFramePreference child
        // does not switch it on.
        if (e.get("EnableTextFrameGeneralOptions") == "true")
            if (const El* pref = values::first_child(e, "TextFramePreference")) s.textFrame = text_frame_options(*pref);
        put(styles.object, std::move(s));
    }
}

// Call this after read_styles: running headers resolve their style through the name maps filled
// there, and would otherwise get a name derived from the reference text.
void Importer::text_variables(std::span<const El> elements) {
    for (const El& e : elements) {
        if (e.local() != "TextVariable") continue;
        const auto self = e.get("Self");
        const auto name = e.get("Name");
        const std::string_view type = e.get("VariableType").value_or("");
        if (!self || !name || name->empty()) continue;
        // If several children end in "Preference", the last one is used; with none, each setting
        // reads as empty text.
        const El* pref = nullptr;
        for (const Node& n : e.children)
            if (const auto* c = std::get_if<El>(&n.value); c && c->local().ends_with("Preference")) pref = c;
        const auto said = [&](std::string_view key) { return pref ? std::string(pref->get(key).value_or("")) : ""; };
        using K = doc::VarKind;
        std::optional<K> kind;
        if (type == "CustomTextType") kind = K{K::Custom{said("Contents")}};
        else if (type == "LastPageNumberType") kind = K{K::LastPageNumber{said("Scope") == "SectionScope"}};
        else if (type == "ChapterNumberType") kind = K{K::ChapterNumber{}};
        else if (type == "FileNameType") kind = K{K::FileName{said("IncludeExtension") == "true"}};
        else if (type == "CreationDateType") kind = K{K::CreationDate{said("Format")}};
        else if (type == "ModificationDateType") kind = K{K::ModificationDate{said("Format")}};
        else if (type == "OutputDateType") kind = K{K::OutputDate{said("Format")}};
        else if (type == "MatchParagraphStyleType" || type == "MatchCharacterStyleType") {
            const bool character = type == "MatchCharacterStyleType";
            const std::string style = character ? char_style_ref(said("AppliedCharacterStyle"))
                                                : para_style_ref(said("AppliedParagraphStyle"));
            // Any strategy other than "LastOnPage", including a missing one, searches for the
            // first use on the page.
            const doc::Use use = said("SearchStrategy") == "LastOnPage" ? doc::Use::LastOnPage : doc::Use::FirstOnPage;
            kind = K{K::RunningHeader{style, use, character}};
        }
        if (!kind) continue;  // cross-reference numbers and kinds the document has no form of
        doc::TextVariable v = doc::TextVariable::new_(json::utf8::repair(*name), std::move(*kind));
        // Custom text carries its whole content in the kind, so text before and after is stored
        // only for the other kinds.
        if (!std::holds_alternative<K::Custom>(v.kind.value)) {
            v.before = json::utf8::repair(said("TextBefore"));
            v.after = json::utf8::repair(said("TextAfter"));
        }
        // The name was repaired before this comparison, so two names that become equal through
        // repair count as one variable. The later definition replaces the earlier one in place and
        // keeps its index.
        auto same = std::ranges::find(textVariables, v.name, &doc::TextVariable::name);
        if (same == textVariables.end()) {
            // Indices stay within 0 to 255: with 256 variables held, a new name is skipped and its
            // Self gets no index, while a known name can still be replaced.
            if (textVariables.size() > 0xFF) continue;  // no mark is left for it
            same = textVariables.insert(textVariables.end(), std::move(v));
        } else {
            *same = std::move(v);
        }
        // An index is stored rather than a pointer, since later insertions may move the elements.
        // Several Self values can share one index when their variables have the same name.
        variable_indices[std::string(*self)] = static_cast<std::size_t>(same - textVariables.begin());
    }
}

}  // namespace brivane::idml::import_
