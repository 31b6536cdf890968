#pragma once
// The records story composition produces and every reader of composed text consumes: one
// `ComposedStory` per story set into its chain of frames, one `FrameText` per frame with its
// lines, decorations, table fragments, footnotes and anchored objects.
//
// Coordinates are points in the text space of the frame (see `FrameSpec`): the frame item's own
// untransformed space, turned a quarter for vertical stories, y downwards. Byte offsets are UTF-8
// offsets into the story text. The records are built once by composition and then only read;
// compositions are handed out as `std::shared_ptr<const ComposedStory>`. A frame's lines and each
// line's glyph array are themselves shared, so a later composition reuses unchanged frames and
// lines without copying them (see `FrameLines` for how moved offsets are read).

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "compose/shape.h"
#include "doc/appearance.h"
#include "doc/ids.h"
#include "doc/item/graphic.h"
#include "geom/primitives.h"

namespace brivane::compose {

using shape::PlacedGlyph;
using shape::RunStyle;

// Fitting and cutting tolerance (a line fits when it overruns by at most this), in points.
inline constexpr double FIT_TOLERANCE = 0.01;
// Tolerance of comparisons of edges and ratios.
inline constexpr double EDGE_TOLERANCE = 0.000001;

// Document-wide indexes built by the composition cache and handed to compositions.
struct XrefIndex;     // cross-reference targets: anchor → page
struct RunningIndex;  // running-header sources: style → page → texts

// What a caller may impose on one composition; all absent by default.
struct ComposeOptions {
    // The document page whose text-variable values are used instead of the page under the frame.
    std::optional<std::size_t> page;
    // The name current-page-number marks show instead of the frame's page name (a story on a
    // parent page drawn for a real page).
    std::optional<std::string> page_name;
    // Text set in front of the story's first paragraph in its formatting (a footnote's number).
    std::optional<std::string> label;
    std::shared_ptr<const RunningIndex> running;
    std::shared_ptr<const XrefIndex> xrefs;
};

// The glyphs of one line in visual order, with the line's tate-chu-yoko table and the texts of
// its clusters of generated text. Immutable and shared: copying a `LineGlyphs` copies a pointer.
//
// Stored packed: a line keeps per glyph only what changes from glyph to glyph (position, advance,
// text offset and the glyph id's low 16 bits, 24 bytes) and a small table of the placements its
// glyphs share (face, baseline offset, scales, style, cluster length, source character, flags), which each glyph
// names by a 16-bit index. Every value is kept bit for bit; reading a glyph (`[]`, iteration)
// gives the whole `PlacedGlyph` by value. A line with more placements than 16 bits index keeps its
// glyphs whole.
class LineGlyphs {
public:
    LineGlyphs() = default;
    explicit LineGlyphs(std::span<const PlacedGlyph> glyphs, std::vector<shape::Tcy> tcys = {},
                        std::vector<std::string> texts = {});
    explicit LineGlyphs(const std::vector<PlacedGlyph>& glyphs, std::vector<shape::Tcy> tcys = {},
                        std::vector<std::string> texts = {})
        : LineGlyphs(std::span<const PlacedGlyph>(glyphs), std::move(tcys), std::move(texts)) {}

    // Reads glyph by glyph, each a `PlacedGlyph` by value.
    class Iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = PlacedGlyph;
        using difference_type = std::ptrdiff_t;
        using reference = PlacedGlyph;
        using pointer = void;
        struct Arrow {
            PlacedGlyph g;
            const PlacedGlyph* operator->() const { return &g; }
        };

        Iterator() = default;
        Iterator(const LineGlyphs* line, std::size_t i) : line_(line), i_(i) {}
        PlacedGlyph operator*() const { return (*line_)[i_]; }
        Arrow operator->() const { return {**this}; }
        PlacedGlyph operator[](difference_type n) const { return (*line_)[i_ + std::size_t(n)]; }
        Iterator& operator++() { return ++i_, *this; }
        Iterator operator++(int) { return {line_, i_++}; }
        Iterator& operator--() { return --i_, *this; }
        Iterator operator--(int) { return {line_, i_--}; }
        Iterator& operator+=(difference_type n) { return i_ += std::size_t(n), *this; }
        Iterator& operator-=(difference_type n) { return i_ -= std::size_t(n), *this; }
        friend Iterator operator+(Iterator a, difference_type n) { return a += n; }
        friend Iterator operator+(difference_type n, Iterator a) { return a += n; }
        friend Iterator operator-(Iterator a, difference_type n) { return a -= n; }
        friend difference_type operator-(const Iterator& a, const Iterator& b) {
            return difference_type(a.i_) - difference_type(b.i_);
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.i_ == b.i_; }
        friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.i_ <=> b.i_; }

