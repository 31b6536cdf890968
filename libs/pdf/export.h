#pragma once
// The PDF exporter: the PDF pages an export writes (`Sheet`, from `sheets`), the state every
// drawing step shares (`Exporter`: the document, the options, the writer's document and its
// caches, the notices and the structure entries collected while drawing), and the painting of
// the document's appearance vocabulary: swatch names into PDF colours, fills into paints,
// strokes into drawing operations, path elements into the writer's paths.
//
// Drawing reports no errors: a missing swatch, a tint cycle or a path the writer refuses draws
// nothing. Only `sheets` and `check_placed_versions` fail, with a `PdfError`.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "doc/ids.h"
#include "geom/bezier.h"
#include "geom/primitives.h"
#include "pdf/options.h"
#include "pdf/writer/paint.h"
#include "pdf/writer/structure.h"
#include "pdf/writer/surface.h"

namespace brivane::color {
struct Color;
}
namespace brivane::compose {
class Cache;
struct ComposedStory;
struct FrameText;
namespace shape {
struct PlacedGlyph;
struct RunStyle;
}  // namespace shape
}  // namespace brivane::compose
namespace brivane::fonts {
class FontFace;
}
namespace brivane::doc {
struct Document;
struct Fill;
struct Item;
struct StrokeType;
struct Graphic;
struct Spread;
struct Story;
}  // namespace brivane::doc
namespace brivane::pdf::writer {
class PlacedPdf;
class Placements;
}  // namespace brivane::pdf::writer

namespace brivane::pdf {

// One PDF page to write. Coordinates are points in the sheet's spread: origin at the top of the
// spread's pages, x to the right, y down.
struct Sheet {
    std::string label;       // the page's name, or a spread's page names joined with "–"
    std::size_t spread = 0;  // index into the document's spreads
    geom::Rect trim;
    geom::Rect bleed_box;  // trim grown by the applied bleed
    geom::Rect media_box;  // the bleed box, or the trim grown by the mark margin when a mark is on
    bool operator==(const Sheet&) const = default;
};

// The PDF pages of an export, in order. Fails with NothingToExport for an empty page list or a
// document without pages, and with PageMissing for the first listed index beyond the document
// (the whole list is checked before anything else).
std::expected<std::vector<Sheet>, PdfError> sheets(const doc::Document& document, const PdfOptions& options);
// The spread of every sheet, in order; empty when `sheets` fails.
std::vector<std::size_t> sheet_spreads(const doc::Document& document, const PdfOptions& options);

// Where the k-th `mark` character (a mark of the composition, doc/story.h) stands in `text`;
// none past the last.
std::optional<std::size_t> nth_mark(std::string_view text, char32_t mark, std::size_t k);

// The language tag most of the document's text is set in (its stories' runs), else that of
// [Basic Paragraph]; empty when neither names a known language. The PDF's /Lang.
std::string text_language(const doc::Document& document);

// A finished node of the structure tree (a Figure with its alternative text and the marked
// content it holds); the tag pass puts it under the root unchanged.
struct StructNode {
    std::string role;
    std::optional<std::string> alt;
    std::vector<writer::MarkedId> kids;
    bool operator==(const StructNode&) const = default;
};

// One entry of the structure tree in drawing order: the paragraphs of a story (placed where its
// first frame was drawn), or a finished node.
struct TagEntry {
    std::variant<doc::StoryId, StructNode> value;

