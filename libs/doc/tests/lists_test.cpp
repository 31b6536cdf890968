#include <gtest/gtest.h>

#include <limits>

#include "doc/item/item.h"
#include "doc/lists.h"
#include "doc/page.h"
#include "doc/settings.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "geom/shapes.h"

namespace brivane::doc {
namespace lists_test {
namespace {

// Paragraph styles: "Num" numbers list L, "Bul" bullets named L, "Other" numbers list M,
// "Run" numbers without a name; any other name resolves to no list.
Styles list_styles() {
    Styles s;
    auto add = [&](std::string name, ListType type, std::string list) {
        ParagraphStyle style;
        style.name = std::move(name);
        style.para.listType = type;
        style.para.listName = std::move(list);
        s.paragraph.push_back(std::move(style));
    };
    add("Num", ListType::Numbers, "L");
    add("Bul", ListType::Bullets, "L");
    add("Other", ListType::Numbers, "M");
    add("Run", ListType::Numbers, "");
    return s;
}

ParaFormat para(std::string style, std::optional<uint32_t> startAt = std::nullopt) {
    ParaFormat f;
    f.style = std::move(style);
    if (startAt) f.para.mut().startAt = json::Tri<uint32_t>(*startAt);
    return f;
}

Story story_of(std::vector<ParaFormat> paras, uint64_t id = 1, std::vector<uint64_t> frames = {}) {
    Story s = Story::new_(StoryId(id));
    for (uint64_t f : frames) s.frames.push_back(ItemId(f));
    s.text = std::string(paras.size() - 1, '\n');
    s.paras = std::move(paras);
    return s;
}

TEST(Lists, CountAcrossStories) {
    const Styles styles = list_styles();
    const Story a = story_of({para("Num"), para("Body"), para("Num", 10)});
    const Story b = story_of({para("Num"), para("Bul"), para("Other"), para("Num", 0)});
    const Story none = story_of({para("Body")});
    struct Case {
        std::vector<const Story*> stories;
        const char* name;
        uint32_t want;
    };
    const Case cases[] = {
        {{}, "L", 0},
        {{&none}, "L", 0},
        {{&a}, "L", 10},
        {{&a, &b}, "L", 1},  // the last paragraph restarts at 0, counted as 1
        {{&b, &none}, "M", 1},
        {{&a}, "l", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(list_count(styles, c.stories, c.name), c.want) << c.name;

    // Three paragraphs, the second restarting at 10, give 11.
    const Story three = story_of({para("Num"), para("Num", 10), para("Num")});
    const std::vector<const Story*> ordered{&three};
    EXPECT_EQ(list_count(styles, ordered, "L"), 11u);
    // The count stops at the largest number instead of wrapping to 0.
    const Story top = story_of({para("Num", std::numeric_limits<uint32_t>::max()), para("Num")});
    const std::vector<const Story*> at_top{&top};
    EXPECT_EQ(list_count(styles, at_top, "L"), std::numeric_limits<uint32_t>::max());
}

TEST(Lists, NumbersOfAStory) {
    const Styles styles = list_styles();
    std::vector<std::string> asked;
    const ListStart start = [&](const std::string& name) {
        asked.push_back(name);
        return name == "L" ? 4u : 0u;
    };
    const std::vector<ParaFormat> paras{
        para("Run"), para("Run"), para("Bul"), para("Run"),  // bullets keep the run going
        para("Body"), para("Run"),                           // list type none ends it
        para("Num"), para("Run", 7), para("Num"), para("Other"), para("Num", 0), para("Run"),
    };
    const std::vector<uint32_t> want{1, 2, 0, 3, 0, 1, 5, 7, 6, 1, 1, 8};
    EXPECT_EQ(list_numbers(styles, paras, start), want);
    EXPECT_EQ(asked, (std::vector<std::string>{"L", "M"}));
}

// A paragraph's own list overrides lie over its style's values, each attribute on its own, and
// other overrides leave them alone.
TEST(Lists, OverridesOverTheStyle) {
    Styles styles = list_styles();
    ParagraphStyle restart;  // based on "Num", restarting at 5
    restart.name = "Restart";
    restart.basedOn = "Num";
    restart.para.startAt = json::Tri<uint32_t>(5);
    styles.paragraph.push_back(std::move(restart));
    auto with = [](std::string style, auto set) {
        ParaFormat f = para(std::move(style));
        set(f.para.mut());
        return f;
    };
    const std::vector<ParaFormat> paras{
        para("Restart"),                                                                    // 5
        with("Restart", [](ParaAttrs& a) { a.startAt = json::Tri<uint32_t>::automatic(); }),  // 6: none
        with("Restart", [](ParaAttrs& a) { a.firstLineIndent = 4.0; }),                        // 5
        with("Num", [](ParaAttrs& a) { a.listName = "M"; }),                                  // 1 in M
        with("Body", [](ParaAttrs& a) {
            a.listType = ListType::Numbers;
            a.listName = "L";
        }),                                                                                  // 6
        with("Num", [](ParaAttrs& a) { a.listType = ListType::Bullets; }),                    // none
        with("Num", [](ParaAttrs& a) { a.startAt = json::Tri<uint32_t>(9); }),                // 9
        para("Num"),                                                                         // 10
        with("Run", [](ParaAttrs& a) { a.listName = "M"; }),                                  // 2 in M
    };
    const std::vector<uint32_t> want{5, 6, 5, 1, 6, 0, 9, 10, 2};
    EXPECT_EQ(list_numbers(styles, paras, nullptr), want);
    // Each number is the one full resolution of the format gives.
    for (size_t i = 0; i < paras.size(); ++i) {
        const ParaProps r = styles.resolve_para(paras[i]).para;
        const bool shown = r.listType == ListType::Numbers;
        EXPECT_EQ(want[i] != 0, shown) << i;
        if (shown && r.startAt) {
            EXPECT_EQ(want[i], *r.startAt) << i;
        }
    }
    const Story story = story_of(paras);
    const std::vector<const Story*> one{&story};
    EXPECT_EQ(list_count(styles, one, "L"), 10u);
    EXPECT_EQ(list_count(styles, one, "M"), 2u);
}

// One spread with pages at x 0 and 100; frame 10 lies on page 0, frames 11 and 12 on page 1.
std::vector<Shared<Spread>> one_spread() {
    Spread s;
    s.id = SpreadId(1);
    for (double x : {0.0, 100.0}) {
        Page p;
        p.x = x;
        p.width = 100;
        p.height = 100;
        s.pages.push_back(p);
    }
    for (auto [id, x] : {std::pair{10, 10.0}, {11, 110.0}, {12, 150.0}}) {
        const geom::Rect box(x, 0, x + 20, 50);
        s.items.push_back(make_shared_part<Item>(
            Item::new_(ItemId(id), LayerId(1), Shape::Rectangle, geom::shapes::rectangle(box))));
    }
    return {make_shared_part<Spread>(std::move(s))};
}

TEST(Lists, StartInReadingOrder) {
    const Styles styles = list_styles();
    const auto spreads = one_spread();
    // Reading order: 2 and 4 on page 0 (the smaller id first), 1 on page 1, 3 on no page.
    std::map<StoryId, Shared<Story>> stories;
    auto add = [&](uint64_t id, std::vector<uint64_t> frames, std::vector<ParaFormat> paras) {
        stories[StoryId(id)] = make_shared_part<Story>(story_of(std::move(paras), id, std::move(frames)));
    };
    add(1, {11}, {para("Num", 0), para("Num")});
    add(2, {10}, {para("Num"), para("Num", 10), para("Num")});
    add(3, {}, {para("Num"), para("Num")});
    add(4, {10, 12}, {para("Bul"), para("Other"), para("Num")});
    const std::vector<NumberedList> lists{{"M", false}, {"L", true}};
    struct Case {
        uint64_t story;
        const char* name;
        uint32_t want;
    };
    const Case cases[] = {
        {2, "L", 0},   // first in reading order
        {4, "L", 11},  // after 1, 10, 11
        {1, "L", 12},
        {3, "L", 2},   // an unplaced story sees every placed one
        {9, "L", 0},   // no such story
        {4, "M", 0},   // not continued across stories
        {4, "X", 0},   // no definition
    };
    for (const auto& c : cases)
        EXPECT_EQ(list_start(lists, styles, spreads, stories, StoryId(c.story), c.name), c.want) << c.story;
}

}  // namespace
}  // namespace lists_test
}  // namespace brivane::doc
