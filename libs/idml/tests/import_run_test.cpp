/*
 * Feeds whole lists of top-level elements through an import and checks what the importer holds
 * afterwards. The local run helper parses one string, passes the elements to Importer::run and
 * hands back the importer itself, so the tests can read its settings, its layers and sections and
 * its maps from Self to id. Ids come from one shared counter, so the expected numbers depend on
 * the order in which the import hands them out. Later tests look at work that needs several
 * elements together: sections against pages, threads of text frames, index references and
 * hyperlinks between stories.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/index.h"
#include "doc/xref.h"
#include "idml/import.h"
#include "idml/tests/import_helpers.h"

namespace import_run_test {

using namespace brivane;
using namespace brivane::idml::import_;
using import_helpers::elements;
using import_helpers::importer;

Importer run(std::string_view list) {
    Importer im = importer();
    im.run(elements(list));
    return im;
}

TEST(ImportRun, Preferences) {
    // Values match exactly, including case. Here "righttoleft" and "no" are not recognised, so the
    // binding stays left to right and black stays overprinting; the second importer below gives
    // the accepted spellings "RightToLeft" and "false".
    const Importer a = run(R"(<DocumentPreference PageWidth="500" PageBinding="righttoleft" Intent="WebIntent"
        OverprintBlack="no" DocumentBleedTopOffset="-3"/>
        <GridPreference BaselineViewThreshold="50" BaselineGridRelativeOption="TopOfMarginOfBaselineGridRelativeOption"
        HorizontalGridSubdivision="0" GridsInBack="false"/>
        <PasteboardPreference PasteboardMargins="1 2 3"/><TransparencyPreference BlendingSpace="RGB"/>
        <ViewPreference HorizontalMeasurementUnits="Millimeters" VerticalMeasurementUnits="Furlongs"/>
        <MarginPreference Top="10" ColumnCount="2.9"/><MarginPreference Left="5"/>)");
    const doc::DocSettings& s = a.settings;
    EXPECT_EQ(s.pageWidth, 500);
    // PageHeight is not given, so the default of 792 stays beside the new width.
    EXPECT_EQ(s.pageHeight, 792);
    EXPECT_FALSE(s.rightToLeftBinding);
    EXPECT_EQ(s.intent, doc::Intent::Web);
    EXPECT_TRUE(s.overprintBlack);
    EXPECT_EQ(s.bleed[0], -3);
    // The file gives the threshold as a percentage, so 50 is stored as 0.5.
    EXPECT_DOUBLE_EQ(s.baselineGrid.viewThreshold, 0.5);
    EXPECT_EQ(s.baselineGrid.relativeTo, doc::GridRelative::TopMargin);
    // A count of 0 is raised to 1. Further down, 2.9 is cut to 2 and the unreadable "x" keeps the
    // default of 8.
    EXPECT_EQ(s.grid.subdivisions, 1u);
    EXPECT_FALSE(s.grid.inBack);
    // Three numbers are not a pair, so the default margins stay. The pair "1 -2" below is dropped
    // whole because of its negative half.
    EXPECT_EQ(s.pasteboard, (std::array<double, 2>{72, 72}));
    EXPECT_EQ(s.blendSpace, doc::BlendSpace::Rgb);
    EXPECT_EQ(s.horizontalUnits, geom::Unit::millimeters);
    // An unknown unit becomes points, although the setting of an untouched importer is picas.
    EXPECT_EQ(s.verticalUnits, geom::Unit::points);
    // A margin preference replaces the earlier one whole.
    EXPECT_EQ(a.margin_pref, (MarginPref{36, 36, 5, 36, 1, 12}));

    const Importer b =
        run(R"(<GridPreference HorizontalGridSubdivision="2.9"/><PasteboardPreference PasteboardMargins="1 -2"/>
        <DocumentPreference PageBinding="RightToLeft" OverprintBlack="false"/>)");
    EXPECT_EQ(b.settings.grid.subdivisions, 2u);
    EXPECT_EQ(b.settings.pasteboard, (std::array<double, 2>{72, 72}));
    EXPECT_TRUE(b.settings.rightToLeftBinding);
    EXPECT_FALSE(b.settings.overprintBlack);
    const Importer c =
        run(R"(<GridPreference HorizontalGridSubdivision="x"/><PasteboardPreference PasteboardMargins="10 20"/>)");
    EXPECT_EQ(c.settings.grid.subdivisions, 8u);
    EXPECT_EQ(c.settings.pasteboard, (std::array<double, 2>{10, 20}));
}

TEST(ImportRun, Layers) {
    std::string list;
    // Seventeen layers go one past the palette of default colours: the layer at index 16 gets the
    // colour of index 0 again.
    for (int i = 0; i < 17; ++i) list += "<Layer Self=\"L" + std::to_string(i) + "\"/>";
    const Importer many = run(list);
    ASSERT_EQ(many.layers.size(), 17u);
    EXPECT_EQ(many.layers[0].color, (doc::Rgb8{43, 155, 255}));
    EXPECT_EQ(many.layers[1].color, (doc::Rgb8{255, 0, 0}));
    EXPECT_EQ(many.layers[16].color, (doc::Rgb8{43, 155, 255}));
    EXPECT_EQ(many.layers[0].name, "Layer");
    // Nothing else in the list takes an id before the layers, so index 3 has id 4.
    EXPECT_EQ(many.layers[3].id, doc::LayerId{4});
    EXPECT_EQ(many.layer_ids.at("L16"), doc::LayerId{17});

    const Importer some = run(R"(<Layer Name="a" Visible="False" Locked="true" Printable="false" IgnoreWrap="true"/>
        <Layer Name=""><Properties><LayerColor type="list"><ListItem>1</ListItem><ListItem>2</ListItem></LayerColor></Properties></Layer>
        <Layer><Properties><LayerColor type="list"><ListItem>300</ListItem><ListItem>-5</ListItem><ListItem>12.7</ListItem></LayerColor></Properties></Layer>
        <Layer><Properties><LayerColor> DarkGreen </LayerColor></Properties></Layer>
        <Layer><Properties><LayerColor>Puce</LayerColor></Properties></Layer>)");
    ASSERT_EQ(some.layers.size(), 5u);
    // "False" with a capital does not count as false, so the layer stays visible.
    EXPECT_TRUE(some.layers[0].visible);
    EXPECT_TRUE(some.layers[0].locked);
    EXPECT_FALSE(some.layers[0].printable);
    EXPECT_TRUE(some.layers[0].suppressWrapWhenHidden);
    EXPECT_EQ(some.layers[1].name, "");
    // A list with two numbers gives this blue, not the red that the second position gets by
    // default.
    EXPECT_EQ(some.layers[1].color, (doc::Rgb8{43, 155, 255}));
    // Components are cut to whole numbers and held to 0 to 255: 300 becomes 255, -5 becomes 0 and
    // 12.7 becomes 12.
    EXPECT_EQ(some.layers[2].color, (doc::Rgb8{255, 0, 12}));
    // The spaces around the colour name are trimmed before it is looked up.
    EXPECT_EQ(some.layers[3].color, (doc::Rgb8{0, 84, 0}));
    EXPECT_EQ(some.layers[4].color, (doc::Rgb8{255, 255, 79}));  // unknown name: the fifth default

    const Importer none = run("");
    // A list without layers still gives one, so that items have somewhere to go. It is called
    // "Layer 1", while a layer element without a name is called "Layer".
    ASSERT_EQ(none.layers.size(), 1u);
    EXPECT_EQ(none.layers[0].name, "Layer 1");
    EXPECT_EQ(none.layers[0].color, (doc::Rgb8{43, 155, 255}));
    // Even with no spread at all there is one section, numbered from 1.
    ASSERT_EQ(none.sections.size(), 1u);
    EXPECT_EQ(none.sections[0].startNumber, 1u);
}

// A spread of `pages` pages named p{first}, p{first + 1}, ...
std::string spread(int first, int pages, std::string_view items = "") {
    std::string s = "<Spread>";
    // Bounds run top, left, bottom, right, so the pages lie side by side: spread(0, 2) gives p0
    // the bounds "0 0 100 100" and p1 "0 100 100 200".
    for (int i = 0; i < pages; ++i)
        s += "<Page Self=\"p" + std::to_string(first + i) + "\" GeometricBounds=\"0 " + std::to_string(i * 100) +
             " 100 " + std::to_string(i * 100 + 100) + "\"/>";
    return s + std::string(items) + "</Spread>";
}

TEST(ImportRun, Sections) {
    // Reduces the sections to pairs of first page index and start number. An empty number means
    // that the section continues the numbering before it.
    const auto starts = [](const Importer& im) {
        std::vector<std::pair<std::uint64_t, std::optional<std::uint32_t>>> out;
        for (const doc::Section& s : im.sections) out.emplace_back(s.start, s.startNumber);
        return out;
    };
    using V = std::vector<std::pair<std::uint64_t, std::optional<std::uint32_t>>>;
    // The sections come out in page order although p3 is listed first. Of the two on p3 the
    // earlier one wins, which its marker shows, and those with an unknown page or no page are
    // dropped. The section on p0 asks to continue, but has nothing before it and starts at 1.
    const Importer a = run(spread(0, 4) + R"(<Section PageStart="p3" PageNumberStart="7" ContinueNumbering="false"
        Marker="first"/><Section PageStart="p0" ContinueNumbering="true"/><Section PageStart="p3" Marker="second"/>
        <Section PageStart="nowhere"/><Section/>)");
    EXPECT_EQ(starts(a), (V{{0, 1}, {3, 7}}));
    EXPECT_EQ(a.sections[1].marker, "first");

    const Importer b = run(
        spread(0, 3) +
        R"(<Section PageStart="p2"><Properties><PageNumberStyle> LowerRoman </PageNumberStyle></Properties></Section>)");
    // No section names the first page, so one starting at page index 0 with number 1 is put in
    // front. The section on p2 has no start number and continues.
    EXPECT_EQ(starts(b), (V{{0, 1}, {2, std::nullopt}}));
    EXPECT_EQ(b.sections[1].style, doc::NumberStyle::LowerRoman);
}

TEST(ImportRun, IdsInOrderAndParentsFirst) {
    // The first parent is based on the second, listed later; ids go to layers, stories, every
    // parent spread, then pages and items.
    Importer im = run(R"(<Layer Self="L"/><Story Self="s1"/>
        <Spread><Page Self="q" GeometricBounds="0 0 10 10"/></Spread>
        <MasterSpread Self="A" Name="A-One"><Page GeometricBounds="0 0 10 10" AppliedMaster="B"/></MasterSpread>
        <MasterSpread Self="B" Name="B-Two"><Page GeometricBounds="0 0 10 10"/></MasterSpread>
        <Index><Topic Self="t1" Name="First"/></Index><Index><Topic Self="t2" Name="Second"/></Index>)");
    EXPECT_EQ(im.layers[0].id, doc::LayerId{1});
    EXPECT_EQ(im.story_ids.at("s1"), doc::StoryId{2});
    EXPECT_EQ(im.parent_ids.at("A"), doc::SpreadId{3});
    EXPECT_EQ(im.parent_ids.at("B"), doc::SpreadId{4});
    ASSERT_EQ(im.parents.size(), 2u);
    EXPECT_EQ(im.parents[0].parent->basedOn, doc::SpreadId{4});
    EXPECT_EQ(im.parents[0].pages[0].id.value, 5u);
    // The spread is listed before both parents, yet comes after them: the layer has 1, the story
    // 2, the parents 3 and 4, their two pages 5 and 6, and then the spread 7.
    EXPECT_EQ(im.spreads[0].id, doc::SpreadId{7});
    EXPECT_TRUE(im.topic_paths.contains("t1"));
    // Topics are read from the first Index element; the second one adds nothing.
    EXPECT_FALSE(im.topic_paths.contains("t2"));
}

// A text frame of story `story` with its next frame.
std::string frame(std::string_view self, std::string_view story, std::string_view next) {
    return "<TextFrame Self=\"" + std::string(self) + "\" ParentStory=\"" + std::string(story) + "\" NextTextFrame=\"" +
           std::string(next) + "\"/>";
}

TEST(ImportRun, FrameThreads) {
    // In order: a chain listed out of order is followed from the frame nothing points to; a ring
    // starts at its first listed frame and is cut before it repeats; a link into another story's
    // frame is ignored, so A and B stand as separate threads; when A and B both point to C, A gets
    // it and B follows alone; a link may lead to a frame on a parent spread.
    const struct {
        std::string frames;             // on one spread, in list order
        std::string parent;             // on a parent spread
        std::vector<std::string> want;  // story s's frames by Self
    } cases[] = {
        {frame("C", "s", "n") + frame("A", "s", "B") + frame("B", "s", "C"), "", {"A", "B", "C"}},
        {frame("A", "s", "B") + frame("B", "s", "A"), "", {"A", "B"}},
        {frame("A", "s", "X") + frame("X", "t", "n") + frame("B", "s", "n"), "", {"A", "B"}},
        {frame("A", "s", "C") + frame("B", "s", "C") + frame("C", "s", "n"), "", {"A", "C", "B"}},
        {frame("A", "s", "P"), frame("P", "s", "n"), {"A", "P"}},
    };
    for (const auto& c : cases) {
        std::string list = "<Story Self=\"s\"/><Story Self=\"t\"/>" + spread(0, 1, c.frames);
        if (!c.parent.empty()) list += "<MasterSpread Self=\"M\">" + c.parent + "</MasterSpread>";
        Importer im = run(list);
        std::vector<std::string> got;
        const doc::Story& s = im.stories.at(im.story_ids.at("s"));
        // Turns the ids back into Self names. The outer loop sets the order, so the unordered walk
        // through the map does not affect the result.
        for (const doc::ItemId f : s.frames)
            for (const auto& [self, id] : im.item_ids)
                if (id == f) got.push_back(self);
        EXPECT_EQ(got, c.want) << c.frames;
        // The links are used up by the time run returns.
        EXPECT_TRUE(im.frame_links.empty());
    }
}

TEST(ImportRun, IndexReferencesAndHyperlinks) {
    // The topics refer to each other, so "a" needs a target that is listed after it.
    const std::string index =
        R"(<Index><Topic Self="a" Name="A"><CrossReference ReferencedTopic="b" CrossReferenceType="See"/></Topic>
           <Topic Self="b" Name="B"><CrossReference ReferencedTopic="a" CrossReferenceType="SeeAlso"/></Topic></Index>)";
    const std::string text = R"(<ParagraphStyleRange><CharacterStyleRange><Content>hi</Content>
        <HyperlinkTextDestination Self="d"/><CrossReferenceSource Self="x"/></CharacterStyleRange></ParagraphStyleRange>)";
    Importer im =
        run(index + "<Story Self=\"empty\"/><Story Self=\"full\">" + text + "</Story><Story Self=\"also\">" + text +
            R"(</Story><Hyperlink Source="x"><Properties><Destination> d </Destination></Properties></Hyperlink>
                      <Hyperlink><Properties><Source>x</Source></Properties></Hyperlink>)");
    const doc::Story& full = im.stories.at(im.story_ids.at("full"));
    // Both references at the start of the first story with text, in list order.
    ASSERT_EQ(full.indexRefs.size(), 2u);
    // The three bytes EE 80 8D are U+E00D, the mark of an index reference, here once for each of
    // the two. The escape ends before "h" because that is not a hexadecimal digit.
    EXPECT_TRUE(full.text.starts_with("\xEE\x80\x8D\xEE\x80\x8Dhi"));
    EXPECT_EQ(full.indexRefs[0]->range, doc::IndexRange::see("B"));
    EXPECT_EQ(full.indexRefs[1]->range, doc::IndexRange::see_also("A"));
    EXPECT_TRUE(im.pending_index_refs.empty());
    // The later story's source and destination of the same Self win.
    const doc::Story& also = im.stories.at(im.story_ids.at("also"));
    // Both stories use the Self values "x" and "d", and the hyperlink reaches the later pair. The
    // source in the earlier story keeps target 0, which means no target.
    EXPECT_EQ(full.xrefs[0]->target, 0u);
    EXPECT_EQ(also.xrefs[0]->target, also.anchors[0]->id);

    Importer empty = run(index + "<Story Self=\"e\"/>");
    // No story here has text to hold a mark, so both references stay pending and the story gets
    // none.
    EXPECT_EQ(empty.pending_index_refs.size(), 2u);
    EXPECT_TRUE(empty.stories.begin()->second.indexRefs.empty());
}

}  // namespace import_run_test
