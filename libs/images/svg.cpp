#include "images/svg.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "fonts/fonts.h"
#include "images/cairo_copy.h"
#include "images/detail.h"
#include "json/opened.h"

#include "json/sanitizers.h"

#if defined(BRIVANE_ADDRESS_SANITIZER)
// The SVG reader's font configuration lives for the whole run; fontconfig keeps its parts behind
// offset-encoded pointers that the leak checker cannot follow, so it would report them as lost.
// (Every report of the SVG fuzz target, the empty input's too, was this set: FcCharSetCreate,
// FcLangSetCopy, FcRangeCopy, FcValueSave and fontconfig's own arrays.)
// cairo, which draws the SVG, makes a few objects of its own once a process and keeps them to the
// end (648 bytes in two objects, once in 455,000 fuzzed inputs, never per input); the leak checker
// sees them unreferenced when its caches drop their last pointer.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libcairo.so\n"; }
#endif

namespace brivane::images {

void copy_argb32(const std::uint8_t* data, int stride, std::uint32_t width, std::uint32_t height,
                 std::uint8_t* rgba) {
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
        std::uint8_t* o = rgba + std::size_t(y) * width * 4;
        for (std::uint32_t x = 0; x < width; ++x, o += 4) {
            const std::uint32_t v = in[x];
            o[0] = std::uint8_t(v >> 16), o[1] = std::uint8_t(v >> 8), o[2] = std::uint8_t(v);
            o[3] = std::uint8_t(v >> 24);
        }
    }
}

std::mutex& vector_reader_lock() {
    static std::mutex lock;
    return lock;
}

namespace svg_options {

// The compiled-in fonts are written once to a private folder (mode 0700): fontconfig and Pango
// load faces by path. The folder goes when the process ends.
struct Options {
    std::string folder;
    std::vector<std::string> files;
    FcConfig* config = nullptr;

    void remove_files() const {
        for (const auto& f : files) std::remove(f.c_str());
        if (!folder.empty()) rmdir(folder.c_str());
    }
};

namespace {

constexpr const char* ALIASES = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same"><family>serif</family><prefer><family>Source Serif 4</family></prefer></alias>
  <alias binding="same"><family>sans-serif</family><prefer><family>Source Sans 3</family></prefer></alias>
  <alias binding="same"><family>sans</family><prefer><family>Source Sans 3</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>JetBrains Mono</family></prefer></alias>
  <alias binding="same"><family>Times New Roman</family><prefer><family>Source Sans 3</family></prefer></alias>
  <match target="pattern">
    <edit name="family" mode="append_last"><string>Source Sans 3</string></edit>
  </match>
</fontconfig>
)";

Options* build() {
    auto* o = new Options;
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/brivane-svg-fonts-XXXXXX";
    if (mkdtemp(templ.data())) {
        o->folder = templ;
        chmod(o->folder.c_str(), 0700);
    }
    o->config = FcConfigCreate();
    if (!o->config) return o;
    for (const auto& font : fonts::compiled_in_fonts()) {
        if (o->folder.empty()) break;
        const std::string path = o->folder + "/" + std::string(font.file);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) continue;
        const bool written = std::fwrite(font.bytes.data(), 1, font.bytes.size(), f) == font.bytes.size();
        std::fclose(f);
        o->files.push_back(path);
        if (written) FcConfigAppFontAddFile(o->config, reinterpret_cast<const FcChar8*>(path.c_str()));
    }
    FcConfigParseAndLoadFromMemory(o->config, reinterpret_cast<const FcChar8*>(ALIASES), FcFalse);
    FcConfigBuildFonts(o->config);
    return o;
}

}  // namespace

const Options& opts() {
    // Never destroyed: threads may still draw while static objects go away. Only the font
    // files are removed when the process ends.
    static const Options* options = build();
    static const struct Cleanup {
        ~Cleanup() { options->remove_files(); }
    } cleanup;
    return *options;
}

namespace {

// Pango's functions, opened with librsvg (which links Pango itself); null when one is missing.
struct Pango {
    decltype(&pango_cairo_font_map_new_for_font_type) new_for_font_type;
    decltype(&pango_fc_font_map_set_config) set_config;
    decltype(&pango_cairo_font_map_set_default) set_default;
};

const Pango* pango() {
    static const std::optional<Pango> loaded = []() -> std::optional<Pango> {
        namespace o = json::opened;
        const char* cairo_lib = BRIVANE_PANGOCAIRO_SONAME;
        const Pango p{
            o::function<decltype(pango_cairo_font_map_new_for_font_type)>(cairo_lib,
                                                                          "pango_cairo_font_map_new_for_font_type"),
            o::function<decltype(pango_fc_font_map_set_config)>(BRIVANE_PANGOFC_SONAME, "pango_fc_font_map_set_config"),
            o::function<decltype(pango_cairo_font_map_set_default)>(cairo_lib, "pango_cairo_font_map_set_default")};
        if (!p.new_for_font_type || !p.set_config || !p.set_default) return std::nullopt;
        return p;
    }();
    return loaded ? &*loaded : nullptr;
}

}  // namespace

