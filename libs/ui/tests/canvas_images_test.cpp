// Page images of the canvas: the request and its limits, reuse, repair of edited areas.
#include <algorithm>
#include <array>
#include <chrono>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/tests/fixture.h"
#include "tools/layout.h"
#include "ui/app.h"
#include "ui/canvas/images.h"
#include "ui/canvas/view.h"

namespace canvas_images_test {

namespace canvas = brivane::ui::canvas;
namespace kit = brivane::ui::kit;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::View;

// A texture store that keeps the pixels and notes every write, with a small largest side.
class NotingStore final : public kit::TextureStore {
public:
    struct Texture {
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgba;
    };
    struct Write {
        int x, y, width, height;
    };
    explicit NotingStore(int max_side) : max_side_(max_side) {}

    std::map<kit::TextureId, Texture> textures;
    int uploads = 0;  // whole images: made or replaced
    std::vector<Write> writes;

    kit::TextureId create(int w, int h, std::span<const std::uint8_t> px, kit::PixelOrder, kit::Filter) override {
        if (!valid(w, h, px)) return 0;
        ++uploads;
        textures[next_] = {w, h, {px.begin(), px.begin() + std::size_t(w) * h * 4}};
        return next_++;
    }
    bool replace(kit::TextureId id, int w, int h, std::span<const std::uint8_t> px, kit::PixelOrder) override {
        if (!textures.contains(id) || !valid(w, h, px)) return false;
        ++uploads;
        textures[id] = {w, h, {px.begin(), px.begin() + std::size_t(w) * h * 4}};
        return true;
    }
    bool write(kit::TextureId id, int x, int y, int w, int h, std::span<const std::uint8_t> px,
               kit::PixelOrder) override {
        auto it = textures.find(id);
        if (it == textures.end() || x < 0 || y < 0 || x + w > it->second.width || y + h > it->second.height ||
            px.size() < std::size_t(w) * h * 4)
            return false;
        writes.push_back({x, y, w, h});
        for (int row = 0; row < h; ++row)
            std::copy_n(px.begin() + std::size_t(row) * w * 4, w * 4,
                        it->second.rgba.begin() + (std::size_t(y + row) * it->second.width + x) * 4);
        return true;
    }
    bool set_filter(kit::TextureId, kit::Filter) override { return true; }
    int max_side() const override { return max_side_; }
    std::size_t count() const override { return textures.size(); }

protected:
    void destroy(kit::TextureId id) override { textures.erase(id); }

private:
    int max_side_;
    kit::TextureId next_ = 1;
};

// An app with a one-page document, its canvas at (0, 0) of the given size, rendering on this
// thread into a store whose largest side is `max_side`.
struct Fixture {
    NotingStore store;
    BrivaneApp app{brivane::engine::Session()};
    brivane::doc::ItemId box;

