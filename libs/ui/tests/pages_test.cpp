// The Pages panel: its selection rules, drag payloads and page-menu commands without a frame;
// the page pictures' state machine with a fake clock and a fake renderer; the pictures of a
// 200-page document through the real thread; the exit order; and the panel in frames.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/session.h"
#include "engine/tests/fixture.h"
#include "support/driver.h"
#include "ui/app.h"
#include "ui/kit/gl.h"
#include "ui/kit/memory.h"
#include "ui/panels/pages/panel.h"
#include "ui/panels/pages/selection.h"
#include "ui/panels/pages/thumbs.h"

namespace {

using namespace brivane::ui::panels::pages;
using brivane::doc::Document;
using brivane::doc::PageId;
using brivane::json::Value;
namespace input = brivane::ui::input;
namespace kit = brivane::ui::kit;
namespace engine = brivane::engine;

// Gives the selection as zero-based positions in selection order, unsorted, so a test can tell {5,
// 2} from {2, 5}. Every selected page must exist in the document, because the optional from
// index_of is dereferenced unchecked.
std::vector<std::uint64_t> indices(const Document& d, const PageSelection& s) {
    std::vector<std::uint64_t> out;
    for (PageId p : s.pages) out.push_back(*index_of(d, p));
    return out;
}

// Each case replays its clicks on an empty selection and then checks both the pages and the
// anchor. Page numbers here are zero-based indices.
TEST(PageSelection, ClickSequences) {
    const Document d = engine::testing::document(12);
    input::Modifiers none, shift, ctrl, both;
    shift.shift = true;
    ctrl.ctrl = true;
    both.shift = both.ctrl = true;
    struct Click {
        std::uint64_t page;
        input::Modifiers mods;
    };
    struct Case {
        const char* what;
        std::vector<Click> clicks;
        std::uint64_t current;  // the canvas's page
        std::vector<std::uint64_t> want;  // in selection order
        std::optional<std::uint64_t> anchor;
    };
    // Example, "each shift range replaces the last": a click on 4 sets the anchor, shift on 7
    // gives 4 to 7, and shift on 2 gives 2 to 4, because the anchor stays at 4 throughout. In the
    // toggle case, ctrl on 1 takes page 1 out yet leaves the anchor on it, so an anchor need not
    // be a selected page.
    const std::vector<Case> cases = {
        {"plain click", {{1, none}}, 0, {1}, 1},
        {"shift range from the anchor", {{1, none}, {3, shift}}, 0, {1, 2, 3}, 1},
        {"range backwards, in index order", {{5, none}, {2, shift}}, 0, {2, 3, 4, 5}, 5},
        {"shift without an anchor starts at the canvas page", {{6, shift}}, 3, {3, 4, 5, 6}, std::nullopt},
        {"each shift range replaces the last", {{4, none}, {7, shift}, {2, shift}}, 0, {2, 3, 4}, 4},
        {"ctrl+shift adds the range", {{1, none}, {3, shift}, {7, both}}, 0, {1, 2, 3, 4, 5, 6, 7}, 1},
        {"ctrl toggles and moves the anchor", {{1, none}, {5, ctrl}, {1, ctrl}}, 0, {5}, 1},
        {"ctrl on the only page empties", {{2, none}, {2, ctrl}}, 0, {}, 2},
        {"ctrl then shift ranges from the new anchor", {{1, none}, {8, ctrl}, {10, shift}}, 0, {8, 9, 10}, 8},
        {"a page past the end does nothing", {{1, none}, {40, none}}, 0, {1}, 1},
    };
    for (const Case& c : cases) {
        PageSelection sel;
        for (const Click& k : c.clicks) click_page(sel, d, k.page, k.mods, c.current);
        EXPECT_EQ(indices(d, sel), c.want) << c.what;
        // The anchor is stored as a page id, so it is turned into an index before comparing; no
        // anchor stays nullopt.
        std::optional<std::uint64_t> anchor;
        if (sel.anchor) anchor = index_of(d, *sel.anchor);
        EXPECT_EQ(anchor, c.anchor) << c.what;
    }
    // A secondary click keeps a selection it lands in, and replaces one it misses.
    PageSelection sel;
    // These two clicks select 2, 3 and 4. The secondary click on 3 falls inside and changes
    // nothing; the one on 9 falls outside, so 9 becomes both the selection and the anchor.
    click_page(sel, d, 2, none, 0);
    click_page(sel, d, 4, shift, 0);
    secondary_click_page(sel, d, 3);
    EXPECT_EQ(indices(d, sel), (std::vector<std::uint64_t>{2, 3, 4}));
    secondary_click_page(sel, d, 9);
    EXPECT_EQ(indices(d, sel), (std::vector<std::uint64_t>{9}));
    EXPECT_EQ(index_of(d, *sel.anchor), 9u);
}

TEST(PageSelection, PruningIndicesAndMemory) {
    Document d = engine::testing::document(12);
    const std::vector<PageId> all = all_page_ids(d);
    // The lines below index up to all[9], so a shorter list must stop the test here.
    ASSERT_EQ(all.size(), 12u);
    // Selected in the order 5, 2, 9: kept in that order, indices ascending.
    const std::vector<PageId> chosen{all[5], all[2], all[9]};
    EXPECT_EQ(selected_indices(d, chosen), (std::vector<std::uint64_t>{2, 5, 9}));
    // Two documents keep their own selections; the anchor stays when none is written.
    write_selection(7001, {chosen, all[5]});
    // The two keys hold separate records, and the nullopt anchor reads back as nullopt because key
    // 7002 had none before. Further down the same nullopt under key 7001 leaves the stored anchor
    // alone: it means "not given", not "clear".
    write_selection(7002, {{all[1]}, std::nullopt});
    EXPECT_EQ(read_selection(7001, d).pages, chosen);
    EXPECT_EQ(read_selection(7001, d).anchor, all[5]);
    EXPECT_EQ(read_selection(7002, d).pages, std::vector<PageId>{all[1]});
    EXPECT_EQ(read_selection(7002, d).anchor, std::nullopt);
    write_selection(7001, {{all[0]}, std::nullopt});
    EXPECT_EQ(read_selection(7001, d).anchor, all[5]);
    // Deleted pages drop out at the next read; all of them gone reads as empty.
    const std::uint64_t gone[] = {2, 5};
    ASSERT_TRUE(d.delete_pages(gone));
    EXPECT_EQ(pruned(chosen, d), std::vector<PageId>{all[9]});
    // Two pages in front of it are gone, so the page now sits at 9 - 2 = 7. Indices shift with
    // each deletion, while the ids in chosen keep naming the same pages.
    const std::uint64_t more[] = {7};  // the old page 9
    ASSERT_TRUE(d.delete_pages(more));
    EXPECT_TRUE(pruned(chosen, d).empty());
}

TEST(PageDrag, PayloadsAndDrops) {
    // Entry 0 stands for no parent. A payload is turned back into a parent through this list, so
    // both directions must be given the same one.
    const std::vector<std::optional<std::string>> parents{std::nullopt, "A", "B"};
    for (const PageDrag& drag : {PageDrag{PageDrag::Kind::Page, 0, std::nullopt},
                                 PageDrag{PageDrag::Kind::Page, 11, std::nullopt},
                                 PageDrag{PageDrag::Kind::Parent, 0, std::nullopt},
                                 PageDrag{PageDrag::Kind::Parent, 0, "B"}}) {
        const kit::DragPayload p = to_payload(drag, parents);
        EXPECT_EQ(p.kind, PAGE_DRAG_KIND);
        EXPECT_EQ(from_payload(p, parents), drag);
    }
    EXPECT_EQ(from_payload({PAGE_DRAG_KIND + 1, 0}, parents), std::nullopt);
    // The value is 19: the low bit set, with 9 above it. Page 11 makes the round trip although the
    // list has three entries, so a page is not checked against it; this value is refused because
    // it refers to parent entry 9.
    EXPECT_EQ(from_payload({PAGE_DRAG_KIND, (9 << 1) | 1}, parents), std::nullopt);

    // One output value is reused by all the calls below, so each check of args has to follow its
    // own drop_command.
    Value args;
    const Document d = engine::testing::document(12);
    const auto on = [](std::uint64_t page) { return DropAt{DropAt::Kind::Page, page}; };
    // The selection is empty in this group, so the dragged page travels alone.
    EXPECT_EQ(drop_command(d, {}, {PageDrag::Kind::Page, 3, std::nullopt}, on(3), args), std::nullopt) << "onto itself";
    EXPECT_EQ(drop_command(d, {}, {PageDrag::Kind::Page, 0, std::nullopt}, on(3), args), "layout.pages.move");
    // A single page is sent as a plain number and several as a list, as the spread cases in the
    // next test show. Both indices are zero-based.
    EXPECT_EQ(args, Value({{"from", 0}, {"to", 3}}));
    EXPECT_EQ(drop_command(d, {}, {PageDrag::Kind::Parent, 0, std::nullopt}, on(2), args), "layout.pages.applyParent");
    // Dragging the "no parent" entry sends an explicit null, so the page's parent is cleared
    // rather than the field being left out.
    EXPECT_EQ(args, Value({{"pages", {2}}, {"parent", nullptr}}));
    EXPECT_EQ(drop_command(d, {}, {PageDrag::Kind::Parent, 0, "A"}, on(1), args), "layout.pages.applyParent");
    EXPECT_EQ(args, Value({{"pages", {1}}, {"parent", "A"}}));
    EXPECT_EQ(drop_command(d, {}, {PageDrag::Kind::Parent, 0, "A"}, {DropAt::Kind::Gap, 1}, args), std::nullopt)
        << "a parent goes to a page";
}

// Drops in a facing document of eight pages, [1] [2 3] [4 5] [6 7] [8]: a drag moves every
// selected page when it starts on one of them, a selected spread goes whole before or after the
// spread it is dropped on, and a gap between spreads takes the pages in front of the spread after it.
TEST(PageDrag, SelectedPagesAndGaps) {
    brivane::doc::NewDocument nd;
    // With facing pages the zero-based spreads are [0] [1 2] [3 4] [5 6] [7]; the cases below use
    // these indices, not page numbers counted from one.
    nd.pages = 8;
    nd.facingPages = true;
    const Document d = Document::new_(nd);
    const std::vector<PageId> all = all_page_ids(d);
    // An empty args means the drop must yield no command at all.
    struct Case {
        std::vector<std::uint64_t> selected;
        std::uint64_t dragged;
        DropAt at;
        std::optional<Value> args;
    };
    // "to" is where the first moved page lands, counted once the moved pages are taken out. Moving
    // 3 and 4 onto page 6 leaves 0 1 2 5 6 7, and the place after 6 is position 5. Gap 5 is behind
    // the last spread, so all six remaining pages come first and "to" is 6. A gap index names the
    // spread that follows it: gap 4 lies before page 7.
    const Case cases[] = {
        {{3, 4}, 3, {DropAt::Kind::Page, 6}, Value{{"from", {3, 4}}, {"to", 5}}},   // a spread on a spread: after it
        {{3, 4}, 4, {DropAt::Kind::Page, 5}, Value{{"from", {3, 4}}, {"to", 5}}},   // on its left page: after it too
        {{3, 4}, 3, {DropAt::Kind::Page, 2}, Value{{"from", {3, 4}}, {"to", 1}}},   // back: before it
        {{3, 4}, 3, {DropAt::Kind::Gap, 4}, Value{{"from", {3, 4}}, {"to", 5}}},    // before the last spread
        {{3, 4}, 3, {DropAt::Kind::Gap, 5}, Value{{"from", {3, 4}}, {"to", 6}}},    // after the last spread
        {{3, 4}, 4, {DropAt::Kind::Gap, 2}, std::nullopt},                           // where it is
        {{3, 4}, 3, {DropAt::Kind::Gap, 3}, std::nullopt},                           // just after itself
        {{3, 4}, 3, {DropAt::Kind::Page, 4}, std::nullopt},                          // on itself
        {{3, 4}, 6, {DropAt::Kind::Page, 1}, Value{{"from", 6}, {"to", 1}}},        // an unselected page alone
        {{3}, 3, {DropAt::Kind::Page, 6}, Value{{"from", 3}, {"to", 6}}},           // a page ends where the other was
        {{3, 7}, 7, {DropAt::Kind::Gap, 1}, Value{{"from", {3, 7}}, {"to", 1}}},    // pages apart, gathered
    };
    for (const Case& c : cases) {
        std::vector<PageId> selected;
        for (const std::uint64_t i : c.selected) selected.push_back(all[i]);
        Value args;
        // Whether a command came back is compared first; args is read only when one was both
        // expected and given, since a refused drop says nothing about it.
        const auto id = drop_command(d, selected, {PageDrag::Kind::Page, c.dragged, std::nullopt}, c.at, args);
        EXPECT_EQ(id.has_value(), c.args.has_value()) << c.dragged << " to " << c.at.index;
        if (id && c.args) {
            EXPECT_EQ(args, *c.args) << c.dragged << " to " << c.at.index;
        }
    }
    // Page 0 is a spread by itself, so {0, 3, 4} is two whole spreads. Pages 2 and 3 are
    // neighbours by index but halves of two different spreads.
    EXPECT_TRUE(whole_spreads(d, {3, 4}));
    EXPECT_TRUE(whole_spreads(d, {0, 3, 4}));
    EXPECT_FALSE(whole_spreads(d, {2, 3}));
}

TEST(PagesPanel, ParentRowsAndSpine) {
    const Document d = engine::testing::document(3);
    const std::vector<ParentRow> rows = parent_rows(d);
    ASSERT_GE(rows.size(), 1u);
    EXPECT_EQ(rows[0].label, "[None]");
    EXPECT_EQ(rows[0].prefix, std::nullopt);
    // Row 0 is the "no parent" row, so row i belongs to parent i - 1. A parent with prefix "A" and
    // name "Cover" would read "A-Cover".
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto& info = d.parents[i - 1]->parent;
        ASSERT_TRUE(info);
        EXPECT_EQ(rows[i].label, info->prefix + "-" + info->name);
        EXPECT_EQ(rows[i].prefix, info->prefix);
    }
    using brivane::doc::PageSide;
    // Builds a spread from x positions and sides alone; every page is 100 wide, which the expected
    // spines below rely on.
    const auto spread = [](std::vector<std::pair<double, PageSide>> pages) {
        brivane::doc::Spread s;
        for (auto [x, side] : pages) {
            brivane::doc::Page p;
            p.x = x;
            p.width = 100;
            p.side = side;
            s.pages.push_back(p);
        }
        return s;
    };
    struct Case {
        const char* what;
        brivane::doc::Spread s;
        double want;
    };
    // Two left pages at -200 and -100 end at -100 + 100 = 0. Two single pages cover 0 to 200, so
    // their middle is 100. An empty spread falls back to 0 instead of reading a first page.
    for (const Case& c : {Case{"facing pair: the right page's left edge", spread({{-100, PageSide::Left}, {0, PageSide::Right}}), 0},
                          Case{"a right page alone starts at the spine", spread({{40, PageSide::Right}}), 40},
                          Case{"left pages end at the spine", spread({{-200, PageSide::Left}, {-100, PageSide::Left}}), 0},
                          Case{"single pages are centred", spread({{0, PageSide::Single}, {100, PageSide::Single}}), 100},
                          Case{"no pages", spread({}), 0}})
        EXPECT_EQ(spine_x(c.s), c.want) << c.what;
}

