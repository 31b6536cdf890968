#pragma once
// The Tags panel: the document's XML tags (made, deleted, put on the selected objects or text,
// taken off), the tag markers of the canvas, the XML structure in reading order (an element
// selects its object), the DTD (loaded, validated, deleted) and XML export and import. Kept
// between frames, for the whole run: the tag name being typed ("new_tag_name") and the last
// validation's problems ("dtd_problems").

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::interactive {

void tags(BrivaneApp& app);

// A tag's swatch colour: the low 8 bits of each of exactly three non-negative integers (any
// other component 0); none without exactly three.
std::optional<std::array<std::uint8_t, 3>> tag_colour(const json::Value& colour);
// A structure element's button text: "  <tag> " and the first 40 characters of its text.
std::string element_text(const json::Value& element);
// The problems of an "xml.validate" answer, each "path: message", in `language` (English when
// empty) where a problem gives the template of its message.
std::vector<std::string> dtd_problems(const json::Value& answer, std::string_view language = {});

}  // namespace brivane::ui::panels::interactive
