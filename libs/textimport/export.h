#pragma once
// A story as text for the text export: plain text and RTF (tagged text is in tagged.h). Each
// writer returns the whole document as one string; writing the file is the caller's concern.

#include <string>
#include <vector>

namespace brivane::doc {
struct Document;
struct Story;
struct Table;
}  // namespace brivane::doc

namespace brivane::textimport::export_ {

// Paragraphs separated by CR LF, page numbers as "#", forced line breaks as LF, tables in place
// of their anchors, tracked deletions left out. Conditional text is written whatever its
// conditions.
std::string plain_text(const doc::Story& story);

// An RTF document: a font table of the families used, paragraph indents, spacing and alignment,
// and per run font, size, bold, italic, underline, strikethrough and super- or subscript;
// footnotes and endnotes (`\footnote`), list paragraphs by a list table and each paragraph's
// `\ls` and `\ilvl`, and tables as rows (`\trowd` … `\cell` … `\row`) with their column widths
// and merged cells, in the forms the RTF reader reads back. Leaves out tracked deletions and text
// whose conditions the document all hides.
std::string rtf(const doc::Document& document, const doc::Story& story);
// The same, adding to `warnings` what the file cannot carry: tables inside cells or notes
// (written as text), list numbers started again mid-list, numbering with symbols.
std::string rtf(const doc::Document& document, const doc::Story& story, std::vector<std::string>& warnings);

// One string per row: the row's cell texts joined by tabs, each cell's line feeds as spaces;
// a slot without a cell (or covered by a merged cell) is empty.
std::vector<std::string> table_text(const doc::Table& table);

}  // namespace brivane::textimport::export_
