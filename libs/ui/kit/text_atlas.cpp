#include "ui/kit/text_atlas.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <backends/imgui_impl_opengl3.h>
#include <stb_rect_pack.h>
#include <stb_truetype.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>
#include <utility>

#include "json/utf8.h"
#include "ui/kit/gl.h"
#include "ui/kit/rect_pack.h"
#include "ui/kit/text.h"

namespace brivane::ui::kit {

namespace {

const std::uint16_t GLYPH_SET[] = {
#include "ui/glyph_set.inc"
};

// stb_truetype's view of a font, made once per font.
struct StbFont {
    stbtt_fontinfo info{};
    bool ok = false;
};

bool init_stb(StbFont& f, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return false;
    const int offset = stbtt_GetFontOffsetForIndex(bytes.data(), 0);
    f.ok = offset >= 0 && stbtt_InitFont(&f.info, bytes.data(), offset) != 0;
    return f.ok;
}

}  // namespace

std::span<const std::uint16_t> generated_glyph_set() { return GLYPH_SET; }

// ---------------------------------------------------------------------------------------------
// Glyph pages

struct GlyphPages::Impl {
    struct Key {
        std::uint32_t font, glyph, size64;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return std::hash<std::uint64_t>{}((std::uint64_t(k.font) << 40) ^ (std::uint64_t(k.size64) << 24) ^ k.glyph);
        }
    };
    struct Page {
        GlTexture texture;
        int x = 0, shelf_y = 0, shelf_h = 0;
    };

    const TextContext& ctx;
    TextureStore* store = nullptr;
    std::vector<std::unique_ptr<StbFont>> fonts;
    std::vector<Page> pages;
    std::unordered_map<Key, Slot, KeyHash> slots;

    explicit Impl(const TextContext& c) : ctx(c) {}

    StbFont* font(std::uint32_t index) {
        if (index >= ctx.font_count()) return nullptr;
        if (fonts.size() <= index) fonts.resize(index + 1);
        if (!fonts[index]) {
            fonts[index] = std::make_unique<StbFont>();
            init_stb(*fonts[index], ctx.font_bytes(index));
        }
        return fonts[index]->ok ? fonts[index].get() : nullptr;
    }

    // A place for a w × h bitmap with a pixel of space around it.
    bool place(int w, int h, int& page, int& x, int& y) {
        const int pw = w + 1, ph = h + 1;
        if (pw > PAGE_SIDE || ph > PAGE_SIDE) return false;
        auto fits = [&](Page& p) {
            if (p.x + pw > PAGE_SIDE) {  // a new shelf
                p.shelf_y += p.shelf_h;
                p.x = 0;
                p.shelf_h = 0;
            }
            if (p.shelf_y + ph > PAGE_SIDE) return false;
            x = p.x;
            y = p.shelf_y;
            p.x += pw;
            p.shelf_h = std::max(p.shelf_h, ph);
            return true;
        };
        if (!pages.empty() && fits(pages.back())) {
            page = static_cast<int>(pages.size()) - 1;
            return true;
        }
        Page p;
        if (store) {
            const std::vector<std::uint8_t> clear(std::size_t(PAGE_SIDE) * PAGE_SIDE * 4, 0);
            p.texture = GlTexture(*store, PAGE_SIDE, PAGE_SIDE, clear);
        }
        pages.push_back(std::move(p));
        page = static_cast<int>(pages.size()) - 1;
        return fits(pages.back());
    }
};

GlyphPages::GlyphPages(const TextContext& ctx) : impl_(std::make_unique<Impl>(ctx)) {}
GlyphPages::~GlyphPages() = default;

void GlyphPages::set_store(TextureStore* store) {
    if (store == impl_->store) return;
    clear();
    impl_->store = store;
}

void GlyphPages::clear() {
    impl_->pages.clear();
    impl_->slots.clear();
    impl_->fonts.clear();
}

std::size_t GlyphPages::page_count() const { return impl_->pages.size(); }
std::size_t GlyphPages::glyph_count() const { return impl_->slots.size(); }

