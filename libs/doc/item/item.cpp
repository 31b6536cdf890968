/*
 * Answers questions about items in the page tree: their boxes, transparency, nesting depth, shown
 * members, and the graphic or caption values they supply. Groups hold their members through shared
 * handles, and most questions about a group recurse into them, each level applying its own
 * transform where geometry is involved. Items are values, so copying a group copies handles and
 * not the members. The end of the file reads and writes an item's content as JSON tagged by
 * "type".
 */
#include "doc/item/item.h"

#include <algorithm>
#include <cmath>

#include "doc/resources.h"
#include "json/record.h"

namespace brivane::doc {

bool Content::Group::operator==(const Group& other) const {
    // The four-iterator form makes lists of different length unequal. Two handles to one item
    // match at once without a deep comparison, two empty handles match, and an empty one never
    // matches a filled one.
    return std::equal(items.begin(), items.end(), other.items.begin(), other.items.end(),
                      [](const Shared<Item>& a, const Shared<Item>& b) { return a == b || (a && b && *a == *b); });
}

json::Status Content::Group::MembersCodec::read(const json::Value& v, std::vector<Shared<Item>>& out,
                                              json::ReadMode) {
    // The caller's mode is dropped: members are read under a default ReadMode, whatever mode the
    // group itself was read in.
    return json::Codec<std::vector<Shared<Item>>>::read(v, out, json::ReadMode{});
}

void Content::Group::MembersCodec::write(const std::vector<Shared<Item>>& items, json::Sink& s) {
    json::Codec<std::vector<Shared<Item>>>::write(items, s);
}

Item Item::new_(ItemId id, LayerId layer, Shape shape, geom::PathData path) {
    Item item;
    item.id = id;
    item.layer = layer;
    item.shape = shape;
    item.path = std::move(path);
    item.objectStyle = "[None]";
    return item;
}

// The box is in the space that the item's own transform leads into, which for a member is the
// space of its group. That is why the group below applies its transform to each member's box.
geom::Rect Item::bounds() const {
    if (!is_group()) return path.bounds_under(xf).value_or(geom::Rect());
    const auto& members = content.group()->items;
    // Must come before the NaN start values, which would otherwise be returned as the box of an
    // empty group.
    if (members.empty()) return {};
    // Minima and maxima that keep the other value when one is NaN.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN serves as "no value yet": the first corner replaces it in fmin and fmax, and later NaN
    // corners are passed over.
    geom::Rect out(nan, nan, nan, nan);
    for (const Shared<Item>& member : members) {
        const geom::Rect b = member->bounds();
        // All four corners are needed because a rotation can make any of them the extreme one.
        // Under a rotation the result encloses the members' boxes, so it may be larger than the
        // tightest box around their shapes.
        for (const geom::Point corner : {geom::Point(b.x0, b.y0), geom::Point(b.x0, b.y1), geom::Point(b.x1, b.y0),
                                         geom::Point(b.x1, b.y1)}) {
            const geom::Point p = xf.apply(corner);
            out.x0 = std::fmin(out.x0, p.x);
            out.y0 = std::fmin(out.y0, p.y);
            out.x1 = std::fmax(out.x1, p.x);
            out.y1 = std::fmax(out.y1, p.y);
        }
    }
    return out;
}

geom::Rect Item::visible_bounds() const {
    const geom::Rect b = bounds();
    // One open subpath is enough to count the whole path as open, and so is a path with no
    // subpaths.
    const bool open = path.subpaths.empty() ||
                      std::any_of(path.subpaths.begin(), path.subpaths.end(), [](const auto& sp) { return !sp.closed; });
    const double g = stroke.reach(open);
    return g > 0 ? b.inflate(g, g) : b;
}

// Gives the graphic to paint: the item's own, or its poster image when the media settings name one
// with known pixel dimensions. Every failure along the way falls back to the item's own graphic,
// so an item with a graphic always gets one.
std::optional<Graphic> Item::drawn_graphic(const std::map<AssetId, Shared<Asset>>& assets) const {
    const Graphic* g = content.graphic();
    if (!g) return std::nullopt;
    if (!media || !media->poster) return *g;
    const auto found = assets.find(*media->poster);
    if (found == assets.end() || !found->second || !found->second->pixels) return *g;
    const auto [px, py] = *found->second->pixels;
    // At least 1, so that the divisions below cannot be by zero.
    const double pw = std::max<std::uint32_t>(px, 1), ph = std::max<std::uint32_t>(py, 1);
    const double sx = g->size[0] / pw, sy = g->size[1] / ph;
    const auto& m = g->xf.m;
    Graphic poster = *g;
    poster.asset = *media->poster;
    poster.size = {pw, ph};
    // Scaling the first two matrix entries by sx and the next two by sy makes the poster cover
    // exactly the media's area. A 1280 × 720 poster for 640 × 360 media has factors of 0.5, and
    // 1280 × 0.5 is 640 again.
    poster.xf = geom::Affine(m[0] * sx, m[1] * sx, m[2] * sy, m[3] * sy, m[4], m[5]);
    if (!poster.xf.is_finite()) return *g;
    return poster;
}

// The result holds views of this item's and the asset's strings, so it must be used before either
// changes or goes away. Without a graphic or its asset, only the label and alt text are set.
CaptionSource Item::caption_source(const std::map<AssetId, Shared<Asset>>& assets, const geom::Affine& outer) const {
    CaptionSource out;
    out.label = label;
    out.altText = altText;
    const Graphic* g = content.graphic();
    if (!g) return out;
    const auto found = assets.find(g->asset);
    if (found == assets.end() || !found->second) return out;
    const Asset& asset = *found->second;
    CaptionSource::Placed placed;
    placed.name = asset.name;
    if (asset.link) placed.link = *asset.link;
    placed.mime = asset.mime;
    placed.pixels = asset.pixels;
    // The graphic's top edge as drawn: scaling counts, a rotation does not. A graphic without a
    // positive natural width has no resolution, whatever its transform.
    const geom::Affine drawn = outer * xf * g->xf;
    // The natural width is sent through the whole chain, graphic first and `outer` last, and its
    // length measured. When skipped, the width stays 0 and fill_caption leaves "{ppi}" empty.
    if (g->size[0] > 0) placed.drawn_width = drawn.apply_vec({g->size[0], 0.0}).hypot();
    out.placed = placed;
    return out;
}

// The item's own settings are tested first, and members are visited only when those are plain. One
// such member at any depth is enough.
bool Item::involves_transparency() const {
    if (opacity < 1.0f || blend != color::BlendMode::Normal || effects.any_on() || knockout) return true;
    if (const Content::Group* g = content.group())
        return std::any_of(g->items.begin(), g->items.end(),
                           [](const Shared<Item>& m) { return m->involves_transparency(); });
    return false;
}

// The span points into the group's own list, so it must not outlive the group or a change to that
// list.
std::span<const Shared<Item>> Item::shown_children() const {
    const Content::Group* g = content.group();
    if (!g) return {};
    std::span<const Shared<Item>> all(g->items);
    if (states.empty()) return all;
    // An active state past the end shows nothing, and the test keeps subspan within its range.
    // With three members, state 1 shows the second and state 3 shows none.
    if (activeState >= all.size()) return {};
    return all.subspan(static_cast<size_t>(activeState), 1);
}

// An item that is no group has depth 0, an empty group 1, and a group inside a group 2.
std::size_t Item::group_depth() const {
    const Content::Group* g = content.group();
    if (!g) return 0;
    std::size_t deepest = 0;
    for (const Shared<Item>& m : g->items) deepest = std::max(deepest, m->group_depth());
    return deepest + 1;
}

Item take_item(Shared<Item>&& ref) {
    // Taking over the caller's handle first keeps it out of the count. A count of 1 then means
    // nobody else holds the item and it can be moved from; otherwise it is copied, so the other
    // holders see no change. The handle must not be empty.
    Shared<Item> held = std::move(ref);
    if (held.use_count() == 1) return std::move(*held);
    return *held;
}

Item::Item(const Item&) = default;
Item::Item(Item&&) noexcept = default;
Item& Item::operator=(const Item&) = default;
Item& Item::operator=(Item&&) noexcept = default;
Item::~Item() = default;
bool Item::operator==(const Item&) const = default;

Content::Content(const Content&) = default;
Content::Content(Content&&) noexcept = default;
Content& Content::operator=(const Content&) = default;
Content& Content::operator=(Content&&) noexcept = default;
Content::~Content() = default;
bool Content::operator==(const Content&) const = default;

template Item& make_mut<Item>(Shared<Item>&);

}  // namespace brivane::doc

