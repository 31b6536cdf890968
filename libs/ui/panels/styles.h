#pragma once
// The Styles panel: the paragraph or the character styles of the active document, grouped by
// their names ("Heads/Display/Big" is the style "Big" of the group "Heads/Display"), the style
// at the text selection marked, a click applying a style (with Alt, clearing the overrides as
// well), a double-click on a paragraph style opening its options, and a context menu per style
// to apply it, break the text's link to it or move it to another group. Every change is a
// command run through `BrivaneApp::run`; a refused command leaves its message as the status
// text and the next frame shows the document as it is.
//
// Bad input: names are only ever split at their last "/", so "Heads/", "/Heads" and "A//B" keep
// every byte and every style is listed (under the groups "Heads", "" and "A/"); a "New group…"
// entry that is empty or only white space runs nothing and keeps what was typed.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace brivane::doc {
struct Document;
struct Styles;
}

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}

namespace brivane::ui::theme {
struct Tokens;
}

namespace brivane::ui::panels::styles {

// Everything before the last "/"; empty for a name without one (see `has_group`).
std::string_view group_path(std::string_view name);
bool has_group(std::string_view name);
// Everything after the last "/"; the whole name without one.
std::string_view display_name(std::string_view name);
// A name whose first byte is "[".
bool is_builtin(std::string_view name);
// The translation of "[No Paragraph Style]", "[Basic Paragraph]" and "[None]"; any other name
// as it is.
std::string shown_name(std::string_view name);

// The group paths of the names that have one, byte-sorted, each once. Paths are not nested:
// "Heads" and "Heads/Display" are two groups.
std::vector<std::string> group_list(std::span<const std::string> names);

// The names of one kind of style, in document order.
std::vector<std::string> paragraph_names(const doc::Styles& styles);
std::vector<std::string> character_names(const doc::Styles& styles);
std::vector<std::string> table_names(const doc::Styles& styles);
std::vector<std::string> cell_names(const doc::Styles& styles);

// The panel's top line: the current style's full name (built-ins translated) with "+" when
// overridden; "No text selected" (translated) without a current style.
std::string current_line(std::optional<std::string_view> current, bool overridden);

// The whole panel for one frame: paragraph styles (`paragraph`) or character styles. Nothing
// without an active document.
void list(BrivaneApp& app, bool paragraph);

// One row 22 points high across the available width, with its clicks and its context menu.
void style_row(BrivaneApp& app, bool paragraph, std::string_view name, std::optional<std::string_view> current,
               const std::vector<std::string>& groups, const theme::Tokens& tokens);

// How many paragraphs of the stories' own text name the paragraph style (those that deleting
// it gives another style).
std::uint64_t paragraph_uses(const doc::Document& document, std::string_view name);
// "Delete Paragraph Style": a style no paragraph uses goes at once and the status says so; one
// in use opens the "deleteParagraphStyle" dialog (fields "name", "uses", "replaceWith", by
// default "[Basic Paragraph]"), which asks what its paragraphs take instead.
void ask_delete(BrivaneApp& app, std::string_view name);
void delete_style_body(BrivaneApp& app, Dialog& dialog);
std::expected<json::Value, std::string> confirm_delete_style(BrivaneApp& app, const Dialog& dialog);

// The footer's button: a new style from the selection, "Paragraph Style 1" or "Character Style
// 1" (the engine makes the name unique).
void new_style_button(BrivaneApp& app, bool paragraph);

}  // namespace brivane::ui::panels::styles
