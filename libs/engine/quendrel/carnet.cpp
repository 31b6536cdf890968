// The shooting notebook: screen-like cover, project page, scene pages with a four-shot table and a
// back page for the pitch.

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "color/color.h"
#include "color/gradient.h"
#include "color/swatch.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "engine/quendrel/builder.h"
#include "engine/quendrel/try.h"
#include "geom/shapes.h"

namespace brivane::engine::quendrel {

namespace carnet_parts {

constexpr std::string_view MAGENTA = "#c31e73";
constexpr std::string_view PINK = "#e6459a";
constexpr std::string_view LIGHT = "#f4f0f6";
constexpr std::string_view INK = "#181b1c";
constexpr std::string_view GREY = "#7d8183";
constexpr std::string_view PALE = "#f3f1f4";
constexpr std::string_view RULE = "#cfcdd2";
constexpr std::string_view FAINT = "#e2dfe4";
constexpr std::string_view LILAC = "#b9a9b5";
constexpr std::string_view MIST = "#e9e3ea";
constexpr std::string_view ROSE = "#f0d6e4";

constexpr std::string_view MONO = "Space Mono";
constexpr std::string_view GROTESQUE = "Bricolage Grotesque";
constexpr std::string_view SERIF = "Newsreader";

// The shot table's columns: French and English labels, width in mm; the first starts at 9 mm.
struct Column {
    std::string_view fr;
    std::string_view en;
    double width;
};
// The widths add up to 7 + 31 + 30 + 24 + 38.5 = 130.5 mm, a sum that TABLE_WIDTH repeats by hand.
// Change one and the other must follow, or the outline no longer meets the last column.
constexpr Column COLUMNS[5] = {{"N°", "No.", 7},
                               {"DESCRIPTION DU PLAN", "SHOT DESCRIPTION", 31},
                               {"PHRASE LUE", "SPOKEN LINE", 30},
                               {"SON · FX", "SOUND · FX", 24},
                               {"CROQUIS", "SKETCH", 38.5}};
constexpr double TABLE_LEFT = 9.0;
constexpr double TABLE_WIDTH = 130.5;

// Gives the left edge of column `k` in millimetres by adding the widths before it: k = 0 gives 9,
// k = 2 gives 9 + 7 + 31 = 47, and k = 5 gives the table's right edge, 139.5. A larger `k` would
// read past the array.
double column_x(std::size_t k) {
    double x = TABLE_LEFT;
    for (std::size_t i = 0; i < k; ++i) x += COLUMNS[i].width;
    return x;
}

const doc::AssetBytes& logo_bytes() {
    // A local static is initialised once, on the first call, so the PNG is copied out of the
    // program a single time and later calls hand out the same shared block.
    static const doc::AssetBytes BYTES = [] {
        const std::span<const std::uint8_t> png = logo_png();
        return std::make_shared<const std::vector<std::uint8_t>>(png.begin(), png.end());
    }();
    return BYTES;
}

}  // namespace carnet_parts

using namespace carnet_parts;

namespace carnet_parts {

// One run of text in a frame of its own, as the notebook writes them.
struct Piece {
    std::string_view text;
    std::string_view family;
    std::string_view style;
    std::string_view colour;
    double size;
    doc::Align align;
};

// Wraps the piece as a span of one run for `runs`. The views are copied into owned strings first,
// so a caller may pass text held in a short-lived buffer, as the shot numbers are.
DocResult<doc::ItemId> piece(Builder& b, std::uint64_t page, const Piece& p, Box box) {
    const Run run{std::string(p.text), std::string(p.family), std::string(p.style), std::string(p.colour), p.size,
                  p.align};
    return b.runs(page, std::span(&run, 1), box);
}

// Sets the same inset on the four sides of a text frame. An id that names no item, or an item that
// holds no text, is passed over silently.
void set_insets(doc::Document& d, doc::ItemId id, double inset) {
    if (doc::Item* item = d.item_mut(id))
        if (doc::TextFrame* tf = item->content.text()) tf->options.inset = {inset, inset, inset, inset};
}

}  // namespace carnet_parts

using namespace carnet_parts;

void Builder::gradient() {
    // `screen_bg` calls this for the cover and again for the back page, so the swatch must be
    // looked up by name first or it would be appended twice.
    if (doc.swatch(GRADIENT_NAME)) return;
    static constexpr std::pair<float, std::string_view> STOPS[] = {
        {0.0f, "#0b0910"}, {0.45f, "#3a0b27"}, {0.8f, "#c31e73"}, {1.0f, "#e6459a"}};
    color::Gradient g;
    g.kind = color::GradientKind::Linear;
    // A stop whose colour text does not parse is left out rather than failing the build; the
    // offsets must stay in ascending order.
    for (const auto& [offset, hex] : STOPS)
        if (auto c = color::Color::from_hex(hex)) g.stops.push_back({offset, *c, 1.0f, 0.5f});
    color::Swatch s;
    s.name = std::string(GRADIENT_NAME);
    s.value = color::SwatchValue::Gradient{std::move(g)};
    s.named = true;
    doc.swatches.push_back(std::move(s));
}

DocStatus Builder::screen_bg(std::uint64_t page, bool back) {
    const auto w = where(page);
    if (!w) return std::unexpected(no_page(page));
    gradient();
    // The position and the spread index are copied out here, so nothing below reads through the
    // page pointer once items have been inserted into the document.
    const double px = w->page->x;
    const double width = doc.settings->pageWidth / PT_PER_MM;
    const double height = doc.settings->pageHeight / PT_PER_MM;
    const std::size_t spread = w->spread;
    // The angle of the page's diagonal in degrees: a page of 148.5 × 210 mm gives about 54.7.
    const double a = std::atan2(height, width) * 180.0 / std::numbers::pi;

    doc::Item bg = doc::Item::new_(doc::ItemId{++doc.nextId}, top_layer(), doc::Shape::Rectangle,
                                   geom::shapes::rectangle({px, 0, px + doc.settings->pageWidth, doc.settings->pageHeight}));
    bg.fill = doc::Fill::of_swatch(std::string(GRADIENT_NAME));
    // The front takes the diagonal's angle negated, the back its supplement negated: with a = 54.7
    // that is -54.7 and -125.3. The two directions mirror each other left to right, so the covers
    // differ while sharing one swatch.
    bg.fill.gradientAngle = back ? -(180.0 - a) : -a;
    QD_TRY(doc.insert_item(doc::SpreadRef::doc(spread), std::move(bg)));

    // The scan lines are strips 0.25 mm high, one per millimetre of page height, gathered as
    // subpaths of a single path. A page 210 mm high thus gets one item with some 210 strips
    // instead of 210 items.
    geom::PathData lines;
    for (double v = 0; v < height; v += 1.0) {
        geom::PathData r = geom::shapes::rectangle(
            {px, v * PT_PER_MM, px + doc.settings->pageWidth, (v + 0.25) * PT_PER_MM});
        lines.subpaths.insert(lines.subpaths.end(), r.subpaths.begin(), r.subpaths.end());
    }
    doc::Item scan = doc::Item::new_(doc::ItemId{++doc.nextId}, top_layer(), doc::Shape::Rectangle, std::move(lines));
    scan.fill = doc::Fill::of_swatch(std::string(doc::SWATCH_PAPER));
    scan.opacity = 0.06f;
    QD_TRY(doc.insert_item(doc::SpreadRef::doc(spread), std::move(scan)));
    return {};
}

DocResult<doc::ItemId> Builder::logo(std::uint64_t page, double x, double y, double size) {
    const auto w = where(page);
    if (!w) return std::unexpected(no_page(page));
    // An asset already bearing the logo's name is reused whatever its bytes are, so the second
    // logo of a notebook adds a frame but no new asset.
    std::optional<doc::AssetId> asset;
    for (const auto& [id, a] : doc.assets)
        if (a->name == LOGO_NAME) {
            asset = id;
            break;
        }
    if (!asset) {
        doc::Asset a;
        a.id = doc::AssetId{++doc.nextId};
        a.name = std::string(LOGO_NAME);
        a.mime = "image/png";
        a.bytes = logo_bytes();
        a.pixels = std::array<std::uint32_t, 2>{512, 512};
        // The id is kept before the asset is moved into the map, because the frame below needs it
        // in both cases, found or new.
        asset = a.id;
        doc.assets[a.id] = std::make_shared<doc::Asset>(std::move(a));
    }
    const double x0 = w->page->x + x * PT_PER_MM, y0 = y * PT_PER_MM, side = size * PT_PER_MM;
    doc::Item item = doc::Item::new_(doc::ItemId{++doc.nextId}, top_layer(), doc::Shape::Rectangle,
                                     geom::shapes::rectangle({x0, y0, x0 + side, y0 + side}));
    item.objectStyle = doc.styles->defaultGraphicFrame;
    doc::Graphic g;
    g.asset = *asset;
    g.size = {512, 512};
    // Image and frame are both square, so one scale fills the frame exactly and no centring offset
    // is needed: a 12 mm logo has a side of about 34 points and a scale of about 0.066.
    const double s = side / 512.0;
    g.xf = geom::Affine(s, 0, 0, s, x0, y0);
    g.autoFit = doc::Fitting::FitProportionally;
    g.fitAlign = 4;
    item.content = std::move(g);
    return doc.insert_item(doc::SpreadRef::doc(w->spread), std::move(item));
}

DocStatus Builder::carnet_folio(std::uint64_t page) {
    const double W = doc.settings->pageWidth / PT_PER_MM, H = doc.settings->pageHeight / PT_PER_MM;
    // Both footer frames start at the same point, but the title's is 12 mm narrower (W - 30
    // against W - 18). Its left-aligned text therefore stops short of the strip where the
    // right-aligned text sits.
    QD_TRY(piece(*this, page, {"\xEE\x80\x80", MONO, "Bold", MAGENTA, 5.5, doc::Align::Right}, {9, H - 7.5, W - 18, 5}));
    QD_TRY(piece(*this, page,
                 {french ? "TITRE DU PROJET · NOM" : "PROJECT TITLE · NAME", MONO, "Regular", RULE, 4.6,
                  doc::Align::Left},
                 {9, H - 7.5, W - 30, 5}));
    return {};
}

// Shares out the existing pages by their number n and adds none. Page 0 is the cover; from four
// pages on, page n - 1 is the back; from five, page 2 is the project page; from six, pages 3 to n
// - 3 are scenes. Pages 1 and n - 2 get nothing unless another role falls on them. With n = 8 the
// scenes are pages 3, 4 and 5, and page 6 stays blank.
DocStatus Builder::carnet() {
    const double W = doc.settings->pageWidth / PT_PER_MM, H = doc.settings->pageHeight / PT_PER_MM;
    std::uint64_t n = 0;
    for (const auto& s : doc.spreads) n += s->pages.size();
    const auto tr = [&](std::string_view en, std::string_view fr) { return french ? fr : en; };
    const auto L = doc::Align::Left;
    const StrokeSpec no_stroke{.colour = {}, .weight = 0.0, .kind = StrokeSpec::Kind::None};

    // The cover.
    QD_TRY(screen_bg(0, false));
    QD_TRY(logo(0, W - 21, 7, 12));
    QD_TRY(piece(*this, 0,
                 {tr("SHOOTING NOTEBOOK · 2026-2027", "CARNET DE TOURNAGE · 2026-2027"), MONO, "Regular", PINK, 5.4, L},
                 {9, 6.5, 100, 5}));
    QD_TRY(piece(*this, 0,
                 {tr("Project title // subtitle", "Titre du projet // sous-titre"), GROTESQUE, "ExtraBold", LIGHT, 16,
                  L},
                 {9, 11, W - 32, 10}));
    // The width of a 16:9 screen 52 mm high, about 92.4 mm; the frame below is centred by halving
    // what is left of the page width.
    const double screen_w = 52.0 * 16.0 / 9.0;
    QD_TRY(image_frame(0, {(W - screen_w) / 2, 26, screen_w, 52}));
    QD_TRY(piece(*this, 0,
                 {tr("Student's name", "Nom de l'étudiant·e"), SERIF, "Italic", LIGHT, 11, doc::Align::Center},
                 {9, 81, W - 18, 9}));
    QD_TRY(bars(0));
    // Shorter documents end with the cover alone. Past this point n is at least 4, so `n - 1`
    // further down cannot wrap around and cannot be the cover.
    if (n < 4) return {};

    // The project page.
    if (n >= 5) {
        QD_TRY(rect_item(2, MAGENTA, no_stroke, {0, 0, W, 3}));
        QD_TRY(piece(*this, 2, {tr("SHOOTING NOTEBOOK", "CARNET DE TOURNAGE"), MONO, "Regular", MAGENTA, 5.2, L},
                     {9, 7.5, W - 18, 5}));
        QD_TRY(piece(*this, 2, {tr("Student's name", "Nom de l'étudiant·e"), GROTESQUE, "ExtraBold", INK, 14, L},
                     {9, 12, W - 18, 9}));
        QD_TRY(piece(*this, 2,
                     {tr("Project title // subtitle", "Titre du projet // sous-titre"), SERIF, "Italic", GREY, 8, L},
                     {9, 20.5, W - 18, 6}));
        // The picture runs from 29 mm down to H - 11, which leaves 3.5 mm before the folio frames
        // that start at H - 7.5.
        QD_LET(picture, image_frame(2, {9, 29, W - 18, H - 40}));
        // Looking up a colour may append a swatch to the document, so both names are settled
        // before a pointer to the item is taken.
        const std::string pale = color(PALE), rule = color(RULE);
        if (doc::Item* item = doc.item_mut(*picture)) {
            item->fill = doc::Fill::of_swatch(pale);
            item->stroke = doc::Stroke::default_();
            item->stroke.swatch = rule;
            item->stroke.weight = 0.5;
        }
        QD_TRY(carnet_folio(2));
    }

    // The scene pages.
    const double r = (H - 29) / 4;
    // The sketch is as wide as 16:9 allows within the row less 2.6 mm, but at most 35.5 mm, which
    // leaves 1.5 mm on both sides of its 38.5 mm column. With rows of 45.25 mm the height would
    // allow 75.8 mm, so the column decides.
    const double s = std::min((r - 2.6) * 16 / 9, 35.5);
    // Written as `page + 3 <= n` so that nothing is subtracted from an unsigned count; the last
    // scene is page n - 3.
    for (std::uint64_t page = 3; n >= 6 && page + 3 <= n; ++page) {
        QD_TRY(rect_item(page, MAGENTA, no_stroke, {0, 0, W, 1.2}));
        QD_TRY(piece(*this, page, {tr("SCENE", "SCÈNE"), MONO, "Bold", MAGENTA, 5.4, L}, {9, 6.2, 14, 5}));
        // Empty text frames such as this one are places for the student to write, with the font
        // and size already set; the dotted line drawn next marks the spot.
        QD_TRY(piece(*this, page, {"", GROTESQUE, "ExtraBold", INK, 9, L}, {20.5, 5.4, 10, 6}));
        QD_TRY(line(page, RULE, true, 21, 11, 29, 11, 0.5));
        QD_TRY(piece(*this, page, {tr("SCENE TITLE", "TITRE DE LA SCÈNE"), MONO, "Bold", MAGENTA, 5.4, L},
                     {32, 6.2, 34, 5}));
        QD_TRY(piece(*this, page, {"", GROTESQUE, "ExtraBold", INK, 8, L}, {66, 5.4, W - 75, 6}));
        QD_TRY(line(page, RULE, true, 66, 11, W - 9, 11, 0.5));
        QD_TRY(rect_item(page, INK, no_stroke, {TABLE_LEFT, 15, TABLE_WIDTH, 5}));
        for (std::size_t k = 0; k < 5; ++k) {
            QD_LET(label, piece(*this, page, {french ? COLUMNS[k].fr : COLUMNS[k].en, MONO, "Bold", LIGHT, 4.6, L},
                                {column_x(k) + 1.2, 15.6, COLUMNS[k].width - 1.5, 4.4}));
            // The number column leaves its label a frame just 5.5 mm wide, so the inset is removed
            // to give the text the full width.
            set_insets(doc, *label, 0);
        }
        // The outline has no fill, since it goes in after the header band and encloses it: from 15
        // mm down to H - 9, band and body together.
        QD_TRY(rect_item(page, std::nullopt, {std::string(INK), 0.6, StrokeSpec::Kind::Solid},
                         {TABLE_LEFT, 15, TABLE_WIDTH, H - 24}));
        // Only the four inner boundaries are drawn; the outline already supplies the outer edges.
        for (std::size_t k = 1; k <= 4; ++k) QD_TRY(line(page, RULE, false, column_x(k), 20, column_x(k), H - 9, 0.4));
        for (int i = 0; i < 4; ++i) {
            const double z = 20 + i * r;
            // The first row needs no line above it because the header band ends there.
            if (i >= 1) QD_TRY(line(page, RULE, false, TABLE_LEFT, z, TABLE_LEFT + TABLE_WIDTH, z, 0.4));
            // A one-character string built from the row index, which works for up to nine rows.
            const char digit[2] = {static_cast<char>('1' + i), 0};
            QD_LET(number, piece(*this, page, {digit, GROTESQUE, "ExtraBold", MAGENTA, 10, doc::Align::Center},
                                 {9, z + r / 2 - 3.2, 7, 6.5}));
            set_insets(doc, *number, 0);
            // Writing guides at the quarter heights of the three text columns, nine per row. In
            // the first row, with rows of 45.25 mm, they lie at about 31.3, 42.6 and 53.9 mm.
            for (const double f : {0.25, 0.5, 0.75})
                for (std::size_t k = 1; k <= 3; ++k)
                    QD_TRY(line(page, FAINT, true, column_x(k) + 1.5, z + f * r, column_x(k) + COLUMNS[k].width - 1.5,
                                z + f * r, 0.3));
            for (std::size_t k = 1; k <= 3; ++k) {
                QD_LET(field, piece(*this, page, {"", SERIF, "Regular", INK, 6.5, L},
                                    {column_x(k) + 1, z + 0.6, COLUMNS[k].width - 2, r - 1.2}));
                set_insets(doc, *field, 0.4);
            }
            // Centres the sketch in its cell: a 35.5 mm frame starts at 101 + 1.5 = 102.5 mm, and
            // half the spare row height goes above it.
            QD_LET(sketch, image_frame(page, {column_x(4) + (COLUMNS[4].width - s) / 2, z + (r - s * 9 / 16) / 2, s,
                                              s * 9 / 16}));
            const std::string grey = color(GREY);
            if (doc::Item* item = doc.item_mut(*sketch)) {
                item->stroke = doc::Stroke::default_();
                item->stroke.swatch = grey;
                item->stroke.weight = 0.5;
            }
        }
        QD_TRY(carnet_folio(page));
    }

    // The back page.
    const std::uint64_t last = n - 1;
    QD_TRY(screen_bg(last, true));
    QD_TRY(piece(*this, last,
                 {tr("What is my video about?", "De quoi parle ma vidéo ?"), GROTESQUE, "ExtraBold", LIGHT, 13, L},
                 {9, 7.5, W - 18, 8}));
    QD_TRY(piece(*this, last,
                 {tr("In a few lines: who, what, where, what is at stake.",
                     "En quelques lignes : qui, quoi, où, quel enjeu."),
                  SERIF, "Italic", ROSE, 7.5, L},
                 {9, 15.5, W - 18, 6}));
    // The writing panel ends at H - 20. The rules and the text frame that follow are inset 3 mm
    // from its sides and stop by H - 22, so changing this box means changing them as well.
    QD_LET(box, rect_item(last, LIGHT, no_stroke, {9, 23, W - 18, H - 43}));
    if (doc::Item* item = doc.item_mut(*box)) {
        item->opacity = 0.94f;
        for (auto& c : item->corners.corners) c = {geom::corners::CornerShape::rounded, 1.2 * PT_PER_MM};
    }
    // Rules every 6 mm from 29.5 mm; on a page 210 mm high that makes 27 of them, the last at
    // 185.5 mm.
    for (double y = 29.5; y < H - 22; y += 6) QD_TRY(line(last, LILAC, true, 12, y, W - 12, y, 0.35));
    QD_LET(pitch, piece(*this, last, {"", SERIF, "Regular", INK, 9, L}, {12, 25, W - 24, H - 47}));
    if (doc::Item* item = doc.item_mut(*pitch))
        if (doc::TextFrame* tf = item->content.text()) tf->options.verticalJustification = doc::VerticalJustification::Top;
    QD_TRY(piece(*this, last, {"OSTREVAL · SARVELON", MONO, "Regular", MIST, 4.6, L}, {9, H - 15, 100, 5}));
    QD_TRY(logo(last, W - 19, H - 19, 10));
    QD_TRY(bars(last));
    return {};
}

}  // namespace brivane::engine::quendrel
