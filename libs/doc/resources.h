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
    std::string name;                               // the file name with its extension
    std::string mime;                               // worked out from the content when made
    std::optional<std::string> link;                // the path it stays linked to, if any
    AssetBytes bytes;                               // empty (null) when read from JSON
    std::optional<std::array<std::uint32_t, 2>> pixels;  // natural size: pixels, or points for vectors
    std::uint32_t page = 0;                         // zero-based page of a multi-page source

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

}  // namespace brivane::doc