TEST(PageMenu, CommandsCountPagesFromOneAndZero) {
    const std::vector<std::uint64_t> selected{0, 2};
    // The dialog works in millimetres and the command in points: 100 × 72 / 25.4 = 283.46.
    const Value size = page_size_args(selected, 100, 100);
    EXPECT_EQ(size["pages"], Value({1, 3}));
    EXPECT_DOUBLE_EQ(size["width"].get<double>(), 283.46456692913387);
    EXPECT_DOUBLE_EQ(size["height"].get<double>(), 283.46456692913387);
    const Value margins = margins_args(selected, 10);
    // The margins command takes the indices unchanged, while the size command above adds one to
    // each. Mixing the two up would change the wrong pages.
    EXPECT_EQ(margins["pages"], Value({0, 2}));
    EXPECT_DOUBLE_EQ(margins["margins"].get<double>(), 10 * 72 / 25.4);

    // The default size: the right-clicked page's, 210 × 297 past the last page.
    Document d = engine::testing::document(3);
    auto& page = brivane::doc::make_mut(d.spreads.mut(0)).pages[0];
    // 210 × 72 / 25.4 = 595.28 points and 297 gives 841.89. Converting back goes through floating
    // point, hence the tolerance below; the fallback for page 40 is a constant pair and is
    // compared exactly.
    page.width = 595.2755905511812;
    page.height = 841.8897637795276;
    const auto [w, h] = default_size_mm(d, 0);
    EXPECT_NEAR(w, 210, 1e-9);
    EXPECT_NEAR(h, 297, 1e-9);
    EXPECT_EQ(default_size_mm(d, 40), (std::pair<double, double>{210, 297}));

    // Typed values are held to the fields' ranges; what is not a number is refused.
    EXPECT_EQ(held(5, SIZE_MIN_MM, SIZE_MAX_MM, 210), 10);
    EXPECT_EQ(held(1e300 * 1e300, SIZE_MIN_MM, SIZE_MAX_MM, 210), 210);
    EXPECT_EQ(held(std::nan(""), SIZE_MIN_MM, SIZE_MAX_MM, 210), 210);
    EXPECT_EQ(held(5000, SIZE_MIN_MM, SIZE_MAX_MM, 210), 2000);
    EXPECT_EQ(held(600, MARGIN_MIN_MM, MARGIN_MAX_MM, 10), 500);
    EXPECT_EQ(held(0, MARGIN_MIN_MM, MARGIN_MAX_MM, 10), 0);
}