void use_on_this_thread() {
    // Pango font maps are not shared between threads: each thread gets its own over the one
    // font configuration. The map made for the FreeType font type is both a fontconfig and a
    // cairo font map: plain casts stand for Pango's checked cast macros, which call Pango's type
    // functions and so would link the library.
    thread_local const struct ThreadMap {
        PangoFontMap* map = nullptr;
        ThreadMap() {
            const Options& o = opts();
            const Pango* api = pango();
            if (!api) return;
            map = api->new_for_font_type(CAIRO_FONT_TYPE_FT);
            if (map && o.config) api->set_config(reinterpret_cast<PangoFcFontMap*>(map), o.config);
        }
        ~ThreadMap() {
            if (map) g_object_unref(map);
        }
    } mine;
    if (mine.map) pango()->set_default(reinterpret_cast<PangoCairoFontMap*>(mine.map));
}

}  // namespace svg_options

namespace {

// librsvg's functions, opened at the first SVG; null when the library cannot be opened.
struct Rsvg {
    decltype(&rsvg_handle_new_from_data) new_from_data;
    decltype(&rsvg_handle_set_dpi) set_dpi;
    decltype(&rsvg_handle_get_intrinsic_size_in_pixels) size_in_pixels;
    decltype(&rsvg_handle_get_intrinsic_dimensions) dimensions;
    decltype(&rsvg_handle_render_document) render_document;
};

const Rsvg* rsvg() {
    static const std::optional<Rsvg> loaded = []() -> std::optional<Rsvg> {
        namespace o = json::opened;
        const char* lib = BRIVANE_LIBRSVG_SONAME;
        const Rsvg r{o::function<decltype(rsvg_handle_new_from_data)>(lib, "rsvg_handle_new_from_data"),
                     o::function<decltype(rsvg_handle_set_dpi)>(lib, "rsvg_handle_set_dpi"),
                     o::function<decltype(rsvg_handle_get_intrinsic_size_in_pixels)>(
                         lib, "rsvg_handle_get_intrinsic_size_in_pixels"),
                     o::function<decltype(rsvg_handle_get_intrinsic_dimensions)>(
                         lib, "rsvg_handle_get_intrinsic_dimensions"),
                     o::function<decltype(rsvg_handle_render_document)>(lib, "rsvg_handle_render_document")};
        if (!r.new_from_data || !r.set_dpi || !r.size_in_pixels || !r.dimensions || !r.render_document)
            return std::nullopt;
        return r;
    }();
    return loaded ? &*loaded : nullptr;
}

std::optional<SvgTree> parse_locked(Bytes bytes) {
    const Rsvg* api = rsvg();
    if (bytes.empty() || !api) return std::nullopt;
    GError* error = nullptr;
    RsvgHandle* handle = api->new_from_data(bytes.data(), bytes.size(), &error);
    if (error) g_error_free(error);
    if (!handle) return std::nullopt;
    SvgTree tree;
    tree.handle = std::shared_ptr<_RsvgHandle>(handle, [](RsvgHandle* h) { g_object_unref(h); });
    api->set_dpi(handle, 96.0);
    double w = 0, h = 0;
    if (api->size_in_pixels(handle, &w, &h)) {
        tree.width = float(w), tree.height = float(h);
    } else {
        gboolean has_w = false, has_h = false, has_box = false;
        RsvgLength lw, lh;
        RsvgRectangle box;
        api->dimensions(handle, &has_w, &lw, &has_h, &lh, &has_box, &box);
        tree.width = has_box ? float(box.width) : 100.0f;
        tree.height = has_box ? float(box.height) : 100.0f;
    }
    if (!std::isfinite(tree.width) || !std::isfinite(tree.height) || tree.width < 0 || tree.height < 0) {
        return std::nullopt;
    }
    return tree;
}

std::uint32_t canvas_side(float v) {
    const float r = std::round(v);
    if (!(r >= 1)) return 1;
    return r >= 4294967295.0f ? UINT32_MAX : std::uint32_t(r);
}

std::optional<RgbaImage> render_svg_unguarded(Bytes bytes, std::uint32_t max_side);

}  // namespace

std::optional<SvgTree> svg_tree(Bytes bytes) {
    return detail::guarded([&] {
        svg_options::opts();
        std::lock_guard lock(vector_reader_lock());
        return parse_locked(bytes);
    });
}

bool draw_svg_document(const SvgTree& tree, cairo_t* cr, double width, double height) {
    const Rsvg* api = rsvg();
    if (!api || !tree.handle) return false;
    const RsvgRectangle viewport{0, 0, width, height};
    GError* error = nullptr;
    const bool drawn = api->render_document(tree.handle.get(), cr, &viewport, &error);
    if (error) g_error_free(error);
    return drawn;
}

std::optional<RgbaImage> render_svg(Bytes bytes, std::uint32_t max_side) {
    return detail::guarded([&] { return render_svg_unguarded(bytes, max_side); });
}

namespace {

std::optional<RgbaImage> render_svg_unguarded(Bytes bytes, std::uint32_t max_side) {
    auto tree = svg_tree(bytes);
    if (!tree) return std::nullopt;
    const float s = float(max_side) / std::max(std::max(tree->width, tree->height), 0.001f);
    const std::uint32_t W = canvas_side(tree->width * s), H = canvas_side(tree->height * s);
    if (W > 536'870'911 || !detail::fits(W, H)) return std::nullopt;

    std::lock_guard lock(vector_reader_lock());
    svg_options::use_on_this_thread();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(W), int(H));
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> guard(surface, cairo_surface_destroy);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, s, s);
    const bool drawn = draw_svg_document(*tree, cr, tree->width, tree->height);
    cairo_destroy(cr);
    if (!drawn) return std::nullopt;
    cairo_surface_flush(surface);

    RgbaImage out = detail::blank(W, H);
    copy_argb32(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface), W, H,
                out.pixels.data());
    return out;
}

}  // namespace

}  // namespace brivane::images
