// The builder's foundation: template styles and swatches, folios and the placing helpers.

#include "engine/quendrel/builder.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "color/color.h"
#include "color/swatch.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/styles/text_styles.h"
#include "engine/quendrel/image_toc.h"
#include "geom/shapes.h"

namespace brivane::engine::quendrel {

namespace builder_parts {

constexpr std::string_view TEXT_INK = "#181b1c";
constexpr std::string_view TEXT_GREY = "#5c6163";
// The current-page-number marker.
constexpr std::string_view PAGE_NUMBER = "\xEE\x80\x80";

// One row of the template style table: character font, size and leading in points, colour, the
// optional spacing and keep values, and the alignment.
struct StyleRow {
    std::string_view family;
    std::string_view style;
    double size;
    double leading;
    std::string_view colour;
    std::optional<double> before;
    std::optional<double> after;
    std::optional<std::uint32_t> keep;
    doc::Align align;
};

// Placeholder text for a new body: a heading and two paragraphs, joined with line feeds by
// `fill_body`.
struct Sample {
    std::string_view title;
    std::string_view first;
    std::string_view second;
};

// The heading styles quoted here are spelled as in `style_names`; renaming one there means
// changing this text and its French counterpart too.
constexpr Sample BODY_EN{
    "Introduction",
    "Your text here. This frame is threaded to the next ones: the text flows from page to page. Replace it with "
    "yours, or place a text file (File › Place…).",
    "Headings in the “Heading 1” and “Heading 2” styles appear in the table of contents (Layout › Insert Table of "
    "Contents)."};
constexpr Sample BODY_FR{
    "Introduction",
    "Votre texte ici. Ce bloc est chaîné aux suivants : le texte coule de page en page. Remplacez-le par le vôtre, "
    "ou importez un fichier texte (Fichier › Importer…).",
    "Les titres en style « Titre 1 » et « Titre 2 » apparaissent dans la table des matières (Page › Insérer une "
    "table des matières)."};

// Turns a box in millimetres, measured from the page's top left corner, into left, top, right and
// bottom edges in points on the spread. Only x is shifted by the page's origin: a box with x 10
// and w 50 has its sides 10 mm and 60 mm to the right of `page_x`.
geom::Rect points(double page_x, Box b) {
    return {page_x + b.x * PT_PER_MM, b.y * PT_PER_MM, page_x + (b.x + b.w) * PT_PER_MM, (b.y + b.h) * PT_PER_MM};
}

// Starts from the default stroke, so whatever is not set here keeps its default value. `swatch` is
// a swatch name as `color` returns it, not a hex text to be parsed.
doc::Stroke stroke_of(std::string swatch, double weight, bool dotted) {
    doc::Stroke s = doc::Stroke::default_();
    s.swatch = std::move(swatch);
    s.weight = weight;
    s.type = doc::StrokeType::of_kind(dotted ? doc::StrokeType::Kind::Dotted : doc::StrokeType::Kind::Solid);
    return s;
}

// A fresh paragraph format in `style`, keeping the table anchored in the paragraph.
void fresh_format(doc::ParaFormat& p, std::string_view style) {
    // The table is taken out before the whole format is overwritten; without this the reset would
    // drop it from the paragraph.
    const auto table = p.table;
    p = doc::ParaFormat::default_();
    p.style = std::string(style);
    p.table = table;
}

}  // namespace builder_parts

doc::DocError no_page(std::uint64_t page) {
    // Positions count from 0 while the message counts from 1, so position 0 is told as "no page
    // 1".
    return doc::DocError::message("no page {}", {fmt::format("{}", page + 1)});
}

using namespace builder_parts;

// Both sets live as long as the program, so the reference stays valid. Their order is that of the
// rows in `styles`, which pairs the two by index: a name added or moved here needs the same change
// there.
const StyleNames& style_names(bool french) {
    static const StyleNames EN{"Title", "Subtitle", "Heading 1", "Heading 2", "Body Text", "Caption", "Folio"};
    static const StyleNames FR{"Titre", "Sous-titre", "Titre 1", "Titre 2", "Texte courant", "Légende", "Folio"};
    return french ? FR : EN;
}

Builder::Builder(doc::Document& document, bool french_texts)
    : doc(document), names(style_names(french_texts)), french(french_texts) {}

// Finds a page by its position in the whole document, walking the spreads and counting the pages
// passed. With spreads of 1, 2 and 2 pages, position 3 skips 1 and then 2 pages and lands on the
// first page of the third spread. The result points into the document, so use it before the
// spreads change.
std::optional<Builder::Where> Builder::where(std::uint64_t page) const {
    std::uint64_t first = 0;
    for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
        const doc::Spread& spread = *doc.spreads[s];
        if (page < first + spread.pages.size()) return Where{s, &spread.pages[page - first]};
        first += spread.pages.size();
    }
    return std::nullopt;
}

