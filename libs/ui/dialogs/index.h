#pragma once
// The index dialogs. New Page Reference ("indexReference"): the topic's four levels, each with
// the text it sorts by, filled from the selected text; the page range as a choice in words, with
// the number of paragraphs or the topic it refers to when the range asks for one; OK runs
// `index.addReference` with what was typed. Generate Index ("generateIndex"): the title, section
// headings and run-in as labelled controls, and where a new index goes as a choice: on the page
// shown or on a page named as the window names it ("iv", "A-Parent" aside: document pages); OK
// runs `index.generate`.

#include <expected>
#include <string>

#include "json/value.h"
#include "ui/dialogs/confirm.h"

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::dialogs {

void open_index_reference(BrivaneApp& app);
// The selected text of a story's own text, on one line, trimmed; empty for a caret, a cell or a
// note, or without a text selection.
std::string selected_text(const BrivaneApp& app);
void open_generate_index(BrivaneApp& app);

// The parameters OK sends, or why OK is refused (a level typed under an empty one, a page the
// document does not have), in the interface language.
std::expected<json::Value, std::string> index_reference_args(const Dialog& dialog);
std::expected<json::Value, std::string> generate_index_args(const BrivaneApp& app, const Dialog& dialog);

void index_reference(BrivaneApp& app, Dialog& dialog);
void generate_index(BrivaneApp& app, Dialog& dialog);

Confirmed confirm_index_reference(BrivaneApp& app, const Dialog& dialog);
Confirmed confirm_generate_index(BrivaneApp& app, const Dialog& dialog);

}  // namespace brivane::ui::dialogs
