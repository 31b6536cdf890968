#pragma once
// What the writer's sources share and nobody outside needs.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace brivane::doc {
struct Document;
}

namespace brivane::epub::detail {

// Whether the text is a media type of the form type/subtype, both of token characters, so it
// can stand in a data URI as it is.
bool is_media_type(std::string_view mime);

// "#rrggbb" of display RGB: each channel clamped to 0..1, times 255, halves away from zero.
std::string hex(const std::array<float, 3>& rgb);

// "#rrggbb" of the document's swatch at the tint, or none when it does not resolve.
std::optional<std::string> swatch_hex(const doc::Document& document, std::string_view swatch, float tint);

// The heading level (1 to 6) the document's table of contents gives paragraphs of the style.
std::optional<int> toc_level(const doc::Document& document, std::string_view style);

// A word the writer itself puts into a book ("Contents", "Pages", "Notes"), in the book's
// language by its primary subtag; the English word for a language it has none for.
std::string_view word(std::string_view english, std::string_view lang);

// The language tag to write: the one wanted when it is letters, digits and "-" only, else "en".
std::string language(std::optional<std::string_view> wanted);

}  // namespace brivane::epub::detail
