#pragma once
// The Find/Change dialog ("findChange"): text, GREP or object search. Unlike other dialogs its
// buttons act at once (the engine's find commands, through `BrivaneApp::run`) and write their
// outcome into the field "status"; the dialog stays open. Find Next, Change, Change/Find, Change
// All and Count walk the same matches. OK is Change All in text mode and nothing in object mode;
// a text search with nothing to find is refused, the Find field taking the keyboard. A GREP pattern the expression engine refuses shows red, and neither
// Change All nor OK sends it.

#include <string>
#include <string_view>

#include "json/value.h"
#include "ui/dialogs/confirm.h"

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::dialogs {

// Whether the dialog searches objects: "objectMode" holds JSON true.
bool object_mode(const Dialog& dialog);
// Whether the find text is a GREP pattern the expression engine refuses.
bool bad_pattern(const Dialog& dialog);

// The text search's parameters: "find", "change", "grep", "caseSensitive", "wholeWord", "scope".
json::Value search_args(const Dialog& dialog);
// The object search's criteria: "fill" from "objFill" and "kind" from "objKind", each only when
// not empty.
json::Value object_query(const Dialog& dialog);

// The status line after a text button ran `command` ("find.next", "find.changeFound",
// "find.changeNext", "find.change" or "find.find") and got `result`, translated into `language`;
// a match found says `page`, the name of its page, when that is not empty.
std::string text_status(std::string_view language, std::string_view command, const Confirmed& result,
                        std::string_view page = {});
// The name of the page where the match of a Find Next or Change/Find answer is; empty when the
// answer names none.
std::string found_page(const BrivaneApp& app, const json::Value& result);
// The same for the object buttons ("find.objects", "find.changeObjects"): failures count 0.
std::string object_status(std::string_view language, std::string_view command, const Confirmed& result);

Confirmed confirm_find_change(BrivaneApp& app, const Dialog& dialog);

// The body.
void find_change(BrivaneApp& app, Dialog& dialog);

}  // namespace brivane::ui::dialogs
