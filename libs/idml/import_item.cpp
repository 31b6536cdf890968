// Page items of IDML: outline, placement, appearance, effects, text wrap and content.

#include <cmath>
#include <limits>
#include <numbers>

#include "doc/shared.h"
#include "idml/corners.h"
#include "idml/import.h"
#include "idml/import_values.h"
#include "idml/names.h"

namespace brivane::idml::import_ {

namespace {

using values::finite_num;
using values::first_child;

// Decides which elements are page items: `item` returns none for a kind without a shape. A text
// frame has the shape of a rectangle and is told apart later by its element name.
std::optional<doc::Shape> shape_of(std::string_view local) {
    if (local == "Rectangle" || local == "TextFrame") return doc::Shape::Rectangle;
    if (local == "Oval") return doc::Shape::Oval;
    if (local == "Polygon") return doc::Shape::Polygon;
    if (local == "GraphicLine") return doc::Shape::GraphicLine;
    if (local == "Group") return doc::Shape::Group;
    return std::nullopt;
}

bool is_graphic(std::string_view local) {
    return local == "PDF" || local == "EPS" || local == "WMF" || local == "SVG" || local == "PICT" ||
           local == "Image" || local == "ImportedPage";
}

// The first two numbers of an attribute, or none.
std::optional<geom::Point> point_of(const El& el, std::string_view key) {
    const std::vector<double> v = numbers_in(el.get(key).value_or(""));
    if (v.size() < 2) return std::nullopt;
    return geom::Point{v[0], v[1]};
}

geom::PathData path_of(const El& e) {
    geom::PathData path;
    const El* geometry = e.prop_el("PathGeometry");
    if (!geometry) return path;
    for (const El* type : geometry->find_all("GeometryPathType")) {
        geom::SubPath sub;
        // A path is closed unless the file says outright that it is open.
        sub.closed = type->get("PathOpen") != "true";
        if (const El* array = first_child(*type, "PathPointArray"))
            for (const El* pt : array->find_all("PathPointType")) {
                const auto p = point_of(*pt, "Anchor");
                if (!p) continue;
                // A missing direction point falls back to the anchor itself, which leaves no
                // handle on that side. A point without a readable anchor has already been skipped.
                sub.anchors.push_back(geom::Anchor::with_handles(*p, point_of(*pt, "LeftDirection").value_or(*p),
                                                                 point_of(*pt, "RightDirection").value_or(*p)));
            }
        // A subpath without any usable point is dropped, so those kept have at least one anchor.
        if (!sub.anchors.empty()) path.subpaths.push_back(std::move(sub));
    }
    return path;
}

// `outer` applied after `own`.
geom::Affine compose(const geom::Affine& outer, const geom::Affine& own) {
    // The six numbers map x to m0·x + m2·y + m4 and y to m1·x + m3·y + m5. With `outer` doubling
    // the size and `own` moving by (10, 5), the result moves by (20, 10): the inner shift is
    // scaled too.
    const auto& p = outer.m;
    const auto& m = own.m;
    return geom::Affine(p[0] * m[0] + p[2] * m[1], p[1] * m[0] + p[3] * m[1], p[0] * m[2] + p[2] * m[3],
                        p[1] * m[2] + p[3] * m[3], p[0] * m[4] + p[2] * m[5] + p[4], p[1] * m[4] + p[3] * m[5] + p[5]);
}

// Needed even when both transforms were finite, since their products can overflow.
bool item_finite(const geom::Affine& a) {
    for (const double x : a.m)
        if (!std::isfinite(x)) return false;
    return true;
}

float item_narrow(double v) {
    // Clamped first, because casting a double beyond the range of float is undefined.
    constexpr double MAX = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(v, -MAX, MAX));
}

doc::WrapMode wrap_mode_in(std::string_view word) {
    if (word == "BoundingBoxTextWrap") return doc::WrapMode::BoundingBox;
    if (word == "Contour") return doc::WrapMode::Contour;
    if (word == "JumpObjectTextWrap") return doc::WrapMode::JumpObject;
    if (word == "NextColumnTextWrap") return doc::WrapMode::JumpToNextColumn;
    return doc::WrapMode::None;
}

doc::PathAlign path_align_in(std::string_view word) {
    if (word == "AscenderAlignment") return doc::PathAlign::Ascender;
    if (word == "DescenderAlignment") return doc::PathAlign::Descender;
    if (word == "CenterAlignment") return doc::PathAlign::Center;
    return doc::PathAlign::Baseline;
}

// The format writes "n" for no reference, so a missing attribute and an explicit "n" are treated
// alike.
std::string attr_or_n(const El& e, std::string_view key) { return std::string(e.get(key).value_or("n")); }

}  // namespace

