#include "geom/qr.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include <qrcodegen.hpp>

namespace brivane::geom::qr {

namespace {

std::optional<qrcodegen::QrCode> encode(std::string_view text) {
    using qrcodegen::QrCode;
    using qrcodegen::QrSegment;
    try {
        std::vector<QrSegment> segs;
        if (text.find('\0') == std::string_view::npos) {
            segs = QrSegment::makeSegments(std::string(text).c_str());
        } else {
            // The segment chooser reads a C string; a text holding NUL bytes goes whole as bytes.
            segs.push_back(QrSegment::makeBytes(std::vector<std::uint8_t>(text.begin(), text.end())));
        }
        return QrCode::encodeSegments(segs, QrCode::Ecc::MEDIUM, 1, 40, -1, true);
    } catch (const std::exception&) {
        return std::nullopt;  // too long for version 40
    }
}

}  // namespace

std::optional<int> module_count(std::string_view text) {
    const auto code = encode(text);
    if (!code) return std::nullopt;
    return code->getSize();
}

std::optional<PathData> qr_path(std::string_view text, const Rect& rect) {
    const auto code = encode(text);
    if (!code) return std::nullopt;
    const int s = code->getSize();
    const double m = std::min(rect.x1 - rect.x0, rect.y1 - rect.y0);
    const double u = m / (s + 4);
    const double ox = (rect.x0 + rect.x1) / 2.0 - m / 2.0 + 2.0 * u;
    const double oy = (rect.y0 + rect.y1) / 2.0 - m / 2.0 + 2.0 * u;
    PathData out;
    for (int r = 0; r < s; ++r) {
        int c = 0;
        while (c < s) {
            if (!code->getModule(c, r)) {
                ++c;
                continue;
            }
            const int i = c;
            while (c < s && code->getModule(c, r)) ++c;
            const double x0 = ox + i * u, x1 = ox + c * u;
            const double y0 = oy + r * u, y1 = oy + (r + 1) * u;
            out.subpaths.push_back(SubPath{{Anchor::corner({x0, y0}), Anchor::corner({x1, y0}),
                                            Anchor::corner({x1, y1}), Anchor::corner({x0, y1})},
                                           true});
        }
    }
    return out;
}

}  // namespace brivane::geom::qr
