// Placed video and sound: the frames `file.place` makes or fills, and `media.options` and
// `media.get`.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/story.h"
#include "engine/cmd/file.h"
#include "images/png_out.h"
#include "object_fixture.h"

namespace media_test {

using namespace brivane;
using namespace brivane::engine;
using geom::Rect;
using json::Value;

// A file source of a few bytes under `name`.
Value clip(const char* name, Value extra = Value::object()) {
    // extra is the function's own copy, so adding keys doesn't touch the caller's value. The bytes
    // are the same for every clip, so the differing types in the tests come from the name.
    extra["base64"] = "AAECAw==";
    extra["name"] = name;
    return extra;
}

struct Media : engine::testing::ObjectSession {
    Media() { s.prefs.smartTextReflow = false; }
    const doc::Asset& asset(std::uint64_t id) const { return *st->doc->assets.at(doc::AssetId{id}); }
    doc::ItemId placed(const Value& params) {
        // Places a file and returns the id from the answer. A failure is recorded, the test goes
        // on, and the id is then empty.
        auto r = run("file.place", params);
        EXPECT_TRUE(r) << params.dump() << " " << r.error().message();
        return r ? doc::ItemId{r->at("id").get<std::uint64_t>()} : doc::ItemId{};
    }
};

TEST_F(Media, NewFramesAtTheMarginCorner) {
    // The first page a left page with distinct margins; a parent spread without pages.
    change([](doc::Document& d) {
        // On a left page the outside margin is the left one, which puts the default corner 50 in
        // from the page's edge.
        doc::Page& page = d.spreads[0]->pages[0];
        page.side = doc::PageSide::Left;
        page.margins = {.top = 30, .bottom = 30, .inside = 20, .outside = 50};
        d.parents.push_back(std::make_shared<doc::Spread>());
        return 0;
    });
    const double x0 = st->doc->spreads[0]->pages[0].x + 50;
    const struct {
        // A video frame is 320 by 180 unless told otherwise, a sound's 200 by 48: the MP3 at x =
        // 10 reaches from 10 to 210 and from 30 to 78. The extension's case doesn't matter. An x
        // given as text is passed over, and the spread without pages falls back to the corner 36,
        // 36.
        Value params;
        Rect want;
        const char* mime;
    } cases[] = {
        {clip("clip.mp4"), {x0, 30, x0 + 320, 210}, "video/mp4"},
        {clip("Song.MP3", {{"x", 10}}), {10, 30, 210, 78}, "audio/mpeg"},
        {clip("a.wav", {{"y", 5}, {"width", 20}, {"height", 10}}), {x0, 5, x0 + 20, 15}, "audio/wav"},
        {clip("a.webm", {{"spread", {{"kind", "parent"}, {"index", 1}}}, {"x", "7"}}), {36, 36, 356, 216}, "video/webm"},
    };
    for (const auto& c : cases) {
        select({});  // else the frame just made, a graphic frame, would take the file
        const std::uint64_t before = st->doc->nextId;
        const doc::ItemId id = placed(c.params);
        // The asset takes the first new id and the frame the second, so the asset is found at the
        // frame's id less one.
        ASSERT_EQ(id.value, before + 2) << c.params.dump();
        const doc::Item& frame = item(id);
        EXPECT_EQ(frame.bounds(), c.want) << c.params.dump();
        EXPECT_EQ(frame.media, doc::MediaOptions::placed());
        const doc::Graphic* g = frame.content.graphic();
        ASSERT_TRUE(g);
        EXPECT_EQ(g->asset, doc::AssetId{id.value - 1});
        // The media fills the frame: same size, and moved to the frame's corner.
        EXPECT_EQ(g->size, (std::array<double, 2>{c.want.width(), c.want.height()}));
        EXPECT_EQ(g->xf, geom::Affine::translate({c.want.x0, c.want.y0}));
        EXPECT_EQ(asset(id.value - 1).mime, c.mime);
        // No pixel size is recorded for video or sound, unlike the poster image further down.
        EXPECT_FALSE(asset(id.value - 1).pixels);
        EXPECT_EQ(st->selection.items, std::vector<doc::ItemId>{id});
    }
}

TEST_F(Media, ExistingFrames) {
    // The geometry and the transform differ on purpose, so a mix-up of the two coordinate systems
    // shows in the numbers below.
    const doc::ItemId empty = add({10, 10, 60, 40}, geom::Affine::translate({5, 5}));
    const doc::ItemId text = change([](doc::Document& d) {
        return d.add_text_frame(doc::SpreadRef::doc(0), {0, 0, 50, 50}, d.layers.front().id, "x", {})->first;
    });
    const doc::ItemId member = add();
    const doc::ItemId group = group_of({member});
    // The document is held as it was before the refusals, and each of them must leave this very
    // one in place.
    const DocPtr start = st->doc;
    const struct {
        std::optional<doc::ItemId> frame;
        std::string message;
    } refusals[] = {
        {text, "invalid parameters for `file.place`: media goes into an empty or graphic frame"},
        {group, "invalid parameters for `file.place`: media goes into an empty or graphic frame"},
        {doc::ItemId{9999}, doc::DocError(doc::DocError::NoSuchItem{doc::ItemId{9999}}).message()},
    };
    for (const auto& c : refusals) {
        EXPECT_EQ(error("file.place", clip("clip.mov", {{"frame", c.frame->value}})), c.message);
        EXPECT_EQ(st->doc, start);
    }
    // The selected empty frame is filled, keeping its shape; one new id, the asset's.
    select({text, empty});
    const std::uint64_t before = st->doc->nextId;
    EXPECT_EQ(placed(clip("clip.mov")), empty);
    EXPECT_EQ(st->doc->nextId, before + 1);
    // On the spread the frame is its geometry plus the move by 5: 10 to 60 becomes 15 to 65.
    EXPECT_EQ(item(empty).bounds(), (Rect{15, 15, 65, 45}));
    const doc::Graphic* g = item(empty).content.graphic();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->size, (std::array<double, 2>{50, 30}));
    // The graphic's offset is in the frame's own coordinates, so it is 10 and not 15.
    EXPECT_EQ(g->xf, geom::Affine::translate({10, 10}));
    EXPECT_EQ(asset(before + 1).mime, "video/quicktime");
}

