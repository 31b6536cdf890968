#pragma once
// Live captions (a text frame whose text is filled from another item), liquid-layout pins (how
// an item follows a change of its page's size) and an item's own export options.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "doc/ids.h"
#include "geom/primitives.h"
#include "json/fields.h"

namespace brivane::doc {

// ---------------------------------------------------------------------------
// Live captions

struct LiveCaption {
    ItemId source;          // the item the caption describes
    std::string template_;  // JSON key "template": text with placeholders such as "{name}"

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = LiveCaption;
        return json::fields<S>("LiveCaption", BV_FIELD(S, source, required), BV_FIELD(S, template_, required));
    }
    bool operator==(const LiveCaption&) const = default;
};

// The values of a caption's source item that its template may name. `placed` is set only when
// the source is a graphic frame whose asset is in the document.
struct CaptionSource {
    std::string_view label;
    std::string_view altText;
    struct Placed {
        std::string_view name;                                // the asset's file name
        std::optional<std::string_view> link;                 // the linked file's path
        std::string_view mime;                                // "image/png"
        std::optional<std::array<std::uint32_t, 2>> pixels;  // width, height when known
        double drawn_width = 0.0;  // points across the page, item and content scaling counted
    };
    std::optional<Placed> placed;
};

// Fills a caption template: "{name}", "{path}", "{label}", "{altText}", "{format}",
// "{dimensions}" and "{ppi}" (case-sensitive) by the source's values; a placeholder that does
// not apply and any other name between braces give empty text; a "{" that no "}" follows is
// kept with the rest of the text. Pure.
std::string fill_caption(std::string_view template_, const CaptionSource& source);

// ---------------------------------------------------------------------------
// Liquid-layout pins

struct ObjectLiquid {
    bool resizeWidth = false;
    bool resizeHeight = false;
    bool pinTop = false;
    bool pinBottom = false;
    bool pinLeft = false;
    bool pinRight = false;

    static constexpr auto json_fields() {
        using S = ObjectLiquid;
        return json::fields<S>("ObjectLiquid", BV_FIELD(S, resizeWidth), BV_FIELD(S, resizeHeight),
                               BV_FIELD(S, pinTop), BV_FIELD(S, pinBottom), BV_FIELD(S, pinLeft),
                               BV_FIELD(S, pinRight));
    }
    bool operator==(const ObjectLiquid&) const = default;
};

// Where an item's box goes when its page changes from `old_page` to `new_page` under the
// "objectBased" rule, each axis by itself: resizing scales the size with the page, a pinned edge
// keeps its distance from the same page edge, and otherwise the centre moves in proportion. An
// item without a record resizes on both axes with no pins. An axis whose old page size is not
// above 0 leaves the item unchanged on that axis. Pure.
geom::Rect liquid_place(const geom::Rect& item, const geom::Rect& old_page, const geom::Rect& new_page,
                        const std::optional<ObjectLiquid>& liquid);

// ---------------------------------------------------------------------------
// Export options

struct ExportOptions {
    bool artifact = false;   // tagged PDF: decoration outside the logical structure
    bool rasterize = false;  // EPUB: replaced by a picture of itself
    std::string align;       // "left", "center" or "right" for the figure; any other text: none
    bool pageBreakBefore = false;

    bool is_default() const { return !artifact && !rasterize && !pageBreakBefore && align.empty(); }

    static constexpr auto json_fields() {
        using S = ExportOptions;
        return json::fields<S>("ExportOptions", BV_FIELD(S, artifact), BV_FIELD(S, rasterize), BV_FIELD(S, align),
                               BV_FIELD(S, pageBreakBefore));
    }
    bool operator==(const ExportOptions&) const = default;
};

}  // namespace brivane::doc

namespace brivane::json {

// Compiled once, in doc/item/captions.cpp.
extern template struct Codec<doc::LiveCaption>;
extern template struct Codec<doc::ObjectLiquid>;
extern template struct Codec<doc::ExportOptions>;

}  // namespace brivane::json
