// The EPUB and HTML writer over document texts taken from the input: the story text, the
// paragraph and character style names, an export tag's class, a font family, the title and the
// language, separated by the byte 0x1F. Whatever they hold, every XML entry of the book must be
// well-formed and the HTML page's style element must hold no markup.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "doc/document.h"
#include "doc/new_document.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "epub/package.h"
#include "fuzz/check.h"
#include "json/utf8.h"
#include "pkg/xml_events.h"
#include "pkg/zip.h"

namespace fuzz_epub_markup {

using brivane::fuzz::check;
namespace doc = brivane::doc;
namespace epub = brivane::epub;
namespace pkg = brivane::pkg;

namespace {

// Splits the input into seven texts, plants them in a one-frame document and exports that document
// twice, as an EPUB and as an HTML page. The EPUB is reopened as a zip archive, and its markup
// entries go through the XML reader with this handler, which drops every event because only the
// outcome of the read counts. The HTML page is checked by plain string searches instead. Both
// exports read the same document, so the styles, export tags and text must be in place before the
// first one.
class Ignore : public pkg::xml::Handler {
public:
    void start(std::string_view, const pkg::xml::Attributes&) override {}
    void end(std::string_view) override {}
    void text(std::string_view) override {}
    void instruction(std::string_view, std::string_view) override {}
};

void well_formed(std::string_view name, std::string_view xml) {
    Ignore handler;
    pkg::xml::NodeBudget budget;
    const auto read = pkg::xml::read(xml, handler, {}, budget);
    // Success alone is not enough: input that reads without error but never closes a root element,
    // such as one with no element, fails too.
    check(read.has_value() && read->root_closed, "an entry is not well-formed XML",
          std::string(name) + ": " + (read ? std::string("no root") : read.error().text()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = brivane::json::utf8::repair({reinterpret_cast<const char*>(data), size});
    std::vector<std::string> parts;
    // Splitting runs after the repair, and 0x1F is a single ASCII byte, so no part is cut inside a
    // character. With "a", 0x1F, "b" the first pass stores "a" and moves from to 2, the second
    // finds no separator, stores "b" and stops.
    for (std::size_t from = 0;;) {
        const std::size_t at = text.find('\x1F', from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    // Missing parts become empty strings and extra ones are dropped, so indexes 0 to 6 exist for
    // any input. The resize must come before body is bound, since it may reallocate the vector.
    parts.resize(7);
    const std::string& body = parts[0];

    doc::NewDocument settings;
    settings.name = parts[5];
    doc::Document d = doc::Document::new_(settings);
    {
        doc::Styles& styles = doc::make_mut(d.styles);
        doc::ParagraphStyle para;
        para.name = parts[1];
        para.chars.fontFamily = parts[4];
        styles.paragraph.push_back(para);
        doc::CharacterStyle chars;
        chars.name = parts[2];
        styles.character.push_back(chars);
        // The "p:" and "c:" prefixes keep the two entries apart even when both styles have the
        // same name.
        styles.exportTags["p:" + parts[1]] = {"h2", parts[3]};
        styles.exportTags["c:" + parts[2]] = {"em", parts[3]};
    }
    doc::ParaFormat format;
    format.style = parts[1];
    auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 300, 300}, d.layers.front().id, body, format);
    // A refused frame ends the run without a failure.
    if (!made) return 0;
    d.story_mut(made->second)->format_chars(0, body.size() / 2, [&](doc::CharFormat& f) { f.style = parts[2]; });

    epub::EpubOptions options;
    options.language = parts[6];
    options.author = parts[3];
    options.cover = std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'};
    const auto book = epub::export_epub(d, options);
    check(book.has_value(), "the book was not written", book ? "" : book.error());
    auto reader = pkg::ZipReader::open(*book);
    check(reader.has_value(), "the book is not a zip archive");
    for (std::size_t i = 0; i < reader->entries().size(); ++i) {
        const std::string name = reader->entries()[i].name;
        if (!name.ends_with(".xhtml") && !name.ends_with(".opf") && !name.ends_with(".xml")) continue;
        const auto entry = reader->read(i);
        check(entry.has_value(), "an entry cannot be read", name);
        well_formed(name, *entry);
    }

    epub::HtmlOptions html;
    html.title = parts[5];
    html.language = parts[6];
    const std::string page = epub::export_html(d, html);
    check(brivane::json::utf8::valid(page), "the page is not UTF-8");
    // The marker is 8 bytes long with its line feed, so the content starts at open + 8. With open
    // at 100 and close at 150, the 42 bytes from 108 are searched for "<".
    const std::size_t open = page.find("<style>\n");
    const std::size_t close = page.find("</style>", open);
    check(open != std::string::npos && close != std::string::npos, "the page has no style element");
    check(page.substr(open + 8, close - open - 8).find('<') == std::string::npos, "markup inside the style element");
    const std::size_t lang = page.find("<html lang=\"") + 12;
    const std::string_view tag = std::string_view(page).substr(lang, page.find('"', lang) - lang);
    // An empty language part must still give a non-empty tag here, made of ASCII letters, digits
    // and hyphens only.
    check(!tag.empty() && tag.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-") ==
                              std::string_view::npos,
          "the language went in unchecked", tag);
    return 0;
}

}  // namespace fuzz_epub_markup
