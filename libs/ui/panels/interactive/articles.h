#pragma once
// The Articles panel: the document's articles (the reading order of exports), a new article
// from the selection, the selection added to an article, each article's inclusion in exports,
// and deletion. The list is read from the engine every frame.

#include <cstddef>
#include <string>

#include "json/value.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::interactive {

void articles(BrivaneApp& app);

// An article as a row shows it: its name (empty when not text), its number of items (0 unless
// "items" is an array) and whether exports include it (true unless "export" is false).
struct ArticleRow {
    std::string name;
    std::size_t items = 0;
    bool exported = true;
    bool operator==(const ArticleRow&) const = default;
};
ArticleRow article_row(const json::Value& article);

}  // namespace brivane::ui::panels::interactive
