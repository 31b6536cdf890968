// "Resources/Styles.xml": character, paragraph, cell, table and object styles, the named
// numbered lists, and the style groups that "/" in a style name implies.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "doc/document.h"
#include "doc/styles/styles.h"
#include "idml/export.h"
#include "idml/names.h"

namespace brivane::idml::export_ {

namespace {

constexpr std::array<std::string_view, 4> STYLE_VJ_WORDS{"TopAlign", "CenterAlign", "BottomAlign", "JustifyAlign"};
// Same order as the four values of a cell style's insets. The words become attribute prefixes once
// "Edge" or "Border" is added.
constexpr std::array<std::string_view, 4> STYLE_SIDES{"Top", "Left", "Bottom", "Right"};

// The model keeps tints as fractions and IDML wants percent: 0.25 becomes 25. Widening to double
// first keeps the multiplication out of float precision.
std::string style_tint(float tint) { return names::num(static_cast<double>(tint) * 100.0); }

// `type` is "object" when the text is the Self of another written style, and "string" when it is a
// built-in "$ID/" name.
El based_on_el(std::string_view type, std::string text) { return prop_el("BasedOn", type, std::move(text)); }

// These four build both a style's own Self and every reference to it. Changing how one side is
// made without the other would leave BasedOn, NextStyle and applied styles pointing at nothing.
std::string char_ref(std::string_view name) { return names::style_self("CharacterStyle", names::CHARACTER_STYLES, name); }
std::string para_ref(std::string_view name) { return names::style_self("ParagraphStyle", names::PARAGRAPH_STYLES, name); }
std::string cell_ref(std::string_view name) { return names::style_self("CellStyle", names::CELL_STYLES, name); }
std::string object_ref(std::string_view name) { return names::style_self("ObjectStyle", names::OBJECT_STYLES, name); }

}  // namespace

// Files the element under the subgroups its name spells, creating those that do not exist yet.
// "Heads/Sub/H1" goes into Sub inside Heads; a name without "/" stays at this level. The last
// piece is the style's own name and never opens a group.
void Group::insert(std::string_view name, El element) {
    // Bracketed names are kept whole at this level, so a "/" inside one does not split it.
    if (!name.empty() && name.front() == '[') {
        elements.push_back(std::move(element));
        return;
    }
    std::vector<std::string_view> pieces;
    // The loop has no condition because the piece after the last "/" must be kept as well. An
    // empty name therefore gives one empty piece, and `i + 1 < pieces.size()` below can rely on at
    // least one.
    for (std::size_t from = 0;;) {
        const auto at = name.find('/', from);
        pieces.push_back(name.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) break;
        from = at + 1;
    }
    Group* level = this;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        Group* next = nullptr;
        for (std::size_t k = 0; k < level->subgroups.size(); ++k)
            if (level->subgroup_names[k] == pieces[i]) {
                // The pointer stays good on the way down, since each step only grows the list of
                // the level it stands on, not the one that level lives in.
                next = &level->subgroups[k];
                break;
            }
        if (!next) {
            // subgroup_names and subgroups run in parallel and are matched by index, so an entry
            // must be added to both together.
            level->subgroup_names.emplace_back(pieces[i]);
            next = &level->subgroups.emplace_back();
        }
        level = next;
    }
    level->elements.push_back(std::move(element));
}

// Empties the group into `parent`: first the elements of this level, then each subgroup as an
// element of its own, recursively. Elements thus precede groups even if they were inserted later,
// and the order within each of the two is that of insertion.
void Group::emit(El& parent, std::string_view kind, std::string_view prefix) && {
    for (El& e : elements) parent.children.emplace_back(std::move(e));
    for (std::size_t k = 0; k < subgroups.size(); ++k) {
        const std::string& name = subgroup_names[k];
        Group& sub = subgroups[k];
        // Self carries the whole path so that equal names under different parents stay apart: Sub
        // inside Heads has the path "Heads:Sub", while its Name is just "Sub".
        const std::string path = prefix.empty() ? name : std::string(prefix) + ":" + name;
        El g{std::string(kind)};
        g.set("Self", std::string(kind) + "/" + esc_id(path));
        g.set("Name", name);
        // The subgroup has to fill `g` before `g` is moved into the parent.
        std::move(sub).emit(g, kind, path);
        parent.children.emplace_back(std::move(g));
    }
    elements.clear();
    subgroups.clear();
    subgroup_names.clear();
}

