#pragma once
// The records every stage of paragraph composition passes along: the shaped glyph of a paragraph
// (`Glyph`), the glyph placed in a composed line (`PlacedGlyph`), the shared drawing attributes of
// a run (`RunStyle`), and what story composition hands to shaping per paragraph (`StyleTable`,
// `ShapeMetrics`, `SubstCtx`, `ObjectSpec`).
//
// Text positions are byte offsets into the story's UTF-8 text; lengths are in points; font units
// become points through a glyph's `scale_x` and its look's `scale_y`. Every stage copies and
// streams glyphs, so `Glyph` stays trivially copyable and small: its face is a `FaceRef`, and
// what its segment shares (sizes, metrics, language) an interned `LookRef`.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc/attrs/char_values.h"
#include "fonts/fontdb.h"
#include "geom/primitives.h"
#include "fonts/shape.h"

namespace brivane::doc {
struct CharProps;
struct CompositeFontEntry;
struct GrepStyle;
struct NestedStyle;
struct Story;
struct Styles;
}  // namespace brivane::doc

namespace brivane::compose {
struct Overlay;
}

namespace brivane::compose::shape {

// Tate-chu-yoko placement of a glyph in a vertical story: its shift along the line to the centre
// of its group, its offset across from the group's centre, and the group's em.
struct Tcy {
    double along = 0;
    double across = 0;
    double em = 0;
    friend bool operator==(const Tcy&, const Tcy&) = default;
};

// The stored tate-chu-yoko offsets of a character.
struct TcyOffset {
    double x = 0;
    double y = 0;
    friend bool operator==(const TcyOffset&, const TcyOffset&) = default;
};

// Break rule after a glyph.
inline constexpr std::uint8_t BREAK_NEVER = 0;
inline constexpr std::uint8_t BREAK_ALLOWED = 1;
inline constexpr std::uint8_t BREAK_NORMAL = 2;  // the breaker decides

// What the glyphs of a shaped segment share: the size, the face's metrics at that size, the
// baseline shift and the attributes breaking and spacing read. Looks are interned process-wide
// and never freed (`LookRef`), so a glyph carries one pointer for them where it carried a
// hundred bytes; a document has few distinct looks.
struct GlyphLook {
    double scale_y = 0;  // points per font unit: effective size / units per em × vertical scale
    double baseline_shift = 0;  // up positive: baselineShift plus the super/subscript position
    double ascent = 0;
    double descent = 0;  // a positive depth
    double leading = 0;
    double cap_height = 0;
    double x_height = 0;
    double size = 0;  // effective point size
    TcyOffset tcy_offset{};  // tateChuYokoXOffset and tateChuYokoYOffset as stored
    double space_width = 0;  // the face's space advance in points: the unit of word spacing
    std::optional<std::string_view> lang{};  // interned BCP 47 tag; lives for the whole run
    bool no_break = false;
    bool jidori = false;
    bool allow_kashidas = false;
    std::uint8_t direction = 0;
    std::uint8_t leading_model = 0;
    std::uint8_t char_align = 0;
};

// An interned `GlyphLook`. Two looks whose every value has the same bits are one reference (a
// NaN equals itself, −0 and 0 differ), so comparing references compares looks. A default
// reference is the look of every value zero.
class LookRef {
public:
    LookRef();
    static LookRef of(const GlyphLook& look);
    const GlyphLook& operator*() const { return *look_; }
    const GlyphLook* operator->() const { return look_; }
    // This look with `edit` applied to a copy of it.
    template <class F>
    LookRef with(F&& edit) const {
        GlyphLook l = *look_;
        edit(l);
        return of(l);
    }
    friend bool operator==(const LookRef&, const LookRef&) = default;

private:
    explicit LookRef(const GlyphLook* l) : look_(l) {}
    const GlyphLook* look_;
};

// One shaped glyph of a paragraph, in logical order. What its segment shares is in `look`.
// Offsets within a paragraph's bidirectional text and cluster lengths are 32 bits: a paragraph
// of 4 GiB would need half a terabyte of glyphs.
struct Glyph {
    fonts::FaceRef face;
    LookRef look{};
    std::size_t byte_pos = 0;  // story offset of the character or cluster
    double advance = 0;        // along the line; 0 for control glyphs and hidden text
    double offset_along = 0;
    double offset_across = 0;
    double scale_x = 0;  // points per font unit: effective size / units per em × horizontal scale
    double hang = 0;     // set by desired spacing
    Tcy tcy{};           // with `has_tcy`: the placement of a tateChuYoko character of a vertical story
    std::uint32_t byte_len = 0;  // cluster length on its first glyph; 0 on further and inserted glyphs
    std::uint32_t bidi_start = 0;  // set when the paragraph's bidirectional text is made
    std::uint32_t bidi_end = 0;
    char32_t ch = 0;       // what breaking and spacing see
    char32_t text_ch = 0;  // what the glyph represents (a substituted digit, hidden text's character)
    char32_t source = 0;   // `PlacedGlyph::source`: the character of generated text it was shaped from
    std::uint32_t glyph_id = 0;
    std::uint32_t style = 0;  // index of the glyph's `RunStyle`
    bool has_tcy = false;
    bool ideographic_space = false;
    bool safe_to_insert_tatweel = false;
    bool rtl = false;
    bool upright = false;
    std::uint8_t break_class = BREAK_NORMAL;
};
static_assert(std::is_trivially_copyable_v<Glyph>);
static_assert(sizeof(Glyph) <= 128);

// `PlacedGlyph::source` of the first glyph of a cluster of several characters of generated text
// (a ligature, a letter with a combining mark) whose text was not kept: no one character says it.
inline constexpr char32_t SOURCE_CLUSTER = 0x1FFFFF;
// The sources past the last character name the text of such a cluster instead: `SOURCE_TEXT + k`
// is entry k of the table of cluster texts beside the glyphs (the preparation's for a `Glyph`, the
// line's for a `PlacedGlyph`), so that an export says the cluster as it was written.
inline constexpr char32_t SOURCE_TEXT = 0x110000;
inline constexpr std::size_t MAX_SOURCE_TEXTS = SOURCE_CLUSTER - SOURCE_TEXT;

// A glyph placed in a composed line, read by the renderer, the PDF writer and ruby. Trivially
// copyable, so a line's glyphs are cheap to build and to share: the face is a `FaceRef`, the rare
// tate-chu-yoko placement lives in the line's side table (`tcy` is its index plus one, 0 for
// none), and the text position is kept relative to the line's start so that an edit earlier in
// the story moves line headers, not glyphs. `Line::byte_pos` gives the story offset. A finished
// line stores its glyphs packed (`LineGlyphs`) and hands each out in this form.
struct PlacedGlyph {
    fonts::FaceRef face;
    double x = 0;        // origin along the line, in the frame's coordinates
    double y = 0;        // origin below the baseline: offset_across minus baseline_shift
    double advance = 0;  // after justification
    double scale_x = 0;  // includes justification's glyph scaling
    double scale_y = 0;
    std::uint32_t offset = 0;    // story offset of the cluster minus the line's start
    std::uint32_t byte_len = 0;  // 0 for glyphs that stand for no story text
    std::uint32_t glyph_id = 0;
    std::uint32_t style = 0;  // index into the composition's run styles
    std::uint32_t tcy = 0;    // 0: none; k: entry k − 1 of the line's tate-chu-yoko table
    // The character a glyph of generated text (a variable, a cross-reference, a label) was shaped
    // from, for the text an export says it stands for: 0 for a glyph with story text of its own
    // and for the further glyphs of a cluster; for the first glyph of a cluster of several
    // characters `SOURCE_TEXT` plus the index of its text in the line's table (`LineGlyphs::texts`),
    // `SOURCE_CLUSTER` when none was kept. Bit fields keep the glyph within its 72 bytes.
    char32_t source : 21 = 0;
    bool drawn : 1 = true;
    bool upright : 1 = false;
    bool rtl : 1 = false;