namespace brivane::json {

namespace {

// The order is that of the alternatives in Content's variant: write looks names up by the
// variant's index, and the cases in read are numbered the same way.
constexpr Variant content_variants[] = {
    {"unassigned", false, "Unassigned"},
    {"text", true, "Text"},
    {"graphic", true, "Graphic"},
    {"group", true, "Group"},
};
constexpr Internal content_spec{"Content", "type", content_variants};

}  // namespace

Status Codec<doc::Content>::read(const Value& v, doc::Content& out, ReadMode m) {
    return read_internal(v, content_spec, m, [&](size_t index, const Value& body, ReadMode mode) -> Status {
        switch (index) {
            case 0:
                // Other keys of the object are ignored; the array form takes nothing after the kind.
                if (body.is_array() && !body.empty())
                    return std::unexpected(invalid_length(body.size(), "0 elements in sequence"));
                out.value = doc::Content::Unassigned{};
                return {};
            case 1: {
                doc::TextFrame text;
                // Read into a local first, as in the other cases, so a bad record leaves the
                // existing content untouched.
                if (auto st = read_record(body, text, mode, "struct TextFrame"); !st) return st;
                out.value = std::move(text);
                return {};
            }
            case 2: {
                doc::Graphic graphic;
                if (auto st = read_record(body, graphic, mode, "struct Graphic"); !st) return st;
                out.value = std::move(graphic);
                return {};
            }
            // Index 3, the group. Its members are items with content of their own, so this read
            // can come back here once per nesting level.
            default: {
                doc::Content::Group group;
                if (auto st = read_record(body, group, mode, "struct variant Content::Group"); !st) return st;
                out.value = std::move(group);
                return {};
            }
        }
    });
}

void Codec<doc::Content>::write(const doc::Content& c, Sink& s) {
    s.begin_object();
    s.key(content_spec.tag);
    s.string(content_variants[c.value.index()].name);
    // Unassigned content matches no branch and is written as {"type": "unassigned"}.
    if (const doc::TextFrame* t = c.text()) RecordInfo<doc::TextFrame>::write_fields(*t, s);
    else if (const doc::Graphic* g = c.graphic()) RecordInfo<doc::Graphic>::write_fields(*g, s);
    else if (const doc::Content::Group* g = c.group()) RecordInfo<doc::Content::Group>::write_fields(*g, s);
    s.end_object();
}

}  // namespace brivane::json

namespace brivane::json {

template struct Codec<doc::TextFrame>;
template struct Codec<doc::Item>;
template struct Codec<doc::TextWrap>;
template struct Codec<doc::PathType>;

}  // namespace brivane::json
