// `build` and the layouts of the report, booklet, zine, portfolio and poster templates.

#include <algorithm>
#include <cmath>
#include <numeric>

#include <fmt/format.h>

#include "doc/language.h"
#include "doc/story.h"
#include "engine/quendrel/builder.h"
#include "engine/quendrel/try.h"

namespace brivane::engine::quendrel {

namespace layout_parts {

// English and French sample texts of the layouts.
struct Texts {
    std::string_view image_caption;
    std::string_view report_title;
    std::string_view report_author;
    std::string_view booklet_title;
    std::string_view booklet_author;
    std::string_view colophon;
    std::string_view back_cover;
    std::string_view zine_cover;
    std::string_view zine_colophon;
    std::string_view portfolio_author;
    std::string_view work_caption;
    std::string_view poster_title;
    std::string_view poster_details;
};

// Both tables fill `Texts` by position, so a new field needs its string at the same place in `EN`
// and `FR`. As all fields have one type, two swapped strings would still compile and just show up
// in the wrong frame.
constexpr Texts EN{"Image caption",
                   "Report title",
                   "First Name Last Name — Course, 2026–2027",
                   "Book title",
                   "First Name Last Name",
                   "Colophon — Ostreval, 2026.\nLaid out with Quendrel.",
                   "Back cover: a few lines of presentation.",
                   "ZINE\nn° 1",
                   "Printed at the Ostreval",
                   "First Name Last Name · 2026",
                   "Title of the work, year, medium, dimensions",
                   "EVENT TITLE",
                   "Date · venue · times"};
constexpr Texts FR{"Légende de l'image",
                   "Titre du dossier",
                   "Nom Prénom — Cours, année 2026–2027",
                   "Titre du livre",
                   "Nom Prénom",
                   "Colophon — Ostreval, 2026.\nMise en page avec Quendrel.",
                   "Quatrième de couverture : quelques lignes de présentation.",
                   "ZINE\nn° 1",
                   "Imprimé aux Ostreval",
                   "Nom Prénom · 2026",
                   "Titre de l'œuvre, année, technique, dimensions",
                   "TITRE DE L'ÉVÉNEMENT",
                   "Date · lieu · horaires"};

// The value, or the fallback when absent or not finite, clamped to [lo, hi].
double clamped(std::optional<double> v, double fallback, double lo, double hi) {
    // The finite test comes first because NaN passes through `std::clamp` unchanged. An infinite
    // value gives the fallback, not the nearer bound, and the fallback is itself clamped.
    return std::clamp(v && std::isfinite(*v) ? *v : fallback, lo, hi);
}

// Centres the paragraphs `first` … `last` (inclusive, clamped to the story).
void centre(doc::Document& d, doc::StoryId story, std::size_t first, std::size_t last) {
    doc::Story* s = d.story_mut(story);
    if (!s) return;
    const std::vector<doc::ByteRange> ranges = s->para_ranges();
    // Also covers a story without paragraphs, so the `size() - 1` below cannot wrap.
    if (first >= ranges.size()) return;
    last = std::min(last, ranges.size() - 1);
    // Both offsets are paragraph starts. For a single paragraph they are equal, so this relies on
    // `format_paras` taking in the whole paragraph at an offset.
    s->format_paras(ranges[first].start, ranges[last].start,
                    [](doc::ParaFormat& p) { p.para.mut().align = doc::Align::Center; });
}

// Every character of the story gets `change`.
template <class F>
void every_char(doc::Document& d, doc::StoryId story, F&& change) {
    const doc::Story* s = d.story(story);
    if (!s) return;
    // The length is read through the const story before `story_mut` is called, and `s` is not used
    // after that.
    const std::size_t end = s->text.size();
    d.story_mut(story)->format_chars(0, end, [&](doc::CharFormat& c) { change(c.over.mut()); });
}

}  // namespace layout_parts

using namespace layout_parts;

std::pair<doc::NewDocument, bool> new_document(const cmd::quendrel::Template& tpl,
                                               const cmd::quendrel::TemplateOptions& o) {
    // Any non-empty language selects French; the string itself is not compared. The flag is
    // returned too, so that `build` can hand it to the builder.
    const bool french = !o.lang.empty();
    doc::NewDocument nd;
    nd.name = std::string(french ? cmd::quendrel::french_title(tpl.key) : tpl.name);
    using namespace cmd::quendrel;
    // Limits and template sizes are in millimetres, so clamping comes before the conversion to
    // points.
    nd.width = clamped(o.width, tpl.width, TEMPLATE_SIZE_LEAST, TEMPLATE_SIZE_MOST) * PT_PER_MM;
    nd.height = clamped(o.height, tpl.height, TEMPLATE_SIZE_LEAST, TEMPLATE_SIZE_MOST) * PT_PER_MM;
    // At least one page is kept even when 0 is asked for. The layouts count on it: they
    // dereference the margin box of page 0 without a test.
    nd.pages = std::clamp<std::uint64_t>(o.pages.value_or(tpl.pages), 1, TEMPLATE_PAGES_MOST);
    nd.facingPages = o.facing.value_or(tpl.facing);
    std::array<double, 4> m{};
    // Each side is clamped on its own: one NaN among the given margins takes the template's value
    // for that side only, while absent margins take all four from the template.
    for (std::size_t i = 0; i < 4; ++i)
        m[i] = clamped(o.margins ? std::optional((*o.margins)[i]) : std::nullopt, tpl.margins[i], 0, TEMPLATE_MARGIN_MOST) * PT_PER_MM;
    nd.margins = doc::Margins{m[0], m[1], m[2], m[3]};
    const double bleed = clamped(o.bleed, tpl.bleed, 0, TEMPLATE_BLEED_MOST) * PT_PER_MM;
    nd.bleed = {bleed, bleed, bleed, bleed};
    nd.slug = {};
    nd.gutter = 12.0;
    nd.startNumber = 1;
    nd.columns = 1;
    nd.primaryTextFrame = false;
    nd.intent = doc::Intent::Print;
    nd.units = geom::Unit::millimeters;
    if (french) nd.language = std::string(doc::FRENCH_FRANCE);
    return {std::move(nd), french};
}

// The builder works on `d` itself, so returning `d` returns all that was placed. Styles come first
// because the layouts refer to them through `names`. An unknown key is an error, raised before any
// document is made.
DocResult<doc::Document> build(std::string_view key, const cmd::quendrel::TemplateOptions& options) {
    const cmd::quendrel::Template* tpl = cmd::quendrel::template_(key);
    if (!tpl) return std::unexpected(doc::DocError::message("unknown template `{}`", {std::string(key)}));
    auto [nd, french] = new_document(*tpl, options);
    doc::Document d = doc::Document::new_(nd);
    Builder b(d, french);
    b.styles(key);
    if (tpl->folio) {
        QD_TRY(b.folios());
        // Folios stay off the cover: page index 0 loses its parent again, while the other pages
        // are left as they are.
        const std::uint64_t cover[] = {0};
        QD_TRY(d.apply_parent(cover, std::nullopt));
    } else {
        // Without folios no page keeps a parent; for three pages the list is 0, 1, 2.
        std::vector<std::uint64_t> all(page_count(d));
        std::iota(all.begin(), all.end(), std::uint64_t{0});
        QD_TRY(d.apply_parent(all, std::nullopt));
    }
    // With the layout switched off, the document still has its pages, styles and parents set up,
    // but none of the sample frames.
    if (options.layout) {
        if (key == "carnet") QD_TRY(b.carnet());
        else if (key == "dossier") QD_TRY(b.dossier());
        else if (key == "livret") QD_TRY(b.livret());
        else if (key == "zine") QD_TRY(b.zine());
        else if (key == "portfolio") QD_TRY(b.portfolio());
        else if (key == "affiche") QD_TRY(b.affiche());
    }
    return d;
}

// A body frame on the page, remembered for threading.
#define QD_BODY(page, box)                                          \
    do {                                                            \
        QD_LET(qd_body, text((page), "", (box), names[Body]));      \
        bodies.push_back(qd_body->first);                           \
    } while (0)

DocStatus Builder::dossier() {
    const Texts& t = french ? FR : EN;
    const std::uint64_t n = page_count(doc);
    const Box m = *margin_box(doc.spreads, 0);
    QD_TRY(image_frame(0, {m.x, m.y, m.w, 0.62 * m.h}));
    QD_LET(title, text(0, fmt::format("{}\n{}", t.report_title, t.report_author),
                       {m.x, m.y + 0.68 * m.h, m.w, 0.32 * m.h}, names[Title]));
    // Title and author share one frame and story, so the second style is applied afterwards
    // through the story id.
    style_para(title->second, names[Subtitle]);
    for (std::uint64_t i = 1; i < n; ++i) {
        const Box p = *margin_box(doc.spreads, i);
        // Pages 1, 4, 7 and so on open with an image; the two pages after each are plain body
        // text.
        if (i % 3 == 1) {
            QD_TRY(image_frame(i, {p.x, p.y, p.w, 0.38 * p.h}));
            QD_TRY(text(i, t.image_caption, {p.x, p.y + 0.39 * p.h, p.w, 8}, names[Caption]));
            // The 10 points hold the 8-point caption frame and a 2-point gap, and are taken off
            // the height so the body ends at the bottom margin. For a box 700 high: image 0 to
            // 266, caption 273 to 281, body 283 to 700.
            QD_BODY(i, (Box{p.x, p.y + 0.39 * p.h + 10, p.w, 0.61 * p.h - 10}));
        } else {
            QD_BODY(i, p);
        }
    }
    // Threading waits until the loop has collected the body frames, which stand in `bodies` in
    // page order.
    return thread_bodies();
}

DocStatus Builder::livret() {
    const Texts& t = french ? FR : EN;
    const std::uint64_t n = page_count(doc);
    QD_TRY(cover_image());
    const Box m = *margin_box(doc.spreads, 0);
    QD_LET(title, text(0, fmt::format("{}\n{}", t.booklet_title, t.booklet_author),
                       {m.x, m.y + 0.72 * m.h, m.w, 0.28 * m.h}, names[Title]));
    style_para(title->second, names[Subtitle]);
    white_title(title->second);
    if (n > 2) {
        const Box p = *margin_box(doc.spreads, 1);
        QD_TRY(text(1, t.colophon, {p.x, p.y + 0.8 * p.h, p.w, 0.2 * p.h}, names[Caption]));
    }
    const std::uint64_t first = n == 3 ? 1 : (n > 3 ? 2 : 1);
    // Eight pages give 2 to 6, between the colophon page and the back cover on 7; two pages give
    // just page 1. A single page gives `first` 1 and `last` 0, so the loop does not run.
    const std::uint64_t last = n > 3 ? n - 2 : (n == 3 ? 2 : n - 1);  // inclusive; below `first` for none
    for (std::uint64_t page = first, k = 0; page <= last && page < n; ++page, ++k) {
        const Box p = *margin_box(doc.spreads, page);
        // `k` counts from the first inner page, not from the cover, so the third page of each four
        // is an image page: with twelve pages, 4 and 8.
        if (k % 4 == 2) {
            QD_TRY(image_frame(page, {p.x, p.y, p.w, 0.85 * p.h}));
            QD_TRY(text(page, t.image_caption, {p.x, p.y + 0.87 * p.h, p.w, 0.13 * p.h}, names[Caption]));
        } else {
            QD_BODY(page, p);
        }
    }
    QD_TRY(thread_bodies());
    if (n > 3) {
        const Box p = *margin_box(doc.spreads, n - 1);
        // Placed with `text` rather than `QD_BODY`, so this frame has the body style but stays out
        // of the thread.
        QD_LET(back, text(n - 1, t.back_cover, {p.x, p.y + 0.4 * p.h, p.w, 0.2 * p.h}, names[Body]));
        centre(doc, back->second, 0, 0);
    }
    return {};
}

DocStatus Builder::zine() {
    const Texts& t = french ? FR : EN;
    const std::uint64_t n = page_count(doc);
    QD_TRY(cover_image());
    const Box m = *margin_box(doc.spreads, 0);
    QD_LET(cover, text(0, t.zine_cover, {m.x, m.y, m.w, 0.35 * m.h}, names[Title]));
    style_para(cover->second, names[Subtitle]);
    white_title(cover->second);
    // `page + 1 < n` leaves the last page for the colophon. With six pages, 1 and 3 get full-bleed
    // images, 2 and 4 body text, and 5 the colophon.
    for (std::uint64_t page = 1; page + 1 < n; ++page) {
        if ((page - 1) % 2 == 0) {
            QD_TRY(full_bleed_image(page));
        } else {
            QD_BODY(page, *margin_box(doc.spreads, page));
        }
    }
    QD_TRY(thread_bodies());
    // A one-page zine has no colophon, as its last page is the cover.
    if (n >= 2) {
        const Box p = *margin_box(doc.spreads, n - 1);
        QD_LET(colophon, text(n - 1, t.zine_colophon, {p.x, p.y + 0.75 * p.h, p.w, 0.25 * p.h}, names[Caption]));
        centre(doc, colophon->second, 0, 0);
    }
    return {};
}

DocStatus Builder::portfolio() {
    const Texts& t = french ? FR : EN;
    const std::uint64_t n = page_count(doc);
    const Box m = *margin_box(doc.spreads, 0);
    QD_LET(title, text(0, fmt::format("Portfolio\n{}", t.portfolio_author), {m.x, m.y + 0.4 * m.h, m.w, 0.3 * m.h},
                       names[Title]));
    style_para(title->second, names[Subtitle]);
    // `SIZE_MAX` stands for "to the last paragraph": `centre` clamps it to the story, so title and
    // author are both centred.
    centre(doc, title->second, 0, SIZE_MAX);
    for (std::uint64_t page = 1; page < n; ++page) {
        const Box p = *margin_box(doc.spreads, page);
        // The image takes 88% of the height and the caption the last 10%, leaving a 2% gap. No
        // body frames are made, so nothing is threaded.
        QD_TRY(image_frame(page, {p.x, p.y, p.w, 0.88 * p.h}));
        QD_TRY(text(page, t.work_caption, {p.x, p.y + 0.9 * p.h, p.w, 0.1 * p.h}, names[Caption]));
    }
    return {};
}

// Only page 0 is filled, whatever page count the options ask for.
DocStatus Builder::affiche() {
    const Texts& t = french ? FR : EN;
    const Box m = *margin_box(doc.spreads, 0);
    QD_TRY(image_frame(0, {m.x, m.y, m.w, 0.66 * m.h}));
    QD_LET(title, text(0, t.poster_title, {m.x, m.y + 0.69 * m.h, m.w, 0.2 * m.h}, names[Title]));
    // The size is set as a character override on this text, leaving the Title style itself alone.
    // The leading is set along with it, to 2 points more than the size.
    every_char(doc, title->second, [](doc::CharAttrs& a) {
        a.size = 54.0;
        a.leading = doc::Leading::points(56.0);
    });
    QD_LET(details, text(0, t.poster_details, {m.x, m.y + 0.9 * m.h, m.w, 0.1 * m.h}, names[Subtitle]));
    every_char(doc, details->second, [](doc::CharAttrs& a) { a.size = 16.0; });
    return {};
}

#undef QD_BODY

}  // namespace brivane::engine::quendrel