    // The transform that stands the glyph up in a vertical line whose baseline is at `baseline`:
    // a rotation by −90° about the centre of its tate-chu-yoko `group` (the glyph's entry in the
    // line's table) or of its em box; none for a glyph set sideways.
    std::optional<geom::Affine> vertical_xf(double baseline, const Tcy* group) const;

    friend bool operator==(const PlacedGlyph&, const PlacedGlyph&) = default;
};
static_assert(std::is_trivially_copyable_v<PlacedGlyph>);
static_assert(sizeof(PlacedGlyph) <= 72);

// The `source` of the first glyph of a cluster shaped from bytes [from, to) of generated `text`:
// its one character; for several, the entry of their text in `texts` (added when new), or
// `SOURCE_CLUSTER` without a table or when it is full; 0 for none.
char32_t source_of(std::string_view text, std::size_t from, std::size_t to, std::vector<std::string>* texts);

// The `source` naming `cluster` in `texts`, added when it is not there yet; `SOURCE_CLUSTER` when
// the table is full.
char32_t source_of_text(std::string_view cluster, std::vector<std::string>& texts);

// The text a glyph of generated text with source `source` stands for, its cluster texts being
// `texts`: its character, or its cluster's text; empty when it has none of its own (story text, a
// cluster's further glyph) or its cluster's text was not kept.
std::string source_text(char32_t source, std::span<const std::string> texts);

// The source `source` of a glyph whose cluster texts are `from`, as a source naming the same
// text in `to` (the line's table a glyph of the paragraph is placed into); characters unchanged.
char32_t move_source(char32_t source, std::span<const std::string> from, std::vector<std::string>& to);

// Whether a glyph standing for `ch` is painted: tabs, line ends, soft hyphens, forced line breaks,
// hidden text (U+2060), the break and indent marks and table anchors are not.
bool is_drawn(char32_t ch);

// The side tables of a line being placed, which its glyphs refer to: tate-chu-yoko placements
// (`PlacedGlyph::tcy`) and the texts of clusters of generated text (`PlacedGlyph::source`).
struct LineTables {
    std::vector<Tcy> tcys;
    std::vector<std::string> texts;
};

// The placed form of `g` at `x` along a line that starts at story offset `line_start`, with its
// final advance and horizontal scale. A glyph with a tate-chu-yoko placement appends it to the
// line's table, and refers to it; a glyph naming a cluster text of `texts` (its paragraph's) names
// it in the line's table.
PlacedGlyph place(const Glyph& g, std::size_t line_start, double x, double advance, double scale_x,
                  LineTables& tables, std::span<const std::string> texts = {});

// The drawing attributes of a run, shared by index by every glyph of it.
struct RunStyle {
    std::string fill;
    float fill_tint = 1;
    std::string stroke;
    float stroke_tint = 1;
    double stroke_weight = 0;
    bool underline = false;
    double underline_offset = 0;
    double underline_weight = 0;
    std::string underline_color;
    float underline_tint = 1;
    bool strikethrough = false;
    double strike_offset = 0;
    double strike_weight = 0;
    std::string strike_color;
    float strike_tint = 1;
    double skew = 0;
    double size = 0;  // the nominal point size
    bool missing_font = false;
    bool custom_spacing = false;
    bool inserted = false;
    bool kenten = false;
    std::string kenten_char;
    std::optional<std::string> condition;
    std::optional<std::string> xml_tag;
    std::optional<std::string> ruby;