    explicit Fixture(int max_side = 4096, float width = 400, float height = 300) : store(max_side) {
        brivane::doc::Document d = brivane::engine::testing::document(1);
        box = brivane::engine::testing::add_box(d, 0, {100, 100, 200, 150});
        d.item_mut(box)->fill.swatch = "[Black]";
        app.session.add_document(brivane::engine::DocState::new_(std::move(d)));
        app.textures = &store;
        app.pane_rect = std::array<float, 4>{0, 0, width, height};
        app.canvas_cache = std::make_shared<canvas::CanvasCache>();
        app.canvas_cache->worker_tried = true;  // no worker: every image is made here
        View& v = *app.view_mut();
        v.zoom = 1;
        v.origin_x = -310;  // a single page lies across the spine at x = 0
        v.origin_y = -10;
        v.fitted = true;
    }
    ~Fixture() { app.canvas_cache.reset(); }  // the texture goes back before the store
    View& view() { return *app.view_mut(); }
    canvas::CanvasCache& cache() { return *app.canvas_cache; }
    kit::RecordingPainter frame() {
        kit::RecordingPainter painter;
        const auto layout = *canvas::current_layout(app);
        canvas::render_texture(app, cache(), painter, canvas::Xf::make(view(), *canvas::canvas_rect(app)), layout);
        return painter;
    }
    const NotingStore::Texture& texture() { return store.textures.at(cache().texture->id()); }
};

TEST(CanvasImages, AxisRequest) {
    struct Case {
        double visible, ppp;
        int max_side;
        double margin;
        std::uint32_t pixels;
        double covered;
    };
    const Case cases[] = {
        {800, 1, 16384, 200, 1200, 800},  // a quarter beyond each edge
        {600, 1, 1024, 150, 900, 600},
        {700, 1, 1024, 162, 1024, 700},   // the margin shrinks to fit the largest side
        {800, 2, 1024, 0, 1024, 512},     // the view itself is cut to the largest side
        {5000, 1, 100000, 1250, 7500, 5000},
        {1425, 1, 16384, 356, 2137, 1425},  // whole pixels: not 356.25
        {1425, 2, 16384, 356.0, 4274, 1425},
        {std::nan(""), 1, 1024, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.visible);
        const canvas::AxisRequest a = canvas::axis_request(c.visible, c.ppp, c.max_side);
        EXPECT_DOUBLE_EQ(a.margin, c.margin);
        EXPECT_EQ(a.pixels, c.pixels);
        EXPECT_DOUBLE_EQ(a.size * c.ppp, a.pixels);  // what is uploaded is what is shown
        EXPECT_DOUBLE_EQ(a.covered, c.covered);
    }
}

TEST(CanvasImages, HugeCanvasAtHighZoomNeverBlank) {
    Fixture f(1024, 3000, 2000);
    f.view().zoom = 40;
    f.view().origin_x = 100;
    f.view().origin_y = 100;
    const kit::RecordingPainter painter = f.frame();
    ASSERT_TRUE(f.cache().texture && *f.cache().texture);
    EXPECT_EQ(f.texture().width, 1024);
    EXPECT_EQ(f.texture().height, 1024);
    EXPECT_DOUBLE_EQ(f.cache().shown->width, 1024);
    // The image is drawn, and it shows the box's paint rather than nothing.
    ASSERT_EQ(painter.calls.size(), 1u);
    const auto& image = std::get<kit::RecordingPainter::Image>(painter.calls[0]);
    EXPECT_EQ(image.quad[0], (kit::Vec2{0, 0}));
    EXPECT_EQ(image.quad[2], (kit::Vec2{1024, 1024}));
    EXPECT_EQ(f.texture().rgba[3], 255);
    // The next frame shows the same image.
    f.frame();
    EXPECT_EQ(f.store.uploads, 1);
}

TEST(CanvasImages, ReuseWithinHalfAPoint) {
    struct Case {
        double dx, dy;
        int uploads;
    };
    // The image reaches 100 points beyond each edge of a 400 × 300 view at zoom 1 (75 down).
    const Case cases[] = {{0, 0, 1}, {99.6, 0, 1}, {100.4, 74.6, 1}, {100.6, 0, 2},
                          {-100.4, -75.4, 1}, {-100.6, 0, 2}, {0, 75.6, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        Fixture f;
        f.frame();
        f.view().origin_x += c.dx;
        f.view().origin_y += c.dy;
        f.frame();
        EXPECT_EQ(f.store.uploads, c.uploads);
        EXPECT_TRUE(f.store.writes.empty());
    }
}

TEST(CanvasImages, EditRepairsOnlyTheChangedArea) {
    Fixture f;
    f.frame();
    const std::vector<std::uint8_t> before = f.texture().rgba;
    const int width = f.texture().width;
    ASSERT_TRUE(f.app.run("transform.move", {{"ids", {f.box.value}}, {"dx", 10}}));
    f.frame();
    EXPECT_EQ(f.store.uploads, 1);
    EXPECT_EQ(f.cache().patches, 1u);
    ASSERT_EQ(f.store.writes.size(), 1u);
    const NotingStore::Write w = f.store.writes[0];
    // Old and new places of the box with a pixel around: far less than the image.
    EXPECT_LT(w.width * w.height, width * f.texture().height / 2);
    const auto& after = f.texture().rgba;
    std::size_t changed_outside = 0;
    for (int y = 0; y < f.texture().height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool inside = x >= w.x && x < w.x + w.width && y >= w.y && y < w.y + w.height;
            const std::size_t i = (std::size_t(y) * width + x) * 4;
            if (!inside && !std::equal(before.begin() + i, before.begin() + i + 4, after.begin() + i)) ++changed_outside;
        }
    EXPECT_EQ(changed_outside, 0u);
    EXPECT_NE(before, after);
    // The shown key follows the document: the next frame reuses the image.
    f.frame();
    EXPECT_EQ(f.store.uploads, 1);
    EXPECT_EQ(f.store.writes.size(), 1u);
    // Another display mode cannot be patched: rendered whole at once.
    f.app.ui_state.screenMode = brivane::ui::ScreenMode::preview;
    f.frame();
    EXPECT_EQ(f.store.uploads, 2);
}

}  // namespace canvas_images_test

namespace canvas_images_test {

// Dark pixels of the texture: the black box of page 1.
std::size_t dark(const NotingStore::Texture& t) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < t.rgba.size(); i += 4)
        if (t.rgba[i] < 64 && t.rgba[i + 1] < 64 && t.rgba[i + 2] < 64 && t.rgba[i + 3] > 192) ++n;
    return n;
}

