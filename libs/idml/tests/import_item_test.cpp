/*
 * Turns single page item elements into `doc::Item` values and checks shape, path, placement,
 * styling and content, and ends with the exporter's naming of corners. `with_layers` prepares an
 * importer and `import_one` parses one element and hands it to `item`. The importer keeps what an
 * item leaves behind, such as ids, stories, frame links, assets and the count of flattened groups,
 * so calls on the same importer build on each other. Items, orphan stories and assets draw on one
 * run of ids, which is why several checks expect an id one above another.
 */
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "idml/corners.h"
#include "idml/import.h"
#include "pkg/warning.h"
#include "idml/tests/import_helpers.h"

namespace import_item_test {

using namespace brivane;
using namespace brivane::idml::import_;
using import_helpers::element;

// An importer with two layers, the first the default.
Importer with_layers() {
    Importer im = Importer::new_({});
    // Layers take their ids from the same counter as the items, so the first item read afterwards
    // gets 3. Adding a layer here would shift that number.
    for (const char* self : {"Layer/A", "Layer/B"}) {
        doc::Layer l;
        l.id = doc::LayerId{im.take_id()};
        l.name = self;
        // An item's ItemLayer attribute is looked up by this key; a key that is not found leads to
        // the first layer in the list.
        im.layer_ids[self] = l.id;
        im.layers.push_back(l);
    }
    return im;
}

// Takes the importer by reference so that ids, links and assets carry over to the next call. If
// nothing was imported, the failure is recorded and an empty item returned, which lets the caller
// go on without reading an empty optional.
doc::Item import_one(Importer& im, std::string_view text, const geom::Affine& outer = {}) {
    auto item = im.item(element(text), outer);
    EXPECT_TRUE(item) << text;
    return item ? *item : doc::Item{};
}

// A closed rectangle path from (0, 0) to (w, h), starting at the top left.
std::string rect_geometry(double w, double h) {
    // Writes just the anchor, so both handles fall on it and the sides are straight.
    const auto pt = [](double x, double y) {
        return "<PathPointType Anchor=\"" + std::to_string(x) + " " + std::to_string(y) + "\"/>";
    };
    return "<Properties><PathGeometry><GeometryPathType><PathPointArray>" + pt(0, 0) + pt(w, 0) + pt(w, h) + pt(0, h) +
           "</PathPointArray></GeometryPathType></PathGeometry></Properties>";
}

TEST(ImportItem, KindsPathsAndPlacement) {
    Importer im = with_layers();
    // Elements that are not page items give an empty result and no error.
    EXPECT_FALSE(im.item(element("<Button/>"), {}));
    EXPECT_FALSE(im.item(element("<Page/>"), {}));

    const doc::Item r = import_one(im, R"(<Rectangle Self="r1" ItemLayer="Layer/B"><Properties><PathGeometry>
        <GeometryPathType PathOpen="true"><PathPointArray>
          <PathPointType Anchor="0 0" LeftDirection="0 0" RightDirection="5 0"/>
          <PathPointType Anchor="7"/>
          <PathPointType Anchor="10 10" LeftDirection="x"/>
        </PathPointArray></GeometryPathType>
        <GeometryPathType><PathPointArray><PathPointType Anchor="1"/></PathPointArray></GeometryPathType>
        <GeometryPathType PathOpen="false"><PathPointArray><PathPointType Anchor="3 4"/></PathPointArray></GeometryPathType>
        </PathGeometry></Properties></Rectangle>)");
    EXPECT_EQ(r.id, doc::ItemId{3});
    EXPECT_EQ(im.item_ids.at("r1"), r.id);
    EXPECT_EQ(r.layer, im.layers[1].id);
    // Three outlines go in and two come out: the middle one loses its only point, whose anchor has
    // a single number, and is dropped as empty. The first loses its point "7" for the same reason
    // and keeps two.
    ASSERT_EQ(r.path.subpaths.size(), 2u);
    EXPECT_FALSE(r.path.subpaths[0].closed);
    ASSERT_EQ(r.path.subpaths[0].anchors.size(), 2u);
    EXPECT_EQ(r.path.subpaths[0].anchors[0].handle_out, (geom::Point{5, 0}));
    // The left direction "x" cannot be read, so the handle falls back to the anchor itself.
    EXPECT_EQ(r.path.subpaths[0].anchors[1].handle_in, (geom::Point{10, 10}));
    EXPECT_TRUE(r.path.subpaths[1].closed);
    EXPECT_EQ(r.objectStyle, "[None]");

    // The outer transform is applied on top of the group's own: a shift of 100, 0 and one of 10,
    // 20 make 110, 20.
    const doc::Item g = import_one(im, R"(<Group ItemTransform="1 0 0 1 10 20" ItemLayer="Layer/B">
        <Oval ItemTransform="2 0 0 2 1 1"/><Page/><Polygon ItemLayer="Layer/Nowhere"/></Group>)",
                                   geom::Affine(1, 0, 0, 1, 100, 0));
    EXPECT_EQ(g.shape, doc::Shape::Group);
    EXPECT_EQ(g.xf, geom::Affine(1, 0, 0, 1, 110, 20));
    ASSERT_TRUE(g.content.group());
    const auto& members = g.content.group()->items;
    // The page inside the group is skipped and uses up no place among the members.
    ASSERT_EQ(members.size(), 2u);
    // Members stay relative to their group; multiplying the outer transform in here as well would
    // move them twice.
    EXPECT_EQ(members[0]->xf, geom::Affine(2, 0, 0, 2, 1, 1));
    // The group takes its id before its members are read.
    EXPECT_EQ(members[0]->id.value, g.id.value + 1);
    EXPECT_EQ(members[0]->layer, im.layers[0].id);  // not the group's layer
    EXPECT_EQ(members[1]->layer, im.layers[0].id);
    EXPECT_EQ(g.fill, doc::Fill::none());

