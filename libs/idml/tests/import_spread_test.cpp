/*
 * Reads single spread elements and checks the pages, items and parent data that come out.
 * Importer::spread takes the element, an id already reserved for it and whether it is a parent
 * spread; it also records page indices and item ids in the importer, and later calls build on
 * them. The tests therefore play the part of the surrounding import where it matters, pushing
 * finished spreads and filling parent_ids before the call that looks them up.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "idml/import.h"
#include "idml/tests/import_helpers.h"

namespace import_spread_test {

using namespace brivane;
using namespace brivane::idml::import_;
using import_helpers::element;

Importer with_layer() {
    Importer im = Importer::new_({});
    doc::Layer l;
    // The layer's id comes from the same counter as the others, so it cannot clash with the
    // spreads, pages and items made later.
    l.id = doc::LayerId{im.take_id()};
    im.layers.push_back(l);
    return im;
}

doc::Spread read(Importer& im, std::string_view text, bool parent = false) {
    // The id is taken before the spread is read, so it is lower than the ids of the pages and
    // items inside.
    const doc::SpreadId id{im.take_id()};
    return im.spread(element(text), id, parent);
}

TEST(ImportSpread, PagesInSpreadCoordinates) {
    Importer im = with_layer();
    const doc::Spread one = read(im, R"(<Spread><Page Self="p1" GeometricBounds="0 0 792 612"
        ItemTransform="1 0 0 1 0 -396"/><Rectangle Self="r"/></Spread>)");
    ASSERT_EQ(one.pages.size(), 1u);
    EXPECT_EQ(one.pages[0].width, 612);
    EXPECT_EQ(one.pages[0].height, 792);
    EXPECT_EQ(one.pages[0].x, 0);
    EXPECT_EQ(one.pages[0].side, doc::PageSide::Right);
    ASSERT_EQ(one.items.size(), 1u);
    // Items are placed relative to the first page's top left corner. The page's transform puts
    // that corner at y = -396, so an item with no transform of its own moves by +396.
    EXPECT_EQ(one.items[0]->xf, geom::Affine(1, 0, 0, 1, 0, 396));
    EXPECT_EQ(im.page_indices.at("p1"), 0u);
    // Pages get their ids before items do.
    EXPECT_EQ(one.pages[0].id.value + 1, one.items[0]->id.value);
    im.spreads.push_back(one);  // as the driver does: later page indices count its pages

    const doc::Spread facing = read(im, R"(<Spread ShowMasterItems="False" AllowPageShuffle="false">
        <Page Self="p2" GeometricBounds="0 -612 792 0"/><Page Self="p3" GeometricBounds="0 0 792 612"/>
        <Oval/><Guide/></Spread>)");
    ASSERT_EQ(facing.pages.size(), 2u);
    // The spine is at x = 0: a page from -612 to 0 is a left page and one from 0 to 612 a right
    // page.
    EXPECT_EQ(facing.pages[0].side, doc::PageSide::Left);
    EXPECT_EQ(facing.pages[0].x, 0);
    EXPECT_EQ(facing.pages[1].side, doc::PageSide::Right);
    // Page positions count from the left edge of the first page, so -612 becomes 0 and 0 becomes
    // 612. The oval shifts by the same 612.
    EXPECT_EQ(facing.pages[1].x, 612);
    // "False" with a capital is not read as false here either, while the lower-case "false" for
    // shuffling is.
    EXPECT_TRUE(facing.pages[0].showParentItems);
    EXPECT_FALSE(facing.allowShuffle);
    // The guide does not become an item.
    ASSERT_EQ(facing.items.size(), 1u);
    EXPECT_EQ(facing.items[0]->xf, geom::Affine(1, 0, 0, 1, 612, 0));
    // The index is a count over the whole document: the spread pushed above holds one page, so
    // these two are 1 and 2.
    EXPECT_EQ(im.page_indices.at("p2"), 1u);
    EXPECT_EQ(im.page_indices.at("p3"), 2u);
}

TEST(ImportSpread, SidesBoundsAndColumns) {
    // A right edge of 0.0000005 still counts as lying on the spine, but 0.000002 makes a right
    // page. Three numbers are too few for bounds, so the size comes from the settings. The
    // unreadable "x" is skipped, which leaves 0 0 100 50: height 100 and width 50.
    const struct {
        const char* page;
        doc::PageSide side;
        double width, height;
    } cases[] = {
        {R"(<Page GeometricBounds="0 -612 792 0.0000005"/>)", doc::PageSide::Left, 612.0000005, 792},
        {R"(<Page GeometricBounds="0 -612 792 0.000002"/>)", doc::PageSide::Right, 612.000002, 792},
        {R"(<Page GeometricBounds="0 0 792"/>)", doc::PageSide::Right, 500, 700},
        {R"(<Page GeometricBounds="0 0 x 100 50"/>)", doc::PageSide::Right, 50, 100},
    };
    for (const auto& c : cases) {
        Importer im = with_layer();
        // This size differs from the default page, so the fallback can be told apart from it.
        im.settings.pageWidth = 500;
        im.settings.pageHeight = 700;
        const doc::Spread s = read(im, std::string("<Spread>") + c.page + "</Spread>");
        ASSERT_EQ(s.pages.size(), 1u);
        EXPECT_EQ(s.pages[0].side, c.side) << c.page;
        EXPECT_DOUBLE_EQ(s.pages[0].width, c.width) << c.page;
        EXPECT_EQ(s.pages[0].height, c.height) << c.page;
    }

    Importer single = with_layer();
    // Without facing pages the side is Single wherever the page lies.
    single.settings.facingPages = false;
    EXPECT_EQ(read(single, R"(<Spread><Page GeometricBounds="0 0 10 10"/></Spread>)").pages[0].side,
              doc::PageSide::Single);

    // The margins run top, bottom, left, right. A column count below 1 becomes 1 and 2.7 is cut to
    // 2; a missing attribute gives 36 for a margin and 12 for the gutter.
    const struct {
        const char* margins;
        doc::Margins want;
        std::uint32_t columns;
        double gutter;
    } margins[] = {
        {R"(<MarginPreference ColumnCount="0"/>)", {36, 36, 36, 36}, 1, 12},
        {R"(<MarginPreference ColumnCount="-3"/>)", {36, 36, 36, 36}, 1, 12},
        {R"(<MarginPreference ColumnCount="2.7" ColumnGutter="6"/>)", {36, 36, 36, 36}, 2, 6},
        {R"(<MarginPreference Top="10"/>)", {10, 36, 36, 36}, 1, 12},
        {R"(<MarginPreference Top="1" Bottom="2" Left="3" Right="4"/>)", {1, 2, 3, 4}, 1, 12},
        {"", {36, 36, 36, 36}, 1, 12},
    };
    for (const auto& m : margins) {
        Importer im = with_layer();
        const doc::Spread s = read(im, std::string("<Spread><Page>") + m.margins + "</Page></Spread>");
        EXPECT_EQ(s.pages[0].margins, m.want) << m.margins;
        EXPECT_EQ(s.pages[0].columns.count, m.columns) << m.margins;
        EXPECT_EQ(s.pages[0].columns.gutter, m.gutter) << m.margins;
    }
    Importer pref = with_layer();
    // A page without a margin preference of its own takes the document's: four margins, then the
    // column count and the gutter.
    pref.margin_pref = MarginPref{1, 2, 3, 4, 5, 6};
    const doc::Spread s = read(pref, "<Spread><Page/></Spread>");
    EXPECT_EQ(s.pages[0].margins, (doc::Margins{1, 2, 3, 4}));
    EXPECT_EQ(s.pages[0].columns.count, 5u);

    Importer empty = with_layer();
    const doc::Spread none = read(empty, R"(<Spread><Rectangle ItemTransform="1 0 0 1 5 6"/></Spread>)");
    EXPECT_TRUE(none.pages.empty());
    // With no page there is no corner to measure from, so the item's transform stays as written.
    EXPECT_EQ(none.items[0]->xf, geom::Affine(1, 0, 0, 1, 5, 6));
}

TEST(ImportSpread, ParentsNamesAndOverrides) {
    Importer im = with_layer();
    const doc::SpreadId a{im.take_id()}, b{im.take_id()};
    // Both ids must be known before either parent is read, since a page finds its parent through
    // this map.
    im.parent_ids["MasterSpread/A"] = a;
    im.parent_ids["MasterSpread/B"] = b;

    const doc::Spread pa = im.spread(element(R"(<MasterSpread Self="MasterSpread/A" Name="B-Cover">
        <Page AppliedMaster="MasterSpread/A"/><Rectangle Self="pr1"/><Group Self="pg"><Oval Self="pr2"/></Group>
        </MasterSpread>)"),
                                     a, true);
    ASSERT_TRUE(pa.parent);
    // The name is split at the hyphen: "B-Cover" gives prefix "B" and name "Cover". Without a
    // hyphen, as in the next parent, the whole name serves as both.
    EXPECT_EQ(pa.parent->prefix, "B");
    EXPECT_EQ(pa.parent->name, "Cover");
    // The page names its own spread as its parent, which is ignored.
    EXPECT_FALSE(pa.parent->basedOn);
    EXPECT_FALSE(pa.pages[0].parent);
    // Pages of parent spreads take no page index, so they do not shift the numbers of document
    // pages.
    EXPECT_TRUE(im.page_indices.empty());
    im.parents.push_back(pa);

    const doc::Spread pb = im.spread(element(R"(<MasterSpread Self="MasterSpread/B" Name="Cover">
        <Page AppliedMaster="MasterSpread/A"/></MasterSpread>)"),
                                     b, true);
    EXPECT_EQ(pb.parent->prefix, "Cover");
    EXPECT_EQ(pb.parent->name, "Cover");
    // On a parent spread the page's applied parent becomes basedOn of the spread, and the page
    // itself keeps none.
    EXPECT_EQ(pb.parent->basedOn, a);
    EXPECT_FALSE(pb.pages[0].parent);

    const doc::Spread pc = im.spread(element(R"(<MasterSpread NamePrefix="C" BaseName="Back" Name="X-Y"/>)"),
                                     doc::SpreadId{im.take_id()}, true);
    // An explicit prefix and base name win over splitting "X-Y".
    EXPECT_EQ(pc.parent->prefix, "C");
    EXPECT_EQ(pc.parent->name, "Back");
    const doc::Spread pd = im.spread(element("<MasterSpread/>"), doc::SpreadId{im.take_id()}, true);
    EXPECT_EQ(pd.parent->prefix, "A");
    EXPECT_EQ(pd.parent->name, "Parent");

    const doc::Spread d = read(im, R"(<Spread>
        <Page AppliedMaster="MasterSpread/B" OverrideList="pr2 local nowhere pr1 pr2"/>
        <Page AppliedMaster="n"/><Page AppliedMaster="MasterSpread/Z"/>
        <Rectangle Self="local"/></Spread>)");
    EXPECT_FALSE(d.parent);
    EXPECT_EQ(d.pages[0].parent, b);
    // Neither "n" nor an id missing from the map gives a parent, and the page is still read.
    EXPECT_FALSE(d.pages[1].parent);
    EXPECT_FALSE(d.pages[2].parent);
    const doc::ItemId pr1 = im.item_ids.at("pr1"), pr2 = im.item_ids.at("pr2");
    // The list keeps its order and its repeats. The names "nowhere" and "local" are left out, the
    // second being an item of this spread and not of a parent. Both remaining items sit on A,
    // while the page applies B, which is based on A; pr2 is found although it is nested in a
    // group.
    EXPECT_EQ(d.pages[0].overridden, (std::vector<doc::ItemId>{pr2, pr1, pr2}));
}

}  // namespace import_spread_test