    // The style of resolved attributes `p`; `missing_font` says whether p's family is unavailable.
    static RunStyle from(const doc::CharProps& p, bool missing_font);

    // Every field; numbers compare numerically, so a NaN equals nothing.
    friend bool operator==(const RunStyle&, const RunStyle&) = default;
};

// The story's run styles and the family-availability answers, handed to shaping per paragraph.
struct StyleTable {
    std::vector<RunStyle>& styles;
    std::unordered_map<std::string, bool>& missing_families;
    // The texts of the clusters of several characters of generated text, which their glyphs'
    // `source` names; without it such a glyph gets `SOURCE_CLUSTER`.
    std::vector<std::string>* texts = nullptr;

    // Whether `family` is unavailable in `fonts`, asked once per family; an empty family counts
    // as available.
    bool missing_font(std::string_view family, const fonts::ScopedFonts& fonts);
    // The index of `style` in the list, appending it when no equal style is there. The search
    // runs from the newest entry back, since neighbouring runs usually share a style.
    std::uint32_t intern(const RunStyle& style);
    std::uint32_t intern(RunStyle&& style);
    // The index of the entry equal to `style`; none when there is none. Entries are unique.
    std::optional<std::uint32_t> find(const RunStyle& style) const;
    // The index of the style of resolved attributes `props`.
    std::uint32_t intern(const fonts::ScopedFonts& fonts, const doc::CharProps& props);
};

// Per paragraph, from the paragraph and the document.
struct ShapeMetrics {
    double auto_leading = 1.2;  // leading = size × this when leading is automatic
    double superscript_size = 58.3;  // percent of the point size
    double superscript_position = 33.3;
    double subscript_size = 58.3;
    double subscript_position = 33.3;
    bool fallback = true;  // characters the run's face lacks are looked up in other faces
};

// An anchored object as run shaping sees it.
struct ObjectSpec {
    bool inline_ = false;  // anchored inline, else above the line
    double inline_offset = 0;  // up positive
    std::size_t index = 0;     // in the story
    double width = 0;
    double height = 0;
    double space = 0;  // above the line: the sum of its two spacing values
    bool custom = false;  // custom-positioned: takes no room in the line
    friend bool operator==(const ObjectSpec&, const ObjectSpec&) = default;
};

// What story composition knows about the marks of a paragraph's text.
struct SubstCtx {
    std::vector<std::string> hidden_conditions;
    std::optional<std::string> page_number;  // none shows "#"
    std::optional<std::string> section;      // none shows "Section"
    std::optional<std::string> note_ref_style;
    std::shared_ptr<const std::vector<std::string>> variables;  // text of each variable, by index
    std::map<std::size_t, std::string> note_numbers;  // by byte offset of the mark
    std::map<std::size_t, std::string> xref_texts;
    std::map<std::size_t, ObjectSpec> objects;
    bool vertical = false;
    doc::Position note_ref_position = doc::Position::Normal;
};

// The sizes a segment's attributes give its glyphs, in points. Leading and extra advance follow
// the nominal size, never the superscript or subscript size.
struct SegmentSizes {
    double size = 0;  // effective: scaled for superscript and subscript
    double baseline_shift = 0;
    double leading = 0;
    double extra_advance = 0;  // after every cluster: tracking plus manual kerning
};
SegmentSizes segment_sizes(const doc::CharProps& p, const ShapeMetrics& m);

// The look a segment's attributes give its glyphs set sideways, on the face's ascent and descent,
// `scale_x` and `scale_y` being its points per font unit.
GlyphLook segment_look(const doc::CharProps& p, const SegmentSizes& sizes, const fonts::FontFace& face, double scale_x,
                       double scale_y);

// Characters of the East Asian blocks: those that stand upright in vertical text.
bool is_cjk(char32_t ch);

// The feature settings of a segment's attributes, each over the whole run: kerning, ligatures,
// capitalization, OpenType positions, glyph forms, the `otfFeatures` entries and positional forms.
std::vector<fonts::FeatureSetting> feature_list(const doc::CharProps& p);
// The list for the upright runs of a story: `base`, with kana for horizontal text turned into kana
// for vertical text when the story is vertical and `hkna` is on.
std::vector<fonts::FeatureSetting> vertical_feature_list(std::vector<fonts::FeatureSetting> base,
                                                         const doc::CharProps& p, bool vertical);

// A byte range that does not lie on character boundaries of the text it cuts. Callers derive
// their ranges from the text, so this is a programming error: the crash guard and the worker
// loops catch it.
class BoundaryError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A run of shaped text, upright or sideways, as byte offsets into that text.
struct SegmentRun {
    std::size_t start = 0;
    std::size_t end = 0;
    bool upright = false;
    friend bool operator==(const SegmentRun&, const SegmentRun&) = default;
};

// The runs of `text`: with `upright_cjk` (a vertical story without tate-chu-yoko) the East Asian
// characters form upright runs and the others sideways ones; joiners and non-spacing marks stay in
// the run before them. Without it one sideways run; none for an empty text.
std::vector<SegmentRun> segment_runs(std::string_view text, bool upright_cjk);

// The process-wide cache of shaped words: a list of word tables, one per face, upright flag, all
// caps flag, feature list and language. A run of several words is shaped word by word, each word
// with its trailing space and without the text around it; the tables keep each word's glyphs,
// immutable and shared. A word longer than `MEMO_WORD_BYTES` (compose/word_memo.h) is shaped the
// same way each time it is met and not kept.
//
// Locks: one reader-writer lock over the list; a table is read without a lock and locks out
// other writers only while a word is added (compose/word_memo.h), never while shaping. A table
// dropped from the list stays alive for the runs that hold it. Memory is bounded in bytes by
// emptying the list: when a table is added to a full one, and when the words a run adds would
// take the tables' bytes past the limit.
class WordCache {
public:
    struct Limits {
        std::size_t tables = 64;       // the list is emptied when a table is added to more than this
        std::size_t bytes = 32 << 20;  // the list is emptied when an insertion would pass this
    };
    WordCache();
    explicit WordCache(Limits limits);
    WordCache(const WordCache&) = delete;
    WordCache& operator=(const WordCache&) = delete;
    ~WordCache();

