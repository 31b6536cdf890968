#pragma once
// Composed text as the renderer draws it: the glyph cache that keeps each composed frame's lines
// as ready-placed outline paths, and the highlight overlays drawn under the glyphs.
//
// `Renderer::draw_text` (declared in renderer.h) paints one frame from these. The cache belongs to
// one renderer and takes no lock; what it hands out is shared and read-only, so an entry may be
// evicted while a caller still draws from it. Nothing here fails: a run style index outside the
// composition's list draws nothing for that glyph.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compose/composed.h"
#include "doc/ids.h"
#include "geom/bezier.h"
#include "geom/primitives.h"

namespace brivane::fonts {
class FontDb;
struct Outline;
}
namespace brivane::doc {
struct Document;
}
namespace brivane::render {

struct RenderOptions;

// A glyph outline (font units, y down) appended to `out` through `a`.
void append_outline(const fonts::Outline& outline, const geom::Affine& a, geom::BezPath& out);

// An underline or strikethrough segment of one glyph, in the frame's text space.
struct LineDeco {
    geom::Rect rect;
    std::string color;  // swatch name
    float tint = 1.0f;
    bool operator==(const LineDeco&) const = default;
};

// The drawable form of one composed line.
struct LineGlyphs {
    // Ink bounds: outlines grown by their style's stroke weight, and the decorations; absent
    // when there is nothing to draw.
    std::optional<geom::Rect> bounds;
    // Per run style (index into the composition's `styles`) the outlines of all its drawn glyphs
    // in the line, in the order each style is first met.
    std::vector<std::pair<std::uint32_t, geom::BezPath>> paths;
    std::vector<LineDeco> decos;
    // The composed glyphs these were built from, at `baseline`: a later composition's line of the
    // same shared glyphs at the same baseline draws the same (its run styles permitting).
    compose::LineGlyphs source;
    double baseline = 0;
};

// The drawable form of one composed frame: one entry per line of the frame, same order. Lines
// are shared between the frames' glyphs of successive compositions, so that typing builds again
// only the lines it changed.
struct FrameGlyphs {
    std::vector<std::shared_ptr<const LineGlyphs>> lines;
    // The run style indices the lines were built from (glyphs of indices outside the
    // composition's list included), sorted: a later composition sharing the frame's lines draws
    // the same glyphs when its styles at these indices are the same.
    std::vector<std::uint32_t> styles;
    // The composition's run styles at the first of `styles` (those inside its list), as they were:
    // what a later composition's styles are compared with, the first one gone or not.
    std::vector<compose::RunStyle> style_values;
    std::size_t cost = 0;  // heap bytes of `lines` (shared ones too), their paths and decorations, the styles
};

// `line` of `story` placed into drawable outlines (outlines from `db`); `vertical` is the frame's.
LineGlyphs build_line(const fonts::FontDb& db, const compose::ComposedStory& story, const compose::Line& line,
                      bool vertical);

// Each renderer's cache of composed frames' glyphs: per story and frame item, the glyphs built
// from the compositions drawn lately. An entry names its composition without keeping it alive,
// and holds the frame's composed lines it was built from, so that neither the composition's nor
// the lines' identity can be reused while it lives. A frame drawn from a composition that typing
// has since replaced keeps its own lines, not the whole story's.
//
// A frame drawn from a new composition (the person typed) replaces the entries of that frame made
// from compositions not drawn in the current render, so typing keeps one entry per frame; entries
// of one render stay side by side (a parent page's frame composed once per page name). A new
// composition that took a frame's lines unchanged from one drawn before (typing on another page)
// takes that frame's glyphs too, and one that changed some of its lines builds only those.
//
// Memory is bounded in bytes: the glyphs' paths and the composed lines the entries hold, each
// shared array of lines counted once however many entries hold it.
class GlyphCache {
public:
    // Above this many bytes an insertion evicts the entries used longest ago, down to `EVICT_TO`,
    // never one used in the current render.
    static constexpr std::size_t EVICT_ABOVE = std::size_t(96) << 20;
    static constexpr std::size_t EVICT_TO = std::size_t(48) << 20;
    // An entry not drawn in this many renders goes: a frame drawn once by a patch, or scrolled
    // past, does not keep its glyphs for the rest of the session.
    static constexpr std::uint64_t KEEP_RENDERS = 64;

    GlyphCache();

    // The glyphs of `frame`, one of `story`'s frames: built from the process-wide font database
    // on the first ask for this composition and frame, shared afterwards.
    std::shared_ptr<const FrameGlyphs> get(const std::shared_ptr<const compose::ComposedStory>& story,
                                           const compose::FrameText& frame);
    // Stores `glyphs` as the entry of (`story`, `item`) in the current render, without lines,
    // replacing what `get` replaces, then evicts as `get` does after a build.
    void insert(const std::shared_ptr<const compose::ComposedStory>& story, doc::ItemId item,
                std::shared_ptr<const FrameGlyphs> glyphs);
    bool contains(const compose::ComposedStory* story, doc::ItemId item) const;
    // Drops every entry (the stamp stays).
    void clear();

    std::size_t size() const { return count_; }
    // The bytes counted against the bound: glyphs and the composed lines held.
    std::size_t total() const { return total_; }
    // Of `total`, the composed lines' part.
    std::size_t lines_bytes() const { return lines_bytes_; }

    // The current render; the renderer adds 1 at the start of every render.
    std::uint64_t stamp = 0;

private:
    struct Key {
        std::uint64_t story;  // the story's identifier
        doc::ItemId item;
        bool operator==(const Key&) const = default;
    };
    struct Hash {
        std::size_t seed;
        std::size_t operator()(const Key& k) const;
    };
    struct Entry {
        std::weak_ptr<const compose::ComposedStory> story;
        std::shared_ptr<const FrameGlyphs> glyphs;
        compose::FrameLines lines;  // the frame's lines the glyphs were drawn for
        bool vertical = false;
        std::uint64_t stamp = 0;
    };
    // A shared array of composed lines: how many entries hold it, and its bytes.
    struct Body {
        std::size_t refs = 0;
        std::size_t bytes = 0;
    };

    // Stores the entry, replacing and evicting as `insert` says.
    void add(const std::shared_ptr<const compose::ComposedStory>& story, doc::ItemId item, Entry entry);
    void hold(const compose::FrameLines& lines);
    void release(const compose::FrameLines& lines);
    void drop(Entry& e);
    void evict();
    // Drops the entries not drawn in the last `KEEP_RENDERS` renders, once a render.
    void age();

    std::unordered_map<Key, std::vector<Entry>, Hash> entries_;
    std::unordered_map<const void*, Body> bodies_;
    std::size_t count_ = 0;
    std::size_t total_ = 0;
    std::size_t lines_bytes_ = 0;
    std::uint64_t aged_at_ = 0;  // the render `age` last ran in
};

// One highlight mark: a filled outline (text space) in one of the overlays' fixed colours.
struct OverlayMark {
    geom::BezPath path;
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// The marks of the highlight overlays switched on in `opts` for `frame` of `story`, in drawing
// order; `px` is the size of one device pixel in text space.
std::vector<OverlayMark> overlay_marks(const doc::Document& doc, const RenderOptions& opts,
                                       const compose::ComposedStory& story, const compose::FrameText& frame, double px);

}  // namespace brivane::render
