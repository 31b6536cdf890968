// Captions through the command table: where `object.caption` puts its frames, what templates
// expand to, and live captions kept current by every edit.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compose/story.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "engine/cmd/captions.h"
#include "object_fixture.h"

namespace captions_test {

using namespace brivane;
using namespace brivane::engine;
using geom::Affine;
using geom::Rect;
using json::Value;

// Set-up goes through `add` and `change`, which leave no undo step behind. Tests that compare undo
// labels or expect an empty history depend on that.
struct Captions : engine::testing::ObjectSession {
    // A graphic frame of path `r` and transform `xf` showing asset `asset` at natural size
    // `size`, drawn through `content`.
    doc::ItemId graphic(Rect r, Affine xf, doc::AssetId asset, std::array<double, 2> size, Affine content = {}) {
        // Starts as a plain frame, which the edit below then fills with the graphic.
        const doc::ItemId id = add(r, xf);
        change([&](doc::Document& d) {
            doc::Graphic g;
            // The graphic holds just the asset's id. File name, format and pixel size are read
            // from the entry made by `asset()`, so a test that expands templates has to call that
            // as well.
            g.asset = asset;
            g.size = size;
            g.xf = content;
            d.item_mut(id)->content = g;
            return 0;
        });
        return id;
    }
    // Registers a file without any image data. `px` is left unset for a format that has no pixel
    // count, such as the PDF below.
    void asset(std::uint64_t id, std::string name, std::string mime, std::optional<std::array<std::uint32_t, 2>> px) {
        change([&](doc::Document& d) {
            auto a = std::make_shared<doc::Asset>();
            a->id = doc::AssetId{id};
            a->name = std::move(name);
            a->mime = std::move(mime);
            a->pixels = px;
            d.assets[a->id] = a;
            return 0;
        });
    }
    // The frame must hold text, as nothing is checked on the way. The reference points into the
    // current document, so call this again after an edit to see the new text.
    const doc::Story& story_of(doc::ItemId frame) const {
        return *st->doc->story(item(frame).content.text()->story);
    }
    // `at` throws when the list is missing or empty, so a wrong result fails the test instead of
    // giving a made-up id.
    doc::ItemId made(const Value& result) const { return doc::ItemId{result.at("ids").at(0).get<std::uint64_t>()}; }
};

TEST_F(Captions, BoxesBesideTheItem) {
    // 100 wide and 50 high, given as left, top, right, bottom. The expected boxes below are worked
    // out from these edges.
    const doc::ItemId box = add({100, 100, 200, 150});
    // 100 × 50 turned a quarter: its outline covers x 150..200, y 100..200.
    const doc::ItemId turned = add({0, 0, 100, 50}, Affine(0, 1, -1, 0, 200, 100));
    struct Case {
        const char* params;
        doc::ItemId target;
        Rect want;
    };
    // By default a caption lies below, at offset 0, 24 high and as wide as the item. Above with
    // offset 5 and height 10, it ends at 100 - 5 = 95 and starts at 85. At the side it is 144 wide
    // and takes the item's height, so 500 is ignored: left with offset 2 runs from 98 - 144 = -46
    // to 98. Heights of 0 and -5 become 1, and a negative offset moves the caption into the item.
    const std::vector<Case> cases{
        {"{}", box, {100, 150, 200, 174}},
        {R"({"position": "above", "offset": 5, "height": 10})", box, {100, 85, 200, 95}},
        {R"({"position": "left", "offset": 2, "height": 500})", box, {-46, 100, 98, 150}},
        {R"({"position": "right"})", box, {200, 100, 344, 150}},
        {R"({"height": 0})", box, {100, 150, 200, 151}},
        {R"({"position": "above", "height": -5, "offset": -1.5})", box, {100, 100.5, 200, 101.5}},
        {"{}", turned, {150, 200, 200, 224}},
    };
    for (const Case& c : cases) {
        select({c.target});
        auto r = run("object.caption", Value::parse(c.params));
        ASSERT_TRUE(r) << c.params << " " << r.error().message();
        const doc::ItemId frame = made(*r);
        EXPECT_EQ(item(frame).bounds(), c.want) << c.params;
        // The new caption replaces the selection, which is why each round selects its target anew.
        EXPECT_EQ(st->selection.items, std::vector<doc::ItemId>{frame});
        EXPECT_FALSE(item(frame).liveCaption) << c.params;
    }
}

TEST_F(Captions, RefusalsChangeNothing) {
    const doc::ItemId box = add();
    select({box});
    // Position names are matched by case. An empty `ids` list counts as given: it does not fall
    // back to the selected box. The last row is refused for where the caption would land, not for
    // the form of its parameters.
    const struct {
        const char* params;
        const char* message;
    } cases[] = {
        {R"({"position": ""})", "invalid parameters for `object.caption`: unknown position ``"},
        {R"({"position": "Below"})", "invalid parameters for `object.caption`: unknown position `Below`"},
        {R"({"style": "Captions"})", "invalid parameters for `object.caption`: no paragraph style `Captions`"},
        {R"({"ids": []})", "invalid parameters for `object.caption`: nothing to caption"},
        {R"({"ids": [9999]})", "invalid parameters for `object.caption`: nothing to caption"},
        {R"({"offset": 999999999})",
         "invalid parameters for `object.caption`: a caption there would lie beyond the pasteboard"},
    };
    // Holding this pointer keeps the snapshot alive, so an equal pointer later really means the
    // same snapshot and not a new one at a reused address.
    const DocPtr before = st->doc;
    for (const auto& c : cases) {
        EXPECT_EQ(error("object.caption", Value::parse(c.params)), c.message) << c.params;
        // Compares pointers, not contents: a refused command must not even swap in an equal copy
        // of the document.
        EXPECT_EQ(st->doc, before) << c.params;
        EXPECT_EQ(st->selection.items, std::vector<doc::ItemId>{box});
    }
    EXPECT_TRUE(st->history.undo.empty());
    // Two targets, one missing: one caption, in the style asked for.
    auto two = run("object.caption", Value::parse(R"({"ids": [9999, )" + std::to_string(box.value) +
                                                  R"(], "style": "[Basic Paragraph]"})"));
    ASSERT_TRUE(two);
    // The result lists the frames made, so the missing target leaves no entry in it.
    EXPECT_EQ(two->at("ids").size(), 1u);
    EXPECT_EQ(story_of(made(*two)).paras.at(0).style, "[Basic Paragraph]");
}

TEST_F(Captions, TemplatesReadTheItemAndItsFile) {
    asset(1, "harbour.jpg", "image/jpeg", {{3000, 2000}});
    asset(2, "map.pdf", "application/pdf", std::nullopt);
    // 720 points of natural width shown at half size: 5 inches for 3000 pixels.
    const doc::ItemId photo = graphic({0, 0, 360, 240}, {}, doc::AssetId{1}, {720, 480}, Affine::scale(0.5));
    // Its asset has no pixel size, so `{dimensions}` and `{ppi}` have nothing to give for it.
    const doc::ItemId map = graphic({0, 300, 100, 400}, {}, doc::AssetId{2}, {100, 100});
    const doc::ItemId shape = add({300, 300, 400, 400});
    change([&](doc::Document& d) { return d.item_mut(shape)->label = "Fig. 1"; });
    struct Case {
        const char* tpl;
        doc::ItemId source;
        const char* want;
    };
    // A placeholder runs from a `{` to the next `}`, and an unknown name expands to nothing. In
    // `{{name}}` the name read is `{name`, which is unknown, and the second `}` is left as text.
    // `{Name}` is unknown because of its capital. A `{` that is never closed stays as written,
    // with what follows it. The blank after "PDF" is the template's own.
    const std::vector<Case> cases{
        {"{ppi} ppi, {dimensions}, {format}", photo, "600 ppi, 3000 × 2000, JPEG"},
        {"{format} {dimensions}{ppi}", map, "PDF "},
        {"{{name}}", photo, "}"},
        {"{Name}{}|{", photo, "|{"},
        {"{name}", shape, ""},
        {"{label}: {name", shape, "Fig. 1: {name"},
    };
    for (const Case& c : cases) {
        select({c.source});
        auto r = run("object.caption", Value{{"text", c.tpl}});
        ASSERT_TRUE(r) << c.tpl;
        EXPECT_EQ(story_of(made(*r)).text, c.want) << c.tpl;
    }
    // The default template is the file's name.
    select({photo});
    EXPECT_EQ(story_of(made(*run("object.caption"))).text, "harbour.jpg");
}

TEST_F(Captions, LiveCaptionsFollowTheirSourceWithinItsUndoStep) {
    asset(1, "a.png", "image/png", {{10, 10}});
    const doc::ItemId photo = graphic({0, 0, 100, 100}, {}, doc::AssetId{1}, {100, 100});
    select({photo});
    auto r = run("object.caption", Value{{"text", "{altText}"}, {"live", true}});
    ASSERT_TRUE(r);
    const doc::ItemId caption = made(*r);
    // A live caption stores its source and the template itself, not just the expanded text, so
    // that it can be expanded again later.
    EXPECT_EQ(item(caption).liveCaption, (doc::LiveCaption{photo, "{altText}"}));
    EXPECT_EQ(story_of(caption).text, "");

    ASSERT_TRUE(run("object.altText", Value{{"text", "Boats at dawn"}, {"ids", {photo.value}}}));
    EXPECT_EQ(story_of(caption).text, "Boats at dawn");
    // Two steps, not three: bringing the caption up to date belongs to the alt text command's own
    // step, so one undo takes back both together.
    EXPECT_EQ(undo_labels(), (std::vector<std::string>{"Generate Static Caption", "Object Export Options"}));

    // An edit no template reads leaves the caption's story shared with the snapshot before it.
    const doc::Story* kept = &story_of(caption);
    ASSERT_TRUE(run("object.label", Value{{"label", "x"}, {"ids", {photo.value}}}));
    // Equal addresses show that the story was not copied. A refresh that rewrote each live caption
    // would pass a comparison of texts but fail here.
    EXPECT_EQ(&story_of(caption), kept);

    ASSERT_TRUE(run("edit.undo"));
    // The first undo takes back the label, the second the alt text and the caption's text with it.
    // The step that made the caption stays, so its frame can still be read.
    ASSERT_TRUE(run("edit.undo"));
    EXPECT_EQ(story_of(caption).text, "");
    EXPECT_EQ(item(photo).altText, "");
}

TEST_F(Captions, GroupedCaptionsAreKeptCurrent) {
    const doc::ItemId box = add();
    select({box});
    const doc::ItemId caption = made(*run("object.caption", Value{{"text", "<{label}>"}, {"live", true}}));
    // Both source and caption now lie inside a group, so the refresh has to find them below the
    // top level of the spread.
    ASSERT_TRUE(run("object.group", Value{{"ids", {box.value, caption.value}}}));
    ASSERT_TRUE(run("object.label", Value{{"label", "Harbour"}, {"ids", {box.value}}}));
    EXPECT_EQ(story_of(caption).text, "<Harbour>");
    // A source gone: the caption keeps its text.
    change([&](doc::Document& d) { return d.remove_item(box).has_value(); });
    // `refresh_live` changes the document it is given, so it works on a clone and not on the
    // session's snapshot.
    doc::Document copy = st->doc->clone();
    // False means that nothing was changed: with its source gone, the caption is skipped and not
    // emptied.
    EXPECT_FALSE(cmd::captions::refresh_live(copy));
    // Read from the clone, since `story_of` would look at the session's document, which the
    // refresh did not touch.
    EXPECT_EQ(copy.story(item(caption).content.text()->story)->text, "<Harbour>");
}

}  // namespace captions_test

