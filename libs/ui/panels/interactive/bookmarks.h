#pragma once
// The Bookmarks panel: the document's bookmarks (the exported PDF's outline; the top level only),
// a bookmark for the page in view, a jump to a bookmark's page, and deletion by position.

#include <cstdint>
#include <string>

#include "json/value.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::interactive {

void bookmarks(BrivaneApp& app);

// A bookmark's 0-based page: its "page" when a non-negative integer, else 0.
std::uint64_t bookmark_page(const json::Value& bookmark);
// The page's label in a bookmark's tooltip: the page's name, or page + 1 with absolute numbers
// or without a document.
std::string page_label(const BrivaneApp& app, std::uint64_t page);

}  // namespace brivane::ui::panels::interactive