const GlyphPages::Slot& GlyphPages::get(std::uint32_t font, std::uint32_t glyph, float pixel_size) {
    const auto size64 = static_cast<std::uint32_t>(std::lround(std::clamp(pixel_size, 0.0f, 4096.0f) * 64));
    const Impl::Key key{font, glyph, size64};
    if (auto it = impl_->slots.find(key); it != impl_->slots.end()) return it->second;
    Slot slot;
    if (StbFont* f = impl_->font(font); f && size64 > 0) {
        const float scale = stbtt_ScaleForMappingEmToPixels(&f->info, static_cast<float>(size64) / 64.0f);
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBox(&f->info, static_cast<int>(glyph), scale, scale, &x0, &y0, &x1, &y1);
        const int w = x1 - x0, h = y1 - y0;
        int page = 0, x = 0, y = 0;
        if (w > 0 && h > 0 && impl_->place(w, h, page, x, y)) {
            std::vector<unsigned char> alpha(std::size_t(w) * h);
            stbtt_MakeGlyphBitmap(&f->info, alpha.data(), w, h, w, scale, scale, static_cast<int>(glyph));
            Impl::Page& p = impl_->pages[static_cast<std::size_t>(page)];
            if (p.texture) {
                std::vector<std::uint8_t> rgba(alpha.size() * 4);
                for (std::size_t i = 0; i < alpha.size(); ++i) {
                    rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 255;
                    rgba[i * 4 + 3] = alpha[i];
                }
                p.texture.write(x, y, w, h, rgba);
                slot.texture = p.texture.id();
            }
            slot.page = page;
            slot.x = x;
            slot.y = y;
            slot.width = w;
            slot.height = h;
            slot.left = x0;
            slot.top = y0;
        }
    }
    return impl_->slots.emplace(key, slot).first->second;
}

// ---------------------------------------------------------------------------------------------
// ImGui's atlas built without pixels

namespace {

// stb_truetype's sub-pixel shift for an oversampling factor.
float oversample_shift(int oversample) { return oversample > 0 ? -float(oversample - 1) / (2.0f * float(oversample)) : 0.0f; }

// ImGui's heap is the C heap (as its own default is), with one difference: the atlas's blank
// pixels are mapped straight from the kernel, whose pages read as zero and cost nothing until
// something writes into them (an atlas's pixels are mostly never written). Such blocks are few;
// each is held in a slot until ImGui frees it.
constexpr std::size_t BLANK_MAPPED_FROM = std::size_t(1) << 20;
struct BlankBlock {
    std::atomic<void*> at{nullptr};
    std::atomic<std::size_t> size{0};
};
BlankBlock BLANK_BLOCKS[8];

void* heap_alloc(std::size_t size, void*) { return std::malloc(size); }

void heap_free(void* block, void*) {
    if (!block) return;
    for (BlankBlock& slot : BLANK_BLOCKS)
        if (slot.at.load(std::memory_order_acquire) == block) {
            ::munmap(block, slot.size.load());
            slot.at.store(nullptr);
            return;
        }
    std::free(block);
}

// `size` zero bytes mapped into a free slot; null when no slot is free or the mapping fails.
void* map_blank(std::size_t size) {
    for (BlankBlock& slot : BLANK_BLOCKS) {
        void* none = nullptr;
        // The slot is claimed with a placeholder before the mapping exists.
        if (!slot.at.compare_exchange_strong(none, static_cast<void*>(&slot))) continue;
        void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            slot.at.store(nullptr);
            return nullptr;
        }
        slot.size.store(size);
        slot.at.store(mapped);
        return mapped;
    }
    return nullptr;
}

// `bytes` zero bytes from ImGui's heap, for it to free.
unsigned char* blank_pixels(std::size_t bytes) {
    ImGuiMemAllocFunc alloc = nullptr;
    ImGuiMemFreeFunc release = nullptr;
    void* user = nullptr;
    ImGui::GetAllocatorFunctions(&alloc, &release, &user);
    if (release == heap_free && bytes >= BLANK_MAPPED_FROM)
        if (void* mapped = map_blank(bytes)) return static_cast<unsigned char*>(mapped);
    auto* out = static_cast<unsigned char*>(IM_ALLOC(bytes));
    std::fill_n(out, bytes, static_cast<unsigned char>(0));
    return out;
}

