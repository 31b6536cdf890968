// Every kind of file the PDF library writes, put through independent readers: qpdf's check,
// poppler's pdfinfo, pdffonts and pdftotext, Ghostscript and xmllint. No validator for PDF/X-4
// or PDF/A-2b is packaged, so the structure those standards require is checked with these tools
// and with qpdf's library (the test names say "structure"). A missing tool fails the test.
//
// The document uses every feature the exporter draws: facing pages on two spreads, a story with
// ligatures, a footnote and a table, process, spot and gradient swatches, a drop shadow, a JPEG,
// a CMYK TIFF, a placed PDF, an SVG, links, bookmarks, form fields and a video. Its fixtures are
// made here by the codec libraries.

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "color/gradient.h"
#include "color/swatch.h"
#include "compose/cache.h"
#include "doc/document.h"
#include "doc/item/graphic.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "doc/resources.h"
#include "doc/story.h"
#include "doc/table.h"
#include "fixtures.h"
#include "geom/shapes.h"
#include "pdf/export.h"
#include "pdf/forms.h"
#include "pdf/imposition.h"
#include "pdf/pdfx.h"
#include "pdf/transitions.h"
#include "../content.h"
#include "../files.h"
#include "../support.h"

namespace brivane::pdf {
namespace {

// The text is measured elsewhere: the link in the sample covers characters 4 to 10 ("office"), and
// the footnote goes in where " and" begins, at 49. Its ffi, fi and fl pairs are what the ligature
// test feeds on, so a new wording has to keep those pairs and the words of WORDS in their order.
const std::string STORY = "The office first finds the fifth flight of stairs and then the final floor";
// Words of the story, its table and its footnote, in reading order.
const std::vector<std::string> WORDS = {"office", "first",  "finds", "fifth",  "flight", "final",
                                        "floor",  "Figure", "Fifty", "Fourth", "shelf"};
// Page size in points. The boxes of the "spreads" file are written out as plain numbers derived
// from it (366 is 300 + 2 * 33), so they have to change along with it.
constexpr double W = 300, H = 400;
// Seconds since 1970, falling on 17 December 2026 in UTC. It goes into the exports as the fixed
// time, and the PDF/A test expects a creation date beginning with 20261217.
constexpr std::int64_t TIME = 1797499800;

color::Swatch swatch(std::string name, color::SwatchValue value) {
    color::Swatch s;
    s.name = std::move(name);
    s.value = std::move(value);
    return s;
}
color::Swatch colour(std::string name, color::Color c, color::ColorType type) {
    return swatch(std::move(name), color::SwatchValue::Color{c, type});
}

Bytes bytes_of(const fixtures::Buffer& b) { return Bytes(b.begin(), b.end()); }

// The placed files, made by the codec libraries and our own writer.
Bytes jpeg(int channels) {
    fixtures::Buffer px(16 * 16 * std::size_t(channels));
    // The cast keeps the low eight bits, so the ramp wraps round: sample 36 is 252 and sample 37
    // is 259 - 256 = 3. The picture therefore has varied content without needing an image file.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t(i * 7);
    return bytes_of(fixtures::jpeg(16, 16, channels, px));
}
Bytes cmyk_tiff() {
    fixtures::TiffSpec s;
    // In TIFF terms, photometric 5 means separated inks and ink set 1 means that those inks are
    // CMYK. With four samples per pixel, 4 x 4 pixels take the 64 bytes assigned below.
    s.width = 4, s.height = 4, s.photometric = 5, s.spp = 4, s.inkset = 1;
    s.samples.assign(4 * 4 * 4, 0);
    // Steps from pixel to pixel and sets the first of the four samples, so each pixel is 200, 0,
    // 0, 0: a plain cyan.
    for (std::size_t i = 0; i < s.samples.size(); i += 4) s.samples[i] = 200;
    return bytes_of(fixtures::tiff(s));
}
// Its fills are RGB, which is why the CMYK-only sample leaves it out, and the circle's opacity of
// 0.6 makes it translucent. The width and height of 60 and 40 are repeated by hand where it is
// placed.
const std::string SVG = R"(<svg xmlns="http://www.w3.org/2000/svg" width="60" height="40">)"
                        R"(<rect x="2" y="2" width="56" height="36" fill="#2a6" stroke="#123" stroke-width="2"/>)"
                        R"(<circle cx="30" cy="20" r="12" fill="#fc3" fill-opacity="0.6"/>)"
                        R"(<text x="6" y="34" font-family="serif" font-size="9">Logo</text></svg>)";

// Which parts the document holds: all of them, or those in CMYK and spot colours only.
enum class Parts { All, CmykOnly };

// Adds items and assets to a document it refers to but does not own, so the document has to
// outlive it. Items and assets draw their ids from the same counter, raised before use, so two
// things made here can't share an id.
struct Builder {
    doc::Document& d;

    doc::LayerId layer() const { return d.layers.front().id; }
    // The x of a page's left edge, which callers add to offsets within the page to place items on
    // the right-hand page of a spread. Both lookups use at(), so a wrong index throws instead of
    // reading past the end.
    double page_x(std::size_t spread, std::size_t page) const { return d.spreads.at(spread)->pages.at(page).x; }

