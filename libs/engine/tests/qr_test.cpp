// QR-code objects: the payloads `object.qrCode` builds (read back by a QR decoder from the drawn
// path), new codes at a rectangle, codes nested into frames and codes re-encoded in place.

#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "geom/qr.h"
#include "object_fixture.h"

namespace qr_test {

using namespace brivane;
using namespace brivane::engine;
using geom::Rect;
using json::Value;

// The payload a QR decoder reads from the item's path, filled black on white with cairo at
// 4 pixels a point (the path's own coordinates, moved to the image's corner).
std::string decoded(const doc::Item& item) {
    // Needs a path with at least one anchor, since an empty path has no bounds to dereference.
    const Rect box = *item.path.bounds();
    // The margin is in points and gives the decoder the blank border it needs around a code. A box
    // 144 points wide makes an image of (144 + 80) * 4 = 896 pixels.
    const double scale = 4, margin = 40;
    const int w = int((box.width() + 2 * margin) * scale), h = int((box.height() + 2 * margin) * scale);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    // A new cairo surface starts out black, so without this coat of white the black code would not
    // show.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // Scaling comes first so that the translation is counted in points. The box's corner then
    // lands at pixel 40 * 4 = 160 both ways, wherever the item lies on its spread.
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, margin - box.x0, margin - box.y0);
    // Joins the anchors with straight lines, which is enough for the square modules of a code.
    // Each subpath needs at least one anchor.
    for (const auto& sub : item.path.subpaths) {
        cairo_move_to(cr, sub.anchors[0].point.x, sub.anchors[0].point.y);
        for (std::size_t i = 1; i < sub.anchors.size(); ++i) cairo_line_to(cr, sub.anchors[i].point.x, sub.anchors[i].point.y);
        cairo_close_path(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    // One fill covers all subpaths together, so that a subpath wound the other way can cut a hole;
    // filling them one by one would paint over it.
    cairo_fill(cr);
    const std::string file = (std::filesystem::temp_directory_path() / fmt::format("qr_test_{}.png", ::getpid())).string();
    cairo_surface_write_to_png(surface, file.c_str());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    std::string out;
    // `--raw` leaves out the symbol type before the payload, and `-Sbinary` keeps its bytes from
    // being converted, which matters for accented text. If the decoder is absent or reads nothing,
    // the result is empty and the caller's comparison fails.
    if (FILE* pipe = ::popen(fmt::format("zbarimg --raw -q -Sbinary '{}'", file).c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
        ::pclose(pipe);
    }
    // pclose has waited for the decoder to end, so the image is no longer in use.
    std::filesystem::remove(file);
    if (out.ends_with('\n')) out.pop_back();  // the decoder's line end
    return out;
}

// Adds a shortcut for tests that need a code to exist first. It uses EXPECT because ASSERT cannot
// be used in a function that returns a value; on failure the caller gets a default id.
struct QrCodes : engine::testing::ObjectSession {
    doc::ItemId made(const Value& p) {
        auto r = run("object.qrCode", p);
        EXPECT_TRUE(r) << p.dump() << " " << r.error().message();
        return r ? doc::ItemId{r->at("id").get<std::uint64_t>()} : doc::ItemId{};
    }
};

TEST_F(QrCodes, PayloadsReadBack) {
    const Value rect = Value::array({0, 0, 144, 144});
    const struct {
        Value params;
        const char* payload;
    } cases[] = {
        {{{"content", "https://example.com/a"}}, "https://example.com/a"},
        {{{"content", "  x  "}}, "x"},
        {{{"type", "text"}, {"content", "héllo; wörld"}}, "héllo; wörld"},
        {{{"type", "sms"}}, "SMSTO::"},
        {{{"type", "sms"}, {"number", " +33 1 "}, {"message", "a;b:c"}}, "SMSTO:+33 1:a;b:c"},
        {{{"type", "email"}, {"to", "a@b.c"}, {"subject", "a;b:c,d\\e"}, {"body", "hi"}},
         "MATMSG:TO:a@b.c;SUB:a\\;b\\:c\\,d\\\\e;BODY:hi;;"},
        {{{"type", "vcard"}, {"name", "Ada"}, {"phone", "123"}}, "MECARD:N:Ada;TEL:123;;"},
        {{{"type", "vcard"}, {"name", "Ada"}, {"phone", "   "}}, "MECARD:N:Ada;;"},
        {{{"type", "vcard"}, {"name", "L, Ada"}, {"org", "X;Y"}, {"email", "a@b"}, {"url", "http://u"}},
         "MECARD:N:L\\, Ada;ORG:X\\;Y;EMAIL:a@b;URL:http\\://u;;"},
    };
    for (const auto& c : cases) {
        Value p = c.params;
        // With a rectangle given, no case depends on the selection that the previous one left
        // behind.
        p["rect"] = rect;
        auto r = run("object.qrCode", p);
        ASSERT_TRUE(r) << p.dump() << " " << r.error().message();
        // The payload is checked three times: as reported, in the alternative text and as decoded
        // from the drawing. A fault in the drawing alone would pass the first two.
        EXPECT_EQ(r->at("content"), c.payload);
        const doc::Item& item = *st->doc->item(doc::ItemId{r->at("id").get<std::uint64_t>()});
        EXPECT_EQ(item.altText, std::string("QR code: ") + c.payload);
        EXPECT_EQ(decoded(item), c.payload) << p.dump();
    }
}

TEST_F(QrCodes, NewCodes) {
    // A colour that is no swatch name is refused by name, and nothing is made.
    const std::uint64_t before = st->doc->nextId;
    const auto refused = run("object.qrCode", Value{{"content", "x"}, {"rect", {10, 20, 110, 70}}, {"color", 5}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "invalid parameters for `object.qrCode`: `color` must be a text");
    EXPECT_EQ(st->doc->nextId, before);
    const doc::ItemId id = made(Value{{"content", "x"}, {"rect", {10, 20, 110, 70}}});
    EXPECT_EQ(id.value, before + 1);
    const doc::Item& item = *st->doc->item(id);
    EXPECT_EQ(item.shape, doc::Shape::Path);
    // The rectangle is 100 by 50, so this also covers fitting a square code into a box that is not
    // square.
    EXPECT_EQ(item.path, *geom::qr::qr_path("x", {10, 20, 110, 70}));
    EXPECT_EQ(item.fill, doc::Fill::of_swatch("[Black]"));
    // A freshly built item serves as the reference, so the test does not spell out the default
    // stroke.
    EXPECT_EQ(item.stroke, doc::Item::new_(id, {}, doc::Shape::Path, {}).stroke);
    EXPECT_EQ(order().back(), id);
    EXPECT_EQ(st->selection.items, std::vector<doc::ItemId>{id});

    const std::uint64_t next = st->doc->nextId;
    // The first case has no `rect`, yet the type is what gets reported, so the type is checked
    // first. An empty `color` is looked up as a name and not treated as left out. 3000 bytes are
    // more than the largest QR code can hold.
    const struct {
        Value params;
        const char* message;
    } failures[] = {
        {{{"type", "URL"}, {"content", "x"}}, "unknown type `URL` (url, text, sms, email, vcard)"},
        {{{"content", "   "}, {"rect", {0, 0, 9, 9}}}, "nothing to encode"},
        {{{"content", "x"}, {"rect", {0, 0, 9, 9}}, {"color", ""}}, "no swatch ``"},
        {{{"content", std::string(3000, 'x')}, {"rect", {0, 0, 9, 9}}}, "too much content for a QR code"},
    };
    for (const auto& f : failures) {
        EXPECT_EQ(error("object.qrCode", f.params), std::string("invalid parameters for `object.qrCode`: ") + f.message);
        EXPECT_EQ(st->doc->nextId, next);
    }
    // A bad spread is reported without the "invalid parameters" prefix that the table above
    // expects.
    EXPECT_EQ(error("object.qrCode", Value{{"content", "x"}, {"rect", {0, 0, 9, 9}}, {"spread", 4}}), "no spread Doc(4)");
    // Three numbers are no rectangle: the selection decides, and nothing is selected.
    select({});
    EXPECT_EQ(error("object.qrCode", Value{{"content", "x"}, {"rect", {0, 0, 9}}}),
              "invalid parameters for `object.qrCode`: give `rect` or select a frame");
    // The selection may name an object that does not exist; this must give an error of its own and
    // not count as an empty selection.
    select({doc::ItemId{999}});
    EXPECT_EQ(error("object.qrCode", Value{{"content", "x"}}), "invalid parameters for `object.qrCode`: no such object");
}

TEST_F(QrCodes, IntoFramesAndReencoded) {
    // An empty frame receives a nested code over its path's box.
    const doc::ItemId frame = add({0, 0, 100, 60});
    select({frame});
    auto r = run("object.qrCode", Value{{"content", "first"}});
    ASSERT_TRUE(r) << r.error().message();
    // The reply names the frame, not the code nested in it.
    EXPECT_EQ(r->at("id"), frame.value);
    const doc::Content::Group* nested = st->doc->item(frame)->content.group();
    ASSERT_TRUE(nested);
    ASSERT_EQ(nested->items.size(), 1u);
    // The id is copied now because the next run replaces the nested item. For the same reason
    // `nested` is fetched again afterwards.
    const doc::ItemId first = nested->items[0]->id;
    EXPECT_EQ(nested->items[0]->path, *geom::qr::qr_path("first", {0, 0, 100, 60}));
    EXPECT_EQ(st->doc->item(frame)->altText, "");
    // Again: the nested code is replaced under a new id.
    ASSERT_TRUE(run("object.qrCode", Value{{"content", "second"}}));
    nested = st->doc->item(frame)->content.group();
    ASSERT_EQ(nested->items.size(), 1u);
    EXPECT_NE(nested->items[0]->id, first);
    EXPECT_EQ(decoded(*nested->items[0]), "second");

    // A selected code is re-encoded in place: same centre, side s + 4s/n (the square the old
    // code was drawn in); the same payload again gives the same code, not a smaller one.
    const doc::ItemId code = made(Value{{"content", "short"}, {"rect", {100, 100, 200, 200}}});
    // The shift and the stroke weight differ from the defaults, so the checks below can tell
    // keeping them from resetting them.
    change([&](doc::Document& d) {
        doc::Item& item = *d.item_mut(code);
        item.xf = geom::Affine::translate({5, 5});
        item.stroke.weight = 3;
        return 0;
    });
    // This has to be a copy: a reference would show the item after the change.
    const doc::Item old = *st->doc->item(code);
    const Rect box = *old.path.bounds();
    // The bounds cover just the n modules, while the square also holds a border of two modules on
    // each side, hence the 4s/n. With 21 modules in a square of 100, a module is 4 wide, s is 84,
    // and 84 + 4 * 84 / 21 gives 100 again.
    const double s = box.width(), n = *geom::qr::module_count("short");
    const std::uint64_t next = st->doc->nextId;
    // 200 characters need more modules than "short", so working out the square from the new code's
    // count instead of the old one's would give a different path.
    auto again = run("object.qrCode", Value{{"type", "text"}, {"content", std::string(200, 'L')}, {"color", "[Paper]"}});
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(again->at("id"), code.value);
    EXPECT_EQ(st->doc->nextId, next);
    const doc::Item& now = *st->doc->item(code);
    const double half = (s + 4 * s / n) / 2;
    // The centre is in the path's own coordinates, without the item's transform, which is kept and
    // checked separately.
    const geom::Point c{(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2};
    EXPECT_EQ(now.path, *geom::qr::qr_path(std::string(200, 'L'), {c.x - half, c.y - half, c.x + half, c.y + half}));
    EXPECT_EQ(now.xf, old.xf);
    EXPECT_EQ(now.stroke, old.stroke);
    EXPECT_EQ(now.fill.swatch, "[Paper]");
    EXPECT_EQ(decoded(now), std::string(200, 'L'));
    const auto before = now.path;
    // Repeats the same request. Reusing the bare bounds as the square would shrink the code by n /
    // (n + 4) each time; the tolerance allows for rounding when the square is worked out again.
    ASSERT_TRUE(run("object.qrCode", Value{{"type", "text"}, {"content", std::string(200, 'L')}, {"color", "[Paper]"}}));
    const Rect kept = *st->doc->item(code)->path.bounds(), was = *before.bounds();
    EXPECT_NEAR(kept.width(), was.width(), 1e-9);
    EXPECT_NEAR(kept.x0, was.x0, 1e-9);

    EXPECT_TRUE(st->doc->check());

    // Text frames, graphic frames and groups are refused.
    const doc::ItemId text = change([](doc::Document& d) {
        return d.add_text_frame(doc::SpreadRef::doc(0), {0, 0, 50, 50}, d.layers.front().id, "t", {})->first;
    });
    const doc::ItemId graphic = add();
    // Graphic content with nothing set in it is already enough for the frame to count as filled.
    change([&](doc::Document& d) {
        d.item_mut(graphic)->content = doc::Graphic{};
        return 0;
    });
    const doc::ItemId a = add(), b = add();
    const doc::ItemId group = group_of({a, b});
    // Each is selected alone, and all three give the same message, the group included.
    for (const doc::ItemId refused : {text, graphic, group}) {
        select({refused});
        EXPECT_EQ(error("object.qrCode", Value{{"content", "x"}}),
                  "invalid parameters for `object.qrCode`: select an empty frame or a QR code: this frame already holds a picture or text");
    }
}

}  // namespace qr_test
