// Placed graphics in PDF: raster images (JPEG passed through, CMYK TIFF and PSD kept in CMYK, the rest
// lossless or recompressed as JPEG), SVG drawings and pages of placed PDFs as vector content,
// and the stand-in of placed video and sound. Every asset is prepared once per export.

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "doc/document.h"
#include "doc/item/graphic.h"
#include "images/images.h"
#include "images/psd.h"
#include "images/svg.h"
#include "pdf/export.h"
#include "pdf/writer/embed.h"
#include "pdf/writer/image.h"
#include "pdf/writer/svg.h"
#include "render/pdf_pages.h"

namespace brivane::pdf {

namespace {

using writer::Images;

enum class Format : std::uint8_t { Unknown, Png, Jpeg, Gif, WebP, Tiff, Psd, Other };

Format format_of(ByteView bytes) {
    const auto m = images::mime(bytes);
    if (m == "image/png") return Format::Png;
    if (m == "image/jpeg") return Format::Jpeg;
    if (m == "image/gif") return Format::Gif;
    if (m == "image/webp") return Format::WebP;
    if (m == "image/tiff") return Format::Tiff;
    if (m == "image/vnd.adobe.photoshop") return Format::Psd;
    if (m == "application/octet-stream") return Format::Unknown;
    return Format::Other;
}

// An image from the bytes of a raster file, losslessly: PNG and GIF through their own readers
// (palettes kept), everything else (and a file those readers refuse) from decoded pixels.
std::optional<writer::Ref> lossless(Images& images, ByteView bytes, Format format) {
    if (format == Format::Png)
        if (auto r = images.png(bytes, true)) return r;
    if (format == Format::Gif)
        if (const auto frame = images::decode_gif_indexed(bytes))
            if (auto r = images.indexed(*frame, true)) return r;
    const auto decoded = images::decode_rgba(bytes);
    if (!decoded) return std::nullopt;
    // WebP stands for its own reader (libwebp): interpolated.
    return images.rgba(*decoded, format == Format::WebP);
}

// A CMYK TIFF or Photoshop file kept in CMYK; none when the decoder cannot keep it so.
std::optional<writer::Ref> cmyk_raster(Images& images, std::optional<images::CmykRaster> raster) {
    if (!raster) return std::nullopt;
    const std::uint64_t n = std::uint64_t(raster->width) * raster->height;
    if (n == 0 || n > images::MAX_DECODED_BYTES || raster->cmyk.size() != 4 * n ||
        (raster->alpha && raster->alpha->size() != n))
        return std::nullopt;
    writer::CmykImage image{std::move(raster->cmyk), std::move(raster->alpha), raster->width, raster->height};
    return images.cmyk(image, true);
}

// Whether some pixel is less than opaque.
bool translucent(const images::RgbaImage& image) {
    for (std::size_t i = 3; i < image.pixels.size(); i += 4)
        if (image.pixels[i] != 255) return true;
    return false;
}

// The opaque pixels as a quality-90 JPEG image; none for translucent pixels or any failure.
std::optional<writer::Ref> recompressed(Images& images, ByteView bytes) {
    const auto decoded = images::decode_rgba(bytes);
    if (!decoded || translucent(*decoded)) return std::nullopt;
    std::vector<std::uint8_t> rgb(decoded->pixels.size() / 4 * 3);
    for (std::size_t i = 0, o = 0; i < decoded->pixels.size(); i += 4, o += 3)
        std::memcpy(rgb.data() + o, decoded->pixels.data() + i, 3);
    const auto jpeg = writer::encode_jpeg(rgb, decoded->width, decoded->height, 90);
    if (!jpeg) return std::nullopt;
    return images.jpeg(as_bytes(*jpeg), true);
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// "PDF 1.7", "PDF 2.0", or "a newer PDF" for a version above the export's.
std::string newer_name(std::pair<int, int> v) {
    if (v == std::pair{1, 7}) return "PDF 1.7";
    if (v == std::pair{2, 0}) return "PDF 2.0";
    return "a newer PDF";
}

std::pair<int, int> version_pair(Version v) {
    const auto text = version_number(v);
    return {text[0] - '0', text[2] - '0'};
}

// Fills (0, 0)–(w, h) of natural space with the form of a page of `width` × `height` points.
void draw_form(writer::Surface& surface, const writer::PageForm& form, float w, float h) {
    if (!(form.width > 0) || !(form.height > 0)) return;
    surface.draw_xobject(form.form, geom::Affine(w / form.width, 0, 0, -h / form.height, 0, h));
}

}  // namespace

void Exporter::graphic(writer::Surface& surface, const doc::Graphic& g) {
    // Placed files share their objects and the placements across the file: drawn in turn only.
    if (writer::held()) return;
    const auto found = document->assets.find(g.asset);
    if (found == document->assets.end() || !found->second) return;
    const doc::Asset& asset = *found->second;
    const ByteView bytes = asset.data();
    if (!placements) placements = std::make_shared<writer::Placements>(pdf);

    const auto c = g.xf.as_coeffs();
    const geom::Affine xf{float(c[0]), float(c[1]), float(c[2]), float(c[3]), float(c[4]), float(c[5])};

    const float w = float(std::max(g.size[0], 0.001));
    const float h = float(std::max(g.size[1], 0.001));
    if (!std::isfinite(w) || !std::isfinite(h)) return;

    if (starts_with(asset.mime, "video/") || starts_with(asset.mime, "audio/")) {
        // A dark frame with a light play symbol pointing right.
        const float r = 0.18f * std::min(w, h), cx = w / 2, cy = h / 2;
        surface.push_transform(xf);
        surface.clear_stroke();
        fill_rect(surface, {0, 0, w, h}, writer::DeviceColor::rgb(48, 48, 52));
        writer::PathBuilder b;
        b.move_to({cx - 0.6f * r, cy - r});
        b.line_to({cx + r, cy});
        b.line_to({cx - 0.6f * r, cy + r});
        b.close();
        if (auto triangle = b.finish()) {
            surface.set_fill({writer::PdfColor{writer::DeviceColor::rgb(235, 235, 235)}, 1, writer::FillRule::NonZero});
            surface.draw_path(*triangle);
            surface.clear_fill();
        }
        surface.pop();
        return;
    }

    const std::string& file = asset.name;

    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "%PDF", 4) == 0) {
        auto [it, fresh] = pdfs.try_emplace(asset.id);
        if (fresh) it->second = open_placed(bytes, file);
        if (!it->second) return;
        if (pdfa) {
            auto [r, first] = rasterised.try_emplace(asset.id);
            if (first) {
                if (const auto reasons = it->second->unrepairable(asset.page); !reasons.empty()) {
                    r->second = page_image(bytes, asset.page, std::max(w, h), file, reasons);
                } else {
                    rasterised.erase(r);
                    r = rasterised.end();
                }
            }
            if (r != rasterised.end()) {
                if (!r->second) return;
                surface.push_transform(xf);
                surface.draw_xobject(*r->second, geom::Affine(w, 0, 0, -h, 0, h));
                surface.pop();
                return;
            }
        }
        const auto form = it->second->page(*placements, asset.page);
        if (!form) return;
        surface.push_transform(xf);
        draw_form(surface, *form, w, h);
        surface.pop();
        return;
    }