// What the standard stb_truetype builder does, step for step, but for drawing the glyphs: each
// source's glyphs are chosen (a merged source only adds what the fonts before it lack), measured,
// packed with the atlas's custom rectangles, and given the boxes, offsets and advances drawing
// them would give. The pixels stay blank.
bool build_without_pixels(ImFontAtlas* atlas) {
    if (atlas->ConfigData.Size <= 0) return false;
    ImFontAtlasBuildInit(atlas);
    atlas->TexID = ImTextureID{};
    atlas->TexWidth = atlas->TexHeight = 0;
    atlas->TexUvScale = ImVec2(0.0f, 0.0f);
    atlas->TexUvWhitePixel = ImVec2(0.0f, 0.0f);
    atlas->ClearTexData();

    struct Source {
        stbtt_fontinfo info{};
        int dst = -1;
        const ImWchar* ranges = nullptr;
        std::vector<int> glyphs;   // code points, ascending
        std::vector<int> indices;  // their glyphs in the font
        std::vector<stbrp_rect> rects;
        std::vector<std::array<int, 2>> corners;  // each glyph's box's top left, as measured for packing
        std::vector<stbtt_packedchar> packed;
    };
    const int n = atlas->ConfigData.Size;
    std::vector<Source> sources(static_cast<std::size_t>(n));
    std::vector<std::vector<bool>> taken(static_cast<std::size_t>(atlas->Fonts.Size));
    for (int i = 0; i < n; ++i) {
        Source& s = sources[static_cast<std::size_t>(i)];
        const ImFontConfig& cfg = atlas->ConfigData[i];
        for (int f = 0; f < atlas->Fonts.Size && s.dst < 0; ++f)
            if (cfg.DstFont == atlas->Fonts[f]) s.dst = f;
        if (s.dst < 0) return false;
        const auto* data = static_cast<const unsigned char*>(cfg.FontData);
        const int offset = stbtt_GetFontOffsetForIndex(data, cfg.FontNo);
        if (offset < 0 || !stbtt_InitFont(&s.info, data, offset)) return false;
        s.ranges = cfg.GlyphRanges ? cfg.GlyphRanges : atlas->GetGlyphRangesDefault();
    }
    // The code points each source gives, in source order: the first source to have one keeps it.
    // What a source gives depends only on its font, its ranges and the sources before it in the
    // same font; the sizes of one face repeat that chain, so each chain is looked up once.
    using Link = std::tuple<const void*, int, const ImWchar*>;
    std::map<std::vector<Link>, std::size_t> chosen;  // a chain, and the source that chose for it
    std::vector<std::vector<Link>> chains(static_cast<std::size_t>(atlas->Fonts.Size));
    for (std::size_t i = 0; i < sources.size(); ++i) {
        Source& s = sources[i];
        const ImFontConfig& cfg = atlas->ConfigData[static_cast<int>(i)];
        std::vector<bool>& dst = taken[static_cast<std::size_t>(s.dst)];
        std::vector<Link>& chain = chains[static_cast<std::size_t>(s.dst)];
        chain.emplace_back(cfg.FontData, cfg.FontNo, s.ranges);
        if (const auto same = chosen.find(chain); same != chosen.end()) {
            s.glyphs = sources[same->second].glyphs;
            s.indices = sources[same->second].indices;
            if (!s.glyphs.empty() && dst.size() <= static_cast<std::size_t>(s.glyphs.back()))
                dst.resize(static_cast<std::size_t>(s.glyphs.back()) + 1, false);
            for (const int c : s.glyphs) dst[static_cast<std::size_t>(c)] = true;
            continue;
        }
        std::vector<int> mine;  // per code point, its glyph when this source gives it
        for (const ImWchar* r = s.ranges; r[0] && r[1]; r += 2)
            for (unsigned int c = r[0]; c <= r[1]; ++c) {
                if (c < dst.size() && dst[c]) continue;
                const int glyph = stbtt_FindGlyphIndex(&s.info, static_cast<int>(c));
                if (!glyph) continue;
                if (c >= dst.size()) dst.resize(c + 1, false);
                if (c >= mine.size()) mine.resize(c + 1, 0);
                dst[c] = true;
                mine[c] = glyph;
            }
        for (std::size_t c = 0; c < mine.size(); ++c)
            if (mine[c]) {
                s.glyphs.push_back(static_cast<int>(c));
                s.indices.push_back(mine[c]);
            }
        chosen.emplace(chain, i);
    }
    // Their boxes, as the standard builder gathers them.
    int surface = 0;
    const int padding = atlas->TexGlyphPadding;
    for (int i = 0; i < n; ++i) {
        Source& s = sources[static_cast<std::size_t>(i)];
        const ImFontConfig& cfg = atlas->ConfigData[i];
        s.rects.assign(s.glyphs.size(), stbrp_rect{});
        s.corners.assign(s.glyphs.size(), {});
        s.packed.assign(s.glyphs.size(), stbtt_packedchar{});
        const float scale = cfg.SizePixels > 0 ? stbtt_ScaleForPixelHeight(&s.info, cfg.SizePixels)
                                               : stbtt_ScaleForMappingEmToPixels(&s.info, -cfg.SizePixels);
        for (std::size_t g = 0; g < s.glyphs.size(); ++g) {
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            stbtt_GetGlyphBitmapBoxSubpixel(&s.info, s.indices[g], scale * cfg.OversampleH, scale * cfg.OversampleV, 0,
                                            0, &x0, &y0, &x1, &y1);
            s.rects[g].w = static_cast<stbrp_coord>(x1 - x0 + padding + cfg.OversampleH - 1);
            s.rects[g].h = static_cast<stbrp_coord>(y1 - y0 + padding + cfg.OversampleV - 1);
            s.corners[g] = {x0, y0};
            surface += s.rects[g].w * s.rects[g].h;
        }
    }
    const int side = static_cast<int>(std::sqrt(static_cast<float>(surface))) + 1;
    atlas->TexHeight = 0;
    atlas->TexWidth = atlas->TexDesiredWidth > 0 ? atlas->TexDesiredWidth
                      : side >= 4096 * 0.7f      ? 4096
                      : side >= 2048 * 0.7f      ? 2048
                      : side >= 1024 * 0.7f      ? 1024
                                                 : 512;
    constexpr int TEX_HEIGHT_MAX = 1024 * 32;
    stbtt_pack_context spc{};
    stbtt_PackBegin(&spc, nullptr, atlas->TexWidth, TEX_HEIGHT_MAX, 0, padding, nullptr);
    ImFontAtlasBuildPackCustomRects(atlas, spc.pack_info);
    for (Source& s : sources) {
        if (s.rects.empty()) continue;
        pack_rects(*static_cast<stbrp_context*>(spc.pack_info), s.rects);
        for (const stbrp_rect& r : s.rects)
            if (r.was_packed) atlas->TexHeight = std::max(atlas->TexHeight, static_cast<int>(r.y + r.h));
    }
    stbtt_PackEnd(&spc);
    atlas->TexHeight = (atlas->Flags & ImFontAtlasFlags_NoPowerOfTwoHeight) ? atlas->TexHeight + 1
                                                                            : static_cast<int>(ImUpperPowerOfTwo(atlas->TexHeight));
    atlas->TexUvScale = ImVec2(1.0f / static_cast<float>(atlas->TexWidth), 1.0f / static_cast<float>(atlas->TexHeight));
    const std::size_t bytes = static_cast<std::size_t>(atlas->TexWidth) * static_cast<std::size_t>(atlas->TexHeight);
    atlas->TexPixelsAlpha8 = blank_pixels(bytes);
    // Where drawing would have put each glyph, as stb_truetype records it after drawing.
    for (int i = 0; i < n; ++i) {
        Source& s = sources[static_cast<std::size_t>(i)];
        const ImFontConfig& cfg = atlas->ConfigData[i];
        const float scale = cfg.SizePixels > 0 ? stbtt_ScaleForPixelHeight(&s.info, cfg.SizePixels)
                                               : stbtt_ScaleForMappingEmToPixels(&s.info, -cfg.SizePixels);
        const float recip_h = 1.0f / static_cast<float>(cfg.OversampleH), recip_v = 1.0f / static_cast<float>(cfg.OversampleV);
        const float sub_x = oversample_shift(cfg.OversampleH), sub_y = oversample_shift(cfg.OversampleV);
        for (std::size_t g = 0; g < s.glyphs.size(); ++g) {
            stbrp_rect r = s.rects[g];
            if (!r.was_packed || r.w == 0 || r.h == 0) continue;
            const int glyph = s.indices[g];
            r.x += padding;
            r.y += padding;
            r.w -= padding;
            r.h -= padding;
            int advance = 0, lsb = 0;
            stbtt_GetGlyphHMetrics(&s.info, glyph, &advance, &lsb);
            // The box drawing measures is the one measured for packing (same glyph, same scale).
            const auto [x0, y0] = s.corners[g];
            stbtt_packedchar& bc = s.packed[g];
            bc.x0 = static_cast<unsigned short>(r.x);
            bc.y0 = static_cast<unsigned short>(r.y);
            bc.x1 = static_cast<unsigned short>(r.x + r.w);
            bc.y1 = static_cast<unsigned short>(r.y + r.h);
            bc.xadvance = scale * static_cast<float>(advance);
            bc.xoff = static_cast<float>(x0) * recip_h + sub_x;
            bc.yoff = static_cast<float>(y0) * recip_v + sub_y;
            bc.xoff2 = static_cast<float>(x0 + r.w) * recip_h + sub_x;
            bc.yoff2 = static_cast<float>(y0 + r.h) * recip_v + sub_y;
        }
    }
    // The fonts and their glyphs, as the standard builder sets them up.
    for (int i = 0; i < n; ++i) {
        Source& s = sources[static_cast<std::size_t>(i)];
        if (s.glyphs.empty()) continue;
        ImFontConfig& cfg = atlas->ConfigData[i];
        ImFont* font = cfg.DstFont;
        const float font_scale = stbtt_ScaleForPixelHeight(&s.info, cfg.SizePixels);
        int ascent = 0, descent = 0, gap = 0;
        stbtt_GetFontVMetrics(&s.info, &ascent, &descent, &gap);
        ImFontAtlasBuildSetupFont(atlas, font, &cfg, ImFloor(static_cast<float>(ascent) * font_scale + (ascent > 0 ? 1.0f : -1.0f)),
                                  ImFloor(static_cast<float>(descent) * font_scale + (descent > 0 ? 1.0f : -1.0f)));
        const float off_x = cfg.GlyphOffset.x, off_y = cfg.GlyphOffset.y + IM_ROUND(font->Ascent);
        for (std::size_t g = 0; g < s.glyphs.size(); ++g) {
            stbtt_aligned_quad q{};
            float x = 0, y = 0;
            stbtt_GetPackedQuad(s.packed.data(), atlas->TexWidth, atlas->TexHeight, static_cast<int>(g), &x, &y, &q, 0);
            font->AddGlyph(&cfg, static_cast<ImWchar>(s.glyphs[g]), q.x0 + off_x, q.y0 + off_y, q.x1 + off_x, q.y1 + off_y,
                           q.s0, q.t0, q.s1, q.t1, s.packed[g].xadvance);
        }
    }
    ImFontAtlasBuildFinish(atlas);
    return true;
}

}  // namespace

