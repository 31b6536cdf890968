/*
 * Draws a style list and turns its clicks and menus into "style." commands. `list` copies the
 * names, reads the selection's current style, then draws ungrouped rows, a header for each group
 * with its rows, and the footer. A click on a paragraph row is stored in the frame memory under a
 * single key and applied by a later call of `list`, unless a double-click removes it first.
 * Deleting a style in use passes through a dialog, whose body and confirm step are here too.
 */
#include "ui/panels/styles.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "doc/document.h"
#include "doc/styles/styles.h"
#include "engine/session.h"
#include "json/utf8.h"
#include "ui/app.h"
#include "ui/dialogs/confirm.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/kit/frame.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/memory.h"
#include "ui/panels/action_buttons.h"
#include "ui/kit/painter.h"
#include "ui/kit/response.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/panels/attr_values.h"
#include "ui/panels/memo.h"
#include "ui/panels/name_line.h"
#include "ui/panels/text_attrs.h"
#include "ui/rtl.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::panels::styles {

namespace styles_parts {

// A text item at the cursor, as high as the text.
void text_item(std::string_view key, std::string_view shown, float size, kit::Rgba colour) {
    const kit::GalleyRef g = name_line(shown, size, colour);
    // Without a laid-out text the item still takes 1 point by the font size, so the layout and the
    // log entry stay.
    const kit::Vec2 extent = g ? g->size() : kit::Vec2{1, size};
    ImGui::PushID(key.data(), key.data() + key.size());
    const kit::Response r = widgets::area("text", std::max(1.0f, extent.x), std::max(1.0f, extent.y), false);
    ImGui::PopID();
    kit::log_item("label", key, shown);
    if (!g) return;
    kit::DrawListPainter p;
    kit::text_context().paint(p, {r.rect.x0, r.rect.y0}, *g);
}

template <class List>
std::vector<std::string> names_of(const List& list) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const auto& s : list) out.push_back(s.name);
    return out;
}

// Where the "New group…" text of a list is kept.
kit::MemoryKey new_group_key(bool paragraph) { return kit::text_key({"new_style_group", paragraph ? "1" : "0"}); }

std::string_view kind_of(bool paragraph) { return paragraph ? "paragraph" : "character"; }

void move_to_group(BrivaneApp& app, bool paragraph, std::string_view name, std::string_view group) {
    (void)app.run("style.group", {{"kind", kind_of(paragraph)}, {"names", json::Value::array({std::string(name)})}, {"group", group}});
}

// The row's "Move to Group" submenu; true when an entry ran its command.
bool group_menu(BrivaneApp& app, bool paragraph, std::string_view name, const std::vector<std::string>& groups) {
    // Gathers whether any entry ran, so that the caller can close the menu once the whole of it is
    // drawn.
    bool ran = false;
    const std::string_view own = group_path(name);
    // Kept beside `own` because the path alone is ambiguous: "Title" and "/Title" both give an
    // empty one, but just the second has a group.
    const bool grouped = has_group(name);
    if (grouped && kit::menu_item("[No Group]")) {
        move_to_group(app, paragraph, name, "");
        ran = true;
    }
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // The group the style is already in is not offered.
        if (grouped && groups[i] == own) continue;
        ImGui::PushID(static_cast<int>(i));
        const bool chosen = panels::detail::name_button(groups[i], false, 160).clicked;
        ImGui::PopID();
        if (chosen) {
            move_to_group(app, paragraph, name, groups[i]);
            ran = true;
        }
    }
    ImGui::Separator();
    // The draft is kept for each kind of style, not for each row, so text typed in one row's menu
    // is there in the next row's menu.
    std::string& typed = kit::memory().get_or(new_group_key(paragraph), std::string());
    std::string text = typed;
    const kit::TextFieldResponse field = kit::TextField::singleline("New group…").hint("New group…").width(140).show(text);
    // White space around the entry is cut: " Heads " moves the style to "Heads". The draft is
    // cleared when a command was run and kept when nothing was left after the cut.
    if (field.enter_pressed) {
        const std::string_view group = json::utf8::trim(text);
        if (!group.empty()) {
            move_to_group(app, paragraph, name, group);
            text.clear();
            ran = true;
        }
    }
    // Looked up again by its key, since a command may have run after `typed` was taken.
    kit::memory().get_or(new_group_key(paragraph), std::string()) = std::move(text);
    return ran;
}

