// The EPUB packages and the HTML page around the body markup.
//
// Built by concatenation: the templates hold braces of their own (CSS rules).

#include "epub/package.h"

#include <cmath>

#include "doc/document.h"
#include "epub/body.h"
#include "epub/detail.h"
#include "json/utf8.h"
#include "pkg/base64.h"
#include "pkg/xml_events.h"
#include "pkg/zip.h"

namespace brivane::epub {

namespace package {

constexpr std::string_view XML_DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr std::string_view DOCTYPE = "<!DOCTYPE html>\n";
constexpr std::string_view XHTML_NS = "http://www.w3.org/1999/xhtml";
constexpr std::string_view OPS_NS = "http://www.idpf.org/2007/ops";
constexpr std::string_view OPF_NS = "http://www.idpf.org/2007/opf";
constexpr std::string_view DC_NS = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view RENDITION = "http://www.idpf.org/vocab/rendition/#";
// The "mimetype" entry must hold exactly this text, so no line break may be added at its end.
constexpr std::string_view MIMETYPE = "application/epub+zip";
// A constant instead of the clock's time, because a changing value would make two exports of one
// document differ.
constexpr std::string_view MODIFIED = "<meta property=\"dcterms:modified\">2026-01-01T00:00:00Z</meta>\n";

// The path named here must stay the entry name under which `begin` and `FixedEpubStream::finish`
// add the package document; a reader finds the book through it.
constexpr std::string_view CONTAINER =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
    "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>\n";

// What both EPUB kinds write from the options and the document.
struct Common {
    std::string lang;
    // Escaped once and then reused wherever the title is written, so a character left out of it is
    // counted once and not per use.
    std::string etitle;
    std::string eid;
    // A whole dc:creator element, or empty without an author, so `metadata` can append it unasked.
    std::string creator;
    std::size_t left_out = 0;  // characters XML cannot carry left out of these
};

// The language written: the one asked for when it is a plain tag, else the text's own.
std::string language(const std::optional<std::string>& wanted, const doc::Document& d) {
    // `detail::language` answers "en" for a tag it refuses, so getting back the very text asked
    // for is the sign that it was accepted. "de-CH" comes back unchanged and is used; "de_CH"
    // comes back as "en", differs, and the text's own language is taken.
    const std::string asked = detail::language(wanted);
    return wanted && asked == *wanted ? asked : text_language(d);
}

// The language is handed in ready because the two kinds of book get it differently: the reflowable
// one from the finished body, the fixed one straight from `language`. The characters dropped from
// title, identifier and author add up in `left_out`.
Common common(const doc::Document& d, const EpubOptions& o, std::string lang) {
    Common c;
    c.lang = std::move(lang);
    const std::string& title = o.title ? *o.title : d.title;
    // Metadata is plain text: no line-break markup inside it.
    c.etitle = esc_attr(title, c.left_out);
    // The slug is made from the raw title and the result escaped as a whole; a slug of the escaped
    // title would carry pieces of entities.
    c.eid = esc_attr(o.identifier ? *o.identifier : "urn:brivane:" + slug(title), c.left_out);
    if (o.author) c.creator = "<dc:creator>" + esc_attr(*o.author, c.left_out) + "</dc:creator>";
    return c;
}

// `epub_ns` must be true for a document that uses epub:type, as the prefix would otherwise be
// undeclared and the XML not well-formed. The navigation and cover documents need it; the fixed
// pages do not.
std::string html_open(const Common& c, bool epub_ns, bool lang_attr) {
    std::string out = "<html xmlns=\"" + std::string(XHTML_NS) + "\"";
    if (epub_ns) out += " xmlns:epub=\"" + std::string(OPS_NS) + "\"";
    out += " xml:lang=\"" + c.lang + "\"";
    if (lang_attr) out += " lang=\"" + c.lang + "\"";
    out += ">\n";
    return out;
}

// Leaves the metadata element open: both callers append their own meta entries and then close it.
// The id "bookid" must match the unique-identifier attribute they write on the package element.
std::string metadata(const Common& c) {
    return "<metadata xmlns:dc=\"" + std::string(DC_NS) + "\">\n<dc:identifier id=\"bookid\">" + c.eid +
           "</dc:identifier>\n<dc:title>" + c.etitle + "</dc:title>\n<dc:language>" + c.lang + "</dc:language>" +
           c.creator + "\n" + std::string(MODIFIED);
}

// `navs` goes in as finished markup, so the callers must have escaped the labels in it.
std::string nav_document(const Common& c, std::string_view navs) {
    std::string out(XML_DECL);
    out += DOCTYPE;
    out += html_open(c, true, false);
    out += "<head><meta charset=\"utf-8\"/><title>" + c.etitle + "</title></head>\n";
    out += "<body>";
    out += navs;
    out += "</body>\n</html>\n";
    return out;
}

// A side of a page in CSS pixels: points rounded half away from zero, within `low` and 2^32 − 1.
std::uint64_t pixels(double points, double low) {
    // NaN and infinity fall back to `low`. Clamping before the cast matters, since casting a
    // negative or too large double to an unsigned integer is undefined: with low 1, 612.5 gives
    // 613 and -3 gives 1.
    const double r = std::isfinite(points) ? std::round(points) : low;
    return static_cast<std::uint64_t>(std::clamp(r, low, 4294967295.0));
}

// `FixedEpubStream::State` sets the same time and level for its stream; change them together to
// keep both kinds of book alike.
pkg::ZipWriter writer() {
    return pkg::ZipWriter(pkg::ZipWriter::Options{.dos_time = pkg::ZipWriter::EPOCH, .level = DEFLATE_LEVEL});
}

// The entries every EPUB opens with: "mimetype" first and stored, then the container, the
// package and the navigation documents. The texts must outlive the writer's `finish`.
void begin(pkg::ZipWriter& zip, std::string_view opf, std::string_view nav) {
    using Method = pkg::ZipWriter::Method;
    zip.add("mimetype", MIMETYPE, Method::Store);
    zip.add("META-INF/container.xml", CONTAINER, Method::Deflate);
    zip.add("OEBPS/content.opf", opf, Method::Deflate);
    zip.add("OEBPS/nav.xhtml", nav, Method::Deflate);
}

// Turns the archive's error into the plain text that the export functions return.
std::expected<Bytes, std::string> finish(pkg::ZipWriter& zip) {
    auto bytes = zip.finish();
    if (!bytes) return std::unexpected(bytes.error().message());
    return std::move(*bytes);
}

// The headings as nested list items: a heading of a deeper level opens a list inside the item
// before it; one of the same or a higher level closes the lists it ends.
std::string heading_items(const std::vector<Heading>& headings) {
    // Levels 1, 2, 2, 1 with the labels a, b, c, d give
    // <li>a<ol><li>b</li><li>c</li></ol></li><li>d</li>, links left aside. The item of the latest
    // heading stays open until the next one shows whether a list belongs inside it. The outermost
    // list element is the caller's.
    std::string out;
    std::vector<int> open;  // the levels of the items open, outermost first
    for (const Heading& h : headings) {
        if (open.empty()) {
            out += "<li>";
            open.push_back(h.level);
        } else if (h.level > open.back()) {
            out += "<ol><li>";
            open.push_back(h.level);
        } else {
            // Looks at the item below the top: a list is closed only when the item holding it is
            // at the new heading's level or deeper. After 1 and 3, a 2 closes nothing and becomes
            // a sibling of the 3, as both lie under the 1.
            while (open.size() > 1 && open[open.size() - 2] >= h.level) {
                out += "</li></ol>";
                open.pop_back();
            }
            // The new item replaces the old one at the same depth and brings its own level, which
            // may be smaller than the old: after a first heading of level 3, a 1 leaves the stack
            // as just 1.
            out += "</li><li>";
            open.back() = h.level;
        }
        out += "<a href=\"content.xhtml#" + h.anchor + "\">" + esc(h.label) + "</a>";
    }
    // Each open item but the outermost sits in a list of its own, so those close item and list,
    // and the outermost closes just its item. Without headings the result is empty, which
    // `export_epub` tests for.
    for (std::size_t i = 1; i < open.size(); ++i) out += "</li></ol>";
    if (!open.empty()) out += "</li>";
    return out;
}

// The warnings of an export: the body's, then the characters left out of the body and the rest.
std::vector<pkg::Warning> reasons_of(const Body& body, std::size_t left_out) {
    std::vector<pkg::Warning> out = body.reasons;
    // Body and metadata counts are merged into one warning, added last; a sum of 0 adds none.
    if (const std::size_t n = body.left_out_chars + left_out; n > 0)
        out.push_back(pkg::warning(pkg::xml::LEFT_OUT_WARNING, n));
    return out;
}

std::vector<std::string> texts_of(const std::vector<pkg::Warning>& reasons) {
    std::vector<std::string> out;
    for (const pkg::Warning& w : reasons) out.push_back(w.text());
    return out;
}

// Both lists of an export's warnings filled where asked for.
void tell(const std::vector<pkg::Warning>& reasons, std::vector<std::string>* warnings,
          std::vector<pkg::Warning>* as_templates) {
    // The caller's lists are overwritten, not appended to, and a null pointer means that list is
    // not wanted.
    if (warnings) *warnings = texts_of(reasons);
    if (as_templates) *as_templates = reasons;
}

}  // namespace package

// The body is made first, because its language, headings and files feed all that follows. Then
// come the content, navigation and package texts, and last the archive. The warnings are filled in
// before the archive is written, so they are there even when it fails.
std::expected<Bytes, std::string> export_epub(const doc::Document& document, const EpubOptions& options,
                                              std::vector<std::string>* warnings, std::vector<pkg::Warning>* reasons) {
    using package::Common;
    // Pictures are referred to by their path as it is: they become entries under "OEBPS/", next to
    // content.xhtml, so the relative path resolves.
    const Body body = body_html(
        document,
        [](const std::string& path, std::string_view, std::span<const std::uint8_t>) {
            return std::optional<std::string>(path);
        },
        BodyKind::Epub, package::language(options.language, document));
    const Common c = package::common(document, options, body.language);

    std::string content(package::XML_DECL);
    content += package::DOCTYPE;
    content += package::html_open(c, true, true);
    content += "<head><meta charset=\"utf-8\"/><title>" + c.etitle +
               "</title><link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/></head>\n<body>\n";
    content += body.html;
    content += "</body>\n</html>\n";

    // The contents' labels are the body's own text, whose characters left out are counted there.
    std::size_t left_out = c.left_out;
    // The navigation list must not be empty, so there are three sources in turn: the headings,
    // then the body's contents entries, then a single link to the content under the book's title.
    std::string items = package::heading_items(body.nav);
    if (items.empty())
        for (const ContentsEntry& e : body.contents)
            items += "<li><a href=\"content.xhtml#" + e.anchor + "\">" + esc(e.label) + "</a></li>";
    if (items.empty()) items = "<li><a href=\"content.xhtml\">" + c.etitle + "</a></li>";
    // The contents' own title where the document has one: it is in the document's words.
    const std::string contents_title = document.toc && !json::utf8::is_blank(document.toc->title)
                                           ? esc_attr(document.toc->title, left_out)
                                           : std::string(detail::word("Contents", c.lang));
    const std::string nav = package::nav_document(
        c, "<nav epub:type=\"toc\" id=\"toc\"><h1>" + contents_title + "</h1><ol>" + items + "</ol></nav>");

    std::string manifest =
        "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n"
        "<item id=\"css\" href=\"style.css\" media-type=\"text/css\"/>\n"
        "<item id=\"content\" href=\"content.xhtml\" media-type=\"application/xhtml+xml\"/>\n";
    // Numbers the pictures img0, img1 and so on, which gives ids that are valid and unique
    // whatever the paths hold. Escaping paths and types can still raise `left_out`, so the
    // warnings are gathered after this loop.
    std::size_t n = 0;
    for (const auto& [path, file] : body.files)
        manifest += "<item id=\"img" + std::to_string(n++) + "\" href=\"" + esc_attr(path, left_out) +
                    "\" media-type=\"" + esc_attr(file.mime, left_out) + "\"/>\n";
    package::tell(package::reasons_of(body, left_out), warnings, reasons);
    // The cover adds no text that is newly escaped, so it can follow the warnings: the title it
    // shows was counted in `common`.
    const bool cover = options.cover.has_value();
    if (cover)
        manifest +=
            "<item id=\"cover-img\" href=\"images/cover.png\" media-type=\"image/png\" properties=\"cover-image\"/>\n"
            "<item id=\"cover\" href=\"cover.xhtml\" media-type=\"application/xhtml+xml\"/>\n";

    // The idref values in the spine must match ids in the manifest. The cover, where there is one,
    // comes before the content.
    std::string opf(package::XML_DECL);
    opf += "<package xmlns=\"" + std::string(package::OPF_NS) +
           "\" version=\"3.0\" unique-identifier=\"bookid\" xml:lang=\"" + c.lang + "\">\n";
    opf += package::metadata(c);
    opf += "<meta name=\"generator\" content=\"Brivane\"/>\n</metadata>\n<manifest>\n" + manifest +
           "</manifest>\n<spine>\n" + (cover ? "<itemref idref=\"cover\"/>\n" : "") +
           "<itemref idref=\"content\"/>\n</spine>\n</package>\n";

    using Method = pkg::ZipWriter::Method;
    // The texts added by `add` must stay alive until `finish` below, which is why `opf`, `nav` and
    // `content` are locals of the whole function.
    pkg::ZipWriter zip = package::writer();
    package::begin(zip, opf, nav);
    // The stylesheet is a temporary, so it is given over to the writer instead of being lent like
    // the others.
    zip.add_owned("OEBPS/style.css", stylesheet(document), Method::Deflate);
    zip.add("OEBPS/content.xhtml", content, Method::Deflate);
    // The entry name is the manifest's href under "OEBPS/". Pictures are stored without another
    // round of compression.
    for (const auto& [path, file] : body.files) zip.add("OEBPS/" + path, std::span(*file.bytes), Method::Store);
    // Declared outside the block below, because the writer still reads it in `finish`, after that
    // block has ended.
    std::string cover_doc;
    if (cover) {
        zip.add("OEBPS/images/cover.png", std::span(*options.cover), Method::Store);
        cover_doc = std::string(package::XML_DECL) + std::string(package::DOCTYPE) +
                    package::html_open(c, true, false) + "<head><meta charset=\"utf-8\"/><title>" + c.etitle +
                    "</title><style>body{margin:0;text-align:center} "
                    "img{max-width:100%;max-height:100vh}</style></head>\n<body epub:type=\"cover\"><img "
                    "src=\"images/cover.png\" alt=\"" +
                    c.etitle + "\"/></body>\n</html>\n";
        zip.add("OEBPS/cover.xhtml", cover_doc, Method::Deflate);
    }
    return package::finish(zip);
}

// Holds what must last from one page to the next: the open archive, the counts, and the growing
// lists for the package document and navigation. The page pictures are not kept, so memory grows
// by a few short lines a page.
struct FixedEpubStream::State {
    package::Common c;
    pkg::ZipStream zip{pkg::ZipWriter::Options{.dos_time = pkg::ZipWriter::EPOCH, .level = DEFLATE_LEVEL}};
    bool begun = false;
    std::size_t pages = 0;
    // Starts from the metadata's count and grows with the pages; `c.left_out` itself stays as it
    // was.
    std::size_t left_out = 0;  // characters XML cannot carry left out of the text layers and metadata
    std::size_t links = 0;     // the document's hyperlinks, which pictures of pages cannot carry
    // The first page's size in points, which `finish` writes as the book's original resolution.
    double first_width = 0;
    double first_height = 0;
    // What the package document and the navigation list, a page at a time.
    std::string manifest =
        "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n";
    std::string spine;
    std::string entries;