// A newer request does not overwrite the old one in its place: the old one is taken out and the
// new one joins the back. After three calls the queue is page 2, then page 1 at revision 2. Jobs
// count as the same only when both document key and page match.
TEST(ThumbQueue, NewestRequestPerPageWins) {
    const auto job = [](std::uint64_t doc, std::uint64_t page, std::uint64_t rev) {
        ThumbJob j;
        j.doc_key = doc;
        j.page = PageId{page};
        j.revision = rev;
        return j;
    };
    std::deque<ThumbJob> q;
    enqueue(q, job(1, 1, 1));
    enqueue(q, job(1, 2, 1));
    enqueue(q, job(1, 1, 2));
    enqueue(q, job(2, 1, 1));  // the same page id in another document
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].page, PageId{2});
    EXPECT_EQ(q[1].page, PageId{1});
    EXPECT_EQ(q[1].revision, 2u);
    EXPECT_EQ(q[2].doc_key, 2u);
    // The scale is 37 × density / size, here 37 × 2 / 740 = 0.1. A size of 0 gives 37 instead of a
    // division by zero.
    EXPECT_DOUBLE_EQ(thumb_scale(2, 740), 0.1);
    EXPECT_DOUBLE_EQ(thumb_scale(1, 0), 37);
    // The document key is part of the name because page ids repeat between documents.
    EXPECT_EQ(texture_name(12, PageId{7}), "thumb-12-p7");
}

