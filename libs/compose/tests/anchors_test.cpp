/*
 * Checks that object marks in composed lines become placed objects and that those objects get
 * their coordinates. The two steps are tested apart: `record_objects` matches a line's placed
 * glyphs against the object specs by byte offset and appends entries with x and y still 0, and
 * `position_objects` later fills in x and y from the entry's line, the column, the frame and the
 * anchor's position setting. The second test writes the entries by hand, so it does not depend on
 * the first step.
 */
#include "compose/anchors.h"

#include <gtest/gtest.h>

#include "doc/anchored.h"
#include "doc/story.h"
#include "faces.h"

namespace anchors_test {

using namespace brivane;
using namespace brivane::compose;

namespace {

shape::Glyph shaped(std::size_t at, char32_t ch, double ascent) {
    shape::Glyph g{.face = fonts::FaceRef::of(compose_test::serif())};
    g.byte_pos = at;
    g.byte_len = 1;
    g.ch = ch;
    g.look = g.look.with([&](auto& l) { l.ascent = ascent; });
    return g;
}

PlacedGlyph placed(std::size_t at, std::size_t len, double x) {
    PlacedGlyph g{.face = fonts::FaceRef::of(compose_test::serif())};
    g.offset = static_cast<std::uint32_t>(at);
    g.byte_len = static_cast<std::uint32_t>(len);
    g.x = x;
    return g;
}

}  // namespace

// The marks have an ascent of 30 and the letter 9, so the expected 9 shows that marks do not count
// towards the line's text ascent. The 40 in the entry is the x of the glyph at byte 1.
TEST(AnchoredObjects, Recording) {
    FrameText f;
    Line l;
    l.glyphs = LineGlyphs({placed(0, 1, 0), placed(1, 3, 40), placed(4, 3, 60), placed(7, 0, 80)});
    f.lines.push_back(l);
    std::map<std::size_t, shape::ObjectSpec> specs;
    specs[1] = shape::ObjectSpec{.index = 0, .width = 50, .height = 20};
    specs[7] = shape::ObjectSpec{.index = 1, .width = 5, .height = 5};  // a glyph without bytes: no object
    const std::vector<shape::Glyph> glyphs{shaped(0, 'a', 9), shaped(1, 0xE00E, 30), shaped(4, 0xE00E, 30)};
    record_objects(f, 0, glyphs, specs, 12);
    ASSERT_EQ(f.objects.size(), 1u);  // the mark at 4 has no entry (past the story's objects)
    EXPECT_EQ(f.objects[0], (PlacedObject{0, 0, 50, 20, 0, 0, 40, 9}));

    // Only object marks: 0.75 × the paragraph's size.
    record_objects(f, 0, std::vector<shape::Glyph>{shaped(1, 0xE00E, 30)}, specs, 12);
    // 0.75 × 12 is 9 again, now without any letter in the glyphs. The entry is at index 1 because
    // a second call appends to the list.
    EXPECT_DOUBLE_EQ(f.objects[1].ascent, 9);
    record_objects(f, 3, glyphs, specs, 12);  // no such line
    EXPECT_EQ(f.objects.size(), 2u);
}

TEST(AnchoredObjects, Positions) {
    using P = doc::AnchorPosition;
    using R = doc::AnchorRelative;
    struct Case {
        const char* name;
        doc::AnchorPosition position;
        double w, h;
        double x, y;
    };
    // The anchor is at x 40 on baseline 100 with ascent 9, in a column from (0, 10) to (300, 600).
    // Inline subtracts height and raise: 100 - 20 - 5 = 75. The frame corner joins the bottom
    // right points and adds the offsets: 400 - 50 + 5 = 355 and 600 - 20 + 6 = 586. An object kept
    // in the column is pulled up from 600 to 580 to end at its foot, but one 1000 high starts at
    // the column's top, 10.
    const Case cases[] = {
        {"inline", P::Inline{0}, 30, 20, 40, 80},
        {"inline raised", P::Inline{5}, 30, 20, 40, 75},
        {"above right", P::AboveLine{doc::AnchorAlign::Right, 2, 3}, 50, 20, 250, 100 - 9 - 3 - 20},
        {"above center", P::AboveLine{doc::AnchorAlign::Center, 0, 0}, 50, 20, 125, 71},
        {"frame corner", P::Custom{R::TextFrame, R::TextFrame, 5, 6, 8, 8, false}, 50, 20, 355, 586},
        {"kept in column", P::Custom{R::Anchor, R::Anchor, 0, 0, 0, 0, true}, 50, 1000, 40, 10},
        {"kept above the foot", P::Custom{R::Anchor, R::Anchor, 0, 500, 0, 0, true}, 50, 20, 40, 580},
        {"no page area", P::Custom{R::PageMargin, R::PageEdge, 1, 2, 0, 0, false}, 50, 20, 1, 2},
        {"column edge", P::Custom{R::ColumnEdge, R::Anchor, 0, 0, 0, 2, false}, 50, 20, 300, 100},
    };
    for (const Case& c : cases) {
        doc::Story story = doc::Story::new_(doc::StoryId(1));
        story.objects.push_back(doc::make_shared_part<doc::AnchoredObject>(doc::AnchoredObject{
            doc::AnchoredObject::default_().item, c.position}));
        FrameText f;
        f.columns = {{0, 10, 300, 600}};
        Line l;
        l.baseline = 100;
        l.left = 0;
        l.right = 300;
        f.lines.push_back(l);
        f.objects.push_back(PlacedObject{0, 0, c.w, c.h, 0, 0, 40, 9});
        f.objects.push_back(PlacedObject{0, 0, c.w, c.h, 1, 0, 40, 9});  // no such object
        f.objects.push_back(PlacedObject{0, 0, c.w, c.h, 0, 4, 40, 9});  // no such line
        FrameSpec spec;
        spec.rect = {0, 0, 400, 600};
        position_objects(f, spec, story);
        EXPECT_DOUBLE_EQ(f.objects[0].x, c.x) << c.name;
        EXPECT_DOUBLE_EQ(f.objects[0].y, c.y) << c.name;
        // Entries that name an absent object or line are skipped, so their coordinates keep the
        // initial 0.
        EXPECT_EQ(f.objects[1].x + f.objects[1].y + f.objects[2].x + f.objects[2].y, 0) << c.name;
    }
}

}  // namespace anchors_test