    // The glyphs of `text`, clusters relative to it. Runs shorter than 2 bytes, without a space or
    // with right-to-left letters are shaped directly, with `context`; the others word by word
    // through the table of their key.
    std::vector<fonts::ShapedGlyph> shape(const fonts::FontFace& face, std::string_view text,
                                          std::span<const fonts::FeatureSetting> features, bool upright,
                                          bool all_caps, const fonts::ShapeContext& context);
    // The same glyphs appended to `out`, clusters moved on by `offset`.
    void shape_append(const fonts::FontFace& face, std::string_view text,
                      std::span<const fonts::FeatureSetting> features, bool upright, bool all_caps,
                      const fonts::ShapeContext& context, std::size_t offset, std::vector<fonts::ShapedGlyph>& out);

    // For inspection: the number of words in each table, in list order; the bytes the tables
    // hold; words shaped so far.
    std::vector<std::size_t> table_sizes() const;
    std::size_t bytes() const;
    std::size_t words_shaped() const;
    void clear();

private:
    struct Key;
    struct Table;
    struct Entry;
    std::shared_ptr<Table> table_for(const Key& key);
    // The table to add `adding` bytes to for `key`: `table` while the list stays within its byte
    // limit with them, else the first of a list emptied for them (unless another thread emptied
    // it first). Words a table holds are never taken out while other threads may read them.
    std::shared_ptr<Table> room_for(const Key& key, const std::shared_ptr<Table>& table, std::size_t adding);
    std::size_t bytes_held() const;  // with `mutex_` held