    static TagEntry Story(doc::StoryId id) { return {id}; }
    static TagEntry Node(StructNode node) { return {std::move(node)}; }
    bool operator==(const TagEntry&) const = default;
};

// The device colour of a colour value: every component clamped to 0..1, times 255, rounded half
// away from zero (NaN gives 0). CMYK becomes its display RGB when `to_rgb` (PDF/A-2b); RGB stays
// RGB and gray stays gray (as 1 − k).
writer::DeviceColor regular(const color::Color& colour, bool to_rgb);

// The writer's path of the elements (narrowed to single precision); none for fewer than two
// elements or bounds that are not finite.
std::optional<writer::Path> to_path(const geom::BezPath& elements);

// The dash of a stroke kind at a weight: dashed when an entry is above 0 (negatives as 0, an odd
// count written twice); dotted: round dots two weights apart. None for every other kind.
std::optional<writer::Dash> dash_of(const doc::StrokeType& kind, double weight);

// One shown child of a group with the transform it is drawn under (its parent transform): the
// group's own transform, `parent` × the group's `xf`. Every member in order, or for a group with
// states only the member at `activeState` (none when that index is out of range).
struct ShownChild {
    const doc::Item* item;
    geom::Affine transform;
};
std::vector<ShownChild> shown_children(const doc::Item& group, const geom::Affine& parent);

// The resolution at which a placed PDF page that PDF/A-2b cannot take as it is becomes an image.
inline constexpr int PAGE_IMAGE_PPI = 300;

// The state of one export run.
class Exporter {
    // Shared with the copies drawing pages ahead, which only read them.
    std::unordered_map<const doc::Story*, std::shared_ptr<const std::string>> flat_texts_;

public:
    // For an export of `document` with `options` into `pdf`.
    Exporter(std::shared_ptr<const doc::Document> document, const compose::Cache& cache,
             std::shared_ptr<const PdfOptions> options, writer::Document& pdf);
    ~Exporter();
    Exporter& operator=(const Exporter&) = delete;

    // A copy for drawing pages ahead on another thread (see `writer::Speculation`): the caches as
    // they are now; what the copy adds to them stays its own.
    std::unique_ptr<Exporter> fork() const;

    // Records a notice unless an equal one is already there: the list keeps the order in which
    // each distinct notice was first raised.
    void warn(std::string text);
    void warn(std::string_view text) { warn(std::string(text)); }
    void warn(const char* text) { warn(std::string(text)); }
    // The same, its template and values kept for the report (shared with the forks, which may
    // raise it first).
    void warn(Warning warning);
    // The templates of the warnings among `texts`, the file writer's too.
    std::vector<Warning> templates_for(const std::vector<std::string>& texts) const;

    // Fails with "a placed PDF is newer than the {version} this export writes ({files}): save it
    // as {version} or older and place it again" when a placed PDF is newer than the export.
    [[nodiscard]] std::expected<void, PdfError> check_placed_versions() const;

    // The PDF colour of a swatch at a tint, or none when it draws nothing.
    std::optional<writer::PdfColor> swatch_color(std::string_view name, float tint) const;
    // The paint of an item's fill over `bounds` (item coordinates), or none.
    std::optional<writer::Paint> fill_paint(const doc::Fill& fill, const geom::Rect& bounds) const;
    // Fills the rectangle (x0, y0, x1, y1) with the colour; leaves no fill or stroke set.
    void fill_rect(writer::Surface& surface, const geom::Rect& rect, const writer::PdfColor& colour) const;
    // Strokes the item's outline, given as path elements (item coordinates) and as the path
    // built from them: gap colour, decorated types, dashes, alignment clips, arrowheads.
    void stroke(writer::Surface& surface, const doc::Item& item, const geom::BezPath& elements,
                const writer::Path& path) const;