// The parents opened over the same view and document: the image of page 1 is neither reused
// nor patched, the parent spread is drawn whole (without page 1's box), and page 1 again whole
// when the parents close; an image of the pages is never drawn over the parents.
TEST(CanvasImages, AnImageShowsTheSpreadsItWasDrawnFor) {
    Fixture f;
    f.frame();
    const std::size_t box = dark(f.texture());
    ASSERT_GT(box, 1000u);
    const auto open_parents = [&](bool on) {
        ASSERT_TRUE(f.app.run("layout.parents.edit", {{"on", on}}));
        ASSERT_TRUE(f.app.session.active_state()->show_parents == on);
    };
    open_parents(true);
    const auto layout = *canvas::current_layout(f.app);
    ASSERT_FALSE(layout.slots.empty());
    ASSERT_EQ(layout.slots.front().spread.kind, brivane::doc::SpreadRef::Kind::Parent);
    const canvas::ViewKey pages = *f.cache().shown;
    f.frame();
    EXPECT_EQ(f.store.uploads, 2);
    EXPECT_TRUE(f.store.writes.empty());
    EXPECT_EQ(dark(f.texture()), 0u) << "page 1's box is drawn on the parent";
    EXPECT_NE(f.cache().shown->spreads, pages.spreads);
    EXPECT_TRUE(f.cache().shown->parents);
    open_parents(false);
    f.frame();
    EXPECT_EQ(f.store.uploads, 3);
    EXPECT_TRUE(f.store.writes.empty());
    EXPECT_EQ(dark(f.texture()), box);
    EXPECT_EQ(f.cache().shown->spreads, pages.spreads);
    // With a worker the new image comes later; meanwhile the paper stays blank rather than show
    // the pages' image over the parents.
    f.cache().worker = canvas::Worker::spawn({});
    ASSERT_TRUE(f.cache().worker);
    open_parents(true);
    const kit::RecordingPainter waiting = f.frame();
    EXPECT_TRUE(f.cache().pending);
    EXPECT_EQ(std::ranges::count_if(waiting.calls,
                                    [](const auto& c) { return std::holds_alternative<kit::RecordingPainter::Image>(c); }),
              0);
}

