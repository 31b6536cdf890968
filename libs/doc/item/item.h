#pragma once
// The page item: every frame, shape, line and group on a spread, in a group or anchored in text.
//
// Items are held as shared parts (`Shared<Item>`): spreads, group contents and document
// snapshots share unchanged items, and an edit copies only the items on its way (`make_mut`).
// Copying an item copies every field; the members of a group content are the one part a copy
// shares with its original.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "color/blend.h"
#include "doc/appearance.h"
#include "doc/ids.h"
#include "doc/item/captions.h"
#include "doc/item/frame.h"
#include "doc/item/graphic.h"
#include "doc/item/interactive.h"
#include "doc/item/wrap.h"
#include "doc/nesting.h"
#include "doc/shared.h"
#include "geom/corners.h"
#include "geom/path.h"
#include "json/fields.h"

namespace brivane::doc {

struct Item;
struct Asset;  // doc/resources.h

// The kind of outline; only "group" (with group content) changes how an item behaves.
enum class Shape : std::uint8_t { Rectangle, Oval, Polygon, GraphicLine, Path, Group };
BV_ENUM_NAMES(Shape, "rectangle", "oval", "polygon", "graphicLine", "path", "group");

// A text frame: one frame of the thread of a story.
struct TextFrame {
    StoryId story;
    TextFrameOptions options;

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<TextFrame>("TextFrame", BV_FIELD(TextFrame, story, required),
                                       BV_FIELD(TextFrame, options));
    }
    bool operator==(const TextFrame&) const = default;
};

// What an item frames. JSON: {"type": kind, ...payload} with the payload keys flat beside the
// tag ("story" and "options"; the six graphic keys; "items"), or [kind, payload...].
struct Content {
    struct Unassigned {
        bool operator==(const Unassigned&) const = default;
    };
    // Members in drawing order, each shared with copies of the holding item and copied only when
    // an edit reaches it. Equal when the members are equal item by item.
    struct Group {
        std::vector<Shared<Item>> items;
        // Members read exactly as items anywhere else, outside the buffered variation of the
        // tagged content around them.
        struct MembersCodec;
        static constexpr auto json_fields() {
            return json::fields<Group>("Group",
                                       json::field_via<MembersCodec>("items", &Group::items, json::opt::required));
        }
        bool operator==(const Group& other) const;
    };
    using Value = std::variant<Unassigned, TextFrame, Graphic, Group>;

    Value value;

    Content() : value(Unassigned{}) {}
    // Defined in item.cpp: the variant's copies, moves, comparison and destruction are large
    // code, compiled there once rather than in each file that holds an item's content.
    Content(const Content&);
    Content(Content&&) noexcept;
    Content& operator=(const Content&);
    Content& operator=(Content&&) noexcept;
    ~Content();
    template <class T>
        requires std::is_constructible_v<Value, T&&>
    Content(T&& v) : value(std::forward<T>(v)) {}

    const TextFrame* text() const { return std::get_if<TextFrame>(&value); }
    TextFrame* text() { return std::get_if<TextFrame>(&value); }
    const Graphic* graphic() const { return std::get_if<Graphic>(&value); }
    Graphic* graphic() { return std::get_if<Graphic>(&value); }
    const Group* group() const { return std::get_if<Group>(&value); }
    Group* group() { return std::get_if<Group>(&value); }

    bool operator==(const Content&) const;
};

struct Item {
    ItemId id;
    std::string name;
    LayerId layer;
    Shape shape = Shape::Rectangle;
    geom::PathData path;
    geom::Affine xf;  // item space into the container's space (spread, or the group's item space)
    Fill fill = Fill::default_();
    Stroke stroke = Stroke::none();
    geom::corners::CornerOptions corners;
    float opacity = 1.0f;  // not clamped
    color::BlendMode blend = color::BlendMode::Normal;
    Effects effects = Effects::default_();
    TextWrap wrap;
    bool locked = false;
    bool hidden = false;
    bool nonprinting = false;
    std::string objectStyle;  // the reader's default is empty; Item::new_ sets "[None]"
    Content content;
    std::optional<ItemId> overrides;  // the parent-spread item this page item is the local copy of
    std::string label;
    std::string altText;
    std::optional<ObjectLiquid> liquid;
    ExportOptions exportOptions;
    std::optional<FormField> formField;
    std::optional<LiveCaption> liveCaption;
    std::vector<std::string> pdfHiddenLayers;
    std::optional<MediaOptions> media;
    std::optional<ButtonAction> button;
    std::vector<std::string> states;  // names of the states of a multi-state group, one per member
    std::uint64_t activeState = 0;
    std::string xmlTag;
    bool isolate = false;
    bool knockout = false;

    Item() = default;
    // Defined in item.cpp: the member-wise copy, move and destruction of the fields above are
    // large code, compiled there once rather than in each file that copies or drops an item.
    Item(const Item&);
    Item(Item&&) noexcept;
    Item& operator=(const Item&);
    Item& operator=(Item&&) noexcept;
    ~Item();