    private:
        const LineGlyphs* line_ = nullptr;
        std::size_t i_ = 0;
    };

    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size()}; }
    std::size_t size() const { return data_ ? data_->size : 0; }
    bool empty() const { return size() == 0; }
    PlacedGlyph operator[](std::size_t i) const;
    PlacedGlyph front() const { return (*this)[0]; }
    PlacedGlyph back() const { return (*this)[size() - 1]; }
    // The glyphs whole, written over the start of `out` (grown when short; what lies beyond them
    // is scratch); returns them.
    std::span<const PlacedGlyph> expand(std::vector<PlacedGlyph>& out) const;
    // One past the last of the glyphs from `i` on that share glyph `i`'s placement: all but their
    // position, advance, text offset and glyph id's low 16 bits are its own (`i` + 1 for a line
    // kept whole). A reader comparing neighbours field by field may skip such glyphs.
    std::size_t alike_until(std::size_t i) const;
    std::vector<PlacedGlyph> expanded() const;

    // The tate-chu-yoko placement of `g`, a glyph of this line; null when it has none.
    const shape::Tcy* tcy(const PlacedGlyph& g) const;
    std::span<const shape::Tcy> tcys() const;
    // The texts of the line's clusters of generated text, which `PlacedGlyph::source` names.
    std::span<const std::string> texts() const;
    // What `g`, a glyph of this line, says as generated text (`shape::source_text`).
    std::string source_text(const PlacedGlyph& g) const { return shape::source_text(g.source, texts()); }
    // Whether a glyph of the line stands for text its face has no glyph for (glyph 0 with bytes
    // of its own): known from the making, where Preflight would read every glyph.
    bool draws_missing() const { return data_ && data_->missing; }
    // Whether both share one array: the cheap "unchanged" test between compositions.
    bool same(const LineGlyphs& other) const { return data_ == other.data_; }
    // What identifies the shared arrays (null for none), and the heap bytes they take.
    const void* identity() const { return data_.get(); }
    std::size_t heap_bytes() const;
    // The bytes a glyph takes of its own when stored packed.
    static constexpr std::size_t packed_bytes() { return sizeof(Packed); }

    // Glyph by glyph.
    friend bool operator==(const LineGlyphs& a, const LineGlyphs& b);

private:
    // What a glyph keeps of its own.
    struct Packed {
        double x = 0;
        double advance = 0;
        std::uint32_t offset = 0;
        std::uint16_t glyph_low = 0;
        std::uint16_t placement = 0;  // index into the line's placements
    };
    // What a run of glyphs shares. Without padding, so that two compare byte for byte.
    struct Placement {
        fonts::FaceRef face;
        double y = 0;
        double scale_x = 0;
        double scale_y = 0;
        std::uint32_t byte_len = 0;
        std::uint32_t style = 0;
        std::uint32_t tcy = 0;
        char32_t source = 0;
        std::uint16_t glyph_high = 0;
        bool drawn = true;
        bool upright = false;
        bool rtl = false;
        std::uint8_t unused[3] = {};
    };
    // The glyph that `g` and its placement `p` keep.
    static PlacedGlyph unpacked(const Packed& g, const Placement& p);
    // The same, written field by field into `to`: a whole glyph copied from a temporary reads
    // back the bit fields just written, which the processor cannot forward and waits for.
    static void unpack(const Packed& g, const Placement& p, PlacedGlyph& to);
    struct Data {
        std::size_t size = 0;
        bool missing = false;  // see `draws_missing`
        std::vector<Packed> glyphs;
        std::vector<Placement> placements;
        std::vector<PlacedGlyph> whole;  // instead of the two above when the placements overflow
        std::vector<shape::Tcy> tcys;
        std::vector<std::string> texts;
    };
    std::shared_ptr<const Data> data_;
};
static_assert(LineGlyphs::packed_bytes() == 24);

// Inline: the exporters and checks read every glyph of every line through it.
inline PlacedGlyph LineGlyphs::operator[](std::size_t i) const {
    const Data& d = *data_;
    if (!d.whole.empty()) return d.whole[i];
    const Packed& g = d.glyphs[i];
    return unpacked(g, d.placements[g.placement]);
}

inline PlacedGlyph LineGlyphs::unpacked(const Packed& g, const Placement& p) {
    PlacedGlyph out{.face = p.face};
    unpack(g, p, out);
    return out;
}

inline void LineGlyphs::unpack(const Packed& g, const Placement& p, PlacedGlyph& to) {
    to.face = p.face;
    to.x = g.x;
    to.y = p.y;
    to.advance = g.advance;
    to.scale_x = p.scale_x;
    to.scale_y = p.scale_y;
    to.offset = g.offset;
    to.byte_len = p.byte_len;
    to.glyph_id = std::uint32_t(p.glyph_high) << 16 | g.glyph_low;
    to.style = p.style;
    to.tcy = p.tcy;
    to.source = p.source;
    to.drawn = p.drawn;
    to.upright = p.upright;
    to.rtl = p.rtl;
}