DocResult<Builder::Where> Builder::page_or_error(std::uint64_t page) const {
    if (auto w = where(page)) return *w;
    return std::unexpected(no_page(page));
}

// The front of the layer list serves as the top one; a document without layers gives a default id
// instead.
doc::LayerId Builder::top_layer() const { return doc.layers.empty() ? doc::LayerId{} : doc.layers.front().id; }

DocResult<doc::ItemId> Builder::put(std::size_t spread, doc::Item item) {
    return doc.insert_item(doc::SpreadRef::doc(spread), std::move(item));
}

// Returns the name of the swatch for a hex colour, adding a process swatch when the document has
// none of that name. The name is the text in upper case, so "#c31e73" and "#C31E73" share one
// swatch. A text that does not parse adds nothing, and its name is still returned.
std::string Builder::color(std::string_view hex) {
    std::string name(hex);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!doc.swatch(name))
        if (auto parsed = color::Color::from_hex(hex)) {
            color::Swatch s;
            s.name = name;
            s.value = color::SwatchValue::Color{*parsed, color::ColorType::Process};
            s.named = true;
            doc.swatches.push_back(std::move(s));
        }
    return name;
}

// Adds those of the seven template styles the document lacks. A style is recognised by its name
// alone, so one already there keeps its settings even where they differ from the table, and a
// second call adds no style.
void Builder::styles(std::optional<std::string_view> key) {
    // The rows below hold views of these two strings, which therefore have to outlive the table.
    // Both swatches are ensured even when no style turns out to be missing.
    const std::string ink = color(TEXT_INK);
    const std::string grey = color(TEXT_GREY);
    // Body size in points; leading and space after follow from it. At 10.5 they are 14.175 and
    // 6.3, and at 9 they are 12.15 and 5.4.
    const double b = key == std::optional<std::string_view>("carnet") ? 9.0 : 10.5;
    // One row for each name, in the order of `style_names`. Empty braces leave a value unset in
    // the style, whereas 0.0 sets it to zero.
    const StyleRow rows[7] = {
        {"Bricolage Grotesque", "ExtraBold", 30, 31.5, ink, {}, 6.0, {}, doc::Align::Left},
        {"Newsreader", "Italic", 13, 16.25, ink, {}, 4.0, {}, doc::Align::Left},
        {"Bricolage Grotesque", "Bold", 18, 19.8, ink, 6.0, 8.0, 1u, doc::Align::Left},
        {"Bricolage Grotesque", "SemiBold", 13, 15.6, ink, 4.0, 4.0, 1u, doc::Align::Left},
        {"Newsreader", "Regular", b, 1.35 * b, ink, {}, 0.6 * b, {}, doc::Align::LeftJustified},
        {"Space Mono", "Regular", 7, 9.1, grey, {}, 0.0, {}, doc::Align::Left},
        {"Space Mono", "Regular", 7, 8.4, grey, {}, 0.0, {}, doc::Align::Left},
    };
    std::vector<doc::ParagraphStyle> missing;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        if (std::ranges::any_of(doc.styles->paragraph, [&](const doc::ParagraphStyle& p) { return p.name == names[i]; }))
            continue;
        const StyleRow& r = rows[i];
        doc::ParagraphStyle style;
        style.name = names[i];
        style.basedOn = "[Basic Paragraph]";
        style.chars.fontFamily = std::string(r.family);
        style.chars.fontStyle = std::string(r.style);
        style.chars.size = r.size;
        style.chars.leading = doc::Leading::points(r.leading);
        style.chars.fill = std::string(r.colour);
        style.para.spaceBefore = r.before;
        style.para.spaceAfter = r.after;
        style.para.keepWithNext = r.keep;
        style.para.align = r.align;
        style.para.hyphenate = false;
        missing.push_back(std::move(style));
    }
    // The sheet is asked for in its mutable form only when there is something to add.
    if (missing.empty()) return;
    doc::Styles& sheet = doc.styles_mut();
    for (doc::ParagraphStyle& style : missing) sheet.paragraph.push_back(std::move(style));
}