    doc::Item box(const geom::Rect& r) {
        doc::Item it =
            doc::Item::new_(doc::ItemId{++d.nextId}, layer(), doc::Shape::Rectangle, geom::shapes::rectangle(r));
        // Cleared explicitly so that a box shows nothing but the fill, content or field its caller
        // gives it.
        it.stroke = doc::Stroke::none();
        return it;
    }
    doc::ItemId insert(std::size_t spread, doc::Item it) {
        // The id is read before the item is moved from, since the argument below hands the whole
        // item over. Callers use the returned id to refer to the item afterwards, as the page link
        // does.
        const doc::ItemId id = it.id;
        EXPECT_TRUE(d.insert_item(doc::SpreadRef::doc(spread), std::move(it)));
        return id;
    }
    void filled(std::size_t spread, const geom::Rect& r, std::string fill) {
        doc::Item it = box(r);
        it.fill = doc::Fill::of_swatch(std::move(fill));
        insert(spread, std::move(it));
    }
    // Registers a file under a fresh id and returns that id for placed(). The bytes are copied
    // into a shared constant vector, so the caller's buffer may go away afterwards.
    doc::AssetId asset(std::string name, Bytes bytes, std::string mime) {
        auto a = std::make_shared<doc::Asset>();
        a->id = doc::AssetId{++d.nextId};
        a->name = std::move(name);
        a->mime = std::move(mime);
        a->bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
        d.assets[a->id] = a;
        return a->id;
    }
    // A frame showing the asset over the rectangle.
    doc::Item placed(const geom::Rect& r, doc::AssetId asset, double w, double h) {
        doc::Item it = box(r);
        doc::Graphic g;
        g.asset = asset;
        g.size = {w, h};
        // Scales the asset's own size to the rectangle, then moves it to the rectangle's corner.
        // The 16 x 16 photo in a 100 x 100 frame gets a factor of 100 / 16 = 6.25 each way. A
        // width or height of zero would divide by zero, so callers pass the real size.
        g.xf = geom::Affine(r.width() / w, 0, 0, r.height() / h, r.x0, r.y0);
        it.content = g;
        return it;
    }
};

// Six facing pages: [1], [2 | 3], [4 | 5], [6].
std::shared_ptr<doc::Document> sample(Parts parts = Parts::All) {
    doc::NewDocument n;
    n.name = "Sample";
    n.width = W;
    n.height = H;
    n.pages = 6;
    n.facingPages = true;
    // Asks for the text frame whose story is fetched below through primaryStory. That optional is
    // dereferenced without a test, so this setting has to stay on.
    n.primaryTextFrame = true;
    auto d = std::make_shared<doc::Document>(doc::Document::new_(n));
    // Six facing pages make four spreads because the first and the last stand alone. The code
    // below indexes spreads 0 to 3 on that basis.
    EXPECT_EQ(d->spreads.size(), 4u);
    Builder b{*d};
    // Nine points on each side. The "spreads" export shows it as the distance between the trim and
    // bleed boxes: 33 - 9 = 24.
    d->settings.mut().bleed = {9, 9, 9, 9};

    // The story: ligatures, a footnote after "stairs", a table at the end.
    const doc::StoryId story = *d->settings->primaryStory;
    EXPECT_TRUE(d->set_story_text(story, STORY));
    doc::Story* s = d->story_mut(story);
    // A copy, not a reference: the two insertions below change the story, and a reference into its
    // paragraph list might not survive them.
    const doc::ParaFormat para = s->paras.front();
    // The offset is looked up in STORY, so it fits the story's text only while nothing has been
    // inserted yet. It is 49, directly after "stairs", and so beyond the linked range 4 to 10,
    // which stays where it was.
    s->insert_note(STORY.find(" and"), "Fourth shelf.", para);
    // The length is read after the footnote has gone in, so the table lands at the true end of the
    // text whatever the note added to it.
    s->insert_table(s->text.size(),
                    doc::Table::from_strings(1, {{"Figure", "Fifty"}}, para, s->chars.front().format, 160));

    // Fills refer to swatches by name, so the names pushed here have to match those passed to
    // filled() and of_swatch() further down.
    d->swatches.push_back(colour("Cyan", color::Color::cmyk(1, 0.2, 0, 0), color::ColorType::Process));
    d->swatches.push_back(colour("Gold", color::Color::cmyk(0, 0.3, 1, 0.1), color::ColorType::Spot));
    color::Gradient g;
    g.kind = color::GradientKind::Linear;
    color::GradientStop from, to;
    // Both stops are CMYK, which keeps the gradient free of RGB for the CMYK-only sample.
    from.offset = 0, from.color = color::Color::cmyk(0, 0, 0, 0.1);
    to.offset = 1, to.color = color::Color::cmyk(0.8, 0, 0.4, 0);
    g.stops = {from, to};
    d->swatches.push_back(swatch("Fade", color::SwatchValue::Gradient{g}));

    // Page 1: a process box; a text link and a bookmark tree.
    b.filled(0, {b.page_x(0, 0) + 10, 10, b.page_x(0, 0) + 40, 40}, "Cyan");
    doc::HyperlinkSource text;
    text.value = doc::HyperlinkSource::Text{story, 4, 10};
    d->hyperlinks.push_back({1, "site", text, {doc::HyperlinkDest::Url{"https://example.org/"}}});
    // Page numbers count from 0: "Form" points at 5, the sixth page, where the fields are, and the
    // link further down uses the same number. "Pictures" is nested under "Start" to give the
    // outline a second level.
    d->bookmarks = {{"Start", 0, {{"Pictures", 3, {}}}}, {"Form", 5, {}}};

    // Spread [2 | 3]: a spot box across both pages, a gradient and a drop shadow.
    b.filled(1, {b.page_x(1, 0) + 250, 300, b.page_x(1, 1) + 50, 350}, "Gold");
    b.filled(1, {b.page_x(1, 0) + 40, 40, b.page_x(1, 0) + 200, 120}, "Fade");
    doc::Item shadowed = b.box({b.page_x(1, 1) + 40, 40, b.page_x(1, 1) + 160, 120});
    shadowed.fill = doc::Fill::of_swatch("Cyan");
    shadowed.effects.dropShadow.on = true;
    // insert() takes the item away, so its id is kept here to make it the source of the link to
    // the form page.
    const doc::ItemId to_page = b.insert(1, std::move(shadowed));
    d->hyperlinks.push_back({2, "to the form", {doc::HyperlinkSource::Item{to_page}}, {doc::HyperlinkDest::Page{5}}});

    // Spread [4 | 5]: a JPEG and a CMYK TIFF; a placed PDF and an SVG.
    const double x4 = b.page_x(2, 0), x5 = b.page_x(2, 1);
    // The two samples differ here in the number of channels alone, three for RGB or four for CMYK.
    // Name and type stay the same, so the notices and the layout don't depend on which sample is
    // exported.
    const auto photo =
        parts == Parts::All ? b.asset("photo.jpg", jpeg(3), "image/jpeg") : b.asset("photo.jpg", jpeg(4), "image/jpeg");
    b.insert(2, b.placed({x4 + 30, 30, x4 + 130, 130}, photo, 16, 16));
    b.insert(2, b.placed({x4 + 30, 150, x4 + 130, 250}, b.asset("scan.tif", cmyk_tiff(), "image/tiff"), 4, 4));
    b.insert(2, b.placed({x5 + 30, 30, x5 + 230, 130}, b.asset("chart.pdf", test::written_file(1), "application/pdf"),
                         200, 100));
    // RGB artwork, which would spoil the file that has to pass check_pdfx4 without findings.
    // Leaving it out also removes the translucency, so BlendGroupsInCmyk asks for no group in the
    // CMYK-only files.
    if (parts == Parts::All)
        b.insert(2, b.placed({x5 + 30, 150, x5 + 150, 230},
                             b.asset("logo.svg", Bytes(SVG.begin(), SVG.end()), "image/svg+xml"), 60, 40));

    // Page 6: a text field, a check box and a video.
    const double x6 = b.page_x(3, 0);
    doc::Item name = b.box({x6 + 30, 30, x6 + 230, 60});
    // An item becomes a field by having this optional set. There are two such items, and
    // UpdatesReadBack counts two widgets; the exports under a standard drop them with a notice.
    name.formField = doc::FormField{};
    name.formField->name = "Name";
    name.formField->value = "Fiona";
    b.insert(3, std::move(name));
    doc::Item tick = b.box({x6 + 30, 80, x6 + 50, 100});
    tick.formField = doc::FormField{};
    tick.formField->kind = doc::FieldKind::CheckBox;
    tick.formField->name = "Agree";
    b.insert(3, std::move(tick));
    if (parts == Parts::All) {
        const std::string movie = "....ftypisom small video";
        doc::Item video = b.placed({x6 + 30, 120, x6 + 190, 210},
                                   b.asset("clip.mp4", Bytes(movie.begin(), movie.end()), "video/mp4"), 160, 90);
        // The media options make this more than a placed file. UpdatesReadBack expects one /Screen
        // annotation, which belongs to this video, so a second one would change that count.
        video.media = doc::MediaOptions::placed();
        b.insert(3, std::move(video));
    }

    // Transitions on two pages, for the updates.
    doc::PageTransition fade;
    fade.kind = doc::TransitionKind::Fade;
    fade.duration = 1.5;
    // Set on the first page of the spread, because updated() reads the transition from there and
    // applies it to each sheet of the spread. Spread 1 gives pages 2 and 3, spread 3 gives page 6:
    // the three transitions that UpdatesReadBack counts.
    d->spreads[1]->pages[0].transition = fade;
    d->spreads[3]->pages[0].transition = fade;
    return d;
}

// A box as pdfinfo prints it: x0 y0 x1 y1 in points.
using Box = std::array<double, 4>;
// The expected boxes of one page. Values are given by position, so the order media, bleed, trim
// has to stay as it is.
struct Boxes {
    Box media, bleed, trim;
};
// Without bleed or marks the three boxes coincide with the page.
Boxes plain_page(double w, double h) { return {{0, 0, w, h}, {0, 0, w, h}, {0, 0, w, h}}; }

// One written file along with what the tests expect of it: `pages` holds the boxes it should have,
// not boxes read from it. Entries are built by position, so a new field belongs at the end or
// needs each initialiser changed.
struct File {
    std::string name;
    Bytes bytes;
    std::vector<Boxes> pages;
    bool fields = false;  // holds form fields (their Helvetica is not embedded)
    std::vector<std::string> warnings;
};

// The updates the export command runs after the export: page groups, viewer entries,
// durations, transitions.
Bytes updated(const doc::Document& d, Bytes bytes, const PdfOptions& options) {
    // One spread index per output page, so the lists built from it run parallel to the pages. For
    // single pages of the sample it is 0, 1, 1, 2, 2, 3; UpdatesReadBack relies on this when it
    // finds a duration on each of six pages.
    const auto spreads = sheet_spreads(d, options);
    std::vector<bool> flagged;
    std::vector<std::optional<doc::PageTransition>> transitions;
    for (std::size_t s : spreads) {
        bool transparent = false;
        // The flag is worked out for the whole spread, so one transparent item marks both pages of
        // a pair, including the page it doesn't touch.
        for (const auto& it : d.spreads[s]->items) transparent = transparent || it->involves_transparency();
        flagged.push_back(transparent);
        transitions.push_back(d.spreads[s]->pages.front().transition);
    }
    // Each update takes the bytes left by the one before it, and each failure returns the last
    // good bytes. The test has then already failed, but the file can still go through the other
    // checks.
    auto groups = transitions::add_blend_space(bytes, flagged, true);
    EXPECT_TRUE(groups);
    if (!groups) return bytes;
    // Looked up in the updated bytes, not the original ones, because the opening action below has
    // to name the first page by its object number in the file it is added to.
    const auto trailer = transitions::last_trailer(*groups);
    const auto pages = trailer ? transitions::page_objects(*groups, trailer->root) : std::nullopt;
    EXPECT_TRUE(pages && !pages->empty());
    const std::string viewer = fmt::format("/PageMode/UseOutlines/PageLayout/TwoPageRight/OpenAction[{} 0 R/Fit]",
                                           pages && !pages->empty() ? pages->front() : 0);
    auto entries = transitions::add_catalog_entries(*groups, viewer);
    EXPECT_TRUE(entries);
    if (!entries) return *groups;
    auto durations = transitions::add_page_entries(*entries, transitions::PageEntries(spreads.size(), "/Dur 3.00"));
    EXPECT_TRUE(durations);
    if (!durations) return *entries;
    auto trans = transitions::add_transitions(*durations, transitions);
    EXPECT_TRUE(trans);
    return trans ? *trans : *durations;
}

// Writes the files in the order that EveryKindWritten lists them. The merges at the end pick their
// parts out of the list by name, so those parts have to come first.
std::vector<File> files(const compose::Cache& cache) {
    const auto d = sample();
    std::vector<File> out;
    // Takes the result by value so that bytes and notices can be moved out of it. A failed export
    // is reported and not stored, so the tests that walk the list skip it, and EveryKindWritten
    // then fails on the missing name.
    auto add = [&](std::string name, std::expected<ExportReport, PdfError> r, std::vector<Boxes> pages,
                   bool fields = false) {
        EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error().message());
        if (!r) return;
        // Compares the count the exporter reports with the number of expected boxes;
        // PageCountsAndBoxes later checks the same number as pdfinfo reads it from the file.
        EXPECT_EQ(r->pages, pages.size()) << name;
        out.push_back({std::move(name), std::move(r->bytes), std::move(pages), fields, std::move(r->warnings)});
    };
    const std::vector<Boxes> six(6, plain_page(W, H));
    PdfOptions plain;
    // Fixes the dates in the files made from these options and their copies, so that the PDF/A
    // test can compare them with a known day.
    plain.fixed_time = TIME;
    add("plain", export_pdf_with_report(d, cache, plain), six, true);
    PdfOptions tagged = plain;
    tagged.tagged = true;
    add("tagged", export_pdf_with_report(d, cache, tagged), six, true);
    // Spreads with a 9 point bleed and every mark: media boxes grown by the mark room (6 offset
    // + 18 mark length + 9 bleed), bleed and trim boxes inside them.
    PdfOptions marked = plain;
    marked.spreads = marked.bleed = true;
    marked.marks.crop = marked.marks.bleed = marked.marks.page_info = true;
    // The room is 6 + 18 + 9 = 33 on each side, so the sheet is 300 + 66 = 366 by 400 + 66 = 466.
    // The trim box runs from 33 to 333, and the bleed box lies 9 outside it, from 24 to 342.
    const Boxes single{{0, 0, 366, 466}, {24, 24, 342, 442}, {33, 33, 333, 433}};
    // Two pages side by side: the trim box is 600 wide and the sheet 600 + 66 = 666.
    const Boxes pair{{0, 0, 666, 466}, {24, 24, 642, 442}, {33, 33, 633, 433}};
    add("spreads", export_pdf_with_report(d, cache, marked), {single, pair, pair, single}, true);
    PdfOptions x4 = plain;
    x4.standard = Standard::X4;
    // No field flag for the files under a standard: fields are left out there, so a Helvetica that
    // is not embedded would count as a failure in the font test.
    add("x4", export_pdf_with_report(d, cache, x4), six);
    add("x4-cmyk", export_pdf_with_report(sample(Parts::CmykOnly), cache, x4), six);
    PdfOptions a2b = plain;
    a2b.standard = Standard::A2b;
    add("a2b", export_pdf_with_report(d, cache, a2b), six);
    // Six pages saddle-stitched: eight positions on four sides.
    add("saddle", export_booklet(d, cache, {}), std::vector<Boxes>(4, plain_page(2 * W, H)));
    // Six pages two at a time give three sheets, each 2 * 300 + 12 = 612 wide with the gap between
    // the pages.
    add("twoup", export_booklet(d, cache, {std::nullopt, 12, BookletKind::TwoUpConsecutive, nullptr}),
        std::vector<Boxes>(3, plain_page(2 * W + 12, H)));
    // A sheet side of 600 x 800 holds four pages, so six pages need two sides, with two positions
    // left empty.
    add("folded", export_folded(d, cache, {std::nullopt, std::nullopt, std::nullopt, true, nullptr}),
        std::vector<Boxes>(2, plain_page(2 * W, 2 * H)));
    // Fields and media, then the updates of the export command on top.
    PdfOptions media = plain;
    media.media = true;
    auto with_media = export_pdf_with_report(d, cache, media);
    if (with_media) {
        // A copy, because the unmodified export is moved into the list as "media" below. The page
        // count comes along, so add() can still compare it after the updates.
        ExportReport copy = *with_media;
        copy.bytes = updated(*d, std::move(copy.bytes), media);
        add("updated", std::move(copy), six, true);
    }
    add("media", std::move(with_media), six, true);
    // Two exports merged: the plain pages, then the two-up sheets.
    const File* first = nullptr;
    const File* second = nullptr;
    // These pointers lead into `out`, and growing the vector may move its elements. They are used
    // for the merge and not touched again once the merged file has been pushed.
    for (const auto& f : out) {
        if (f.name == "plain") first = &f;
        if (f.name == "twoup") second = &f;
    }
    if (first && second) {
        std::vector<std::pair<float, float>> a(6, {float(W), float(H)}), b(3, {float(2 * W + 12), float(H)});
        auto merged = merge_pdfs({{first->bytes, a, "plain"}, {second->bytes, b, "twoup"}}, "Merged");
        EXPECT_TRUE(merged);
        // The merged file keeps the page sizes of its parts in order: six single pages, then three
        // sheets 612 wide.
        std::vector<Boxes> boxes(6, plain_page(W, H));
        boxes.insert(boxes.end(), 3, plain_page(2 * W + 12, H));
        if (merged) out.push_back({"merged", std::move(*merged), boxes, false, {}});
    }
    // Two PDF/X-4 files merged for print: PDF/X-4 still.
    for (const auto& f : out)
        if (f.name == "x4-cmyk") {
            const std::vector<std::pair<float, float>> sizes(6, {float(W), float(H)});
            auto merged = merge_pdfs({{f.bytes, sizes, "one"}, {f.bytes, sizes, "two"}}, "Print", Standard::X4);
            EXPECT_TRUE(merged);
            if (merged)
                out.push_back({"merged-x4", std::move(*merged), std::vector<Boxes>(12, plain_page(W, H)), false, {}});
            // Needed, not just quicker: the push above may move the elements of `out`, and the
            // loop's iterator and `f` would then point at nothing valid.
            break;
        }
    return out;
}

// The files are made once, at the first call, and shared by the tests. Failed expectations while
// making them are therefore reported by whichever test asks first. The cache is declared first
// because making the files uses it.
const std::vector<File>& all() {
    static const compose::Cache cache;
    static const std::vector<File> f = files(cache);
    return f;
}

const File& named(std::string_view name) {
    for (const auto& f : all())
        if (f.name == name) return f;
    // An unknown name gives an empty file instead of a crash, so callers check that `bytes` isn't
    // empty before they read it.
    static const File none{};
    return none;
}

// Writes the bytes out again at each call and returns the path for the command-line tools. Callers
// put the path between single quotes, so a file name must not hold one.
std::string path_of(const File& f) { return test::write_temp(f.name + ".pdf", f.bytes); }

// The tools the harness needs: a missing one fails it.
TEST(Conformance, ToolsPresent) {
    // The shell's own `command -v` exits with a status other than 0 when it can't find the tool,
    // so nothing is actually started here.
    for (const char* tool : {"qpdf", "pdfinfo", "pdffonts", "pdftotext", "gs", "xmllint"})
        EXPECT_EQ(test::run(fmt::format("command -v {}", tool)).status, 0) << tool << " is not installed";
}

TEST(Conformance, EveryKindWritten) {
    std::vector<std::string> names;
    for (const auto& f : all()) names.push_back(f.name);
    // Compares order as well as names. It also catches exports that failed, since those never
    // enter the list; "updated" stands before "media" because it is stored first.
    EXPECT_EQ(names, (std::vector<std::string>{"plain", "tagged", "spreads", "x4", "x4-cmyk", "a2b", "saddle", "twoup",
                                               "folded", "updated", "media", "merged", "merged-x4"}));
}

// Every placed file and font was used: the only notices are those of the standards.
TEST(Conformance, Notices) {
    const std::string older = "chart.pdf: a PDF 1.7 placed in a PDF 1.6 file, embedded as PDF 1.6";
    // A name missing from this map must have no notices at all. The merged files meet that by
    // construction, as they are stored with an empty list.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"x4", {older, "PDF/X-4: form fields and media were left out"}},
        {"x4-cmyk", {older, "PDF/X-4: form fields and media were left out"}},
        {"a2b",
         {"PDF/A: CMYK colours were converted to RGB (no CMYK output intent profile is available yet)",
          "PDF/A: form fields and media were left out"}},
    };
    for (const auto& f : all()) {
        const auto want = expected.find(f.name);
        EXPECT_EQ(f.warnings, want == expected.end() ? std::vector<std::string>{} : want->second) << f.name;
    }
}

