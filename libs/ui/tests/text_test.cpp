// Interface text: layout against raw HarfBuzz, glyph bitmaps against stb_truetype, fallbacks,
// the generated glyph set and ImGui's atlas.
#include <gtest/gtest.h>
#include <hb.h>
#include <imgui.h>
#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "json/utf8.h"
#include "ui/i18n.h"
#include "ui/kit/gl.h"
#include "ui/kit/platform.h"
#include "ui/kit/rect_pack.h"
#include "ui/kit/text.h"
#include "ui/kit/text_atlas.h"
#include "ui/rtl.h"
#include "ui/theme_fonts.h"

namespace text_test {

namespace kit = brivane::ui::kit;
namespace rtl = brivane::ui::rtl;
namespace theme = brivane::ui::theme;
namespace utf8 = brivane::json::utf8;

struct Fonts {
    kit::TextContext ctx;
    explicit Fonts(float ppp = 1) {
        theme::install_fonts(ctx, "fr");
        ctx.begin_frame(ppp);
    }
};

kit::TextFormat format(float size = 14) {
    kit::TextFormat f;
    f.font.size = size;
    return f;
}

const char* const CALQUE = "Calque \xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9 (2) \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";

// hb_shape of one piece on one font, as positions in 1/64 pixel from `pen`.
struct HbGlyph {
    unsigned id;
    long x;
};
void hb_piece(std::span<const std::uint8_t> bytes, std::string_view text, float px, long& pen, std::vector<HbGlyph>& out) {
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    const int scale = static_cast<int>(std::lround(px * 64));
    hb_font_set_scale(font, scale, scale);
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(buf);
    hb_shape(font, buf, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
    for (unsigned i = 0; i < n; ++i) {
        out.push_back({info[i].codepoint, pen + pos[i].x_offset});
        pen += pos[i].x_advance;
    }
    hb_buffer_destroy(buf);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
}

// Whether every character of the text has a glyph in the font.
bool font_has_all(std::span<const std::uint8_t> bytes, std::string_view text) {
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    bool all = true;
    for (std::size_t i = 0; i < text.size();) {
        hb_codepoint_t g = 0;
        all &= hb_font_get_nominal_glyph(font, utf8::next_or_replacement(text, i), &g) != 0;
    }
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return all;
}

// The right-to-left label lays its visual line's pieces out exactly as hb_shape does, each on
// the first font of its family that has all its characters, at 1 and 2 pixels a point.
TEST(InterfaceText, ShapedPositionsAreHarfBuzzs) {
    for (float ppp : {1.0f, 2.0f}) {
        Fonts f(ppp);
        const kit::TextJob job = kit::TextJob::single(CALQUE, format(15));
        const kit::GalleyRef g = rtl::layout(f.ctx, job);
        ASSERT_EQ(g->rows.size(), 1u);
        const rtl::BidiInfo bidi(job.text);
        const kit::TextJob line = rtl::visual_line(job, bidi, 0, job.text.size());
        ASSERT_EQ(line.sections.size(), 4u) << line.text;
        long pen = 0;
        std::vector<HbGlyph> want;
        for (const kit::Section& s : line.sections) {
            const std::string_view piece = std::string_view(line.text).substr(s.start, s.end - s.start);
            std::span<const std::uint8_t> bytes;
            for (std::uint32_t font : f.ctx.family_fonts(s.format.font.family))
                if (font_has_all(f.ctx.font_bytes(font), piece)) {
                    bytes = f.ctx.font_bytes(font);
                    break;
                }
            ASSERT_FALSE(bytes.empty()) << piece;
            hb_piece(bytes, piece, 15 * ppp, pen, want);
        }
        const kit::Row& row = g->rows[0];
        ASSERT_EQ(row.glyphs.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(row.glyphs[i].id, want[i].id) << i;
            EXPECT_NEAR(row.glyphs[i].x * ppp * 64, static_cast<double>(want[i].x), 0.01) << i;
        }
        // The Arabic is joined: its glyphs are not the letters' isolated forms.
        std::size_t joined = 0;
        for (const kit::Glyph& gl : row.glyphs) joined += f.ctx.font_name(gl.font) == "dejavu-sans" && gl.atlas_char == 0;
        EXPECT_GE(joined, 7u);
    }
}

// The shaped path's bitmaps are stb_truetype's, byte for byte, in a page of our own.
TEST(InterfaceText, GlyphPagesHoldStbBitmaps) {
    kit::FakeTextureStore store;  // outlives the pages
    Fonts f(2);
    f.ctx.set_texture_store(&store);
    const kit::GalleyRef g = rtl::layout(f.ctx, kit::TextJob::single(CALQUE, format(15)));
    kit::RecordingPainter painter(2);
    f.ctx.paint(painter, {10.5f, 20.25f}, *g);
    ASSERT_EQ(f.ctx.pages().page_count(), 1u);
    std::size_t compared = 0;
    for (const kit::Glyph& gl : g->rows[0].glyphs) {
        const kit::GlyphPages::Slot& slot = f.ctx.pages().get(gl.font, gl.id, gl.size * 2);
        if (slot.width == 0) continue;
        const kit::FakeTextureStore::Texture* tex = store.find(slot.texture);
        ASSERT_NE(tex, nullptr);
        EXPECT_EQ(tex->width, 1024);
        const std::span<const std::uint8_t> bytes = f.ctx.font_bytes(gl.font);
        stbtt_fontinfo info;
        ASSERT_TRUE(stbtt_InitFont(&info, bytes.data(), 0));
        const float scale = stbtt_ScaleForMappingEmToPixels(&info, gl.size * 2);
        int w = 0, h = 0, xo = 0, yo = 0;
        unsigned char* bitmap = stbtt_GetGlyphBitmap(&info, scale, scale, static_cast<int>(gl.id), &w, &h, &xo, &yo);
        ASSERT_EQ(w, slot.width);
        ASSERT_EQ(h, slot.height);
        EXPECT_EQ(xo, slot.left);
        EXPECT_EQ(yo, slot.top);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(tex->rgba[(std::size_t(slot.y + y) * 1024 + std::size_t(slot.x + x)) * 4 + 3], bitmap[y * w + x]);
        stbtt_FreeBitmap(bitmap, nullptr);
        ++compared;
    }
    EXPECT_GE(compared, 10u);
    // Every glyph the atlas could not draw went to the painter as an image of the page, placed
    // on whole pixels.
    std::size_t images = 0;
    for (const auto& call : painter.calls)
        if (const auto* im = std::get_if<kit::RecordingPainter::Image>(&call)) {
            ++images;
            EXPECT_FLOAT_EQ(std::round(im->quad[0].x * 2), im->quad[0].x * 2);
            EXPECT_FLOAT_EQ(std::round(im->quad[0].y * 2), im->quad[0].y * 2);
        }
    EXPECT_GE(images, compared);
}

// No "?" and no empty glyph for a character outside the interface fonts: DejaVu Sans has it,
// or it shows as a box.
TEST(InterfaceText, FallbacksDrawNoQuestionMark) {
    Fonts f;
    for (const char* text : {"a\xF0\x9F\x98\x80" "b", "\xE2\x80\x94", "\xE2\x9C\x93 \xE2\x86\x92", "\xE4\xB8\xAD"}) {
        const kit::GalleyRef g = f.ctx.layout(kit::TextJob::single(text, format()));
        ASSERT_EQ(g->rows.size(), 1u);
        for (const kit::Glyph& gl : g->rows[0].glyphs) {
            EXPECT_NE(gl.id, 0u) << text;
            EXPECT_NE(gl.atlas_char, u'?') << text;
        }
    }
    // A character above U+FFFF never goes to the atlas.
    const kit::GalleyRef emoji = f.ctx.layout(kit::TextJob::single("a\xF0\x9F\x98\x80" "b", format()));
    ASSERT_EQ(emoji->rows[0].glyphs.size(), 3u);
    EXPECT_EQ(emoji->rows[0].glyphs[0].atlas_char, u'a');
    EXPECT_EQ(emoji->rows[0].glyphs[1].atlas_char, 0);
    // CJK has no script font here: a box.
    const kit::GalleyRef cjk = f.ctx.layout(kit::TextJob::single("\xE4\xB8\xAD", format()));
    const kit::Glyph& box = cjk->rows[0].glyphs[0];
    EXPECT_TRUE(f.ctx.covers(box.font, 0x25A1));
    EXPECT_FALSE(f.ctx.covers(box.font, 0x4E2D));
    const kit::GalleyRef square = f.ctx.layout(kit::TextJob::single("\xE2\x96\xA1", format()));
    EXPECT_EQ(box.id, square->rows[0].glyphs[0].id);
}

// Every character of the generated glyph set has a glyph in the proportional family, and every
// text of the translation table is in the set.
TEST(InterfaceText, GlyphSetCoversEveryLiteral) {
    Fonts f;
    const std::vector<std::uint32_t> fonts = f.ctx.family_fonts("proportional");
    const std::span<const std::uint16_t> set = kit::generated_glyph_set();
    ASSERT_GE(set.size(), 3u);
    EXPECT_EQ(set.back(), 0);
    std::size_t count = 0;
    for (std::size_t i = 0; i + 1 < set.size(); i += 2) {
        ASSERT_LE(set[i], set[i + 1]);
        for (char32_t c = set[i]; c <= set[i + 1]; ++c) {
            bool found = false;
            for (std::uint32_t font : fonts) found = found || f.ctx.covers(font, c);
            EXPECT_TRUE(found) << std::hex << static_cast<unsigned>(c);
            ++count;
        }
    }
    EXPECT_GT(count, 300u);
    kit::FontAtlas atlas(f.ctx);
    for (const auto& [english, french] : brivane::ui::i18n::french::map())
        for (std::string_view text : {english, french})
            for (std::size_t i = 0; i < text.size();) {
                const char32_t c = utf8::next_or_replacement(text, i);
                if (c >= 0x20) {
                    EXPECT_TRUE(atlas.has(c)) << text;
                }
            }
}

// ImGui's atlas bakes the interface fonts; a new character from a document is baked between
// frames, which moves the fonts generation on; glyphs the atlas holds are painted from it.
TEST(InterfaceText, AtlasBakesAndGrows) {
    kit::Context imgui;
    Fonts f;
    const kit::FontAtlas::Pick ui = f.ctx.atlas().pick("ui", 14);
    ASSERT_NE(ui.font, nullptr);
    EXPECT_FLOAT_EQ(ui.scale, 1.0f);
    EXPECT_NE(f.ctx.atlas().pick("ui-semibold", 6).font, nullptr);
    EXPECT_NE(f.ctx.atlas().pick("mono", 40).font, nullptr);
    EXPECT_FLOAT_EQ(f.ctx.atlas().pick("mono", 40).scale, 40.0f / 30.0f);
    EXPECT_EQ(f.ctx.atlas().pick("dejavu-sans", 14).font, nullptr);
    EXPECT_NE(ui.font->FindGlyphNoFallback(u'\u00E9'), nullptr);
    EXPECT_EQ(ui.font->FindGlyphNoFallback(u'\u039B'), nullptr);
    // The toolkit's own text is at the ordinary size from the first bake, and stays there when
    // the atlas grows: the interface does not change size under the pointer.
    ASSERT_EQ(ImGui::GetIO().FontDefault, ui.font);
    const float first_size = ui.font->FontSize;

    const std::uint64_t before = f.ctx.generation();
    f.ctx.atlas().add_text("\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC \xCE\x9B");  // Greek
    f.ctx.begin_frame(1);
    EXPECT_GT(f.ctx.generation(), before);
    EXPECT_NE(f.ctx.atlas().pick("ui", 14).font->FindGlyphNoFallback(u'\u039B'), nullptr);
    ASSERT_EQ(ImGui::GetIO().FontDefault, f.ctx.atlas().pick("ui", 14).font);
    EXPECT_FLOAT_EQ(ImGui::GetIO().FontDefault->FontSize, first_size);
    const std::uint64_t after = f.ctx.generation();
    f.ctx.begin_frame(1);
    EXPECT_EQ(f.ctx.generation(), after);

    const kit::GalleyRef g = f.ctx.layout(kit::TextJob::single("Aa", format()));
    kit::RecordingPainter painter;
    f.ctx.paint(painter, {0, 0}, *g);
    ASSERT_EQ(painter.calls.size(), 2u);
    const auto atlas_tex = static_cast<kit::TextureId>(reinterpret_cast<std::uintptr_t>(ImGui::GetIO().Fonts->TexID));
    for (const auto& call : painter.calls) EXPECT_EQ(std::get<kit::RecordingPainter::Image>(call).texture, atlas_tex);
    EXPECT_EQ(f.ctx.pages().glyph_count(), 0u);
}

// The atlas's own packer places every rectangle where stb_rect_pack would, batch after batch
// into one target, the rectangles that do not fit included, and leaves the target as stb's does
// (a batch packed by stb afterwards lands alike).
TEST(InterfaceText, PackingPlacesRectanglesAsStbRectPack) {
    struct Case {
        int width, height, count, largest;
        int batches;
    };
    const Case cases[] = {
        {512, 32768, 400, 24, 3},    // glyph-like boxes in a tall atlas
        {4096, 32768, 3000, 40, 4},  // a wide atlas, many rectangles
        {64, 64, 80, 20, 2},         // more than fits: some are left out
        {100, 1000, 300, 9, 5},      // a width nodes cannot cover in one-pixel steps
        {7, 7, 30, 8, 1},            // wider and taller than the target
        {8192, 32768, 60, 6000, 2},  // sizes too large to be sorted by counting
    };
    std::mt19937 random(7);
    for (const Case& c : cases) {
        std::vector<stbrp_node> stb_nodes(static_cast<std::size_t>(c.width)), own_nodes(stb_nodes.size());
        stbrp_context stb{}, own{};
        // Fewer nodes than the width for one case, so that widths are rounded up to the alignment.
        const int nodes = c.width == 100 ? 30 : c.width;
        stbrp_init_target(&stb, c.width, c.height, stb_nodes.data(), nodes);
        stbrp_init_target(&own, c.width, c.height, own_nodes.data(), nodes);
        for (int b = 0; b <= c.batches; ++b) {
            std::vector<stbrp_rect> rects(static_cast<std::size_t>(c.count));
            for (std::size_t i = 0; i < rects.size(); ++i) {
                rects[i].id = static_cast<int>(i);
                // Repeated sizes (stb's order among equals must hold) and empty rectangles.
                rects[i].w = static_cast<int>(random() % static_cast<unsigned>(c.largest / 2 + 1)) * 2;
                rects[i].h = static_cast<int>(random() % static_cast<unsigned>(c.largest + 1));
            }
            std::vector<stbrp_rect> theirs = rects;
            const bool last = b == c.batches;  // stb packs the last batch into both
            const int stb_all = stbrp_pack_rects(&stb, theirs.data(), static_cast<int>(theirs.size()));
            const int own_all = last ? stbrp_pack_rects(&own, rects.data(), static_cast<int>(rects.size()))
                                     : static_cast<int>(kit::pack_rects(own, rects));
            EXPECT_EQ(own_all, stb_all) << c.width << " batch " << b;
            for (std::size_t i = 0; i < rects.size(); ++i) {
                ASSERT_EQ(rects[i].id, theirs[i].id);
                ASSERT_EQ(rects[i].was_packed, theirs[i].was_packed) << c.width << " batch " << b << " rect " << i;
                ASSERT_EQ(rects[i].x, theirs[i].x) << c.width << " batch " << b << " rect " << i;
                ASSERT_EQ(rects[i].y, theirs[i].y) << c.width << " batch " << b << " rect " << i;
            }
        }
    }
}

// The atlas built without pixels gives every font and glyph of the interface's atlas (a merged
// fallback, several sizes, two scales) what the standard builder gives: text lays out alike;
// only the pixels stay blank.
TEST(InterfaceText, AtlasWithoutPixelsMeasuresAsTheStandardOne) {
    struct Glyph {
        unsigned codepoint;
        float advance, x0, y0, x1, y1, u0, v0, u1, v1;
        bool operator==(const Glyph&) const = default;
    };
    struct Font {
        float size, ascent, descent, fallback_advance;
        std::vector<Glyph> glyphs;
        bool operator==(const Font&) const = default;
    };
    const auto fonts_of = [](const ImFontAtlas& atlas) {
        std::vector<Font> out;
        for (const ImFont* font : atlas.Fonts) {
            Font f{font->FontSize, font->Ascent, font->Descent, font->FallbackAdvanceX, {}};
            for (const ImFontGlyph& g : font->Glyphs)
                f.glyphs.push_back({g.Codepoint, g.AdvanceX, g.X0, g.Y0, g.X1, g.Y1, g.U0, g.V0, g.U1, g.V1});
            out.push_back(std::move(f));
        }
        return out;
    };
    const auto inked = [](ImFontAtlas& atlas) {
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        atlas.GetTexDataAsAlpha8(&pixels, &w, &h);
        return std::count_if(pixels, pixels + std::ptrdiff_t(w) * h, [](unsigned char a) { return a != 0; });
    };
    for (const float ppp : {1.0f, 2.0f}) {
        kit::Context imgui;
        Fonts f(ppp);
        f.ctx.atlas().add_text("\xCE\x9B \xE2\x86\x92");  // Λ, and an arrow only the fallback has
        f.ctx.begin_frame(ppp);
        ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
        ASSERT_GT(atlas.Fonts.Size, 1) << ppp;
        const std::vector<Font> drawn = fonts_of(atlas);
        const int width = atlas.TexWidth, height = atlas.TexHeight;
        const ImVec2 white = atlas.TexUvWhitePixel;
        const auto ink = inked(atlas);
        atlas.FontBuilderIO = kit::builder_without_pixels();
        atlas.ClearTexData();
        ASSERT_TRUE(atlas.Build()) << ppp;
        EXPECT_EQ(atlas.TexWidth, width) << ppp;
        EXPECT_EQ(atlas.TexHeight, height) << ppp;
        EXPECT_EQ(atlas.TexUvWhitePixel.x, white.x) << ppp;
        EXPECT_EQ(atlas.TexUvWhitePixel.y, white.y) << ppp;
        const std::vector<Font> measured = fonts_of(atlas);
        ASSERT_EQ(measured.size(), drawn.size()) << ppp;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(measured[i].glyphs.size(), drawn[i].glyphs.size()) << ppp << " font " << i;
            EXPECT_TRUE(measured[i] == drawn[i]) << ppp << " font " << i;
        }
        // Only the atlas's own shapes (the white pixel, the cursors) are drawn.
        EXPECT_LT(inked(atlas) * 20, ink) << ppp;
    }
}

}  // namespace text_test
