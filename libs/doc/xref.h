#pragma once
// Cross-references: destinations (`TextAnchor`) and sources (`CrossRef`) in a story's text, the
// k-th anchor mark standing for the k-th entry of the story's `anchors` and the k-th
// cross-reference mark for the k-th entry of its `xrefs`; the document's named formats
// (`XrefFormat`), whose definitions mix literal text with blocks such as "<pageNum />"; and the
// expansion of a format for one destination.
//
// A definition comes from `document.json` as it was written: `expand` copies whatever it cannot
// read as a block literally, in one pass over the definition and one over its output.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/fields.h"

namespace brivane::doc {

struct TextAnchor {
    // The story the anchor was made in above the low 24 bits, a counter below; 0 names no
    // anchor.
    uint64_t id = 0;
    std::string name;

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<TextAnchor>("TextAnchor", BV_FIELD(TextAnchor, id, required),
                                        BV_FIELD(TextAnchor, name, required));
    }

    bool operator==(const TextAnchor&) const = default;
};

struct CrossRef {
    uint64_t target = 0;  // the id of a TextAnchor; 0 matches none
    std::string format;   // the name of a cross-reference format

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<CrossRef>("CrossRef", BV_FIELD(CrossRef, target, required),
                                      BV_FIELD(CrossRef, format, required));
    }

    bool operator==(const CrossRef&) const = default;
};

// A named format; sources name it in `CrossRef::format`, and the first format of the
// document's list with that name counts.
struct XrefFormat {
    std::string name;
    std::string definition;

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<XrefFormat>("XrefFormat", BV_FIELD(XrefFormat, name, required),
                                        BV_FIELD(XrefFormat, definition, required));
    }

    bool operator==(const XrefFormat&) const = default;
};

// The values of one destination that a format's blocks yield. Not stored.
struct XrefValues {
    std::string para_text;    // the destination paragraph's clean text ("paraText")
    std::string para_num;     // its list number and ".", or empty ("paraNum")
    std::string page_num;     // the destination's page name, filled in by the caller ("pageNum")
    std::string anchor_name;  // "txtAnchrName"
    std::string chap_num;     // "chapNum"
    std::string file_name;    // "fileName"

    bool operator==(const XrefValues&) const = default;
};

namespace xref {

// The eleven formats a new document starts with, in their fixed order.
std::vector<XrefFormat> default_formats(std::string_view tag = "en-US");

// The built-in format a format name stands for, as its English name: a built-in keeps the name it
// was made with in whichever language the document then had, so each is known by its name in
// every language the program writes. None for a format of the person's own.
std::optional<std::string_view> built_in_name(std::string_view name);
// The format of `formats` that is the built-in `english` (its English name), whatever language
// it was named in; null when the document has none.
const XrefFormat* find_built_in(const std::vector<XrefFormat>& formats, std::string_view english);
// The definition a reference in `format` shows in a document of language `tag`: a built-in
// format whose definition is still a built-in one's speaks that language; any other its own.
std::string_view definition_in(const XrefFormat& format, std::string_view tag);

// The text a source shows: the definition with its blocks replaced by the values and its
// straight double quotes made typographic. Never fails.
std::string expand(std::string_view definition, const XrefValues& values);

// The value of the attribute `name="..."` inside a block's text: a plain substring search, so
// `name` may also match the end of a longer attribute name. None without a closing quote.
std::optional<std::string> attr(std::string_view tag, std::string_view name);

// The plain text of a paragraph: mark characters (U+E000 to U+E1FF) dropped, tabs and line
// separators made spaces, white space trimmed from both ends.
std::string clean(std::string_view text);

}  // namespace xref

}  // namespace brivane::doc

namespace brivane::json {

// Compiled once, in doc/xref.cpp.
extern template struct Codec<doc::TextAnchor>;
extern template struct Codec<doc::CrossRef>;
extern template struct Codec<doc::XrefFormat>;

}  // namespace brivane::json