TEST(Conformance, QpdfAndGhostscriptReadEveryFile) {
    for (const auto& f : all()) {
        const test::Run q = test::qpdf_check(f.name + ".pdf", f.bytes);
        EXPECT_EQ(q.status, 0) << f.name << ": " << q.output;
        // The exit status and the text are tested separately, so a warning fails the test even if
        // the status is 0.
        EXPECT_EQ(q.output.find("WARNING"), std::string::npos) << f.name << ": " << q.output;
        const test::Run g = test::ghostscript(f.name + ".pdf", f.bytes);
        EXPECT_EQ(g.status, 0) << f.name << ": " << g.output;
        // Leaves out the first letter to match both "Error" and "error". Ghostscript can complain
        // about a file and still exit with 0, so its text is searched too, here and for the
        // asterisks that open its messages about damaged files.
        EXPECT_EQ(g.output.find("rror"), std::string::npos) << f.name << ": " << g.output;
        EXPECT_EQ(g.output.find("****"), std::string::npos) << f.name << ": " << g.output;
    }
}

// "Page    2 TrimBox:     33.00    33.00   633.00   433.00" per page and box.
std::map<std::pair<int, std::string>, Box> boxes_of(const std::string& text) {
    // Turns pdfinfo's listing into a map from page number and box name to the four numbers. Lines
    // of other shapes are passed over, so the whole output can be given to it.
    std::map<std::pair<int, std::string>, Box> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        std::string word, kind;
        int page = 0;
        Box b{};
        // A line counts if it has a word, a number, a name and four numbers. "Pages: 6" fails at
        // the page number, and "Page 1 size: 300 x 400 pts" fails at the "x".
        if (!(f >> word >> page >> kind >> b[0] >> b[1] >> b[2] >> b[3]) || word != "Page") continue;
        // Drops the colon at the end of the name, so "TrimBox:" is stored as "TrimBox", the form
        // the lookups use.
        out[{page, kind.substr(0, kind.size() - 1)}] = b;
    }
    return out;
}