TEST(CanvasImages, AheadOfAMovingView) {
    Fixture f;
    // A 400 × 300 view at zoom 1: margins of 100 and 75 points.
    const canvas::Request r =
        canvas::make_request(f.app, f.view(), {0, 0, 400, 300}, 1, 4096, *canvas::current_layout(f.app));
    struct Case {
        double vx, vy;
        double dx, dy;  // where the image starts, from the centred one's origin
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {0, 40, 0, 75},      // the whole margin behind goes ahead: 8 frames of 40 points is more
        {0, -5, 0, -40},     // 8 frames of 5 points
        {-20, 3, -100, 24},  // both ways at once
    };
    for (const Case& c : cases) {
        const canvas::Request a = canvas::ahead(r, c.vx, c.vy);
        EXPECT_NEAR(a.key.origin_x - r.key.origin_x, c.dx, 1e-9) << c.vx << " " << c.vy;
        EXPECT_NEAR(a.key.origin_y - r.key.origin_y, c.dy, 1e-9) << c.vx << " " << c.vy;
        EXPECT_TRUE(canvas::covers(a.key, r, 0));  // it still shows the whole view
    }
    // The room ahead: the margin on the side the view moves to; none left once past it.
    EXPECT_NEAR(canvas::room_ahead(r.key, r, 0, 10), 75, 1e-9);
    EXPECT_NEAR(canvas::room_ahead(r.key, r, -1, 0), 100, 1e-9);
    EXPECT_NEAR(canvas::room_ahead(canvas::ahead(r, 0, 40).key, r, 0, 40), 150, 1e-9);
    EXPECT_TRUE(std::isinf(canvas::room_ahead(r.key, r, 0, 0)));
}

TEST(CanvasImages, ScrollingAsksForTheNextImageAhead) {
    Fixture f;
    f.frame();  // rendered here: nothing to show yet
    ASSERT_TRUE(f.cache().shown);
    f.cache().worker = canvas::Worker::spawn({});
    ASSERT_TRUE(f.cache().worker);
    // Still inside the image, 40 points a frame down: the next image is asked for at once,
    // starting at the view's own top.
    f.view().origin_y += 40;
    f.frame();
    ASSERT_TRUE(f.cache().pending);
    const canvas::ViewKey next = f.cache().pending->second;
    EXPECT_NEAR(next.origin_y, f.view().origin_y, 1e-9);
    EXPECT_EQ(f.store.uploads, 1);
    // It replaces the shown one when it comes (from the worker's thread: waited for, bounded
    // generously for a loaded machine).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(f.cache().shown && *f.cache().shown == next) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        f.frame();
    }
    ASSERT_TRUE(f.cache().shown);
    EXPECT_EQ(*f.cache().shown, next);
    EXPECT_EQ(f.store.uploads, 2);
    // A view that stands still asks for nothing more.
    f.frame();
    EXPECT_FALSE(f.cache().pending);
}

// Edits made while the worker draws a moved view keep its job in flight: the image comes and is
// patched to the document as it now is. Asking again at each edit would show no image while
// edits come faster than renders.
TEST(CanvasImages, EditsDuringARenderKeepItsJob) {
    Fixture f;
    f.frame();
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::atomic<int> renders{0};
    };
    const auto gate = std::make_shared<Gate>();
    f.cache().worker = canvas::Worker::spawn({}, [gate](brivane::render::Renderer& r, const canvas::Job& job) {
        ++gate->renders;
        std::unique_lock lock(gate->mutex);
        gate->opened.wait(lock, [&] { return gate->open; });
        return canvas::render_job(r, job);
    });
    ASSERT_TRUE(f.cache().worker);
    f.view().zoom = 2;  // the image cannot serve: the worker draws the view
    f.frame();
    ASSERT_TRUE(f.cache().pending);
    const std::uint64_t asked = f.cache().pending->first;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(f.app.run("transform.move", {{"ids", {f.box.value}}, {"dx", 5}}));
        f.frame();
        ASSERT_TRUE(f.cache().pending);
        EXPECT_EQ(f.cache().pending->first, asked) << "edit " << i;
    }
    {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->opened.notify_all();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (f.cache().pending && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        f.frame();
    }
    EXPECT_FALSE(f.cache().pending);
    ASSERT_TRUE(f.cache().shown);
    EXPECT_NEAR(f.cache().shown->zoom, 2, 1e-9);
    EXPECT_EQ(f.cache().patches, 1u) << "the image of the older document patched";
    EXPECT_EQ(gate->renders.load(), 1);
    const int uploads = f.store.uploads;
    f.frame();
    EXPECT_EQ(f.store.uploads, uploads) << "up to date: the image serves";
    EXPECT_EQ(f.cache().patches, 1u);
}

}  // namespace canvas_images_test
