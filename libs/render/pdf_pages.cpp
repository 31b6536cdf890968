#include "render/pdf_pages.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstring>
#include <optional>
#include <thread>

#include <cairo.h>
#include <poppler.h>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "images/images.h"
#include "json/opened.h"
#include "images/svg.h"
#include "render/pdf_common.h"
#include "render/pdf_layers.h"
#include "render/renderer.h"

namespace brivane::render {

namespace pdf {

std::unique_ptr<QPDF> open(PdfBytes bytes) {
    try {
        auto q = std::make_unique<QPDF>();
        q->setSuppressWarnings(true);
        q->processMemoryFile("placed PDF", reinterpret_cast<const char*>(bytes.data()), bytes.size(), "");
        return q;
    } catch (...) {
        return nullptr;
    }
}

std::optional<Rect> rectangle(QPDFObjectHandle box) {
    if (!box.isArray() || box.getArrayNItems() != 4) return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        QPDFObjectHandle n = box.getArrayItem(i);
        if (!n.isNumber()) return std::nullopt;
        v[i] = n.getNumericValue();
        if (!std::isfinite(v[i])) return std::nullopt;
    }
    return Rect{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
}

Rect intersect(const Rect& a, const Rect& b) {
    Rect r;
    r.x0 = std::max(a.x0, b.x0);
    r.x1 = std::max(r.x0, std::min(a.x1, b.x1));
    r.y0 = std::max(a.y0, b.y0);
    r.y1 = std::max(r.y0, std::min(a.y1, b.y1));
    return r;
}

std::optional<PageGeometry> page_geometry(QPDF& q, std::uint32_t index) {
    try {
        const auto& pages = q.getAllPages();
        if (index >= pages.size()) return std::nullopt;
        PageGeometry g;
        g.page = pages[index];
        QPDFPageObjectHelper helper(g.page);
        // A page without a usable media box is taken as Letter, as PDF readers do.
        g.media = rectangle(helper.getMediaBox()).value_or(Rect{0, 0, 612, 792});
        const auto crop = rectangle(helper.getCropBox());
        g.visible = intersect(crop.value_or(g.media), g.media);
        QPDFObjectHandle rotate = helper.getAttribute("/Rotate", false);
        if (rotate.isInteger()) {
            const long long r = ((rotate.getIntValue() % 360) + 360) % 360;
            g.rotation = r % 90 == 0 ? int(r) : 0;
        }
        return g;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace pdf

namespace {

bool empty_area(const pdf::Rect& c) {
    constexpr float TINY = 1.0f / 4096;
    return std::fabs(float(c.width())) <= TINY || std::fabs(float(c.height())) <= TINY;
}

std::uint16_t pixmap_side(double v) {
    const double r = std::round(v);
    return r < 1 ? 1 : r > 65535 ? 65535 : std::uint16_t(r);
}

}  // namespace

std::optional<std::uint32_t> pdf_page_count(PdfBytes bytes) {
    auto q = pdf::open(bytes);
    if (!q) return std::nullopt;
    try {
        return std::uint32_t(std::min<std::size_t>(q->getAllPages().size(), UINT32_MAX));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::pair<double, double>> pdf_page_size(PdfBytes bytes, std::uint32_t page) {
    auto q = pdf::open(bytes);
    if (!q) return std::nullopt;
    auto g = pdf::page_geometry(*q, page);
    if (!g) return std::nullopt;
    float w = A4_WIDTH_PT, h = A4_HEIGHT_PT;
    if (!empty_area(g->visible)) {
        w = float(std::max(g->visible.width(), 1.0));
        h = float(std::max(g->visible.height(), 1.0));
    }
    if (g->rotation == 90 || g->rotation == 270) std::swap(w, h);
    return std::pair<double, double>(w, h);
}

std::optional<BoxOffset> pdf_page_box(PdfBytes bytes, std::uint32_t page, std::string_view which) {
    auto q = pdf::open(bytes);
    if (!q) return std::nullopt;
    auto g = pdf::page_geometry(*q, page);
    if (!g) return std::nullopt;
    const pdf::Rect& c = g->visible;
    pdf::Rect r = c;
    if (which == "art" || which == "trim" || which == "bleed") {
        const char* key = which == "art" ? "/ArtBox" : which == "trim" ? "/TrimBox" : "/BleedBox";
        try {
            if (auto own = pdf::rectangle(g->page.getKey(key))) r = pdf::intersect(*own, g->media);
        } catch (...) {
            return std::nullopt;
        }
    } else if (which == "media") {
        r = g->media;
    }
    return BoxOffset{r.x0 - c.x0, c.y1 - r.y1, r.width(), r.height()};
}

namespace {

std::atomic<std::int64_t> DEADLINE_MS{PDF_PAGE_DEADLINE.count()};

// The file as qpdf writes it again: every object parsed defensively and written out afresh,
// decrypted, with the streams' data as it is (nothing is inflated). Poppler reads this copy,
// never the placed bytes, so what it meets is what qpdf could make sense of. None when qpdf
// cannot write it.
std::optional<std::string> normalised(QPDF& q) {
    try {
        QPDFWriter w(q);
        w.setOutputMemory();
        w.setPreserveEncryption(false);
        w.setDecodeLevel(qpdf_dl_none);
        w.setCompressStreams(false);
        w.setSuppressOriginalObjectIDs(true);
        w.write();
        auto buffer = w.getBufferSharedPointer();
        return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    } catch (...) {
        return std::nullopt;
    }
}

// Device CMYK of the page drawn through the working CMYK space, as placed CMYK pictures are,
// not through poppler's own conversion: the page's default CMYK space becomes a DeviceN space
// over the four inks whose tint transform samples the pictures' own conversion (poppler honours
// a default space in fills, strokes and images, in forms too; an ICC profile there would be
// converted by poppler's colour engine with its own rendering intent). A page's own default
// CMYK space stands; a page whose resources cannot be read is drawn as it is.
void use_working_cmyk(QPDF& q, QPDFObjectHandle page) {
    try {
        QPDFObjectHandle resources = QPDFPageObjectHelper(page).getAttribute("/Resources", true);
        if (resources.isNull()) {
            resources = QPDFObjectHandle::newDictionary();
            page.replaceKey("/Resources", resources);
        }
        if (!resources.isDictionary()) return;
        QPDFObjectHandle spaces = resources.getKey("/ColorSpace");
        if (spaces.isNull()) {
            spaces = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/ColorSpace", spaces);
        }
        if (!spaces.isDictionary() || spaces.hasKey("/DefaultCMYK")) return;
        const auto samples = ::brivane::images::cmyk_to_rgb_samples();
        QPDFObjectHandle tint = q.newStream(*samples);
        const auto number = [](int v) { return QPDFObjectHandle::newInteger(v); };
        const auto repeat = [](QPDFObjectHandle v, int n) {
            std::vector<QPDFObjectHandle> items(std::size_t(n), v);
            return QPDFObjectHandle::newArray(items);
        };
        QPDFObjectHandle dict = tint.getDict();
        dict.replaceKey("/FunctionType", number(0));
        dict.replaceKey("/Domain", QPDFObjectHandle::newArray({number(0), number(1), number(0), number(1), number(0),
                                                               number(1), number(0), number(1)}));
        dict.replaceKey("/Range",
                        QPDFObjectHandle::newArray({number(0), number(1), number(0), number(1), number(0), number(1)}));
        dict.replaceKey("/Size", repeat(number(::brivane::images::CMYK_GRID), 4));
        dict.replaceKey("/BitsPerSample", number(8));
        const auto name = [](const char* n) { return QPDFObjectHandle::newName(n); };
        spaces.replaceKey("/DefaultCMYK",
                          QPDFObjectHandle::newArray({name("/DeviceN"),
                                                      QPDFObjectHandle::newArray({name("/Cyan"), name("/Magenta"),
                                                                                  name("/Yellow"), name("/Black")}),
                                                      name("/DeviceRGB"), tint}));
    } catch (...) {
        // The page as it is.
    }
}

// poppler's functions, opened at the first placed PDF page drawn; null when the library cannot
// be opened.
struct Poppler {
    decltype(&poppler_document_new_from_bytes) new_from_bytes;
    decltype(&poppler_document_get_n_pages) n_pages;
    decltype(&poppler_document_get_page) get_page;
    decltype(&poppler_page_get_size) page_size;
    decltype(&poppler_page_render) render;
};

const Poppler* poppler() {
    static const std::optional<Poppler> loaded = []() -> std::optional<Poppler> {
        namespace o = ::brivane::json::opened;
        const char* lib = BRIVANE_POPPLER_GLIB_SONAME;
        const Poppler p{o::function<decltype(poppler_document_new_from_bytes)>(lib, "poppler_document_new_from_bytes"),
                        o::function<decltype(poppler_document_get_n_pages)>(lib, "poppler_document_get_n_pages"),
                        o::function<decltype(poppler_document_get_page)>(lib, "poppler_document_get_page"),
                        o::function<decltype(poppler_page_get_size)>(lib, "poppler_page_get_size"),
                        o::function<decltype(poppler_page_render)>(lib, "poppler_page_render")};
        if (!p.new_from_bytes || !p.n_pages || !p.get_page || !p.page_size || !p.render) return std::nullopt;
        return p;
    }();
    return loaded ? &*loaded : nullptr;
}

// Draws `page` at `scale` into a `width` × `height` ARGB32 image in a child process, the image in
// memory shared with it, and stops the child at `deadline`: poppler has no way to stop a page
// half-drawn. The image rows (`stride` bytes each), or none when drawing failed or ran out of time.
std::expected<std::vector<std::uint8_t>, DecodeFailure> draw_before(PopplerPage* page, double scale, int width,
                                                                    int height, int stride,
                                                                    std::chrono::milliseconds deadline) {
    const auto unreadable = std::unexpected(DecodeFailure::Unreadable);
    const std::size_t bytes = std::size_t(stride) * std::size_t(height);
    void* shared = ::mmap(nullptr, bytes + 1, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return unreadable;
    struct Unmap {
        void* at;
        std::size_t size;
        ~Unmap() { ::munmap(at, size); }
    } unmap{shared, bytes + 1};
    auto* rows = static_cast<unsigned char*>(shared);
    volatile unsigned char* done = rows + bytes;  // 1 once the child has drawn the page
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) return unreadable;
    if (child == 0) {
        // The child ends with the program: a program killed while a page draws (or a child stuck
        // on a lock another thread held at the fork) leaves no process behind.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
        // A fault while drawing ends the child alone: the program's own crash handling (which
        // saves documents) belongs to the parent.
        for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(sig, SIG_DFL);
        cairo_surface_t* surface =
            cairo_image_surface_create_for_data(rows, CAIRO_FORMAT_ARGB32, width, height, stride);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
        poppler()->render(page, cr);
        const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        *done = ok ? 1 : 2;
        ::_exit(0);
    }
    const auto until = std::chrono::steady_clock::now() + deadline;
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR)) break;
        if (std::chrono::steady_clock::now() >= until) {
            ::kill(child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return std::unexpected(DecodeFailure::TooSlow);
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
    if (*done != 1) return unreadable;
    return std::vector<std::uint8_t>(rows, rows + bytes);
}

}  // namespace

std::chrono::milliseconds pdf_page_deadline() { return std::chrono::milliseconds(DEADLINE_MS.load()); }

void set_pdf_page_deadline(std::chrono::milliseconds deadline) { DEADLINE_MS.store(deadline.count()); }

std::optional<Pixmap> render_pdf_page(PdfBytes bytes, std::uint32_t page, std::uint32_t max_px,
                                      std::chrono::milliseconds deadline) {
    auto drawn = draw_pdf_page(bytes, page, max_px, deadline);
    if (!drawn) return std::nullopt;
    return std::move(*drawn);
}

std::expected<Pixmap, DecodeFailure> draw_pdf_page(PdfBytes bytes, std::uint32_t page, std::uint32_t max_px,
                                                   std::chrono::milliseconds deadline) {
    const auto unreadable = std::unexpected(DecodeFailure::Unreadable);
    auto q = pdf::open(bytes);
    if (!q) return unreadable;
    auto g = pdf::page_geometry(*q, page);
    if (!g) return unreadable;
    use_working_cmyk(*q, g->page);
    const auto clean = normalised(*q);
    if (!clean) return unreadable;
    const float longer =
        empty_area(g->visible)
            ? A4_HEIGHT_PT
            : std::max({float(std::max(g->visible.width(), 1.0)), float(std::max(g->visible.height(), 1.0)), 1.0f});
    const float scale = std::min(float(max_px) / longer, 8.0f);

    const Poppler* api = poppler();
    if (!api) return unreadable;
    std::lock_guard lock(::brivane::images::vector_reader_lock());
    GBytes* data = g_bytes_new(clean->data(), clean->size());
    GError* error = nullptr;
    PopplerDocument* doc = api->new_from_bytes(data, "", &error);
    g_bytes_unref(data);
    if (error) g_error_free(error);
    if (!doc) return unreadable;
    std::unique_ptr<PopplerDocument, void (*)(PopplerDocument*)> doc_guard(
        doc, [](PopplerDocument* d) { g_object_unref(d); });
    if (page >= std::uint32_t(std::max(api->n_pages(doc), 0))) return unreadable;
    PopplerPage* p = api->get_page(doc, int(page));
    if (!p) return unreadable;
    std::unique_ptr<PopplerPage, void (*)(PopplerPage*)> page_guard(p, [](PopplerPage* x) { g_object_unref(x); });
    double pw = 0, ph = 0;
    api->page_size(p, &pw, &ph);
    if (!std::isfinite(pw) || !std::isfinite(ph)) return unreadable;

    const std::uint16_t width = pixmap_side(pw * scale), height = pixmap_side(ph * scale);
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    if (stride <= 0) return unreadable;
    const auto drawn = draw_before(p, scale, width, height, stride, deadline);
    if (!drawn) return std::unexpected(drawn.error());

    // The surface's rows are already in the pixmap's order; only the stride may differ.
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    const std::uint8_t* rows = drawn->data();
    for (std::uint32_t y = 0; y < height; ++y) {
        std::memcpy(pixels.data() + std::size_t(y) * width * 4, rows + std::size_t(y) * stride, std::size_t(width) * 4);
    }
    auto pixmap = Pixmap::from_native(width, height, std::move(pixels));
    if (!pixmap) return unreadable;
    return std::move(*pixmap);
}

std::optional<std::vector<std::uint8_t>> pdf_page_png(PdfBytes bytes, std::uint32_t page, std::uint32_t max_px,
                                                      const std::vector<std::string>& hidden) {
    std::optional<std::vector<std::uint8_t>> variant;
    if (!hidden.empty()) variant = pdf_layers::pdf_hide_layers(bytes, hidden);
    const auto pixmap = render_pdf_page(variant ? PdfBytes(*variant) : bytes, page, max_px);
    if (!pixmap) return std::nullopt;
    Rendered image;
    image.pixels = pixmap->to_rgba();
    image.width = pixmap->width();
    image.height = pixmap->height();
    return image.to_png();
}

}  // namespace brivane::render