    // A group without members is still an item, without group content.
    for (const char* text : {"<Group><Page/></Group>", "<Group><Properties/><TextWrapPreference/></Group>"}) {
        const doc::Item empty = import_one(im, text);
        EXPECT_EQ(empty.shape, doc::Shape::Group);
        EXPECT_FALSE(empty.content.group()) << text;
    }
}

TEST(ImportItem, NamesFlagsFillsAndStrokes) {
    Importer im = with_layers();
    // Object styles are not imported here, so the one entry the table refers to is put in by hand.
    im.object_style_names["ObjectStyle/Known"] = "Known Style";
    const struct {
        const char* attrs;
        // A plain function pointer is enough because the lambdas capture nothing. A failed
        // `ASSERT` inside one leaves just that lambda, and the loop goes on with the next row.
        void (*check)(const doc::Item&);
    } cases[] = {
        {R"(Name="$ID/")", [](const doc::Item& i) { EXPECT_EQ(i.name, ""); }},
        {R"(Name="$ID/Frame")", [](const doc::Item& i) { EXPECT_EQ(i.name, "$ID/Frame"); }},
        {R"(Locked="true" Visible="false" Nonprinting="True")",
         [](const doc::Item& i) {
             EXPECT_TRUE(i.locked);
             EXPECT_TRUE(i.hidden);
             // Just the lower-case "true" counts as true, so "True" leaves the flag off.
             EXPECT_FALSE(i.nonprinting);
         }},
        {R"(AppliedObjectStyle="ObjectStyle/Known")",
         [](const doc::Item& i) { EXPECT_EQ(i.objectStyle, "Known Style"); }},
        {R"(AppliedObjectStyle="ObjectStyle/$ID/[Normal Graphics Frame]")",
         [](const doc::Item& i) { EXPECT_EQ(i.objectStyle, "[Basic Graphics Frame]"); }},
        {R"(FillColor="Color/Black" FillTint="-1")",
         [](const doc::Item& i) {
             EXPECT_EQ(i.fill.swatch, "[Black]");
             // A negative tint means none was set and gives the full 1.0; it is not limited to 0.
             EXPECT_EQ(i.fill.tint, 1.0f);
         }},
        {R"(FillTint="50")", [](const doc::Item& i) { EXPECT_EQ(i.fill.tint, 0.5f); }},
        {R"(FillTint="x")", [](const doc::Item& i) { EXPECT_EQ(i.fill.tint, doc::Fill::default_().tint); }},
        {R"(GradientFillAngle="0" GradientFillStart="10 20" GradientFillLength="0")",
         [](const doc::Item& i) {
             // An angle of 0 and a length of 0 are both treated as not set, even though a start
             // point is given.
             EXPECT_FALSE(i.fill.gradientAngle);
             EXPECT_FALSE(i.fill.gradientVector);
         }},
        {R"(GradientFillAngle="90" GradientFillStart="10 20" GradientFillLength="100")",
         [](const doc::Item& i) {
             EXPECT_EQ(i.fill.gradientAngle, 90.0);
             ASSERT_TRUE(i.fill.gradientVector);
             const auto& v = *i.fill.gradientVector;
             EXPECT_EQ(v[0], 10);
             EXPECT_EQ(v[1], 20);
             // The vector holds start and end point. At 90 degrees and length 100 the end is 10 +
             // 100 * cos 90, 20 - 100 * sin 90, or 10, -80: angles turn upwards while y grows
             // downwards. The comparison has a tolerance because the cosine of 90 degrees does not
             // come out as exactly 0 in floating point.
             EXPECT_NEAR(v[2], 10, 1e-9);
             EXPECT_NEAR(v[3], -80, 1e-9);
         }},
        {R"(StrokeWeight="0" StrokeColor="Color/Black")",
         [](const doc::Item& i) {
             // A stroke of zero weight is expressed by the swatch "[None]", and the weight stays
             // at 1 instead of becoming 0.
             EXPECT_EQ(i.stroke.swatch, "[None]");
             EXPECT_EQ(i.stroke.weight, 1.0);
         }},
        {R"(StrokeWeight="2" StrokeColor="Color/Black")",
         [](const doc::Item& i) {
             EXPECT_EQ(i.stroke.swatch, "[Black]");
             EXPECT_EQ(i.stroke.weight, 2.0);
         }},
    };
    for (const auto& c : cases) {
        const doc::Item item = import_one(im, std::string("<Rectangle ") + c.attrs + "/>");
        // Names the row in the failure message, since the checks themselves run inside the
        // lambdas.
        SCOPED_TRACE(c.attrs);
        c.check(item);
    }
}