    if (images::is_svg(bytes)) {
        auto [it, fresh] = svgs.try_emplace(asset.id);
        if (fresh) {
            const auto tree = images::svg_tree(bytes);
            const auto drawn = tree ? writer::svg_to_pdf(*tree) : std::nullopt;
            if (!tree) {
                warn(warning("{}: can't read the placed SVG", file));
            } else if (!drawn || !drawn->complete) {
                warn(warning("{}: parts of the placed SVG could not be drawn", file));
            }
            if (drawn)
                if (auto opened = writer::PlacedPdf::open(drawn->bytes)) it->second = std::move(*opened);
        }
        if (!it->second) return;
        const auto form = it->second->page(*placements, 0);
        if (!form) return;
        surface.push_transform(xf);
        draw_form(surface, *form, w, h);
        surface.pop();
        return;
    }

    auto [it, fresh] = images.try_emplace(asset.id);
    if (fresh) {
        it->second = prepared_cmyk(asset.id);
        if (!it->second) it->second = prepare_image(bytes, file);
        if (!it->second) warn(warning("image `{}` could not be decoded and was skipped", file));
    }
    if (!it->second) return;
    surface.push_transform(xf);
    surface.draw_xobject(*it->second, geom::Affine(w, 0, 0, -h, 0, h));
    surface.pop();
}