    // Composed text (text.cpp). Everything is in the frame's text space, y down.
    //
    // Draws one frame's share of a composed story: decorations, table cells and rules, the
    // lines in runs of glyphs, underlines and strike-throughs, placed notes. `text` is the text
    // the story was composed from. When `story` is set (a tagged export) the body text goes into
    // spans filed in `paragraph_tags` and everything else is an artifact; `story` is back to its
    // value on entry when this returns.
    void frame_text(writer::Surface& surface, const compose::ComposedStory& composed, const compose::FrameText& frame,
                    std::string_view text);
    // The text of `story` in one piece, made once per story for the whole export.
    std::string_view flat_text(const doc::Story& story);
    // A one-line label in "Source Sans 3" "Regular", the first glyph's origin at (x, y) on the
    // baseline, `size` points, filled with `colour`. A face that cannot be embedded draws nothing.
    void plain_text(writer::Surface& surface, std::string_view text, const writer::PdfColor& colour, double x, double y,
                    double size);
    // One run (glyphs of one line sharing face, style, scales and baseline shift) of a line that
    // starts at story offset `line_start`, whose generated clusters' texts are `texts`, as a
    // tagged span when `story` is set.
    void tagged_run(writer::Surface& surface, std::span<const compose::shape::RunStyle> styles,
                    std::span<const compose::shape::PlacedGlyph> glyphs, std::span<const std::string> texts,
                    double baseline, std::size_t line_start, std::string_view text);
    void run(writer::Surface& surface, std::span<const compose::shape::RunStyle> styles,
             std::span<const compose::shape::PlacedGlyph> glyphs, std::span<const std::string> texts, double baseline,
             std::size_t line_start, std::string_view text);
    // A run as filled and stroked outlines under `transform` (the run's own, see `run`).
    void outline_run(writer::Surface& surface, std::span<const compose::shape::PlacedGlyph> glyphs,
                     const geom::Affine& transform, const std::optional<writer::PdfColor>& fill,
                     const std::optional<writer::PdfColor>& stroke, double font_size, double stroke_width);
    // The embedded font of a face, made once per export; none when it cannot be embedded (a
    // restricted licence, or a face the writer refuses). The face must outlive the export.
    std::optional<writer::Font> font(const fonts::FontFace& face);

    // Face id to its font; an empty entry records a refused face.
    std::unordered_map<std::uint32_t, std::optional<writer::Font>> fonts;
    // What `run` reads a run into, kept from run to run.
    struct RunScratch {
        std::string text;
        std::vector<writer::GlyphRecord> records;
    } run_scratch;
    // Face id to its reverse character map (glyph to the lowest character mapping to it).
    std::unordered_map<std::uint32_t, std::shared_ptr<const std::unordered_map<std::uint32_t, char32_t>>> glyph_chars;
    // Draws a placed graphic (raster image, SVG drawing, page of a placed PDF, or the stand-in
    // of a video or sound) under its content transform, filling (0, 0)–(size) of its own space.
    // A missing asset draws nothing; a file that cannot be used draws nothing and adds a notice.
    void graphic(writer::Surface& surface, const doc::Graphic& graphic);

    // Page items (export_spread.cpp). Geometry is in spread coordinates, y down.
    //
    // Draws the sheet's spread: the layers from the last listed to the first, each with the
    // parent items shown on the spread's pages and then the spread's own items. An index beyond
    // the spread list draws nothing.
    void spread(writer::Surface& surface, std::size_t index);
    // Draws one item under the parent transform (the item's `xf` applies first), under its
    // gradient feather's mask when it has one. `page_name` names the page an item of a parent
    // spread is drawn for (it selects the composition of page-dependent text).
    void item(writer::Surface& surface, const doc::Item& item, const geom::Affine& transform,
              const std::optional<std::string>& page_name);
    // The effects prepared for the item (`PdfOptions::effect_masks`) that lie at `place`, each
    // its swatch through its coverage as a soft mask at its blend mode, under the parent
    // transform, clipped to `inside` when given; false when the item has none prepared.
    bool effect_masks(writer::Surface& surface, const doc::Item& item, const geom::Affine& transform,
                      EffectPlace place, const writer::Path* inside = nullptr);
    // Pushes the item's prepared body mask (its feathers) as a soft mask; false, nothing pushed,
    // when it has none.
    bool body_mask(writer::Surface& surface, const doc::Item& item, const geom::Affine& transform);
    // The same without the gradient-feather mask.
    void item_inner(writer::Surface& surface, const doc::Item& item, const geom::Affine& transform,
                    const std::optional<std::string>& page_name);
    // Whether the text frames of `sp` hold at least as many letters that read left to right as
    // right to left.
    bool reads_left_to_right(const doc::Spread& sp);
    // The same for the spread being drawn, counted the first time a right-to-left run asks
    // (true outside a spread).
    bool reads_left_to_right();
    // The composition of a story for a page name, asked of the cache once per export.
    std::shared_ptr<const compose::ComposedStory> composed(doc::StoryId story,
                                                           const std::optional<std::string>& page_name);