TEST(ImportItem, CornersTransparencyAndWrap) {
    Importer im = with_layers();
    const doc::Item rounded = import_one(
        im,
        "<Rectangle TopLeftCornerOption=\"RoundedCorner\" TopLeftCornerRadius=\"6\" CornerOption=\"BevelCorner\" "
        "CornerRadius=\"3\">" +
            rect_geometry(100, 50) + "</Rectangle>");
    EXPECT_EQ(rounded.corners.corners[0], (geom::corners::Corner{geom::corners::CornerShape::rounded, 6}));
    // Once one corner has an option of its own, the general CornerOption is ignored, so the other
    // three are plain and not bevelled.
    for (std::size_t k = 1; k < 4; ++k) EXPECT_EQ(rounded.corners.corners[k].shape, geom::corners::CornerShape::none);

    // A radius of 0 gives the default corners, whatever shape is named.
    const doc::Item flat = import_one(im, R"(<Rectangle CornerOption="RoundedCorner" CornerRadius="0"/>)");
    EXPECT_EQ(flat.corners, geom::corners::CornerOptions{});
    // With no option for a single corner, the general shape and radius go to all four.
    const doc::Item generic = import_one(im, R"(<Rectangle CornerOption="InsetCorner" CornerRadius="4"/>)");
    for (const auto& c : generic.corners.corners)
        EXPECT_EQ(c, (geom::corners::Corner{geom::corners::CornerShape::inset, 4}));

    const doc::Item t = import_one(im, R"(<Oval><TransparencySetting>
        <BlendingSetting BlendMode="Multiply" Opacity="150"/>
        <DropShadowSetting Mode="Drop"/><FeatherSetting Mode="Standard"/></TransparencySetting>
        <TextWrapPreference TextWrapMode="Contour" Inverse="true" TextWrapSide="LargestArea">
          <Properties><TextWrapOffset Top="1" Left="2" Bottom="3"/></Properties></TextWrapPreference></Oval>)");
    EXPECT_EQ(t.blend, color::BlendMode::Multiply);
    // An opacity of 150 percent is limited to 1.
    EXPECT_EQ(t.opacity, 1.0f);
    EXPECT_TRUE(t.effects.dropShadow.on);
    // The shadow and feather elements give nothing but a mode, so these numbers are the defaults
    // filled in for missing attributes.
    EXPECT_NEAR(t.effects.dropShadow.distance, 7.0004, 1e-4);
    EXPECT_EQ(t.effects.dropShadow.angle, 135.0);
    EXPECT_EQ(t.effects.dropShadow.opacity, 0.75f);
    EXPECT_EQ(t.effects.feather, 9.0);
    // The offsets are in the order top, left, bottom, right; the missing right one becomes 0.
    EXPECT_EQ(t.wrap, (doc::TextWrap{doc::WrapMode::Contour, {1, 2, 3, 0}, true, doc::WrapSide::LargestArea}));

    const doc::Item plain = import_one(im, R"(<Oval><TransparencySetting><BlendingSetting BlendMode="Shimmer"/>
        <DropShadowSetting Mode="None" XOffset="3"/></TransparencySetting></Oval>)");
    // An unknown blend mode falls back to normal. A shadow with mode None stays off even though it
    // has an offset.
    EXPECT_EQ(plain.blend, color::BlendMode::Normal);
    EXPECT_FALSE(plain.effects.dropShadow.on);
    EXPECT_EQ(plain.wrap, doc::TextWrap{});

    const doc::Item shadow = import_one(im, R"(<Oval><TransparencySetting>
        <DropShadowSetting Mode="Drop" XOffset="-3" YOffset="-4" Opacity="50" EffectColor="Color/Paper"/>
        </TransparencySetting></Oval>)");
    // Offsets of -3 and -4 are the sides of a 3-4-5 triangle, so the distance is exactly 5.
    EXPECT_EQ(shadow.effects.dropShadow.distance, 5.0);
    // The x offset enters with its sign turned: atan2(-4, 3) is about -53.13 degrees, and adding
    // 360 brings it to 306.87, since a negative result is moved up by a full turn.
    EXPECT_NEAR(shadow.effects.dropShadow.angle, std::atan2(-4.0, 3.0) * 180 / std::numbers::pi + 360, 1e-9);
    EXPECT_EQ(shadow.effects.dropShadow.color, "[Paper]");
    EXPECT_EQ(shadow.effects.dropShadow.opacity, 0.5f);
}

