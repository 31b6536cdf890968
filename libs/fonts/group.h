#pragma once
// Script groups of fonts: the group a font family is listed under in the font menu, and its name in
// the group's language.
//
// A font's group comes first from what it declares (the languages of its `meta` table, the
// languages of its family names, its OS/2 code pages); only a font that declares nothing is judged
// by the characters it maps. Font bytes are outside input: every count and offset is checked
// against the table in 64-bit arithmetic, and a damaged table gives no group (or `Other`), never a
// read past its end. Localised names are decoded from UTF-16BE with U+FFFD for unpaired surrogates.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fonts/tag.h"

namespace brivane::fonts {

namespace sfnt {
struct Font;
}

// Script group of a font family, in menu order; "the smallest of several groups" uses this order.
enum class FontGroup : std::uint8_t { Other, Japanese, SimplifiedChinese, TraditionalChinese, Korean };

// A family's group and its name in the group's language, when it has one that differs from the
// family name.
struct MenuGroup {
    FontGroup group = FontGroup::Other;
    std::optional<std::string> second_name;
    friend bool operator==(const MenuGroup&, const MenuGroup&) = default;
};

}  // namespace brivane::fonts

namespace brivane::fonts::group {

using Bytes = std::span<const std::uint8_t>;

// The group of one data map (`dlng` or `slng`) of a `meta` table: the smallest group among its
// first 64 script-language tags; none when the map is missing, empty or outside the table.
std::optional<FontGroup> meta_group(Bytes meta, Tag tag);

// The group a font declares: its `meta` languages, else the languages of its family names, else
// its OS/2 code pages (the only source of `Other`).
std::optional<FontGroup> declared_group(const sfnt::Font& font);

// The group of a font (its character coverage decides when it declares nothing) and its localised
// family name, left out when it equals `family`.
MenuGroup classify(const sfnt::Font& font, std::string_view family);

// A minimal font file holding exactly `tables`, sorted by tag; none with more than 65,535 tables or
// an offset or length past 32 bits. No checksums: it is meant only for this program's own reading.
std::optional<std::vector<std::uint8_t>> sfnt(std::vector<std::pair<Tag, std::vector<std::uint8_t>>> tables);

// One entry of the font menu.
struct FamilyInfo {
    std::string family;
    std::optional<std::string> second_name;
    FontGroup group = FontGroup::Other;

    // Whether `query` (already lower-cased by the caller) is found in the lower-cased family or
    // second name; an empty query matches everything.
    bool matches(std::string_view query) const;
    friend bool operator==(const FamilyInfo&, const FamilyInfo&) = default;
};

// Orders the menu: by group, then by the lower-cased shown name (the second name unless `english`),
// keeping the order of equal keys.
void sort_for_menu(std::vector<FamilyInfo>& families, bool english);

// Full Unicode lower-casing (root locale), the comparison form of the font menu.
std::string lower(std::string_view text);
// Full Unicode upper-casing (root locale): "straße" gives "STRASSE".
std::string upper(std::string_view text);

}  // namespace brivane::fonts::group