// ---- the pictures

// A renderer that counts what it was asked for and answers a 2 × 3 image (or none).
struct FakeRender {
    // The state sits behind shared pointers so that every function made by fn() records into the
    // same list, and so that a function kept by the render thread holds it alive.
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::pair<std::uint64_t, std::uint64_t>>> calls =
        std::make_shared<std::vector<std::pair<std::uint64_t, std::uint64_t>>>();  // (index, revision)
    // Atomic because the render function reads it outside the mutex, possibly on another thread,
    // while the test sets it.
    std::shared_ptr<std::atomic<bool>> refuse = std::make_shared<std::atomic<bool>>(false);

    // Captures the pointers by value and not this, so the function does not depend on the lifetime
    // of the FakeRender it came from.
    RenderThumb fn() const {
        return [m = mutex, c = calls, r = refuse](const ThumbJob& job) {
            {
                std::lock_guard lock(*m);
                c->emplace_back(job.index, job.revision);
            }
            // The answer repeats the job's document key, page, revision and density so that it can
            // be matched to its request. The image starts empty, and a refused render is returned
            // that way.
            ThumbDone done{std::nullopt, job.doc_key, job.page, job.revision, job.pixels_per_point};
            // 2 × 3 pixels of four bytes each make 24 bytes.
            if (!*r) done.image = ThumbImage{std::vector<std::uint8_t>(2 * 3 * 4, 200), 2, 3};
            return done;
        };
    }
    // Hands over the recorded calls and empties the list, so each use reports just the renders
    // since the one before. Tests also call it without using the result, to discard earlier
    // renders.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> taken() const {
        std::lock_guard lock(*mutex);
        auto out = *calls;
        calls->clear();
        return out;
    }
};

