#pragma once
// The document's resource lists, kept beside the `Document` record: placed-file assets,
// hyperlinks and bookmarks, the table-of-contents settings, articles, conditions, the XML
// settings with their tags, and colour groups.
//
// These are plain records with their JSON forms, defaults and equality. Reading checks nothing
// against the rest of the document: a hyperlink may name an item, story or page that does not
// exist, and a text range may lie outside its story's text or cut a character; whoever uses a
// range takes it through `text_range`, which makes it safe to slice with.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "doc/ids.h"
#include "doc/rgb.h"
#include "json/fields.h"
#include "json/value.h"

namespace brivane::doc {

class StoryText;  // doc/chunks.h

// ---------------------------------------------------------------------------------------------
// Assets

// A file's content, shared between every copy of the asset and never changed once made.
using AssetBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// One file that the document shows or plays (an image, a PDF page, an SVG drawing, a sound or
// a video), with a copy of its bytes so that the document stays complete when the file moves.
// An asset never changes once made: relinking or reloading builds a new record under the same
// id. Copying one copies the pointer to its bytes, never the bytes, which are stored as
// separate package entries and never in the JSON form.
struct Asset {
    AssetId id;
    std::string name;                                    // the file name with its extension
    std::string mime;                                    // worked out from the content when made
    std::optional<std::string> link;                     // the path it stays linked to, if any
    AssetBytes bytes;                                    // empty (null) when read from JSON
    std::optional<std::array<std::uint32_t, 2>> pixels;  // natural size: pixels, or points for vectors
    std::uint32_t page = 0;                              // zero-based page of a multi-page source

    // The content; empty when no bytes were attached.
    std::span<const std::uint8_t> data() const {
        return bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>();
    }

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = Asset;
        return json::fields<S>("Asset", BV_FIELD(S, id, required), BV_FIELD(S, name, required),
                               BV_FIELD(S, mime, required), BV_FIELD(S, link, skip_absent), BV_FIELD(S, bytes, skip),
                               BV_FIELD(S, pixels, skip_absent), BV_FIELD(S, page, skip_default));
    }

    // Equal when every field is; the bytes by content.
    bool operator==(const Asset& o) const;
};

// ---------------------------------------------------------------------------------------------
// Text ranges

// A byte range of a story's text that is safe to slice with: inside the text and on character
// starts.
struct TextRange {
    std::size_t start = 0;
    std::size_t end = 0;
    friend constexpr bool operator==(TextRange, TextRange) = default;
};

// The usable part of a stored range [start, end) of `text`: both ends clamped to the text's
// length and moved back to the start of the character they fall in. None when start > end, as
// a range read from a file may be. Every consumer of a stored text range goes through here.
std::optional<TextRange> text_range(std::string_view text, std::uint64_t start, std::uint64_t end);
std::optional<TextRange> text_range(const StoryText& text, std::uint64_t start, std::uint64_t end);

// ---------------------------------------------------------------------------------------------
// Hyperlinks and bookmarks

// Where a hyperlink sits: a page item, or a range of bytes of a story's text.
struct HyperlinkSource {
    struct Item {
        ItemId id;
        static constexpr auto json_fields() {
            return json::fields<Item>("HyperlinkSource::Item", BV_FIELD(Item, id, json::opt::required));
        }
        bool operator==(const Item&) const = default;
    };
    // Stored as given: `start` may lie after `end` or beyond the text; see `text_range`.
    struct Text {
        StoryId story;
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        static constexpr auto json_fields() {
            using namespace json::opt;
            return json::fields<Text>("HyperlinkSource::Text", BV_FIELD(Text, story, required),
                                      BV_FIELD(Text, start, required), BV_FIELD(Text, end, required));
        }
        bool operator==(const Text&) const = default;
    };
    std::variant<Item, Text> value;
    bool operator==(const HyperlinkSource&) const = default;
};

// Where a hyperlink leads: a web address, a bare e-mail address (no "mailto:"), or a
// zero-based page index among all the document's pages.
struct HyperlinkDest {
    struct Url {
        std::string value;
        bool operator==(const Url&) const = default;
    };
    struct Email {
        std::string value;
        bool operator==(const Email&) const = default;
    };
    struct Page {
        std::uint64_t value = 0;
        bool operator==(const Page&) const = default;
    };
    std::variant<Url, Email, Page> value;
    bool operator==(const HyperlinkDest&) const = default;
};

struct Hyperlink {
    std::uint64_t id = 0;
    std::string name;
    HyperlinkSource source;
    HyperlinkDest dest;

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = Hyperlink;
        return json::fields<S>("Hyperlink", BV_FIELD(S, id, required), BV_FIELD(S, name, required),
                               BV_FIELD(S, source, required), BV_FIELD(S, dest, required));
    }
    bool operator==(const Hyperlink&) const = default;
};

// The name of a hyperlink made without one: "Page {}" with the one-based page number, or the
// address itself.
std::string default_hyperlink_name(const HyperlinkDest& dest);

// Why `address` cannot be a link's target, or nothing when it can: links lead only to http,
// https, mailto and ftp addresses (scheme in any case, something after its colon), without
// control characters or blanks at either end, so that no reader is sent to a script or a local
// program; an e-mail address reads name@domain. Commands refuse such an address with this
// reason (a template and the address that fills it); writers leave the link out.
std::optional<DocError> address_refusal(std::string_view address);
// Whether `address` is an http or https address that names no host ("https://", the start a
// URL field offers, is one).
bool lacks_host(std::string_view address);