TEST(Conformance, PageCountsAndBoxes) {
    for (const auto& f : all()) {
        // The page range makes pdfinfo print the boxes for each page; without it they are given
        // for the first page alone.
        const test::Run info = test::pdfinfo(f.name + ".pdf", f.bytes, fmt::format("-box -f 1 -l {}", f.pages.size()));
        ASSERT_EQ(info.status, 0) << f.name << ": " << info.output;
        // The line feed is part of the search, so an expected 1 is not found in a count of 12. The
        // run of spaces is pdfinfo's own column layout.
        EXPECT_NE(info.output.find(fmt::format("Pages:           {}\n", f.pages.size())), std::string::npos)
            << f.name << ": " << info.output;
        const auto read = boxes_of(info.output);
        for (std::size_t i = 0; i < f.pages.size(); ++i) {
            const int p = int(i) + 1;
            for (const auto& [kind, want] :
                 {std::pair{"MediaBox", f.pages[i].media}, std::pair{"BleedBox", f.pages[i].bleed},
                  std::pair{"TrimBox", f.pages[i].trim}}) {
                const auto at = read.find({p, kind});
                ASSERT_NE(at, read.end()) << f.name << " page " << p << " " << kind << "\n" << info.output;
                // The tolerance matches the two decimals pdfinfo prints.
                for (int k = 0; k < 4; ++k)
                    EXPECT_NEAR(at->second[k], want[k], 0.01) << f.name << " page " << p << " " << kind;
            }
        }
    }
}

TEST(Conformance, FontsEmbeddedSubsetWithUnicode) {
    for (const auto& f : all()) {
        const test::Run r = test::run("pdffonts '" + path_of(f) + "'");
        ASSERT_EQ(r.status, 0) << f.name << ": " << r.output;
        std::istringstream lines(r.output);
        std::string line;
        int fonts = 0;
        for (int i = 0; std::getline(lines, line); ++i) {
            if (i < 2 || line.empty()) continue;  // the heading and its rule
            EXPECT_EQ(line.find("Type 3"), std::string::npos) << f.name << ": " << line;
            // The space after the name makes this an exact match: "Helvetica-Bold" is still
            // checked, and so is a subset such as "ABCDEF+Helvetica". Files without fields get no
            // exception.
            if (f.fields && line.starts_with("Helvetica ")) {
                continue;  // the form fields' font
            }              // the form fields' font
            // Counts the document's own fonts, not the fields' Helvetica, so the check after the
            // loop fails for a file whose text lost its fonts.
            ++fonts;
            // name type encoding emb sub uni: the three flags all "yes".
            EXPECT_NE(line.find("yes yes yes"), std::string::npos) << f.name << ": " << line;
            // A subset's name starts with a tag of six letters and a plus sign, as in
            // "ABCDEF+Name", which puts the plus at index 6.
            EXPECT_EQ(line.find('+'), 6u) << f.name << ": a subset's tag: " << line;
        }
        EXPECT_GT(fonts, 0) << f.name;
    }
}

TEST(Conformance, StoryTextInOrderWithLigaturesAsLetters) {
    for (const auto& f : all()) {
        const test::Run r = test::run("pdftotext '" + path_of(f) + "' -");
        ASSERT_EQ(r.status, 0) << f.name << ": " << r.output;
        const std::string& text = r.output;
        // Each search starts where the last word was found, so the words must come in order. A
        // missing word leaves the position alone, and the words after it are still looked for
        // instead of all failing with it.
        std::size_t at = 0;
        for (const auto& word : WORDS) {
            const auto next = text.find(word, at);
            EXPECT_NE(next, std::string::npos) << f.name << ": " << word << "\n" << text;
            if (next != std::string::npos) at = next;
        }
        // No ligature characters (U+FB00 to U+FB06): "fi" reads as two letters.
        for (char last = '\x80'; last <= '\x86'; ++last)
            EXPECT_EQ(text.find(std::string("\xEF\xAC") + last), std::string::npos) << f.name << "\n" << text;
    }
}

// ---------------------------------------------------------------------------------------------
// qpdf's JSON: objects by reference, values as qpdf writes them ("/Name", "u:text", "5 0 R").

struct Json {
    // Stays null when qpdf's answer isn't valid JSON, so a caller that expects to find nothing has
    // to check for null first or it would pass without having looked.
    nlohmann::json objects;