    Limits limits_;
    mutable std::shared_mutex mutex_;
    std::vector<std::unique_ptr<Entry>> entries_;
    std::atomic<std::size_t> shaped_{0};
};

extern WordCache WORD_CACHE;

// One run of a segment through the word cache (see `WordCache::shape`).
std::vector<fonts::ShapedGlyph> shape_cached(const fonts::FontFace& face, std::string_view text,
                                             std::span<const fonts::FeatureSetting> features, bool upright,
                                             bool all_caps, const fonts::ShapeContext& context,
                                             WordCache& cache = WORD_CACHE);

// Shapes the segment [start, end) of the story text `text` (one face, one set of attributes) and
// appends one `Glyph` per shaped glyph to `out`, in logical order. `replacement`, when given, is
// shaped instead of the segment's bytes (a substituted digit, the text of a special character);
// the story text then only gives the glyphs' characters, and each cluster's first glyph keeps
// its `source` (`source_of` with `texts`). In a vertical story East Asian characters are shaped
// upright, the rest sideways. Throws `BoundaryError` when start or end is off a character
// boundary or out of the text.
void shape_segment(std::string_view text, std::size_t start, std::size_t end,
                   std::optional<std::string_view> replacement, const doc::CharProps& props,
                   const std::shared_ptr<fonts::FontFace>& face, const ShapeMetrics& metrics, std::uint32_t style,
                   std::vector<Glyph>& out, bool vertical, WordCache& cache = WORD_CACHE,
                   std::vector<std::string>* texts = nullptr);

// ---------------------------------------------------------------------------------------------
// Run and paragraph shaping.

// Shapes the run [start, end) of the story text `text` with resolved attributes `props`: picks a
// face per character (the run's, or with `metrics.fallback` a fallback face for characters it
// lacks), substitutes digits, replaces the marks of page numbers, notes, cross-references and
// variables by their texts or by control glyphs, and shapes each stretch of one face with
// `shape_segment` (the texts of generated clusters going to `texts`). Then applies aki, tsume and
// jidori to the glyphs it appended. Throws `BoundaryError` for a range off the text's character
// boundaries.
void shape_run(const fonts::ScopedFonts& fonts, std::string_view text, std::size_t start, std::size_t end,
               const doc::CharProps& props, const ShapeMetrics& metrics, std::uint32_t style, const SubstCtx& subst,
               std::vector<Glyph>& glyphs, std::vector<std::string>* texts = nullptr);

// The zero-advance glyph (the face's space) that stands for the mark `ch` at `byte_pos`.
Glyph control_glyph(const std::shared_ptr<fonts::FontFace>& face, const doc::CharProps& props, const ShapeMetrics& metrics,
                    std::uint32_t style, std::size_t byte_pos, char32_t ch);

// The attributes of the composite-font part `part` (none: `props` unchanged).
doc::CharProps composite_props(const fonts::ScopedFonts& fonts, const doc::CharProps& props,
                               const doc::CompositeFontEntry* part);

// The glyph a face draws a line-end hyphen with: "-", else U+2010, else glyph 0.
fonts::GlyphId hyphen_glyph(const fonts::FontFace& face);

// The hyphen a line ending after `last` gets (`hyphen_glyph` of its face), and its advance.
std::pair<Glyph, double> hyphen_after(const Glyph& last);

// The glyph arrays of paragraphs that are done, kept for the next paragraphs to shape into: their
// memory is mapped and warm, where a fresh array of a paragraph's size costs a page fault every
// few glyphs. A few middle-sized arrays are kept, process-wide; `reuse_glyphs` gives an empty
// array with room for `n` glyphs (a kept one when one is big enough), `recycle_glyphs` takes any.
std::vector<Glyph> reuse_glyphs(std::size_t n);
void recycle_glyphs(std::vector<Glyph>&& glyphs);

// One shaped paragraph: its glyphs in logical order and its byte range.
struct ShapedPara {
    std::vector<Glyph> glyphs;
    std::size_t start = 0;
    std::size_t end = 0;
};

// Shapes the paragraph [start, end) of `story`: resolves every byte's attributes from `base` (the
// paragraph's), the overlays (`extra`, then those of `nested` and `grep`; a later one wins), the
// run's style and overrides, and composite-font parts; interns run styles in `table`; makes
// zero-advance glyphs for hidden text; gives note reference marks their own format; lays out
// tate-chu-yoko groups when `subst.vertical`. Throws `BoundaryError` for a range off the text's
// character boundaries.
ShapedPara shape_para(const fonts::ScopedFonts& fonts, const doc::Styles& styles, const doc::Story& story,
                      std::size_t start, std::size_t end, const doc::CharProps& base, const ShapeMetrics& metrics,
                      const SubstCtx& subst, StyleTable& table, std::span<const doc::NestedStyle> nested,
                      std::span<const doc::GrepStyle> grep, std::span<const Overlay> extra);
// The same with the story's text given in one piece (`text`, as the composition holds it).
ShapedPara shape_para(const fonts::ScopedFonts& fonts, const doc::Styles& styles, const doc::Story& story,
                      std::string_view text, std::size_t start, std::size_t end, const doc::CharProps& base,
                      const ShapeMetrics& metrics, const SubstCtx& subst, StyleTable& table,
                      std::span<const doc::NestedStyle> nested, std::span<const doc::GrepStyle> grep,
                      std::span<const Overlay> extra);

}  // namespace brivane::compose::shape