// The address a link to `dest` opens: the URL, or "mailto:" and the e-mail address; nothing
// for a page.
std::optional<std::string> link_address(const HyperlinkDest& dest);

// One outline entry, leading to a zero-based page index, with its nested entries.
struct Bookmark {
    std::string name;
    std::uint64_t page = 0;
    std::vector<Bookmark> children;

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = Bookmark;
        return json::fields<S>("Bookmark", BV_FIELD(S, name, required), BV_FIELD(S, page, required),
                               BV_FIELD(S, children, skip_empty));
    }
    bool operator==(const Bookmark&) const = default;
};

// The name of a new top-level bookmark made without one: "Bookmark {}" with one more than the
// number of top-level bookmarks.
std::string default_bookmark_name(std::size_t top_level_count);

// ---------------------------------------------------------------------------------------------
// Table of contents

// One collected paragraph style and its level (1 is the top level).
struct TocEntry {
    std::string style;
    std::uint8_t level = 1;

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<TocEntry>("TocEntry", BV_FIELD(TocEntry, style, required), BV_FIELD(TocEntry, level));
    }
    bool operator==(const TocEntry&) const = default;
};

// How the table of contents was last generated, so that it can be generated again in place.
struct Toc {
    StoryId story;
    std::string title;  // empty: no title paragraph
    std::vector<TocEntry> entries;
    bool pageNumbers = false;

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = Toc;
        return json::fields<S>("Toc", BV_FIELD(S, story, required), BV_FIELD(S, title, required),
                               BV_FIELD(S, entries, required), BV_FIELD(S, pageNumbers));
    }
    bool operator==(const Toc&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Articles, conditions, XML settings, colour groups

// A named reading order of page items for exports; items that no longer exist are skipped.
struct Article {
    std::string name;
    std::vector<ItemId> items;
    bool export_ = true;

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = Article;
        return json::fields<S>("Article", BV_FIELD(S, name, required), BV_FIELD(S, items, required),
                               BV_FIELD(S, export_));
    }
    bool operator==(const Article&) const = default;
};

// A condition of conditional text; text carries conditions by name.
struct Condition {
    std::string name;
    Rgb8 color;
    bool visible = true;

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = Condition;
        return json::fields<S>("Condition", BV_FIELD(S, name, required), BV_FIELD(S, color, required),
                               BV_FIELD(S, visible, required));
    }
    bool operator==(const Condition&) const = default;
};

// The names of the conditions whose text is hidden, in list order: what composition is given.
std::vector<std::string> hidden_conditions(std::span<const Condition> conditions);

struct XmlTag {
    std::string name;
    Rgb8 color;

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<XmlTag>("XmlTag", BV_FIELD(XmlTag, name, required), BV_FIELD(XmlTag, color, required));
    }
    bool operator==(const XmlTag&) const = default;
};

// A paragraph style exported as an XML tag: [style, tag].
using StyleTagPair = std::array<std::string, 2>;

struct XmlSettings {
    std::string root;  // empty: no name yet
    std::vector<XmlTag> tags;
    std::vector<StyleTagPair> styleMap;
    std::string dtd;  // the DTD's text, kept for validation only

    // True when root, tags, style map and DTD are all empty: the document leaves it out.
    bool empty() const { return root.empty() && tags.empty() && styleMap.empty() && dtd.empty(); }

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = XmlSettings;
        return json::fields<S>("XmlSettings", BV_FIELD(S, root), BV_FIELD(S, tags), BV_FIELD(S, styleMap),
                               BV_FIELD(S, dtd, skip_empty));
    }
    bool operator==(const XmlSettings&) const = default;
};

// A named folder of swatches in the swatches panel.
struct ColorGroup {
    std::string name;
    std::vector<std::string> swatches;

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<ColorGroup>("ColorGroup", BV_FIELD(ColorGroup, name, required),
                                        BV_FIELD(ColorGroup, swatches, required));
    }
    bool operator==(const ColorGroup&) const = default;
};

}  // namespace brivane::doc

namespace brivane::json {

class Sink;
struct ReadMode;

// {"kind": "item", "id"} or {"kind": "text", "story", "start", "end"}; ["item", id] or
// ["text", story, start, end].
template <>
struct Codec<doc::HyperlinkSource> {
    static Status read(const Value& v, doc::HyperlinkSource& out, ReadMode m);
    static void write(const doc::HyperlinkSource& x, Sink& s);
};

// {"kind": "url" | "email" | "page", "value"} with the keys in either order, or [kind, value].
template <>
struct Codec<doc::HyperlinkDest> {
    static Status read(const Value& v, doc::HyperlinkDest& out, ReadMode m);
    static void write(const doc::HyperlinkDest& x, Sink& s);
};

}  // namespace brivane::json

namespace brivane::json {

// Compiled once, in doc/resources.cpp.
extern template struct Codec<doc::Asset>;
extern template struct Codec<doc::Hyperlink>;
extern template struct Codec<doc::Bookmark>;
extern template struct Codec<doc::TocEntry>;
extern template struct Codec<doc::Toc>;
extern template struct Codec<doc::Article>;
extern template struct Codec<doc::Condition>;
extern template struct Codec<doc::XmlTag>;
extern template struct Codec<doc::XmlSettings>;
extern template struct Codec<doc::ColorGroup>;

}  // namespace brivane::json
