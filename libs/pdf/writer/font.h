#pragma once
// Fonts of the document being written. A face is embedded as a subset of the glyphs the pages
// drew with it, made once per face when the document is finished:
//   TrueType outlines: a Type 0 font over a CIDFontType2 with /FontFile2, Identity-H encoding
//   and CID = glyph id (the subset keeps every glyph's number, /CIDToGIDMap/Identity);
//   CFF outlines: a CIDFontType0 with /FontFile3/Subtype/OpenType;
//   a collection member by its index; a variable glyf face as the static instance with every
//   axis pinned (the given coordinates, the others at their defaults).
// /W comes from the subset's own advances, so the widths match the embedded font; the drawing
// reaches the composed positions through TJ adjustments against them. The subset tag (six
// capitals) derives from the name and the glyph set, so the same input gives the same file.
// /ToUnicode gives each glyph the characters it stands for alone, so that every reader extracts
// the typed text: a glyph drawn for several texts (a digit glyph for "3" and for "٣", a letter
// first drawn inside a cluster) is written through a variant of the font for each further text,
// a Type 0 font of its own over the same CID font whose map says that text; the glyphs of one
// cluster share its characters out (each glyph the characters it is the font's glyph of, the
// others to the glyphs left), and the surface adds actual text where their parts, in drawing
// order, do not say the cluster's text.
//
// Refused when made (the caller draws outlines instead): a file that cannot be read, Type 1,
// CFF2 outlines, a face without outlines (bitmap or colour glyphs only), a face the subsetter
// fails on (with a warning, "the font {name} could not be subset: its text is drawn as
// outlines"). The subsetter runs as a program of its own (brivane-subset) with a time and memory
// budget, so a font that crashes it is refused, not fatal. A subset that still fails when the
// document is finished is written from every glyph of the face, then as the whole file when it
// is one static face of at most 8 MiB, and when that fails too the font is left out (named, not
// embedded) with the warning "the font {name} could not be embedded ({why}) and was left out".

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pdf/writer/document.h"
#include "pdf/writer/object.h"
#include "pdf/writer/subset_core.h"

namespace brivane::pdf::writer {

// What a font is made from: the font file, the face's index in a collection, and the variation
// coordinates (axis tag, value) of an instance of a variable font.
struct FontProgram {
    std::span<const std::uint8_t> bytes;
    std::shared_ptr<const void> owner;  // keeps `bytes` alive; empty for bytes that live as long as the process
    std::uint32_t index = 0;
    std::vector<std::pair<std::uint32_t, float>> variations;
};

// One glyph to draw: its glyph id, the byte range [start, end) of the run's text it stands for,
// and its advance and offsets in em (the drawing multiplies them by the font size). The y
// advance is read by vertical writing, which this writer does not do: it is ignored.
struct GlyphRecord {
    std::uint32_t id = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    float x_advance = 0;
    float x_offset = 0;
    float y_offset = 0;  // up positive
    float y_advance = 0;
};

struct FontState;

// A font of the document: a cheap handle shared by the drawing and the document's font set.
class Font {
public:
    // The face's units per em and its advance of `glyph` in units of 1/1000 em (0 past the glyphs).
    double units_per_em() const;
    float width(std::uint32_t glyph) const;
    std::uint32_t glyph_count() const;
    // The advances `width` has kept, one a glyph below `glyph_count`: NaN where none is kept yet
    // (ask `width`). For a drawing that reads glyph after glyph.
    const float* kept_widths() const;
    bool operator==(const Font& other) const { return state_ == other.state_; }

private:
    friend class FontSet;
    friend class Surface;
    explicit Font(std::shared_ptr<FontState> state) : state_(std::move(state)) {}
    std::shared_ptr<FontState> state_;
};

// The fonts of one document, owned by it.
class FontSet {
public:
    explicit FontSet(Document& doc);
    ~FontSet();
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    // A font of the program, or why it cannot be embedded.
    std::expected<Font, std::string> make(FontProgram program);

    // The object number of the font's variant `variant` (0: the font itself), reserved on first use.
    Ref use(const Font& font, std::uint32_t variant = 0);
    // Notes that the glyphs of one cluster were drawn standing for `text`: each glyph gets its
    // part of the text and `variants` the font variant whose ToUnicode map says that part (0
    // where no variant can: a glyph drawn for more texts than there are variants). True when
    // the parts, in order, say `text`.
    bool note(const Font& font, std::span<const std::uint32_t> glyphs, std::string_view text,
              std::span<std::uint32_t> variants);

    // Neighbouring clusters of a run (each a stretch of glyphs standing for one range of its
    // text) whose text the font's ToUnicode maps do not say: their glyphs and their texts in order.
    struct Stretch {
        std::size_t first, last;  // glyph indices [first, last)
        std::string text;
    };
    // `note` for each cluster of a run drawn with `font` (neighbours with one range of `text`),
    // each glyph's variant into `variants` (one a glyph) and the clusters the maps do not say into
    // `stretches` (emptied first). True when the maps say every cluster.
    bool note_run(const Font& font, std::span<const GlyphRecord> glyphs, std::string_view text,
                  std::vector<Stretch>& stretches, std::span<std::uint32_t> variants);

    // Replays the notes of a page drawn ahead (see `Speculation`), in order: true when each
    // answers as it did there, so that the page's drawing stands.
    bool settle(std::span<const Speculation::Note> notes);

    // Writes every font that was used. The document calls it once, from `finish`.
    void finish();

private:
    std::uint32_t note_one(FontState& s, std::uint32_t glyph, std::string_view text);
    std::uint32_t note_one(FontState& s, std::uint32_t glyph, std::string_view text, Speculation* ahead,
                           std::uint32_t* firsts);
    Document& doc_;
    std::vector<std::shared_ptr<FontState>> fonts_;
};

// The subset of `program` that keeps the numbers of `glyphs` (glyph 0 is always kept), with the
// variation axes pinned, hinting and layout tables dropped: the font file the document embeds.
std::expected<std::string, std::string> subset(const FontProgram& program, std::span<const std::uint32_t> glyphs);


// The subset tag of a font: six capitals derived from its name and glyph set.
std::string subset_tag(std::string_view base_name, std::span<const std::uint32_t> glyphs);

}  // namespace brivane::pdf::writer
