#pragma once
// The colour space scan of `check_pdfx4`: what each page draws, read through qpdf, looking for
// device RGB (colour operators, colour spaces, images, inline images, shadings, patterns,
// transparency groups, form XObjects and soft-mask groups to 16 levels). A resource dictionary
// that defines DefaultRGB makes device RGB device-independent, so nothing under it counts.
//
// Malformed entries count as absent; a qpdf exception while reading one object or content
// stream leaves that object out of the scan.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

#include "pkg/warning.h"

namespace brivane::pdf::pdfx {

// Names "DeviceRGB" and "RGB", and Indexed (or "I") spaces over them; nothing else (ICC-based,
// calibrated, CMYK, gray, separations, patterns).
bool is_device_rgb(QPDFObjectHandle space);

// A resource dictionary with the resources of the content that draws it as its parent: lookups
// fall back to the parent.
struct ScanResources {
    mutable QPDFObjectHandle dict;  // qpdf reads through non-const handles
    const ScanResources* parent = nullptr;

    // The entry `name` of the category ("/ColorSpace", "/XObject", ...); null when absent.
    QPDFObjectHandle find(const char* category, const std::string& name) const;
    bool default_rgb() const;
};

// Whether a font dictionary carries its font program (a Type 0 font through its descendant);
// Type 3 fonts, whose glyphs are content streams, count as embedded.
bool font_embedded(QPDFObjectHandle font);

// The scan of one page. Besides device RGB (looked for only when `rgb` is set: under a CMYK
// output intent) it finds what PDF/X-4 refuses whatever the intent: a font drawn with (Tf)
// that is not embedded, "a font that is not embedded (Helvetica)", and a graphics state (gs)
// with a transfer function other than /Default, "a transfer function".
struct RgbScan {
    std::vector<pkg::Warning> found;     // distinct findings, in the order found
    std::set<std::pair<int, int>> seen;  // forms and images examined (object, generation)
    bool rgb = true;

    // An RGB finding, kept only when `rgb` is set.
    void add(pkg::Warning finding);
    // A finding that holds under any output intent.
    void note(pkg::Warning finding);
    void group(QPDFObjectHandle group, const ScanResources& resources);
    void image(QPDFObjectHandle image, bool default_rgb);
    void shading(QPDFObjectHandle shading, bool default_rgb);
    void form(QPDFObjectHandle form, const ScanResources& resources, int depth);
    // The operators of a content stream (or an array of them, as a page's /Contents may be).
    void content(QPDFObjectHandle content, const ScanResources& resources, int depth);
};

}  // namespace brivane::pdf::pdfx