std::optional<writer::Ref> Exporter::prepared_cmyk(doc::AssetId asset) {
    const auto found = options->cmyk_rasters.find(asset.value);
    if (found == options->cmyk_rasters.end() || !found->second.cmyk) return std::nullopt;
    const CmykRaster& raster = found->second;
    writer::CmykImage image{*raster.cmyk, std::nullopt, raster.width, raster.height};
    if (raster.alpha) image.alpha = *raster.alpha;
    return placements->images().cmyk(image, true);
}

std::optional<writer::Ref> Exporter::prepare_image(ByteView bytes, const std::string& file) {
    Images& out = placements->images();
    const Format format = format_of(bytes);
    if (format == Format::Jpeg) return out.jpeg(bytes, true);
    if (format == Format::Psd && !pdfa)
        if (auto r = cmyk_raster(out, images::psd::decode_cmyk(bytes))) return r;
    if (format == Format::Tiff && !pdfa && images::is_cmyk_tiff(bytes)) {
        if (auto r = cmyk_raster(out, images::decode_cmyk_tiff(bytes))) return r;
        // Said only once the conversion worked: an image that does not decode at all gets the
        // caller's "could not be decoded" alone.
        auto converted = lossless(out, bytes, Format::Tiff);
        if (converted)
            warn(
                warning("{}: converted to RGB (a CMYK TIFF that is planar, has premultiplied alpha, uses other "
                        "inks or is over 256 MiB)",
                        file));
        return converted;
    }
    if (options->compress_images)
        if (auto r = recompressed(out, bytes)) return r;
    return lossless(out, bytes, format);
}

std::optional<writer::Ref> Exporter::page_image(ByteView bytes, std::uint32_t page, double longer_side,
                                                const std::string& file, const std::vector<std::string>& reasons) {
    // 300 pixels an inch of the page's natural size, the longer side within 64 to 8000 pixels.
    const double px = std::clamp(std::round(longer_side / 72.0 * PAGE_IMAGE_PPI), 64.0, 8000.0);
    const auto png = render::pdf_page_png(bytes, page, static_cast<std::uint32_t>(px), {});
    std::optional<writer::Ref> image;
    if (png && !png->empty()) image = placements->images().png(ByteView(*png), false);
    if (image) {
        warn(warning("PDF/A: {} placed as an image at {} ppi (it holds {})", file, PAGE_IMAGE_PPI,
                     fmt::format("{}", fmt::join(reasons, ", "))));
    } else {
        warn(warning("{}: can't read the placed PDF", file));
    }
    return image;
}

std::shared_ptr<writer::PlacedPdf> Exporter::open_placed(ByteView bytes, const std::string& file) {
    auto opened = writer::PlacedPdf::open(bytes);
    if (!opened) {
        warn(warning("{}: can't read the placed PDF", file));
        return nullptr;
    }
    const auto allowed = version_pair(version);
    auto placed = std::move(*opened);
    const auto v = placed->version();
    if (v <= allowed) return placed;
    if (allowed == std::pair{1, 6} && v == std::pair{1, 7}) {
        // Files that use nothing of 1.7 often say 1.7 only in their header.
        std::string copy(as_text(bytes));
        const auto at = std::string_view(copy).substr(0, 1024).find("%PDF-1.7");
        if (at != std::string_view::npos) {
            copy[at + 7] = '6';
            if (auto again = writer::PlacedPdf::open(as_bytes(copy)); again && (*again)->version() < std::pair{1, 7}) {
                warn(warning("{}: a PDF 1.7 placed in a PDF 1.6 file, embedded as PDF 1.6", file));
                return std::move(*again);
            }
        }
    }
    newer_placed_pdfs.push_back(fmt::format("{} is {}", file, newer_name(v)));
    return nullptr;
}

}  // namespace brivane::pdf