// The picture state is global to the process, so it is shut down both before and after each test;
// otherwise pictures and document keys would carry over.
struct Pictures : ::testing::Test {
    void SetUp() override { shutdown_thumbs(); }
    // Shutting down gives up the textures first; collect() then frees them while the fake store, a
    // member of this fixture, still exists.
    void TearDown() override {
        shutdown_thumbs();
        textures.collect();
    }

    // With threaded off, rendering happens inside the frame, so results depend on the fake clock
    // alone. Each frame needs a fresh env, or at least a new now. The callback captures this, so
    // an env must not outlive the fixture.
    ThumbEnv env(double now, float ppp = 1) {
        ThumbEnv e;
        e.now = now;
        e.ppp = ppp;
        e.textures = &textures;
        e.render = render.fn();
        e.threaded = false;
        e.repaint_after = [this](double s) { asked_after.push_back(s); };
        return e;
    }
    // A frame: the sync, then every page looked up; how many have a texture.
    std::size_t frame(const ThumbDoc& doc, const ThumbEnv& e) {
        // The sync comes before the lookups, so pages are looked up against the current document
        // and revision.
        sync_thumbs(doc, e);
        std::size_t shown = 0;
        const auto ids = all_page_ids(*doc.document);
        for (std::size_t i = 0; i < ids.size(); ++i) shown += page_thumb(doc, ids[i], i, e).has_value();
        return shown;
    }

    kit::FakeTextureStore textures;
    FakeRender render;
    std::vector<double> asked_after;
};

// The caller picks key and revision by hand: the same key with a higher revision means an edit, a
// new key another document. The last member can stay null because the fake renderer never reads
// it.
ThumbDoc doc_of(std::shared_ptr<const Document> d, std::uint64_t key, std::uint64_t revision) {
    return ThumbDoc{key, revision, std::move(d), nullptr};
}

TEST_F(Pictures, FreshStaleFreshWithAFakeClock) {
    Document base = engine::testing::document(6);
    const auto box = engine::testing::add_box(base, 4, {100, 100, 200, 200});
    // Frames hold immutable snapshots. An edit is made on a copy and wrapped as a new snapshot,
    // which leaves the earlier one intact.
    auto d1 = std::make_shared<const Document>(base);
    ThumbDoc doc = doc_of(d1, 11, 1);
    // Without a thread: one render a frame, each page once.
    double t = 10;
    std::size_t shown = 0;
    // One render a frame means six pages need several frames; the limit of 20 ends the loop if
    // pictures never arrive.
    for (int i = 0; i < 20 && shown < 6; ++i) shown = frame(doc, env(t += 0.016));
    EXPECT_EQ(shown, 6u);
    auto calls = render.taken();
    ASSERT_EQ(calls.size(), 6u);
    // All calls carry revision 1, so six distinct pairs mean six distinct pages.
    EXPECT_EQ(std::set(calls.begin(), calls.end()).size(), 6u) << "no page twice";
    const std::size_t held = textures.count();
    EXPECT_EQ(held, 6u);

    // An edit of the box on page 5 marks that page alone stale; it is asked for again only after
    // 0.3 s of quiet, and the frame loop is asked to come back then.
    Document edited = *d1;
    brivane::doc::Item* item = edited.item_mut(box);
    ASSERT_NE(item, nullptr);
    item->name = "moved";
    item->path = brivane::geom::shapes::rectangle({120, 120, 220, 220});
    doc = doc_of(std::make_shared<const Document>(edited), 11, 2);
    // Cleared so that front() below is the delay asked for by the frame that first sees the edit.
    asked_after.clear();
    frame(doc, env(t += 0.016));
    const double edited_at = t;
    ASSERT_FALSE(asked_after.empty());
    EXPECT_NEAR(asked_after.front(), 0.3, 1e-9);
    // Five steps of 0.05 s reach 0.25 s after the edit, just short of the 0.3 s limit.
    for (int i = 0; i < 5; ++i) frame(doc, env(t += 0.05));
    EXPECT_TRUE(render.taken().empty()) << "still within the quiet period";
    // Set from the time of the edit rather than added to t, so the frame falls just past the
    // limit: 0.31 s after the edit. A second frame follows to let the result settle.
    t = edited_at + 0.31;
    frame(doc, env(t));
    frame(doc, env(t += 0.016));
    calls = render.taken();
    ASSERT_EQ(calls.size(), 1u);
    // Index 4 is the fifth page, and the job carries the new revision 2.
    EXPECT_EQ(calls[0], (std::pair<std::uint64_t, std::uint64_t>{4, 2}));
    for (int i = 0; i < 3; ++i) frame(doc, env(t += 0.016));
    EXPECT_TRUE(render.taken().empty()) << "fresh again";
    EXPECT_EQ(textures.count(), held) << "replaced in place";

    // A density change beyond 0.01 renders every page again; within it, none.
    for (int i = 0; i < 3; ++i) frame(doc, env(t += 0.016, 1.005f));
    EXPECT_TRUE(render.taken().empty());
    // Ten frames span only 0.16 s and still have to produce all six renders, so a density change
    // does not wait out the quiet period that follows an edit.
    for (int i = 0; i < 10; ++i) frame(doc, env(t += 0.016, 2));
    EXPECT_EQ(render.taken().size(), 6u);
}