    explicit Json(const File& f) {
        // Error output is thrown away so that a message can't get mixed into the JSON text.
        const test::Run r = test::run("qpdf --json --json-key=qpdf '" + path_of(f) + "' 2>/dev/null");
        EXPECT_EQ(r.status, 0) << r.output.substr(0, 400);
        // The last argument turns exceptions off: bad input gives a discarded value, tested below.
        // The "qpdf" entry is a pair, a header followed by the map of objects, hence the index 1.
        auto parsed = nlohmann::json::parse(r.output, nullptr, false);
        if (!parsed.is_discarded()) objects = parsed["qpdf"][1];
    }
    // A value with a reference followed; a stream as its dictionary.
    nlohmann::json get(const nlohmann::json& v) const {
        if (v.is_string()) {
            const std::string s = v.get<std::string>();
            // "5 0 R" is looked up as "obj:5 0 R", and the result goes through get() again because
            // it is wrapped in "value" or "stream". Text that merely ends in " R" has no such key
            // and is returned as it is.
            if (s.ends_with(" R") && objects.contains("obj:" + s)) return get(objects["obj:" + s]);
        }
        // Keys of PDF dictionaries begin with a slash, so the bare "value" and "stream" can't be
        // confused with entries of the file.
        if (v.is_object() && v.contains("value")) return get(v["value"]);
        if (v.is_object() && v.contains("stream")) return v["stream"]["dict"];
        return v;
    }
    nlohmann::json trailer() const { return get(objects.value("trailer", nlohmann::json())); }
    // Gives null when the key is absent or `dict` isn't a dictionary, so calls can be nested, as
    // in /Root and then /OutputIntents, without testing each step.
    nlohmann::json at(const nlohmann::json& dict, const std::string& key) const {
        return dict.is_object() && dict.contains(key) ? get(dict[key]) : nlohmann::json();
    }
};

// The output intent of subtype `s`, with its profile's number of components.
std::optional<int> intent_components(const Json& j, const std::string& s) {
    const auto intents = j.at(j.at(j.trailer(), "/Root"), "/OutputIntents");
    if (!intents.is_array()) return std::nullopt;
    for (const auto& i : intents) {
        const auto intent = j.get(i);
        if (j.at(intent, "/S") != s) continue;
        // /N is the number of colour components of the ICC profile: 4 for CMYK, which the X-4 test
        // expects, and 3 for RGB, which the A-2b test expects. A matching intent without the
        // number gives no value, the same as no intent.
        const auto n = j.at(j.at(intent, "/DestOutputProfile"), "/N");
        return n.is_number_integer() ? std::optional<int>(n.get<int>()) : std::nullopt;
    }
    return std::nullopt;
}

// The value of one XMP property, element or attribute, by its local name under `ns`.
std::string xmp_value(const std::string& path, const std::string& ns, const std::string& name) {
    // XMP allows a simple property to be written as an element or as an attribute, so both are
    // searched and the first one found is used. An absent property reads as an empty string. The
    // names sit in single quotes because the shell command puts the expression in double ones.
    const std::string xpath = fmt::format(
        "string((//*[namespace-uri()='{0}' and local-name()='{1}'] | //@*[namespace-uri()='{0}' and "
        "local-name()='{1}'])[1])",
        ns, name);
    std::string v = test::run(fmt::format("pdfinfo -meta '{}' | xmllint --xpath \"{}\" -", path, xpath)).output;
    if (v.ends_with('\n')) v.pop_back();  // xmllint ends its answer with a line feed
    return v;
}

