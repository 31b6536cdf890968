// The Glyphs panel: the search's code parsing and matching, the character filtering, the recent
// list, the grid's geometry and hit test, the one cached grid texture however many searches,
// drawn in tiles the device can hold, and an insertion the engine refuses.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "engine/tests/fixture.h"
#include "render/renderer.h"
#include "ui/app.h"
#include "ui/kit/gl.h"
#include "ui/kit/memory.h"
#include "ui/panels/glyphs.h"
#include "support/driver.h"

namespace glyphs_test {

namespace kit = brivane::ui::kit;
namespace glyphs = brivane::ui::panels::glyphs;
using brivane::engine::Session;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::testing::FrameDriver;

TEST(GlyphSearch, CodesOfQueries) {
    struct Case {
        std::string query;
        std::optional<std::uint32_t> code;
    };
    const std::vector<Case> cases = {
        {"U+0041", 0x41},         {"u+1f600", 0x1F600},    {"U++41", 0x41},   {"U+FFFFFFFF", 0xFFFFFFFF},
        {"U+110000", 0x110000},   {"U+", std::nullopt},    {"U++", std::nullopt}, {"U+zz", std::nullopt},
        {"U+100000000", std::nullopt}, {"U+-1", std::nullopt}, {"U+41 ", std::nullopt}, {"41", std::nullopt},
        {"+41", std::nullopt},    {"V+41", std::nullopt},  {"U+ 41", std::nullopt},
        {"U+" + std::string(298, '0'), 0},  // leading zeros are no overflow
        {std::string(300, 'U'), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(glyphs::query_code(c.query), c.code) << c.query;
}

TEST(GlyphSearch, WhatEachQueryKeeps) {
    // '*', '+', '0', '1', '4', ':', 'A', 'J', 'U', 'é', 😀.
    const std::vector<char32_t> chars = {0x2A, 0x2B, 0x30, 0x31, 0x34, 0x3A, 0x41, 0x4A, 0x55, 0xE9, 0x1F600};
    struct Case {
        std::string query;
        std::vector<char32_t> kept;
    };
    const std::vector<Case> cases = {
        {"", chars},
        {"  \t", chars},
        {"A", {0x2A, 0x3A, 0x41, 0x4A}},  // the letter, and codes holding the digit A
        {"U+0041", {0x2B, 0x30, 0x31, 0x34, 0x41, 0x55}},
        {"u+1f600", {0x2B, 0x30, 0x31, 0x1F600}},
        {"U+", {0x2B, 0x55}},
        {"U+zz", {0x2B, 0x55}},
        {"U+110000", {0x2B, 0x30, 0x31, 0x55}},
        {" U+00E9 ", {0x2B, 0x30, 0x55, 0xE9}},  // "00E9" also occurs in 00E9 itself
        {"\xC3\xA9", {0xE9}},
        {"1F6", {0x31, 0x1F600}},  // the digit 1 occurs in the query
        {std::string(300, 'q'), {}},
        {"\xFF\xFE", {}},  // bytes that are not UTF-8: no match, no error
    };
    for (const Case& c : cases) EXPECT_EQ(glyphs::search(chars, c.query), c.kept) << c.query;

    std::vector<char32_t> many;
    for (char32_t c = 0x100; c < 0x100 + 2000; ++c) many.push_back(c);
    const std::vector<char32_t> capped = glyphs::search(many, "");
    ASSERT_EQ(capped.size(), glyphs::MAX_GLYPHS);
    EXPECT_EQ(capped.back(), char32_t(0x100 + 1199));
}

TEST(GlyphSearch, ControlsDroppedSortedOnceAndCodeTexts) {
    EXPECT_EQ(glyphs::usable_chars({0x42, 0x0A, 0x41, 0x7F, 0x9F, 0xA0, 0x41, 0x1F, 0x20, 0x85}),
              (std::vector<char32_t>{0x20, 0x41, 0x42, 0xA0}));
    EXPECT_EQ(glyphs::code_text(0x41), "U+0041");
    EXPECT_EQ(glyphs::code_text(0x1F600), "U+1F600");
    EXPECT_EQ(glyphs::code_text(0xE9), "U+00E9");
}

TEST(GlyphRecent, OnceAtTheFrontAndTwelveAtMost) {
    std::vector<char32_t> recent;
    glyphs::remember(recent, 'a');
    glyphs::remember(recent, 'b');
    glyphs::remember(recent, 'a');
    EXPECT_EQ(recent, (std::vector<char32_t>{'a', 'b'}));
    recent.clear();
    for (char32_t c = 'a'; c < 'a' + 13; ++c) glyphs::remember(recent, c);
    ASSERT_EQ(recent.size(), glyphs::MAX_RECENT);
    EXPECT_EQ(recent.front(), char32_t('a' + 12));
    EXPECT_EQ(recent.back(), char32_t('b'));  // 'a', the oldest, went
}

TEST(GlyphGrid, GeometryAndHits) {
    EXPECT_EQ(glyphs::columns_for(59), 1u);
    EXPECT_EQ(glyphs::columns_for(60), 2u);
    EXPECT_EQ(glyphs::columns_for(0), 1u);
    EXPECT_EQ(glyphs::columns_for(-5), 1u);
    EXPECT_EQ(glyphs::cell_pixels(1), 30u);
    EXPECT_EQ(glyphs::cell_pixels(2), 60u);
    EXPECT_EQ(glyphs::cell_pixels(1.25f), 38u);  // 37.5 rounds away from zero

    const kit::Vec2 o{100, 50};
    struct Case {
        kit::Vec2 p;
        std::optional<std::size_t> index;
    };
    // Three columns, seven glyphs: the last row holds one.
    const std::vector<Case> cases = {
        {{101, 51}, 0},  {{159, 51}, 1},  {{189, 79}, 2},  {{500, 51}, 2},  // past the last column: the last
        {{101, 81}, 3},  {{101, 111}, 6}, {{131, 111}, std::nullopt},       // row 2 holds only glyph 6
        {{101, 141}, std::nullopt},       {{99, 51}, std::nullopt},         {{101, 49}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(glyphs::hit(c.p, o, 3, 7), c.index) << c.p.x << "," << c.p.y;
    EXPECT_EQ(glyphs::hit({101, 51}, o, 3, 0), std::nullopt);
}

brivane::render::Rendered image_of(std::uint32_t columns, std::uint32_t rows, std::uint32_t cell) {
    brivane::render::Rendered r;
    r.width = columns * cell;
    r.height = rows * cell;
    r.pixels.assign(std::size_t(r.width) * r.height * 4, 0x80);
    return r;
}

TEST(GlyphGrid, OneTextureForThePanelOverFiftySearches) {
    kit::FakeTextureStore store;
    glyphs::GridTiles grid;
    int renders = 0;
    for (int i = 0; i < 50; ++i) {
        glyphs::GridKey key{"Source Serif 4", "Regular", "q" + std::to_string(i), 0, 8, 30, 0xFFFFFFFF,
                            static_cast<std::size_t>(i % 7 + 1)};
        const std::uint32_t rows = static_cast<std::uint32_t>(i % 3 + 1);
        glyphs::update_grid(grid, store, key, rows, [&](std::uint32_t, std::uint32_t count) {
            ++renders;
            return image_of(8, count, 30);
        });
        EXPECT_EQ(store.count(), 1u) << i;
        ASSERT_EQ(grid.tiles.size(), 1u);
        const kit::FakeTextureStore::Texture* t = store.find(grid.tiles[0].id);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->height, static_cast<int>(rows * 30));
        // The same key again renders nothing.
        glyphs::update_grid(grid, store, key, rows, [&](std::uint32_t, std::uint32_t) {
            ADD_FAILURE() << "rendered again";
            return image_of(8, 1, 30);
        });
    }
    EXPECT_EQ(renders, 50);
    // No glyphs: no texture at all.
    glyphs::update_grid(grid, store, {"x", "y", "none", 0, 8, 30, 0, 0}, 0,
                        [&](std::uint32_t, std::uint32_t) { return image_of(8, 1, 30); });
    EXPECT_EQ(store.count(), 0u);
    EXPECT_TRUE(grid.tiles.empty());
}

TEST(GlyphGrid, TallGridsInTilesTheDeviceHolds) {
    kit::FakeTextureStore store(1000);  // 33 rows of 30 pixels per tile
    glyphs::GridTiles grid;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;
    const auto render = [&](std::uint32_t first, std::uint32_t count) {
        asked.emplace_back(first, count);
        return image_of(2, count, 30);
    };
    glyphs::update_grid(grid, store, {"f", "s", "", 0, 2, 30, 0, 200}, 100, render);
    EXPECT_EQ(asked, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 33}, {33, 33}, {66, 33}, {99, 1}}));
    ASSERT_EQ(grid.tiles.size(), 4u);
    EXPECT_EQ(store.count(), 4u);
    for (const glyphs::GridTiles::Tile& t : grid.tiles) EXPECT_LE(store.find(t.id)->height, store.max_side());
    // A shorter grid keeps and refills the first tile and lets the others go.
    const kit::TextureId first = grid.tiles[0].id;
    glyphs::update_grid(grid, store, {"f", "s", "a", 0, 2, 30, 0, 20}, 10, render);
    ASSERT_EQ(grid.tiles.size(), 1u);
    EXPECT_EQ(grid.tiles[0].id, first);
    EXPECT_EQ(store.count(), 1u);
    EXPECT_EQ(store.find(first)->height, 300);
}

// An app over a document with a text frame selected as an object: no text cursor.
TEST(GlyphsPanel, StateFromTheSelectionOnceAndARefusedInsertionSaysSo) {
    kit::memory().clear();
    BrivaneApp app{Session()};
    app.ui_state.language = "";
    app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document()));
    auto made = app.session.execute("frame.create",
                                    {{"rect", {36, 36, 300, 300}}, {"content", "text"}, {"text", "hello"}});
    ASSERT_TRUE(made) << made.error().message();
    ASSERT_TRUE(app.session.execute("selection.set", {{"ids", {(*made)["id"]}}}));
    std::vector<std::string> runs;
    app.on_run = [&](std::string_view id, const Value&) { runs.emplace_back(id); };
    FrameDriver d([&] {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(320, 700));
        ImGui::Begin("glyphs-test", nullptr, ImGuiWindowFlags_NoDecoration);
        glyphs::show(app);
        ImGui::End();
    });
    app.textures = &d.textures;
    d.step(2);
    EXPECT_EQ(glyphs::state().family, "Source Serif 4");
    EXPECT_EQ(glyphs::state().style, "Regular");
    EXPECT_LE(d.textures.count(), 1u);
    // A search narrows the grid; the panel still holds one texture.
    glyphs::state().search = "U+0041";
    d.step(2);
    EXPECT_EQ(d.textures.count(), 1u);
    const kit::WidgetRecord* grid = d.widget("glyph_grid");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->text, "6");
    // A click on the first cell asks the engine, which has no text cursor to insert at.
    const kit::Vec2 cell{grid->rect.x0 + 15, grid->rect.y0 + 15};
    d.send({brivane::ui::input::PointerMoved{cell.x, cell.y},
            brivane::ui::input::PointerButton{cell.x, cell.y, brivane::ui::input::Button::Primary, true, {}},
            brivane::ui::input::PointerButton{cell.x, cell.y, brivane::ui::input::Button::Primary, false, {}}});
    d.settle();
    EXPECT_EQ(runs, std::vector<std::string>{"text.insert"});
    EXPECT_EQ(app.ui_state.status_text.rfind("Glyphs: ", 0), 0u) << app.ui_state.status_text;
    EXPECT_GT(app.ui_state.status_text.size(), 8u);
    EXPECT_TRUE(glyphs::state().recent.empty());
    app.textures = nullptr;
}

}  // namespace glyphs_test
