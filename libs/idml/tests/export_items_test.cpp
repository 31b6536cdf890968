/*
 * Checks how spreads, pages and page items are written as elements: where the spread's origin
 * falls, the names and flags of parents and pages, column positions, and the element name,
 * geometry, text, corner, appearance and fitting output of an item. The tests build small model
 * objects in memory, pass them to Ex::spread_common, Ex::item_el or margin_el, and read the
 * resulting tree through attr, child and find. Whole-text comparisons pin the order of attributes
 * and children, while the case tables look only at the values they are about.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/page.h"
#include "doc/resources.h"
#include "doc/story.h"
#include "export_helpers.h"
#include "geom/shapes.h"
#include "idml/export.h"

namespace export_items_test {

using namespace brivane;
using namespace brivane::idml::export_;
using export_helpers::lint;
using export_helpers::written;

// x is the page's place within its spread, so the right page of a pair passes the left page's
// width.
doc::Page page(std::uint64_t id, double x, double w, double h, doc::PageSide side = doc::PageSide::Single) {
    doc::Page p;
    p.id = doc::PageId(id);
    p.x = x;
    p.width = w;
    p.height = h;
    p.side = side;
    return p;
}

// The outline is a 10 by 10 square in the item's own coordinates, and xf alone places it. Layer 7
// is not in the documents used here; its identifier is still written, as ItemLayer "u7".
std::shared_ptr<doc::Item> rect_item(std::uint64_t id, geom::Affine xf = {}) {
    auto item = std::make_shared<doc::Item>();
    item->id = doc::ItemId(id);
    item->layer = doc::LayerId(7);
    item->path = geom::shapes::rectangle(geom::Rect(0, 0, 10, 10));
    item->xf = xf;
    return item;
}

// "(absent)" keeps a missing attribute apart from one written with an empty value, so tests can
// expect either.
std::string attr(const El& e, std::string_view key) { return std::string(e.get(key).value_or("(absent)")); }

// A wrong index or a node that isn't an element throws, which fails the test at once instead of
// reading a wrong child.
const El& child(const El& e, std::size_t i) { return std::get<El>(e.children.at(i).value); }

// Looks at direct children only and returns the first match, or null. The pointer leads into e, so
// e must outlive it.
const El* find(const El& e, std::string_view name) {
    for (const El* c : e.elements())
        if (c->name == name) return c;
    return nullptr;
}

TEST(ExportSpread, Geometry) {
    using S = doc::PageSide;
    struct Case {
        const char* label;
        bool facing;
        std::vector<doc::Page> pages;
        std::vector<std::string> page_xf;
        std::string item_xf;  // an item translated by (10, 20)
    };
    // Page and item transforms share one shift, which moves the spread's origin. Vertically it is
    // half the tallest page: heights 200 and 400 both give -200. Horizontally it is the right edge
    // of a left page when pages face, so a lone left page 600 wide shifts by -600, and otherwise
    // the middle of all the pages: two 100 wide give -100, leaving the second at 100 - 100 = 0.
    // The item at (10, 20) moves along: 10 - 306 = -296 and 20 - 396 = -376. Without pages nothing
    // is shifted.
    const Case cases[] = {
        {"single page", false, {page(1, 0, 612, 792)}, {"1 0 0 1 -306 -396"}, "1 0 0 1 -296 -376"},
        {"facing pair",
         true,
         {page(1, 0, 612, 792, S::Left), page(2, 612, 612, 792, S::Right)},
         {"1 0 0 1 -612 -396", "1 0 0 1 0 -396"},
         "1 0 0 1 -602 -376"},
        {"lone left page", true, {page(1, 0, 600, 800, S::Left)}, {"1 0 0 1 -600 -400"}, "1 0 0 1 -590 -380"},
        {"lone single page, facing",
         true,
         {page(1, 0, 600, 800, S::Single)},
         {"1 0 0 1 -300 -400"},
         "1 0 0 1 -290 -380"},
        {"tallest page for all",
         false,
         {page(1, 0, 100, 200), page(2, 100, 100, 400)},
         {"1 0 0 1 -100 -200", "1 0 0 1 0 -200"},
         "1 0 0 1 -90 -180"},
        {"no pages", true, {}, {}, "1 0 0 1 10 20"},
    };
    for (const Case& c : cases) {
        auto d = std::make_shared<doc::Document>();
        d->settings.mut().facingPages = c.facing;
        doc::Spread spread;
        spread.id = doc::SpreadId(0x40);
        spread.pages = c.pages;
        spread.items = {rect_item(0x50, geom::Affine::translate({10, 20}))};
        Ex ex(d, false);
        const El e = ex.spread_common(spread, false, 0);
        // Pages come first, in order, then the one item, so the item's index equals the number of
        // pages.
        ASSERT_EQ(e.children.size(), c.pages.size() + 1) << c.label;
        for (std::size_t i = 0; i < c.pages.size(); ++i)
            EXPECT_EQ(attr(child(e, i), "ItemTransform"), c.page_xf[i]) << c.label << " page " << i;
        EXPECT_EQ(attr(child(e, c.pages.size()), "ItemTransform"), c.item_xf) << c.label;
        // A spread is linted inside a package root, since that is how it stands in a written part.
        El root = pkg_root("Spread");
        root.children.emplace_back(e);
        EXPECT_EQ(lint(part_text(root)), "") << c.label;
    }
}

TEST(ExportSpread, WholeSpreadAndPage) {
    auto d = std::make_shared<doc::Document>();
    d->settings.mut().facingPages = false;
    doc::Spread spread;
    spread.id = doc::SpreadId(0x40);
    doc::Page p = page(0x41, 0, 400, 300);
    // No spread 0x30 exists in the document: the page's parent identifier is written as it is,
    // without a lookup.
    p.parent = doc::SpreadId(0x30);
    // For this single page the four values come out as Top, Bottom, Left and Right. The width left
    // for columns is 400 - 30 - 40 = 330; less the gutter of 10 that is two columns of 160, so the
    // positions are 0 160 and 170 330, counted from the left margin and not from the page edge.
    p.margins = {10, 20, 30, 40};
    p.columns.count = 2;
    p.columns.gutter = 10;
    spread.pages = {p};
    spread.allowShuffle = false;
    Ex ex(d, false);
    const El e = ex.spread_common(spread, false, 0);
    EXPECT_EQ(written(e),
              "<Spread Self=\"u40\" ShowMasterItems=\"true\" PageCount=\"1\" BindingLocation=\"0\" "
              "AllowPageShuffle=\"false\" ItemTransform=\"1 0 0 1 0 0\">\n"
              "\t<Page Self=\"u41\" Name=\"1\" AppliedMaster=\"u30\" OverrideList=\"\" GeometricBounds=\"0 0 300 400\" "
              "ItemTransform=\"1 0 0 1 -200 -150\">\n"
              "\t\t<MarginPreference ColumnCount=\"2\" ColumnGutter=\"10\" Top=\"10\" Bottom=\"20\" Left=\"30\" "
              "Right=\"40\" ColumnDirection=\"Horizontal\" ColumnsPositions=\"0 160 170 330\"/>\n"
              "\t</Page>\n"
              "</Spread>\n");
    El root = pkg_root("Spread");
    root.children.emplace_back(e);
    EXPECT_EQ(lint(part_text(root)), "");
}

TEST(ExportSpread, ParentsAndFlags) {
    auto d = std::make_shared<doc::Document>();
    doc::Spread parent;
    parent.id = doc::SpreadId(0x30);
    parent.parent = doc::ParentInfo{"B", "Body", doc::SpreadId(0x20)};
    parent.pages = {page(1, 0, 100, 100, doc::PageSide::Left), page(2, 100, 100, 100, doc::PageSide::Right)};
    // One page with parent items turned off is enough to make ShowMasterItems false for the whole
    // spread, as the flag is written once per spread.
    parent.pages[1].showParentItems = false;
    Ex ex(d, false);
    El e = ex.spread_common(parent, true, 0);
    EXPECT_EQ(attr(e, "Name"), "B-Body");
    EXPECT_EQ(attr(e, "NamePrefix"), "B");
    EXPECT_EQ(attr(e, "BaseName"), "Body");
    EXPECT_EQ(attr(e, "ShowMasterItems"), "false");
    EXPECT_EQ(attr(e, "BindingLocation"), "(absent)");
    EXPECT_EQ(attr(e, "AllowPageShuffle"), "(absent)");
    // Pages of a parent take the prefix as their name, and their AppliedMaster comes from the
    // parent this one is based on, not from the pages themselves.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(attr(child(e, i), "Name"), "B");
        EXPECT_EQ(attr(child(e, i), "AppliedMaster"), "u20");
    }
    // With no parent to be based on, the reference is written as "n", the value for no object.
    parent.parent->basedOn.reset();
    e = ex.spread_common(parent, true, 0);
    EXPECT_EQ(attr(child(e, 0), "AppliedMaster"), "n");

    // a spread: page names run on from the first page's document-wide index, no parent gives "n"
    doc::Spread spread = parent;
    // The copy keeps both pages and their flags, so clearing the parent info and passing false
    // below turns it into an ordinary spread with a BindingLocation and without a Name.
    spread.parent.reset();
    // The index counts from zero, so 4 names the pages 5 and 6.
    e = ex.spread_common(spread, false, 4);
    EXPECT_EQ(attr(e, "BindingLocation"), "1");
    EXPECT_EQ(attr(e, "Name"), "(absent)");
    EXPECT_EQ(attr(child(e, 0), "Name"), "5");
    EXPECT_EQ(attr(child(e, 1), "Name"), "6");
    EXPECT_EQ(attr(child(e, 1), "AppliedMaster"), "n");
}

TEST(ExportSpread, MarginColumns) {
    struct Case {
        double width;
        std::uint32_t count;
        double gutter;
        std::string count_text, positions;
    };
    // The first row is (400 - 20) / 2 = 190 per column, the second starting at 210. A count of 0
    // is written as one column. In the third row two gutters of 20 exceed the width of 30, so the
    // column width is held at 0 instead of going negative, and the positions still advance by the
    // gutter, past the page's edge.
    const Case cases[] = {
        {400, 2, 20, "2", "0 190 210 400"},
        {400, 0, 20, "1", "0 400"},
        {30, 3, 20, "3", "0 0 20 20 40 40"},  // narrower than its gutters: zero-width columns
        {10, 1, 0, "1", "0 0"},               // margins wider than the page
    };
    for (const Case& c : cases) {
        doc::Page p = page(1, 0, c.width, 100);
        // The width doubles as the key of the row: only the 10 wide page gets margins, 40 in
        // total.
        if (c.width == 10) p.margins.inside = p.margins.outside = 20;
        p.columns.count = c.count;
        p.columns.gutter = c.gutter;
        const El e = margin_el(p);
        EXPECT_EQ(attr(e, "ColumnCount"), c.count_text) << c.width;
        EXPECT_EQ(attr(e, "ColumnsPositions"), c.positions) << c.width;
    }
}

TEST(ExportItems, WholeRectangle) {
    auto d = std::make_shared<doc::Document>();
    Ex ex(d, false);
    auto item = rect_item(0x50);
    // The tint is a float, and 0.3f widened to double is about 0.30000001192. Times 100 and
    // written with nine decimals that is 30.000001192, so the expected text carries the float's
    // real value and not a rounded 30.
    item->fill.tint = 0.3f;
    // Apart from the tint the item has default settings, so this text records what is written for
    // defaults. Straight corners repeat the anchor as both direction points, and no corner option
    // attributes appear.
    EXPECT_EQ(
        written(ex.item_el(*item, item->xf)),
        "<Rectangle Self=\"u50\" ContentType=\"Unassigned\" Name=\"$ID/\" ItemLayer=\"u7\" Visible=\"true\" "
        "Locked=\"false\" Nonprinting=\"false\" AppliedObjectStyle=\"ObjectStyle/$ID/[None]\" "
        "ItemTransform=\"1 0 0 1 0 0\" FillColor=\"Swatch/None\" FillTint=\"30.000001192\" OverprintFill=\"false\" "
        "StrokeColor=\"Swatch/None\" StrokeWeight=\"0\" StrokeTint=\"100\" StrokeType=\"StrokeStyle/$ID/Solid\" "
        "StrokeAlignment=\"CenterAlignment\" EndCap=\"ButtEndCap\" EndJoin=\"MiterEndJoin\" MiterLimit=\"4\" "
        "LeftLineEnd=\"None\" RightLineEnd=\"None\" GapColor=\"Swatch/None\" GapTint=\"100\" "
        "OverprintStroke=\"false\" OverprintGap=\"false\">\n"
        "\t<Properties>\n"
        "\t\t<PathGeometry>\n"
        "\t\t\t<GeometryPathType PathOpen=\"false\">\n"
        "\t\t\t\t<PathPointArray>\n"
        "\t\t\t\t\t<PathPointType Anchor=\"0 0\" LeftDirection=\"0 0\" RightDirection=\"0 0\"/>\n"
        "\t\t\t\t\t<PathPointType Anchor=\"10 0\" LeftDirection=\"10 0\" RightDirection=\"10 0\"/>\n"
        "\t\t\t\t\t<PathPointType Anchor=\"10 10\" LeftDirection=\"10 10\" RightDirection=\"10 10\"/>\n"
        "\t\t\t\t\t<PathPointType Anchor=\"0 10\" LeftDirection=\"0 10\" RightDirection=\"0 10\"/>\n"
        "\t\t\t\t</PathPointArray>\n"
        "\t\t\t</GeometryPathType>\n"
        "\t\t</PathGeometry>\n"
        "\t</Properties>\n"
        "\t<TextWrapPreference Inverse=\"false\" ApplyToMasterPageOnly=\"false\" TextWrapSide=\"BothSides\" "
        "TextWrapMode=\"None\">\n"
        "\t\t<Properties>\n"
        "\t\t\t<TextWrapOffset Top=\"0\" Left=\"0\" Bottom=\"0\" Right=\"0\"/>\n"
        "\t\t</Properties>\n"
        "\t</TextWrapPreference>\n"
        "</Rectangle>\n");
}

TEST(ExportItems, ElementNamesAndContent) {
    struct Case {
        doc::Shape shape;
        int content;  // 0 unassigned, 1 text, 2 text on a path, 3 graphic, 4 group
        std::string element, content_type;
        bool geometry;
    };
    using Sh = doc::Shape;
    // Text turns a rectangle into a TextFrame, but type on a path keeps the shape's own element,
    // here Oval. A plain path is written as a Polygon. In the last two rows shape and content
    // disagree: group content in a Rectangle shape keeps its outline and still writes its members,
    // while a Group shape without group content falls back to a Rectangle. Only a true Group has
    // neither ContentType nor PathGeometry.
    const Case cases[] = {
        {Sh::Rectangle, 1, "TextFrame", "TextType", true},       {Sh::Oval, 2, "Oval", "TextType", true},
        {Sh::Polygon, 3, "Polygon", "GraphicType", true},        {Sh::Path, 0, "Polygon", "Unassigned", true},
        {Sh::GraphicLine, 0, "GraphicLine", "Unassigned", true}, {Sh::Group, 4, "Group", "(absent)", false},
        {Sh::Rectangle, 4, "Rectangle", "Unassigned", true},     {Sh::Group, 0, "Rectangle", "Unassigned", true},
    };
    auto d = std::make_shared<doc::Document>();
    Ex ex(d, false);
    for (const Case& c : cases) {
        auto item = rect_item(0x50);
        item->shape = c.shape;
        doc::TextFrame text;
        // The document holds no story 0x60, so the text cases also cover a frame whose story can't
        // be found.
        text.story = doc::StoryId(0x60);
        switch (c.content) {
            case 1: item->content.value = text; break;
            case 2:
                // Setting the path option is all that makes this type on a path; otherwise the
                // content is the same as in case 1.
                text.options.path = doc::PathType{};
                item->content.value = text;
                break;
            case 3: item->content.value = doc::Graphic{}; break;
            case 4:
                item->content.value = doc::Content::Group{{rect_item(0x51, geom::Affine::translate({3, 4}))}};
                break;
            default: break;
        }
        const El e = ex.item_el(*item, item->xf);
        EXPECT_EQ(e.name, c.element) << c.element << " " << c.content;
        EXPECT_EQ(attr(e, "ContentType"), c.content_type) << c.element << " " << c.content;
        EXPECT_EQ(e.prop_el("PathGeometry") != nullptr, c.geometry) << c.element << " " << c.content;
        EXPECT_EQ(find(e, "TextFramePreference") != nullptr, c.content == 1 || c.content == 2) << c.element;
        // Both rows with group content come here, the Group and the Rectangle, and both have to
        // contain the member.
        if (c.content == 4) {
            const El* member = find(e, "Rectangle");
            ASSERT_NE(member, nullptr) << c.element;
            EXPECT_EQ(attr(*member, "ItemTransform"), "1 0 0 1 3 4");  // members keep their own transforms
        }
    }
}

TEST(ExportItems, TextFramesAndPaths) {
    auto d = std::make_shared<doc::Document>();
    auto story = std::make_shared<doc::Story>();
    // The order of this list makes the thread: 0x50 is followed by 0x51. The items themselves
    // don't name their neighbours.
    story->frames = {doc::ItemId(0x50), doc::ItemId(0x51)};
    d->stories[doc::StoryId(0x60)] = story;
    Ex ex(d, false);
    struct Case {
        std::uint64_t id;
        std::string previous, next;
    };
    // 0x52 names the same story but isn't in the story's frame list, so it gets "n" on both sides
    // instead of being linked to a neighbour.
    const Case cases[] = {{0x50, "n", "u51"}, {0x51, "u50", "n"}, {0x52, "n", "n"}};
    for (const Case& c : cases) {
        auto item = rect_item(c.id);
        doc::TextFrame text;
        text.story = doc::StoryId(0x60);
        // The pair is the starting offset and then the increment; having a value at all is what
        // turns the custom grid on.
        text.options.baselineGrid = {{2, 12}};
        item->content.value = text;
        const El e = ex.item_el(*item, item->xf);
        EXPECT_EQ(attr(e, "ParentStory"), "u60");
        EXPECT_EQ(attr(e, "PreviousTextFrame"), c.previous) << c.id;
        EXPECT_EQ(attr(e, "NextTextFrame"), c.next) << c.id;
        const El* grid = find(e, "BaselineFrameGridOption");
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(written(*grid),
                  "<BaselineFrameGridOption UseCustomBaselineFrameGrid=\"true\" "
                  "StartingOffsetForBaselineFrameGrid=\"2\" BaselineFrameGridIncrement=\"12\"/>\n");
    }

    // type on a path: the end bracket is the outline's length, curves measured along their arc
    auto item = rect_item(0x53);
    item->shape = doc::Shape::Oval;
    item->path = geom::shapes::ellipse(geom::Rect(0, 0, 100, 100));
    doc::TextFrame text;
    text.story = doc::StoryId(0x60);
    // The 5 is the start bracket, and true flips the effect.
    text.options.path = doc::PathType{5, true, doc::PathAlign::Descender};
    item->content.value = text;
    const El e = ex.item_el(*item, item->xf);
    const El* tp = find(e, "TextPath");
    ASSERT_NE(tp, nullptr);
    EXPECT_EQ(attr(*tp, "Self"), "u53tp");
    EXPECT_EQ(attr(*tp, "TextAlignment"), "DescenderAlignment");
    EXPECT_EQ(attr(*tp, "FlipPathEffect"), "Flipped");
    EXPECT_EQ(attr(*tp, "StartBracket"), "5");
    // The circumference is 100 * pi = 314.159. The tolerance allows for the curves only
    // approximating a circle and for measuring them, yet is tight enough to show that the start
    // bracket of 5 isn't subtracted from the end.
    EXPECT_NEAR(std::stod(attr(*tp, "EndBracket")), 314.159, 0.2);  // the four-arc circle of diameter 100
}

TEST(ExportItems, Corners) {
    using CS = geom::corners::CornerShape;
    struct Case {
        const char* label;
        std::vector<geom::Point> points;
        std::array<geom::corners::Corner, 4> corners;
        std::vector<std::pair<std::string, std::string>> expected;  // attribute, value
    };
    // Settings follow the contour's points, but the attribute names follow each point's position,
    // with y growing downwards. In the last row the contour starts at (10, 10), so its first
    // setting goes to the bottom right and its third, at (0, 0), to the top left. Size 0 in the
    // first row counts as no corner, and no option is written; in the second, the corner without a
    // setting is written as "None".
    const Case cases[] = {
        {"one rounded corner of size 0",
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
         {{{CS::rounded, 0}, {}, {}, {}}},
         {{"TopLeftCornerOption", "(absent)"}}},
        {"rounded first corner",
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
         {{{CS::rounded, 4}, {CS::bevel, 2}, {}, {CS::fancy, 1}}},
         {{"TopLeftCornerOption", "RoundedCorner"},
          {"TopLeftCornerRadius", "4"},
          {"TopRightCornerOption", "BevelCorner"},
          {"BottomRightCornerOption", "None"},
          {"BottomLeftCornerOption", "FancyCorner"}}},
        {"contour starting bottom right",
         {{10, 10}, {0, 10}, {0, 0}, {10, 0}},
         {{{CS::inset, 3}, {}, {CS::inverseRounded, 1}, {}}},
         {{"BottomRightCornerOption", "InsetCorner"},
          {"BottomRightCornerRadius", "3"},
          {"TopLeftCornerOption", "InverseRoundedCorner"}}},
    };
    auto d = std::make_shared<doc::Document>();
    Ex ex(d, false);
    for (const Case& c : cases) {
        auto item = rect_item(0x50);
        // The square is rebuilt from the row's points because the starting point is what the last
        // row varies, and rect_item always gives the same outline.
        geom::SubPath sub;
        for (geom::Point p : c.points) sub.anchors.push_back(geom::Anchor::corner(p));
        sub.closed = true;
        item->path.subpaths = {sub};
        item->corners.corners = c.corners;
        const El e = ex.item_el(*item, item->xf);
        for (const auto& [key, value] : c.expected) EXPECT_EQ(attr(e, key), value) << c.label << " " << key;
    }
}

TEST(ExportItems, AppearanceAttributes) {
    auto d = std::make_shared<doc::Document>();
    // The shadow below uses the global light, so this angle decides its offset: at 90 degrees a
    // distance of 10 falls straight down, giving XOffset 0 and YOffset 10.
    d->settings.mut().globalLight = 90;
    color::Swatch red;
    red.name = "Red";
    // The swatch has to be in the document with a colour value: the item refers to it by name, and
    // the reference is written as "Color/Red".
    red.value = color::SwatchValue::Color{color::Color{color::Color::Rgb{1, 0, 0}}, color::ColorType::Process};
    d->swatches = {red};
    Ex ex(d, false);

    auto item = rect_item(0x50);
    item->name = "Box";
    // Both the slash between group and style and the colon inside the style's name are written as
    // %3a.
    item->objectStyle = "Group/Style:1";
    item->fill.swatch = "Red";
    // The length is the square root of 10 * 10 + 10 * 10, or 14.142135624. The angle is 45 and not
    // -45, because y grows downwards in the model while the written angle counts upwards as
    // positive.
    item->fill.gradientVector = {{0, 0, 10, -10}};
    item->hidden = true;
    // The four offsets run top, left, bottom, right, unlike page margins, where bottom comes
    // second. The true inverts the wrap.
    item->wrap = {doc::WrapMode::JumpToNextColumn, {1, 2, 3, 4}, true, doc::WrapSide::AwayFromSpine};
    item->opacity = 0.3f;
    item->blend = color::BlendMode::ColorBurn;
    item->effects.dropShadow.on = true;
    item->effects.dropShadow.globalLight = true;
    item->effects.dropShadow.distance = 10;
    item->effects.dropShadow.color = "Red";
    item->effects.feather = 2;
    const El e = ex.item_el(*item, item->xf);
    EXPECT_EQ(attr(e, "Name"), "Box");
    EXPECT_EQ(attr(e, "Visible"), "false");
    EXPECT_EQ(attr(e, "AppliedObjectStyle"), "ObjectStyle/Group%3aStyle%3a1");
    EXPECT_EQ(attr(e, "FillColor"), "Color/Red");
    EXPECT_EQ(attr(e, "GradientFillStart"), "0 0");
    EXPECT_EQ(attr(e, "GradientFillLength"), "14.142135624");
    EXPECT_EQ(attr(e, "GradientFillAngle"), "45");
    const El* ts = find(e, "TransparencySetting");
    ASSERT_NE(ts, nullptr);
    EXPECT_EQ(written(*ts),
              "<TransparencySetting>\n"
              "\t<BlendingSetting BlendMode=\"ColorBurn\" Opacity=\"30.000001192\"/>\n"
              "\t<DropShadowSetting Mode=\"Drop\" XOffset=\"0\" YOffset=\"10\" Size=\"5\" Spread=\"0\" "
              "Opacity=\"75\" EffectColor=\"Color/Red\"/>\n"
              "\t<FeatherSetting Mode=\"Standard\" Width=\"2\"/>\n"
              "</TransparencySetting>\n");
    const El* wrap = find(e, "TextWrapPreference");
    ASSERT_NE(wrap, nullptr);
    EXPECT_EQ(attr(*wrap, "Inverse"), "true");
    EXPECT_EQ(attr(*wrap, "TextWrapSide"), "SideAwayFromSpine");
    EXPECT_EQ(attr(*wrap, "TextWrapMode"), "NextColumnTextWrap");
    EXPECT_EQ(written(*wrap->prop_el("TextWrapOffset")),
              "<TextWrapOffset Top=\"1\" Left=\"2\" Bottom=\"3\" Right=\"4\"/>\n");

    // an angle alone; no transparency at full opacity and normal blending
    item->fill.gradientVector.reset();
    // This angle is used only because the vector was cleared; start and length can't be told from
    // an angle alone, so the start is left out.
    item->fill.gradientAngle = 30;
    item->opacity = 1;
    item->blend = color::BlendMode::Normal;
    // Switching the shadow off is enough. Its distance and colour stay set and must not bring the
    // TransparencySetting back.
    item->effects.dropShadow.on = false;
    item->effects.feather = 0;
    const El plain = ex.item_el(*item, item->xf);
    EXPECT_EQ(attr(plain, "GradientFillAngle"), "30");
    EXPECT_EQ(attr(plain, "GradientFillStart"), "(absent)");
    EXPECT_EQ(find(plain, "TransparencySetting"), nullptr);
    // The built-in style is written under another name and behind "$ID/", with its brackets and
    // spaces unescaped, unlike the user's style above.
    item->objectStyle = "[Basic Text Frame]";
    EXPECT_EQ(attr(ex.item_el(*item, item->xf), "AppliedObjectStyle"), "ObjectStyle/$ID/[Normal Text Frame]");
}

TEST(ExportItems, Fitting) {
    struct Case {
        doc::Fitting fit;
        std::uint8_t align;
        std::array<double, 4> crop;
        std::string written;  // empty: no element
    };
    // The first row has no fitting, centred alignment (4) and no crop, and is the one that writes
    // nothing. In the second an alignment away from the centre is enough to write the element,
    // although AutoFit stays false. The third shows the crop order: top, left, bottom, right.
    const Case cases[] = {
        {doc::Fitting::None, 4, {0, 0, 0, 0}, ""},
        {doc::Fitting::None,
         9,
         {0, 0, 0, 0},
         "<FrameFittingOption AutoFit=\"false\" TopCrop=\"0\" LeftCrop=\"0\" BottomCrop=\"0\" RightCrop=\"0\" "
         "FittingOnEmptyFrame=\"None\" FittingAlignment=\"BottomRightAnchor\"/>\n"},
        {doc::Fitting::FitProportionally,
         0,
         {1, 2, 3, 4},
         "<FrameFittingOption AutoFit=\"true\" TopCrop=\"1\" LeftCrop=\"2\" BottomCrop=\"3\" RightCrop=\"4\" "
         "FittingOnEmptyFrame=\"Proportionally\" FittingAlignment=\"TopLeftAnchor\"/>\n"},
        {doc::Fitting::FitContentToFrame,
         4,
         {0, 0, 0, 0},
         "<FrameFittingOption AutoFit=\"true\" TopCrop=\"0\" LeftCrop=\"0\" BottomCrop=\"0\" RightCrop=\"0\" "
         "FittingOnEmptyFrame=\"ContentToFrame\" FittingAlignment=\"CenterAnchor\"/>\n"},
    };
    auto d = std::make_shared<doc::Document>();
    auto a = std::make_shared<doc::Asset>();
    a->id = doc::AssetId(0x70);
    a->name = "a.png";
    a->mime = "image/png";
    // The asset must be in the document's table, because item_el is given just the item and finds
    // the asset through the graphic's identifier.
    d->assets[a->id] = a;
    Ex ex(d, false);
    for (const Case& c : cases) {
        auto item = rect_item(0x50);
        doc::Graphic g;
        g.asset = doc::AssetId(0x70);
        g.autoFit = c.fit;
        g.fitAlign = c.align;
        g.crop = c.crop;
        item->content.value = g;
        const El e = ex.item_el(*item, item->xf);
        const El* fit = find(e, "FrameFittingOption");
        EXPECT_EQ(fit ? written(*fit) : "", c.written);
        EXPECT_NE(find(e, "Image"), nullptr);
        // The image has to close the list of child elements, after the fitting option and the
        // other settings.
        EXPECT_EQ(e.elements().back()->name, "Image");
    }
    // a graphic whose asset is missing gets no image
    auto item = rect_item(0x50);
    doc::Graphic g;
    // 0x71 was never added to the assets, so the lookup finds nothing and the frame is written
    // without a picture.
    g.asset = doc::AssetId(0x71);
    item->content.value = g;
    EXPECT_EQ(find(ex.item_el(*item, item->xf), "Image"), nullptr);
}

}  // namespace export_items_test
