#pragma once
// Vertical metrics: the ideographic em box of a face, vertical advances and vertical origins, and
// the shaping-engine font that answers with them for a top-to-bottom run.
//
// Values are in the face's design units with y pointing up, as in the font. The BASE, vhea, vmtx,
// VORG and OS/2 tables are outside input: every offset and count is checked in 64-bit arithmetic,
// and a damaged table falls through to the next source; nothing here fails.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

struct hb_font_t;

namespace brivane::fonts {

class FontFace;
using GlyphId = std::uint32_t;

}  // namespace brivane::fonts

namespace brivane::fonts::vertical {

using Bytes = std::span<const std::uint8_t>;

// The em box (top, bottom) from a BASE table's ideographic baselines, preferring the "hani" script
// record, then "kana", then "DFLT", then the others in table order.
std::optional<std::pair<double, double>> base_em_box(Bytes base, double units_per_em);

// The face's em box (top, bottom): BASE, else centred on the OS/2 typographic span, else on the
// face's ascent and descent, else (0.88, -0.12) em. `FontFace::em_box` caches it.
std::pair<double, double> em_box(const FontFace& face);

// The vertical metrics of one face, read from the raw tables on each query.
class VMetrics {
public:
    explicit VMetrics(const FontFace& face);
    // The y of the glyph's vertical origin: VORG, else top side bearing plus the glyph's top, else
    // the top of the em box.
    double origin(GlyphId glyph) const;
    // The advance height: the vmtx value (the last long record for later glyphs), else the units
    // per em.
    double advance(GlyphId glyph) const;

private:
    const FontFace& face_;
    bool opened_ = false;
    std::optional<Bytes> vmtx_;
    std::uint16_t long_metrics_ = 0;
    std::optional<Bytes> vorg_;
    double units_per_em_ = 1;
    double em_top_ = 0;
};

// A value in font units as the shaping engine takes it: rounded half away from zero, clamped to
// the signed 32-bit range, NaN as 0.
std::int32_t engine_units(double v);

// The shaping-engine font of one vertical run: a sub-font of the face's font that answers vertical
// advances and origins from `VMetrics` and passes every other query to its parent. It refers to
// itself from the engine's callbacks, so it stays where it was made.
class VerticalFuncs {
public:
    explicit VerticalFuncs(const FontFace& face);
    ~VerticalFuncs();
    VerticalFuncs(const VerticalFuncs&) = delete;
    VerticalFuncs& operator=(const VerticalFuncs&) = delete;

    // The vertical origin relative to the horizontal one: half the horizontal advance, and the
    // `VMetrics` origin; rounded half away from zero, clamped to 32 bits, NaN as 0.
    std::pair<std::int32_t, std::int32_t> origin(GlyphId glyph) const;
    // The engine's vertical advance: the advance height negated (y points up, lines go down).
    std::int32_t v_advance(GlyphId glyph) const;
    // The font to shape the run with.
    hb_font_t* font() const { return font_; }

    const VMetrics metrics;

private:
    const FontFace& face_;
    hb_font_t* font_ = nullptr;
};

}  // namespace brivane::fonts::vertical
