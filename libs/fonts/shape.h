#pragma once
// The font layer's two shaping entries: `shape_with_context` for horizontal text and
// `shape_vertical` for upright vertical text. Both hand the text to the OpenType shaping engine
// with the text around it, the language and the caller's feature settings, and return one
// `ShapedGlyph` per output glyph in logical order, each carrying the byte offset of its cluster in
// the text given. Neither reports errors: a face the engine cannot use is shaped through its
// character map; a face without font data gives no glyphs.
//
// Both are pure functions of their arguments and the immutable face; any thread may call them.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fonts/tag.h"

namespace brivane::fonts {

class FontFace;

// A glyph as the shaping entries return it; lengths in font units, y up.
struct ShapedGlyph {
    std::size_t cluster = 0;  // byte offset in the shaped text
    std::uint32_t glyph_id = 0;
    std::int32_t x_advance = 0;
    std::int32_t y_advance = 0;
    std::int32_t x_offset = 0;
    std::int32_t y_offset = 0;
    bool safe_to_insert_tatweel = false;
    bool rtl = false;
    friend bool operator==(const ShapedGlyph&, const ShapedGlyph&) = default;
};

// One OpenType feature setting over the byte range [start, end) of the shaped text; the default
// range is the whole text.
struct FeatureSetting {
    Tag tag;
    std::uint32_t value = 1;
    std::uint32_t start = 0;
    std::uint32_t end = std::numeric_limits<std::uint32_t>::max();
    friend bool operator==(const FeatureSetting&, const FeatureSetting&) = default;
};

// The text around the shaped text, and its language (a BCP 47 tag).
struct ShapeContext {
    std::string_view before;
    std::string_view after;
    std::optional<std::string_view> language{};
};

// A one-for-one character mapping applied before shaping, so clusters keep their byte offsets.
using CharMapping = char32_t (*)(char32_t);

char32_t identity_mapping(char32_t ch);
// a–z to A–Z, any other character to the first character of its full upper-case mapping (ß to S).
char32_t all_caps_mapping(char32_t ch);

// Horizontal shaping, one engine call per direction run; right-to-left runs come back regrouped
// into logical order, cluster group by cluster group, each group in the engine's order.
std::vector<ShapedGlyph> shape_with_context(const FontFace& face, std::string_view text,
                                            std::span<const FeatureSetting> features = {},
                                            CharMapping mapping = identity_mapping, const ShapeContext& context = {});

// Each of `words` shaped horizontally as `shape_with_context` shapes it alone, with `language`
// as its only context. Words of one script and direction are shaped together in one engine call
// and cut apart where the engine says a break changes nothing; a word at a boundary it marks
// unsafe, or that cannot share a call (features over a part of the text), is shaped alone.
std::vector<std::vector<ShapedGlyph>> shape_words(const FontFace& face, std::span<const std::string_view> words,
                                                  std::span<const FeatureSetting> features, CharMapping mapping,
                                                  std::optional<std::string_view> language);

// Upright vertical shaping of the whole text top to bottom through the face's vertical metrics;
// offsets are relative to the horizontal origin (the vertical origin added in).
std::vector<ShapedGlyph> shape_vertical(const FontFace& face, std::string_view text,
                                        std::span<const FeatureSetting> features = {},
                                        CharMapping mapping = identity_mapping, const ShapeContext& context = {});

}  // namespace brivane::fonts