// One composed line.
struct Line {
    LineGlyphs glyphs;  // visual order, left to right; indents, tabs and justification applied
    double baseline = 0;
    double left = 0;   // the span the line was set in (column, spanned columns or wrap slot),
    double right = 0;  // before paragraph indents
    double ascent = 0;   // baseline up to the top of the tallest glyph box
    double descent = 0;  // baseline down to the bottom of the lowest glyph box
    double leading = 0;  // the largest glyph leading
    // The line's bytes and paragraph as composed; read them through the frame's `FrameLines`
    // (`first_byte`, `end_byte`, `para_of`), which adds how far later edits moved them.
    std::size_t raw_start = 0;  // first byte of the line's text (a paragraph's first line: its start)
    std::size_t raw_end = 0;    // first byte of the next line, or the paragraph's end
    std::size_t raw_para = 0;   // index of the paragraph in the story
    double end_x = 0;       // pen after the last glyph
    double space_ratio = 1.0;  // mean final / natural width of the line's word spaces
    std::uint32_t column = 0;  // index into the frame's `columns`
    bool hyphenated = false;
    bool para_first = false;
    bool para_last = false;
    bool keep_violation = false;  // the paragraph breaks one of its keep options as placed
    std::uint8_t spacing = 0;     // word-spacing violation level 0..3

    // The tate-chu-yoko placement of `g`, a glyph of this line; null when it has none.
    const shape::Tcy* tcy(const PlacedGlyph& g) const { return glyphs.tcy(g); }
    // `PlacedGlyph::vertical_xf` of `g` at this line's baseline.
    std::optional<geom::Affine> vertical_xf(const PlacedGlyph& g) const { return g.vertical_xf(baseline, tcy(g)); }

    friend bool operator==(const Line&, const Line&) = default;
};

// A filled rectangle drawn with the frame's text: paragraph shading, borders, rules, the
// footnote separator.
struct Deco {
    std::string color;  // swatch name
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    float tint = 1.0f;
    friend bool operator==(const Deco&, const Deco&) = default;
};

// An object anchored in the text, as placed with its line.
struct PlacedObject {
    double x = 0;  // top-left corner of the object's bounds
    double y = 0;
    double width = 0;
    double height = 0;
    std::size_t object = 0;  // index into Story.objects
    std::size_t line = 0;    // index of the carrying line in the frame's `lines`
    double anchor_x = 0;     // x of the object's mark in the line
    double ascent = 0;       // the line's ascent used for objects
    friend bool operator==(const PlacedObject&, const PlacedObject&) = default;
};

struct ComposedStory;

// One straight line to stroke (table edges and borders).
struct StrokeSeg {
    doc::StrokeType kind;
    std::string color;  // swatch name
    double weight = 0;
    float tint = 1.0f;
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    friend bool operator==(const StrokeSeg&, const StrokeSeg&) = default;
};

// One laid-out table cell.
struct PlacedCell {
    std::optional<std::string> fill;  // swatch name of the fill under the cell; absent: none
    float fill_tint = 1.0f;
    std::optional<doc::Graphic> graphic;
    std::shared_ptr<const ComposedStory> composed;  // the cell text in its virtual frame
    std::shared_ptr<const std::string> text;        // a copy of the cell story's text
    std::size_t row = 0;  // the cell's own (top-left) grid position
    std::size_t col = 0;
    geom::Rect rect;       // outer rectangle across the spanned rows and columns
    geom::Point origin;    // where the virtual frame's origin lies
    geom::Rect content;    // `rect` less the insets
    bool overflow = false;  // the text was taller than `content` and was cut
    bool repeated = false;  // part of a header or footer row repeated on a continuation
};

// The part of one table that falls in one column of one frame.
struct TableFrag {
    std::vector<PlacedCell> cells;     // by placed row, then by column
    std::vector<StrokeSeg> strokes;    // per cell: top, left, bottom, right
    std::uint64_t table = 0;           // the table's identifier
    std::size_t mark = 0;              // offset of the table's mark character
    geom::Rect rect;                   // table left/right edges, fragment top, last row's bottom
    std::size_t line = 0;              // index of the fragment's placeholder line in `lines`
    std::uint32_t column = 0;
    bool first_fragment = false;
    bool last_fragment = false;
};

