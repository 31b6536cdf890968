#pragma once
// Interface text: named fonts grouped into families, text jobs laid out into galleys, and the
// galleys painted. ImGui 1.86 draws text codepoint by codepoint from a baked atlas, with no
// shaping and no fallback beyond merged fonts; here every job is shaped with HarfBuzz on the
// first font of its family that covers each character (a character no font has shows as □),
// and painting takes a glyph from ImGui's atlas where the atlas has it as shaped, else from our
// own glyph pages (`text_atlas.h`). The toolkit lays a job out left to right: each piece is
// shaped in the direction HarfBuzz guesses for it, runs are never reordered; `ui/rtl.h` puts
// right-to-left texts in visual order before they get here.
//
// Bad input: text that is not UTF-8 shows U+FFFD for each ill-formed byte; section ranges
// outside the text, reversed or off character boundaries are clamped; a family no one defined
// falls back to the proportional one; sizes are kept within [1, 512] points.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/kit/memory.h"
#include "ui/kit/painter.h"

namespace brivane::ui::kit {

class TextureStore;

// The two families every set of definitions has.
inline constexpr std::string_view PROPORTIONAL = "proportional";
inline constexpr std::string_view MONOSPACE = "monospace";

// The size of ordinary interface text, in points.
inline constexpr float DEFAULT_TEXT_SIZE = 14;

// Fonts by name (bytes that live for the whole process, face 0) and families as ordered lists
// of font names: a character missing from the first font is taken from the next that has it.
struct FontDefinitions {
    std::map<std::string, std::span<const std::uint8_t>, std::less<>> font_data;
    std::map<std::string, std::vector<std::string>, std::less<>> families;

    // The toolkit's own: DejaVu Sans (and DejaVu Sans Mono), compiled in from Debian's
    // fonts-dejavu-core, as the proportional and monospace families. ImGui's ProggyClean covers
    // ASCII only and is never used.
    static FontDefinitions defaults();
    bool operator==(const FontDefinitions& o) const;
};

// The compiled-in DejaVu files: the toolkit's default fonts and the last fallback.
std::span<const std::uint8_t> dejavu_sans();
std::span<const std::uint8_t> dejavu_sans_mono();

// A family at a size in points.
struct FontSelection {
    std::string family = std::string(PROPORTIONAL);
    float size = DEFAULT_TEXT_SIZE;
    bool operator==(const FontSelection&) const = default;
};

// A variation axis setting, such as `wght` = 600.
struct Variation {
    std::uint32_t tag = 0;  // four letters, big-endian
    float value = 0;
    bool operator==(const Variation&) const = default;
};
constexpr std::uint32_t axis_tag(const char (&t)[5]) {
    return std::uint32_t(std::uint8_t(t[0])) << 24 | std::uint32_t(std::uint8_t(t[1])) << 16 |
           std::uint32_t(std::uint8_t(t[2])) << 8 | std::uint32_t(std::uint8_t(t[3]));
}

struct TextFormat {
    FontSelection font;
    Rgba colour{255, 255, 255, 255};
    std::vector<Variation> variations;
    float extra_letter_spacing = 0;  // points after each glyph
    bool operator==(const TextFormat&) const = default;
};

// A byte range of the job's text with its format; `leading_space` points stand before it.
struct Section {
    float leading_space = 0;
    std::size_t start = 0, end = 0;
    TextFormat format;
    bool operator==(const Section&) const = default;
};

struct TextWrapping {
    float max_width = std::numeric_limits<float>::infinity();
    std::size_t max_rows = std::numeric_limits<std::size_t>::max();
    bool break_anywhere = false;
    std::string overflow_character = "\xE2\x80\xA6";  // "…"; empty: none
    bool operator==(const TextWrapping&) const = default;
};

enum class TextAlign : std::uint8_t { Min, Centre, Max };

// What to lay out.
struct TextJob {
    std::string text;
    std::vector<Section> sections;
    TextWrapping wrap;
    float first_row_min_height = 0;
    bool break_on_newline = true;
    TextAlign halign = TextAlign::Min;
    bool justify = false;
    bool round_output_to_pixels = true;

    // One section over the whole text.
    static TextJob single(std::string text, TextFormat format);
    // Appends a section for `text` in `format`.
    void append(std::string_view more, float leading_space, TextFormat format);
    bool operator==(const TextJob&) const = default;
};

// One positioned glyph of a row. Positions are in points from the row's left edge and its
// baseline; at the galley's pixels per point they are HarfBuzz's 1/64-pixel positions.
struct Glyph {
    std::uint32_t font = 0;       // index into the context's font list
    std::uint32_t id = 0;         // glyph id in that font
    float x = 0, y = 0;           // pen position plus offsets, points
    float advance = 0;            // points
    float size = 0;               // em size in points
    std::uint32_t cluster = 0;    // byte offset of the glyph's cluster in the job's text
    std::uint16_t section = 0;
    // The codepoint the glyph stands for alone, when the atlas may draw it: a left-to-right
    // cluster of one BMP character shaped to its nominal glyph. 0 otherwise.
    std::uint16_t atlas_char = 0;
    Rgba colour;
};

struct Row {
    Rect rect;              // in galley coordinates
    float baseline = 0;     // from the row's top
    std::vector<Glyph> glyphs;
    std::string text;       // what the row shows, in the order it was laid out
    bool ends_with_newline = false;
    float width() const { return rect.width(); }
};

// A laid-out job.
struct Galley {
    TextJob job;
    std::vector<Row> rows;
    Rect rect;          // the rows' bounds, from (0, 0)
    Rect mesh_bounds;   // where something is drawn
    bool elided = false;  // rows were cut off
    float pixels_per_point = 1;
    std::uint64_t fonts_generation = 0;

