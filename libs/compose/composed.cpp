#include "compose/composed.h"

#include <algorithm>
#include <cstring>

namespace brivane::compose {

namespace composed {

// How far back a new placement is looked for among the line's: the most recent ones are those a
// run of text shares; an unusual line may then hold a placement twice, never a wrong one.
inline constexpr std::size_t PLACEMENT_SEARCH = 64;
inline constexpr std::size_t MAX_PLACEMENTS = 1u << 16;

}  // namespace composed

LineGlyphs::LineGlyphs(std::span<const PlacedGlyph> glyphs, std::vector<shape::Tcy> tcys) {
    static_assert(sizeof(Placement) == 56, "a placement without padding bytes");
    // Byte for byte, so a glyph reads back exactly what it was given (−0 stays −0).
    const auto same = [](const Placement& a, const Placement& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    auto data = std::make_shared<Data>();
    data->size = glyphs.size();
    data->tcys = std::move(tcys);
    std::vector<Packed> packed;
    packed.reserve(glyphs.size());
    std::vector<Placement> table;
    std::size_t last = 0;
    for (const PlacedGlyph& g : glyphs) {
        const Placement p{.face = g.face,
                          .y = g.y,
                          .scale_x = g.scale_x,
                          .scale_y = g.scale_y,
                          .byte_len = g.byte_len,
                          .style = g.style,
                          .tcy = g.tcy,
                          .glyph_high = std::uint16_t(g.glyph_id >> 16),
                          .drawn = g.drawn,
                          .upright = g.upright,
                          .rtl = g.rtl};
        if (table.empty() || !same(table[last], p)) {
            const std::size_t from =
                table.size() > composed::PLACEMENT_SEARCH ? table.size() - composed::PLACEMENT_SEARCH : 0;
            std::size_t k = table.size();  // one past the candidate, newest first
            while (k > from && !same(table[k - 1], p)) --k;
            if (k > from) {
                last = k - 1;
            } else if (table.size() == composed::MAX_PLACEMENTS) {
                data->whole.assign(glyphs.begin(), glyphs.end());
                data_ = std::move(data);
                return;
            } else {
                last = table.size();
                table.push_back(p);
            }
        }
        packed.push_back({.x = g.x,
                          .advance = g.advance,
                          .offset = g.offset,
                          .glyph_low = std::uint16_t(g.glyph_id & 0xffff),
                          .placement = std::uint16_t(last)});
    }
    table.shrink_to_fit();
    data->glyphs = std::move(packed);
    data->placements = std::move(table);
    data_ = std::move(data);
}

PlacedGlyph LineGlyphs::operator[](std::size_t i) const {
    const Data& d = *data_;
    if (!d.whole.empty()) return d.whole[i];
    const Packed& g = d.glyphs[i];
    const Placement& p = d.placements[g.placement];
    return {.face = p.face,
            .x = g.x,
            .y = p.y,
            .advance = g.advance,
            .scale_x = p.scale_x,
            .scale_y = p.scale_y,
            .offset = g.offset,
            .byte_len = p.byte_len,
            .glyph_id = std::uint32_t(p.glyph_high) << 16 | g.glyph_low,
            .style = p.style,
            .tcy = p.tcy,
            .drawn = p.drawn,
            .upright = p.upright,
            .rtl = p.rtl};
}

std::span<const PlacedGlyph> LineGlyphs::expand(std::vector<PlacedGlyph>& out) const {
    out.clear();
    if (data_ && !data_->whole.empty()) return data_->whole;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.push_back((*this)[i]);
    return out;
}

std::vector<PlacedGlyph> LineGlyphs::expanded() const {
    std::vector<PlacedGlyph> out;
    if (data_ && !data_->whole.empty()) return data_->whole;
    expand(out);
    return out;
}

std::span<const shape::Tcy> LineGlyphs::tcys() const {
    return data_ ? std::span<const shape::Tcy>(data_->tcys) : std::span<const shape::Tcy>();
}

const shape::Tcy* LineGlyphs::tcy(const PlacedGlyph& g) const {
    const auto table = tcys();
    return g.tcy > 0 && g.tcy <= table.size() ? &table[g.tcy - 1] : nullptr;
}

std::size_t LineGlyphs::heap_bytes() const {
    if (!data_) return 0;
    return sizeof(Data) + data_->glyphs.capacity() * sizeof(Packed) + data_->placements.capacity() * sizeof(Placement) +
           data_->whole.capacity() * sizeof(PlacedGlyph) + data_->tcys.capacity() * sizeof(shape::Tcy);
}

bool operator==(const LineGlyphs& a, const LineGlyphs& b) {
    if (a.same(b)) return true;
    return std::ranges::equal(a, b) && std::ranges::equal(a.tcys(), b.tcys());
}

}  // namespace brivane::compose