TEST(ImportItem, TextFramesAndGraphics) {
    Importer im = with_layers();
    im.story_ids["Story/s1"] = doc::StoryId{500};
    const doc::Item orphan = import_one(im, "<TextFrame Self=\"t1\"/>");
    const auto* frame = orphan.content.text();
    ASSERT_TRUE(frame);
    // A frame without a parent story gets a new one, which takes the id right after the frame's.
    EXPECT_EQ(frame->story.value, orphan.id.value + 1);
    // The invented key contains the story's id, so two such frames cannot share an entry.
    EXPECT_EQ(im.story_ids.at("#orphan" + std::to_string(frame->story.value)), frame->story);
    EXPECT_TRUE(im.stories.contains(frame->story));
    ASSERT_EQ(im.frame_links.size(), 1u);
    // Links keep the ids as text, with "n" for none. They can therefore name a frame that has not
    // been read, such as t9 below.
    EXPECT_EQ(im.frame_links[0], (FrameLink{orphan.id, "n", "n", "n"}));
    EXPECT_EQ(frame->options, doc::TextFrameOptions::default_());

    const doc::Item known = import_one(im, R"(<TextFrame ParentStory="Story/s1" NextTextFrame="t9">
        <TextFramePreference TextColumnCount="2"/>
        <BaselineFrameGridOption UseCustomBaselineFrameGrid="true" BaselineFrameGridIncrement="14"/></TextFrame>)");
    ASSERT_TRUE(known.content.text());
    EXPECT_EQ(known.content.text()->story, doc::StoryId{500});
    EXPECT_EQ(known.content.text()->options.columns, 2u);
    // Just the increment is given, so the start of the grid becomes 0.
    EXPECT_EQ(known.content.text()->options.baselineGrid, (std::array<double, 2>{0, 14}));
    EXPECT_EQ(im.frame_links.back(), (FrameLink{known.id, "Story/s1", "n", "t9"}));

    const doc::Item on_path = import_one(im, R"(<GraphicLine><TextPath ParentStory="Story/s1" StartBracket="-2"
        FlipPathEffect="Flipped" TextAlignment="CenterAlignment"/></GraphicLine>)");
    ASSERT_TRUE(on_path.content.text());
    // Text on a path makes the line a text item. The negative start bracket is raised to 0.
    EXPECT_EQ(on_path.content.text()->options.path, (doc::PathType{0, true, doc::PathAlign::Center}));

    const std::size_t assets = im.assets.size();
    // The image decides the content even though another shape stands before it, and its asset
    // takes the id after the frame's. The count is compared with the one taken just before, so
    // earlier items do not matter.
    const doc::Item framed = import_one(im, "<Rectangle><Oval/><Image/></Rectangle>");
    ASSERT_TRUE(framed.content.graphic());
    EXPECT_EQ(framed.content.graphic()->asset.value, framed.id.value + 1);
    EXPECT_EQ(im.assets.size(), assets + 1);

    // Without an image, nested items become group content while the outer item keeps its own
    // shape.
    const doc::Item nested = import_one(im, "<Polygon><Oval/><TextFrame/></Polygon>");
    ASSERT_TRUE(nested.content.group());
    EXPECT_EQ(nested.content.group()->items.size(), 2u);
    EXPECT_EQ(nested.shape, doc::Shape::Polygon);
}

