/*
 * Builds small Word and spreadsheet packages in memory and turns imported stories into plain
 * strings that tests can compare. The XML helpers wrap a test's fragment in its root element,
 * docx() and xlsx() collect the results as named parts, and package() zips them into bytes. In the
 * other direction, paragraphs(), list_rows() and grid() flatten a story or a table into one string
 * per paragraph or slot. The functions share no state, and fragments go in unescaped, so a test
 * must pass well-formed XML.
 */
#pragma once
// Small Office packages built in the tests: parts written through the zip writer.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "doc/story.h"
#include "doc/table.h"
#include "pkg/zip.h"

namespace package_fixtures {

using Parts = std::vector<std::pair<std::string, std::string>>;

// If the writer fails, the running test is marked as failed and the caller gets an empty string,
// so the test goes on with no bytes rather than stopping here.
inline std::string package(const Parts& parts,
                           brivane::pkg::ZipWriter::Method method = brivane::pkg::ZipWriter::Method::Deflate) {
    brivane::pkg::ZipWriter w(brivane::pkg::ZipWriter::Options{brivane::pkg::ZipWriter::EPOCH, 1});
    for (const auto& [name, bytes] : parts) w.add_owned(name, bytes, method);
    auto out = w.finish();
    EXPECT_TRUE(out.has_value());
    if (!out) return {};
    return std::string(out->begin(), out->end());
}

// A Word document whose body holds `body`.
inline std::string document_xml(std::string_view body) {
    // Only the prefixes `w` and `r` are bound, so a body that uses another one has to declare it
    // itself.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>" +
           std::string(body) + "</w:body></w:document>";
}

inline std::string styles_xml(std::string_view styles) {
    return "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" + std::string(styles) +
           "</w:styles>";
}

inline std::string footnotes_xml(std::string_view notes) {
    // The two separator notes come first, with ids -1 and 0 and visible text. An import that took
    // them for real notes would show "SEP" or "CONT". Notes passed in need other ids.
    return "<w:footnotes xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
           "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:t>SEP</w:t></w:r></w:p></w:footnote>"
           "<w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r><w:t>CONT</w:t></w:r></w:p></w:footnote>" +
           std::string(notes) + "</w:footnotes>";
}

inline std::string docx(std::string_view body, std::string_view styles = {}, std::string_view notes = {}) {
    // The content types list is empty and no relationships part is written, so the parts can be
    // told apart only by their names.
    Parts parts{{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", document_xml(body)}};
    if (!styles.empty()) parts.emplace_back("word/styles.xml", styles_xml(styles));
    if (!notes.empty()) parts.emplace_back("word/footnotes.xml", footnotes_xml(notes));
    return package(parts);
}

// A workbook whose first sheet, "Sheet1", is `sheet_data` (the inside of sheetData), with the
// styles part `styles` when one is given.
inline std::string xlsx(std::string_view sheet_data, std::string_view shared = {}, bool with_shared = true,
                        std::string_view styles = {}) {
    // Three names have to agree: the sheet's r:id, the relationship's Id, and its Target. The
    // target is relative to xl/, so "worksheets/sheet1.xml" means the part
    // xl/worksheets/sheet1.xml.
    Parts parts{
        {"xl/workbook.xml",
         "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
         "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml",
         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
             std::string(sheet_data) + "</sheetData></worksheet>"},
    };
    // The flag tells a workbook with an empty shared string list from one without that part. When
    // it is false, `shared` is ignored.
    if (with_shared) parts.emplace_back("xl/sharedStrings.xml", "<sst>" + std::string(shared) + "</sst>");
    // Unlike in docx(), `styles` is the whole part with its root element; nothing is wrapped
    // around it.
    if (!styles.empty()) parts.emplace_back("xl/styles.xml", std::string(styles));
    return package(parts);
}

// The paragraphs of a story's text.
inline std::vector<std::string> paragraphs(const brivane::doc::Story& s) {
    // Starting with one empty entry makes n line ends give n + 1 paragraphs: "a\nb\n" gives "a",
    // "b" and "". Going byte by byte can't split a character, since no multi-byte UTF-8 sequence
    // contains the byte of '\n'.
    std::vector<std::string> out{""};
    for (char c : s.text) {
        if (c == '\n') out.emplace_back();
        else out.back().push_back(c);
    }
    return out;
}

// Each paragraph as "text|type|list name|start|number style|bullet|separator", the fields empty
// where the paragraph sets nothing.
inline std::vector<std::string> list_rows(const brivane::doc::Story& s) {
    using brivane::doc::ListType;
    std::vector<std::string> out;
    const auto texts = paragraphs(s);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Relies on the story having a paragraph entry for each piece of text between line ends,
        // so check a story before listing it.
        const auto& a = *s.paras[i].para;
        // An unset type and an explicit None both print as an empty field, so these rows can't
        // tell them apart.
        const ListType type = a.listType.value_or(ListType::None);
        std::string row = texts[i] + "|" +
                          (type == ListType::Bullets   ? "bullets"
                           : type == ListType::Numbers ? "numbers"
                                                       : "") +
                          "|" + a.listName.value_or("") + "|";
        if (a.startAt.has_value()) row += std::to_string(a.startAt.value());
        row += "|";
        // Printed as the enumerator's number. Expected rows should be built with the same cast, so
        // that they don't depend on the order of the enumerators.
        if (a.numberStyle) row += std::to_string(static_cast<int>(*a.numberStyle));
        row += "|" + a.bulletChar.value_or("") + "|" + a.listSeparator.value_or("");
        out.push_back(row);
    }
    return out;
}

// A table's grid, slot by slot in row order: "text" for a cell that owns its slot, "text rxc" when
// it spans r rows and c columns, "-" for a slot a merged cell covers.
inline std::vector<std::string> grid(const brivane::doc::Table& t) {
    std::vector<std::string> out;
    // One entry per slot, naming the slot of the cell that owns it. A slot that names another one
    // is covered by a merged cell.
    const auto owners = t.owners();
    for (std::size_t r = 0; r < t.rows.size(); ++r)
        for (std::size_t c = 0; c < t.columns.size(); ++c) {
            // Cells lie row after row: with 3 columns, row 1, column 2 is slot 5.
            const std::size_t x = r * t.columns.size() + c;
            if (owners[x] != brivane::doc::Slot{r, c}) {
                out.push_back("-");
                continue;
            }
            const auto& cell = t.cells[x];
            std::string s = cell.text->text.str();
            // Either span alone brings out both numbers, rows first: a cell two rows high prints
            // "2x1".
            if (cell.rowSpan != 1 || cell.colSpan != 1)
                s += " " + std::to_string(cell.rowSpan) + "x" + std::to_string(cell.colSpan);
            out.push_back(s);
        }
    return out;
}

}  // namespace package_fixtures