// Puts a page-number frame at the foot of each page of the first parent spread; without parents
// there is nothing to do. The frames refer to the folio style by name, so `styles` has to run
// first, as `add_folios` does.
DocStatus Builder::folios() {
    if (doc.parents.empty()) return {};
    // Used when the document has no page to take margins from. Otherwise the margins are those of
    // the first document page, not of the parent page.
    double inside = 36.0, outside = 36.0, bottom = 36.0;
    if (!doc.spreads.empty() && !doc.spreads.front()->pages.empty()) {
        const doc::Margins& m = doc.spreads.front()->pages.front().margins;
        inside = m.inside;
        outside = m.outside;
        bottom = m.bottom;
    }
    // Sets the frame's height above the page's bottom edge. A bottom margin of 36 gives 19.8, so
    // the frame runs from 24.8 to 13.8 points above the edge and is 11 points tall.
    const double d = 0.55 * bottom;
    // A copy, because the loop adds frames to the very spread these pages belong to.
    const std::vector<doc::Page> pages = doc.parents.front()->pages;
    for (const doc::Page& p : pages) {
        const bool left = p.side == doc::PageSide::Left;
        // On a left page the outside margin is at the left, on any other page the inside one is,
        // so the two swap roles between the frame's sides.
        const geom::Rect rect{p.x + (left ? outside : inside), p.height - d - 5.0,
                              p.x + p.width - (left ? inside : outside), p.height - d + 6.0};
        doc::ParaFormat format;
        format.style = names[Folio];
        auto made = doc.add_text_frame(doc::SpreadRef::parent(0), rect, top_layer(), PAGE_NUMBER, format);
        if (!made) return std::unexpected(made.error());
        // The style aligns left, so the paragraph gets its own alignment: the number sits at the
        // outer edge, left on left pages and right on the others.
        if (doc::Story* s = doc.story_mut(made->second))
            s->format_paras(0, 0, [&](doc::ParaFormat& f) { f.para.mut().align = left ? doc::Align::Left : doc::Align::Right; });
    }
    return {};
}

// Restyles the second paragraph of a story and leaves the others alone; a story that is absent or
// has fewer than two paragraphs is left as it is. The old format is replaced, not merged, apart
// from an anchored table.
void Builder::style_para(doc::StoryId story, std::string_view name) {
    const doc::Story* s = doc.story(story);
    if (!s || s->paras.size() < 2) return;
    const std::size_t start = s->para_ranges()[1].start;
    doc.story_mut(story)->format_paras(start, start, [&](doc::ParaFormat& p) { fresh_format(p, name); });
}

DocResult<std::pair<doc::ItemId, doc::StoryId>> Builder::text(std::uint64_t page, std::string_view text, Box box,
                                                              std::string_view style) {
    auto w = page_or_error(page);
    if (!w) return std::unexpected(w.error());
    doc::ParaFormat format;
    format.style = std::string(style);
    return doc.add_text_frame(doc::SpreadRef::doc(w->spread), points(w->page->x, box), top_layer(), text, format);
}

// Sets several pieces of differently styled text in one frame. The pieces are joined, placed as
// plain text, and then formatted range by range.
DocResult<doc::ItemId> Builder::runs(std::uint64_t page, std::span<const Run> pieces, Box box) {
    std::string all;
    for (const Run& r : pieces) all += r.text;
    auto made = text(page, all, box, "[Basic Paragraph]");
    if (!made) return std::unexpected(made.error());
    doc::Story* s = doc.story_mut(made->second);
    if (!s || pieces.empty()) return made->first;
    // Only the first paragraph is formatted, so a line feed within the pieces leaves what follows
    // it in the basic style.
    const doc::ByteRange first = s->para_ranges().front();
    const auto set = [&](doc::CharAttrs& a, const Run& r, const std::string& fill) {
        a.fontFamily = r.fontFamily;
        a.fontStyle = r.fontStyle;
        a.size = r.size;
        a.fill = fill;
    };
    // The colour is resolved before the formatting callback, since `color` may add a swatch to the
    // document.
    const std::string lead_fill = color(pieces.front().colour);
    // The first piece also sets the paragraph's own alignment and character attributes, so the
    // alignment of later pieces has no effect.
    s->format_paras(first.start, first.start, [&](doc::ParaFormat& p) {
        doc::ParaAttrs& pa = p.para.mut();
        pa.align = pieces.front().align;
        pa.hyphenate = false;
        set(p.chars.mut(), pieces.front(), lead_fill);
    });
    std::size_t at = first.start;
    for (const Run& r : pieces) {
        const std::string fill = color(r.colour);
        // Offsets are in bytes and stop at the paragraph's end. With a paragraph of 8 bytes and
        // pieces of 5 and 6, the first takes 0 to 5 and the second 5 to 8.
        const std::size_t end = std::min(at + r.text.size(), first.end);
        s->format_chars(at, end, [&](doc::CharFormat& c) { set(c.over.mut(), r, fill); });
        at = end;
    }
    return made->first;
}