// A click on a paragraph row waits out the double-click time before it applies the style, so
// that a double-click opens the style's options and leaves the selection's style as it was.
struct PendingApply {
    // The uid of the document that was clicked, 0 without an active one. The apply is dropped if
    // another document is active by then.
    std::uint64_t document = 0;
    std::string name;
    // Alt as it was at the click; the key may be up again when the style is applied.
    bool clear_overrides = false;
    double at = 0;  // the click's frame time
};

// One key for all rows, so a new click replaces the waiting one: clicking "Body" and then "Title"
// within the wait applies "Title" alone.
kit::MemoryKey pending_key() { return kit::text_key({"paragraph_style_click"}); }

double double_click_time() { return kit::ResponseRules{}.double_click_time; }

// Applies the click that waited, once no second click came; asks for a frame at that time.
void apply_waiting_click(BrivaneApp& app, std::uint64_t document) {
    const PendingApply* pending = kit::memory().get<PendingApply>(pending_key());
    if (!pending) return;
    // For a click at 10.0 s and, say, a double-click time of 0.3 s, a frame at 10.1 s has 0.2 s
    // left and asks for a repaint in 201 ms. The extra millisecond brings that frame past the
    // limit, where `left` is negative.
    const double left = pending->at + double_click_time() - ImGui::GetTime();
    if (left >= 0) {
        kit::request_repaint_after(left * 1000 + 1);
        return;
    }
    // Copied first, because `pending` points into the memory that the next line removes. Removing
    // before the run also means that a refused command is not tried again.
    const PendingApply click = *pending;
    kit::memory().remove(pending_key());
    if (click.document == document)
        (void)app.run("style.paragraph.apply", {{"name", click.name}, {"clearOverrides", click.clear_overrides}});
}

}  // namespace styles_parts

// The result is a view into `name` and lasts no longer than its bytes.
std::string_view group_path(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash);
}

// Tells "/Heads", whose group is the empty path, from "Heads", which has none.
bool has_group(std::string_view name) { return name.find('/') != std::string_view::npos; }