    std::expected<void, std::string> add(std::string_view name, std::span<const std::uint8_t> bytes,
                                         pkg::ZipStream::Method method, Bytes& out) {
        if (auto added = zip.add(name, bytes, method, out); !added) return std::unexpected(added.error().message());
        return {};
    }
    // Views the text's bytes without copying them and passes them to the overload above. `page`
    // hands in local strings, so the stream must be done with them when the call returns.
    std::expected<void, std::string> add(std::string_view name, std::string_view text, pkg::ZipStream::Method method,
                                         Bytes& out) {
        return add(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), method, out);
    }
    // The entries every EPUB opens with: "mimetype" first and stored, then the container.
    std::expected<void, std::string> begin(Bytes& out) {
        // `page` calls this each time; after the first call it does nothing. "mimetype" thereby
        // lands at the very start of the output.
        if (begun) return {};
        begun = true;
        if (auto a = add("mimetype", package::MIMETYPE, pkg::ZipStream::Method::Store, out); !a) return a;
        return add("META-INF/container.xml", package::CONTAINER, pkg::ZipStream::Method::Deflate, out);
    }
};

FixedEpubStream::FixedEpubStream(const doc::Document& document, const EpubOptions& options)
    : state_(std::make_unique<State>()) {
    // The document is read only here: title, language and number of links are taken over, and the
    // later calls work from the state.
    state_->c = package::common(document, options, package::language(options.language, document));
    state_->left_out = state_->c.left_out;
    state_->links = document.hyperlinks.size();
}

