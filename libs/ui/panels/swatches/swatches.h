#pragma once
// The Swatches panel: the active document's listed swatches, its colour groups as folders that
// open and close, a click applying a swatch to the selection's fill (or to the selected text),
// menus on a row (stroke, groups, delete) and on a group (ungroup), "+" for a new colour and
// the panel menu (ink manager, new group, swatch exchange). Only the groups' open flags are kept
// between frames, by group name in the toolkit's memory.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "ui/kit/memory.h"

namespace brivane::color {
struct Swatch;
}

namespace brivane::doc {
struct Document;
}

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}

namespace brivane::ui::panels::swatches {

// The text at a row's right end: "● " for a spot colour then "RGB", "CMYK" or "Gray" (only
// "Gray" translated); a tint as a whole percentage; "Gradient"; nothing for the others.
std::string kind_text(const color::Swatch& swatch);

// The swatches listed at the top level, in document order: not hidden and in no colour group.
std::vector<const color::Swatch*> top_level(const doc::Document& document);

// Where a colour group's open flag is kept (absent: open).
kit::MemoryKey group_open_key(std::string_view group);

// One swatch row at the cursor, 22 points high, `indent` points in; a click applies it.
void swatch_row(BrivaneApp& app, const doc::Document& document, const color::Swatch& swatch,
                const std::optional<std::string>& selection_fill, float indent, bool text_target);

// The panel, for the selection's first fill (none: nothing selected).
void show(BrivaneApp& app, const std::optional<std::string>& selection_fill);
// The dock's entry.
void show(BrivaneApp& app);

// The "newSwatch" dialog, New Color Swatch: its name ("name"; empty: named by its values), its
// colour model ("model": "cmyk" or "rgb"), the values of that model ("c", "m", "y", "k" from 0 to
// 100; "r", "g", "b" from 0 to 255) and whether it is a spot colour ("spot"). Opened empty from
// "+" with Alt and from the panel menu, and filled with a colour swatch's own values by a double
// click on it; OK makes the swatch with `swatch.create`.
Dialog new_swatch_dialog(const color::Swatch* from);
void new_swatch_body(BrivaneApp& app, Dialog& dialog);
std::expected<json::Value, std::string> confirm_new_swatch(BrivaneApp& app, const Dialog& dialog);

// The "deleteSwatch" dialog (fields "name", "uses", "replaceWith"): which remaining swatch takes
// the place of one in use; OK deletes it with that replacement.
void delete_swatch_body(BrivaneApp& app, Dialog& dialog);
std::expected<json::Value, std::string> confirm_delete_swatch(BrivaneApp& app, const Dialog& dialog);

}  // namespace brivane::ui::panels::swatches
