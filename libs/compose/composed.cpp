#include "compose/composed.h"

#include <algorithm>

namespace brivane::compose {

LineGlyphs::LineGlyphs(std::vector<PlacedGlyph> glyphs, std::vector<shape::Tcy> tcys)
    : data_(std::make_shared<const Data>(Data{std::move(glyphs), std::move(tcys)})) {}

std::span<const PlacedGlyph> LineGlyphs::span() const {
    return data_ ? std::span<const PlacedGlyph>(data_->glyphs) : std::span<const PlacedGlyph>();
}

std::span<const shape::Tcy> LineGlyphs::tcys() const {
    return data_ ? std::span<const shape::Tcy>(data_->tcys) : std::span<const shape::Tcy>();
}

const shape::Tcy* LineGlyphs::tcy(const PlacedGlyph& g) const {
    const auto table = tcys();
    return g.tcy > 0 && g.tcy <= table.size() ? &table[g.tcy - 1] : nullptr;
}

bool operator==(const LineGlyphs& a, const LineGlyphs& b) {
    if (a.same(b)) return true;
    return std::ranges::equal(a.span(), b.span()) && std::ranges::equal(a.tcys(), b.tcys());
}

}  // namespace brivane::compose
