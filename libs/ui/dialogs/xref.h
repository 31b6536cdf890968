#pragma once
// The New Cross-Reference dialog ("insertXref"): what the new cross-reference points to (a
// paragraph of a story that flows through a frame, picked from a list filtered by paragraph
// style, or a text anchor) and the format it shows in. The destination is kept in "target" as
// "{story}:{paragraph index}" or "a:{anchor id}"; choosing another kind or filter keeps it. OK
// without a destination sends nothing and puts the dialog back with a prompt in "status".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "ui/dialogs/confirm.h"

namespace brivane::doc {
struct Document;
}

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::dialogs {

// The filter entry that lets every paragraph through; an empty "style" means it too.
inline constexpr std::string_view ALL_PARAGRAPHS = "[All Paragraphs]";
// How many characters of a paragraph its entry shows.
inline constexpr std::size_t XREF_LABEL_CHARS = 52;

// One paragraph the chooser lists: its key ("{story}:{index}", the index counting every
// paragraph of the story) and its label (the first characters of its text without marks).
struct XrefParagraph {
    std::string key;
    std::string label;
    bool operator==(const XrefParagraph&) const = default;
};

// The paragraphs of the stories that flow through a frame, stories in id order, that the
// paragraph style `filter` lets through (exact names; empty or ALL_PARAGRAPHS lets all through).
// Paragraphs left empty once their marks are removed are not listed.
std::vector<XrefParagraph> xref_paragraphs(const doc::Document& document, std::string_view filter);
// The names of the document's cross-reference formats, in stored order.
std::vector<std::string> xref_format_names(const doc::Document& document);

// A part of a destination as a number: unsigned decimal digits, an optional "+" before them;
// 0 for anything else (empty, other characters, beyond 64 bits).
std::uint64_t xref_number(std::string_view text);
// What OK sends to "xref.insert": {"anchor", "format"} for "a:{n}", {"story", "para", "format"}
// for "{s}:{p}"; none when "target" holds no ":".
std::optional<json::Value> xref_args(const Dialog& dialog);

// Runs "xref.insert"; without a destination, the dialog back with the prompt in "status" and the
// error "no destination chosen".
Confirmed confirm_insert_xref(BrivaneApp& app, const Dialog& dialog);

// The body; nothing without an active document.
void insert_xref(BrivaneApp& app, Dialog& dialog);

}  // namespace brivane::ui::dialogs
