// One part of a Word document: the first byte picks the part (body, styles, footnotes or
// numbering), the rest is its text; the other parts are fixed. Whatever is read must be a
// consistent story of valid UTF-8 whose only marks are the reader's own, in the story, its table
// cells and its notes; failures must say what went wrong.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/imported_story.h"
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
    brivane::fuzz::check_imported_story(result->story);
    return 0;
}

}  // namespace fuzz_docx_part
