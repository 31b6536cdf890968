/*
 * Checks the path from a document to finished pixels and PNG bytes. Fixtures build small documents
 * whose items are flat coloured rectangles, a renderer or the drawing helper turns them into an
 * image, and single pixels are probed at places where one rule decides the colour. Many tests then
 * change the document or one option and draw again, so their steps depend on the state left by the
 * earlier ones. Page sizes and thread counts are checked as plain calculations, and log output is
 * captured where a failure must be reported or must stay quiet.
 */
#include "render/renderer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <png.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "fixtures.h"
#include "images/images.h"
#include "json/record.h"

namespace renderer_test {

using namespace brivane::render;
using namespace fixtures;
using geom::Affine;

namespace {

// The messages logged under `brivane_render` while it lives.
class LogCapture {
public:
    // The sink keeps the last 16 messages, so a test that logs more would lose the oldest.
    LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16)) {
        // Registering a name that is already taken throws in spdlog, hence the drop first. Capture
        // works only for code that looks the logger up by name after this point; a logger fetched
        // earlier would go on writing to its old sinks.
        spdlog::drop("brivane_render");
        spdlog::register_logger(std::make_shared<spdlog::logger>("brivane_render", sink_));
    }
    // Frees the name again so that later tests don't write into this sink.
    ~LogCapture() { spdlog::drop("brivane_render"); }
    std::vector<std::string> lines() { return sink_->last_formatted(); }
    // Joins the messages so a test can search for a phrase without knowing which message holds it.
    std::string all() {
        std::string out;
        for (const auto& l : lines()) out += l;
        return out;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

doc::Document one_page(double w = 100, double h = 100) {
    doc::Document d = document();
    add_spread(d, {page(0, w, h)});
    return d;
}

// Takes the item by value, so the caller's item keeps its own transform.
doc::Item with_xf(doc::Item item, const Affine& xf) {
    item.xf = xf;
    return item;
}

}  // namespace

TEST(Renderer, DefaultThreads) {
    struct Case {
        const char* variable;
        // Empty when the processor count isn't known, which gives no workers.
        std::optional<long> processors;
        std::uint16_t want;
    };
    // A readable number from 0 to 65535 wins, with at most one leading plus. Anything else,
    // including 70000 and a trailing space, falls back to one less than the processors and at most
    // 8: 12 gives 8, 8 gives 7, 1 gives 0.
    const Case cases[] = {
        {"0", 12, 0},         {"+4", 12, 4},       {"65535", 2, 65535}, {"-1", 12, 8},      {"abc", 4, 3},
        {"70000", 1, 0},      {"", 4, 3},          {"4 ", 4, 3},        {"++4", 4, 3},      {nullptr, 12, 8},
        {nullptr, 9, 8},      {nullptr, 8, 7},     {nullptr, 4, 3},     {nullptr, 1, 0},    {nullptr, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(threads_for(c.variable, c.processors), c.want) << (c.variable ? c.variable : "unset");
    }
}

TEST(Renderer, DisplayQualityJson) {
    using brivane::json::from_value;
    using brivane::json::to_value;
    EXPECT_EQ(to_value(DisplayQuality::Typical), brivane::json::Value("typical"));
    EXPECT_EQ(*from_value<DisplayQuality>(brivane::json::Value("fast")), DisplayQuality::Fast);
    // A variant may also be written as an object with the name as its key and null as its value.
    EXPECT_EQ(*from_value<DisplayQuality>(brivane::json::Value::object({{"high", nullptr}})), DisplayQuality::High);
    const auto bad = from_value<DisplayQuality>(brivane::json::Value("best"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "unknown variant `best`, expected one of `fast`, `typical`, `high`");
}

TEST(Renderer, SizesAndContextReuse) {
    const doc::Document d = one_page();
    Renderer r;
    r.threads = 0;
    // A width of 0 is raised to 1, so the image has 1 * 3 pixels and 12 bytes.
    const Rendered narrow = r.render(d, no_cache(), {}, 0, 3, Affine::identity(), {});
    EXPECT_EQ(narrow.width, 1u);
    EXPECT_EQ(narrow.pixels, std::vector<std::uint8_t>(12, 0)) << "nothing placed: transparent";
    const Rendered wide = r.render(d, no_cache(), {}, 70000, 1, Affine::identity(), {});
    // Widths past the upper bound are cut to 65,024 rather than refused.
    EXPECT_EQ(wide.width, 65024u);
    // The renderer keeps its last context and reuses it only when the size and the thread count
    // both match. The earlier call was 1 by 3, so this one needed a new context.
    EXPECT_FALSE(r.reused_context());
    r.render(d, no_cache(), {}, 70000, 1, Affine::identity(), {});
    EXPECT_TRUE(r.reused_context());
    r.threads = 2;
    r.render(d, no_cache(), {}, 70000, 1, Affine::identity(), {});
    EXPECT_FALSE(r.reused_context()) << "another thread count";
    r.render(d, no_cache(), {}, 10, 1, Affine::identity(), {});
    EXPECT_FALSE(r.reused_context()) << "another size";

    RenderOptions bg;
    bg.background = std::array<std::uint8_t, 4>{255, 0, 0, 255};
    const Rendered red = r.render(d, no_cache(), {}, 4, 4, Affine::identity(), bg);
    EXPECT_EQ(at(red, 3, 3), (Px{255, 0, 0, 255}));
}

TEST(Renderer, PaperAndShadows) {
    doc::Document d = document();
    // Equal heights with a gap from 100 to 110, which the paper is expected to bridge.
    add_spread(d, {page(0, 100, 100), page(110, 100, 100)});
    // Here the pages touch but the second is only 50 high, so a single rectangle would wrongly put
    // paper below it.
    add_spread(d, {page(0, 100, 100), page(100, 100, 50)});
    RenderOptions opts;
    opts.paper = true;
    opts.page_shadow = true;
    const Rendered even = draw(d, 220, 110, opts);
    EXPECT_EQ(at(even, 50, 50), (Px{255, 255, 255, 255}));
    EXPECT_EQ(at(even, 105, 50), (Px{255, 255, 255, 255})) << "equal heights: one rectangle over the gap";
    // The paper ends at 210 and the shadow at 213, so column 212 shows shadow alone and 214 is
    // past both.
    EXPECT_EQ(at(even, 212, 50), (Px{0, 0, 0, 90})) << "shadow three pixels right";
    EXPECT_EQ(at(even, 214, 50).a, 0);

    Renderer r;
    r.threads = 0;
    // The second spread is placed by hand at the origin, since it is the one with uneven pages.
    const Rendered uneven =
        r.render(d, no_cache(), {Placed{doc::SpreadRef::doc(1), Affine::identity()}}, 220, 110, Affine::identity(), opts);
    EXPECT_EQ(at(uneven, 150, 40), (Px{255, 255, 255, 255}));
    EXPECT_EQ(at(uneven, 150, 80).a, 0) << "pages of other heights are filled one by one";

    // Without this swatch the paper was white; now its yellow must be used instead.
    d.swatches.push_back([] {
        color::Swatch s;
        s.name = "[Paper]";
        s.value = color::SwatchValue::Paper{color::Color::rgb(1, 1, 0)};
        return s;
    }());
    opts.page_shadow = false;
    EXPECT_EQ(at(draw(d, 220, 110, opts), 50, 50), (Px{255, 255, 0, 255})) << "the document's paper";
    opts.paper = false;
    opts.page_shadow = true;
    EXPECT_EQ(at(draw(d, 220, 110, opts), 212, 50).a, 0) << "no shadow without paper";
}

TEST(Renderer, LayersAndItems) {
    doc::Document d = one_page();
    doc::Layer hidden, draft;
    hidden.id = doc::LayerId{2};
    hidden.visible = false;
    draft.id = doc::LayerId{3};
    draft.printable = false;
    d.layers.push_back(hidden);
    // Layers are listed from top to bottom, so anything on this one lies beneath the items of the
    // document's first layer.
    d.layers.push_back(draft);  // the bottom layer
    doc::Spread& s = *d.spreads[0];
    add(s, rect_item(10, {0, 0, 50, 50}, "Red"));                    // top layer
    // Added after the red item yet drawn below it: layer order counts before item order. It is 10
    // points larger, so it shows alone at 55.
    add(s, rect_item(11, {0, 0, 60, 60}, "Blue", draft.id));          // under it
    add(s, rect_item(12, {60, 60, 90, 90}, "Green", hidden.id));      // hidden
    add(s, rect_item(13, {0, 70, 20, 90}, "Red"));
    // A zero scale has no inverse. The item must be dropped by itself, leaving the red one before
    // it and the blue one after it on the page.
    add(s, with_xf(rect_item(14, {0, 70, 20, 90}, "Blue"), Affine::scale(0)));  // zero-scaled
    add(s, rect_item(15, {30, 70, 50, 90}, "Blue"));
    doc::Item line = rect_item(16, {}, "Red");
    line.path = geom::shapes::line(70, 10, 90, 30);  // open: never filled
    add(s, line);

    const Rendered img = draw(d, 100, 100);
    EXPECT_EQ(at(img, 25, 25), (Px{255, 0, 0, 255})) << "the first layer is on top";
    EXPECT_EQ(at(img, 55, 55), (Px{0, 0, 255, 255}));
    EXPECT_EQ(at(img, 75, 75).a, 0) << "hidden layer";
    EXPECT_EQ(at(img, 10, 80), (Px{255, 0, 0, 255})) << "before the zero-scaled item";
    EXPECT_EQ(at(img, 40, 80), (Px{0, 0, 255, 255})) << "after it";
    EXPECT_EQ(at(img, 85, 20).a, 0);

    RenderOptions output;
    // The draft layer is visible but not printable, so it showed above and disappears only with
    // this option.
    output.hide_nonprinting = true;
    EXPECT_EQ(at(draw(d, 100, 100, output), 55, 55).a, 0) << "non-printable layer";
    RenderOptions skip;
    // Leaving out the red item uncovers the blue one beneath it, which proves that it was skipped
    // and not painted over.
    skip.skip_items = {doc::ItemId{10}};
    EXPECT_EQ(at(draw(d, 100, 100, skip), 25, 25), (Px{0, 0, 255, 255}));
}

TEST(Renderer, FarSpreadsAreCulled) {
    // A page at the origin and an item out on the pasteboard, seen through a view that shows only
    // the item: the spread is drawn unless the page lies more than 2,000 pt away.
    for (const auto& [gap, drawn] : {std::pair{1500.0, true}, std::pair{2500.0, false}}) {
        doc::Document d = one_page();
        // The page ends at 100, so the item and the view both start exactly one gap away from it.
        const double x = 100 + gap;
        add(*d.spreads[0], rect_item(20, {x, 0, x + 50, 50}, "Red"));
        Renderer r;
        r.threads = 0;
        // The item fills the view in both rounds, so only the distance to the page can decide
        // whether it appears: 1,500 draws, 2,500 does not.
        const Rendered img = r.render(d, no_cache(), {Placed{doc::SpreadRef::doc(0), Affine::identity()}}, 50, 50,
                                      Affine::translate({-x, 0}), {});
        EXPECT_EQ(at(img, 25, 25).a, drawn ? 255 : 0) << gap;
    }
}

TEST(Renderer, ParentItems) {
    doc::Document d = document();
    // The parent's pages sit 20 points apart while the document's pages touch. The right page
    // therefore moves by 100 - 120 = -20, and the blue item at 130 to 150 lands on 110 to 130.
    doc::Spread& parent = add_spread(d, {page(0, 100, 100, doc::PageSide::Left), page(120, 100, 100, doc::PageSide::Right)}, true);
    add(parent, rect_item(30, {10, 10, 30, 30}, "Red"));        // on the parent's left page
    add(parent, rect_item(31, {130, 10, 150, 30}, "Blue"));     // on its right page
    add(parent, rect_item(32, {100, 40, 120, 60}, "Green"));    // centred in the gap: rightmost page
    add(parent, rect_item(33, {-40, 70, -20, 90}, "Grey"));     // left of every page: leftmost page
    doc::Page left = page(0, 100, 100, doc::PageSide::Left), right = page(100, 100, 100, doc::PageSide::Right);
    left.parent = right.parent = parent.id;
    // This spread is index 0 in the document's list, as parent spreads are kept apart from it.
    add_spread(d, {left, right});

    const Rendered img = draw(d, 200, 100);
    EXPECT_EQ(at(img, 20, 20), (Px{255, 0, 0, 255})) << "left page: the parent's first page";
    EXPECT_EQ(at(img, 110, 20), (Px{0, 0, 255, 255})) << "right page: its last page, shifted by -20";
    EXPECT_EQ(at(img, 90, 50), (Px{0, 255, 0, 255})) << "gap item on the right page, shifted by -20";
    EXPECT_EQ(at(img, 60, 20).a, 0);
    EXPECT_EQ(at(img, 5, 20).a, 0) << "the red item is not drawn again for the right page (it would land at -10..10)";

    // An override is noted on the page and removes just the named parent item there, so the green
    // item is still drawn until parent items are turned off below.
    d.spreads[0]->pages[1].overridden = {doc::ItemId{31}};
    EXPECT_EQ(at(draw(d, 200, 100), 110, 20).a, 0) << "overridden";
    d.spreads[0]->pages[1].showParentItems = false;
    EXPECT_EQ(at(draw(d, 200, 100), 90, 50).a, 0) << "parent items hidden";

    // A one-page parent on both pages draws all its items on each.
    doc::Spread& single = add_spread(d, {page(0, 100, 100)}, true);
    // With one parent page there is no left or right to choose, so the item lands at 10 to 20 on
    // the first page and at 110 to 120 on the second.
    add(single, rect_item(40, {10, 40, 20, 50}, "Red"));
    add(single, rect_item(41, {300, 40, 310, 50}, "Blue"));  // far right of the one page
    // Turns parent items back on, because the step before switched them off for the right page.
    for (doc::Page& p : d.spreads[0]->pages) p.parent = single.id, p.showParentItems = true;
    const Rendered both = draw(d, 200, 100);
    EXPECT_EQ(at(both, 15, 45), (Px{255, 0, 0, 255}));
    EXPECT_EQ(at(both, 115, 45), (Px{255, 0, 0, 255}));
}

TEST(Renderer, BlendSpacePass) {
    doc::Document d = one_page();
    doc::Item translucent = rect_item(50, {0, 0, 100, 100}, "Green");
    // Half opacity is what makes the page count as transparent, and the blend space pass depends
    // on that.
    translucent.opacity = 0.5f;
    add(*d.spreads[0], translucent);
    RenderOptions opts;
    opts.blend_space_preview = true;
    const Px rgb = at(draw(d, 100, 100, opts), 50, 50);
    // The first drawing used the default blend space, so the drop in green comes from this setting
    // alone.
    d.settings.mut().blendSpace = doc::BlendSpace::Cmyk;
    const Px cmyk = at(draw(d, 100, 100, opts), 50, 50);
    EXPECT_LT(cmyk.g, rgb.g) << "green shown in the working CMYK space";
    EXPECT_EQ(cmyk.a, rgb.a);
    // A plate is a grey picture of one ink, so its channels must stay equal even with the preview
    // still on.
    opts.plate = 1;
    const Px plate = at(draw(d, 100, 100, opts), 50, 50);
    EXPECT_EQ(plate.r, plate.g) << "plates are never proofed";
    opts.plate.reset();
    // The item is replaced by an edited copy instead of being changed where it stands.
    d.spreads[0]->items[0] = std::make_shared<doc::Item>([&] {
        doc::Item hidden = translucent;
        hidden.hidden = true;
        return hidden;
    }());
    // An opaque green over the whole page: if the hidden item still triggered the pass, its green
    // would fall below 255.
    add(*d.spreads[0], rect_item(51, {0, 0, 100, 100}, "Green"));
    EXPECT_EQ(at(draw(d, 100, 100, opts), 50, 50), (Px{0, 255, 0, 255})) << "the only transparent item is hidden";
}

TEST(Renderer, PlatesOfTwoThreadsAtOnce) {
    doc::Document d = one_page();
    d.swatches.push_back(colour("Mix", color::Color::cmyk(0.2f, 0.6f, 0, 0)));
    add(*d.spreads[0], rect_item(60, {0, 0, 100, 100}, "Mix"));
    // The plate travels in the options of each drawing, so two drawings can ask for different
    // plates at once.
    auto on_plate = [&](std::uint8_t plate) {
        RenderOptions o;
        o.plate = plate;
        return at(draw(d, 100, 100, o, 1, 2), 50, 50);
    };
    // Both plates are drawn alone first, to have something to compare with. Ink 0.6 leaves 0.4 *
    // 255 = 102 for magenta, and ink 0.2 leaves 0.8 * 255 = 204 for cyan.
    const Px cyan = on_plate(0), magenta = on_plate(1);
    EXPECT_EQ(magenta, (Px{102, 102, 102, 255}));
    EXPECT_EQ(cyan, (Px{204, 204, 204, 255}));
    bool same = true;
    auto run = [&](std::uint8_t plate, Px want) {
        for (int i = 0; i < 20; ++i) same = same && on_plate(plate) == want;
    };
    // Each thread repeats its own plate 20 times over the same document, so a plate choice shared
    // between drawings would show up as the other thread's grey.
    std::thread a(run, 0, cyan), b(run, 1, magenta);
    a.join(), b.join();
    EXPECT_TRUE(same);
}

TEST(Renderer, PageFrames) {
    doc::Document d = document();
    add_spread(d, {page(0, 595.28, 841.89)});
    doc::Page left = page(0, 100, 200, doc::PageSide::Left), right = page(100, 100, 200, doc::PageSide::Right);
    add_spread(d, {left, right});
    struct Case {
        std::string what;
        // Counts pages through the whole document: 0 is the single page, 1 and 2 are the left and
        // right page of the second spread.
        std::uint64_t page;
        bool bleed;
        double scale;
        // The fourth value is the outside edge, which is left on a left page and right on a right
        // page. With 5 there, page 1 starts at -5 while page 2 still starts at 100, and both
        // become 105 wide.
        std::array<double, 4> bleeds;
        std::uint32_t w, h;
        double x0;
    };
    // Three millimetres in points, 3 * 72 / 25.4.
    const double mm3 = 8.5039;
    const Case cases[] = {
        {"A4 at 1", 0, false, 1, {}, 595, 842, 0},
        {"A4 at 2", 0, false, 2, {}, 1191, 1684, 0},
        {"A4 at 25", 0, false, 25, {}, 14882, 21047, 0},
        {"A4 at 40", 0, false, 40, {}, 23811, 33676, 0},
        {"3 mm bleed", 0, true, 1, {mm3, mm3, mm3, mm3}, 612, 859, -mm3},
        {"bleed asked, none set", 0, true, 1, {}, 595, 842, 0},
        {"left page grows outside to the left", 1, true, 1, {0, 0, 0, 5}, 105, 200, -5},
        {"right page grows outside to the right", 2, true, 1, {0, 0, 0, 5}, 105, 200, 100},
        {"scale 0", 0, false, 0, {}, 1, 1, 0},
        {"NaN scale", 0, false, std::nan(""), {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        d.settings.mut().bleed = c.bleeds;
        // Sizes are rounded to the nearest pixel after scaling: 595.28 * 2 = 1190.56 gives 1191.
        // With bleed the width is 595.28 + 2 * 8.5039 = 612.29, so 612. Scale 0 still yields one
        // pixel, but NaN yields none.
        const auto f = page_frame(d, c.page, c.bleed, c.scale);
        ASSERT_TRUE(f) << c.what;
        EXPECT_EQ(f->width, c.w) << c.what;
        EXPECT_EQ(f->height, c.h) << c.what;
        EXPECT_NEAR(f->rect.x0, c.x0, 1e-9) << c.what;
    }
    // Pages 0 to 2 exist, so 3 has no frame.
    EXPECT_FALSE(page_frame(d, 3, false, 1));
}

TEST(Renderer, RenderPage) {
    doc::Document d = document();
    add_spread(d, {page(0, 595.28, 841.89)});
    add(*d.spreads[0], rect_item(70, {0, 0, 10, 10}, "Red"));
    d.settings.mut().bleed = {8.5039, 8.5039, 8.5039, 8.5039};
    Renderer r;
    r.threads = 2;
    // Must exist before the first call that could log, since the checks for an empty log rely on
    // it.
    LogCapture log;
    RenderOptions opts;
    opts.paper = true;
    // The bleed is set in the document but not asked for, so the size is that of the bare page.
    const auto plain = r.render_page(d, no_cache(), 0, false, 2, opts);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->width, 1191u);
    EXPECT_EQ(plain->height, 1684u);
    EXPECT_EQ(at(*plain, 5, 5), (Px{255, 0, 0, 255}));
    // Default options ask for no paper, yet the bleed area must come out white.
    const auto bled = r.render_page(d, no_cache(), 0, true, 1, {});
    ASSERT_TRUE(bled);
    EXPECT_EQ(bled->width, 612u);
    EXPECT_EQ(at(*bled, 2, 2), (Px{255, 255, 255, 255})) << "bleed area on white";
    EXPECT_EQ(at(*bled, 12, 12), (Px{255, 0, 0, 255})) << "the page starts 8.5 pixels in";
    EXPECT_TRUE(log.lines().empty());

    EXPECT_FALSE(r.render_page(d, no_cache(), 1, false, 1, {}));
    EXPECT_TRUE(log.lines().empty()) << "a missing page is not logged";
    // The frame for this scale can be computed, as the page frame test shows, but rendering
    // refuses it and gives the size in the log. A missing page is refused silently.
    EXPECT_FALSE(r.render_page(d, no_cache(), 0, false, 40, {}));
    EXPECT_NE(log.all().find("page 0 at 40 px/pt would be 23811×33676 pixels: too large to render"), std::string::npos)
        << log.all();
}

TEST(Renderer, ToPng) {
    LogCapture log;
    // Pixels are premultiplied here and straight in the PNG, so the first one must come back as 64
    // * 255 / 128 = 127.5, rounded to 128, and 32 as 64.
    const Rendered img{{64, 32, 0, 128, 0, 0, 0, 0, 10, 20, 30, 255, 255, 255, 255, 255}, 2, 2};
    const auto bytes = img.to_png();
    ASSERT_FALSE(bytes.empty());

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
    // The format has to be set between the two read calls: the first fills in the size from the
    // header, and the buffer size below depends on both.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> back(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(back, (std::vector<std::uint8_t>{128, 64, 0, 128, 0, 0, 0, 0, 10, 20, 30, 255, 255, 255, 255, 255}));

    const std::string path = ::testing::TempDir() + "render_to_png.png";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Needs the pngcheck program on the path; an independent reader checks chunk order and
    // checksums, which decoding alone might let pass.
    EXPECT_EQ(std::system(("pngcheck -q " + path).c_str()), 0);
    std::remove(path.c_str());

    // Told its resolution, the file says it in pixels a metre; the pixels are the same.
    for (const double ppi : {72.0, 144.0, 300.0}) {
        const auto at = img.to_png(ppi);
        const auto said = brivane::images::stored_resolution(at);
        ASSERT_TRUE(said) << ppi;
        // The file holds whole pixels per metre, so the value can't be exact: 72 ppi is 2834.6,
        // stored as 2835, which reads back as 72.009.
        EXPECT_NEAR(said->x, ppi, 0.01);
        EXPECT_NEAR(said->y, ppi, 0.01);
        // One resolution chunk is added: 4 bytes of length, 4 of type, 9 of data and 4 of
        // checksum.
        EXPECT_EQ(at.size(), bytes.size() + 21);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(at.data()), std::streamsize(at.size()));
        EXPECT_EQ(std::system(("pngcheck -q " + path).c_str()), 0) << ppi;
        std::remove(path.c_str());
    }

    // One pixel needs four bytes and only three are given; encoding goes on without logging.
    const Rendered short_pixels{{1, 2, 3}, 1, 1};
    EXPECT_FALSE(short_pixels.to_png().empty()) << "missing bytes count as zero";
    EXPECT_TRUE(log.lines().empty());
    // PNG allows no zero side, so this gives no bytes and a logged message rather than an
    // exception.
    EXPECT_TRUE((Rendered{{}, 0, 0}.to_png().empty()));
    EXPECT_NE(log.all().find("PNG encode: Invalid IHDR data"), std::string::npos) << log.all();
    // The byte count for these sides, about 7.4e19, doesn't fit in 64 bits, so the size has to be
    // refused before it is used.
    EXPECT_TRUE((Rendered{{}, 0xFFFFFFFF, 0xFFFFFFFF}.to_png().empty()));
    EXPECT_NE(log.all().find("PNG encode: 4294967295×4294967295 image is too large"), std::string::npos);
}

}  // namespace renderer_test