TEST(Conformance, PdfX4Structure) {
    for (const char* name : {"x4", "x4-cmyk", "merged-x4"}) {
        const File& f = named(name);
        // Stops before the parsers are given an empty file, which is what named() returns when the
        // export failed.
        ASSERT_FALSE(f.bytes.empty()) << name;
        EXPECT_EQ(test::text_of(f.bytes).substr(0, 8), "%PDF-1.6") << name;
        const Json j(f);
        EXPECT_EQ(intent_components(j, "/GTS_PDFX"), 4) << name;
        const auto info = j.at(j.trailer(), "/Info");
        // qpdf marks text strings with "u:" in its JSON, so the prefix belongs to the expected
        // value.
        EXPECT_EQ(j.at(info, "/GTS_PDFXVersion"), "u:PDF/X-4") << name << info.dump();
        EXPECT_TRUE(j.at(info, "/Trapped").is_string()) << name << info.dump();
        EXPECT_TRUE(j.at(j.trailer(), "/ID").is_array()) << name;
        EXPECT_TRUE(j.at(j.trailer(), "/Encrypt").is_null()) << name;
        const std::string path = path_of(f);
        // The status of a pipeline is that of its last command, here xmllint, which with --noout
        // just tests that the metadata is well-formed XML.
        const test::Run xmp = test::run("pdfinfo -meta '" + path + "' | xmllint --noout -");
        EXPECT_EQ(xmp.status, 0) << name << ": " << xmp.output;
        EXPECT_EQ(xmp_value(path, std::string(pdfx::PDFXID_NAMESPACE), "GTS_PDFXVersion"), "PDF/X-4") << name;
        // A trim box on every page, written as such.
        QPDF q;
        // The parser reads from this memory without copying it, so the bytes have to stay in place
        // as long as `q` is used.
        q.processMemoryFile(name, reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size());
        for (auto& page : QPDFPageDocumentHelper(q).getAllPages())
            EXPECT_TRUE(page.getObjectHandle().getKey("/TrimBox").isArray()) << name;
    }
    // A document in CMYK and spot colours only passes the conformance checks, and so do two of
    // them merged.
    EXPECT_EQ(pdfx::check_pdfx4(named("x4-cmyk").bytes), std::vector<std::string>{});
    EXPECT_EQ(pdfx::check_pdfx4(named("merged-x4").bytes), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------------
// Device CMYK in a PDF/A file: colour operators, colour spaces, images, inline images, shadings,
// patterns, transparency groups, forms and soft masks, honouring a /DefaultCMYK of the
// resources in force.

bool is_device_cmyk(QPDFObjectHandle space) {
    // "/CMYK" is the short name that inline images may use for the same space.
    auto cmyk = [](QPDFObjectHandle o) {
        return o.isName() && (o.getName() == "/DeviceCMYK" || o.getName() == "/CMYK");
    };
    if (cmyk(space)) return true;
    if (!space.isArray() || space.getArrayNItems() < 2) return false;
    QPDFObjectHandle kind = space.getArrayItem(0);
    // An Indexed array holds its base space at position 1, and the colours it looks up are colours
    // of that base.
    if (kind.isName() && (kind.getName() == "/Indexed" || kind.getName() == "/I")) return cmyk(space.getArrayItem(1));
    // A separation or DeviceN space whose alternate is device CMYK.
    if (kind.isName() && (kind.getName() == "/Separation" || kind.getName() == "/DeviceN") &&
        space.getArrayNItems() >= 3)
        return cmyk(space.getArrayItem(2));
    return false;
}

// Scans one page. content() parses a stream, the parser calls handleObject() for each token, and
// an operator that draws a form, pattern or soft mask leads through form() back into content().
// `scope` and `depth` tell handleObject() which stream it is in, so they are set by content()
// alone.
struct CmykScan : QPDFObjectHandle::ParserCallbacks {
    struct Scope {
        mutable QPDFObjectHandle resources;  // qpdf's accessors are not const
        // Points at the scope of the content that draws this one, which lives on the caller's
        // stack for the length of the nested scan.
        const Scope* parent;
        QPDFObjectHandle find(const char* category, const std::string& name) const {
            // Searches from the innermost resources outwards. A form without a /Resources
            // dictionary is skipped over, so its names are found in the content that draws it.
            for (const Scope* s = this; s; s = s->parent) {
                if (!s->resources.isDictionary()) continue;
                QPDFObjectHandle entries = s->resources.getKey(category);
                if (entries.isDictionary() && entries.hasKey(name)) return entries.getKey(name);
            }
            return QPDFObjectHandle::newNull();
        }
        bool default_cmyk() const { return !find("/ColorSpace", "/DefaultCMYK").isNull(); }
    };

    std::vector<std::string> found;
    // Streams already looked at. It keeps a form that draws itself from going round in circles and
    // a shared one from being scanned twice on the same page.
    std::set<QPDFObjGen> seen;
    const Scope* scope = nullptr;
    std::vector<QPDFObjectHandle> operands;

    void add(const std::string& what) {
        if (std::find(found.begin(), found.end(), what) == found.end()) found.push_back(what);
    }
    void space(QPDFObjectHandle s, const Scope& in, const std::string& what) {
        // A /DefaultCMYK in force replaces device CMYK with a defined space, so such a use doesn't
        // count.
        if (!in.default_cmyk() && is_device_cmyk(s)) add(what);
    }
    void group(QPDFObjectHandle g, const Scope& in) {
        if (g.isDictionary()) space(g.getKey("/CS"), in, "a transparency group");
    }
    void form(QPDFObjectHandle x, const Scope& in, int depth) {
        // The depth is tested before the object is marked as seen, so a form refused for its depth
        // can still be scanned if the page also draws it nearer the top. Depths 0 to 16 are
        // entered, 17 is not.
        if (depth > 16 || !x.isStream() || !seen.insert(x.getObjGen()).second) return;
        QPDFObjectHandle dict = x.getDict();
        // The Do operator draws images as well as forms, so both arrive here. An image has no
        // operators, and its colour space is all there is to check.
        if (dict.getKey("/Subtype").isNameAndEquals("/Image")) {
            space(dict.getKey("/ColorSpace"), in, "an image");
            return;
        }
        // The form's own resources come first, with those of its surroundings as the fallback; a
        // /DefaultCMYK further out still covers what is inside.
        const Scope own{dict.getKey("/Resources"), &in};
        group(dict.getKey("/Group"), own);
        content(x, own, depth + 1);
    }
    void shading(QPDFObjectHandle sh, const Scope& in) {
        QPDFObjectHandle dict = sh.isStream() ? sh.getDict() : sh;
        if (dict.isDictionary()) space(dict.getKey("/ColorSpace"), in, "a shading");
    }
    int depth = 0;
    void content(QPDFObjectHandle c, const Scope& in, int d) {
        // A nested stream is parsed while the outer one is halfway through an operator, so the
        // outer scope and depth are saved here and put back afterwards. Otherwise the rest of the
        // outer stream would look up its names in the wrong resources.
        const Scope* outer = scope;
        const int outer_depth = depth;
        scope = &in;
        depth = d;
        operands.clear();
        QPDFObjectHandle::parseContentStream(c, this);
        scope = outer;
        depth = outer_depth;
    }
    void handleObject(QPDFObjectHandle o) override {
        // In a content stream the operands come before their operator, so they are collected until
        // one arrives.
        if (!o.isOperator()) {
            operands.push_back(o);
            return;
        }
        const std::string op = o.getOperatorValue();
        std::vector<QPDFObjectHandle> ops;
        ops.swap(operands);  // a form entered below parses into `operands` itself
        // The name an operator refers to is its last operand: "/GS0" in "/GS0 gs", and "/P1" in
        // "0.2 0.4 /P1 scn". It stays empty when the last operand is a number, and the branches
        // below then do nothing.
        const std::string n = !ops.empty() && ops.back().isName() ? ops.back().getName() : std::string();
        if ((op == "k" || op == "K") && !scope->default_cmyk()) add("the k or K operator");
        if ((op == "cs" || op == "CS") && !n.empty())
            space(n == "/DeviceCMYK" ? QPDFObjectHandle::newName(n) : scope->find("/ColorSpace", n), *scope,
                  "a colour space");
        if ((op == "scn" || op == "SCN") && !n.empty()) {
            QPDFObjectHandle p = scope->find("/Pattern", n);
            // A tiling pattern is a stream with its own resources, so it is scanned like a form. A
            // shading pattern is a plain dictionary, where the colour space sits in its /Shading.
            if (p.isStream()) form(p, *scope, depth);
            else if (p.isDictionary()) shading(p.getKey("/Shading"), *scope);
        }
        if (op == "sh" && !n.empty()) shading(scope->find("/Shading", n), *scope);
        if (op == "Do" && !n.empty()) form(scope->find("/XObject", n), *scope, depth);
        if (op == "gs" && !n.empty()) {
            QPDFObjectHandle state = scope->find("/ExtGState", n);
            // /SMask may also be the name /None, which the dictionary test lets pass. A real mask
            // keeps its drawing in /G, a form like any other.
            if (state.isDictionary() && state.getKey("/SMask").isDictionary())
                form(state.getKey("/SMask").getKey("/G"), *scope, depth);
        }
        // By this point the operands are the entries of the inline image's dictionary, keys and
        // values in turn, so the loop takes them two at a time and stops before an unpaired last
        // one.
        if (op == "ID")
            for (std::size_t i = 0; i + 1 < ops.size(); i += 2)
                if (ops[i].isNameAndEquals("/CS") || ops[i].isNameAndEquals("/ColorSpace")) {
                    QPDFObjectHandle s = ops[i + 1];
                    // Inline images can name a space from the resources. The two device CMYK names
                    // are kept as they are, because looking them up would give null and hide them.
                    if (s.isName() && s.getName() != "/CMYK" && s.getName() != "/DeviceCMYK")
                        s = scope->find("/ColorSpace", s.getName());
                    space(s, *scope, "an inline image");
                }
    }
    // The base class requires this method; the end of a stream needs no work here.
    void handleEOF() override {}
};

// The device CMYK found on each page, as "page N: what".
std::vector<std::string> device_cmyk(const Bytes& bytes) {
    QPDF q;
    q.processMemoryFile("cmyk", reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::vector<std::string> out;
    const auto pages = QPDFPageDocumentHelper(q).getAllPages();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        QPDFPageObjectHelper page = pages[i];
        // A new scan for each page, so a form used on two pages is reported for both.
        CmykScan scan;
        // Resources may be inherited from the page tree, which getAttribute() follows and a plain
        // getKey() would not.
        const CmykScan::Scope scope{page.getAttribute("/Resources", false), nullptr};
        scan.group(page.getObjectHandle().getKey("/Group"), scope);
        scan.content(page.getObjectHandle().getKey("/Contents"), scope, 0);
        for (const auto& what : scan.found) out.push_back(fmt::format("page {}: {}", i + 1, what));
    }
    return out;
}

// "D:20261217214500Z", "D:20261217214500+00'00'", "2026-12-17T21:45:00Z", "2026-12-17T21:45:00+00:00"
// as "20261217214500+0000".
std::string normal_date(std::string s) {
    // Reduces the date forms of PDF and XMP to one so that they can be compared as text. For
    // "D:20261217214500+00'00'" the prefix goes, the digits are gathered up to the plus, and the
    // zone "+00'00'" becomes "+0000".
    if (s.starts_with("u:")) s = s.substr(2);
    if (s.starts_with("D:")) s = s.substr(2);
    std::string digits, zone;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == 'Z' || c == '+' || c == '-') {
            // In "2026-12-17T21:45:00Z" the hyphens come after 4 and 6 digits and separate the
            // date. Once all 14 digits of date and time have been read, a hyphen is the sign of
            // the zone.
            if (c == '-' && digits.size() < 14) continue;  // a date separator
            zone = s.substr(i);
            break;
        }
        if (c >= '0' && c <= '9') digits += c;
    }
    std::string z;
    for (char c : zone)
        if ((c >= '0' && c <= '9') || c == '+' || c == '-') z += c;
    // Z, a zero offset of either sign and a missing zone all count as UTC. Another zone is kept,
    // not converted, so the same moment written in two zones would compare as different.
    if (zone.starts_with("Z") || z == "+0000" || z == "-0000" || z.empty()) z = "+0000";
    return digits + z;
}

