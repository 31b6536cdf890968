// Frame content, fitting and fitting options, text-frame options, text wrap and the primary
// text frame.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "compose/composed.h"
#include "compose/story.h"
#include "doc/story.h"
#include "engine/cmd/spec.h"
#include "geom/shapes.h"
#include "json/record.h"
#include "object_fixture.h"

namespace object_frame_test {

namespace {

using namespace brivane;
using namespace brivane::engine;
using doc::Fitting;
using engine::testing::ids;
using json::Value;

// The document as its file holds it, for comparing snapshots.
std::string file_text(const DocPtr& d) { return json::to_compact_text(*d); }

// The helpers write straight into the current snapshot through change, so building a scene adds no
// undo step; the tests then run commands on it by id. The g and options accessors dereference
// without a check, so use them on a frame known to hold that kind of content.
struct Frames : engine::testing::ObjectSession {
    // A frame of outline `frame` showing a graphic of `size` placed by `xf`.
    doc::ItemId graphic(geom::Rect frame, std::array<double, 2> size, geom::Affine xf = {},
                        Fitting auto_fit = Fitting::None) {
        // The new frame starts as a plain box on spread 0 and has its content swapped for the
        // graphic. No asset is set on the graphic, because fitting works from its size and
        // transform and not from pixels.
        return change([&](doc::Document& d) {
            const doc::ItemId id = engine::testing::add_box(d, 0, frame);
            doc::Graphic g;
            g.size = size;
            g.xf = xf;
            g.autoFit = auto_fit;
            d.item_mut(id)->content = doc::Content(g);
            return id;
        });
    }
    // A text frame with its own story: (frame, story).
    std::pair<doc::ItemId, doc::StoryId> text(geom::Rect r = {0, 300, 100, 400}) {
        // Hands back the frame and its new story together. The story starts as "words", five
        // characters, and tests that don't set their own text rely on that.
        return change([&](doc::Document& d) {
            return *d.add_text_frame(doc::SpreadRef::doc(0), r, d.layers.front().id, "words", {});
        });
    }
    // The reference points into the current snapshot. A command or change replaces st->doc, so
    // read through this again afterwards or take a copy, as the refusal loop in TextFrameOptions
    // does.
    const doc::Graphic& g(doc::ItemId id) const { return *item(id).content.graphic(); }
    const doc::TextFrameOptions& options(doc::ItemId id) const { return item(id).content.text()->options; }
};

TEST_F(Frames, ContentTurnsFramesIntoTextFramesAndBack) {
    const doc::ItemId empty = add({0, 0, 50, 50});
    select({empty});
    // nextId holds the last id handed out, so whatever is made next gets one more. Reading it
    // before the command lets the test predict the story's id.
    const std::uint64_t next = st->doc->nextId;
    // The command answers null on success, with no count of what changed, so the effect has to be
    // read from the document.
    EXPECT_EQ(*run("object.content", {{"ids", ids({empty})}, {"type", "text"}}), nullptr);
    const doc::StoryId made{next + 1};
    ASSERT_TRUE(item(empty).content.text());
    EXPECT_EQ(item(empty).content.text()->story, made);
    EXPECT_EQ(options(empty), doc::TextFrameOptions::default_());
    // The link runs both ways: the frame names the story and the story lists the frame. Both sides
    // have to be updated together.
    EXPECT_EQ(st->doc->story(made)->frames, std::vector<doc::ItemId>{empty});
    EXPECT_EQ(st->doc->story(made)->text, "");
    // The story takes one id and the frame keeps its own, so the counter moves by exactly one.
    EXPECT_EQ(st->doc->nextId, next + 1);
    // Asking for text on a frame that already holds text must not make a second story or use up an
    // id. The serialized text is compared because a command may store a new snapshot with equal
    // content.
    DocPtr before = st->doc;
    ASSERT_TRUE(run("object.content", {{"ids", ids({empty})}, {"type", "text"}}));
    EXPECT_EQ(file_text(st->doc), file_text(before));

    // The only frame of its story: the story goes.
    ASSERT_TRUE(run("object.content", {{"ids", ids({empty})}, {"type", "graphic"}}));
    // With its last frame gone nothing could show this story, so the document drops it instead of
    // keeping an orphan.
    EXPECT_FALSE(st->doc->story(made));
    EXPECT_TRUE(std::holds_alternative<doc::Content::Unassigned>(item(empty).content.value));

    // One frame of a thread of three: the story stays with the other two.
    const auto [first, story] = text();
    const doc::ItemId second = add({0, 400, 100, 500});
    const doc::ItemId third = add({0, 500, 100, 600});
    // Order matters: the second frame joins the story of the first, and the third then joins by
    // way of the second. Both start as empty boxes, so threading is what makes them text frames.
    change([&](doc::Document& d) { return d.thread(first, second) && d.thread(second, third); });
    ASSERT_EQ(st->doc->story(story)->frames, (std::vector<doc::ItemId>{first, second, third}));
    ASSERT_TRUE(run("object.content", {{"ids", ids({second})}, {"type", "unassigned"}}));
    // Taking out the middle frame closes the gap: the thread goes from first, second, third to
    // first, third with the order kept.
    EXPECT_EQ(st->doc->story(story)->frames, (std::vector<doc::ItemId>{first, third}));
    EXPECT_FALSE(item(second).content.text());

    // A graphic turns into text (dropping the picture) or into an empty frame.
    const doc::ItemId pic = graphic({0, 0, 10, 10}, {5, 5});
    const doc::ItemId pic2 = graphic({0, 0, 10, 10}, {5, 5});
    ASSERT_TRUE(run("object.content", {{"ids", ids({pic})}, {"type", "text"}}));
    EXPECT_TRUE(item(pic).content.text());
    ASSERT_TRUE(run("object.content", {{"ids", ids({pic2})}, {"type", "unassigned"}}));
    EXPECT_FALSE(item(pic2).content.graphic());
    // Runs the document's own check after stories were removed, a thread was cut and pictures were
    // dropped, so a dangling link between frame and story would show here.
    EXPECT_TRUE(st->doc->check());

    // Nothing else changes anything.
    const doc::ItemId pic3 = graphic({0, 0, 10, 10}, {5, 5});
    // group_of takes both boxes off the top level and nests them, so the target is a group, which
    // has no frame content of its own to convert.
    const doc::ItemId grouped = group_of({add({0, 0, 5, 5}), add({10, 0, 15, 5})});
    before = st->doc;
    // A kind that is none of the three is refused, naming the parameter.
    for (const Value& p : {Value{{"ids", ids({first, pic3, grouped})}, {"type", "picture"}},
                           Value{{"ids", ids({grouped, doc::ItemId{999}})}, {"type", 5}}})
        EXPECT_EQ(error("object.content", p),
                  "invalid parameters for `object.content`: `type` must be one of graphic, text, unassigned");
    // Three ways to ask for nothing: a group has no content to switch, the frame `first` is
    // already text, and pic3 is already a graphic. They succeed with null instead of failing,
    // unlike an unknown type.
    for (const Value& p :
         {Value{{"ids", ids({grouped})}, {"type", "unassigned"}}, Value{{"ids", ids({grouped, first})}, {"type", "text"}},
          Value{{"ids", ids({pic3})}, {"type", "graphic"}}}) {
        auto r = run("object.content", p);
        ASSERT_TRUE(r) << p.dump() << " " << r.error().message();
        EXPECT_EQ(*r, nullptr) << p.dump();
        EXPECT_EQ(file_text(st->doc), file_text(before)) << p.dump();
    }
}

TEST_F(Frames, ContentClearsACaretInTheStoryItRemoves) {
    const auto [frame, story] = text();
    select({frame});
    // Both offsets are 2, which makes a caret inside "words" and not a range. The frame is also
    // selected as an item, so the test can tell the two halves of the selection apart.
    st->selection.text = doc::TextSel{story, 2, 2, frame, std::nullopt};
    ASSERT_TRUE(run("object.content", {{"type", "graphic"}}));
    // A caret left behind would point into a story that no longer exists. The item selection
    // survives, because the frame itself is still there.
    EXPECT_FALSE(st->selection.text);
    EXPECT_EQ(st->selection.items, std::vector<doc::ItemId>{frame});
}

TEST_F(Frames, Fit) {
    // A 100 × 50 graphic in a 200 × 200 frame, reference point at the centre.
    const doc::ItemId pic = graphic({0, 0, 200, 200}, {100, 50});
    // The text frame is passed along with the picture in every case below, to show that a target
    // without a graphic is skipped and does not fail the command.
    const auto [frame, story] = text();
    struct Case {
        Value mode;
        geom::Affine xf;
    };
    // Worked from ratios 200/100 = 2 and 200/50 = 4. Fitting takes the smaller, giving 200 × 100
    // and a 50 point gap above; filling takes the larger, giving 400 × 200 shifted by (200 − 400)
    // / 2 = −100. Stretching uses both ratios. Centring keeps the scale and moves by (200 − 100) /
    // 2 = 50 and (200 − 50) / 2 = 75.
    const Case cases[] = {
        {nullptr, {2, 0, 0, 2, 0, 50}},
        {"fitProportionally", {2, 0, 0, 2, 0, 50}},
        {"fillProportionally", {4, 0, 0, 4, -100, 0}},
        {"fitContentToFrame", {2, 0, 0, 4, 0, 0}},
        {"centerContent", {1, 0, 0, 1, 50, 75}},
    };
    EXPECT_EQ(error("object.fit", {{"ids", ids({frame, pic})}, {"mode", 7}}),
              "invalid parameters for `object.fit`: `mode` must be one of fillProportionally, fitProportionally, "
              "fitContentToFrame, centerContent, fitFrameToContent");
    const DocPtr start = st->doc;
    for (const auto& [mode, xf] : cases) {
        // Going back to the first snapshot gives each mode the identity placement. Without it,
        // centerContent would keep the scale left by the mode before.
        st->doc = start;
        Value p{{"ids", ids({frame, pic})}};
        // A null mode in the table stands for leaving the parameter out, which must act like
        // fitProportionally.
        if (!mode.is_null()) p["mode"] = mode;
        EXPECT_EQ(*run("object.fit", p), nullptr);
        EXPECT_EQ(g(pic).xf, xf) << mode;
    }

    // The frame around its content; shape, transform and corners stay.
    const doc::ItemId small = graphic({0, 0, 200, 200}, {100, 50}, {0.5, 0, 0, 0.5, 10, 20});
    ASSERT_TRUE(run("object.fit", {{"ids", ids({small})}, {"mode", "fitFrameToContent"}}));
    // The 100 × 50 graphic at half scale covers 50 × 25 from (10, 20), so the frame ends at 10 +
    // 50 = 60 and 20 + 25 = 45. Here the frame moves and the graphic stays.
    EXPECT_EQ(item(small).path.bounds(), (geom::Rect{10, 20, 60, 45}));
    EXPECT_EQ(item(small).shape, doc::Shape::Rectangle);
    EXPECT_EQ(item(small).xf, geom::Affine{});

    // An unknown mode fails only where there is a graphic to fit.
    const DocPtr before = st->doc;
    // Mode names are matched exactly, capitals included. "none" is a fitting that
    // object.fittingOptions accepts, but it is no mode here.
    for (const char* mode : {"stretch", "none", "FitProportionally"})
        EXPECT_EQ(error("object.fit", {{"ids", ids({frame, pic})}, {"mode", mode}}),
                  std::string("invalid parameters for `object.fit`: unknown mode `") + mode + "`");
    EXPECT_EQ(file_text(st->doc), file_text(before));
    // The same bad mode passes when no target holds a graphic, because the name is looked at only
    // when there is something to fit. A mode of the wrong type, such as the 7 above, is refused at
    // once.
    EXPECT_EQ(*run("object.fit", {{"ids", ids({frame})}, {"mode", "stretch"}}), nullptr);

    // A frame too large for a finite placement.
    const doc::ItemId huge = graphic({-1e308, 0, 1e308, 10}, {100, 50});
    // The frame's width is 1e308 − (−1e308) = 2e308, past the largest double of about 1.8e308, so
    // the scale comes out infinite. The command has to refuse rather than store it, and the
    // snapshot pointer must not change.
    const DocPtr kept = st->doc;
    EXPECT_EQ(error("object.fit", {{"ids", ids({huge})}, {"mode", "fillProportionally"}}),
              "invalid parameters for `object.fit`: result out of range");
    EXPECT_EQ(st->doc, kept);
}

TEST_F(Frames, FittingOptionsParameters) {
    const doc::ItemId pic = graphic({0, 0, 200, 200}, {100, 50});
    select({pic});
    struct Case {
        Value params;
        std::string error;
        std::array<double, 4> crop;
        std::uint8_t align;
    };
    // Every row starts from no crop and alignment 4, so a row that expects those values shows a
    // refused or ignored parameter. A non-number inside a list of four counts as 0, a single
    // number fills the four sides, and negative crops are accepted. An alignment written as 2.0 is
    // not taken and leaves 4 in place without an error.
    const Case cases[] = {
        {{{"crop", {5, 5, 5}}}, "bad `crop`: [5,5,5] (n or [t, l, b, r])", {0, 0, 0, 0}, 4},
        {{{"crop", nullptr}}, "bad `crop`: null (n or [t, l, b, r])", {0, 0, 0, 0}, 4},
        {{{"crop", "2"}}, "`crop` must be one of the kinds number, […]", {0, 0, 0, 0}, 4},
        {{{"fitting", "stretch"}}, "unknown fitting `stretch`", {0, 0, 0, 0}, 4},
        {{{"fitting", "None"}}, "unknown fitting `None`", {0, 0, 0, 0}, 4},
        {{{"crop", {1, "x", 2, 3}}}, "", {1, 0, 2, 3}, 4},
        {{{"crop", -2}}, "", {-2, -2, -2, -2}, 4},
        {{{"align", 12}}, "`align` must be between 0 and 8", {0, 0, 0, 0}, 4},
        {{{"align", 2}, {"fitting", 3}},
         "`fitting` must be one of none, fillProportionally, fitProportionally, fitContentToFrame, centerContent",
         {0, 0, 0, 0},
         4},
        {{{"align", 2}}, "", {0, 0, 0, 0}, 2},
        {{{"align", -1}}, "`align` must be between 0 and 8", {0, 0, 0, 0}, 4},
        {{{"align", 2.0}}, "", {0, 0, 0, 0}, 4},
    };
    const DocPtr start = st->doc;
    for (const auto& c : cases) {
        // Without this reset, a crop or alignment accepted in one row would leak into the next and
        // hide what that row does.
        st->doc = start;
        Value p = c.params;
        p["ids"] = ids({pic});
        auto r = run("object.fittingOptions", p);
        // detail() gives the reason without the "invalid parameters for" prefix that message()
        // puts in front, which keeps the table short. An empty string stands for success.
        EXPECT_EQ(r ? "" : r.error().detail(), c.error) << p.dump();
        EXPECT_EQ(g(pic).crop, c.crop) << p.dump();
        EXPECT_EQ(g(pic).fitAlign, c.align) << p.dump();
        if (!r) {
            // Pointer equality is stricter than equal content: a refused command must not even
            // store an identical copy.
            EXPECT_EQ(st->doc, start);
        }
    }
    // Only graphics count; the targets' error comes before the parameters'.
    const auto [frame, story] = text();
    // Three ids go in and one is counted: the text frame and the unknown id 999 are passed over
    // without an error.
    EXPECT_EQ(*run("object.fittingOptions", {{"ids", ids({pic, frame, doc::ItemId{999}})}}), (Value{{"changed", 1}}));
    Session empty;
    // The command function is called directly, not through Session::execute, on a session with no
    // document. The crop is bad as well, so the message shows which of the two problems is
    // reported first.
    EXPECT_EQ(cmd::find_command("object.fittingOptions")->run(empty, {{"crop", nullptr}}).error().message(),
              "no active document");
}

TEST_F(Frames, FittingOptionsAutoFit) {
    // The three placements are the ones worked out in Fit: the same 100 × 50 graphic in a 200 ×
    // 200 frame.
    const geom::Affine proportional{2, 0, 0, 2, 0, 50};
    const geom::Affine filled{4, 0, 0, 4, -100, 0};
    const geom::Affine stretched{2, 0, 0, 4, 0, 0};
    struct Case {
        Fitting start;
        Value params;
        Fitting autoFit;
        geom::Affine xf;
    };
    // Read each row as stored auto-fit before, parameters, stored auto-fit after, and placement.
    // Turning auto-fit on keeps a stored kind and otherwise picks FillProportionally. A named
    // fitting is applied now, but it is stored only if auto-fit was already on or is switched on
    // in the same call; "none" moves nothing. autoFit false still fits once, with the named or
    // previously stored kind, before clearing it.
    const Case cases[] = {
        // switched on: stored, but the graphic stays where it is
        {Fitting::None, {{"autoFit", true}}, Fitting::FillProportionally, {}},
        {Fitting::FitContentToFrame, {{"autoFit", true}}, Fitting::FitContentToFrame, stretched},
        {Fitting::FillProportionally, {{"autoFit", true}}, Fitting::FillProportionally, filled},
        {Fitting::FitProportionally, {{"autoFit", false}}, Fitting::None, proportional},
        {Fitting::FillProportionally, Value::object(), Fitting::FillProportionally, filled},
        {Fitting::None, Value::object(), Fitting::None, {}},
        // a fitting: fitted once with it
        {Fitting::None, {{"fitting", "fitProportionally"}}, Fitting::None, proportional},
        {Fitting::FitContentToFrame, {{"fitting", "fitProportionally"}}, Fitting::FitProportionally, proportional},
        {Fitting::None, {{"fitting", "fillProportionally"}, {"autoFit", true}}, Fitting::FillProportionally, filled},
        {Fitting::None, {{"fitting", "none"}, {"autoFit", true}}, Fitting::FillProportionally, {}},
        {Fitting::FitProportionally, {{"fitting", "fillProportionally"}, {"autoFit", false}}, Fitting::None, filled},
        {Fitting::FitProportionally, {{"fitting", "none"}}, Fitting::None, {}},
    };
    for (const auto& c : cases) {
        // Each row gets a fresh graphic with an identity transform, so an expected identity means
        // the command did not move it.
        const doc::ItemId pic = graphic({0, 0, 200, 200}, {100, 50}, {}, c.start);
        Value p = c.params;
        p["ids"] = ids({pic});
        // The count is of graphics handled, so it is 1 even for rows that leave the stored options
        // and the placement as they were.
        EXPECT_EQ(*run("object.fittingOptions", p), (Value{{"changed", 1}}));
        EXPECT_EQ(g(pic).autoFit, c.autoFit) << p.dump();
        EXPECT_EQ(g(pic).xf, c.xf) << p.dump();
    }
}

TEST_F(Frames, TextFrameOptions) {
    const auto [frame, story] = text();
    using VJ = doc::VerticalJustification;
    // `expect` edits a copy of the options as they were before the command. Comparing whole
    // structs afterwards also catches a parameter that disturbs a field it does not name.
    struct Case {
        Value params;
        std::function<void(doc::TextFrameOptions&)> expect;
    };
    // Columns 1 and 40 are the two ends of the accepted range, and a gutter of 0 is its lower end.
    // The refusals below start just outside, at 0 columns.
    const Case cases[] = {
        {{{"columns", 1}}, [](auto& o) { o.columns = 1; }},
        {{{"columns", 40}}, [](auto& o) { o.columns = 40; }},
        {{{"columns", 3}}, [](auto& o) { o.columns = 3; }},
        {{{"gutter", 0}}, [](auto& o) { o.gutter = 0; }},
        {{{"gutter", 7.5}}, [](auto& o) { o.gutter = 7.5; }},
        {{{"inset", 4}},
         [](auto& o) {
             // A single number is spread over the four sides.
             o.inset = {4, 4, 4, 4};
         }},
        {{{"inset", {1, 2, 3, 0}}},
         [](auto& o) {
             // The list runs top, left, bottom, right, so 2 is the left inset and 3 the bottom
             // one. A 0 on one side is valid.
             o.inset = {1, 2, 3, 0};
         }},
        {{{"verticalJustification", "center"}, {"firstBaseline", "capHeight"}},
         [](auto& o) {
             o.verticalJustification = VJ::Center;
             o.firstBaseline = doc::FirstBaseline::CapHeight;
         }},
        {{{"autoSize", "heightOnly"}, {"columnsKind", "fixedWidth"}},
         [](auto& o) {
             // Both are set in one call, and the comparison covers options only. What auto-size
             // does to the frame's outline is tested further down.
             o.autoSize = doc::AutoSize::HeightOnly;
             o.columnsKind = doc::ColumnsKind::FixedWidth;
         }},
        {{{"ignoreWrap", true}, {"balanceColumns", true}, {"columnRule", true}},
         [](auto& o) {
             o.ignoreWrap = true;
             o.balanceColumns = true;
             o.columnRule = true;
         }},
    };
    // Values of the wrong type or past their range: refused, naming the parameter, the frame as
    // it was (they were once clamped, or taken as absent while the answer said ok).
    const std::pair<Value, const char*> refusals[] = {
        {{{"columns", 0}}, "`columns` must be a whole number from 1 to 40"},
        {{{"columns", 99}}, "`columns` must be a whole number from 1 to 40"},
        {{{"columns", 3.0}}, "`columns` must be a whole number from 1 to 40"},
        {{{"columns", -2}}, "`columns` must be a whole number from 1 to 40"},
        {{{"gutter", -6}}, "`gutter` must be between 0 and 1000000000"},
        {{{"inset", {1, 2, 3, -4}}}, "`inset` must be between 0 and 1000000000"},
        {{{"inset", {1, 2}}}, "`inset` must be a number, or four numbers (top, left, bottom, right)"},
        {{{"inset", {1, 2, "3", 4}}}, "`inset` must be a number, or four numbers (top, left, bottom, right)"},
        {{{"verticalJustification", "Center"}},
         "`verticalJustification` must be one of top, center, bottom, justify"},
        {{{"firstBaseline", "cap"}}, "`firstBaseline` must be one of ascent, capHeight, leading, xHeight, fixed"},
        {{{"autoSize", {{"heightOnly", nullptr}}}},
         "`autoSize` must be one of off, heightOnly, widthOnly, heightAndWidth, heightAndWidthProportionally"},
        {{{"ignoreWrap", 1}}, "`ignoreWrap` must be true or false"},
        {{{"balanceColumns", "true"}}, "`balanceColumns` must be true or false"},
        {{{"vertical", "yes"}}, "`vertical` must be true or false"},
    };
    for (const auto& [params, refusal] : refusals) {
        Value p = params;
        p["ids"] = ids({frame});
        // Taken by value on purpose: options() returns a reference into the snapshot, which would
        // follow or outlive the change this is meant to detect.
        const doc::TextFrameOptions was = options(frame);
        EXPECT_EQ(error("object.textFrameOptions", p),
                  std::string("invalid parameters for `object.textFrameOptions`: ") + refusal)
            << p.dump();
        EXPECT_EQ(options(frame), was) << p.dump();
    }
    const DocPtr start = st->doc;
    const doc::TextFrameOptions before = options(frame);
    for (const auto& c : cases) {
        // Every row starts from the same options, which is why `before` can be read once outside
        // the loop.
        st->doc = start;
        Value p = c.params;
        p["ids"] = ids({frame});
        EXPECT_EQ(*run("object.textFrameOptions", p), (Value{{"changed", 1}}));
        doc::TextFrameOptions expected = before;
        c.expect(expected);
        EXPECT_EQ(options(frame), expected) << p.dump();
    }
}

// Fit Text: the frame takes the height that holds its text and no more (a point less leaves it
// overset), its reference point's row staying put; later edits of the text fit it again, and
// "off" leaves it as it is.
TEST_F(Frames, FitTextHoldsItsTextAndNoMore) {
    // Twenty sentences of 42 characters, 840 in total, far more than fits in a frame 200 points
    // wide and 28 high.
    std::string long_text;
    for (int i = 0; i < 20; ++i) long_text += "The evening and the morning were the day. ";
    struct Case {
        const char* name;
        geom::Rect rect;
        const std::string* text;
        Value options;
        int row;  // 0 top, 1 middle, 2 bottom: which edge (or the centre) stays
    };
    // The table keeps pointers to these strings, so they have to be declared before it and live as
    // long.
    const std::string short_text = "A few words.";
    const Case cases[] = {
        {"overset grows", {72, 72, 272, 100}, &long_text, Value::object(), 0},
        {"too tall shrinks", {72, 72, 272, 700}, &short_text, Value::object(), 0},
        {"insets count", {72, 72, 272, 100}, &long_text, {{"inset", {6, 4, 10, 4}}}, 0},
        {"bottom stays", {72, 72, 272, 700}, &short_text, Value::object(), 2},
        {"centre stays", {72, 72, 272, 700}, &short_text, Value::object(), 1},
        {"two columns", {72, 72, 372, 100}, &long_text, {{"columns", 2}, {"gutter", 12}}, 0},
        {"vertical justification", {72, 72, 272, 700}, &short_text, {{"verticalJustification", "bottom"}}, 0},
    };
    // Composes the story afresh from the current snapshot instead of trusting the command's
    // answer, so the check is independent of the fitting code.
    const auto overset = [&](doc::StoryId story) {
        return compose::compose_story(*st->doc, story).overset.has_value();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [frame, story] = text(c.rect);
        change([&, frame = frame, story = story](doc::Document& d) {
            EXPECT_TRUE(d.set_story_text(story, *c.text));
            // Reference points are numbered 0 to 8 along the rows of a 3 × 3 grid. row * 3 + 1
            // picks the middle column: 1 for the top, 4 for the centre, 7 for the bottom.
            d.item_mut(frame)->content.text()->options.autoSizeRef = static_cast<std::uint8_t>(c.row * 3 + 1);
            return 0;
        });
        Value p = c.options;
        p["ids"] = ids({frame});
        p["autoSize"] = "heightOnly";
        ASSERT_TRUE(run("object.textFrameOptions", p));
        const geom::Rect box = *item(frame).path.bounds();
        EXPECT_FALSE(overset(story));
        // How far the top edge, the centre and the bottom edge moved, in that order, so c.row
        // picks the one that must read 0. For "bottom stays" that is box.y1 − 700.
        const double edge[] = {box.y0 - c.rect.y0, (box.y0 + box.y1 - c.rect.y0 - c.rect.y1) / 2, box.y1 - c.rect.y1};
        EXPECT_NEAR(edge[c.row], 0, 1e-6) << box.y0 << " " << box.y1;
        EXPECT_EQ(box.x0, c.rect.x0);
        EXPECT_EQ(box.x1, c.rect.x1);
        // The outline is edited directly, not by a command, so auto-size does not run and the
        // frame stays one point short. If the text still fitted then, the command had left spare
        // height.
        change([&, frame = frame](doc::Document& d) {
            d.item_mut(frame)->path = geom::shapes::rectangle({box.x0, box.y0, box.x1, box.y1 - 1});
            return 0;
        });
        EXPECT_TRUE(overset(story)) << box.height();
    }

    // Typing on: the frame follows; switched off, it stays as it is.
    const auto [frame, story] = text({72, 72, 272, 100});
    // The story still holds "words" here, so this height is that of a single line and gives later
    // growth something to be measured against.
    ASSERT_TRUE(run("object.textFrameOptions", {{"ids", ids({frame})}, {"autoSize", "heightOnly"}}));
    const double one_word = item(frame).path.bounds()->height();
    ASSERT_TRUE(run("story.setText", {{"story", story.value}, {"text", long_text}}));
    EXPECT_FALSE(overset(story));
    const double grown = item(frame).path.bounds()->height();
    EXPECT_GT(grown, one_word);
    ASSERT_TRUE(run("object.textFrameOptions", {{"ids", ids({frame})}, {"autoSize", "off"}}));
    ASSERT_TRUE(run("story.setText", {{"story", story.value}, {"text", "words"}}));
    // Exact equality is right because with auto-size off nothing may touch the outline, although
    // the text is now back to one word.
    EXPECT_EQ(item(frame).path.bounds()->height(), grown);
}

// Fit Text in width and in both directions: a width-sized frame sets each paragraph on the lines
// its own breaks make (a point narrower breaks one more), its height kept or then fitted; a frame
// sized proportionally keeps its aspect and is the least that holds its text (a point smaller on
// its longer side oversets); the reference point's column and row stay put, columns stay, and a
// frame fitted again keeps its size.
TEST_F(Frames, FitTextInWidthAndProportionally) {
    std::string long_text;
    for (int i = 0; i < 30; ++i) long_text += "The evening and the morning were the day. ";
    // "\n" ends a paragraph and U+2028 forces a line inside one, so a frame that is wide enough
    // sets exactly three lines.
    const std::string broken = "Short.\nA somewhat longer second paragraph\u2028and a forced line.";
    using A = doc::AutoSize;
    struct Case {
        const char* name;
        A mode;
        geom::Rect rect;
        const std::string* text;
        int ref;  // 0..8, row by row from the top left
        Value options;
    };
    const Case cases[] = {
        {"width grows, left", A::WidthOnly, {72, 72, 122, 300}, &broken, 0, Value::object()},
        {"width shrinks, right", A::WidthOnly, {72, 72, 572, 300}, &broken, 5, Value::object()},
        {"width, centre, insets", A::WidthOnly, {272, 72, 322, 300}, &broken, 4, {{"inset", {2, 6, 2, 10}}}},
        {"width, two columns", A::WidthOnly, {72, 72, 122, 300}, &broken, 0, {{"columns", 2}, {"gutter", 12}}},
        {"both, top left", A::HeightAndWidth, {72, 72, 122, 90}, &broken, 0, Value::object()},
        {"both, bottom right", A::HeightAndWidth, {72, 72, 572, 400}, &broken, 8, Value::object()},
        {"proportions grow", A::HeightAndWidthProportionally, {72, 72, 272, 100}, &long_text, 0, Value::object()},
        {"proportions shrink, centre", A::HeightAndWidthProportionally, {72, 72, 372, 300}, &broken, 4, {}},
        {"proportions, columns", A::HeightAndWidthProportionally, {72, 72, 372, 172}, &long_text, 8, {{"columns", 2}}},
    };
    // The story composed with `frame` at `r`: whether it is overset, and the frame's line count.
    const auto at = [&](doc::ItemId frame, doc::StoryId story, const geom::Rect& r) {
        // Works on a clone, so trying another size neither changes the session's document nor sets
        // off a refit. The options are cloned too, so insets and columns count in the trial.
        doc::Document trial = st->doc->clone();
        trial.item_mut(frame)->path = geom::shapes::rectangle(r);
        const compose::ComposedStory c = compose::compose_story(trial, story);
        // A frame with no composed entry reports 0 lines instead of reading past the end of the
        // list.
        const auto it = std::ranges::find(c.frames, frame, &compose::FrameText::item);
        return std::pair{c.overset.has_value(), it == c.frames.end() ? 0 : it->lines.size()};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [frame, story] = text(c.rect);
        change([&, frame = frame, story = story](doc::Document& d) {
            EXPECT_TRUE(d.set_story_text(story, *c.text));
            d.item_mut(frame)->content.text()->options.autoSizeRef = static_cast<std::uint8_t>(c.ref);
            return 0;
        });
        Value p = c.options;
        p["ids"] = ids({frame});
        // Turns the enum into the name the parameter expects, so the table can use the enum and
        // compare against it later.
        p["autoSize"] = json::to_value(c.mode);
        ASSERT_TRUE(run("object.textFrameOptions", p));
        const geom::Rect box = *item(frame).path.bounds();
        // Fitted again, it stays as it is.
        ASSERT_TRUE(run("object.textFrameOptions", p));
        // Must be exact. If the result drifted even slightly on a second run, the frame would
        // creep with each later edit of its text.
        EXPECT_EQ(*item(frame).path.bounds(), box);
        // Turns the reference number into fractions of width and height. Number 5 gives 5 % 3 = 2,
        // so 1.0 across, and 5 / 3 = 1, so 0.5 down: the middle of the right edge. The first
        // division has to stay a whole-number one.
        const double across = c.ref % 3 / 2.0, down = c.ref / 3 / 2.0;
        EXPECT_NEAR(box.x0 + box.width() * across, c.rect.x0 + c.rect.width() * across, 1e-6);
        EXPECT_NEAR(box.y0 + box.height() * down, c.rect.y0 + c.rect.height() * down, 1e-6);
        EXPECT_EQ(options(frame).columns, c.options.contains("columns") ? 2u : 1u);
        const auto [overset, lines] = at(frame, story, box);
        EXPECT_FALSE(overset) << box.width() << " x " << box.height();
        if (c.mode == A::HeightAndWidthProportionally) {
            EXPECT_NEAR(box.width() / box.height(), c.rect.width() / c.rect.height(), 1e-9);
            // Scales both sides by one factor that takes a single point off the longer one: 200 ×
            // 100 becomes 199 × 99.5. The aspect is kept, so this tests the next smaller
            // proportional size.
            const double less = 1 - 1 / std::max(box.width(), box.height());
            const geom::Rect smaller{box.x0, box.y0, box.x0 + box.width() * less, box.y0 + box.height() * less};
            EXPECT_TRUE(at(frame, story, smaller).first) << box.width() << " x " << box.height();
            // A proportional frame may break its lines anywhere, so the line counts checked below
            // do not apply to it.
            continue;
        }
        // Two paragraphs, one with a forced line break: three lines; a point narrower, one more
        // (or, with the height fitted to three, overset).
        EXPECT_EQ(lines, 3u) << box.width();
        // The two outcomes depend on the mode. With spare height the extra line is simply set,
        // while with the height fitted to three lines it has nowhere to go and the text oversets.
        const auto [narrower_overset, narrower_lines] = at(frame, story, {box.x0, box.y0, box.x1 - 1, box.y1});
        EXPECT_TRUE(narrower_overset || narrower_lines > lines) << box.width();
        if (c.mode == A::WidthOnly) {
            EXPECT_EQ(box.height(), c.rect.height());
        } else {
            // The same one-point test in the other direction: the fitted height must also be the
            // least that holds the three lines.
            EXPECT_TRUE(at(frame, story, {box.x0, box.y0, box.x1, box.y1 - 1}).first) << box.height();
        }
    }
}

// Fit Text in width on a paragraph longer than the spread: the reference point the person chose
// stays where it was, the frame stays on its spread, and the answer says the text still does
// not fit.
TEST_F(Frames, FitTextWidthKeepsItsPointAndItsSpread) {
    std::string paragraph;
    for (int i = 0; i < 60; ++i) paragraph += "The evening and the morning were the day. ";
    // The limits come from the spread's own bounds, so the test does not depend on the page size
    // the fixture picks.
    const geom::Rect pages = st->doc->spreads.front()->bounds();
    const geom::Rect rect{200, 72, 360, 300};
    // These cover the left edge (0 and 3), the right edge (2) and the centre (4), which limit the
    // width in different ways: by the room on one side, or on both.
    for (const int ref : {0, 2, 4, 3}) {
        SCOPED_TRACE(ref);
        const auto [frame, story] = text(rect);
        change([&, story = story](doc::Document& d) { return d.set_story_text(story, paragraph).has_value(); });
        const auto r = run("object.textFrameOptions", {{"ids", ids({frame})}, {"autoSize", "widthOnly"}, {"autoSizeRef", ref}});
        ASSERT_TRUE(r) << r.error().message();
        // Running out of room is not an error: the command succeeds, widens as far as it can and
        // reports the rest in its answer.
        EXPECT_EQ((*r)["overset"], true);
        // Guards against making the text fit by quietly switching to another reference point with
        // more room.
        EXPECT_EQ(options(frame).autoSizeRef, ref);
        const geom::Rect box = *item(frame).path.bounds();
        const double across = ref % 3 / 2.0;
        EXPECT_NEAR(box.x0 + box.width() * across, rect.x0 + rect.width() * across, 1e-6);
        EXPECT_GT(box.width(), rect.width());
        // The small tolerance allows for rounding where the frame ends exactly on the edge of the
        // spread.
        EXPECT_GE(box.x0, pages.x0 - 1e-6);
        EXPECT_LE(box.x1, pages.x1 + 1e-6);
        EXPECT_EQ(box.height(), rect.height());
    }
    const auto [other, other_story] = text(rect);
    // With nine reference points numbered from 0, 9 is the first number past the end.
    EXPECT_EQ(error("object.textFrameOptions", {{"ids", ids({other})}, {"autoSizeRef", 9}}),
              "invalid parameters for `object.textFrameOptions`: `autoSizeRef` must be a whole number from 0 to 8");
}

// Fit Text's height holds the frame on its spread as its width does: a frame near the foot of
// the page grows down to the page's foot and no further (from the top), up to the page's head
// (from the foot) or both ways evenly (from the middle), and says its text still does not fit.
TEST_F(Frames, FitTextHeightKeepsItsSpread) {
    std::string paragraph;
    for (int i = 0; i < 200; ++i) paragraph += "The evening and the morning were the day. ";
    const geom::Rect pages = st->doc->spreads.front()->bounds();
    // Starts low on the page, so growth from the top soon meets the foot, while growth from the
    // foot has most of the page above it.
    const geom::Rect rect{200, 600, 360, 700};
    for (const char* mode : {"heightOnly", "heightAndWidth"})
        for (const int ref : {0, 3, 6}) {
            SCOPED_TRACE(fmt::format("{} {}", mode, ref));
            const auto [frame, story] = text(rect);
            change([&, story = story](doc::Document& d) { return d.set_story_text(story, paragraph).has_value(); });
            const auto r = run("object.textFrameOptions", {{"ids", ids({frame})}, {"autoSize", mode}, {"autoSizeRef", ref}});
            ASSERT_TRUE(r) << r.error().message();
            // Reads the key with a fallback, so an answer without it fails this expectation
            // instead of breaking the test.
            EXPECT_TRUE(r->value("overset", false)) << r->dump();
            const geom::Rect box = *item(frame).path.bounds();
            EXPECT_GT(box.height(), rect.height());
            EXPECT_GE(box.y0, pages.y0 - 1e-6);
            EXPECT_LE(box.y1, pages.y1 + 1e-6);
            EXPECT_GE(box.x0, pages.x0 - 1e-6);
            EXPECT_LE(box.x1, pages.x1 + 1e-6);
            // References 0 and 6 pin one edge exactly. For 3, which grows both ways about the
            // middle, the test checks growth and the spread's limits only.
            if (ref == 0) {
                EXPECT_NEAR(box.y0, rect.y0, 1e-6);
            }
            if (ref == 6) {
                EXPECT_NEAR(box.y1, rect.y1, 1e-6);
            }
        }
}

// What a frame sized by its text keeps: its size without text or without proportions, its
// transform (it is sized in its own space, as it would be unturned), a width within its spread
// about its reference point (the top centre here); and it follows later typing.
TEST_F(Frames, FitTextKeepsSizesSane) {
    // A single unbroken word, so there is no space to break at and the line asks for more width
    // than the spread has.
    const std::string one_line(3000, 'm');
    const geom::Rect pages = st->doc->spreads.front()->bounds();
    // The rectangle runs from 72 to 172, so its centre is at 122. Growing evenly about that point
    // stops at the nearer edge, which gives twice the smaller distance: on a spread from 0 to 612
    // that would be 2 × 122 = 244.
    const double spread_room = 2 * std::min(122 - pages.x0, pages.x1 - 122);
    const geom::Affine turned = geom::Affine::rotate(0.5);
    // Builds a new frame on each call and returns its outline's bounds before the transform, so
    // turned and unturned frames can be compared directly.
    const auto fitted = [&](doc::AutoSize mode, geom::Rect rect, const std::string& words, geom::Affine xf = {}) {
        const auto [frame, story] = text(rect);
        change([&, frame = frame, story = story](doc::Document& d) {
            EXPECT_TRUE(d.set_story_text(story, words));
            d.item_mut(frame)->xf = xf;
            return 0;
        });
        EXPECT_TRUE(run("object.textFrameOptions", {{"ids", ids({frame})}, {"autoSize", json::to_value(mode)}}));
        EXPECT_EQ(item(frame).xf, xf);
        return *item(frame).path.bounds();
    };
    using A = doc::AutoSize;
    const geom::Rect rect{72, 72, 172, 172};
    for (const A mode : {A::WidthOnly, A::HeightAndWidth, A::HeightAndWidthProportionally}) {
        SCOPED_TRACE(json::to_value(mode).dump());
        // With no text there is nothing to size by, and a frame shrunk to nothing would be lost to
        // the user, so the rectangle must come back untouched.
        EXPECT_EQ(fitted(mode, rect, ""), rect);
        EXPECT_EQ(fitted(mode, rect, "A few words.", turned), fitted(mode, rect, "A few words."));
    }
    EXPECT_NEAR(fitted(A::WidthOnly, rect, one_line).width(), spread_room, 1e-6);
    // The height is zero, so width divided by height has no finite value. The frame has to be left
    // alone instead of being given an infinite or undefined size.
    const geom::Rect flat{72, 72, 172, 72};
    EXPECT_EQ(fitted(A::HeightAndWidthProportionally, flat, "A few words."), flat) << "no proportions to keep";

    // Columns of a fixed width: the frame takes theirs, the gutter and the insets.
    const auto [fixed, fixed_story] = text(rect);
    // The options are set directly, so the auto-size command that follows is the first thing to
    // act on them. Insets run top, left, bottom, right, which makes 3 the left and 5 the right
    // one.
    change([&, fixed = fixed](doc::Document& d) {
        doc::TextFrameOptions& o = d.item_mut(fixed)->content.text()->options;
        o.columnsKind = doc::ColumnsKind::FixedWidth;
        o.columnWidth = 80;
        o.columns = 2;
        o.inset = {0, 3, 0, 5};
        return 0;
    });
    ASSERT_TRUE(run("object.textFrameOptions", {{"ids", ids({fixed})}, {"autoSize", "widthOnly"}}));
    // Two columns of 80, the default gutter of 12 between them, and side insets of 3 and 5 make
    // 180. The width of the text plays no part when columns are fixed.
    EXPECT_DOUBLE_EQ(item(fixed).path.bounds()->width(), 2 * 80 + 12 + 3 + 5);

    // Typing on: the frame widens with its longest line and narrows again.
    const auto [frame, story] = text(rect);
    ASSERT_TRUE(run("object.textFrameOptions", {{"ids", ids({frame})}, {"autoSize", "widthOnly"}}));
    const double one_word = item(frame).path.bounds()->width();
    ASSERT_TRUE(run("story.setText", {{"story", story.value}, {"text", "words and more words"}}));
    const double more = item(frame).path.bounds()->width();
    // The margin of 20 points rules out a change caused by rounding: the frame must really have
    // followed the longer line.
    EXPECT_GT(more, one_word + 20);
    ASSERT_TRUE(run("story.setText", {{"story", story.value}, {"text", "words"}}));
    // Compared with a tolerance, since the frame reaches this width from a wider one this time and
    // not from its first rectangle.
    EXPECT_NEAR(item(frame).path.bounds()->width(), one_word, 0.2);
}

TEST_F(Frames, TextFrameOptionsVerticalAndTheCaretStory) {
    const auto [first, story] = text();
    const doc::ItemId second = add({0, 400, 100, 500});
    change([&](doc::Document& d) { return d.thread(first, second); });
    const doc::ItemId pic = graphic({0, 0, 10, 10}, {5, 5});
    // Saved before the command, so the test can count how often the story was marked as changed.
    const std::uint64_t rev = st->doc->story(story)->rev;
    // Counts the targets given, so the picture is included although it has no text options to set.
    EXPECT_EQ(*run("object.textFrameOptions", {{"ids", ids({first, second, pic})}, {"vertical", true}}),
              (Value{{"changed", 3}}));
    EXPECT_TRUE(st->doc->story(story)->vertical);
    // Two of the targets belong to this story, yet the revision rises by one: direction is a
    // property of the story and is switched once, not once per frame.
    EXPECT_EQ(st->doc->story(story)->rev, rev + 1);

    // A caret alone: the frames of its story.
    select({});
    // Both frames of the thread are expected to change, not just the one holding the caret,
    // because this command goes from the caret to the story and from there to its frames.
    st->selection.text = doc::TextSel{story, 0, 0, first, std::nullopt};
    auto r = run("object.textFrameOptions", {{"columns", 2}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, (Value{{"changed", 2}}));
    EXPECT_EQ(options(first).columns, 2u);
    EXPECT_EQ(options(second).columns, 2u);
    // A caret in a story that is gone: nothing to change.
    st->selection.text->story = doc::StoryId{9999};
    // Called directly instead of through Session::execute, so the command's own handling of the
    // missing story is what gets tested. It answers with a count of 0 and no error.
    EXPECT_EQ(*cmd::find_command("object.textFrameOptions")->run(s, {{"columns", 3}}), (Value{{"changed", 0}}));
}

// The commands of a frame's own options, run with the caret in a text frame and nothing else
// selected, act on the frame that holds the caret; a command of the selection itself still asks
// for one.
TEST_F(Frames, FrameOptionsActOnTheFrameOfTheCaret) {
    const auto [frame, story] = text();
    // A bystander: it is neither selected nor holding the caret, so a command that picked its
    // target wrongly would change it.
    const doc::ItemId other = add({200, 0, 300, 50});
    const struct {
        const char* id;
        Value params;
        std::function<bool(const doc::Item&)> done;
    } cases[] = {
        {"object.textWrap", {{"mode", "jumpObject"}}, [](const doc::Item& i) { return i.wrap.mode == doc::WrapMode::JumpObject; }},
        {"object.dropShadow", {{"on", true}}, [](const doc::Item& i) { return i.effects.dropShadow.on; }},
        {"transform.set", {{"x", 50}}, [](const doc::Item& i) { return std::abs(i.bounds().x0 - 50) < 1e-9; }},
        {"object.cornerOptions", {{"size", 5}}, [](const doc::Item& i) { return i.corners.corners[0].size == 5; }},
        {"object.exportOptions", {{"altText", "Caret"}}, [](const doc::Item& i) { return i.altText == "Caret"; }},
        {"object.feather", {{"width", 4}}, [](const doc::Item& i) { return i.effects.feather == 4; }},
        {"object.opacity", {{"opacity", 0.5}}, [](const doc::Item& i) { return i.opacity == 0.5f; }},
        {"object.primaryTextFrame", {{"on", true}}, [&](const doc::Item& i) {
             // Being primary is stored in the document's settings and not on the item, so this
             // check reads the current snapshot as well as the frame.
             return i.content.text() && st->doc->settings->primaryStory == i.content.text()->story;
         }},
    };
    const DocPtr start = st->doc;
    for (const auto& c : cases) {
        st->doc = start;
        // Clear first, then place the caret: select() resets the whole selection, text included,
        // and would wipe out a caret set before it.
        select({});
        st->selection.text = doc::TextSel{story, 0, 0, frame, std::nullopt};
        auto r = run(c.id, c.params);
        ASSERT_TRUE(r) << c.id << ": " << r.error().message();
        EXPECT_TRUE(c.done(item(frame))) << c.id;
        EXPECT_EQ(st->doc->item(other), start->item(other)) << c.id << ": the other frame is left alone";
    }
    // A query works from the caret too. The frame has no rotation, so the answer is 0.
    EXPECT_EQ((*run("transform.info"))["rotation"], 0);
    // The layers of a placed PDF: the caret's frame is asked about, and it holds text.
    EXPECT_EQ(error("object.pdfLayers"), "invalid parameters for `object.pdfLayers`: not a placed PDF");
    EXPECT_EQ(error("object.layerOptions", {{"hidden", {"Text"}}}),
              "invalid parameters for `object.layerOptions`: select a placed PDF");
    // This command does not fall back to the caret's frame, so with no item selected it is
    // unavailable, and the refusal comes before its parameters matter.
    EXPECT_EQ(error("object.fill", {{"swatch", "[Black]"}}), "command `object.fill` is not available right now: nothing selected");
    // With the caret gone as well, even a command that accepts one has no target left. This shows
    // that the caret alone made the earlier runs possible.
    st->selection.text.reset();
    EXPECT_EQ(error("object.textWrap", {{"mode", "none"}}),
              "command `object.textWrap` is not available right now: nothing selected");
}

TEST_F(Frames, TextWrap) {
    const doc::ItemId a = add();
    select({a});
    using M = doc::WrapMode;
    using O = std::array<double, 4>;
    struct Case {
        Value params;
        M mode;
        O offsets;
        bool invert;
    };
    // Every row starts from contour, offsets of 9 and invert on. A missing or unknown mode becomes
    // BoundingBox instead of keeping contour, and names are case-sensitive, so "Contour" is
    // unknown. A list of two offsets is ignored, one number fills the four sides, and negative
    // values are kept. A missing invert leaves the flag alone.
    const Case cases[] = {
        {Value::object(), M::BoundingBox, {9, 9, 9, 9}, true},
        {{{"mode", "contour"}, {"offset", {1, 2}}}, M::Contour, {9, 9, 9, 9}, true},
        {{{"mode", "Contour"}, {"offset", 3}}, M::BoundingBox, {3, 3, 3, 3}, true},
        {{{"mode", "none"}, {"offset", {1, 2, 3, -4}}, {"invert", false}}, M::None, {1, 2, 3, -4}, false},
        {{{"mode", "jumpObject"}}, M::JumpObject, {9, 9, 9, 9}, true},
    };
    for (const auto& c : cases) {
        change([&](doc::Document& d) {
            // Uses values unlike the defaults, so that a setting that was kept can be told from
            // one that was reset.
            d.item_mut(a)->wrap = {M::Contour, {9, 9, 9, 9}, true, doc::WrapSide::LargestArea};
            return 0;
        });
        Value p = c.params;
        p["ids"] = ids({a, doc::ItemId{999}});
        // The count is 2 although id 999 names no item: it reflects the ids passed in, not the
        // items found.
        EXPECT_EQ(*run("object.textWrap", p), (Value{{"changed", 2}}));
        const doc::TextWrap& w = item(a).wrap;
        EXPECT_EQ(w.mode, c.mode) << p.dump();
        EXPECT_EQ(w.offsets, c.offsets) << p.dump();
        EXPECT_EQ(w.invert, c.invert) << p.dump();
        // The command has no say over the side, so replacing the whole wrap record instead of its
        // single fields would lose it.
        EXPECT_EQ(w.side, doc::WrapSide::LargestArea);
    }
    // The mode is valid here and the flag is not; one bad parameter refuses the whole command.
    EXPECT_EQ(error("object.textWrap", {{"mode", "jumpObject"}, {"invert", "no"}, {"ids", ids({a})}}),
              "invalid parameters for `object.textWrap`: `invert` must be true or false");
}

TEST_F(Frames, PrimaryTextFrame) {
    const auto [frame, story] = text();
    const auto [other_frame, other] = text({200, 300, 300, 400});
    const doc::ItemId pic = graphic({0, 0, 10, 10}, {5, 5});
    select({frame});
    // Reads the settings anew on each call, because every command may have replaced the snapshot.
    const auto primary = [&] { return st->doc->settings->primaryStory; };
    EXPECT_EQ(*run("object.primaryTextFrame"), (Value{{"primary", true}, {"story", story.value}}));
    EXPECT_EQ(primary(), story);
    // Without `on` the command toggles: the story was primary a moment ago, so the same call now
    // clears it.
    EXPECT_EQ(*run("object.primaryTextFrame"), (Value{{"primary", false}, {"story", story.value}}));
    EXPECT_EQ(primary(), std::nullopt);

    // The first target that is a text frame names the story.
    EXPECT_EQ(*run("object.primaryTextFrame", {{"ids", ids({pic, other_frame, frame})}, {"on", true}}),
              (Value{{"primary", true}, {"story", other.value}}));
    // Off for another story leaves the primary one.
    EXPECT_EQ(*run("object.primaryTextFrame", {{"on", false}}), (Value{{"primary", false}, {"story", story.value}}));
    // The answer above describes the selected frame's story, which is not primary, while the
    // document keeps the other one. Switching off must compare stories before it clears the
    // setting.
    EXPECT_EQ(primary(), other);
    EXPECT_EQ(error("object.primaryTextFrame", {{"on", "no"}}),
              "invalid parameters for `object.primaryTextFrame`: `on` must be true or false");
    // A toggle looks at whether this very story is primary. Another one is, so the result is on,
    // and it takes that story's place.
    EXPECT_EQ(*run("object.primaryTextFrame"), (Value{{"primary", true}, {"story", story.value}}));
    EXPECT_EQ(primary(), story);

    // Taken after several successful runs, so the count is not zero and the test shows that a
    // refusal adds no further undo step.
    const std::size_t undo = st->history.undo.size();
    EXPECT_EQ(error("object.primaryTextFrame", {{"ids", ids({pic})}}),
              "invalid parameters for `object.primaryTextFrame`: select a text frame");
    EXPECT_EQ(st->history.undo.size(), undo);
}

}  // namespace

}  // namespace object_frame_test
