// One part of a Word document: the first byte picks the part (body, styles, footnotes or
// numbering), the rest is its text; the other parts are fixed. Whatever is read must be a consistent story
// of valid UTF-8 whose only marks are the reader's own; failures must say what went wrong.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/notes.h"
#include "doc/table.h"
#include "fuzz/check.h"
#include "json/utf8.h"
#include "pkg/zip.h"
#include "textimport/docx.h"

namespace fuzz_docx_part {

using brivane::fuzz::check;
namespace docx = brivane::textimport::docx;

namespace {

constexpr std::string_view W = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

std::string fixed(int part) {
    switch (part) {
        case 0:
            return "<w:document " + std::string(W) +
                   "><w:body><w:p><w:pPr><w:pStyle w:val=\"H\"/></w:pPr><w:r><w:rPr><w:rStyle w:val=\"C\"/></w:rPr>"
                   "<w:t>x</w:t><w:footnoteReference w:id=\"1\"/></w:r></w:p><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr>"
                   "</w:tbl></w:body></w:document>";
        case 1:
            return "<w:styles " + std::string(W) +
                   "><w:style w:styleId=\"H\"><w:name w:val=\"Heading 1\"/></w:style><w:style w:type=\"character\" "
                   "w:styleId=\"C\"><w:name w:val=\"Strong\"/></w:style></w:styles>";
        case 2:
            return "<w:footnotes " + std::string(W) +
                   "><w:footnote w:id=\"1\"><w:p><w:r><w:t>n</w:t></w:r></w:p></w:footnote></w:footnotes>";
        default:
            return "<w:numbering " + std::string(W) +
                   "><w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/></w:lvl>"
                   "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/></w:num></w:numbering>";
    }
}

bool reader_mark(char32_t c) { return c == 0xE002 || c == 0xE004 || c == 0xE009 || c == 0xE00A; }

void check_story(const brivane::doc::Story& story) {
    for (const auto& [id, table] : story.tables)
        for (const auto& cell : table->cells) check_story(cell.text);
    for (const auto& note : story.notes) check_story(note->text);
    const std::string story_text = story.text.str();
    check(brivane::json::utf8::valid(story_text), "story text that is not UTF-8", story_text);
    for (std::size_t i = 0; i < story_text.size();) {
        const char32_t c = brivane::json::utf8::next(story_text, i);
        check(c < 0xE000 || c > 0xE1FF || reader_mark(c), "a story mark from the file", story_text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr std::array<std::string_view, 4> NAMES = {"word/document.xml", "word/styles.xml",
                                                              "word/footnotes.xml", "word/numbering.xml"};
    if (size == 0) return 0;
    const int chosen = data[0] % 4;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    brivane::pkg::ZipWriter writer(brivane::pkg::ZipWriter::Options{brivane::pkg::ZipWriter::EPOCH, 1});
    for (int part = 0; part < 4; ++part)
        writer.add_owned(NAMES[part], part == chosen ? std::string(text) : fixed(part),
                         brivane::pkg::ZipWriter::Method::Deflate);
    auto bytes = writer.finish();
    check(bytes.has_value(), "the package was not written");
    const auto result = docx::import(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!result) {
        check(!result.error().message().empty(), "an error without a message");
        return 0;
    }
    const auto consistent = result->story.check();
    check(consistent.has_value(), "an inconsistent story", consistent ? "" : consistent.error());
    check_story(result->story);
    return 0;
}

}  // namespace fuzz_docx_part