TEST(Conformance, PdfA2bStructure) {
    const File& f = named("a2b");
    ASSERT_FALSE(f.bytes.empty());
    const std::string text = test::text_of(f.bytes);
    // The binary comment line after the header.
    ASSERT_GT(text.size(), 14u);
    EXPECT_EQ(text.substr(0, 9), "%PDF-1.7\n");
    EXPECT_EQ(text[9], '%');
    // The cast matters: where char is signed, a byte of 128 or more would be negative and fail the
    // comparison.
    for (int i = 10; i < 14; ++i) EXPECT_GE(static_cast<unsigned char>(text[i]), 128u);

    const Json j(f);
    EXPECT_EQ(intent_components(j, "/GTS_PDFA1"), 3);
    EXPECT_TRUE(j.at(j.trailer(), "/ID").is_array());
    EXPECT_TRUE(j.at(j.trailer(), "/Encrypt").is_null());

    // The XMP identification, and its title, producer and dates equal to the Info dictionary's.
    const std::string path = path_of(f);
    const test::Run xmp = test::run("pdfinfo -meta '" + path + "' | xmllint --noout -");
    EXPECT_EQ(xmp.status, 0) << xmp.output;
    const std::string pdfaid = "http://www.aiim.org/pdfa/ns/id/";
    EXPECT_EQ(xmp_value(path, pdfaid, "part"), "2");
    EXPECT_EQ(xmp_value(path, pdfaid, "conformance"), "B");
    const auto info = j.at(j.trailer(), "/Info");
    auto info_text = [&](const char* key) {
        const auto v = j.at(info, key);
        // Cuts off qpdf's "u:" prefix. A missing entry becomes "<absent>", which differs from the
        // empty string xmp_value() gives for a missing property, so the comparison fails even when
        // both are missing.
        return v.is_string() ? v.get<std::string>().substr(2) : std::string("<absent>");
    };
    EXPECT_EQ(xmp_value(path, "http://purl.org/dc/elements/1.1/", "title"), info_text("/Title"));
    EXPECT_EQ(xmp_value(path, "http://ns.adobe.com/pdf/1.3/", "Producer"), info_text("/Producer"));
    const std::string xap = "http://ns.adobe.com/xap/1.0/";
    EXPECT_EQ(normal_date(xmp_value(path, xap, "CreateDate")), normal_date(info_text("/CreationDate")));
    EXPECT_EQ(normal_date(xmp_value(path, xap, "ModifyDate")), normal_date(info_text("/ModDate")));
    // Compares the day with the one TIME stands for, so a date taken from the clock would be
    // noticed.
    EXPECT_EQ(normal_date(info_text("/CreationDate")).substr(0, 8), "20261217");

    // Every font embedded (no form fields' Helvetica here).
    const test::Run fonts = test::run("pdffonts '" + path + "'");
    std::istringstream lines(fonts.output);
    std::string line;
    for (int i = 0; std::getline(lines, line); ++i) {
        if (i >= 2 && !line.empty()) {
            EXPECT_NE(line.find("yes yes yes"), std::string::npos) << line;
        }
    }

    // Annotations printable (/F 4), and nothing the standard forbids anywhere.
    QPDF q;
    q.processMemoryFile("a2b", reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size());
    std::size_t annotations = 0;
    for (auto& page : QPDFPageDocumentHelper(q).getAllPages()) {
        QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
        if (!annots.isArray()) continue;
        for (auto a : annots.aitems()) {
            ++annotations;
            // The value has to be exactly 4, the print flag by itself, so an annotation that is
            // also hidden or locked fails.
            EXPECT_TRUE(a.getKey("/F").isInteger() && a.getKey("/F").getIntValue() == 4) << a.unparse();
        }
    }
    // Makes sure that the loop above had something to check; under this standard the fields are
    // gone and the links remain.
    EXPECT_GT(annotations, 0u);
    for (auto o : q.getAllObjects()) {
        QPDFObjectHandle d = o.isStream() ? o.getDict() : o;
        if (!d.isDictionary()) continue;
        EXPECT_FALSE(d.getKey("/Interpolate").isBool() && d.getKey("/Interpolate").getBoolValue()) << o.unparse();
        EXPECT_FALSE(d.getKey("/S").isNameAndEquals("/JavaScript") || d.hasKey("/JS")) << o.unparse();
        EXPECT_FALSE(d.getKey("/S").isNameAndEquals("/Launch")) << o.unparse();
    }
    // No device CMYK without a /DefaultCMYK.
    EXPECT_EQ(device_cmyk(f.bytes), std::vector<std::string>{});
}

// The scan itself finds device CMYK: the CMYK file has it.
TEST(Conformance, DeviceCmykScanFindsCmyk) { EXPECT_FALSE(device_cmyk(named("plain").bytes).empty()); }

// The document blends in CMYK: every transparency group of a file without a standard says so
// (PDF/A-2b blends in RGB, its output intent's space).
TEST(Conformance, BlendGroupsInCmyk) {
    for (const auto& f : all()) {
        // The PDF/A file blends in RGB, and the merged file isn't held to this rule.
        if (f.name == "a2b" || f.name == "merged") continue;
        QPDF q;
        q.processMemoryFile(f.name.c_str(), reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size());
        std::size_t groups = 0;
        for (auto o : q.getAllObjects()) {
            QPDFObjectHandle d = o.isStream() ? o.getDict() : o;
            if (!d.isDictionary() || !d.getKey("/Group").isDictionary()) continue;
            QPDFObjectHandle g = d.getKey("/Group");
            // A group without a /CS of its own names no blending space, so it is neither checked
            // nor counted.
            if (!g.getKey("/S").isNameAndEquals("/Transparency") || !g.hasKey("/CS")) continue;
            ++groups;
            EXPECT_TRUE(g.getKey("/CS").isNameAndEquals("/DeviceCMYK")) << f.name << ": " << g.unparse();
        }
        // The full document's SVG is translucent; the CMYK one (merged too) has no group.
        if (f.name != "x4-cmyk" && f.name != "merged-x4") {
            EXPECT_GT(groups, 0u) << f.name;
        }
    }
}

TEST(Conformance, UpdatesReadBack) {
    const File& f = named("updated");
    ASSERT_FALSE(f.bytes.empty());
    QPDF q;
    q.processMemoryFile("updated", reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size());
    QPDFObjectHandle root = q.getRoot();
    EXPECT_TRUE(root.getKey("/PageMode").isNameAndEquals("/UseOutlines"));
    EXPECT_TRUE(root.getKey("/PageLayout").isNameAndEquals("/TwoPageRight"));
    EXPECT_TRUE(root.getKey("/OpenAction").isArray());
    EXPECT_TRUE(root.getKey("/AcroForm").isDictionary());
    const auto pages = QPDFPageDocumentHelper(q).getAllPages();
    ASSERT_EQ(pages.size(), 6u);
    std::size_t screens = 0, widgets = 0, transitions = 0, groups = 0;
    for (auto p : pages) {
        QPDFObjectHandle page = p.getObjectHandle();
        // updated() gives each page "/Dur 3.00", so one page without it would show that the
        // entries and the pages don't line up.
        EXPECT_EQ(page.getKey("/Dur").getNumericValue(), 3.0);
        if (page.getKey("/Trans").isDictionary()) ++transitions;
        if (page.getKey("/Group").isDictionary()) ++groups;
        QPDFObjectHandle annots = page.getKey("/Annots");
        if (!annots.isArray()) continue;
        for (auto a : annots.aitems()) {
            if (a.getKey("/Subtype").isNameAndEquals("/Screen")) ++screens;
            if (a.getKey("/Subtype").isNameAndEquals("/Widget")) ++widgets;
        }
    }
    EXPECT_EQ(screens, 1u);
    EXPECT_EQ(widgets, 2u);
    EXPECT_EQ(transitions, 3u);  // pages 2 and 3 share their spread's
    EXPECT_GT(groups, 0u);
}

// ---------------------------------------------------------------------------------------------
// Foreign content under the standards: an SVG holding a bitmap (cairo writes it with
// /Interpolate true), a placed PDF whose graphics state has a transfer function, and one that
// also draws text in Helvetica without embedding it.