void use_c_heap() { ImGui::SetAllocatorFunctions(heap_alloc, heap_free); }

const ImFontBuilderIO* builder_without_pixels() {
    static const ImFontBuilderIO io{build_without_pixels};
    return &io;
}

// ---------------------------------------------------------------------------------------------
// ImGui's atlas

struct FontAtlas::Impl {
    struct Baked {
        std::string name;
        float size = 0;
        ImFont* font = nullptr;
    };
    const TextContext& ctx;
    std::set<char32_t> extra;       // characters added at run time
    bool dirty = true;
    float ppp = 0;
    std::uint64_t fonts_key = 0;
    ImGuiContext* imgui = nullptr;  // the context the fonts were baked in
    ImFontAtlas* atlas = nullptr;
    std::vector<Baked> baked;
    ImVector<ImWchar> ranges;

    explicit Impl(const TextContext& c) : ctx(c) {}

    bool in_generated(char32_t c) const {
        const std::span<const std::uint16_t> set = generated_glyph_set();
        for (std::size_t i = 0; i + 1 < set.size() && set[i] != 0; i += 2)
            if (c >= set[i] && c <= set[i + 1]) return true;
        return false;
    }
    bool current() const {
        return imgui && ImGui::GetCurrentContext() == imgui && ImGui::GetIO().Fonts == atlas && !baked.empty() &&
               atlas->Fonts.Size > 0 && atlas->Fonts[0] == baked.front().font;
    }
};

