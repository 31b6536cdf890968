#pragma once
// Word processors' lists as list paragraphs: the levels a file defines (Word's numbering part,
// RTF's list table), and the count of each list's items while a story is read. The paragraph
// attributes have no list level, so each level of a list becomes a named list of its own, and
// where the file's number and the named list's count part, `startAt` carries the file's number.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "doc/attrs/para_attrs.h"
#include "pkg/warning.h"

namespace brivane::textimport {

// In a number label, this character and a digit 0 to 8 stand for the number of that level.
inline constexpr char LABEL_NUMBER = '\x01';

// One level of a list as the file defines it.
struct ListLevel {
    enum class Kind : std::uint8_t { Numbers, Bullets, None };  // None: the level shows no label
    bool defined = false;
    Kind kind = Kind::Numbers;
    std::optional<doc::NumberStyle> style;  // none: a numbering format read as arabic
    std::uint32_t start = 1;
    // Bullets: the bullet's text, symbol codes mapped. Numbers: literal text and the levels'
    // numbers (LABEL_NUMBER and the level's digit), "\x01" "0" "." for "1." on the first level.
    std::string label;
    std::string separator = "\t";                                    // between the label and the paragraph's text
    std::optional<double> leftIndent, rightIndent, firstLineIndent;  // the level's indents
};

class ListNumbering {
public:
    static constexpr std::uint32_t LEVELS = 9;
    // The most lists one import defines: real files have a few dozen, and each list holds its
    // levels' attributes.
    static constexpr std::size_t LISTS = 4096;

    // `prefix` starts the names of the named lists: "{prefix} {id}.{level}".
    explicit ListNumbering(std::string prefix) : prefix_(std::move(prefix)) {}

    // Defines (or replaces) list `id`; the counts of a replaced list go on. A new list past
    // LISTS is left out, and its paragraphs are plain.
    void define(const std::string& id, std::vector<ListLevel> levels);
    // Defines one level of list `id`, creating the list when needed.
    void define_level(const std::string& id, std::uint32_t ilvl, ListLevel level);
    // Level `ilvl` of list `id`; none when it is not defined.
    const ListLevel* level(std::string_view id, std::uint32_t ilvl) const;
    // Lays the list attributes of level `ilvl` of list `id` under `attrs` (the paragraph's own
    // properties win) and counts the item; false when the list or level is not defined. A level
    // that shows no label leaves the paragraph as it is. An item restarts the levels below it.
    bool apply(std::string_view id, std::uint32_t ilvl, doc::ParaAttrs& attrs);
    // The warnings for numbering formats read as arabic and labels the attributes cannot hold,
    // naming `file` ("Word file") and ending in `stop`.
    void finish(std::vector<pkg::Warning>& warnings, std::string_view file, std::string_view stop) const;

private:
    struct List {
        std::vector<ListLevel> levels;
        std::uint32_t shown[LEVELS] = {};  // the number the file shows last, per level (0: none yet)
        std::uint32_t ours[LEVELS] = {};   // the number our count gives last, per level
    };
    std::string prefix_;
    std::unordered_map<std::string, List> lists_;
    std::uint64_t other_formats_ = 0;
    std::uint64_t other_labels_ = 0;
    std::vector<std::string> label_forms_;  // a few of those labels, as the file shows item 1
};

// Word's level text ("%1.", "(%2)") as a number label.
std::string word_label(std::string_view text);

}  // namespace brivane::textimport
