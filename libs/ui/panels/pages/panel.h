#pragma once
// The Pages panel: the parent spreads as rows ("[None]" first), then every spread as a row of
// page pictures placed about the binding, each page labelled with its page name; a selection of
// pages per document (click, Shift range, Ctrl/Cmd toggle, "Tout sélectionner"), drag and drop
// of pages (move) and parents (apply), parent editing by a double click, the page menu on a
// page's secondary click, and a footer that counts the pages and inserts or deletes them. It
// keeps no model: each frame it reads the active document, and it changes it only through
// `BrivaneApp::run`, whose engine errors become the status text.

#include <cstdint>
#include <string_view>
#include <vector>

namespace brivane::doc {
struct Document;
}
namespace brivane::ui {
class BrivaneApp;
}
namespace brivane::ui::theme {
struct Tokens;
}

namespace brivane::ui::panels::pages {

// Draws the panel for the active document; nothing without one.
void show(BrivaneApp& app);
// The drag label at the pointer, on a layer above the windows; nothing without a pointer.
void drag_ghost(std::string_view text, const theme::Tokens& tokens);
// The page menu's contents inside its popup: `page` the right-clicked page, `spread` the index
// of its spread, `selected` the selected pages' indices, ascending.
void page_menu(BrivaneApp& app, const doc::Document& document, std::uint64_t page, std::uint64_t spread,
               const std::vector<std::uint64_t>& selected);

}  // namespace brivane::ui::panels::pages