TEST_F(Pictures, DeletedPagesEvictionAndRefusedRenders) {
    auto d = std::make_shared<const Document>(engine::testing::document(4));
    double t = 1;
    // Four pages at one render a frame are done well within ten frames.
    for (int i = 0; i < 10; ++i) frame(doc_of(d, 21, 1), env(t += 0.016));
    ASSERT_EQ(textures.count(), 4u);
    render.taken();

    // Pages deleted: their pictures go with their textures at the next frame.
    Document fewer = *d;
    const std::uint64_t gone[] = {1, 2};
    ASSERT_TRUE(fewer.delete_pages(gone));
    const auto d2 = std::make_shared<const Document>(fewer);
    frame(doc_of(d2, 21, 2), env(t += 0.016));
    // Textures are counted after collect() because dropping a picture does not by itself take its
    // texture out of the store.
    textures.collect();
    EXPECT_EQ(textures.count(), 2u);

    // A fifth document drops the pictures of the one shown least recently.
    for (std::uint64_t key = 31; key <= 34; ++key)
        for (int i = 0; i < 8; ++i) frame(doc_of(d, key, 1), env(t += 0.016));
    textures.collect();
    {
        // The store is shared with the render thread in threaded runs, so its contents are read
        // under its mutex; the block releases it before the next frames run.
        ThumbStore& store = THUMBS();
        std::lock_guard lock(store.mutex);
        ASSERT_TRUE(store.thumbs);
        // Key 21 was shown first, then 31 to 34: five documents, of which the oldest has to go.
        EXPECT_EQ(store.thumbs->docs.size(), MAX_DOCS);
        EXPECT_FALSE(store.thumbs->docs.contains(21));
        // Pending requests are keyed by document and page; none may remain for the dropped
        // document.
        for (const auto& [key, rev] : store.thumbs->pending) EXPECT_NE(key.first, 21u);
    }
    // Four remaining documents with four pages each.
    EXPECT_EQ(textures.count(), 16u);
    render.taken();

    // A renderer that refuses leaves blank pages, asks once per page, and the panel goes on.
    *render.refuse = true;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(frame(doc_of(d, 41, 1), env(t += 0.016)), 0u);
    // Ten frames leave room for ten requests, yet only four are made: a refusal counts as an
    // answer for that revision and is not retried every frame.
    EXPECT_EQ(render.taken().size(), 4u);
}

TEST_F(Pictures, HeadlessRunsMakeNone) {
    auto d = std::make_shared<const Document>(engine::testing::document(3));
    ThumbEnv e = env(1);
    // Having no texture store is what marks a run without a window.
    e.textures = nullptr;
    sync_thumbs(doc_of(d, 71, 1), e);
    EXPECT_EQ(page_thumb(doc_of(d, 71, 1), all_page_ids(*d)[0], 0, e), std::nullopt);
    // SetUp left the state empty, so this shows that neither the sync nor the lookup created it.
    EXPECT_FALSE(THUMBS().thumbs.has_value());
    EXPECT_EQ(running_thumb_workers(), 0);
    EXPECT_TRUE(render.taken().empty());
}

TEST_F(Pictures, DeletedPageLosesItsJobUnderWay) {
    auto d = std::make_shared<const Document>(engine::testing::document(3));
    ThumbEnv e = env(1);
    ThumbDoc doc = doc_of(d, 51, 1);
    frame(doc, e);  // three jobs asked for, one rendered
    Document fewer = *d;
    const std::uint64_t gone[] = {2};
    // The id comes from the old document, as the shortened one no longer lists that page.
    const PageId last = all_page_ids(*d)[2];
    ASSERT_TRUE(fewer.delete_pages(gone));
    // Only the sync runs here, with no lookups, so it is the sync that must drop the request.
    sync_thumbs(doc_of(std::make_shared<const Document>(fewer), 51, 2), env(1.1));
    ThumbStore& store = THUMBS();
    // The guard ends with the test body, before TearDown calls shutdown_thumbs.
    std::lock_guard lock(store.mutex);
    EXPECT_FALSE(store.thumbs->pending.contains({51, last}));
}