FontAtlas::FontAtlas(const TextContext& ctx) : impl_(std::make_unique<Impl>(ctx)) {}
FontAtlas::~FontAtlas() = default;

bool FontAtlas::has(char32_t c) const { return impl_->in_generated(c) || impl_->extra.contains(c); }

void FontAtlas::add_text(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;  // ASCII is always baked
            continue;
        }
        const char32_t c = json::utf8::next_or_replacement(text, i);
        if (c > 0xFFFF || has(c)) continue;
        impl_->extra.insert(c);
        impl_->dirty = true;
    }
}

void FontAtlas::forget_context() {
    impl_->imgui = nullptr;
    impl_->baked.clear();
}

bool FontAtlas::rebuild_if_needed(float pixels_per_point, std::uint64_t fonts_key) {
    Impl& m = *impl_;
    if (!ImGui::GetCurrentContext()) return false;
    if (!m.dirty && m.ppp == pixels_per_point && m.fonts_key == fonts_key && m.current()) return false;
    const auto start = std::chrono::steady_clock::now();
    ImGuiIO& io = ImGui::GetIO();
    ImFontAtlas* atlas = io.Fonts;
    atlas->Clear();
    m.baked.clear();

    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(reinterpret_cast<const ImWchar*>(generated_glyph_set().data()));
    for (char32_t c : m.extra) builder.AddChar(static_cast<ImWchar>(c));
    m.ranges.clear();
    builder.BuildRanges(&m.ranges);

    const FontDefinitions& defs = m.ctx.definitions();
    std::vector<std::string> names;
    for (std::string_view family : {PROPORTIONAL, std::string_view("semibold"), MONOSPACE}) {
        auto it = defs.families.find(family);
        if (it == defs.families.end() || it->second.empty()) continue;
        if (std::find(names.begin(), names.end(), it->second.front()) == names.end()) names.push_back(it->second.front());
    }
    // The pixel height ImGui asks for that gives a font this em size.
    auto height_for_em = [](std::span<const std::uint8_t> bytes, float em) {
        StbFont f;
        if (!init_stb(f, bytes)) return em;
        return em * stbtt_ScaleForMappingEmToPixels(&f.info, 1) / stbtt_ScaleForPixelHeight(&f.info, 1);
    };
    const std::span<const std::uint8_t> fallback = dejavu_sans();
    // The atlas copies the file of every face it is not said to own, once for each size: tens of
    // megabytes for the sizes of three families. Each face is added as owned, so that nothing is
    // copied, and at once marked as not owned, so that clearing the atlas frees none of the
    // definitions' bytes (each rebuild clears the atlas and adds every face again).
    const auto add_face = [&](void* bytes, int size, float height, const ImFontConfig& cfg) {
        ImFontConfig owned = cfg;
        owned.FontDataOwnedByAtlas = true;
        const int before = atlas->ConfigData.Size;
        ImFont* font = atlas->AddFontFromMemoryTTF(bytes, size, height, &owned, m.ranges.Data);
        for (int i = before; i < atlas->ConfigData.Size; ++i) atlas->ConfigData[i].FontDataOwnedByAtlas = false;
        return font;
    };
    for (const std::string& name : names) {
        auto data = defs.font_data.find(name);
        if (data == defs.font_data.end()) continue;
        for (float size : SIZES) {
            const float em = size * pixels_per_point;
            ImFontConfig cfg;
            cfg.FontDataOwnedByAtlas = false;
            cfg.OversampleH = 1;
            cfg.OversampleV = 1;
            cfg.PixelSnapH = true;
            void* bytes = const_cast<std::uint8_t*>(data->second.data());
            ImFont* font =
                add_face(bytes, static_cast<int>(data->second.size()), height_for_em(data->second, em), cfg);
            if (!font) continue;
            ImFontConfig merge = cfg;
            merge.MergeMode = true;
            add_face(const_cast<std::uint8_t*>(fallback.data()), static_cast<int>(fallback.size()),
                     height_for_em(fallback, em), merge);
            m.baked.push_back({name, size, font});
        }
    }
    if (m.baked.empty()) atlas->AddFontDefault();
    atlas->Build();
    io.FontGlobalScale = 1.0f / pixels_per_point;
    // The atlas is this context's before the default font is picked from it, so that the first
    // build already gives ordinary text its size (no font of another size until a later build).
    m.imgui = ImGui::GetCurrentContext();
    m.atlas = atlas;
    io.FontDefault = m.baked.empty() ? nullptr : pick(names.front(), DEFAULT_TEXT_SIZE).font;
    // A renderer that already made its texture makes it again from the new pixels.
    if (io.BackendRendererUserData) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
        gl::forget_drawn();  // the same lists draw other letters now
    } else {
        // Without a renderer nothing makes a texture: the coverage alone builds the atlas.
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        atlas->GetTexDataAsAlpha8(&pixels, &w, &h);
    }
    m.dirty = false;
    m.ppp = pixels_per_point;
    m.fonts_key = fonts_key;
    last_bake_ms_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return true;
}

