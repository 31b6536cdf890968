#pragma once
// The XHTML of a reflowable export: which stories and graphic frames appear and in what order,
// the body markup built from them, the files the markup refers to, the contents entries, and the
// stylesheet whose classes match the markup.
//
// Everything here is a pure function of a document snapshot. No text of the document reaches
// the markup unescaped, and characters that XML 1.0 cannot carry are dropped, so the result is
// always well-formed whatever the document holds.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "doc/ids.h"
#include "pkg/warning.h"

namespace brivane::doc {
struct Document;
struct ParagraphStyle;
struct CharacterStyle;
}  // namespace brivane::doc

namespace brivane::epub {

// One entry of the reading order: a story or a graphic frame.
struct Block {
    std::variant<doc::StoryId, doc::ItemId> what;

    const doc::StoryId* story() const { return std::get_if<doc::StoryId>(&what); }
    const doc::ItemId* graphic() const { return std::get_if<doc::ItemId>(&what); }
    bool operator==(const Block&) const = default;
};

// The stories and graphic frames in reading order. When an article is marked for export, the
// exported articles' items in article order (groups walked, hidden items kept); otherwise the
// visible items of the spreads sorted by page, top and left (tenths of a point), a threaded
// story once at its first frame, blank stories left out.
std::vector<Block> reading_order(const doc::Document& document);

// A file the markup refers to: its MIME type and bytes (the asset's own, shared, or a PNG made
// from a picture whose type readers cannot show).
struct PackageFile {
    std::string mime;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};
// By package-relative path ("images/7.png", "media/9.mp4").
using PackageFiles = std::map<std::string, PackageFile>;

// A contents entry: the section's anchor and its label (not yet escaped).
struct ContentsEntry {
    std::string anchor;
    std::string label;
    bool operator==(const ContentsEntry&) const = default;
};

// What goes into a `src` or `poster` attribute for a file (path, MIME type, bytes), not yet
// escaped; none leaves the figure out.
using SourceFn = std::function<std::optional<std::string>(const std::string& path, std::string_view mime,
                                                          std::span<const std::uint8_t> bytes)>;

// A paragraph written as a heading (h1 to h6): its element's id, its text and its level (1 to
// 6). Also an entry of the navigation, which points at such a heading.
struct Heading {
    std::string anchor;
    std::string label;
    int level = 1;
    bool operator==(const Heading&) const = default;
};

struct Body {
    std::string html;
    PackageFiles files;
    std::vector<ContentsEntry> contents;  // one a story, captions left out
    std::vector<Heading> headings;
    // The navigation: a heading for each line of the document's table of contents that points
    // at one, in the contents' order; without a table of contents, every heading.
    std::vector<Heading> nav;
    // The language tag the body is written in; a paragraph or run tagged otherwise says its own.
    std::string language;
    // What the markup could not carry, with how many ("2 pictures without a file that can be
    // read left out").
    std::vector<std::string> warnings;
    // The same warnings as their templates and values ("{} pictures without a file that can be
    // read left out", {"2"}), in the same order.
    std::vector<pkg::Warning> reasons;
    // How many characters XML cannot carry were left out of the markup (counted where they were
    // left out), which the package's warnings report together with its own.
    std::size_t left_out_chars = 0;
};

// Where the notes go: EPUB 3 notes (a footnote aside at the end of its section, the endnotes in
// a section after the last), or the single page's notes list at its end.
enum class BodyKind { Epub, Html };

// The body markup of the reading order: a section per story (anchor "s{n}" with the block's
// position), a figure per picture, video or sound whose asset has bytes; a picture's caption
// (a live caption of it, or a short text frame just below or above it) is its figure's caption,
// not a section. In a story's text, footnotes become note references with their notes beside
// them (at the end of the section, each linking back), endnotes likewise with their notes where
// the document's endnote story stands (else at the end); tables become tables (header rows in
// thead, merged cells spanning), pictures anchored in the text become images in place and text
// frames anchored there their paragraphs after the paragraph holding them; cross-references,
// the contents' lines and the index's topics are links to what they name, a link to a page goes
// to the first content of that page. Paragraphs whose style the table of contents lists are
// headings of its level (h1 to h6) unless the style has an export tag; headings carry ids.
// `language` is the language the book declares; empty: the text's own (`text_language`).
Body body_html(const doc::Document& document, const SourceFn& source, BodyKind kind = BodyKind::Epub,
               std::string_view language = {});

// The language tag most of the document's text is tagged with (by bytes, over the stories of
// the reading order); that of "[Basic Paragraph]" when no text has a known language; "en" when
// neither has.
std::string text_language(const doc::Document& document);

// The markup of one story, paragraph by paragraph and run by run, as `body_html` writes it, with
// its footnotes after it; empty for a missing story. Consecutive list items are wrapped in one
// list.
std::string story_html(const doc::Document& document, doc::StoryId story);

// Style name → class name, the classes unique within each list ("body", "body-2", ...).
using ClassMap = std::map<std::string, std::string, std::less<>>;
ClassMap para_classes(std::span<const doc::ParagraphStyle> styles);
ClassMap char_classes(std::span<const doc::CharacterStyle> styles);

// A style name as a class name: ASCII letters lower-cased, digits kept, everything else "-",
// "-" trimmed at both ends; "basic" when nothing is left, "s-" before a leading digit.
std::string slug(std::string_view name);

// Text for XML content and attribute values: the five markup characters escaped (not the
// apostrophe), the soft hyphen as "&#173;", the line separator as "<br/>"; private marks
// (U+E000 to U+E1FF) and characters XML 1.0 forbids (C0 controls but tab, line feed and
// carriage return; U+FFFE, U+FFFF) dropped.
std::string esc(std::string_view text);
// `esc` for attribute values and plain-text metadata: a line separator becomes a space rather
// than a line break.
std::string esc_attr(std::string_view text);
// The same, adding to `dropped` how many characters XML forbids were left out (not the marks).
std::string esc(std::string_view text, std::size_t& dropped);
std::string esc_attr(std::string_view text, std::size_t& dropped);

// Whether `name` is an element the export writes for a paragraph (or, with `inline_`, a run).
bool is_tag(std::string_view name, bool inline_);

// The file extension for a MIME type; "png" for types not in the table.
std::string_view ext(std::string_view mime);

// The CSS of the document's paragraph ("p.{class}") and character ("span.{class}") styles,
// lengths in em of the "[Basic Paragraph]" size.
std::string stylesheet(const doc::Document& document);

}  // namespace brivane::epub
