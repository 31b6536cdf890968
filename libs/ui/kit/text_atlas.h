#pragma once
// Where interface glyphs come from when painted.
//
// `FontAtlas` bakes ImGui's atlas: the first fonts of the proportional, "semibold" and monospace
// families at a few sizes times the pixels per point, each over the glyph set generated at
// build time from every literal the program can show (translations, symbols), merged with
// DejaVu Sans for what those fonts lack. Texts from documents (names of files, fonts, styles)
// add their BMP characters at run time; the atlas is rebuilt between frames, which also moves
// the text context's generation on. ImGui scales between the baked sizes.
//
// `GlyphPages` holds what the atlas cannot do, by glyph id: right-to-left shaped runs, glyphs a
// shaper substituted, fallback fonts, characters above U+FFFF. Glyphs are rasterised by
// stb_truetype at the glyph's pixel size, pixel-snapped, shelf-packed into 1024 × 1024 pages
// and keyed by font, glyph and pixel size. A glyph larger than a page is not drawn.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/kit/painter.h"

struct ImFont;
struct ImFontBuilderIO;

namespace brivane::ui::kit {

class TextContext;
class TextureStore;

// The generated glyph set: pairs of first and last codepoint, ascending, ending with 0 (the
// form ImGui takes).
std::span<const std::uint16_t> generated_glyph_set();

class GlyphPages {
public:
    static constexpr int PAGE_SIDE = 1024;

    struct Slot {
        TextureId texture = 0;
        int page = -1;
        int x = 0, y = 0, width = 0, height = 0;  // in the page, pixels
        int left = 0, top = 0;                    // bitmap's offset from the pen on the baseline, pixels
    };

    explicit GlyphPages(const TextContext& ctx);
    ~GlyphPages();
    void set_store(TextureStore* store);
    // The glyph's place, rasterised on first use; an empty glyph (a space) has no page.
    const Slot& get(std::uint32_t font, std::uint32_t glyph, float pixel_size);
    // Forgets every glyph and releases the pages (fonts changed).
    void clear();
    std::size_t page_count() const;
    std::size_t glyph_count() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// An ImGui atlas builder that chooses, measures and places every glyph as the standard one does
// but draws none: the fonts lay text out alike and the atlas's pixels stay blank. For frames that
// nothing ever shows.
const ImFontBuilderIO* builder_without_pixels();
// Makes ImGui's heap the C heap with a zeroed path for the atlas's blank pixels; before any ImGui
// context is made.
void use_c_heap();

class FontAtlas {
public:
    // The baked sizes, points.
    static constexpr float SIZES[] = {10, 12, 14, 17, 22, 30};

    explicit FontAtlas(const TextContext& ctx);
    ~FontAtlas();
    // Adds the BMP characters of `text` that the atlas lacks; the atlas is rebuilt at the next
    // frame's start. Cheap for texts it already has.
    void add_text(std::string_view text);
    // Whether the character is in the set baked (or to be baked).
    bool has(char32_t c) const;
    // Rebuilds ImGui's atlas for the current ImGui context when the set, the scale or the
    // fonts changed; true when it did. Nothing without an ImGui context.
    bool rebuild_if_needed(float pixels_per_point, std::uint64_t fonts_key);
    // The ImGui context the fonts were baked in is going away: nothing baked is picked until the
    // next rebuild (a later context may reuse the old one's addresses).
    void forget_context();
    // The baked ImGui font for a font name nearest above `size` points (else the largest), with
    // the factor from its size to `size`; none when that font is not baked.
    struct Pick {
        ImFont* font = nullptr;
        float scale = 1;
        float baseline = 0;  // the baked glyphs' baseline below their line top, baked pixels
    };
    Pick pick(std::string_view font_name, float size) const;
    // Milliseconds the last rebuild took.
    double last_bake_ms() const { return last_bake_ms_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    double last_bake_ms_ = 0;
};

}  // namespace brivane::ui::kit