// A footnote as placed at the foot of a column.
struct PlacedNote {
    std::string label;                              // the number as shown with the note text
    std::shared_ptr<const ComposedStory> composed;  // the note text in its virtual frame
    std::shared_ptr<const std::string> text;        // a copy of the note story's text
    std::uint64_t id = 0;                           // the footnote's identifier
    std::size_t note = 0;                           // index in Story.notes
    geom::Point origin;  // where the virtual frame's origin lies in the frame's text space
    geom::Rect rect;     // the column's x0, x1, from origin.y to origin.y + height
    std::uint32_t column = 0;
};

// The lines of one frame, in placement order. Shared between compositions: a frame whose lines
// are unchanged but for where their bytes lie (text typed earlier in the story moves them) takes
// the earlier composition's lines as they are, with how far its bytes and paragraph indices moved
// (`bytes`, `paras`). So a line's offsets are read through the list: `first_byte(l)`,
// `end_byte(l)`, `para_of(l)`, `byte_pos(l, g)`. Reading is plain; `edit` gives the list to
// change, first copying it when it is shared or moved.
class FrameLines {
public:
    FrameLines() = default;
    FrameLines(std::vector<Line> lines);
    FrameLines(std::initializer_list<Line> lines) : FrameLines(std::vector<Line>(lines)) {}

    std::size_t size() const { return body_ ? body_->size() : 0; }
    bool empty() const { return size() == 0; }
    const Line* begin() const { return body_ ? body_->data() : nullptr; }
    const Line* end() const { return begin() + size(); }
    const Line& operator[](std::size_t i) const { return (*body_)[i]; }
    const Line& at(std::size_t i) const {
        if (i >= size()) throw std::out_of_range("no such line");
        return (*body_)[i];
    }
    const Line& front() const { return body_->front(); }
    const Line& back() const { return body_->back(); }

    std::size_t first_byte(const Line& l) const { return std::size_t(std::ptrdiff_t(l.raw_start) + bytes_); }
    std::size_t end_byte(const Line& l) const { return std::size_t(std::ptrdiff_t(l.raw_end) + bytes_); }
    std::size_t para_of(const Line& l) const { return std::size_t(std::ptrdiff_t(l.raw_para) + paras_); }
    // The story offset of `g`, a glyph of line `l`.
    std::size_t byte_pos(const Line& l, const PlacedGlyph& g) const { return first_byte(l) + g.offset; }
    // How far the lines' bytes and paragraph indices moved since they were composed.
    std::ptrdiff_t bytes() const { return bytes_; }
    std::ptrdiff_t paras() const { return paras_; }

    // The same lines moved by `bytes` and `paras` more, sharing these.
    FrameLines moved(std::ptrdiff_t bytes, std::ptrdiff_t paras) const;
    // What identifies the shared lines (null for none), and how many lines they have room for.
    const void* identity() const { return body_.get(); }
    std::size_t capacity() const { return body_ ? body_->capacity() : 0; }
    // Whether both read the same shared lines (perhaps moved apart).
    bool shares(const FrameLines& o) const { return body_ && body_ == o.body_; }
    // The lines to change, this list's own and with its moves applied to them.
    std::vector<Line>& edit();
    // Appends `l`, its offsets as read.
    void push_back(Line l) { edit().push_back(std::move(l)); }
    // Lines [from, to) of `src` appended, moved by `bytes` and `paras` beyond `src`'s own moves.
    void append(const FrameLines& src, std::size_t from, std::size_t to, std::ptrdiff_t bytes = 0,
                std::ptrdiff_t paras = 0);

    // Line by line, offsets as read.
    friend bool operator==(const FrameLines& a, const FrameLines& b);

private:
    std::shared_ptr<std::vector<Line>> body_;
    std::ptrdiff_t bytes_ = 0;
    std::ptrdiff_t paras_ = 0;
};

// The composed content of one frame.
struct FrameText {
    FrameLines lines;         // in placement order; table fragments have glyph-less placeholders
    std::vector<Deco> decos;  // shading first, then rules and borders as made, then note rules
    std::vector<geom::Rect> columns;  // flow order; the first is the rightmost for a horizontal RTL story
    std::vector<TableFrag> tables;
    std::vector<PlacedNote> notes;
    std::vector<PlacedObject> objects;
    doc::ItemId item;
    std::size_t start = 0;  // the first line's start
    std::size_t end = 0;    // the last line's end
    double depth = 0;       // last line's baseline + descent − the text rectangle's top
    bool vertical = false;
};

// One story composed into its chain of frames.
struct ComposedStory {
    // Absent when all text found room; else the offset of the first character not placed (the
    // start of the first unplaced cluster, or of the paragraph when none of its glyphs was).
    std::optional<std::size_t> overset;
    std::vector<FrameText> frames;  // one per FrameSpec, in thread order
    std::vector<RunStyle> styles;   // indexed by PlacedGlyph::style
    doc::StoryId story;
    std::uint64_t rev = 0;
    std::size_t len = 0;  // the story text's byte length
};

}  // namespace brivane::compose
