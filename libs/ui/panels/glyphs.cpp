/*
 * Lets the user browse one font face as a grid and insert a clicked character into the document.
 * Each frame `show` copies the stored state, lets the font row and the search field change the
 * copy, then looks up the face and filters its characters, so the grid drawn below already follows
 * the new choice. The filtered list is memoised, and the rendered textures sit in a separate
 * memory slot that `update_grid` refreshes only when its key changes. A click in the recent row or
 * the grid runs the insert command, and the state is written back at the end.
 */
#include "ui/panels/glyphs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "fonts/fontdb.h"
#include "json/utf8.h"
#include "render/glyphs.h"
#include "render/renderer.h"
#include "ui/app.h"
#include "ui/i18n.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/memory.h"
#include "ui/kit/response.h"
#include "ui/kit/text.h"
#include "ui/kit/text_atlas.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/panels/font_menu.h"
#include "ui/panels/font_scope.h"
#include "ui/panels/memo.h"
#include "ui/panels/text_attrs.h"
#include "ui/rtl.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::panels::glyphs {

namespace grid_parts {

std::string utf8_of(char32_t c) {
    std::string s;
    json::utf8::append(s, c);
    return s;
}

// Red goes in the lowest byte and alpha in the highest: {1, 2, 3, 255} packs to 0xFF030201. The
// value is part of the grid's key, so a new text colour renders the grid again.
std::uint32_t packed(kit::Rgba c) {
    return std::uint32_t(c.r) | std::uint32_t(c.g) << 8 | std::uint32_t(c.b) << 16 | std::uint32_t(c.a) << 24;
}

// A 10.5-point line in the secondary text colour.
void note(std::string_view text) {
    const theme::Tokens t = theme::current();
    kit::TextFormat format;
    format.font = {std::string(kit::PROPORTIONAL), 10.5f};
    format.colour = t.text_dim;
    // Wrapped to the panel's width.
    rtl::wrapped_text_item(text, text, format.font, format.colour, std::max(1.0f, ImGui::GetContentRegionAvail().x));
}

// The characters of the face after filtering and the search, once a frame and again only when
// the face or the search changes.
struct CharsKey {
    const void* face = nullptr;
    std::string query;
    bool operator==(const CharsKey&) const = default;
};
using CharList = std::shared_ptr<const std::vector<char32_t>>;

// A null face gives an empty list, not a null pointer, so `show` can dereference the result.
CharList shown_chars(const std::shared_ptr<fonts::FontFace>& face, std::string_view search_text) {
    static const kit::MemoryKey slot = kit::text_key({"glyphs_panel", "chars"});
    return detail::once_a_frame<CharsKey, CharList>(
        slot, [&] { return CharsKey{face.get(), std::string(search_text)}; },
        [&] {
            std::vector<char32_t> all;
            if (face)
                for (const auto& [c, glyph] : face->chars()) all.push_back(c);
            // The characters are sorted before the search, so its cap keeps the lowest code
            // points.
            return std::make_shared<const std::vector<char32_t>>(search(usable_chars(std::move(all)), search_text));
        });
}

void font_row(BrivaneApp& app, State& s, std::uint32_t scope) {
    const FamilyList menu = font_menu(app);
    const bool english = app.session.prefs.showFontNamesInEnglish;
    // Starts as the stored name, so a family that the menu does not list still has a label.
    std::string closed = s.family;
    for (const FamilyInfo& f : *menu)
        if (f.family == s.family) {
            closed = display_name(f, english);
            break;
        }
    ImGui::PushID("glyph_family");
    const kit::Response header = widgets::dropdown_h(closed, 140, 21);
    kit::log_item("fontFamilyPicker", "glyph_family", closed);
    const std::string popup = "families";
    widgets::popup_toggle(header, popup.c_str());
    ImGui::SetNextWindowPos(ImVec2(header.rect.x0, header.rect.y1));
    std::optional<std::string> picked;
    if (kit::begin_popup(popup.c_str(), {220, 0}, {420, 380})) {
        if (kit::begin_scroll_area("rows", 360)) picked = font_menu_rows(app.session, *menu, s.family);
        // Runs whatever `begin_scroll_area` returned, unlike `end_popup`, which runs only for an
        // open popup.
        kit::end_scroll_area();
        if (picked) ImGui::CloseCurrentPopup();
        kit::end_popup();
    }
    widgets::popup_seen(popup.c_str());
    ImGui::PopID();
    const fonts::ScopedFonts fonts = interface_fonts(scope);
    if (picked) {
        s.family = *picked;
        const std::vector<std::string> styles = fonts.styles(s.family);
        // The old style may not exist in the new family, so the first listed style replaces it, or
        // "Regular" when the family lists none.
        s.style = styles.empty() ? std::string("Regular") : styles.front();
    }
    ImGui::SameLine(0, 6);
    // Read after the pick above, so the style list already belongs to the new family in this
    // frame.
    const std::vector<std::string> styles = fonts.styles(s.family);
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < styles.size() && !selected; ++i)
        if (styles[i] == s.style) selected = i;
    ImGui::PushID("glyph_style");
    if (auto chosen = widgets::dropdown_list(s.style, styles, selected, 80); chosen && *chosen < styles.size())
        s.style = styles[*chosen];
    ImGui::PopID();
}