// Builds one root group for each kind of style, in the order character, paragraph, cell, table and
// object, with the numbered lists between the last two. Each root draws its Self from next_id() as
// it is made, so moving a block changes the identifiers that follow. Only character, paragraph and
// object styles go through Group; cell and table styles lie flat under their root.
std::string Ex::styles_part() {
    const std::shared_ptr<const doc::Styles> styles = doc->styles;  // held for the call
    El root = pkg_root("Styles");

    Group characters;
    for (const doc::CharacterStyle& s : styles->character) {
        El e("CharacterStyle");
        e.set("Self", char_ref(s.name));
        e.set("Imported", "false");
        e.set("Name", names::style_name_out(names::CHARACTER_STYLES, s.name));
        // The root character style is written bare: it has no parent, and no attributes are stated
        // for it.
        if (s.name != doc::NO_CHARACTER_STYLE) {
            std::vector<Node> props;
            // A style without a parent, or whose parent is the root style, names the root by its
            // built-in string and not by an object reference.
            if (s.basedOn && *s.basedOn != doc::NO_CHARACTER_STYLE)
                props.emplace_back(based_on_el("object", char_ref(*s.basedOn)));
            else
                props.emplace_back(based_on_el("string", "$ID/[No character style]"));
            // char_attrs adds to both the element and `props`, so with_props may wrap the
            // properties only after it has run.
            char_attrs(e, props, s.chars);
            e = with_props(std::move(e), std::move(props));
        }
        characters.insert(s.name, std::move(e));
    }
    El char_root("RootCharacterStyleGroup");
    char_root.set("Self", uid(next_id()));
    std::move(characters).emit(char_root, "CharacterStyleGroup", "");
    root.children.emplace_back(std::move(char_root));

    Group paragraphs;
    for (const doc::ParagraphStyle& s : styles->paragraph) {
        El e("ParagraphStyle");
        e.set("Self", para_ref(s.name));
        e.set("Name", names::style_name_out(names::PARAGRAPH_STYLES, s.name));
        e.set("Imported", "false");
        std::vector<Node> props;
        doc::ParaAttrs para;
        doc::CharAttrs chars;
        // The root paragraph style has nothing to inherit from, so it spells out the defaults.
        // common() over a span of one turns a full set of properties into attribute form, and what
        // the sheet states for this style is merged in afterwards.
        if (s.name == doc::NO_PARAGRAPH_STYLE) {
            const doc::ParaProps para_defaults = doc::ParaProps::defaults();
            para = doc::ParaProps::common(std::span(&para_defaults, 1));
            para.merge(s.para);
            const doc::CharProps char_defaults = doc::CharProps::defaults();
            chars = doc::CharProps::common(std::span(&char_defaults, 1));
            chars.merge(s.chars);
        } else {
            // A style that names no successor is written as its own next style.
            e.set("NextStyle", para_ref(s.nextStyle ? *s.nextStyle : s.name));
            if (s.basedOn && *s.basedOn != doc::NO_PARAGRAPH_STYLE)
                props.emplace_back(based_on_el("object", para_ref(*s.basedOn)));
            else
                props.emplace_back(based_on_el("string", "$ID/[No paragraph style]"));
            para = s.para;
            chars = s.chars;
        }
        para_attrs(e, props, para);
        char_attrs(e, props, chars);
        paragraphs.insert(s.name, with_props(std::move(e), std::move(props)));
    }
    El para_root("RootParagraphStyleGroup");
    para_root.set("Self", uid(next_id()));
    std::move(paragraphs).emit(para_root, "ParagraphStyleGroup", "");
    root.children.emplace_back(std::move(para_root));

    El cell_root("RootCellStyleGroup");
    cell_root.set("Self", uid(next_id()));
    {
        // The root cell style is written by hand, whether or not the sheet has it, and the loop
        // below skips it so that its Self appears once.
        El none("CellStyle");
        none.set("Self", "CellStyle/$ID/[None]");
        none.set("AppliedParagraphStyle", "ParagraphStyle/$ID/[No paragraph style]");
        none.set("Name", "$ID/[None]");
        cell_root.children.emplace_back(std::move(none));
    }
    for (const doc::CellStyle& s : styles->cell) {
        if (s.name == doc::NO_CELL_STYLE) continue;
        El e("CellStyle");
        e.set("Self", cell_ref(s.name));
        e.set("Name", names::style_name_out(names::CELL_STYLES, s.name));
        if (s.fill) e.set("FillColor", sw(*s.fill));
        if (s.fillTint) e.set("FillTint", style_tint(*s.fillTint));
        // The insets are held as top, left, bottom, right, and are written together or not at all.
        if (s.insets) {
            e.set("TopInset", names::num((*s.insets)[0]));
            e.set("LeftInset", names::num((*s.insets)[1]));
            e.set("BottomInset", names::num((*s.insets)[2]));
            e.set("RightInset", names::num((*s.insets)[3]));
        }
        if (s.vj) e.set("VerticalJustification", word(STYLE_VJ_WORDS, *s.vj));
        // A cell style has one stroke for all four edges, so the same values are repeated under
        // TopEdge, LeftEdge, BottomEdge and RightEdge.
        if (s.stroke)
            for (std::string_view side : STYLE_SIDES) cell_stroke_attrs(e, std::string(side) + "Edge", *s.stroke);
        if (s.paragraphStyle) e.set("AppliedParagraphStyle", para_ref(*s.paragraphStyle));
        std::vector<Node> props;
        props.emplace_back(based_on_el("string", "$ID/[None]"));
        cell_root.children.emplace_back(with_props(std::move(e), std::move(props)));
    }
    root.children.emplace_back(std::move(cell_root));

    El table_root("RootTableStyleGroup");
    table_root.set("Self", uid(next_id()));
    {
        // Both built-in table styles are written by hand: [Basic Table] is based on [No table
        // style], and the styles of the sheet are in turn based on [Basic Table].
        El none("TableStyle");
        none.set("Self", "TableStyle/$ID/[No table style]");
        none.set("Name", "$ID/[No table style]");
        table_root.children.emplace_back(std::move(none));
        El basic("TableStyle");
        basic.set("Self", "TableStyle/$ID/[Basic Table]");
        basic.set("Name", "$ID/[Basic Table]");
        std::vector<Node> props;
        props.emplace_back(based_on_el("string", "$ID/[No table style]"));
        table_root.children.emplace_back(with_props(std::move(basic), std::move(props)));
    }
    for (const doc::TableStyle& s : styles->table) {
        if (s.name == doc::BASIC_TABLE) continue;
        El e("TableStyle");
        e.set("Self", names::style_self("TableStyle", names::TABLE_STYLES, s.name));
        e.set("Name", names::style_name_out(names::TABLE_STYLES, s.name));
        // Holds pointers to the optionals inside `s`, so no name is copied. In the loop `*value`
        // is the optional and `**value` the cell style's name; a region without a style gets no
        // attribute.
        const std::array<std::pair<std::string_view, const std::optional<std::string>*>, 5> regions{{
            {"HeaderRegionCellStyle", &s.header},
            {"BodyRegionCellStyle", &s.body},
            {"FooterRegionCellStyle", &s.footer},
            {"LeftColumnRegionCellStyle", &s.leftColumn},
            {"RightColumnRegionCellStyle", &s.rightColumn},
        }};
        for (const auto& [key, value] : regions)
            if (*value) e.set(key, cell_ref(**value));
        if (s.border)
            for (std::string_view side : STYLE_SIDES) cell_stroke_attrs(e, std::string(side) + "Border", *s.border);
        if (s.altRows) {
            const doc::AltFills& a = *s.altRows;
            e.set("StartRowFillColor", sw(a.firstColor));
            e.set("StartRowFillCount", a.first);
            e.set("StartRowFillTint", style_tint(a.firstTint));
            e.set("EndRowFillColor", sw(a.nextColor));
            e.set("EndRowFillCount", a.next);
            e.set("EndRowFillTint", style_tint(a.nextTint));
        }
        if (s.spaceBefore) e.set("SpaceBefore", names::num(*s.spaceBefore));
        if (s.spaceAfter) e.set("SpaceAfter", names::num(*s.spaceAfter));
        std::vector<Node> props;
        props.emplace_back(based_on_el("string", "$ID/[Basic Table]"));
        table_root.children.emplace_back(with_props(std::move(e), std::move(props)));
    }
    root.children.emplace_back(std::move(table_root));

    // The lists come from the document's settings, not from the style sheets, and go directly
    // under the package root without a group. Self has the name escaped, while Name keeps it as it
    // is.
    for (const doc::NumberedList& list : doc->settings->lists) {
        El e("NumberingList");
        e.set("Self", "NumberingList/" + esc_id(list.name));
        e.set("Name", list.name);
        e.set("ContinueNumbersAcrossStories", bool_s(list.continueAcrossStories));
        e.set("ContinueNumbersAcrossDocuments", "false");
        root.children.emplace_back(std::move(e));
    }

    // Works on a copy because the sheet is shared and const. Built-in object styles the sheet
    // lacks are added at the end; where a name is already present, the sheet's own version is
    // kept.
    std::vector<doc::ObjectStyle> objects = styles->object;
    for (const doc::ObjectStyle& builtin : doc::Styles::default_().object) {
        bool present = false;
        for (const doc::ObjectStyle& o : objects) present = present || o.name == builtin.name;
        if (!present) objects.push_back(builtin);
    }
    Group object_group;
    for (const doc::ObjectStyle& s : objects) {
        El e("ObjectStyle");
        e.set("Self", object_ref(s.name));
        e.set("Name", names::style_name_out(names::OBJECT_STYLES, s.name));
        std::vector<Node> props;
        if (s.name != doc::NO_OBJECT_STYLE) {
            if (s.basedOn && *s.basedOn != doc::NO_OBJECT_STYLE)
                props.emplace_back(based_on_el("object", object_ref(*s.basedOn)));
            else
                props.emplace_back(based_on_el("string", "$ID/[None]"));
        }
        // Each flag says whether the style governs that group of attributes, and it follows the
        // same optional that decides below whether the values are written. A flag and its values
        // must stay in step.
        e.set("EnableFill", bool_s(s.fill.has_value()));
        e.set("EnableStroke", bool_s(s.stroke.has_value()));
        e.set("EnableParagraphStyle", bool_s(s.paragraphStyle.has_value()));
        e.set("EnableTextFrameGeneralOptions", bool_s(s.textFrame.has_value()));
        if (s.fill) {
            e.set("FillColor", sw(s.fill->swatch));
            e.set("FillTint", style_tint(s.fill->tint));
        }
        if (s.stroke) stroke_attrs(e, *s.stroke);
        if (s.paragraphStyle) e.set("AppliedParagraphStyle", para_ref(*s.paragraphStyle));
        e = with_props(std::move(e), std::move(props));
        // Added after with_props, so that TextFramePreference becomes a child of the style itself
        // and not one of its properties.
        if (s.textFrame) e.children.emplace_back(text_frame_pref(*s.textFrame));
        object_group.insert(s.name, std::move(e));
    }
    El object_root("RootObjectStyleGroup");
    object_root.set("Self", uid(next_id()));
    std::move(object_group).emit(object_root, "ObjectStyleGroup", "");
    root.children.emplace_back(std::move(object_root));

    return part_text(root, &left_out);
}

}  // namespace brivane::idml::export_
