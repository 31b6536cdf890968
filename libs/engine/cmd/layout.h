#pragma once
// What the page and section commands share with the parent-override commands: reading a
// parameter that names a parent spread, and finding a page of the document by its index.
//
// Pages are addressed three ways by these commands: a 0-based page index over the pages of the
// document spreads in order, a 1-based page number in the same order, and a 0-based spread
// index into the document spreads. Each command says which it reads.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "doc/ids.h"
#include "doc/shared.h"
#include "json/value.h"

namespace brivane::doc {
struct Document;
struct Spread;
struct Page;
}  // namespace brivane::doc

namespace brivane::engine::cmd::layout {

// What a parameter naming a parent spread asks for: the command's own default, or exactly
// `spread` (none: no parent).
struct ParentRef {
    bool fallback = false;
    std::optional<doc::SpreadId> spread;

    std::optional<doc::SpreadId> or_default(std::optional<doc::SpreadId> default_parent) const {
        return fallback ? default_parent : spread;
    }
};

// Reads `value` (null: the key is absent), first rule that matches: absent or not a string and
// not null, the default; null or "[None]", no parent; a document without parent spreads, no
// parent; the first parent spread (skipping spreads without parent information) whose prefix,
// or whose prefix and name joined as "{prefix}-{name}", equals the text byte for byte; else no
// parent. A name that matches nothing is not an error.
ParentRef parent_ref(std::span<const doc::Shared<doc::Spread>> parents, const json::Value* value);

// Where a page index lies: the document spread's position and the page's position in it.
struct PageAt {
    std::size_t spread = 0;
    std::size_t page = 0;
};

// The number of pages of the document spreads together.
std::uint64_t page_total(const doc::Document& d);
// The spread and position of page `index`; none at or beyond the page total.
std::optional<PageAt> locate_page(const doc::Document& d, std::uint64_t index);
// The 0-based index of the first page of document spread `spread` (the pages before it).
std::uint64_t first_page_of(const doc::Document& d, std::size_t spread);

}  // namespace brivane::engine::cmd::layout