TEST_F(Media, OptionsAndGet) {
    const doc::ItemId video = placed(clip("clip.mp4"));
    const doc::ItemId box = add();
    // A 4 by 4 image at four bytes a pixel, all set to 9. It must be a real PNG, as the poster's
    // pixel size is read back later.
    const std::vector<std::uint8_t> png = images::encode_png(std::vector<std::uint8_t>(4 * 4 * 4, 9), 4, 4).value();
    const Value poster{{"base64", format::base64_encode(png)}, {"name", "still.png"}};
    select({box, video});
    // The ids mix an empty box with the video. The options go to the video, and the box doesn't
    // make the call fail.
    const Value ids{{"ids", {box.value, video.value}}};
    // Reads the options afresh each time. The result is used unchecked, so this is for calls
    // expected to succeed.
    const auto get = [&] { return *run("media.get", Value{{"id", video.value}}); };

    const auto refused = run("media.options", Value{{"ids", ids["ids"]}, {"loop", "yes"}, {"controls", false}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "invalid parameters for `media.options`: `loop` must be true or false");
    ASSERT_TRUE(run("media.options", Value{{"ids", ids["ids"]}, {"controls", false}}));
    // The whole answer is compared, so loop still being false also shows that the refused call
    // changed nothing there.
    EXPECT_EQ(get(), (Value{{"kind", "video"},
                            {"name", "clip.mp4"},
                            {"playOnPageLoad", false},
                            {"loop", false},
                            {"controls", false},
                            {"poster", nullptr}}));
    const std::size_t assets = st->doc->assets.size();
    // No ids are given, so the call works on the selection, which includes the video. The refusal
    // is therefore about the poster.
    EXPECT_EQ(error("media.options", Value{{"poster", {{"base64", "bm90IGFuIGltYWdl"}}}}),
              "invalid parameters for `media.options`: the poster isn't a readable image");
    // Given ids win over the selection: the video is still selected, but the box alone has no
    // media to set.
    EXPECT_EQ(error("media.options", Value{{"ids", {box.value}}, {"loop", true}}),
              "invalid parameters for `media.options`: select a video or sound");
    // A refused poster leaves no asset behind.
    EXPECT_EQ(st->doc->assets.size(), assets);

    ASSERT_TRUE(run("media.options", Value{{"poster", poster}, {"playOnPageLoad", true}}));
    const Value with_poster = get();
    // The poster is reported as its asset's id, through which the stored image is checked.
    ASSERT_TRUE(with_poster["poster"].is_number_unsigned());
    const doc::Asset& still = asset(with_poster["poster"].get<std::uint64_t>());
    EXPECT_EQ(still.mime, "image/png");
    EXPECT_EQ(still.pixels, (std::array<std::uint32_t, 2>{4, 4}));
    EXPECT_EQ(with_poster["playOnPageLoad"], true);
    EXPECT_FALSE(run("media.options", Value{{"poster", "x.png"}})) << "a poster is a file or its bytes, never a bare text";
    // The refused text didn't replace the poster already set.
    EXPECT_EQ(get()["poster"], with_poster["poster"]);
    // null is a value in its own right here and takes the poster away.
    ASSERT_TRUE(run("media.options", Value{{"poster", nullptr}}));
    EXPECT_EQ(get()["poster"], nullptr);

    // media.get: the selection without an id, an id of another kind refused by name; the asset gone.
    select({video});
    EXPECT_EQ(error("media.get", Value{{"id", -1}}), "invalid parameters for `media.get`: `id` must be a whole number, 0 or more");
    // Without an id the selected video is read.
    EXPECT_EQ(run("media.get")->at("kind"), "video");
    EXPECT_EQ(error("media.get", Value{{"id", box.value}}), "invalid parameters for `media.get`: not a video or sound");
    EXPECT_EQ(error("media.get", Value{{"id", 9999}}), "invalid parameters for `media.get`: no such object");
    // The frame stays and still names the asset that is now gone. The command then succeeds, with
    // null for the kind and the name.
    change([&](doc::Document& d) { return d.assets.erase(item(video).content.graphic()->asset); });
    const Value gone = get();
    EXPECT_EQ(gone["kind"], nullptr);
    EXPECT_EQ(gone["name"], nullptr);
    select({});
    // With neither an id nor a selection there is nothing to read, and the command says so.
    EXPECT_EQ(cmd::find_command("media.get")->run(s, Value::object()).error().message(),
              "invalid parameters for `media.get`: no selection");
}

}  // namespace media_test
