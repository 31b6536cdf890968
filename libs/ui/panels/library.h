#pragma once
// Three small dock panels in front of engine command families:
// - the Library panel ("library"): the conveyor of collected objects, the open object library
//   and its entries (`conveyor.*`, `library.*`);
// - the Book panel ("book"): the open book and its documents (`book.*`, `file.open`);
// - the Scripts panel ("scripts"): the command scripts of the interface state (`UiState::scripts`,
//   saved in ui.json), edited in place and run with `script.run`.
// The Library and Book panels ask the engine for their lists every frame (`library.list`,
// `book.list`) and keep nothing; the Scripts panel keeps its selected index in the toolkit's
// memory under "scripts_sel". Files come from `BrivaneApp::pick`.
//
// Bad input: no library or book open shows a hint in place of the list; a failed open, add or
// export says "Library: {}" or "Book: {}" with the engine's message, and the list stays as it
// was; a script file that cannot be read or is not UTF-8 says "Scripts: {}" and adds nothing; a
// script name of only white space is refused ("Scripts: {}") and the field keeps what was typed;
// a failed run says "{name}: {error}". A selected index past the list selects nothing.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "json/value.h"
#include "ui/kit/memory.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::library {

void show(BrivaneApp& app);
void book(BrivaneApp& app);
void scripts(BrivaneApp& app);

// The last component of a path without its extension: the part from the last "." on is left
// out, except that a name starting with its only "." and the name ".." stay whole; trailing
// separators are ignored; empty when the path has no final name. Ill-formed bytes become U+FFFD.
std::string file_stem(std::string_view path);

// A book document's page range, "{first}–{last}": the last page is first + pages − 1, or the
// first page again when it has no pages.
std::string page_range(std::uint64_t first_page, std::uint64_t pages);

// A member of a listing read as a whole non-negative number: a finite number of any JSON kind,
// its fraction dropped, at most 2^64 − 1; `fallback` when absent, negative or of another type.
std::uint64_t count_member(const json::Value& object, std::string_view key, std::uint64_t fallback);

// The script "New" appends to a list of `count` scripts: "Script {count + 1}" with the starter
// text.
std::pair<std::string, std::string> new_script(std::size_t count);

// The status text of a script run, in `language` (English when empty): "{}: {} step(s) done"
// with the result's "steps" written as JSON (null when absent), or "{}: {}" with the error.
std::string run_status(std::string_view name, const std::expected<json::Value, std::string>& outcome,
                       std::string_view language = {});

// Where the selected script's index is kept.
kit::MemoryKey selection_key();

}  // namespace brivane::ui::panels::library