// The recent glyphs' row; the glyph clicked, if any.
std::optional<char32_t> recent_row(const State& s) {
    if (s.recent.empty()) return std::nullopt;
    note(kit::shown_text("Recently Used"));
    std::optional<char32_t> chosen;
    kit::WrapRow wrap(ImGui::GetContentRegionAvail().x, 2);
    for (std::size_t i = 0; i < s.recent.size(); ++i) {
        // `next` stands left of the && so that it is called for the first glyph too, which never
        // needs `SameLine`.
        if (wrap.next(26) && i > 0) ImGui::SameLine(0, 2);
        ImGui::PushID(static_cast<int>(i));
        const std::string text = utf8_of(s.recent[i]);
        kit::text_context().atlas().add_text(text);
        const kit::Response r = detail::name_button(text, false, 26, 24);
        kit::tooltip(r, code_text(s.recent[i]));
        if (r.clicked) chosen = s.recent[i];
        ImGui::PopID();
    }
    return chosen;
}

// The grid of `chars`; the glyph clicked, if any.
std::optional<char32_t> grid(BrivaneApp& app, const State& s, std::span<const char32_t> chars, std::uint32_t scope) {
    const theme::Tokens t = theme::current();
    const std::uint32_t columns = columns_for(ImGui::GetContentRegionAvail().x);
    // Rounds up so that a partly filled row counts: 100 glyphs in 8 columns give (100 + 7) / 8 =
    // 13 rows, the last with 4 glyphs. No glyphs give 0 rows. `columns_for` returns at least 1, so
    // the division is defined.
    const std::uint32_t rows = static_cast<std::uint32_t>((chars.size() + columns - 1) / columns);
    kit::DrawListPainter painter;
    const std::uint32_t cell = cell_pixels(painter.pixels_per_point());
    const std::uint32_t colour = packed(t.text_strong);

    static const kit::MemoryKey slot = kit::text_key({"glyph_grid"});
    GridTiles& tiles = kit::memory().get_or(slot, GridTiles{});
    if (app.textures) {
        // The search is trimmed as `search` trims it, so typing a space at either end does not
        // render the grid again.
        const GridKey key{s.family, s.style, std::string(json::utf8::trim(s.search)), scope, columns, cell, colour,
                          chars.size()};
        const fonts::ScopedFonts fonts = interface_fonts(scope);
        update_grid(tiles, *app.textures, key, rows, [&](std::uint32_t first, std::uint32_t count) {
            // Both ends are clamped because the last row may be short: with 100 glyphs in 8
            // columns, row 12 covers 96 to 104 and is cut to 96 to 100.
            const std::size_t from = std::min<std::size_t>(std::size_t(first) * columns, chars.size());
            const std::size_t to = std::min<std::size_t>(std::size_t(first + count) * columns, chars.size());
            std::vector<std::uint32_t> part(chars.begin() + from, chars.begin() + to);
            return render::glyphs::glyph_grid(fonts, s.family, s.style, part, columns, cell, colour);
        });
    }

    std::optional<char32_t> chosen;
    if (kit::begin_scroll_area("glyph_grid_area", GRID_MAX_HEIGHT)) {
        const float w = static_cast<float>(columns) * CELL, h = static_cast<float>(rows) * CELL;
        const std::string id = "grid";
        const kit::Response r = widgets::area(id.c_str(), w, std::max(h, 1.0f));
        kit::log_item("glyphGrid", "glyph_grid", fmt::format("{}", chars.size()));
        const kit::Rect g{r.rect.x0, r.rect.y0, r.rect.x0 + w, r.rect.y0 + h};
        kit::DrawListPainter p;
        p.rect_fill(g, t.field_bg);
        // Texture ids mean something only in the store that made them, so the tiles are drawn only
        // from the app's current store.
        if (app.textures && tiles.store == app.textures)
            for (const GridTiles::Tile& tile : tiles.tiles) {
                // Placed by its own first row, so a tile that could not be made leaves a gap
                // without shifting the others.
                const float y0 = g.y0 + static_cast<float>(tile.first_row) * CELL;
                const float y1 = y0 + static_cast<float>(tile.rows) * CELL;
                p.image(tile.id, {kit::Vec2{g.x0, y0}, {g.x1, y0}, {g.x1, y1}, {g.x0, y1}},
                        {kit::Vec2{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {255, 255, 255, 255});
            }
        for (std::uint32_t i = 1; i < columns; ++i) {
            const float x = g.x0 + CELL * static_cast<float>(i);
            p.line({x, g.y0}, {x, g.y1}, 1, t.separator);
        }
        for (std::uint32_t i = 1; i < rows; ++i) {
            const float y = g.y0 + CELL * static_cast<float>(i);
            p.line({g.x0, y}, {g.x1, y}, 1, t.separator);
        }
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        if (r.hovered || r.clicked)
            if (auto index = hit({mouse.x, mouse.y}, {g.x0, g.y0}, columns, chars.size())) {
                // Turns the index back into a cell: index 19 in 8 columns is column 3, row 2, so
                // its corner lies 90 points right and 60 down.
                const float cx = g.x0 + static_cast<float>(*index % columns) * CELL;
                const float cy = g.y0 + static_cast<float>(*index / columns) * CELL;
                p.rect_stroke({cx, cy, cx + CELL, cy + CELL}, 1.5f, t.accent);
                kit::tooltip(r, code_text(chars[*index]));
                if (r.clicked) chosen = chars[*index];
            }
    }
    kit::end_scroll_area();
    return chosen;
}

// The recent list changes only after the command succeeds; a refusal touches nothing but the
// status text.
void insert(BrivaneApp& app, State& s, char32_t glyph) {
    auto done = app.run("text.insert", {{"text", utf8_of(glyph)}, {"raw", true}});
    if (done) {
        remember(s.recent, glyph);
        return;
    }
    std::string text = kit::shown_text("Glyphs: {}");
    // The template is only known at run time, so the placeholder is replaced by hand; a text
    // without "{}" is shown as it is.
    if (const std::size_t at = text.find("{}"); at != std::string::npos) text.replace(at, 2, done.error());
    app.status(std::move(text));
}

}  // namespace grid_parts

using namespace grid_parts;

// Created empty on first use; the empty family is what makes `show` take its font from the text.
State& state() { return kit::memory().get_or(kit::text_key({"glyphs_panel"}), State{}); }

std::optional<std::uint32_t> query_code(std::string_view query) {
    if (query.size() < 2 || (query[0] != 'U' && query[0] != 'u') || query[1] != '+') return std::nullopt;
    std::string_view digits = query.substr(2);
    // `from_chars` accepts no plus sign, so the optional one is dropped here: "U++41" gives 0x41,
    // while a further "+" gives no code.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // Checking `end` rejects trailing characters: "U+41G" stops at the G and gives no code. `ec`
    // catches overflow, as in "U+100000000".
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::vector<char32_t> usable_chars(std::vector<char32_t> chars) {
    std::erase_if(chars, [](char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); });
    // `unique` removes only neighbouring duplicates, so the sort must come first.
    std::ranges::sort(chars);
    chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
    return chars;
}

std::string code_text(char32_t c) { return fmt::format("U+{:04X}", static_cast<std::uint32_t>(c)); }

// A character is kept if it passes any one of three tests: it is the code named, it occurs in the
// query, or its hexadecimal code contains the query. So "41" keeps the digits 4 and 1, and also
// U+0041, U+0141 and U+2041.
std::vector<char32_t> search(std::span<const char32_t> chars, std::string_view text) {
    const std::string_view query = json::utf8::trim(text);
    std::vector<char32_t> out;
    if (query.empty()) {
        out.assign(chars.begin(), chars.begin() + std::min(chars.size(), MAX_GLYPHS));
        return out;
    }
    const std::optional<std::uint32_t> code = query_code(query);
    std::u32string in_query;
    // The decoder advances `i` itself, which is why the loop has no increment.
    for (std::size_t i = 0; i < query.size();) in_query.push_back(json::utf8::next_or_replacement(query, i));
    // Codes are formatted in upper case, so the query is raised to match: "e9" finds U+00E9. Only
    // ASCII letters change, as hexadecimal needs no others.
    std::string upper(query);
    for (char& ch : upper)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    for (char32_t c : chars) {
        if (out.size() >= MAX_GLYPHS) break;
        // A 32-bit code has at most 8 hexadecimal digits, so a longer query cannot match and the
        // formatting is skipped.
        const bool keep = (code && c == *code) || in_query.find(c) != std::u32string::npos ||
                          (upper.size() <= 8 && fmt::format("{:04X}", static_cast<std::uint32_t>(c)).find(upper) !=
                                                    std::string::npos);
        if (keep) out.push_back(c);
    }
    return out;
}

// Erasing first makes a repeated glyph move to the front instead of appearing twice: c inserted
// into a, b, c gives c, a, b. When the list is full, a new glyph pushes out the oldest.
void remember(std::vector<char32_t>& recent, char32_t glyph) {
    std::erase(recent, glyph);
    recent.insert(recent.begin(), glyph);
    if (recent.size() > MAX_RECENT) recent.resize(MAX_RECENT);
}

std::uint32_t columns_for(float width) {
    const float n = std::floor(width / CELL);
    // A width of 250 gives 8 columns. Widths under one cell, NaN and infinity give 1, and the cap
    // is applied before the cast, since converting a float too large for the integer is undefined.
    return n >= 1 && std::isfinite(n) ? static_cast<std::uint32_t>(std::min(n, 4096.0f)) : 1;
}

std::uint32_t cell_pixels(float pixels_per_point) {
    // Rounded to whole pixels: at 1.25 pixels per point, 37.5 becomes 38.
    const float px = std::round(CELL * pixels_per_point);
    return px >= 1 && std::isfinite(px) ? static_cast<std::uint32_t>(std::min(px, 1024.0f)) : 1;
}

std::optional<std::size_t> hit(kit::Vec2 p, kit::Vec2 origin, std::uint32_t columns, std::size_t count) {
    // The comparisons are negated so that a NaN coordinate also counts as outside.
    if (columns == 0 || !(p.x >= origin.x) || !(p.y >= origin.y)) return std::nullopt;
    // A point on or past the right edge falls in the last column: x = 240 in 8 columns gives 8,
    // clamped to 7.
    const std::size_t column = std::min<std::size_t>(static_cast<std::size_t>((p.x - origin.x) / CELL), columns - 1);
    const double row = std::floor((p.y - origin.y) / CELL);
    // Tested as a double before the cast, so a far-off y cannot overflow the index. Every row has
    // at least one column, so a row number of `count` or more holds no glyph.
    if (row >= static_cast<double>(count)) return std::nullopt;
    const std::size_t index = static_cast<std::size_t>(row) * columns + column;
    // Rejects the empty cells of the last row: with 100 glyphs in 8 columns, row 12, column 5 is
    // index 101.
    if (index >= count) return std::nullopt;
    return index;
}

void update_grid(GridTiles& grid, kit::TextureStore& store, const GridKey& key, std::uint32_t rows,
                 const RenderRows& render_rows) {
    if (grid.store != &store) {
        // Textures of another store are not ours to touch; start afresh.
        grid.tiles.clear();
        // Without this, an unchanged key would return early below and leave the new store without
        // tiles.
        grid.key.reset();
        grid.store = &store;
    }
    if (grid.key == key) return;
    const std::uint32_t side = static_cast<std::uint32_t>(std::max(store.max_side(), 1));
    // Whole rows that fit the texture side: 4096 / 60 gives 68, so 150 rows become tiles of 68, 68
    // and 14. At least one row is taken even when a cell is larger than the side, or the loop
    // would not advance.
    const std::uint32_t per_tile = std::max<std::uint32_t>(side / std::max<std::uint32_t>(key.cell, 1), 1);
    std::vector<GridTiles::Tile> kept;
    std::size_t reuse = 0;
    for (std::uint32_t first = 0; first < rows; first += per_tile) {
        const std::uint32_t count = std::min(per_tile, rows - first);
        const render::Rendered image = render_rows(first, count);
        const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
        kit::TextureId id = 0;
        if (reuse < grid.tiles.size()) {
            id = grid.tiles[reuse++].id;
            // If the old texture cannot take the new contents, it is released and id 0 sends the
            // tile on to `create`.
            if (!store.replace(id, w, h, image.pixels, kit::PixelOrder::Rgba)) {
                store.release(id);
                id = 0;
            }
        }
        if (id == 0) id = store.create(w, h, image.pixels, kit::PixelOrder::Rgba, kit::Filter::Linear);
        if (id != 0) kept.push_back({id, first, count});
    }
    // Releases what the smaller grid no longer needs: going from three tiles to one gives back the
    // last two.
    for (; reuse < grid.tiles.size(); ++reuse) store.release(grid.tiles[reuse].id);
    store.collect();
    grid.tiles = std::move(kept);
    grid.key = key;
}

void show(BrivaneApp& app) {
    // Works on a copy that is stored only by the last statement, so a return added in between
    // would lose the frame's changes.
    State s = state();
    const std::uint32_t scope = font_scope(app.session);
    // Once a family is set, moving the text cursor no longer changes the panel's font.
    if (s.family.empty()) {
        const std::shared_ptr<const json::Value> attrs = text_attrs(app.session);
        // Any missing or wrongly typed level, from the attributes down to the value itself, gives
        // the fallback.
        const auto text_of = [&](std::string_view key, std::string_view fallback) {
            const json::Value* a = attrs.get();
            if (a && a->is_object())
                if (auto c = a->find("chars"); c != a->end() && c->is_object())
                    if (auto v = c->find(key); v != c->end() && v->is_string()) return v->get<std::string>();
            return std::string(fallback);
        };
        s.family = text_of("fontFamily", "Source Serif 4");
        s.style = text_of("fontStyle", "Regular");
    }

    font_row(app, s, scope);

    const std::string hint = rtl::widget(kit::shown_text("Search: character or U+code")).text;
    (void)kit::TextField::singleline("Search: character or U+code")
        .hint(hint)
        .width(std::max(1.0f, ImGui::GetContentRegionAvail().x))
        .show(s.search);

    const std::shared_ptr<fonts::FontFace> face = interface_fonts(scope).face(s.family, s.style);
    const CharList chars = shown_chars(face, s.search);

    std::optional<char32_t> chosen = recent_row(s);
    // A grid click takes precedence over one in the recent row, and at most one glyph is inserted
    // per frame.
    if (auto clicked = grid(app, s, *chars, scope)) chosen = clicked;
    if (chosen) insert(app, s, *chosen);

    // Counts the characters left after the search and the cap, not all that the face has.
    const std::string status =
        i18n::fill(app.ui_state.language, "{count} glyphs \xE2\x80\x94 click to insert at the text cursor",
                   fmt::arg("count", chars->size()));
    note(status);

    state() = std::move(s);
}

}  // namespace brivane::ui::panels::glyphs