TEST_F(Pictures, ExitJoinsTheThreadThenReleasesTheTextures) {
    auto d = std::make_shared<const Document>(engine::testing::document(30));
    ThumbEnv e = env(1);
    e.threaded = true;
    // Counts renders that have started. The render function holds it by reference, so the worker
    // has to be joined before this variable goes out of scope.
    std::atomic<int> slow{0};
    e.render = [inner = render.fn(), &slow](const ThumbJob& job) {
        ++slow;
        // At 20 ms each, 30 pages take at least 600 ms, while the loop below sleeps about 150 ms
        // in total. Jobs are therefore still waiting when shutdown is called.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return inner(job);
    };
    for (int i = 0; i < 5; ++i) {
        frame(doc_of(d, 61, 1), e);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    EXPECT_EQ(running_thumb_workers(), 1);
    EXPECT_GT(textures.count(), 0u);
    shutdown_thumbs();  // jobs still waiting and one rendering
    EXPECT_EQ(running_thumb_workers(), 0) << "joined";
    textures.collect();
    EXPECT_EQ(textures.count(), 0u) << "released";
    // Fewer than 30 renders started, so shutdown discards the waiting jobs instead of working
    // through them.
    EXPECT_LT(slow.load(), 30);
}

// Through the thread and the real renderer: all 200 pictures arrive, and an edit on page 5
// renders page 5 alone again, after 0.3 s.
TEST_F(Pictures, TwoHundredPagesThenOneEdit) {
    engine::Session session;
    session.add_document(engine::DocState::new_(engine::testing::document(200)));
    engine::DocState* state = session.active_state();
    // The box is added to a copy that replaces the snapshot before any frame runs, so the first
    // pictures already include it and it does not count as an edit.
    const std::uint64_t box = [&] {
        Document d = *state->doc;
        auto id = engine::testing::add_box(d, 4);
        state->doc = std::make_shared<const Document>(d);
        return id.value;
    }();
    // Guards rendered, which the worker thread appends to while the test reads and clears it.
    std::mutex m;
    std::vector<std::uint64_t> rendered;
    ThumbEnv e = env(0);
    e.threaded = true;
    e.render = [&](const ThumbJob& job) {
        {
            std::lock_guard lock(m);
            rendered.push_back(job.index);
        }
        return render_thumb(job);
    };
    double t = 5;
    // Two clocks run here. The fake one moves 0.016 s per round and drives the picture rules; the
    // real one limits the wait, and the 5 ms sleep gives the worker time. On a timeout the last
    // count is returned, so the failed check shows how far it got.
    const auto run_until = [&](std::size_t want, double seconds) {
        std::size_t shown = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            e.now = (t += 0.016);
            shown = frame(thumb_doc(*state, session.cache), e);
            if (shown >= want) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return shown;
    };
    EXPECT_EQ(run_until(200, 120), 200u);
    {
        std::lock_guard lock(m);
        // Exactly 200 renders for 200 visible pictures means no page was rendered twice.
        EXPECT_EQ(rendered.size(), 200u);
        rendered.clear();
    }
    ASSERT_TRUE(session.execute("object.fill", {{"ids", {box}}, {"swatch", "C=100 M=0 Y=0 K=0"}})) << "fill";
    e.now = (t += 0.016);
    // This frame is the first to see the edit, so the quiet period counts from here.
    frame(thumb_doc(*state, session.cache), e);
    // Ten steps of 0.02 s make 0.2 s, still inside the 0.3 s.
    for (int i = 0; i < 10; ++i) {
        e.now = (t += 0.02);
        frame(thumb_doc(*state, session.cache), e);
    }
    {
        std::lock_guard lock(m);
        EXPECT_TRUE(rendered.empty()) << "within the quiet period";
    }
    t += 0.3;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The lock is taken after the frame and released at the end of each round, so the worker can
    // record its render. The loop ends at the first render or after 20 real seconds.
    for (;;) {
        e.now = (t += 0.016);
        frame(thumb_doc(*state, session.cache), e);
        std::lock_guard lock(m);
        if (!rendered.empty() || std::chrono::steady_clock::now() > until) break;
    }
    // Extra frames after the first render give any unwanted second one time to show up before the
    // final check.
    for (int i = 0; i < 20; ++i) {
        e.now = (t += 0.016);
        frame(thumb_doc(*state, session.cache), e);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard lock(m);
    EXPECT_EQ(rendered, std::vector<std::uint64_t>{4});
}

// ---- the panel in frames

struct PanelFrames : ::testing::Test {
    void SetUp() override { shutdown_thumbs(); }
    void TearDown() override { shutdown_thumbs(); }
};

// Clicks a widget by key with modifiers held: a move to its centre, then press and release with
// the same modifiers, then frames until the panel settles. A missing widget fails the test but
// returns only from this helper, so the caller carries on.
void click_with(brivane::ui::testing::FrameDriver& d, std::string_view key, input::Modifiers mods,
                input::Button button = input::Button::Primary) {
    const kit::WidgetRecord* w = d.widget(key);
    ASSERT_NE(w, nullptr) << key;
    const kit::Vec2 c = w->rect.centre();
    d.send({input::PointerMoved{c.x, c.y}, input::PointerButton{c.x, c.y, button, true, mods},
            input::PointerButton{c.x, c.y, button, false, mods}});
    d.settle();
}

// Reads the widgets recorded in the last frame, so the result is what the panel shows as selected,
// and it is only current after a step or settle.
std::vector<std::string> selected_keys(const brivane::ui::testing::FrameDriver& d) {
    std::vector<std::string> out;
    for (const kit::WidgetRecord& w : d.log().last())
        if (w.kind == "page" && w.checked) out.push_back(w.key);
    return out;
}

TEST_F(PanelFrames, ClicksRangeMenuDeleteAndDrop) {
    brivane::ui::BrivaneApp app(engine::Session{});
    app.session.add_document(engine::DocState::new_(engine::testing::document(12)));
    app.ui_state.language = "";
    app.ui_state.dockTab = "pages";
    brivane::ui::testing::FrameDriver d(app);
    // The app only borrows the driver's store, which is destroyed before the app because the
    // driver is declared later.
    app.textures = &d.textures;
    // The pictures, the canvas's image and the brand images go before the driver's texture store, as in the
    // window's exit sequence, however the test ends.
    struct TexturesGone {
        brivane::ui::BrivaneApp& app;
        // The guard is declared last and so destroyed first, also when an ASSERT leaves the test
        // early. At that point the driver and its texture store still exist. The app's pointer is
        // cleared last, once everything that used the store has been released.
        ~TexturesGone() {
            app.canvas_cache.reset();
            app.other_canvas_cache.reset();
            shutdown_thumbs();
            kit::memory().clear();  // the brand images kept there
            app.textures = nullptr;
        }
    } gone{app};
    d.settle();
    ASSERT_NE(d.widget("page 1"), nullptr);
    ASSERT_NE(d.widget("[None]"), nullptr);
    EXPECT_EQ(selected_keys(d), std::vector<std::string>{"page 1"}) << "the canvas's page while none is chosen";

    click_with(d, "page 2", {});
    EXPECT_EQ(selected_keys(d), std::vector<std::string>{"page 2"});
    input::Modifiers shift;
    shift.shift = true;
    click_with(d, "page 4", shift);
    EXPECT_EQ(selected_keys(d), (std::vector<std::string>{"page 2", "page 3", "page 4"}));

    // The size submenu opens with the right-clicked page's size and sends 1-based pages; the
    // margins submenu sends the same pages 0-based. Each closes the menu.
    const double width = page_at(*app.session.active_state()->doc, 2)->width;
    // Page 3 lies inside the selection of 2 to 4, so the secondary click keeps all three, and the
    // submenu's commands apply to them.
    click_with(d, "page 3", {}, input::Button::Secondary);
    ASSERT_TRUE(d.click("Size of Selected Pages\xE2\x80\xA6"));
    ASSERT_NE(d.widget("Width (mm)"), nullptr);
    // Emptied before each action so that the checks below see only what that action sent.
    d.sink.commands.clear();
    ASSERT_TRUE(d.click("Apply to Selected Pages"));
    ASSERT_EQ(d.sink.commands.size(), 1u);
    EXPECT_EQ(d.sink.commands[0].id, "layout.pageSize");
    EXPECT_EQ(d.sink.commands[0].args["pages"], Value({2, 3, 4}));
    EXPECT_NEAR(d.sink.commands[0].args["width"].get<double>(), width, 1e-9);
    EXPECT_EQ(d.widget("Width (mm)"), nullptr) << "the menu closed";
    click_with(d, "page 3", {}, input::Button::Secondary);
    ASSERT_TRUE(d.click("Margins of Selected Pages\xE2\x80\xA6"));
    d.sink.commands.clear();
    ASSERT_TRUE(d.click("Apply to Selected Pages"));
    ASSERT_EQ(d.sink.commands.size(), 1u);
    EXPECT_EQ(d.sink.commands[0].id, "layout.marginsAndColumns");
    // The same three pages now counted from zero, and the margin field's 10 mm in points, about
    // 28.35.
    EXPECT_EQ(d.sink.commands[0].args, Value({{"pages", {1, 2, 3}}, {"margins", 10 * 72 / 25.4}}));
    EXPECT_EQ(selected_keys(d), (std::vector<std::string>{"page 2", "page 3", "page 4"}));

    // The page menu on a selected page keeps the selection; "Delete Page" deletes all three.
    click_with(d, "page 3", {}, input::Button::Secondary);
    ASSERT_NE(d.widget("Delete Page"), nullptr);
    EXPECT_NE(d.widget("Allow Spread to Shuffle"), nullptr);
    EXPECT_NE(d.widget("Add to Previous Spread"), nullptr);
    d.sink.commands.clear();
    ASSERT_TRUE(d.click("Delete Page"));
    ASSERT_FALSE(d.sink.commands.empty());
    EXPECT_EQ(d.sink.commands[0].id, "layout.pages.delete");
    EXPECT_EQ(d.sink.commands[0].args, Value({{"pages", {1, 2, 3}}}));
    // The command is carried out as well as recorded: 12 - 3 = 9.
    EXPECT_EQ(page_count(*app.session.active_state()->doc), 9u);
    EXPECT_EQ(d.widget("Delete Page"), nullptr) << "the menu closed";
    d.step(2);
    // With its pages gone the selection is empty, and the panel marks the canvas's page instead,
    // hence one and not zero.
    EXPECT_EQ(selected_keys(d).size(), 1u) << "the deleted pages left the selection";

    // Dropping page 1 on page 3 moves it there; dropping a page on itself runs nothing.
    const kit::Vec2 from = d.widget("page 1")->rect.centre(), to = d.widget("page 3")->rect.centre();
    d.sink.commands.clear();
    d.drag(from, to);
    ASSERT_FALSE(d.sink.commands.empty());
    EXPECT_EQ(d.sink.commands.back().id, "layout.pages.move");
    // Zero-based indices: page 1 is 0 and page 3 is 2. The last command is checked because the
    // press that starts a drag may send others first.
    EXPECT_EQ(d.sink.commands.back().args, Value({{"from", 0}, {"to", 2}}));
    d.sink.commands.clear();
    const kit::Vec2 self = d.widget("page 2")->rect.centre();
    // The drop point is 3 right and 12 below the centre, meant to stay on the same page. Other
    // commands are allowed, so only the move is ruled out.
    d.drag(self, {self.x + 3, self.y + 12});
    for (const auto& c : d.sink.commands) EXPECT_NE(c.id, "layout.pages.move");

    // Deleting every page is refused: the engine's text becomes the status, the pages stay.
    ASSERT_TRUE(d.click("Select All"));
    d.sink.commands.clear();
    ASSERT_TRUE(d.click("trash"));
    // All nine pages were selected, so deleting them would leave none; the count shows that the
    // refusal removed nothing, not even some of them.
    EXPECT_EQ(page_count(*app.session.active_state()->doc), 9u);
    EXPECT_NE(app.ui_state.status_text.find("A document needs at least one page"), std::string::npos)
        << app.ui_state.status_text;
}

}  // namespace