// Defined here and not in the header, where `State` is incomplete and the unique_ptr could not
// delete it.
FixedEpubStream::~FixedEpubStream() = default;

std::size_t FixedEpubStream::pages() const { return state_->pages; }

// Derived from `reasons`, so both lists agree in content and order.
std::vector<std::string> FixedEpubStream::warnings() const { return package::texts_of(reasons()); }

std::vector<pkg::Warning> FixedEpubStream::reasons() const {
    // Each page is a picture with its text laid over it unseen: no link can be followed on it.
    Body body;
    // An otherwise empty `Body` carries the link warning, so that `reasons_of` can add the
    // characters left out after it as for the other exports. One link has its own wording; several
    // fill the count into the template; none gives no warning.
    if (state_->links == 1) body.reasons.push_back(pkg::warning("1 link left out: the pages of a fixed-layout book are pictures"));
    else if (state_->links > 1)
        body.reasons.push_back(pkg::warning("{} links left out: the pages of a fixed-layout book are pictures", state_->links));
    return package::reasons_of(body, state_->left_out);
}

// Writes the page's document and then its picture to `out`, and lists the page in the state after
// both were taken. Pages get their numbers from the order of the calls.
std::expected<void, std::string> FixedEpubStream::page(const FixedPage& page, Bytes& out) {
    State& st = *state_;
    const package::Common& c = st.c;
    if (auto begun = st.begin(out); !begun) return begun;
    // `i` counts from 0 and picks out the first page; `k` counts from 1 and goes into names, ids
    // and labels, so the first page is page1.xhtml with pages/p1.png.
    const std::size_t i = st.pages;
    const std::string k = std::to_string(i + 1);
    // At least 1 pixel a side, so a page of zero or unusable size still has a viewport. The same
    // two strings go into the viewport and the style, which keeps picture and page the same size.
    const std::string w = std::to_string(package::pixels(page.width, 1.0));
    const std::string h = std::to_string(package::pixels(page.height, 1.0));
    std::string text;
    // Line breaks are replaced after escaping; done before, the brackets of the br elements would
    // be escaped too.
    for (const char ch : esc(page.text, st.left_out)) {
        if (ch == '\n') text += "<br/>";
        else text += ch;
    }
    std::string xhtml(package::XML_DECL);
    xhtml += package::DOCTYPE;
    xhtml += package::html_open(c, false, true);
    xhtml += "<head><meta charset=\"utf-8\"/><meta name=\"viewport\" content=\"width=" + w + ", height=" + h +
             "\"/><title>" + c.etitle + " \u2014 " + k + "</title>\n";
    // The text lies over the picture in a transparent colour, where it can be found and selected
    // without being seen.
    xhtml += "<style>body{margin:0;width:" + w + "px;height:" + h +
             "px;position:relative} "
             "img{position:absolute;left:0;top:0;width:" +
             w + "px;height:" + h +
             "px} "
             ".t{position:absolute;left:0;top:0;width:" +
             w + "px;color:transparent;font-size:1px;overflow:hidden}</style></head>\n";
    xhtml += "<body><img src=\"pages/p" + k + ".png\" alt=\"\"/><div class=\"t\">" + text + "</div></body>\n";
    xhtml += "</html>\n";
    if (auto a = st.add("OEBPS/page" + k + ".xhtml", xhtml, pkg::ZipStream::Method::Deflate, out); !a) return a;
    if (auto a = st.add("OEBPS/pages/p" + k + ".png", std::span(page.png), pkg::ZipStream::Method::Store, out); !a)
        return a;

    // Added after both entries succeeded, so the package document never lists a page whose entry
    // was refused.
    st.manifest += "<item id=\"page" + k + "\" href=\"page" + k + ".xhtml\" media-type=\"application/xhtml+xml\"/>\n";
    // The first page's picture serves as the book's cover; `EpubOptions::cover` is not used here.
    st.manifest += "<item id=\"pimg" + k + "\" href=\"pages/p" + k + ".png\" media-type=\"image/png\"" +
                   (i == 0 ? " properties=\"cover-image\"" : "") + "/>\n";
    st.spine += "<itemref idref=\"page" + k + "\"/>\n";
    st.entries += "<li><a href=\"page" + k + ".xhtml\">" + k + "</a></li>";
    if (i == 0) st.first_width = page.width, st.first_height = page.height;
    ++st.pages;
    return {};
}