void Builder::white_title(doc::StoryId story) {
    const doc::Story* s = doc.story(story);
    if (!s) return;
    const std::size_t end = s->text.size();
    // The paper swatch goes on the characters as an override, so the paragraphs keep their style.
    doc.story_mut(story)->format_chars(0, end, [](doc::CharFormat& c) { c.over.mut().fill = std::string(doc::SWATCH_PAPER); });
}

// End points are in millimetres from the page's top left corner, while the weight goes to the
// stroke as given, without conversion.
DocResult<doc::ItemId> Builder::line(std::uint64_t page, std::string_view colour, bool dotted, double x1, double y1,
                                     double x2, double y2, double weight) {
    auto w = page_or_error(page);
    if (!w) return std::unexpected(w.error());
    const double px = w->page->x;
    // The counter is raised before use, so `nextId` holds the last number given out.
    doc::Item item = doc::Item::new_(doc::ItemId{++doc.nextId}, top_layer(), doc::Shape::GraphicLine,
                                     geom::shapes::line(px + x1 * PT_PER_MM, y1 * PT_PER_MM, px + x2 * PT_PER_MM,
                                                        y2 * PT_PER_MM));
    item.stroke = stroke_of(color(colour), weight, dotted);
    return put(w->spread, std::move(item));
}

// Without a fill the item keeps the one a new item has, whereas a stroke of kind `None` is set
// explicitly; its colour is then ignored and makes no swatch.
DocResult<doc::ItemId> Builder::rect_item(std::uint64_t page, std::optional<std::string_view> fill,
                                          const StrokeSpec& stroke, Box box) {
    auto w = page_or_error(page);
    if (!w) return std::unexpected(w.error());
    doc::Item item = doc::Item::new_(doc::ItemId{++doc.nextId}, top_layer(), doc::Shape::Rectangle,
                                     geom::shapes::rectangle(points(w->page->x, box)));
    if (fill) item.fill = doc::Fill::of_swatch(color(*fill));
    item.stroke = stroke.kind == StrokeSpec::Kind::None
                      ? doc::Stroke::none()
                      : stroke_of(color(stroke.colour), stroke.weight, stroke.kind == StrokeSpec::Kind::Dotted);
    return put(w->spread, std::move(item));
}

// Draws a strip of seven colours along the bottom edge, 2.2 mm high. Its measures come from the
// document's page size, not from the page itself. A failure part way leaves the bars already
// placed.
DocStatus Builder::bars(std::uint64_t page) {
    static constexpr std::string_view COLOURS[7] = {"#c31e73", "#e6459a", "#8e4fd4", "#5566d6",
                                                    "#1f7fa8", "#2ca38f", "#d94a6a"};
    const double w = doc.settings->pageWidth / PT_PER_MM;
    const double h = doc.settings->pageHeight / PT_PER_MM;
    for (std::size_t i = 0; i < 7; ++i) {
        // Each bar is 0.05 mm wider than its share, so neighbours overlap instead of merely
        // touching. On a page 210 mm wide the third starts at 60 and ends at 90.05.
        auto made = rect_item(page, COLOURS[i], {.colour = {}, .weight = 0.0, .kind = StrokeSpec::Kind::None},
                              {static_cast<double>(i) * w / 7.0, h - 2.2, w / 7.0 + 0.05, 2.2});
        if (!made) return std::unexpected(made.error());
    }
    return {};
}

