// Font bytes: face enumeration, names, metrics and outlines of every face offered. Names must be
// valid UTF-8 (they reach records) and metrics finite.

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "fonts/fontdb.h"
#include "json/utf8.h"
#include "fuzz/check.h"

namespace fuzz_fonts {

using brivane::fuzz::check;
namespace fonts = brivane::fonts;
namespace utf8 = brivane::json::utf8;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto buffer = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    const auto faces = fonts::enumerate_faces(*buffer);
    check(faces.size() <= fonts::MAX_FACES_PER_FILE, "more faces than the cap");
    std::optional<std::uint32_t> named;  // the face index whose full name was read last
    for (const fonts::FaceEntry& e : faces) {
        check(utf8::valid(e.family) && utf8::valid(e.style), "a face name that is not UTF-8", e.family);
        // A name reads the whole name table: once per face of the file, not once per instance
        // (a variable font offers up to MAX_FACES_PER_FILE of them from one face).
        if (named != e.index) {
            named = e.index;
            if (auto n = fonts::name(*buffer, e.index, {4, 6})) check(utf8::valid(*n), "a name that is not UTF-8");
        }
        // Every face of a crafted file is not worth making; a few show whether queries hold.
        if (&e - faces.data() >= 8) continue;
        auto face = fonts::make_face(fonts::FontBytes::shared(buffer), fonts::FontSource::builtin(), e.index, e.family,
                                     e.style, e.variations);
        if (!face) continue;
        for (char32_t ch : {U'A', U'g', U' ', char32_t(0x301), char32_t(0x3042), char32_t(0x1F600)}) {
            const fonts::GlyphId g = face->glyph_for(ch);
            face->covers(ch);
            check(std::isfinite(face->advance(g)), "an advance that is not finite");
            face->glyph_is_mark(g);
            for (const fonts::PathEl& el : fonts::font_outline(*face, g).elements)
                for (const fonts::Point& p : el.pts) check(std::isfinite(p.x) && std::isfinite(p.y), "an outline point");
        }
        face->chars();
        face->restricted_licence();
        face->coverage_bits();
    }
    return 0;
}

}  // namespace fuzz_fonts