// To be called once, after the last page: it writes the documents built from the collected lists
// and closes the archive. Without pages it returns before anything is written to `out`.
std::expected<void, std::string> FixedEpubStream::finish(Bytes& out) {
    State& st = *state_;
    const package::Common& c = st.c;
    if (st.pages == 0) return std::unexpected(std::string("nothing to export (no pages selected)"));
    // The lower bound is 0 here and not 1 as in `page`: a first page 0 points wide is recorded as
    // 0.
    const std::string rw = std::to_string(package::pixels(st.first_width, 0.0));
    const std::string rh = std::to_string(package::pixels(st.first_height, 0.0));

    // Readers and checkers require a table of contents; the pages are it.
    const std::string nav = package::nav_document(
        c, "<nav epub:type=\"toc\" id=\"toc\"><h1>" + std::string(detail::word("Contents", c.lang)) + "</h1><ol>" +
               st.entries + "</ol></nav><nav epub:type=\"page-list\" id=\"page-list\"><h1>" +
               std::string(detail::word("Pages", c.lang)) + "</h1><ol>" + st.entries + "</ol></nav>");

    std::string opf(package::XML_DECL);
    // The prefix attribute declares "rendition:", which the layout and spread properties below
    // use.
    opf += "<package xmlns=\"" + std::string(package::OPF_NS) +
           "\" version=\"3.0\" unique-identifier=\"bookid\" xml:lang=\"" + c.lang +
           "\" prefix=\"rendition: " + std::string(package::RENDITION) + "\">\n";
    opf += package::metadata(c);
    opf +=
        "<meta property=\"rendition:layout\">pre-paginated</meta>\n<meta property=\"rendition:spread\">auto</meta>\n"
        "<meta name=\"original-resolution\" content=\"" +
        rw + "x" + rh + "\"/>\n<meta name=\"generator\" content=\"Brivane\"/>\n</metadata>\n<manifest>\n" +
        st.manifest + "</manifest>\n<spine>\n" + st.spine + "</spine>\n</package>\n";

    // The package document comes after the pages it lists: only "mimetype" must come first.
    if (auto a = st.add("OEBPS/content.opf", opf, pkg::ZipStream::Method::Deflate, out); !a) return a;
    if (auto a = st.add("OEBPS/nav.xhtml", nav, pkg::ZipStream::Method::Deflate, out); !a) return a;
    // Writes the archive's directory, without which the bytes handed out so far are no readable
    // zip file.
    if (auto closed = st.zip.finish(out); !closed) return std::unexpected(closed.error().message());
    return {};
}