// Groups nest no deeper than the model keeps readable; what lies deeper is kept all the same:
// the groups past the limit give up their members, in order and where they stood, to the
// deepest group kept, and the warnings say how many groups were flattened.
TEST(ImportItem, DeepGroupsAreFlattenedKeepingEveryFrame) {
    for (const int levels : {41, 70, 120}) {
        SCOPED_TRACE(levels);
        // Each group moves its contents one point right and holds one frame, one point lower at
        // each level, before the group inside it.
        std::string text;
        // Frame i lies inside i + 1 groups that each shift by 1, so it belongs at x = i + 1 and y
        // = i.
        for (int i = 0; i < levels; ++i)
            text += "<Group ItemTransform=\"1 0 0 1 1 0\"><Rectangle Self=\"r" + std::to_string(i) +
                    "\" ItemTransform=\"1 0 0 1 0 " + std::to_string(i) + "\">" + rect_geometry(5, 5) + "</Rectangle>";
        for (int i = 0; i < levels; ++i) text += "</Group>";
        Importer im = with_layers();
        const doc::Item g = import_one(im, text);
        EXPECT_LE(g.group_depth(), doc::MAX_NESTING);
        // Every frame, in order, at its place on the page.
        std::vector<geom::Point> corners;
        // A lambda cannot call itself by name, so it is passed in as `self`. The return type is
        // written out because it could not be deduced while the body is already calling it.
        const auto walk = [&](const doc::Item& item, const geom::Affine& outer, auto& self) -> void {
            // The parent's transform goes on the left, so the item's own is applied first. A
            // flattened group must pass its shift on to its members, or the frames below it would
            // come out too far left here.
            const geom::Affine xf = outer * item.xf;
            if (const auto* members = item.content.group()) {
                for (const auto& m : members->items) self(*m, xf, self);
            } else {
                corners.push_back(xf.apply({0, 0}));
            }
        };
        walk(g, geom::Affine{}, walk);
        // Stops on a wrong count, because the loop below indexes the vector up to `levels`.
        ASSERT_EQ(corners.size(), static_cast<std::size_t>(levels));
        for (int i = 0; i < levels; ++i) {
            EXPECT_EQ(corners[i].x, i + 1.0) << i;
            EXPECT_EQ(corners[i].y, double(i)) << i;
        }
        // With the limit of 40 named in the warning, 41 levels flatten 1 group, 70 flatten 30 and
        // 120 flatten 80.
        const std::size_t flattened = levels > int(doc::MAX_NESTING) ? levels - doc::MAX_NESTING : 0;
        EXPECT_EQ(im.flattened_groups, flattened);
        const std::vector<pkg::Warning> said = im.warnings();
        // One warning covers the whole import and carries the count, however many groups were
        // flattened.
        ASSERT_EQ(said.size(), flattened ? 1u : 0u);
        if (flattened) {
            EXPECT_EQ(said[0].text(), fmt::format("{} groups nested deeper than 40 levels were flattened into the group "
                                                  "above them",
                                                  flattened));
        }
    }
}

// Corner names come from where each point of the path lies, so a rectangle may start at any
// corner.
TEST(ImportItem, CornerNames) {
    using Names = std::array<std::string_view, 4>;
    const Names standard{"TopLeft", "TopRight", "BottomRight", "BottomLeft"};
    const auto path = [](std::vector<geom::Point> points) {
        geom::SubPath sub;
        for (const geom::Point p : points) sub.anchors.push_back(geom::Anchor::with_handles(p, p, p));
        sub.closed = true;
        geom::PathData d;
        d.subpaths.push_back(sub);
        return d;
    };
    // This path starts at 10, 10, which is the bottom right as y grows downwards, so the names
    // start there and not at the top left.
    EXPECT_EQ(idml::export_::corner_names(path({{10, 10}, {0, 10}, {0, 0}, {10, 0}})),
              (Names{"BottomRight", "BottomLeft", "TopLeft", "TopRight"}));
    EXPECT_EQ(idml::export_::corner_names(path({{0, 0}, {10, 0}, {10, 10}, {0, 10}})), standard);
    // The diamond's points lie in the middle of the sides of its bounding box and match no corner,
    // so the standard order is used. A triangle and an empty path fall back the same way.
    EXPECT_EQ(idml::export_::corner_names(path({{5, 0}, {10, 5}, {5, 10}, {0, 5}})), standard);  // a diamond
    EXPECT_EQ(idml::export_::corner_names(path({{0, 0}, {10, 0}, {10, 10}})), standard);
    EXPECT_EQ(idml::export_::corner_names(geom::PathData{}), standard);
}

}  // namespace import_item_test