// Reads one page item and, through the `members` lambda, the items inside it. `outer` is the
// transform of whatever holds the item, and `depth` counts the levels of groups and frames above
// it. Elements that are not page items give none, and this is decided before an identity is taken.
std::optional<doc::Item> Importer::item(const El& e, const geom::Affine& outer, std::size_t depth) {
    const std::string_view kind = e.local();
    const auto shape = shape_of(kind);
    if (!shape) return std::nullopt;

    // Identity and layer: the item is numbered before its members, story and asset.
    const doc::ItemId id{take_id()};
    if (const auto self = e.get("Self")) item_ids[std::string(*self)] = id;
    // The first layer stands in when the item names no layer or one that is not known.
    doc::LayerId layer = layers.empty() ? doc::LayerId{} : layers.front().id;
    if (const auto l = e.get("ItemLayer"))
        if (const auto it = layer_ids.find(std::string(*l)); it != layer_ids.end()) layer = it->second;

    doc::Item item = doc::Item::new_(id, layer, *shape, path_of(e));
    // A path with infinite or NaN coordinates is emptied; the item itself is kept with the rest of
    // its attributes.
    if (!item.path.is_finite()) item.path = {};

    // Placement: the caller's transform after the item's own.
    geom::Affine own;
    // Anything other than exactly six numbers is ignored, and the item then has no transform of
    // its own.
    if (const std::vector<double> v = numbers_in(e.get("ItemTransform").value_or("")); v.size() == 6)
        own = geom::Affine(v[0], v[1], v[2], v[3], v[4], v[5]);
    item.xf = compose(outer, own);
    // If the combined transform overflows, only the caller's is used.
    if (!item_finite(item.xf)) item.xf = outer;

    if (const auto name = e.get("Name")) item.name = *name == "$ID/" ? std::string() : std::string(*name);
    item.locked = e.get("Locked") == "true";
    item.hidden = e.get("Visible") == "false";
    item.nonprinting = e.get("Nonprinting") == "true";
    if (const auto style = e.get("AppliedObjectStyle")) {
        // A style that was not registered still gets a name, worked out from the reference by
        // taking off its prefix and undoing the escapes.
        const auto it = object_style_names.find(std::string(*style));
        item.objectStyle = it != object_style_names.end()
                               ? it->second
                               : names::style_name_in(names::OBJECT_STYLES,
                                                      names::unescape_id(values::strip_all(*style, "ObjectStyle/")));
    }

    const bool group = kind == "Group";
    // Groups skip this block: whatever fill or stroke they state is not read, and both are set to
    // none further down.
    if (!group) {
        // Fill, with the applied object style's attributes as fallback.
        if (const auto v = attr_or_style(e.attrs, "FillColor")) item.fill.swatch = swatch_ref(*v);
        // A tint that is not a finite number is ignored, which leaves the fill's existing tint in
        // place.
        if (const auto v = attr_or_style(e.attrs, "FillTint"))
            if (const auto n = pkg::parse_number(*v); n && std::isfinite(*n)) item.fill.tint = values::tint_of(*n);
        item.fill.overprint = attr_or_style(e.attrs, "OverprintFill") == "true";
        const auto angle = finite_num(e, "GradientFillAngle");
        if (angle && *angle != 0) item.fill.gradientAngle = *angle;
        const std::vector<double> start = numbers_in(e.prop("GradientFillStart").value_or(""));
        const auto length = finite_num(e, "GradientFillLength");
        // The vector needs both a start point and a positive length; the angle alone may be
        // missing and then counts as zero.
        if (start.size() == 2 && length && *length > 0) {
            // The end point follows from start, length and angle. The sine is subtracted because y
            // grows downwards on the page: start (10, 20), length 100 and angle 90 give the end
            // (10, -80), straight up.
            const double theta = angle.value_or(0) * std::numbers::pi / 180;
            const std::array<double, 4> v{start[0], start[1], start[0] + *length * std::cos(theta),
                                          start[1] - *length * std::sin(theta)};
            // A huge start or length can overflow the end point, and the vector is then left
            // unset.
            if (std::isfinite(v[2]) && std::isfinite(v[3])) item.fill.gradientVector = v;
        }
        // Stroke.
        item.stroke = stroke_from(e.attrs, &e);
        // A weight of zero or less means no visible stroke. That is expressed by the "[None]"
        // swatch, with the weight set to 1 so that it stays positive.
        if (item.stroke.weight <= 0) {
            item.stroke.swatch = "[None]";
            item.stroke.weight = 1;
        }
    }

    // Corner options, by the corner names the path's anchors give.
    const auto corner_names = export_::corner_names(item.path);
    bool named = false;
    // A single corner with its own option turns the general CornerOption and CornerRadius off for
    // the whole item. Corners without an option of their own are then plain.
    for (const std::string_view n : corner_names) named = named || e.get(std::string(n) + "CornerOption");
    std::optional<std::string_view> generic_option;
    std::optional<double> generic_radius;
    if (!named) {
        generic_option = e.get("CornerOption");
        generic_radius = finite_num(e, "CornerRadius");
    }
    geom::corners::CornerOptions corners;
    bool any_corner = false;
    for (std::size_t k = 0; k < 4; ++k) {
        const std::string n(corner_names[k]);
        const auto option = e.get(n + "CornerOption");
        geom::corners::Corner& c = corners.corners[k];
        c.shape = option           ? names::corner_in(*option)
                  : generic_option ? names::corner_in(*generic_option)
                                   : geom::corners::CornerShape::none;
        // The corner's own radius comes first, then the general one, then zero. The general radius
        // is empty whenever `named` is true.
        c.size = finite_num(e, n + "CornerRadius").value_or(generic_radius.value_or(0));
        any_corner = any_corner || (c.shape != geom::corners::CornerShape::none && c.size > 0);
    }
    // Corners are stored only if at least one would show, that is, has both a shape and a positive
    // size. A shape with radius 0 does not count.
    if (any_corner) item.corners = corners;

    // Transparency.
    if (const El* t = first_child(e, "TransparencySetting")) {
        if (const El* blending = first_child(*t, "BlendingSetting")) {
            // Only NaN is refused here, since the clamp deals with infinities. An opacity of 40
            // becomes 0.4 and one of 150 becomes 1.
            if (const auto v = blending->num("Opacity"); v && !std::isnan(*v))
                item.opacity = static_cast<float>(std::clamp(*v / 100, 0.0, 1.0));
            if (const auto v = blending->get("BlendMode"))
                item.blend = color::blend_mode_from_name(*v).value_or(color::BlendMode::Normal);
        }
        if (const El* shadow = first_child(*t, "DropShadowSetting"); shadow && shadow->get("Mode") == "Drop") {
            doc::DropShadow& d = item.effects.dropShadow;
            d.on = true;
            d.globalLight = false;
            const auto color = shadow->get("EffectColor");
            // As with the fill, resolving the colour can add a swatch to the document.
            d.color = color ? swatch_ref(*color) : std::string("[Black]");
            d.opacity = item_narrow(finite_num(*shadow, "Opacity").value_or(75) / 100);
            // The default offsets of 4.95 each give a distance of about 7 at 135 degrees.
            double x = finite_num(*shadow, "XOffset").value_or(4.95);
            double y = finite_num(*shadow, "YOffset").value_or(4.95);
            // Two finite offsets can still have an infinite distance, in which case both return to
            // the default.
            if (!std::isfinite(std::hypot(x, y))) x = y = 4.95;
            d.distance = std::hypot(x, y);
            double angle = 135;
            // Without any offset there is no direction to compute, so the angle stays at 135.
            if (x != 0 || y != 0) {
                // The angle points to where the light comes from, opposite the offset. With y
                // growing downwards only x needs negating: a shadow 5 to the right gives 180,
                // light from the left, and offsets (-5, -5) give -45, which becomes 315.
                angle = std::atan2(y, -x) * 180 / std::numbers::pi;
                if (angle < 0) angle += 360;
            }
            d.angle = angle;
            d.size = finite_num(*shadow, "Size").value_or(5);
            d.spread = finite_num(*shadow, "Spread").value_or(0);
        }
        // A feather without a Mode counts as off, just like "None". Once it is on, a missing width
        // is taken as 9.
        if (const El* feather = first_child(*t, "FeatherSetting"))
            if (const auto mode = feather->get("Mode"); mode && *mode != "None")
                item.effects.feather = finite_num(*feather, "Width").value_or(9);
    }

    // Text wrap.
    if (const El* w = first_child(e, "TextWrapPreference")) {
        item.wrap.mode = wrap_mode_in(w->get("TextWrapMode").value_or(""));
        item.wrap.invert = w->get("Inverse") == "true";
        item.wrap.side = names::wrap_side_in(w->get("TextWrapSide").value_or("BothSides"));
        // Cleared first, so a wrap preference without a TextWrapOffset has zero offsets. The order
        // is top, left, bottom, right.
        item.wrap.offsets = {0, 0, 0, 0};
        if (const El* o = w->prop_el("TextWrapOffset"))
            item.wrap.offsets = {finite_num(*o, "Top").value_or(0), finite_num(*o, "Left").value_or(0),
                                 finite_num(*o, "Bottom").value_or(0), finite_num(*o, "Right").value_or(0)};
    }

    // Members of a group or a frame, with the identity as their caller's transform. Groups nest
    // no deeper than the model keeps readable.
    // Members at the deepest level hold none of their own: the groups among them give up their
    // members to this group, in order and where they stood, and are said flattened.
    const auto members = [&](bool graphic_frames_only) {
        std::vector<doc::Shared<doc::Item>> out;
        // Stops the recursion between `item` and this lambda at the depth limit. Frames that hold
        // items count as levels just as groups do.
        if (depth >= doc::MAX_NESTING) return out;
        const bool last_level = depth + 1 >= doc::MAX_NESTING;
        // The lambda takes itself as the parameter `self`, because a lambda held in an auto
        // variable cannot refer to itself by name.
        const auto add = [&](const El& parent, const geom::Affine& xf, auto& self) -> void {
            for (const El* child : parent.elements()) {
                if (graphic_frames_only && !shape_of(child->local())) continue;
                if (last_level && child->local() == "Group") {
                    ++flattened_groups;
                    geom::Affine own;
                    if (const std::vector<double> v = numbers_in(child->get("ItemTransform").value_or(""));
                        v.size() == 6)
                        own = geom::Affine(v[0], v[1], v[2], v[3], v[4], v[5]);
                    // The flattened group's transform is passed on to its members, so they stay
                    // where the group had put them. For groups within groups the transforms build
                    // up along the way.
                    geom::Affine inner = compose(xf, own);
                    if (!item_finite(inner)) inner = xf;
                    self(*child, inner, self);
                    continue;
                }
                // Elements that are not page items give no member and are skipped here.
                if (auto member = this->item(*child, xf, depth + 1))
                    out.push_back(doc::make_shared_part<doc::Item>(std::move(*member)));
            }
        };
        // The walk starts from the identity, so the members' transforms are relative to this item
        // and do not include its own.
        add(e, geom::Affine(), add);
        return out;
    };

    // Content: text on a path first; what follows may replace it.
    if (kind != "TextFrame")
        if (const El* path = first_child(e, "TextPath")) {
            const std::string story = attr_or_n(*path, "ParentStory");
            // Text on a path needs a story that is already known. Unlike a text frame, it gets no
            // substitute story.
            if (const auto it = story_ids.find(story); it != story_ids.end()) {
                doc::TextFrameOptions options = doc::TextFrameOptions::default_();
                doc::PathType type;
                // A start bracket of zero or less, or an unreadable one, leaves the path type's
                // own start value in place.
                if (const auto start = finite_num(*path, "StartBracket"); start && *start > 0) type.start = *start;
                type.flip = path->get("FlipPathEffect") == "Flipped";
                type.align = path_align_in(path->get("TextAlignment").value_or(""));
                options.path = type;
                item.content = doc::TextFrame{it->second, std::move(options)};
                // Path text is recorded without a previous or next frame.
                frame_links.push_back({id, story, "n", "n"});
            }
        }

    if (group) {
        // A group without members keeps no group content.
        if (auto list = members(false); !list.empty()) item.content = doc::Content::Group{std::move(list)};
        // Fill and stroke belong to the members, so the group itself carries neither.
        item.fill = doc::Fill::none();
        item.stroke = doc::Stroke::none();
        return item;
    }

    if (kind == "TextFrame") {
        const std::string key = attr_or_n(e, "ParentStory");
        doc::StoryId story;
        if (const auto it = story_ids.find(key); it != story_ids.end()) {
            story = it->second;
        } else {
            // A frame whose story is unknown gets a new, empty one, so its content still refers to
            // a story that exists. The key is built from the fresh number, as in "#orphan57",
            // which keeps such stories apart from each other.
            story = doc::StoryId{take_id()};
            stories.emplace(story, doc::Story::new_(story));
            story_ids["#orphan" + std::to_string(story.value)] = story;
        }
        const El* pref = first_child(e, "TextFramePreference");
        doc::TextFrameOptions options = pref ? text_frame_options(*pref) : doc::TextFrameOptions::default_();
        // The frame has its own grid only when the file switches it on; otherwise the options keep
        // what they had. Missing values become an offset of 0 and an increment of 12.
        if (const El* grid = first_child(e, "BaselineFrameGridOption");
            grid && grid->get("UseCustomBaselineFrameGrid") == "true")
            options.baselineGrid =
                std::array<double, 2>{finite_num(*grid, "StartingOffsetForBaselineFrameGrid").value_or(0),
                                      finite_num(*grid, "BaselineFrameGridIncrement").value_or(12)};
        item.content = doc::TextFrame{story, std::move(options)};
        // Neighbours are kept as the references written in the file, because the frames they name
        // may not have been read yet and so have no number.
        frame_links.push_back({id, key, attr_or_n(e, "PreviousTextFrame"), attr_or_n(e, "NextTextFrame")});
        return item;
    }

    // Frames: a placed graphic, else nested page items.
    for (const El* child : e.elements())
        if (is_graphic(child->local())) {
            // The first placed graphic decides the content and ends the reading, so page items
            // beside it are not read as members.
            item.content = graphic(e, *child);
            return item;
        }
    // With no nested items the content stays as it was, which keeps any text on a path set above.
    if (auto nested = members(true); !nested.empty()) item.content = doc::Content::Group{std::move(nested)};
    return item;
}

}  // namespace brivane::idml::import_
