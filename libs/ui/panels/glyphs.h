#pragma once
// The Glyphs panel: every character one face maps, as a grid of 30-point cells drawn from one
// rendered texture, narrowed by a search that understands typed characters, "U+" code points
// and hexadecimal fragments, with a "Recently Used" row; a click inserts the glyph at the text
// cursor ("text.insert" through `BrivaneApp::run`). Its state (family, style, search, recent
// glyphs) lives in the toolkit's memory under "glyphs_panel" for the run.
//
// The grid texture is kept under one memory key for the panel and its contents replaced when
// the family, style, search, width, scale, colour or font scope change, so the panel holds one
// grid however many searches it sees; a grid taller than the device's largest texture side is
// drawn in tiles of whole rows.
//
// Bad input: a search of any bytes filters without error ("U+" with no digits, digits that are
// not hexadecimal or overflow 32 bits give no code); a face the database lacks shows its fallback
// face; an insertion the engine refuses (no text cursor) says "Glyphs: {}" with the engine's
// reason in the status text and changes nothing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/kit/gl.h"
#include "ui/kit/painter.h"

namespace brivane::render {
struct Rendered;
}

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::glyphs {

inline constexpr float CELL = 30;                // points, square
inline constexpr std::size_t MAX_GLYPHS = 1200;  // shown at most
inline constexpr std::size_t MAX_RECENT = 12;
inline constexpr float GRID_MAX_HEIGHT = 320;  // the grid's scroll area

// The panel's memory between frames.
struct State {
    std::string family;
    std::string style;
    std::string search;
    std::vector<char32_t> recent;  // most recent first, no duplicates
    bool operator==(const State&) const = default;
};
// The state kept under "glyphs_panel".
State& state();

// ---- the panel's rules, reachable without a frame

// The code a query names: "U+" or "u+", one optional "+", then hexadecimal digits fitting in 32
// bits; none otherwise. The query is taken as it is (callers trim it).
std::optional<std::uint32_t> query_code(std::string_view query);
// The face's characters without control characters (U+0000–U+001F, U+007F–U+009F), ascending,
// each once.
std::vector<char32_t> usable_chars(std::vector<char32_t> chars);
// The characters a search text keeps (see the panel's help), at most MAX_GLYPHS, in order.
std::vector<char32_t> search(std::span<const char32_t> chars, std::string_view text);
// "U+" and the code point in upper-case hexadecimal, at least four digits.
std::string code_text(char32_t c);
// A glyph inserted: first in the list, once, at most MAX_RECENT kept.
void remember(std::vector<char32_t>& recent, char32_t glyph);
// Columns for an available width (at least 1), and a cell's side in pixels.
std::uint32_t columns_for(float width);
std::uint32_t cell_pixels(float pixels_per_point);
// The glyph index under `p` in a grid whose top-left corner is `origin`; none past the glyphs.
std::optional<std::size_t> hit(kit::Vec2 p, kit::Vec2 origin, std::uint32_t columns, std::size_t count);

// What a grid image depends on.
struct GridKey {
    std::string family, style, search;
    std::uint32_t scope = 0, columns = 1, cell = 1;
    std::uint32_t colour = 0;
    std::size_t count = 0;
    bool operator==(const GridKey&) const = default;
};

// The grid's textures: whole rows per tile, no tile taller than the store's largest side.
struct GridTiles {
    struct Tile {
        kit::TextureId id = 0;
        std::uint32_t first_row = 0, rows = 0;
    };
    kit::TextureStore* store = nullptr;
    std::optional<GridKey> key;
    std::vector<Tile> tiles;
};
// Renders rows [first, first + count) of the grid.
using RenderRows = std::function<render::Rendered(std::uint32_t first, std::uint32_t count)>;
// Brings `grid` up to `key` in `store`: nothing when it already shows it; else each tile's
// contents replaced (a tile made only when the grid needs more than it has, spare tiles
// released). `rows` is the grid's row count.
void update_grid(GridTiles& grid, kit::TextureStore& store, const GridKey& key, std::uint32_t rows,
                 const RenderRows& render_rows);

// Draws the panel at the toolkit's cursor in the current window.
void show(BrivaneApp& app);

}  // namespace brivane::ui::panels::glyphs