    Vec2 size() const { return {rect.width(), rect.height()}; }
    // The rows' texts joined by "\n".
    std::string text() const;
};
using GalleyRef = std::shared_ptr<const Galley>;

struct HbFonts;  // HarfBuzz faces and fonts by font index, private to text.cpp
class GlyphPages;
class FontAtlas;

// Fonts and layout of one toolkit context: the definitions in force, their HarfBuzz faces, the
// pixels per point, a generation that changes whenever fonts or scale change (what cached
// galleys are checked against), the glyph pages and ImGui's atlas. Used on the interface
// thread; `lock` guards caches that other layers keep in `memory`.
class TextContext {
public:
    TextContext();
    ~TextContext();
    TextContext(const TextContext&) = delete;
    TextContext& operator=(const TextContext&) = delete;

    // New definitions, in force from the next `begin_frame` (ImGui's atlas cannot change
    // within a frame); before the first frame they apply at once.
    void set_definitions(FontDefinitions defs);
    const FontDefinitions& definitions() const { return defs_; }
    // Between frames: pending definitions and a new scale take effect, ImGui's atlas is rebuilt
    // when anything it bakes changed. Call before ImGui::NewFrame.
    void begin_frame(float pixels_per_point);
    float pixels_per_point() const { return ppp_; }
    // Changes whenever laid-out galleys may no longer be right.
    std::uint64_t generation() const { return generation_; }

    // The toolkit's layout: left to right, wrapped greedily at white space. Galleys are kept
    // while they are used from one frame to the next (and dropped when the fonts change).
    GalleyRef layout(const TextJob& job);
    // Whether `layout` keeps galleys (benchmarks measure without).
    bool cache_galleys = true;
    std::size_t cached_galleys() const { return galleys_.size(); }
    // Galleys stacked top to bottom into one; the job is the first galley's.
    std::shared_ptr<Galley> concat(std::span<const GalleyRef> galleys);
    // The fonts of a family in order, as indices; unknown families give the proportional one.
    std::vector<std::uint32_t> family_fonts(std::string_view family) const;
    std::string_view font_name(std::uint32_t index) const;
    std::span<const std::uint8_t> font_bytes(std::uint32_t index) const;
    std::uint32_t font_count() const;
    // Whether the font has a glyph of its own for the character.
    bool covers(std::uint32_t font, char32_t c) const;
    // Height of a row of this format, points.
    float row_height(const FontSelection& font);

    // Paints the galley with its top left at `at` through the painter's draw list (ImGui's
    // atlas where it holds the glyph as shaped, else the glyph pages). A painter without a
    // draw list (recording) gets the glyph pages' images.
    void paint(Painter& painter, Vec2 at, const Galley& galley);
    // The glyph pages, which keep their textures in `store` (set before painting).
    GlyphPages& pages();
    void set_texture_store(TextureStore* store);
    FontAtlas& atlas();

    // The context's temporary memory (the right-to-left layout cache lives here) and its lock.
    IdMemory memory;
    std::mutex lock;

private:
    void apply(FontDefinitions defs);
    GalleyRef layout_now(const TextJob& job);

    struct Cached {
        GalleyRef galley;
        std::uint64_t frame = 0;
    };
    std::unordered_map<std::uint64_t, Cached> galleys_;
    std::uint64_t galleys_generation_ = 0;
    std::uint64_t frame_ = 0;

    FontDefinitions defs_;
    std::unique_ptr<FontDefinitions> pending_;
    std::unique_ptr<HbFonts> hb_;
    std::unique_ptr<GlyphPages> pages_;
    std::unique_ptr<FontAtlas> atlas_;
    float ppp_ = 1;
    std::uint64_t generation_ = 1;
    std::uint64_t defs_serial_ = 1;
    bool started_ = false;
};

// The interface's one text context.
TextContext& text_context();

// UTF-8 helpers of layout, exposed for the right-to-left layer and tests.
namespace text {
// The grapheme cluster boundaries of `s` as byte offsets, 0 and s.size() included.
std::vector<std::size_t> grapheme_boundaries(std::string_view s);
// A 64-bit hash of every field of a job.
std::uint64_t job_hash(const TextJob& job);
// Bidi formatting characters that layout drops: U+200E, U+200F, U+202A–U+202E, U+2066–U+2069.
bool is_bidi_control(char32_t c);
}  // namespace text

}  // namespace brivane::ui::kit