std::string base64(const fixtures::Buffer& b) {
    // Index in this string is the value of a six-bit group, so its order is fixed by the Base64
    // standard.
    static constexpr char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < b.size(); i += 3) {
        // Three bytes become 24 bits, with zeros for those past the end. The bytes 200, 40, 40
        // split into the groups 50, 2, 32, 40 and read "yCgo".
        const std::uint32_t v = std::uint32_t(b[i]) << 16 | (i + 1 < b.size() ? b[i + 1] << 8 : 0) |
                                (i + 2 < b.size() ? b[i + 2] : 0);
        out += DIGITS[v >> 18 & 63];
        out += DIGITS[v >> 12 & 63];
        // The third and fourth characters exist only if the second and third bytes do; otherwise
        // "=" fills the place. A single byte of 200 gives "yA==".
        out += i + 1 < b.size() ? DIGITS[v >> 6 & 63] : '=';
        out += i + 2 < b.size() ? DIGITS[v & 63] : '=';
    }
    return out;
}

std::string svg_with_image() {
    fixtures::PngSpec png;
    png.width = png.height = 4;
    // Twelve bytes a row, four RGB pixels of three bytes each, to match the width of 4.
    for (int y = 0; y < 4; ++y) png.rows.push_back(fixtures::Buffer{200, 40, 40, 40, 200, 40, 40, 40, 200, 9, 9, 9});
    return R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="40" height="40">)"
           R"(<image width="40" height="40" xlink:href="data:image/png;base64,)" +
           base64(fixtures::png(png)) + R"("/></svg>)";
}

// A one-page PDF 1.4 whose graphics state /GS0 has the transfer function /Identity; with
// `text`, it also shows "Hello" in Helvetica, which it does not embed.
Bytes foreign_pdf(bool text) {
    // Each variant selects /GS0 first, so the transfer function is in force for what follows. The
    // text is added to the same rectangle, so the two files differ in their use of the font alone.
    const std::string content =
        std::string("/GS0 gs 0.2 0.4 0.6 rg 10 10 80 40 re f") + (text ? " BT /F1 12 Tf 20 60 Td (Hello) Tj ET" : "");
    const std::string fonts = text ? "/Font<</F1 5 0 R>>" : "";
    // The bodies are numbered from 1 in the order given, and references such as "4 0 R" rely on
    // that. The font is object 5 in both variants, but it is listed in the resources only when
    // there is text.
    const std::string f = test::hand_file(
        {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
         "<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Resources<</ExtGState<</GS0<</Type/ExtGState/TR/Identity>>>>" +
             fonts + ">>/Contents 4 0 R>>",
         test::stream_body("", content), "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>"},
        "", "%PDF-1.4");
    return test::bytes_of(f);
}

std::shared_ptr<doc::Document> foreign_document() {
    doc::NewDocument n;
    n.name = "Foreign";
    n.width = W;
    n.height = H;
    n.pages = 1;
    auto d = std::make_shared<doc::Document>(doc::Document::new_(n));
    Builder b{*d};
    const std::string svg = svg_with_image();
    // Each file is placed from its own size, so the bitmap is enlarged by 100 / 40 = 2.5 and the
    // two PDFs below keep their scale.
    b.insert(0, b.placed({20, 20, 120, 120}, b.asset("bitmap.svg", Bytes(svg.begin(), svg.end()), "image/svg+xml"),
                         40, 40));
    b.insert(0, b.placed({20, 140, 120, 240}, b.asset("transfer.pdf", foreign_pdf(false), "application/pdf"), 100, 100));
    b.insert(0, b.placed({140, 140, 240, 240}, b.asset("helvetica.pdf", foreign_pdf(true), "application/pdf"), 100, 100));
    return d;
}

std::expected<ExportReport, PdfError> export_foreign(Standard standard) {
    static const compose::Cache cache;
    PdfOptions options;
    options.fixed_time = TIME;
    options.standard = standard;
    // Returned as it is, success or error, because one of the tests needs the export to be refused
    // and reads the message.
    return export_pdf_with_report(foreign_document(), cache, options);
}

File foreign(Standard standard) {
    auto r = export_foreign(standard);
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    if (!r) return {};
    // The expected boxes stay empty: this file isn't part of all(), so the page box test never
    // sees it.
    return {standard == Standard::A2b ? "foreign-a2b" : "foreign-x4", std::move(r->bytes), {}, false, r->warnings};
}

// Every object of qpdf's JSON whose dictionary (a stream's too) satisfies `match`.
template <class Match>
std::vector<std::string> objects_where(const Json& j, Match match) {
    std::vector<std::string> out;
    for (const auto& [key, value] : j.objects.items()) {
        // The trailer sits in the same map under a key without "obj:", and it is not an object of
        // the file.
        if (!key.starts_with("obj:")) continue;
        const auto dict = j.get(value);
        if (dict.is_object() && match(dict)) out.push_back(key);
    }
    return out;
}

TEST(Conformance, PdfA2bForeignContent) {
    const File f = foreign(Standard::A2b);
    ASSERT_FALSE(f.bytes.empty());
    // The page with the font that cannot be embedded is an image; the rest stays vector art.
    EXPECT_EQ(f.warnings, (std::vector<std::string>{
                              "PDF/A: CMYK colours were converted to RGB (no CMYK output intent profile is available yet)",
                              "PDF/A: helvetica.pdf placed as an image at 300 ppi (it holds a font that is not embedded "
                              "(Helvetica))"}));
    const Json j(f);
    // With no objects at all the searches below would find nothing and pass, so the JSON has to
    // have been read first.
    ASSERT_FALSE(j.objects.is_null());
    EXPECT_EQ(objects_where(j, [](const nlohmann::json& d) { return d.value("/Interpolate", false) == true; }),
              std::vector<std::string>{});
    EXPECT_EQ(objects_where(j, [](const nlohmann::json& d) { return d.contains("/TR") || d.contains("/TR2"); }),
              std::vector<std::string>{});
    // Every font has its font program.
    const auto fonts = objects_where(j, [](const nlohmann::json& d) { return d.value("/Type", "") == "/Font"; });
    for (const auto& font : fonts) {
        auto dict = j.get(j.objects[font]);
        // A Type 0 font has no descriptor itself; its font program hangs on its single descendant.
        if (dict.value("/Subtype", "") == "/Type0") dict = j.get(j.at(dict, "/DescendantFonts")[0]);
        const auto descriptor = j.at(dict, "/FontDescriptor");
        EXPECT_TRUE(descriptor.contains("/FontFile") || descriptor.contains("/FontFile2") ||
                    descriptor.contains("/FontFile3"))
            << font << " " << dict.dump();
    }
    const test::Run pdffonts = test::run("pdffonts '" + path_of(f) + "'");
    ASSERT_EQ(pdffonts.status, 0) << pdffonts.output;
    EXPECT_EQ(pdffonts.output.find("Helvetica"), std::string::npos) << pdffonts.output;
    // The flag columns hold "yes" or "no", so the word between spaces means that a font lacks
    // embedding, a subset or its Unicode map.
    EXPECT_EQ(pdffonts.output.find(" no "), std::string::npos) << pdffonts.output;
    // The transfer function's page stays vector art: its rectangle is drawn from its content.
    EXPECT_FALSE(objects_where(j, [](const nlohmann::json& d) { return d.value("/Subtype", "") == "/Form"; }).empty());
    const test::Run g = test::ghostscript(f.name + ".pdf", f.bytes);
    EXPECT_EQ(g.status, 0) << g.output;
    EXPECT_EQ(g.output.find("rror"), std::string::npos) << g.output;
    const test::Run q = test::qpdf_check(f.name + ".pdf", f.bytes);
    EXPECT_EQ(q.status, 0) << q.output;
}

// A placed font without its program and a placed transfer function keep a file from being
// PDF/X-4: the export is refused and names both; the SVG's RGB is not among the causes.
TEST(Conformance, PdfX4ChecksSeePlacedContent) {
    const auto r = export_foreign(Standard::X4);
    // Success would be the failure here. It has to stop the test, as error() may be called only on
    // a result that holds an error.
    ASSERT_FALSE(r);
    const std::string message = r.error().message();
    EXPECT_TRUE(message.starts_with("the file can't be PDF/X-4: ")) << message;
    for (const char* finding : {"a font that is not embedded (Helvetica) on page 1", "a transfer function on page 1"})
        EXPECT_NE(message.find(finding), std::string::npos) << finding << "\n" << message;
    EXPECT_EQ(message.find("RGB"), std::string::npos) << message;
}

}  // namespace
}  // namespace brivane::pdf
