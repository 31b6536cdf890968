#pragma once
// The starter-template builder: the template styles and swatches every template document gets,
// the page-number folios, the small helpers with which the layouts place frames, text, lines and
// rectangles, the layouts themselves, and `build`, which makes a whole new document from a
// template key.
//
// Geometry handed to the helpers is in millimetres from the top-left corner of a page, which is
// addressed by its index over all document spreads. A helper that names a missing page fails
// with "no page {}" (the one-based number) and changes nothing.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/attrs/para_enums.h"
#include "doc/document.h"
#include "doc/new_document.h"
#include "engine/cmd/quendrel.h"

namespace brivane::engine::quendrel {

using doc::DocResult;
using doc::DocStatus;

// "no page {}" for the page at index `page` (named by its one-based number), with its template.
doc::DocError no_page(std::uint64_t page);

// Points per millimetre.
inline constexpr double PT_PER_MM = 72.0 / 25.4;

// The template style roles, in the order of the name sets.
enum Role : std::size_t { Title, Subtitle, Heading1, Heading2, Body, Caption, Folio };
using StyleNames = std::array<std::string, 7>;
// "Title" … "Folio", or the French set "Titre" … "Folio".
const StyleNames& style_names(bool french);

// One piece of formatted text for `Builder::runs`.
struct Run {
    std::string text;
    std::string fontFamily;
    std::string fontStyle;
    std::string colour;  // "#rrggbb"
    double size = 0.0;   // points
    doc::Align align = doc::Align::Left;
};

// The outline asked of `Builder::rect_item`.
struct StrokeSpec {
    enum class Kind { Solid, Dotted, None };
    std::string colour;
    double weight = 1.0;  // points
    Kind kind = Kind::Solid;
};

// x, y, width, height in millimetres.
struct Box {
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;
};

// The state of one build over a document that nothing else sees yet.
class Builder {
public:
    doc::Document& doc;
    StyleNames names;
    bool french = false;
    std::vector<doc::ItemId> bodies;  // the body frames made so far, in page order

    Builder(doc::Document& document, bool french_texts);

    // The two text-colour swatches and the seven paragraph styles (body size 9 pt for "carnet",
    // 10.5 otherwise); a style whose name is taken is left as it is.
    void styles(std::optional<std::string_view> key);
    // The swatch name of a hexadecimal colour ("#181b1c" → "#181B1C"), appending the swatch when
    // the document has none of that name and the text parses.
    std::string color(std::string_view hex);
    // The folio frames on the first parent spread; nothing without one.
    [[nodiscard]] DocStatus folios();
    // Gives the story's second paragraph a fresh format in style `name`; nothing with fewer.
    void style_para(doc::StoryId story, std::string_view name);
    [[nodiscard]] DocResult<std::pair<doc::ItemId, doc::StoryId>> text(std::uint64_t page, std::string_view text,
                                                                       Box box, std::string_view style);
    [[nodiscard]] DocResult<doc::ItemId> runs(std::uint64_t page, std::span<const Run> runs, Box box);
    // All the story's text painted "[Paper]".
    void white_title(doc::StoryId story);
    [[nodiscard]] DocResult<doc::ItemId> line(std::uint64_t page, std::string_view colour, bool dotted, double x1,
                                              double y1, double x2, double y2, double weight);
    [[nodiscard]] DocResult<doc::ItemId> rect_item(std::uint64_t page, std::optional<std::string_view> fill,
                                                   const StrokeSpec& stroke, Box box);
    // The seven colour bars at the foot of a page.
    [[nodiscard]] DocStatus bars(std::uint64_t page);
    // A page's margin box in millimetres relative to the page; none for a missing page.
    static std::optional<Box> margin_box(const doc::SpreadList& spreads, std::uint64_t page);
    // The sample body text, heading and two paragraphs, into a text frame; anything else is left.
    void fill_body(doc::ItemId frame);
    [[nodiscard]] DocResult<doc::ItemId> image_frame(std::uint64_t page, Box box);
    [[nodiscard]] DocResult<doc::ItemId> image_frame_at(std::size_t spread, const geom::Rect& rect);
    // An empty graphic frame over the page and its bleed (not over the spine of facing pages).
    [[nodiscard]] DocResult<doc::ItemId> full_bleed_image(std::uint64_t page);
    // The dark full-bleed frame of page 0.
    [[nodiscard]] DocStatus cover_image();

    // The layouts (layouts.cpp, carnet.cpp): each lays out the whole document.
    [[nodiscard]] DocStatus dossier();
    [[nodiscard]] DocStatus livret();
    [[nodiscard]] DocStatus zine();
    [[nodiscard]] DocStatus portfolio();
    [[nodiscard]] DocStatus affiche();
    [[nodiscard]] DocStatus carnet();
    [[nodiscard]] DocStatus carnet_folio(std::uint64_t page);
    [[nodiscard]] DocStatus screen_bg(std::uint64_t page, bool back);
    // The "Carnet — écran" gradient swatch, appended once.
    void gradient();
    // The logo in a square frame; every logo of the document shares one asset.
    [[nodiscard]] DocResult<doc::ItemId> logo(std::uint64_t page, double x, double y, double size);

    // Fills the first body frame and threads them all, in page order.
    [[nodiscard]] DocStatus thread_bodies();

    // Where a page lies: its spread's index and the page itself; none for a missing page.
    struct Where {
        std::size_t spread = 0;
        const doc::Page* page = nullptr;
    };
    std::optional<Where> where(std::uint64_t page) const;
    // The layer new items go on: the topmost, or none.
    doc::LayerId top_layer() const;

private:
    DocResult<Where> page_or_error(std::uint64_t page) const;
    DocResult<doc::ItemId> put(std::size_t spread, doc::Item item);
};

// The number of pages over all document spreads.
std::uint64_t page_count(const doc::Document& d);

// Resolves the options against the template: the new document's settings (title, sizes in points,
// clamps) and whether the build is French.
std::pair<doc::NewDocument, bool> new_document(const cmd::quendrel::Template& tpl,
                                               const cmd::quendrel::TemplateOptions& options);
// A new document from the template `key`; "unknown template `{}`" for another key.
DocResult<doc::Document> build(std::string_view key, const cmd::quendrel::TemplateOptions& options);

// For documents converted from older projects: the template styles (body 10.5 pt) and the folios.
[[nodiscard]] DocStatus add_folios(doc::Document& document, bool french);
// The template styles; gives the seven names of the chosen set.
StyleNames ensure_styles(doc::Document& document, bool french);

// The light logo of the shooting notebook, a 512 × 512 RGBA PNG compiled into the program.
std::span<const std::uint8_t> logo_png();
inline constexpr std::string_view LOGO_NAME = "logo-carnet-clair.png";
inline constexpr std::string_view GRADIENT_NAME = "Carnet — écran";

}  // namespace brivane::engine::quendrel