FontAtlas::Pick FontAtlas::pick(std::string_view font_name, float size) const {
    const Impl& m = *impl_;
    if (!m.current()) return {};
    // The smallest baked size at least as large, else the largest.
    const Impl::Baked* best = nullptr;
    for (const Impl::Baked& b : m.baked) {
        if (b.name != font_name) continue;
        const bool better = !best || (best->size < size ? b.size > best->size : (b.size >= size && b.size < best->size));
        if (better) best = &b;
    }
    if (!best) return {};
    return {best->font, size / best->size, std::floor(best->font->Ascent + 0.5f)};
}

// ---------------------------------------------------------------------------------------------
// Painting

void TextContext::paint(Painter& painter, Vec2 at, const Galley& galley) {
    const float ppp = galley.pixels_per_point > 0 ? galley.pixels_per_point : 1;
    const TextureId atlas_texture =
        ImGui::GetCurrentContext() ? static_cast<TextureId>(reinterpret_cast<std::uintptr_t>(ImGui::GetIO().Fonts->TexID)) : 0;
    // The baked font of the glyph before, while the font and size stay the same.
    std::optional<std::pair<std::pair<std::uint32_t, float>, FontAtlas::Pick>> picked;
    for (const Row& row : galley.rows) {
        // A row wholly outside the clipping costs nothing: long lists and scrolled text.
        const Rect box{at.x + row.rect.x0, at.y + row.rect.y0, at.x + row.rect.x1, at.y + row.rect.y1};
        if (!painter.visible({box.x0 - row.rect.height(), box.y0 - row.rect.height(), box.x1 + row.rect.height(),
                              box.y1 + row.rect.height()}))
            continue;
        for (const Glyph& g : row.glyphs) {
            if (g.size <= 0) continue;
            const float ox = std::round((at.x + row.rect.x0 + g.x) * ppp);
            const float oy = std::round((at.y + row.rect.y0 + row.baseline + g.y) * ppp);
            if (g.atlas_char) {
                if (!picked || picked->first != std::pair{g.font, g.size})
                    picked = {{g.font, g.size}, atlas_->pick(font_name(g.font), g.size)};
                const FontAtlas::Pick& p = picked->second;
                const ImFontGlyph* ig = p.font ? p.font->FindGlyphNoFallback(g.atlas_char) : nullptr;
                if (ig) {
                    if (!ig->Visible) continue;
                    const float x0 = (ox + ig->X0 * p.scale) / ppp, x1 = (ox + ig->X1 * p.scale) / ppp;
                    const float y0 = (oy + (ig->Y0 - p.baseline) * p.scale) / ppp;
                    const float y1 = (oy + (ig->Y1 - p.baseline) * p.scale) / ppp;
                    painter.image(atlas_texture, {Vec2{x0, y0}, Vec2{x1, y0}, Vec2{x1, y1}, Vec2{x0, y1}},
                                  {Vec2{ig->U0, ig->V0}, Vec2{ig->U1, ig->V0}, Vec2{ig->U1, ig->V1}, Vec2{ig->U0, ig->V1}},
                                  g.colour);
                    continue;
                }
            }
            const GlyphPages::Slot& s = pages_->get(g.font, g.id, g.size * ppp);
            if (s.width <= 0 || s.texture == 0) continue;
            const float x0 = (ox + static_cast<float>(s.left)) / ppp, y0 = (oy + static_cast<float>(s.top)) / ppp;
            const float x1 = x0 + static_cast<float>(s.width) / ppp, y1 = y0 + static_cast<float>(s.height) / ppp;
            constexpr float k = 1.0f / GlyphPages::PAGE_SIDE;
            const float u0 = static_cast<float>(s.x) * k, v0 = static_cast<float>(s.y) * k;
            const float u1 = static_cast<float>(s.x + s.width) * k, v1 = static_cast<float>(s.y + s.height) * k;
            painter.image(s.texture, {Vec2{x0, y0}, Vec2{x1, y0}, Vec2{x1, y1}, Vec2{x0, y1}},
                          {Vec2{u0, v0}, Vec2{u1, v0}, Vec2{u1, v1}, Vec2{u0, v1}}, g.colour);
        }
    }
}

}  // namespace brivane::ui::kit