std::string_view display_name(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Tests the bracket alone, so a style named "[Mine]" counts as well: its row gets no "Move to
// Group" and its delete entry is greyed.
bool is_builtin(std::string_view name) { return name.starts_with('['); }

std::string shown_name(std::string_view name) {
    if (name == "[No Paragraph Style]" || name == "[Basic Paragraph]" || name == "[None]") return kit::shown_text(name);
    return std::string(name);
}

std::vector<std::string> group_list(std::span<const std::string> names) {
    std::vector<std::string> out;
    for (const std::string& n : names)
        if (has_group(n)) out.emplace_back(group_path(n));
    // Sorting has to come first, as `std::unique` drops only neighbours. "B/x", "A/y", "B/z" give
    // B, A, B, then A, B, B, then A, B.
    std::sort(out.begin(), out.end());  // std::string compares bytes as unsigned char
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<std::string> paragraph_names(const doc::Styles& s) { return styles_parts::names_of(s.paragraph); }
std::vector<std::string> character_names(const doc::Styles& s) { return styles_parts::names_of(s.character); }
std::vector<std::string> table_names(const doc::Styles& s) { return styles_parts::names_of(s.table); }
std::vector<std::string> cell_names(const doc::Styles& s) { return styles_parts::names_of(s.cell); }

std::string current_line(std::optional<std::string_view> current, bool overridden) {
    if (!current) return kit::shown_text("No text selected");
    return shown_name(*current) + (overridden ? "+" : "");
}

// Draws the row, handles its clicks, then its menu. Everything sits in the id scope of the full
// name, so "Heads/Big" and "Notes/Big", both shown as "Big", stay separate items.
void style_row(BrivaneApp& app, bool paragraph, std::string_view name, std::optional<std::string_view> current,
               const std::vector<std::string>& groups, const theme::Tokens& t) {
    const bool selected = current && *current == name;
    const std::string shown = has_group(name) ? std::string(display_name(name)) : shown_name(name);
    ImGui::PushID(name.data(), name.data() + name.size());
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    const kit::Response r = widgets::area("row", width, 22);
    // A style's name is data; a built-in one is shown already translated.
    kit::log_data("styleRow", name, shown, true, selected);
    {
        kit::DrawListPainter p;
        if (selected) p.rect_fill(r.rect, t.accent_soft);
        else if (r.hovered) p.rect_fill(r.rect, t.hover_bg);
        // "Heads/" has an empty display name: its row is drawn blank but can still be clicked. The
        // text is centred on y + 11, half of the row's 22 points.
        if (const kit::GalleyRef g = name_line(shown, 12.5f, t.text); g && !shown.empty())
            kit::text_context().paint(p, {r.rect.x0 + 8, r.rect.y0 + 11 - g->size().y / 2}, *g);
    }
    const std::string apply_cmd = paragraph ? "style.paragraph.apply" : "style.character.apply";
    // Tested before the plain click, so that the second click of a pair does not store a new
    // apply. Removing the stored one cancels what the first click left.
    if (paragraph && r.double_clicked) {
        kit::memory().remove(styles_parts::pending_key());
        // Filled from the document: an OK that changed nothing sends nothing.
        app.ui_state.open_dialog = Dialog::prefilled("paragraphStyleOptions", {{"name", name}});
    } else if (paragraph && r.clicked && !r.key_activated) {
        // Only a pointer click on a paragraph style waits. A key press, or a click on a character
        // style, goes to the last branch and applies at once.
        const engine::DocState* state = app.session.active_state();
        kit::memory().set(
            styles_parts::pending_key(),
            styles_parts::PendingApply{state ? state->uid : 0, std::string(name), r.modifiers.alt, ImGui::GetTime()});
        // Without this request the apply could hang until some other input brought a frame.
        kit::request_repaint_after(styles_parts::double_click_time() * 1000 + 1);
    } else if (r.clicked) {
        (void)app.run(apply_cmd, {{"name", name}, {"clearOverrides", r.modifiers.alt}});
    }

    // The same id serves every row, because the row's id scope makes each popup its own.
    static const std::string menu_id = "style-row-menu";
    if (r.secondary_clicked) ImGui::OpenPopup(menu_id.c_str());
    if (kit::begin_popup(menu_id.c_str())) {
        bool ran = false;
        const std::string apply_label = kit::shown_text("Apply") + " \"" + shown + "\"";
        // Applies at once and leaves overrides alone, as no "clearOverrides" is sent.
        if (panels::detail::name_button(apply_label, false, std::max(160.0f, ImGui::GetContentRegionAvail().x))
                .clicked) {
            (void)app.run(apply_cmd, {{"name", name}});
            ran = true;
        }
        // Offered on the current style's row only: the command names the kind, not a style.
        if (selected && kit::menu_item("Break Link to Style")) {
            (void)app.run("style.breakLink", {{"kind", styles_parts::kind_of(paragraph)}});
            ran = true;
        }
        if (!is_builtin(name) && kit::begin_menu("Move to Group")) {
            // The call stands on the left of `||` so that the submenu is drawn even when `ran` is
            // already true.
            ran = styles_parts::group_menu(app, paragraph, name, groups) || ran;
            kit::end_menu();
        }
        if (paragraph) {
            ImGui::Separator();
            // A built-in style stays: the entry is there, greyed, so the menu reads the same.
            if (kit::menu_item("Delete Paragraph Style", false, !is_builtin(name))) {
                ask_delete(app, name);
                ran = true;
            }
        }
        if (ran) ImGui::CloseCurrentPopup();
        kit::end_popup();
    }
    ImGui::PopID();
}

// Walks the paragraphs of every story and compares full names exactly, group path included. Null
// stories are skipped.
std::uint64_t paragraph_uses(const doc::Document& document, std::string_view name) {
    std::uint64_t count = 0;
    for (const auto& [id, story] : document.stories)
        if (story)
            for (const doc::ParaFormat& p : story->paras)
                if (p.style == name) ++count;
    return count;
}

void ask_delete(BrivaneApp& app, std::string_view name) {
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->doc) return;
    // Counted once, at the request. The dialog carries the number as a field and does not count
    // again.
    const std::uint64_t uses = paragraph_uses(*state->doc, name);
    if (uses == 0) {
        // The status is set only when the command succeeds.
        if (app.run("style.paragraph.delete", {{"name", name}}))
            app.status(i18n::fill(app.ui_state.language, "Deleted style \u201c{}\u201d", name));
        return;
    }
    app.ui_state.open_dialog = Dialog::new_(
        "deleteParagraphStyle",
        {{"name", name}, {"uses", uses}, {"replaceWith", std::string(doc::BASIC_PARAGRAPH)}});
}

// Leaves out the deleted style itself and the "no paragraph style" entry. Each option pairs the
// raw name, which the command needs, with the translated one for display.
std::vector<dialogs::Option> replacement_options(const doc::Styles& styles, std::string_view deleted) {
    std::vector<dialogs::Option> out;
    for (const doc::ParagraphStyle& s : styles.paragraph)
        if (s.name != deleted && s.name != doc::NO_PARAGRAPH_STYLE) out.push_back({s.name, shown_name(s.name)});
    return out;
}

void delete_style_body(BrivaneApp& app, Dialog& dialog) {
    const engine::DocState* state = app.session.active_state();
    // The dialog outlives the frame that opened it, so the document and its styles are checked
    // again.
    if (!state || !state->doc || !state->doc->styles) return;
    const std::string name = dialog.s("name");
    dialogs::plain_text(i18n::fill(app.ui_state.language, "The style \u201c{}\u201d is used by {} paragraph(s).", name,
                                   dialog.n("uses").value_or(0)),
                        12.5f);
    dialogs::label("Replace with:");
    ImGui::SameLine();
    dialogs::combo(dialog, "replaceWith", replacement_options(*state->doc->styles, name), 200);
    dialogs::status_line(dialog);
}

// A refused delete goes through `kept_on_failure` and sets no success text; the status is written
// after the command has gone through.
std::expected<json::Value, std::string> confirm_delete_style(BrivaneApp& app, const Dialog& dialog) {
    const std::string name = dialog.s("name"), with = dialog.s("replaceWith");
    dialogs::Confirmed done = app.run("style.paragraph.delete", {{"name", name}, {"replaceWith", with}});
    if (!done) return dialogs::kept_on_failure(app, dialog, std::move(done));
    app.status(i18n::fill(app.ui_state.language, "Deleted style \u201c{}\u201d: its paragraphs take \u201c{}\u201d",
                          name, shown_name(with)));
    return done;
}

// Sends a suggested name with "fromSelection", so the new style is made from the selected text.
void new_style_button(BrivaneApp& app, bool paragraph) {
    if (!icons::button("plus", false, "Create New Style from Selection", 20).clicked) return;
    (void)app.run(paragraph ? "style.paragraph.create" : "style.character.create",
                  {{"name", panels::new_style_name(app, paragraph ? "paragraph" : "character")}, {"fromSelection", true}});
}

void list(BrivaneApp& app, bool paragraph) {
    const theme::Tokens t = theme::current();
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->doc) return;
    // Taken before the rows run any command; the waiting click is compared with it at the end.
    const std::uint64_t document = state->uid;
    // A copy of the names, so that a row's command can add, move or delete styles while the loops
    // below still run.
    const std::vector<std::string> names =
        !state->doc->styles ? std::vector<std::string>()
        : paragraph         ? paragraph_names(*state->doc->styles)
                            : character_names(*state->doc->styles);
    // Must live to the end of the function: `current` is a view of text taken from these
    // attributes.
    const std::shared_ptr<const json::Value> attrs = text_attrs(app.session);
    const std::optional<std::string_view> current =
        attr_top_text(attrs.get(), paragraph ? "paragraphStyle" : "characterStyle");
    const bool overridden = attr_count(attrs.get(), paragraph ? "paraOverrides" : "charOverrides") > 0;

    ImGui::PushID(paragraph ? "paragraph-styles" : "character-styles");
    // The untranslated line serves as the item's id and log key, and `current_line` gives the text
    // on screen.
    const std::string line = current ? std::string(*current) + (overridden ? "+" : "") : "No text selected";
    styles_parts::text_item(line, current_line(current, overridden), 11, t.text_dim);

    const std::vector<std::string> groups = group_list(names);
    for (const std::string& n : names) {
        // Names with a group are drawn under their headers below. "[No Paragraph Style]" gets no
        // row in the paragraph list.
        if (has_group(n) || (paragraph && n == "[No Paragraph Style]")) continue;
        style_row(app, paragraph, n, current, groups, t);
    }
    // Dear ImGui shows nothing of a label that starts with "###", so the header draws just its bar
    // and arrow and the name is painted over it. The id scope of the group's name keeps the
    // headers apart.
    static const std::string header_id = "###group";
    for (const std::string& g : groups) {
        ImGui::PushID(g.data(), g.data() + g.size());
        const bool open = ImGui::CollapsingHeader(header_id.c_str(), ImGuiTreeNodeFlags_DefaultOpen);
        kit::log_item("groupHeader", g, g, true, open);
        {
            // Reads the rectangle of the last item, so no other item may come between the header
            // and this.
            const kit::Rect h{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                              ImGui::GetItemRectMax().y};
            if (const kit::GalleyRef label = name_line(g, 12, t.text)) {
                kit::DrawListPainter p;
                p.push_clip(h);
                // Starts the name to the right of the arrow: with a 13-point font and a padding of
                // 4, at 13 + 2 × 4 = 21 points. The clip keeps a long name inside the header.
                kit::text_context().paint(p, {h.x0 + ImGui::GetFontSize() + 2 * ImGui::GetStyle().FramePadding.x,
                                              h.centre().y - label->size().y / 2},
                                          *label);
                p.pop_clip();
            }
        }
        // The whole path has to match: "Heads/Display/Big" is drawn under "Heads/Display" and not
        // under "Heads".
        if (open)
            for (const std::string& n : names)
                if (has_group(n) && group_path(n) == g) style_row(app, paragraph, n, current, groups, t);
        ImGui::PopID();
    }

    ImGui::Dummy(ImVec2(0, 6));
    styles_parts::text_item("Alt-click clears overrides", kit::shown_text("Alt-click clears overrides"), 10.5f,
                            t.text_disabled);
    ImGui::SameLine();
    // The button is 20 points wide; with less room than that beside the hint it moves to the next
    // line.
    if (ImGui::GetContentRegionAvail().x < 20) ImGui::NewLine();
    new_style_button(app, paragraph);
    ImGui::PopID();
    // After the rows, so that a second click in this frame cancels the first one's apply.
    if (paragraph) styles_parts::apply_waiting_click(app, document);
}

}  // namespace brivane::ui::panels::styles
