// Object styles by command: names, what a style captures from the selection, and applying a
// style to frames, groups and threads.

#include <gtest/gtest.h>

#include "doc/item/item.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "engine/session.h"
#include "fixture.h"

namespace style_object_test {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::add_box;
using engine::testing::document;
using engine::testing::params;

// Two pages whose primary text frames share one story, and a box holding no content.
struct ObjectStyles : ::testing::Test {
    // The session owns the state behind `st`, and the ids are plain values. They stay usable when
    // a command swaps the document, which a pointer to an item would not.
    Session s;
    DocState* st = nullptr;
    doc::StoryId story{0};
    doc::ItemId first{0}, second{0}, box{0};

    void SetUp() override {
        doc::Document d = document(2, true);
        story = d.stories.begin()->first;
        ASSERT_TRUE(d.set_story_text(story, "one\ntwo"));
        // Both ids come from the same story's frame list, so `first` and `second` are two frames
        // of one thread. `at` throws if the document did not get its two frames.
        first = d.story(story)->frames.at(0);
        second = d.story(story)->frames.at(1);
        // The box has to be added before `d` is moved into the state below.
        box = add_box(d);
        s.prefs.smartTextReflow = false;  // the short story keeps its second, empty frame
        s.add_document(DocState::new_(std::move(d)));
        st = s.active_state();
    }
    EngineResult<json::Value> run(const char* id, const char* p) { return s.execute(id, params(p)); }
    // Gives one text for either outcome, with "(ok)" for success, so a failed comparison prints
    // the unexpected error itself.
    std::string error(const char* id, const char* p) {
        auto r = run(id, p);
        return r ? "(ok)" : r.error().message();
    }
    const doc::Styles& styles() const { return *st->doc->styles; }
    // A created style is appended to the sheet, so this is the one just made. That holds only
    // right after a successful create or a direct append.
    const doc::ObjectStyle& last() const { return styles().object.back(); }
    const doc::Story& text() const { return *st->doc->story(story); }
    // Changes the working document in place, as a test's setting.
    template <class F>
    void change(F&& f) {
        // Works on a clone because the current document is const. Pointers and references taken
        // from the earlier document do not follow the change.
        doc::Document d = st->doc->clone();
        f(d);
        st->doc = std::make_shared<const doc::Document>(std::move(d));
    }
};

// Names pile up from row to row, so the order matters. A taken name gets a number after its whole
// text: the second "Frame" is "Frame 2", and a request for "Frame 2" then gives "Frame 2 2", not
// "Frame 4". Case counts, so "frame" is free. A null name acts like a missing one and meets
// "Object Style 1" from the row before. An empty name is taken as it is.
TEST_F(ObjectStyles, CreateNames) {
    struct Case {
        const char* p;
        const char* name;
    };
    const Case cases[] = {
        {R"({"name": "Frame", "fromSelection": false})", "Frame"},
        {R"({"name": "Frame", "fromSelection": false})", "Frame 2"},
        {R"({"name": "Frame", "fromSelection": false})", "Frame 3"},
        {R"({"name": "Frame 2", "fromSelection": false})", "Frame 2 2"},
        {R"({"name": "frame", "fromSelection": false})", "frame"},
        {R"({"fromSelection": false})", "Object Style 1"},
        {R"({"name": null})", "Object Style 1 2"},
        {R"({"name": "", "fromSelection": false})", ""},
    };
    for (const Case& c : cases) {
        auto r = run("style.object.create", c.p);
        ASSERT_TRUE(r) << c.p;
        EXPECT_EQ(*r, (json::Value{{"name", c.name}})) << c.p;
        // Nothing selected: a style that has only its name.
        doc::ObjectStyle bare;
        bare.name = c.name;
        // Compares the whole style with a default one that has just the name, so any field
        // captured by mistake makes the row fail.
        EXPECT_EQ(last(), bare) << c.p;
    }
}

// Covers which selected item a style is taken from, what is taken from it, and what the parameters
// override.
TEST_F(ObjectStyles, CreateCapturesFillStrokeAndFrameOptions) {
    // The frame gets values unlike the defaults, gradient and tint included, so that equality
    // below means they were really captured.
    change([&](doc::Document& d) {
        doc::Item& frame = *d.item_mut(first);
        frame.fill = doc::Fill::of_swatch("Gold");
        frame.fill.tint = 0.5f;
        frame.fill.gradientAngle = 30;
        frame.fill.gradientVector = std::array<double, 4>{0, 0, 10, 10};
        frame.fill.overprint = true;
        frame.stroke.swatch = "[Black]";
        frame.stroke.weight = 3;
        frame.content.text()->options.columns = 3;
        frame.opacity = 0.5f;
        // The box's weight of 7 against the frame's 3 shows which of the two a style was taken
        // from when both are selected.
        d.item_mut(box)->stroke.weight = 7;
    });
    // Copies, not references: each create below replaces the document these were read from.
    const doc::Item frame = *st->doc->item(first);
    const doc::Item boxed = *st->doc->item(box);
    struct Case {
        std::vector<doc::ItemId> selected;
        const char* p;
        std::optional<doc::Fill> fill;
        std::optional<doc::Stroke> stroke;
        std::optional<doc::TextFrameOptions> options;
        std::optional<std::string> paragraph;
    };
    // The first selected item decides: {first, box} gives the frame's values and {box, first} the
    // box's, without frame options because the box has no text. Leaving out `fromSelection` means
    // true. An empty selection, or one whose only id is unknown, captures nothing and is no error.
    // The paragraph style "Nowhere" is stored although this test makes no style of that name.
    const Case cases[] = {
        {{first}, R"({})", frame.fill, frame.stroke, frame.content.text()->options, {}},
        {{first, box}, R"({})", frame.fill, frame.stroke, frame.content.text()->options, {}},
        {{box, first}, R"({"fromSelection": true})", boxed.fill, boxed.stroke, {}, {}},
        {{first}, R"({"fromSelection": false})", {}, {}, {}, {}},
        {{}, R"({})", {}, {}, {}, {}},
        {{doc::ItemId{999}}, R"({})", {}, {}, {}, {}},
        // A named fill replaces the captured gradient with a plain one at full tint.
        {{first},
         R"({"fill": "[Black]", "paragraphStyle": "Nowhere"})",
         doc::Fill::of_swatch("[Black]"),
         frame.stroke,
         frame.content.text()->options,
         "Nowhere"},
    };
    for (const Case& c : cases) {
        // The whole selection is reset first, so nothing but the row's items can influence the
        // capture.
        st->selection = {};
        st->selection.items = c.selected;
        ASSERT_TRUE(run("style.object.create", c.p)) << c.p;
        EXPECT_EQ(last().fill, c.fill) << c.p;
        EXPECT_EQ(last().stroke, c.stroke) << c.p;
        EXPECT_EQ(last().textFrame, c.options) << c.p;
        EXPECT_EQ(last().paragraphStyle, c.paragraph) << c.p;
        // Nothing here asks for a parent, and capturing from an item must not give the style one.
        EXPECT_EQ(last().basedOn, std::nullopt) << c.p;
    }
    // A group captures its own fill and stroke, and no frame options.
    st->selection = {};
    // The selection is empty at this point and the create below passes no ids. The fill and stroke
    // it captures can only come from the selection, so this relies on `object.group` selecting the
    // group it makes.
    ASSERT_TRUE(run("object.group",
                    (R"({"ids": [)" + std::to_string(first.value) + "," + std::to_string(box.value) + "]}").c_str()));
    ASSERT_TRUE(run("style.object.create", R"({"name": "G"})"));
    EXPECT_TRUE(last().fill);
    EXPECT_TRUE(last().stroke);
    EXPECT_EQ(last().textFrame, std::nullopt);
}

// Each refusal must name its reason and leave the document as it was.
TEST_F(ObjectStyles, ApplyRefusals) {
    ASSERT_TRUE(run("style.object.create", R"({"name": "Frame", "fromSelection": false})"));
    struct Case {
        bool selected;  // the box
        const char* p;
        const char* error;
    };
    // The first two rows have nothing usable to act on: no selection, or explicit ids of which
    // none exists. The third has an unknown id and no name, and the missing name is what gets
    // reported. The fourth shows that style names are matched with their case, since "Frame"
    // exists and "frame" does not.
    const Case cases[] = {
        {false, R"({"name": "Frame"})", "command `style.object.apply` is not available right now: nothing selected"},
        {false, R"({"name": "Frame", "ids": [999]})",
         "command `style.object.apply` is not available right now: no object with id 999"},
        {true, R"({"ids": [999]})", "invalid parameters for `style.object.apply`: missing name"},
        {true, R"({"name": "frame"})", "invalid parameters for `style.object.apply`: no object style `frame`"},
    };
    for (const Case& c : cases) {
        st->selection = {};
        if (c.selected) st->selection.items = {box};
        const auto before = st->doc;
        EXPECT_EQ(error("style.object.apply", c.p), c.error) << c.p;
        EXPECT_EQ(st->doc, before) << c.p;
    }
}

// Applies styles first to a box without text and then to the frames of a thread, using the story's
// revision number to see how often its text was restyled.
TEST_F(ObjectStyles, ApplyFieldsAndParagraphStyle) {
    // Overrides in the story that the paragraph style must leave.
    change([&](doc::Document& d) {
        // "one\ntwo" has two paragraphs. The second gets its own alignment and the first two
        // characters their own size, one override each, which are counted again after the style is
        // applied.
        doc::Story& t = doc::make_mut(d.stories[story]);
        t.paras.mut(1).para.mut().set_json("align", "center");
        t.format_chars(0, 2, [](doc::CharFormat& f) { (void)f.over.mut().set_json("size", 20); });
    });
    ASSERT_TRUE(run("style.paragraph.create", R"({"name": "Body"})"));
    ASSERT_TRUE(run("style.object.create", R"({"name": "Bare", "fromSelection": false})"));
    ASSERT_TRUE(run("style.object.create",
                    R"({"name": "Text", "fromSelection": false, "fill": "Gold", "paragraphStyle": "Body"})"));
    st->selection = {};
    st->selection.items = {second};
    const doc::TextFrameOptions options = [&] {
        doc::TextFrameOptions o;
        o.columns = 2;
        return o;
    }();
    change([&](doc::Document& d) {
        // Added directly to the sheet, so that a style can have a stroke and frame options without
        // an item to capture them from. The create calls above leave the selection out and so set
        // neither.
        doc::ObjectStyle& full = d.styles_mut().object.emplace_back();
        full.name = "Full";
        full.stroke = doc::Stroke::none();
        full.stroke->weight = 4;
        full.textFrame = options;
        full.paragraphStyle = "Body";
    });

    // A style without fields: only the name changes.
    const doc::Item box_before = *st->doc->item(box);
    // The baseline for every revision check below, up to the last one, which expects three more.
    const std::uint64_t rev = text().rev;
    ASSERT_EQ(error("style.object.apply", (R"({"name": "Bare", "ids": [)" + std::to_string(box.value) + "]}").c_str()),
              "(ok)");
    // Comparing the whole item with a copy that differs in `objectStyle` proves that fields the
    // style lacks leave the item's own values alone.
    doc::Item expected = box_before;
    expected.objectStyle = "Bare";
    EXPECT_EQ(*st->doc->item(box), expected);
    // A paragraph style given to a box touches no story; unknown ids are skipped.
    ASSERT_EQ(error("style.object.apply", (R"({"name": "Text", "ids": [)" + std::to_string(box.value) + "]}").c_str()),
              "(ok)");
    EXPECT_EQ(st->doc->item(box)->fill, doc::Fill::of_swatch("Gold"));
    EXPECT_EQ(text().rev, rev);
    EXPECT_EQ(text().paras[0].style, "[Basic Paragraph]");

    // The selected second frame of the thread: the whole story takes the paragraph style.
    ASSERT_EQ(error("style.object.apply", R"({"name": "Full"})"), "(ok)");
    // One frame was styled, so the story goes up by one revision, although both of its paragraphs
    // changed.
    EXPECT_EQ(text().rev, rev + 1);
    EXPECT_EQ(text().paras[0].style, "Body");
    EXPECT_EQ(text().paras[1].style, "Body");
    // The alignment set at the start is still the single override here, and the size is still the
    // single one on the first run: applying through an object style does not clear them.
    EXPECT_EQ(text().paras[1].para->count(), 1u);
    EXPECT_EQ(text().chars.front().format.over->count(), 1u);
    const doc::Item& styled = *st->doc->item(second);
    EXPECT_EQ(styled.objectStyle, "Full");
    EXPECT_EQ(styled.stroke.weight, 4);
    EXPECT_EQ(styled.content.text()->options, options);
    // Frame options belong to each frame, so the first frame keeps its own although the paragraph
    // style reached the text they share.
    EXPECT_NE(st->doc->item(first)->content.text()->options, options);

    // Both frames of the thread: the story is restyled twice.
    ASSERT_EQ(error("style.object.apply", (R"({"name": "Text", "ids": [)" + std::to_string(first.value) + ", 999, " +
                                           std::to_string(second.value) + "]}")
                                              .c_str()),
              "(ok)");
    // Counted from the baseline: one revision for "Full" on the second frame, then two for "Text",
    // because each listed frame restyles the story they share. The unknown id 999 between them
    // adds nothing and stops nothing.
    EXPECT_EQ(text().rev, rev + 3);
    EXPECT_EQ(st->doc->item(first)->objectStyle, "Text");
    EXPECT_EQ(st->doc->item(second)->fill, doc::Fill::of_swatch("Gold"));
    // Objects given by id are styled without being selected: the selection still holds only the
    // second frame.
    EXPECT_EQ(st->selection.items, (std::vector{second}));
}

}  // namespace style_object_test