// Runs the stream over all pages into one buffer. On an error the partial bytes are dropped and
// the warnings are left untouched; they are filled in only after `finish`, when the counts are
// complete.
std::expected<Bytes, std::string> export_fixed_epub(const doc::Document& document, std::span<const FixedPage> pages,
                                                    const EpubOptions& options, std::vector<std::string>* warnings,
                                                    std::vector<pkg::Warning>* reasons) {
    FixedEpubStream book(document, options);
    Bytes out;
    for (const FixedPage& page : pages)
        if (auto added = book.page(page, out); !added) return std::unexpected(added.error());
    if (auto done = book.finish(out); !done) return std::unexpected(done.error());
    package::tell(book.reasons(), warnings, reasons);
    return out;
}

// Has no error path, as no archive is involved: what cannot be carried shows up in the warnings
// alone.
std::string export_html(const doc::Document& document, const HtmlOptions& options, std::vector<std::string>* warnings,
                        std::vector<pkg::Warning>* reasons) {
    const Body body = body_html(
        document,
        [](const std::string&, std::string_view mime, std::span<const std::uint8_t> bytes) -> std::optional<std::string> {
            // The type goes into the URI unescaped, so one that is not plain type/subtype yields
            // no URI. A PNG gives "data:image/png;base64," followed by its bytes in base64.
            if (!detail::is_media_type(mime)) return std::nullopt;
            return "data:" + std::string(mime) + ";base64," + pkg::base64_encode(bytes);
        },
        BodyKind::Html, package::language(options.language, document));
    // Counts the title's dropped characters only; those of the body are in `body` and are added by
    // `reasons_of`.
    std::size_t left_out = 0;
    const std::string etitle = esc_attr(options.title ? *options.title : document.title, left_out);
    package::tell(package::reasons_of(body, left_out), warnings, reasons);
    const std::string& lang = body.language;
    std::string out = "<!DOCTYPE html>\n<html lang=\"" + lang +
                      "\">\n<head>\n<meta charset=\"utf-8\">\n<meta name=\"viewport\" content=\"width=device-width, "
                      "initial-scale=1\">\n<meta name=\"generator\" content=\"Brivane\">\n<title>" +
                      etitle +
                      "</title>\n<style>\nbody { max-width: 40em; margin: 2em auto; padding: 0 1em; }\nfigure { "
                      "margin: 1em 0; } figure img { max-width: 100%; height: auto; }\n";
    // The rules stand inside a style element, where HTML knows no entities; `css::family`
    // therefore escapes "<" in font names the CSS way.
    out += stylesheet(document);
    out += "</style>\n</head>\n<body>\n";
    out += body.html;
    out += "</body>\n</html>\n";
    return out;
}

}  // namespace brivane::epub
