// Placed graphics of IDML frames: the bytes (embedded or linked), their type and pixel size,
// and where the graphic sits in its frame.

#include <cmath>
#include <memory>

#include "idml/import.h"
#include "idml/import_values.h"
#include "idml/names.h"
#include "images/images.h"

namespace brivane::idml::import_ {

namespace {

using values::finite_num;

// Returns -1 for a character that is not a hex digit, which the caller must test before combining
// two digits.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A transform written as six numbers, else none.
std::optional<geom::Affine> transform_of(const El& el) {
    const std::vector<double> v = numbers_in(el.get("ItemTransform").value_or(""));
    // A missing attribute yields no numbers and ends here too, so the caller cannot tell it from a
    // malformed one and uses the identity for both.
    if (v.size() != 6) return std::nullopt;
    return geom::Affine(v[0], v[1], v[2], v[3], v[4], v[5]);
}

bool finite(const geom::Affine& m) {
    for (const double x : m.m)
        if (!std::isfinite(x)) return false;
    return true;
}

// The MIME type a link's format names, for bytes that do not say.
std::string mime_from_format(std::string_view format, bool pdf_element) {
    // The order matters: a format naming JPEG or TIFF wins even for a PDF element, while
    // pdf_element wins over GIF. An empty or unknown format falls through to PNG.
    if (format.find("JPEG") != std::string_view::npos) return "image/jpeg";
    if (format.find("TIFF") != std::string_view::npos) return "image/tiff";
    if (format.find("PDF") != std::string_view::npos || pdf_element) return "application/pdf";
    if (format.find("GIF") != std::string_view::npos) return "image/gif";
    return "image/png";
}

// Pixels from points at a resolution: rounded half away from zero, within 32 bits.
std::uint32_t pixels_at(double ppi, double points) {
    // 300 ppi over 144 points gives 300 * 144 / 72 = 600 pixels. The sign of the length is
    // dropped, so reversed bounds give the same count. NaN gets its own test because clamp does
    // not remove it and the cast would be undefined.
    const double v = std::round(ppi * std::fabs(points) / 72);
    if (std::isnan(v)) return 0;
    return static_cast<std::uint32_t>(std::clamp(v, 0.0, 4294967295.0));
}

}  // namespace

std::string link_path_in(std::string_view uri) {
    if (uri.starts_with("file://")) uri.remove_prefix(7);
    else if (uri.starts_with("file:")) uri.remove_prefix(5);
    // Drops the slash before a drive letter: "/C:/x" becomes "C:/x". The size test keeps the
    // indexing within the view.
    if (uri.size() >= 4 && uri[0] == '/' && uri[2] == ':') uri.remove_prefix(1);
    std::string bytes;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        // Both digits must lie inside the string. "%20" gives 2 * 16 + 0 = 32, a space; a percent
        // sign without two hex digits after it is copied as it stands.
        if (uri[i] == '%' && i + 2 < uri.size()) {
            const int hi = hex_digit(uri[i + 1]), lo = hex_digit(uri[i + 2]);
            if (hi >= 0 && lo >= 0) {
                bytes += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        bytes += uri[i];
    }
    // Repair has to wait until all bytes are decoded, because one UTF-8 character may be spread
    // over several escapes, as in "%C3%A9".
    return json::utf8::repair(bytes);
}

doc::Graphic Importer::graphic(const El& frame, const El& element) {
    doc::Graphic g;

    // Geometry: the graphic's own transform, moved to its bounds' top left.
    const geom::Affine own = transform_of(element).value_or(geom::Affine());
    double left = 0, top = 0, right = 0, bottom = 0;
    if (const El* bounds = element.prop_el("GraphicBounds")) {
        left = finite_num(*bounds, "Left").value_or(0);
        top = finite_num(*bounds, "Top").value_or(0);
        right = finite_num(*bounds, "Right").value_or(0);
        bottom = finite_num(*bounds, "Bottom").value_or(0);
    }
    const auto& [a, b, c, d, e, f] = own.m;
    // Keeps the linear part and moves the origin to where the transform puts (left, top). With
    // scale 2, shift (10, 20), left 5 and top 3, the new shift is (2*5 + 10, 2*3 + 20) = (20, 26).
    g.xf = geom::Affine(a, b, c, d, a * left + c * top + e, b * left + d * top + f);
    // Finite inputs can still overflow in the products above, so the result is tested and not the
    // parts; a bad one becomes the identity.
    if (!finite(g.xf)) g.xf = geom::Affine();
    const double width = std::fabs(right - left), height = std::fabs(bottom - top);
    g.size = {std::isfinite(width) ? width : 0.0, std::isfinite(height) ? height : 0.0};

    // The link.
    const El* link = values::first_child(element, "Link");
    std::optional<std::string> path;
    if (link)
        if (const auto uri = link->get("LinkResourceURI")) path = link_path_in(*uri);

    // The bytes: embedded, else what the reader finds for a placed-file format.
    doc::AssetBytes bytes;
    // Contents that decode to nothing leave bytes null, so the linked file still gets its chance
    // below.
    if (const El* contents = element.prop_el("Contents"))
        if (auto decoded = base64_decode(contents->text_content()); !decoded.empty())
            bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(decoded));
    // The reader is optional and is asked only when no embedded bytes exist. Its result is used
    // only if it is non-empty, no larger than max_linked_bytes and of a recognised type. The null
    // tests must stay ahead of the dereferences.
    if (!bytes && path && reader)
        if (auto read = reader(*path); read && *read && !(*read)->empty() && (*read)->size() <= max_linked_bytes &&
                                       images::mime(**read) != "application/octet-stream")
            bytes = std::move(*read);
    // A view into the vector that bytes owns, empty when there is none. It is for sniffing before
    // bytes is moved into the asset.
    const std::span<const std::uint8_t> data =
        bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>();

    doc::Asset asset;
    // The asset is created even when no bytes were found, so the graphic still refers to an entry
    // with a name, type and perhaps a link.
    asset.id = doc::AssetId{take_id()};
    if (path) {
        // Accepts both separators. "a/b.png" is named "b.png"; a path ending in a separator is
        // named "image". The link is recorded only if the path has a separator, so a bare file
        // name sets just the name.
        const std::size_t cut = path->find_last_of("/\\");
        const std::string last = cut == std::string::npos ? *path : path->substr(cut + 1);
        asset.name = last.empty() ? "image" : last;
        if (cut != std::string::npos) asset.link = *path;
    } else {
        asset.name = "image";
    }
    const SniffedImage sniffed = sniff_image(data);
    // What the bytes show takes precedence over the format stated by the link.
    asset.mime = sniffed.mime ? std::string(*sniffed.mime)
                              : mime_from_format(link ? link->get("LinkResourceFormat").value_or("") : "",
                                                 element.local() == "PDF");
    if (sniffed.size) {
        // The size found in the bytes is preferred. Otherwise it is worked out from the resolution
        // and the bounds, which needs exactly two ppi numbers and a non-zero width; failing that,
        // pixels stays unset.
        asset.pixels = std::array<std::uint32_t, 2>{sniffed.size->width, sniffed.size->height};
    } else if (const std::vector<double> ppi = numbers_in(element.get("ActualPpi").value_or(""));
               ppi.size() == 2 && right - left != 0) {
        asset.pixels = std::array<std::uint32_t, 2>{pixels_at(ppi[0], right - left), pixels_at(ppi[1], bottom - top)};
    }
    asset.bytes = std::move(bytes);
    asset.page = 0;
    // The id is copied before the asset is moved into the map on the next line.
    g.asset = asset.id;
    assets.emplace(asset.id, std::move(asset));

    // Fitting.
    if (const El* fitting = values::first_child(frame, "FrameFittingOption")) {
        // Order is top, left, bottom, right. A missing or non-finite crop counts as 0.
        g.crop = {finite_num(*fitting, "TopCrop").value_or(0), finite_num(*fitting, "LeftCrop").value_or(0),
                  finite_num(*fitting, "BottomCrop").value_or(0), finite_num(*fitting, "RightCrop").value_or(0)};
        g.fitAlign = names::anchor_in(fitting->get("FittingAlignment").value_or(""));
        if (fitting->get("AutoFit") == "true") {
            const doc::Fitting mode = names::fitting_in(fitting->get("FittingOnEmptyFrame").value_or(""));
            // Auto-fit needs a real mode, so None is replaced by FillProportionally. Without
            // AutoFit set to "true", autoFit is left as it was and the stated fitting is not read.
            g.autoFit = mode == doc::Fitting::None ? doc::Fitting::FillProportionally : mode;
        }
    }
    return g;
}

}  // namespace brivane::idml::import_
