#include "compose/composed.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace brivane::compose {

namespace composed {

// How far back a new placement is looked for among the line's: the most recent ones are those a
// run of text shares; an unusual line may then hold a placement twice, never a wrong one.
inline constexpr std::size_t PLACEMENT_SEARCH = 64;
inline constexpr std::size_t MAX_PLACEMENTS = 1u << 16;
// The most placements the table of a thread keeps between lines.
inline constexpr std::size_t KEPT_PLACEMENTS = 1024;

namespace {

// Whether `b` is placed as `a` is: each field a placement keeps, the floating ones bit for bit
// (−0 stays −0). Both are read from memory as they stand, nothing is gathered first.
bool shares_placement(const shape::PlacedGlyph& a, const shape::PlacedGlyph& b) {
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    return a.face == b.face && bits(a.y) == bits(b.y) && bits(a.scale_x) == bits(b.scale_x) &&
           bits(a.scale_y) == bits(b.scale_y) && a.byte_len == b.byte_len && a.style == b.style &&
           a.tcy == b.tcy && a.source == b.source && (a.glyph_id >> 16) == (b.glyph_id >> 16) &&
           a.drawn == b.drawn && a.upright == b.upright && a.rtl == b.rtl;
}

}  // namespace

}  // namespace composed

LineGlyphs::LineGlyphs(std::span<const PlacedGlyph> glyphs, std::vector<shape::Tcy> tcys,
                       std::vector<std::string> texts) {
    static_assert(sizeof(Placement) == 56, "a placement without padding bytes");
    // Byte for byte, so a glyph reads back exactly what it was given (−0 stays −0).
    const auto same = [](const Placement& a, const Placement& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    auto data = std::make_shared<Data>();
    data->size = glyphs.size();
    data->tcys = std::move(tcys);
    data->texts = std::move(texts);
    std::vector<Packed> packed;
    packed.reserve(glyphs.size());
    // Gathered in a table kept per thread, then copied once at its size.
    thread_local std::vector<Placement> table;
    table.clear();
    std::size_t last = 0;
    bool missing = false;
    // A glyph is most often placed as the one before it, whose placement is `last`: it is
    // tested against that glyph, not against the placement, which a search or a new entry of
    // narrow stores just wrote and the processor would wait to read back whole.
    const PlacedGlyph* previous = nullptr;
    for (const PlacedGlyph& g : glyphs) {
        missing |= g.glyph_id == 0 && g.byte_len != 0;
        if (!previous || !composed::shares_placement(*previous, g)) {
            const Placement p{.face = g.face,
                              .y = g.y,
                              .scale_x = g.scale_x,
                              .scale_y = g.scale_y,
                              .byte_len = g.byte_len,
                              .style = g.style,
                              .tcy = g.tcy,
                              .source = g.source,
                              .glyph_high = std::uint16_t(g.glyph_id >> 16),
                              .drawn = g.drawn,
                              .upright = g.upright,
                              .rtl = g.rtl};
            const std::size_t from =
                table.size() > composed::PLACEMENT_SEARCH ? table.size() - composed::PLACEMENT_SEARCH : 0;
            std::size_t k = table.size();  // one past the candidate, newest first
            while (k > from && !same(table[k - 1], p)) --k;
            if (k > from) {
                last = k - 1;
            } else if (table.size() == composed::MAX_PLACEMENTS) {
                data->missing = std::ranges::any_of(
                    glyphs, [](const PlacedGlyph& x) { return x.glyph_id == 0 && x.byte_len != 0; });
                data->whole.assign(glyphs.begin(), glyphs.end());
                data_ = std::move(data);
                table = std::vector<Placement>();  // not kept at that size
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
        previous = &g;
    }
    data->missing = missing;
    data->glyphs = std::move(packed);
    data->placements.assign(table.begin(), table.end());
    data_ = std::move(data);
    if (table.capacity() > composed::KEPT_PLACEMENTS) table = std::vector<Placement>();
}

std::span<const PlacedGlyph> LineGlyphs::expand(std::vector<PlacedGlyph>& out) const {
    if (data_ && !data_->whole.empty()) return data_->whole;
    if (!data_ || data_->glyphs.empty()) return {};
    const Data& d = *data_;
    // A line read long after it was composed is out of the caches, and its glyphs are too few
    // for the processor to learn to fetch them ahead: all are asked for at once, not one miss
    // after another.
    const char* const bytes = reinterpret_cast<const char*>(d.glyphs.data());
    const std::size_t length = d.glyphs.size() * sizeof(Packed);
    for (std::size_t at = 0; at < length; at += 64) __builtin_prefetch(bytes + at);
    // Over the start of `out`, grown only when short: a reader of line after line would
    // otherwise fill it anew for each. Each placement is first unpacked whole past the glyphs'
    // room (`unpack`), then each glyph is a copy of its placement's with its own fields written
    // over it: the copy reads a placement written long before, never a glyph just written.
    const std::size_t shared = d.placements.size();
    if (out.size() < d.size + shared) out.resize(d.size + shared, unpacked(Packed{}, d.placements[0]));
    PlacedGlyph* const placed = out.data() + d.size;
    for (std::size_t k = 0; k < shared; ++k) unpack(Packed{}, d.placements[k], placed[k]);
    PlacedGlyph* to = out.data();
    for (const Packed& g : d.glyphs) {
        const PlacedGlyph& p = placed[g.placement];
        *to = p;
        to->x = g.x;
        to->advance = g.advance;
        to->offset = g.offset;
        to->glyph_id = p.glyph_id | g.glyph_low;
        ++to;
    }
    return {out.data(), d.size};
}

std::size_t LineGlyphs::alike_until(std::size_t i) const {
    const Data& d = *data_;
    if (!d.whole.empty()) return i + 1;
    const std::uint16_t p = d.glyphs[i].placement;
    std::size_t e = i + 1;
    while (e < d.glyphs.size() && d.glyphs[e].placement == p) ++e;
    return e;
}

std::vector<PlacedGlyph> LineGlyphs::expanded() const {
    std::vector<PlacedGlyph> out;
    if (data_ && !data_->whole.empty()) return data_->whole;
    const std::size_t n = expand(out).size();
    out.erase(out.begin() + std::ptrdiff_t(n), out.end());  // less the placements unpacked past the glyphs
    return out;
}

std::span<const shape::Tcy> LineGlyphs::tcys() const {
    return data_ ? std::span<const shape::Tcy>(data_->tcys) : std::span<const shape::Tcy>();
}

std::span<const std::string> LineGlyphs::texts() const {
    return data_ ? std::span<const std::string>(data_->texts) : std::span<const std::string>();
}

const shape::Tcy* LineGlyphs::tcy(const PlacedGlyph& g) const {
    const auto table = tcys();
    return g.tcy > 0 && g.tcy <= table.size() ? &table[g.tcy - 1] : nullptr;
}

std::size_t LineGlyphs::heap_bytes() const {
    if (!data_) return 0;
    std::size_t texts = data_->texts.capacity() * sizeof(std::string);
    for (const std::string& t : data_->texts)
        if (t.capacity() > std::string().capacity()) texts += t.capacity() + 1;  // past the string's own buffer
    return sizeof(Data) + data_->glyphs.capacity() * sizeof(Packed) + data_->placements.capacity() * sizeof(Placement) +
           data_->whole.capacity() * sizeof(PlacedGlyph) + data_->tcys.capacity() * sizeof(shape::Tcy) + texts;
}

bool operator==(const LineGlyphs& a, const LineGlyphs& b) {
    if (a.same(b)) return true;
    return std::ranges::equal(a, b) && std::ranges::equal(a.tcys(), b.tcys()) && std::ranges::equal(a.texts(), b.texts());
}

FrameLines::FrameLines(std::vector<Line> lines) {
    if (!lines.empty()) body_ = std::make_shared<std::vector<Line>>(std::move(lines));
}

FrameLines FrameLines::moved(std::ptrdiff_t bytes, std::ptrdiff_t paras) const {
    FrameLines out = *this;
    out.bytes_ += bytes;
    out.paras_ += paras;
    return out;
}

std::vector<Line>& FrameLines::edit() {
    if (!body_) body_ = std::make_shared<std::vector<Line>>();
    else if (body_.use_count() > 1) body_ = std::make_shared<std::vector<Line>>(*body_);
    if (bytes_ != 0 || paras_ != 0) {
        for (Line& l : *body_) {
            l.raw_start = first_byte(l);
            l.raw_end = end_byte(l);
            l.raw_para = para_of(l);
        }
        bytes_ = paras_ = 0;
    }
    return *body_;
}

void FrameLines::append(const FrameLines& src, std::size_t from, std::size_t to, std::ptrdiff_t bytes,
                        std::ptrdiff_t paras) {
    if (from >= to) return;
    std::vector<Line>& dst = edit();
    const std::size_t kept = dst.size();
    dst.reserve(kept + to - from);
    dst.insert(dst.end(), src.begin() + from, src.begin() + to);
    bytes += src.bytes_;
    paras += src.paras_;
    if (bytes != 0 || paras != 0)
        for (std::size_t k = kept; k < dst.size(); ++k) {
            Line& l = dst[k];
            l.raw_start = std::size_t(std::ptrdiff_t(l.raw_start) + bytes);
            l.raw_end = std::size_t(std::ptrdiff_t(l.raw_end) + bytes);
            l.raw_para = std::size_t(std::ptrdiff_t(l.raw_para) + paras);
        }
}

bool operator==(const FrameLines& a, const FrameLines& b) {
    if (a.size() != b.size()) return false;
    if (a.body_ == b.body_ && a.bytes_ == b.bytes_ && a.paras_ == b.paras_) return true;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Line& x = a[i];
        const Line& y = b[i];
        if (a.first_byte(x) != b.first_byte(y) || a.end_byte(x) != b.end_byte(y) || a.para_of(x) != b.para_of(y))
            return false;
        Line u = x, v = y;
        u.raw_start = v.raw_start = 0;
        u.raw_end = v.raw_end = 0;
        u.raw_para = v.raw_para = 0;
        if (!(u == v)) return false;
    }
    return true;
}

}  // namespace brivane::compose