namespace captions_test {

// A caption takes its picture's text wrap: the body text beside the picture keeps clear of the
// caption under it, and the caption's own text is not pushed out by the picture's wrap.
TEST_F(Captions, CaptionTakesThePicturesWrap) {
    const doc::ItemId picture = add({100, 100, 200, 150});
    std::string words;
    // Enough words for the lines to run down past the picture and reach the height of the caption
    // beneath it.
    for (int k = 0; k < 80; ++k) words += "ramblers walk the hills ";
    const doc::StoryId body = change([&](doc::Document& d) {
        d.item_mut(picture)->wrap.mode = doc::WrapMode::BoundingBox;
        // The frame spans x 36 to 400 and the picture 100 to 200, so there is room for lines on
        // both sides.
        auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 400, 500}, d.layers.front().id, words,
                                     doc::ParaFormat::default_());
        return made ? made->second : doc::StoryId{};
    });
    select({picture});
    auto r = run("object.caption", Value::parse(R"({"text": "A map of the hills"})"));
    ASSERT_TRUE(r) << r.error().message();
    const doc::ItemId caption = made(*r);
    EXPECT_EQ(item(caption).wrap.mode, doc::WrapMode::BoundingBox);
    // By the default placement this is the strip right under the picture, x 100 to 200 and y 150
    // to 174.
    const Rect under = item(caption).bounds();
    const compose::ComposedStory c = compose::compose_story(*st->doc, body);
    ASSERT_FALSE(c.frames.empty());
    std::size_t beside = 0;
    for (const compose::Line& l : c.frames[0].lines) {
        // Skips lines that share no height with the caption. A line runs from its ascent above the
        // baseline to its descent below it, and one that merely touches the edge does not count.
        if (!(l.baseline - l.ascent < under.y1 && l.baseline + l.descent > under.y0)) continue;
        ++beside;
        // A line may end left of the caption or start right of it; anything else would run across
        // it.
        EXPECT_TRUE(l.right <= under.x0 || l.left >= under.x1) << "line at " << l.baseline;
    }
    // Without this count the test would also pass if no line reached the caption's height and the
    // loop checked nothing.
    EXPECT_GT(beside, 0u);
    const compose::ComposedStory own = compose::compose_story(*st->doc, item(caption).content.text()->story);
    ASSERT_FALSE(own.frames.empty());
    // Had the wrap pushed out the caption's own text, it would no longer fit its frame and would
    // be overset.
    EXPECT_FALSE(own.overset);
}

}  // namespace captions_test

