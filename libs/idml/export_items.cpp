/*
 * Turns spreads, their pages and the items on them into IDML elements. Ex::spread_common measures
 * the pages, picks a spine as the horizontal origin, then writes pages and items with the same
 * shift so that they stay in register. Ex::item_el builds one item and calls itself for the
 * members of a group. The element name chosen by element_name steers which attributes and geometry
 * item_el writes, and the other small helpers map document enums to IDML words.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include "doc/appearance.h"
#include "doc/columns.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/page.h"
#include "geom/corners.h"
#include "geom/warp.h"
#include "idml/corners.h"
#include "idml/export.h"
#include "idml/names.h"

namespace brivane::idml::export_ {

namespace {

// An empty optional becomes "n", the word written here for a reference that points at nothing.
template <typename Id>
std::string uid_of(const std::optional<Id>& id) {
    return id ? uid(id->value) : std::string("n");
}

// Text on a path is not a TextFrame: it takes the element of its shape, and item_el adds a
// TextPath child to it. "Group" needs both group content and the group shape. A group shape with
// other content ends as a Rectangle.
std::string_view element_name(const doc::Item& item) {
    const auto* text = std::get_if<doc::TextFrame>(&item.content.value);
    if (text && !text->options.path) return "TextFrame";
    if (std::holds_alternative<doc::Content::Group>(item.content.value) && item.shape == doc::Shape::Group)
        return "Group";
    switch (item.shape) {
        case doc::Shape::Oval: return "Oval";
        case doc::Shape::GraphicLine: return "GraphicLine";
        case doc::Shape::Polygon:
        case doc::Shape::Path: return "Polygon";
        case doc::Shape::Rectangle:
        case doc::Shape::Group: break;
    }
    return "Rectangle";
}

std::string_view corner_option(geom::corners::CornerShape shape) {
    using S = geom::corners::CornerShape;
    // With no default label, a compiler can warn when a new enumerator is not handled. The break
    // leads to the fallback return, which also catches values outside the enum. The other switches
    // on enums here follow the same pattern.
    switch (shape) {
        case S::rounded: return "RoundedCorner";
        case S::inverseRounded: return "InverseRoundedCorner";
        case S::inset: return "InsetCorner";
        case S::bevel: return "BevelCorner";
        case S::fancy: return "FancyCorner";
        case S::none: break;
    }
    return "None";
}

std::string_view wrap_side(doc::WrapSide side) {
    using S = doc::WrapSide;
    switch (side) {
        case S::RightSide: return "RightSide";
        case S::LeftSide: return "LeftSide";
        case S::TowardsSpine: return "SideTowardsSpine";
        case S::AwayFromSpine: return "SideAwayFromSpine";
        case S::LargestArea: return "LargestArea";
        case S::BothSides: break;
    }
    return "BothSides";
}

std::string_view wrap_mode(doc::WrapMode mode) {
    using M = doc::WrapMode;
    switch (mode) {
        case M::BoundingBox: return "BoundingBoxTextWrap";
        case M::Contour: return "Contour";
        case M::JumpObject: return "JumpObjectTextWrap";
        case M::JumpToNextColumn: return "NextColumnTextWrap";
        case M::None: break;
    }
    return "None";
}

std::string_view fitting_on_empty(doc::Fitting fit) {
    using F = doc::Fitting;
    switch (fit) {
        case F::FillProportionally: return "FillProportionally";
        case F::FitProportionally: return "Proportionally";
        case F::FitContentToFrame: return "ContentToFrame";
        case F::CenterContent: return "CenterContent";
        case F::None: break;
    }
    return "None";
}

std::string_view fitting_alignment(std::uint8_t align) {
    static constexpr std::string_view NAMES[] = {
        "TopLeftAnchor",     "TopCenterAnchor",  "TopRightAnchor",     "LeftCenterAnchor",  "CenterAnchor",
        "RightCenterAnchor", "BottomLeftAnchor", "BottomCenterAnchor", "BottomRightAnchor",
    };
    // The table runs row by row, three anchors to a row: 0 is top left, 4 the centre, 8 bottom
    // right. Values above 8 are clamped to 8, so the index stays inside the table.
    return NAMES[std::min<std::size_t>(align, 8)];
}

std::string_view path_alignment(doc::PathAlign align) {
    switch (align) {
        case doc::PathAlign::Ascender: return "AscenderAlignment";
        case doc::PathAlign::Descender: return "DescenderAlignment";
        case doc::PathAlign::Center: return "CenterAlignment";
        case doc::PathAlign::Baseline: break;
    }
    return "BaselineAlignment";
}

// The incoming handle is written as LeftDirection and the outgoing one as RightDirection; swapping
// them would bend each curve the wrong way. A subpath without anchors still gives an empty point
// array, so item_el first asks has_anchor whether there is anything to draw.
El path_geometry(const geom::PathData& path) {
    El geometry("PathGeometry");
    for (const auto& sub : path.subpaths) {
        El type("GeometryPathType");
        type.set("PathOpen", bool_s(!sub.closed));
        El points("PathPointArray");
        for (const geom::Anchor& a : sub.anchors) {
            El p("PathPointType");
            p.set("Anchor", names::pt(a.point.x, a.point.y));
            p.set("LeftDirection", names::pt(a.handle_in.x, a.handle_in.y));
            p.set("RightDirection", names::pt(a.handle_out.x, a.handle_out.y));
            points.children.emplace_back(std::move(p));
        }
        type.children.emplace_back(std::move(points));
        geometry.children.emplace_back(std::move(type));
    }
    return geometry;
}

bool has_anchor(const geom::PathData& path) {
    return std::any_of(path.subpaths.begin(), path.subpaths.end(), [](const auto& s) { return !s.anchors.empty(); });
}

// A shape with size 0 does not count as a corner, and neither does a NaN size, since the
// comparison is then false.
bool corner_on(const geom::corners::Corner& c) { return c.shape != geom::corners::CornerShape::none && c.size > 0; }

}  // namespace

El margin_el(const doc::Page& page) {
    const auto& m = page.margins;
    // Margins wider than the page give 0 rather than a negative width. A page 600 wide with 50
    // inside and 50 outside leaves w = 500.
    const double w = std::max(page.width - m.inside - m.outside, 0.0);
    const double h = std::max(page.height - m.top - m.bottom, 0.0);
    El e("MarginPreference");
    e.set("ColumnCount", std::max<std::uint32_t>(page.columns.count, 1));
    e.set("ColumnGutter", names::num(page.columns.gutter));
    e.set("Top", names::num(m.top));
    e.set("Bottom", names::num(m.bottom));
    e.set("Left", names::num(m.inside));
    e.set("Right", names::num(m.outside));
    e.set("ColumnDirection", "Horizontal");
    std::string positions;
    // The rectangle starts at 0, not at the inside margin, so the column positions are measured
    // from the margin's edge. Each column adds its left and right edge to one flat list.
    for (const geom::Rect& r :
         doc::page::column_rects(geom::Rect(0, 0, w, h), page.columns.count, page.columns.gutter)) {
        if (!positions.empty()) positions += ' ';
        positions += names::pt(r.x0, r.x1);
    }
    e.set("ColumnsPositions", positions);
    return e;
}

// The element is named "Spread" for parent spreads too; Ex::build renames it afterwards. The
// first_page argument is the document-wide index of the first page and matters only when parent is
// false.
El Ex::spread_common(const doc::Spread& spread, bool parent, std::uint64_t first_page) {
    double height = 0, min_x = 0, max_r = 0;
    bool any_h = false, any_x = false, any_r = false;
    for (const doc::Page& p : spread.pages) {
        // The flags let the first usable value replace the initial 0. Without them, pages that all
        // start at x = 100 would still give min_x = 0. NaN measures are passed over, so one bad
        // page does not spoil the result for the rest.
        if (!std::isnan(p.height)) height = any_h ? std::max(height, p.height) : p.height, any_h = true;
        if (!std::isnan(p.x)) min_x = any_x ? std::min(min_x, p.x) : p.x, any_x = true;
        if (const double r = p.x + p.width; !std::isnan(r)) max_r = any_r ? std::max(max_r, r) : r, any_r = true;
    }
    double spine = (min_x + max_r) / 2;
    // With facing pages the spine is the left edge of the first right-hand page, or failing that
    // the right edge of the last left-hand page. A left page at x = 0 and a right page at x = 600,
    // both 600 wide, give 600, where a lone left page also gives 600. Otherwise the middle of the
    // pages' extent stands.
    if (doc->settings->facingPages && !spread.pages.empty()) {
        const auto& pages = spread.pages;
        const auto right =
            std::find_if(pages.begin(), pages.end(), [](const doc::Page& p) { return p.side == doc::PageSide::Right; });
        const auto left = std::find_if(pages.rbegin(), pages.rend(),
                                       [](const doc::Page& p) { return p.side == doc::PageSide::Left; });
        if (right != pages.end()) spine = right->x;
        else if (left != pages.rend()) spine = left->x + left->width;
    }
    // The vertical origin is the middle of the tallest page: a height of 800 gives dy = -400. All
    // pages share this shift, so their top edges line up.
    const double dy = -height / 2;

    El e("Spread");
    e.set("Self", uid(spread.id.value));
    const bool named = parent && spread.parent;
    if (named) {
        e.set("Name", spread.parent->prefix + "-" + spread.parent->name);
        e.set("NamePrefix", spread.parent->prefix);
        e.set("BaseName", spread.parent->name);
    }
    // The attribute belongs to the spread, so a single page that hides its parent items turns it
    // off for the whole spread. A spread without pages gives true.
    const bool show =
        std::all_of(spread.pages.begin(), spread.pages.end(), [](const doc::Page& p) { return p.showParentItems; });
    e.set("ShowMasterItems", bool_s(show));
    e.set("PageCount", spread.pages.size());
    if (!parent) {
        // The binding sits after the left-hand pages: a left and right pair gives 1, a single
        // right-hand page gives 0.
        const auto lefts = std::count_if(spread.pages.begin(), spread.pages.end(),
                                         [](const doc::Page& p) { return p.side == doc::PageSide::Left; });
        e.set("BindingLocation", static_cast<std::size_t>(lefts));
        e.set("AllowPageShuffle", bool_s(spread.allowShuffle));
    }
    e.set("ItemTransform", "1 0 0 1 0 0");

    std::uint64_t index = first_page;
    for (const doc::Page& p : spread.pages) {
        El page("Page");
        page.set("Self", uid(p.id.value));
        if (parent) {
            page.set("Name", spread.parent ? spread.parent->prefix : std::string());
            // A page of a parent spread refers to the parent that its spread is based on, while an
            // ordinary page names the parent applied to the page itself.
            page.set("AppliedMaster", spread.parent ? uid_of(spread.parent->basedOn) : std::string("n"));
        } else {
            page.set("Name", doc->page_name(index));
            page.set("AppliedMaster", uid_of(p.parent));
        }
        ++index;
        page.set("OverrideList", "");
        // The order is top, left, bottom, right, hence the height before the width.
        page.set("GeometricBounds", "0 0 " + names::pt(p.height, p.width));
        // With the spine at 600, a page at x = 600 moves to 0 and one at x = 0 moves to -600.
        page.set("ItemTransform", "1 0 0 1 " + names::pt(p.x - spine, dy));
        page.children.emplace_back(margin_el(p));
        e.children.emplace_back(std::move(page));
    }
    for (const auto& item : spread.items) {
        if (!item) continue;
        // The shift is applied to a copy, because the document is shared and const. Elements 4 and
        // 5 hold the translation, and they get the same offsets as the pages; changing one side
        // alone would move items off their pages.
        geom::Affine xf = item->xf;
        xf.m[4] -= spine;
        xf.m[5] += dy;
        e.children.emplace_back(item_el(*item, xf));
    }
    return e;
}

// The transform is a separate argument because it differs by caller: spread_common passes one
// shifted to the spine, while a group passes on its member's own.
El Ex::item_el(const doc::Item& item, const geom::Affine& xf) {
    const std::string_view name = element_name(item);
    const auto* text = std::get_if<doc::TextFrame>(&item.content.value);
    const auto* graphic = std::get_if<doc::Graphic>(&item.content.value);
    const auto* group = std::get_if<doc::Content::Group>(&item.content.value);
    const std::string self = uid(item.id.value);

    El e{std::string(name)};
    e.set("Self", self);
    // The name is "TextFrame" only when the content is a text frame, so text is not null here.
    if (name == "TextFrame") {
        e.set("ParentStory", uid(text->story.value));
        const auto thread = threads.find(item.id);
        // A frame that is not in the thread table is written as unlinked on both ends.
        e.set("PreviousTextFrame", thread != threads.end() ? uid_of(thread->second.previous) : std::string("n"));
        e.set("NextTextFrame", thread != threads.end() ? uid_of(thread->second.next) : std::string("n"));
    }
    if (name != "Group") e.set("ContentType", text ? "TextType" : graphic ? "GraphicType" : "Unassigned");
    e.set("Name", item.name.empty() ? std::string("$ID/") : item.name);
    e.set("ItemLayer", uid(item.layer.value));
    e.set("Visible", bool_s(!item.hidden));
    e.set("Locked", bool_s(item.locked));
    e.set("Nonprinting", bool_s(item.nonprinting));
    e.set("AppliedObjectStyle", names::style_self("ObjectStyle", names::OBJECT_STYLES,
                                                  item.objectStyle.empty() ? "[None]" : item.objectStyle));
    e.set("ItemTransform", affine_s(xf));
    const doc::Fill& fill = item.fill;
    e.set("FillColor", sw(fill.swatch));
    // Tints and opacities are held as fractions and written as percentages: 0.5 becomes 50.
    e.set("FillTint", names::num(static_cast<double>(fill.tint) * 100));
    e.set("OverprintFill", bool_s(fill.overprint));
    if (fill.gradientVector) {
        const auto [x1, y1, x2, y2] = *fill.gradientVector;
        e.set("GradientFillStart", names::pt(x1, y1));
        e.set("GradientFillLength", names::num(std::hypot(x2 - x1, y2 - y1)));
        // The vertical difference is negated because y grows downwards while the angle is counted
        // anticlockwise. A vector from (0, 0) to (10, -10) gives a length of about 14.14 and an
        // angle of 45 degrees.
        e.set("GradientFillAngle", names::num(std::atan2(-(y2 - y1), x2 - x1) * 57.29577951308232));
    } else if (fill.gradientAngle) {
        e.set("GradientFillAngle", names::num(*fill.gradientAngle));
    }
    stroke_attrs(e, item.stroke);
    const auto& corners = item.corners.corners;
    // One active corner is enough for all four to be written, each with its own shape and size.
    if (std::any_of(corners.begin(), corners.end(), corner_on)) {
        // This local variable has the same name as the names namespace. The calls to names::num
        // below still work, because lookup before "::" ignores variables.
        const auto names = corner_names(item.path);
        for (std::size_t i = 0; i < 4; ++i) {
            e.set(std::string(names[i]) + "CornerOption", corner_option(corners[i].shape));
            e.set(std::string(names[i]) + "CornerRadius", names::num(corners[i].size));
        }
    }

    std::vector<Node> props;
    // A group gets no geometry of its own, even if its path has anchors.
    if (name != "Group" && has_anchor(item.path)) props.emplace_back(path_geometry(item.path));
    e = with_props(std::move(e), std::move(props));

    if (text && text->options.path) {
        const doc::PathType& on_path = *text->options.path;
        El tp("TextPath");
        // The suffix keeps this identifier apart from that of the enclosing item, which already
        // uses self.
        tp.set("Self", self + "tp");
        tp.set("ParentStory", uid(text->story.value));
        tp.set("PreviousTextFrame", "n");
        tp.set("NextTextFrame", "n");
        tp.set("PathEffect", "RainbowPathEffect");
        tp.set("PathAlignment", "CenterPathAlignment");
        tp.set("TextAlignment", path_alignment(on_path.align));
        tp.set("FlipPathEffect", on_path.flip ? "Flipped" : "NotFlipped");
        tp.set("StartBracket", names::num(on_path.start));
        // The end bracket is the length of the whole path, so the text may run to its end whatever
        // the start bracket is.
        tp.set("EndBracket", names::num(geom::PathWarp(item.path.to_bezpath(), false).length()));
        e.children.emplace_back(std::move(tp));
    }

    const doc::DropShadow& shadow = item.effects.dropShadow;
    // The setting is left out when the item is opaque, blends normally and has neither shadow nor
    // feather.
    if (item.opacity < 1 || item.blend != color::BlendMode::Normal || shadow.on || item.effects.feather > 0) {
        El ts("TransparencySetting");
        El blending("BlendingSetting");
        blending.set("BlendMode", color::to_string(item.blend));
        blending.set("Opacity", names::num(static_cast<double>(item.opacity) * 100));
        ts.children.emplace_back(std::move(blending));
        if (shadow.on) {
            // The angle is in degrees and points towards the light, so the shadow falls on the
            // opposite side. With distance 10 and angle 135, both offsets come out near 7.07, to
            // the right and down. A shadow that follows the global light ignores its own angle.
            const double angle = (shadow.globalLight ? doc->settings->globalLight : shadow.angle) * 0.017453292519943295;
            El ds("DropShadowSetting");
            ds.set("Mode", "Drop");
            ds.set("XOffset", names::num(-shadow.distance * std::cos(angle)));
            ds.set("YOffset", names::num(shadow.distance * std::sin(angle)));
            ds.set("Size", names::num(shadow.size));
            ds.set("Spread", names::num(shadow.spread));
            ds.set("Opacity", names::num(static_cast<double>(shadow.opacity) * 100));
            ds.set("EffectColor", sw(shadow.color));
            ts.children.emplace_back(std::move(ds));
        }
        if (item.effects.feather > 0) {
            El feather("FeatherSetting");
            feather.set("Mode", "Standard");
            feather.set("Width", names::num(item.effects.feather));
            ts.children.emplace_back(std::move(feather));
        }
        e.children.emplace_back(std::move(ts));
    }

    if (text) {
        e.children.emplace_back(text_frame_pref(text->options));
        if (const auto& grid = text->options.baselineGrid) {
            El g("BaselineFrameGridOption");
            g.set("UseCustomBaselineFrameGrid", "true");
            g.set("StartingOffsetForBaselineFrameGrid", names::num((*grid)[0]));
            g.set("BaselineFrameGridIncrement", names::num((*grid)[1]));
            e.children.emplace_back(std::move(g));
        }
    }

    El wrap("TextWrapPreference");
    wrap.set("Inverse", bool_s(item.wrap.invert));
    wrap.set("ApplyToMasterPageOnly", "false");
    wrap.set("TextWrapSide", wrap_side(item.wrap.side));
    wrap.set("TextWrapMode", wrap_mode(item.wrap.mode));
    El offset("TextWrapOffset");
    // The offsets are stored as top, left, bottom, right, the same order as the crop values below.
    // The bleed and slug arrays in the document settings are ordered differently.
    offset.set("Top", names::num(item.wrap.offsets[0]));
    offset.set("Left", names::num(item.wrap.offsets[1]));
    offset.set("Bottom", names::num(item.wrap.offsets[2]));
    offset.set("Right", names::num(item.wrap.offsets[3]));
    e.children.emplace_back(with_props(std::move(wrap), {Node(std::move(offset))}));

    if (graphic) {
        const auto& crop = graphic->crop;
        const bool no_crop = std::all_of(crop.begin(), crop.end(), [](double c) { return c == 0; });
        // The element is omitted only if there is no automatic fitting, the alignment is 4 (the
        // centre) and all four crops are 0.
        if (!(graphic->autoFit == doc::Fitting::None && graphic->fitAlign == 4 && no_crop)) {
            El fit("FrameFittingOption");
            fit.set("AutoFit", bool_s(graphic->autoFit != doc::Fitting::None));
            fit.set("TopCrop", names::num(crop[0]));
            fit.set("LeftCrop", names::num(crop[1]));
            fit.set("BottomCrop", names::num(crop[2]));
            fit.set("RightCrop", names::num(crop[3]));
            fit.set("FittingOnEmptyFrame", fitting_on_empty(graphic->autoFit));
            fit.set("FittingAlignment", fitting_alignment(graphic->fitAlign));
            e.children.emplace_back(std::move(fit));
        }
        // If the asset is not found or its pointer is null, the frame is still written, just
        // without an image inside.
        if (const auto asset = doc->assets.find(graphic->asset); asset != doc->assets.end() && asset->second)
            e.children.emplace_back(image_el(*asset->second, *graphic));
    }
    // Members nest inside the group's element, so their transforms are passed on without the
    // spread's shift; the group already carries it. Null members are skipped.
    if (group)
        for (const auto& member : group->items)
            if (member) e.children.emplace_back(item_el(*member, member->xf));
    return e;
}

}  // namespace brivane::idml::export_