std::optional<Box> Builder::margin_box(const doc::SpreadList& spreads, std::uint64_t page) {
    std::uint64_t first = 0;
    for (const auto& spread : spreads) {
        if (page < first + spread->pages.size()) {
            const doc::Page& p = spread->pages[page - first];
            // The outside margin is the left one on a left page only. Width and height are held at
            // zero when the margins exceed the page.
            const bool left = p.side == doc::PageSide::Left;
            const doc::Margins& m = p.margins;
            return Box{(left ? m.outside : m.inside) / PT_PER_MM, m.top / PT_PER_MM,
                       std::max(0.0, p.width - m.inside - m.outside) / PT_PER_MM,
                       std::max(0.0, p.height - m.top - m.bottom) / PT_PER_MM};
        }
        first += spread->pages.size();
    }
    return std::nullopt;
}

// Replaces the story of a text frame with the sample text in the builder's language. Does nothing
// for an item that is absent or holds no text.
void Builder::fill_body(doc::ItemId frame) {
    const doc::Item* item = doc.item(frame);
    const doc::TextFrame* tf = item ? item->content.text() : nullptr;
    if (!tf) return;
    const doc::StoryId story = tf->story;
    const Sample& sample = french ? BODY_FR : BODY_EN;
    if (!doc.set_story_text(story, fmt::format("{}\n{}\n{}", sample.title, sample.first, sample.second))) return;
    doc::Story* s = doc.story_mut(story);
    if (!s) return;
    // Formatting leaves the text alone, so ranges taken once serve the whole loop. The first
    // paragraph becomes the heading and the rest body text.
    const std::vector<doc::ByteRange> ranges = s->para_ranges();
    for (std::size_t i = 0; i < ranges.size(); ++i)
        s->format_paras(ranges[i].start, ranges[i].start,
                        [&](doc::ParaFormat& p) { fresh_format(p, names[i == 0 ? Heading1 : Body]); });
}

// Takes a rectangle already in points on the spread, unlike `image_frame`, which converts from
// millimetres. The spread is checked before an id is drawn, so a refusal uses up no number.
DocResult<doc::ItemId> Builder::image_frame_at(std::size_t spread, const geom::Rect& rect) {
    if (spread >= doc.spreads.size())
        return std::unexpected(
            doc::DocError::message("no spread {}", {doc::debug_string(doc::SpreadRef::doc(spread))}));
    doc::Item item = doc::Item::new_(doc::ItemId{++doc.nextId}, top_layer(), doc::Shape::Rectangle,
                                     geom::shapes::rectangle(rect));
    item.objectStyle = doc.styles->defaultGraphicFrame;
    return put(spread, std::move(item));
}

DocResult<doc::ItemId> Builder::image_frame(std::uint64_t page, Box box) {
    auto w = page_or_error(page);
    if (!w) return std::unexpected(w.error());
    return image_frame_at(w->spread, points(w->page->x, box));
}

DocResult<doc::ItemId> Builder::full_bleed_image(std::uint64_t page) {
    const auto bleed = place_rect(doc, page, "bleed");
    if (!bleed) return std::unexpected(no_page(page));
    return image_frame_at(bleed->spread, bleed->rect);
}

DocStatus Builder::cover_image() {
    auto made = full_bleed_image(0);
    if (!made) return std::unexpected(made.error());
    // Resolved before the item is fetched, so that the swatch the fill names is already in place.
    const std::string dark = color("#2a2f31");
    if (doc::Item* item = doc.item_mut(*made)) item->fill = doc::Fill::of_swatch(dark);
    return {};
}

// Fills the first body frame, then links each frame to the next: three frames give the links 0 to
// 1 and 1 to 2. The first refusal ends the work and keeps the links already made.
DocStatus Builder::thread_bodies() {
    if (bodies.empty()) return {};
    fill_body(bodies.front());
    for (std::size_t i = 1; i < bodies.size(); ++i)
        if (auto st = doc.thread(bodies[i - 1], bodies[i]); !st) return st;
    return {};
}

std::uint64_t page_count(const doc::Document& d) {
    std::uint64_t n = 0;
    for (const auto& s : d.spreads) n += s->pages.size();
    return n;
}

DocStatus add_folios(doc::Document& document, bool french) {
    Builder b(document, french);
    // No template key, so the body style has its 10.5 point size if it has to be added.
    b.styles(std::nullopt);
    return b.folios();
}

// Returns the names in the chosen language, for callers to refer to the styles by.
StyleNames ensure_styles(doc::Document& document, bool french) {
    Builder b(document, french);
    b.styles(std::nullopt);
    return b.names;
}

}  // namespace brivane::engine::quendrel