    // Set while a text frame is drawn inside a tagged structure.
    std::optional<doc::StoryId> story;
    // The spread being drawn, and whether it holds more letters that read left to right than
    // right to left once asked: poppler reads a page's lines in its main direction, and the text
    // a right-to-left run gives it follows (see `Exporter::run`).
    const doc::Spread* drawn_spread = nullptr;
    std::optional<bool> left_to_right_page;
    std::vector<std::string> warnings;
    // The templates of the warnings raised, shared by an export and its forks.
    struct Templates {
        std::mutex mutex;
        std::vector<Warning> list;
    };
    std::shared_ptr<Templates> templates = std::make_shared<Templates>();
    // "b.pdf is PDF 1.7": one entry per placed PDF newer than the version written.
    std::vector<std::string> newer_placed_pdfs;
    std::vector<TagEntry> tags;

    std::shared_ptr<const doc::Document> document;
    const compose::Cache& cache;
    std::shared_ptr<const PdfOptions> options;
    writer::Document& pdf;
    writer::Resources resources;

    // The stories already entered into `tags`.
    std::map<doc::StoryId, std::size_t> story_tags;
    // (story, paragraph) to the marked content of that paragraph, in drawing order.
    std::map<std::pair<doc::StoryId, std::size_t>, std::vector<writer::MarkedId>> paragraph_tags;
    // The paragraphs of `paragraph_tags` that hold right-to-left runs.
    std::set<std::pair<doc::StoryId, std::size_t>> rtl_paragraphs;
    // The text of each run of generated text (a variable, a cross-reference, a number) drawn for a
    // tagged story, by story and the offset of the mark it stands for, in the order written: a
    // paragraph's actual text says it where the story holds the mark.
    std::map<std::pair<doc::StoryId, std::size_t>, std::string> generated_texts;
    // The elements standing inside a paragraph of a tagged story (its tables, notes and pictures
    // in the text), each at its place among the paragraph's marked content.
    std::map<std::pair<doc::StoryId, std::size_t>, std::vector<writer::StructElement>> paragraph_children;
    // Where a Table or Note element met on an earlier frame or page lies in `paragraph_children`,
    // by story and table or note id, so that its later parts join it; for a table also its rows'
    // and cells' places among its children.
    struct Filed {
        std::pair<doc::StoryId, std::size_t> paragraph;
        std::size_t index = 0;
        std::map<std::size_t, std::size_t> rows;
        std::map<std::pair<std::size_t, std::size_t>, std::size_t> cells;
    };
    std::map<std::pair<doc::StoryId, std::uint64_t>, Filed> tables_filed;
    std::map<std::pair<doc::StoryId, std::uint64_t>, Filed> notes_filed;
    // Set while the text of a table cell or a note of a tagged story is drawn: its tagged runs go
    // here in place of `paragraph_tags`.
    std::vector<writer::MarkedId>* sink = nullptr;
    // The sheets of the export and the one being drawn: a picture on several sheets of a spread
    // is filed on the one that shows most of it.
    const std::vector<Sheet>* sheet_list = nullptr;
    std::size_t sheet_index = 0;
    // Placed files prepared for this export, by asset; an entry without a value records that the
    // asset failed and is skipped from then on. `images` holds the image XObject; an SVG is kept
    // as the one-page PDF it was drawn into.
    std::map<doc::AssetId, std::optional<writer::Ref>> images;
    std::map<doc::AssetId, std::shared_ptr<writer::PlacedPdf>> pdfs;
    std::map<doc::AssetId, std::shared_ptr<writer::PlacedPdf>> svgs;
    // PDF/A-2b: placed PDF pages holding what the standard forbids and the copy cannot mend,
    // drawn as images instead; an entry without a value records a page that could not be drawn.
    std::map<doc::AssetId, std::optional<writer::Ref>> rasterised;
    // What placed files share across the file: image de-duplication, imported layers, the CMYK
    // profile of PDF/A-2b. Made on first use.
    std::shared_ptr<writer::Placements> placements;
    // The bleed box of the sheet being drawn; items missing it are not drawn.
    geom::Rect clip;
    // The compositions asked for so far, by story and page name.
    std::map<std::pair<doc::StoryId, std::optional<std::string>>, std::shared_ptr<const compose::ComposedStory>>
        compositions;
    // The items being drawn, outermost first: an anchored object that leads back to one of
    // them is skipped, so a crafted file cannot recurse without end.
    std::vector<const doc::Item*> drawing;
    // The export is PDF/A-2b: colours are written in RGB.
    bool pdfa = false;
    Version version = Version::V1_7;

private:
    Exporter(const Exporter&) = default;
    // A raster asset as an image object; none when it cannot be read.
    std::optional<writer::Ref> prepare_image(ByteView bytes, const std::string& file);
    // An asset given in CMYK pixels by the options (`PdfOptions::cmyk_rasters`); none otherwise.
    std::optional<writer::Ref> prepared_cmyk(doc::AssetId asset);
    // PDF/A-2b: a placed PDF page as a PNG image at PAGE_IMAGE_PPI of its natural size (the
    // longer side, in points, given), with the notice naming the file and `reasons`; none, with
    // the notice that the file cannot be read, when it cannot be drawn.
    std::optional<writer::Ref> page_image(ByteView bytes, std::uint32_t page, double longer_side,
                                          const std::string& file, const std::vector<std::string>& reasons);
    // A placed PDF opened and checked against the version written; none when it cannot be used.
    std::shared_ptr<writer::PlacedPdf> open_placed(ByteView bytes, const std::string& file);
};

// The document as one finished PDF file: the sheets drawn with their items, printer's marks and
// links, the bookmarks' outline and, when tagged, the structure tree; then the passes over the
// finished bytes. Its notices are kept in the order first raised, without adjacent repeats.
// Fails with NothingToExport (no pages, or a page size that is not a finite single-precision
// number), PageMissing, or Writer (a placed PDF newer than the output, a writer failure).
std::expected<ExportReport, PdfError> export_pdf_with_report(std::shared_ptr<const doc::Document> document,
                                                             const compose::Cache& cache, const PdfOptions& options);
// The same, the bytes only.
std::expected<Bytes, PdfError> export_pdf(std::shared_ptr<const doc::Document> document, const compose::Cache& cache,
                                          const PdfOptions& options);

// One finished PDF file to merge, with the size (width, height in points) of each page to take
// and the name its entry in the merged file's outline carries.
struct MergePart {
    ByteView bytes;
    std::vector<std::pair<float, float>> sizes;
    std::string name;
};

// The parts' pages one after the other, each copied at its listed size (sides raised to at least
// 1 point, a NaN side 1; a page of another size is scaled to it, a size beyond the part's last
// page gives a blank page) with everything a reader finds on it: its boxes, links (their
// destinations on the merged file's pages), form fields (a name another part already uses made
// unique), its share of the structure tree (each part's elements under one root, saying its
// language) and its page label. The outline holds one entry per part, named and leading to its
// first page, with the part's own outline under it. "Brivane" is creator and producer, the
// title given when not empty; PDF/A-2b adds its identification to the XMP packet and the first
// part's output intent (the parts are made to the same standard). A PDF/X-4 file is PDF 1.6 with
// the generic CMYK output intent and the PDF/X keys added as on a single document's file; its
// pages keep their parts' trim and bleed boxes and CMYK blending (a blank page's trim box is its
// media box); the caller checks its findings (`pdfx::check_pdfx4`). Fails with NothingToExport for no
// parts, no sizes or a size that is not finite, and with Writer for a part that is not a
// readable PDF (the reader's description) or a file that cannot be written.
std::expected<Bytes, PdfError> merge_pdfs(const std::vector<MergePart>& parts, const std::optional<std::string>& title,
                                          Standard standard = Standard::None);

}  // namespace brivane::pdf