namespace captions_test {

// A caption under a picture that stands in a body column: the column's text keeps clear of it
// when the caption takes a wrap, and then nothing is covered; without a wrap, or over a column
// that ignores wraps, the answer names the column the caption covers.
TEST_F(Captions, CoversOnlyTextThatDoesNotKeepClear) {
    // `wrap` belongs to the picture and `ignore_wrap` to the text frame. The last row needs both:
    // the caption does take a wrap there, but the column pays no heed to it.
    const struct {
        const char* what;
        doc::WrapMode wrap;
        bool ignore_wrap;
        bool covers;
    } cases[] = {
        {"picture with a wrap", doc::WrapMode::BoundingBox, false, false},
        {"picture that jumps the text", doc::WrapMode::JumpObject, false, false},
        {"picture without a wrap", doc::WrapMode::None, false, true},
        {"column ignoring wraps", doc::WrapMode::BoundingBox, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new document, so that columns and captions of the case before
        // cannot turn up in the answer.
        change([](doc::Document& d) {
            d = engine::testing::document();
            return 0;
        });
        const doc::ItemId body = change([&](doc::Document& d) {
            auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 400, 500}, d.layers.front().id,
                                         "ramblers walk the hills", doc::ParaFormat::default_());
            if (!made) return doc::ItemId{};
            d.item_mut(made->first)->content.text()->options.ignoreWrap = c.ignore_wrap;
            return made->first;
        });
        const doc::ItemId picture = add({100, 100, 200, 150});
        change([&](doc::Document& d) {
            d.item_mut(picture)->wrap.mode = c.wrap;
            return 0;
        });
        select({picture});
        auto r = run("object.caption", Value::object());
        ASSERT_TRUE(r) << r.error().message();
        if (c.covers) {
            // `over` names the text frame by its item id, not by the id of its story, and one
            // covered column gives one warning.
            EXPECT_EQ((*r)["over"], Value::array({body.value})) << r->dump();
            EXPECT_EQ((*r)["warnings"].size(), 1u) << r->dump();
        } else {
            // With nothing covered the two members are left out altogether, not sent as empty
            // lists.
            EXPECT_FALSE(r->contains("over")) << r->dump();
            EXPECT_FALSE(r->contains("warnings")) << r->dump();
        }
    }
}

}  // namespace captions_test
