#pragma once
// The table-of-contents dialog "qdToc": a title, page numbers, and a level (left out, 1, 2 or 3)
// for each paragraph style of the document; on OK the engine builds the table in the selected
// text frame when it is empty, else in a new frame on the page in view: no text is replaced.

#include <expected>
#include <string>

#include "json/value.h"

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::quendrel {

// The dialog for the active document: its title (the table's own, else "Sommaire" or "Contents"
// by the interface language), page numbers on, and "levels" as one object from style name to
// level: the document's table's entries when it has one, else 1 for "Heading 1" and "Titre 1", 2
// for "Heading 2" and "Titre 2", 0 for the others; styles named "TOC …" or "[…" are left out.
Dialog toc_dialog(const BrivaneApp& app);

// The body: the title, page numbers, and a row of level buttons ("—", 1, 2, 3) for each style.
void toc_body(BrivaneApp& app, Dialog& dialog);

// The OK step: the styles with a level above 0 become the entries of "toc.generate" on the page
// in view, in the selected text frame when it is empty; one command, one step to undo. "choose
// at least one paragraph style" when no style has a level.
std::expected<json::Value, std::string> toc_confirm(BrivaneApp& app, const Dialog& dialog);

// The status after a table of contents was made: how many entries, on which page.
void say_toc_made(BrivaneApp& app, const json::Value& answer);

// Brings the active document's table of contents up to date ("toc.update") before an export,
// when it has one whose story is still there; a failure shows only as the status text.
void update_toc(BrivaneApp& app);

}  // namespace brivane::ui::quendrel