    // A new item with default appearance, unassigned, object style "[None]".
    static Item new_(ItemId id, LayerId layer, Shape shape, geom::PathData path);

    // Whether the item is boxed by its members: shape "group" with group content.
    bool is_group() const { return shape == Shape::Group && content.group(); }

    // The axis-aligned box in the space that holds the item: the path through `xf`, or for a
    // group the union of the members' boxes mapped through `xf` (NaN ignored); the zero box for a
    // path without anchors or a group without members.
    geom::Rect bounds() const;
    // The bounds grown by the part of the stroke that lies outside the outline, arrowheads
    // included (`Stroke::reach`), in points and not scaled by `xf`. A group grows by its own
    // stroke only.
    geom::Rect visible_bounds() const;
    // The graphic drawn for a graphic frame (none for other content): for a sound or video whose
    // poster is in `assets` with a known pixel size, the poster (at least 1 × 1 pixels) scaled
    // onto the rectangle the frame's graphic occupies; otherwise the frame's own graphic, also
    // when the poster's transform would not be finite.
    std::optional<Graphic> drawn_graphic(const std::map<AssetId, Shared<Asset>>& assets) const;
    // The values a live caption of this item may use: its label and alternative text, and for a
    // graphic frame whose asset is in `assets` the asset's values and the graphic's drawn width,
    // `outer` being the transform of the groups around the item (identity at the top level). The
    // texts are views into this item and the asset.
    CaptionSource caption_source(const std::map<AssetId, Shared<Asset>>& assets,
                                 const geom::Affine& outer = {}) const;
    // Whether the item or anything in its group content needs transparency: opacity below 1, a
    // blend mode other than "Normal", an effect switched on, a feather, or a knockout group.
    bool involves_transparency() const;

    // The members that are shown: all of them, or for a multi-state object (non-empty `states`)
    // only the member at `activeState`, none when that is beyond the list. Empty for an item
    // without group content.
    std::span<const Shared<Item>> shown_children() const;
    // Visits the item, then (for group content) each member in order, recursively: pre-order.
    template <class F>
    void walk(F&& visit) const {
        visit(*this);
        if (const Content::Group* g = content.group())
            for (const Shared<Item>& member : g->items) member->walk(visit);
    }
    // How deeply groups nest inside the item: 0 for an item without group content.
    std::size_t group_depth() const;

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = Item;
        return json::fields<S>(
            "Item", BV_FIELD(S, id, required), BV_FIELD(S, name, skip_empty), BV_FIELD(S, layer, required),
            BV_FIELD(S, shape), BV_FIELD(S, path, required), BV_FIELD(S, xf), BV_FIELD(S, fill), BV_FIELD(S, stroke),
            BV_FIELD(S, corners), BV_FIELD(S, opacity), BV_FIELD(S, blend), BV_FIELD(S, effects), BV_FIELD(S, wrap),
            BV_FIELD(S, locked), BV_FIELD(S, hidden), BV_FIELD(S, nonprinting), BV_FIELD(S, objectStyle),
            BV_FIELD(S, content), BV_FIELD(S, overrides, skip_absent), BV_FIELD(S, label, skip_empty),
            BV_FIELD(S, altText, skip_empty), BV_FIELD(S, liquid, skip_absent),
            BV_FIELD(S, exportOptions, none, +[](const ExportOptions& e) { return e.is_default(); }),
            BV_FIELD(S, formField, skip_absent), BV_FIELD(S, liveCaption, skip_absent),
            BV_FIELD(S, pdfHiddenLayers, skip_empty), BV_FIELD(S, media, skip_absent),
            BV_FIELD(S, button, skip_absent), BV_FIELD(S, states, skip_empty),
            BV_FIELD(S, activeState, skip_default), BV_FIELD(S, xmlTag, skip_empty),
            BV_FIELD(S, isolate, skip_default), BV_FIELD(S, knockout, skip_default));
    }
    bool operator==(const Item&) const;
};

// Takes the item out of its shared reference and releases the reference: moved out without a
// copy when the reference is the only holder, copied otherwise (the other holders keep theirs).
Item take_item(Shared<Item>&& ref);

// Copy-on-write access to an item, with the item's member-wise copy, compiled once in
// doc/item/item.cpp.
extern template Item& make_mut<Item>(Shared<Item>&);

}  // namespace brivane::doc

namespace brivane::doc {
struct Content::Group::MembersCodec {
    static json::Status read(const json::Value& v, std::vector<Shared<Item>>& out, json::ReadMode mode);
    static void write(const std::vector<Shared<Item>>& items, json::Sink& s);
};
}  // namespace brivane::doc

namespace brivane::json {
class Sink;
template <>
struct Codec<doc::Content> {
    static Status read(const Value& v, doc::Content& out, ReadMode m);
    static void write(const doc::Content& c, Sink& s);
};
}  // namespace brivane::json

namespace brivane::json {

// Compiled once, in doc/item/item.cpp.
extern template struct Codec<doc::TextFrame>;
extern template struct Codec<doc::Item>;

}  // namespace brivane::json
