#pragma once
// Placing a text file: the imported story and its styles go into the active document (at the
// text caret, into a frame or into a new frame on a page), and autoflow, which adds pages with
// threaded frames until a story fits. Every message here is an invalid-parameters error of
// `file.place`, whoever called.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/document.h"
#include "engine/error.h"
#include "json/value.h"
#include "textimport/import.h"

namespace brivane::compose {
class Cache;
}

namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::place_text {

// The command every message of this module names.
inline constexpr std::string_view COMMAND = "file.place";

enum class Conflicts { UseExisting, Redefine, AutoRename };

// What placing says of a `page` past the last, which it takes as the last: "`page` 9 taken as 3
// (from 1 to 3)".
Said page_taken_as_last(std::uint64_t asked, std::uint64_t last);

// Imported style name → document style name.
using StyleMap = std::map<std::string, std::string, std::less<>>;

// Imports `bytes` as the file `name` and places it by `params` as one edit of the active
// document: {"story", "pagesAdded", "overset", "warnings"}. A failure changes nothing.
EngineResult<json::Value> place_text(Session& session, const json::Value& params, std::string_view name,
                                     std::string_view bytes);
// The same from an import result already made.
EngineResult<json::Value> place_imported(Session& session, const json::Value& params, textimport::Imported imported);

// Whether item `id` lies on the spread "spread", else on the document spread of page "page"
// (from 1): the spread the interface has in view, a parent one too. A placed file replaces only
// a frame the person can see. True when `params` names neither (a script's command), false for
// an item the document does not hold.
bool in_view(const doc::Document& document, doc::ItemId id, const json::Value& params);

// Merges the imported styles into the document's style sheets by `mode`.
void add_styles(doc::Document& document, const textimport::Imported& imported, Conflicts mode);
// Resets every paragraph (keeping its table) and run of the story itself to the defaults; the
// texts of its cells and notes stay.
void strip(doc::Story& story);
// Renames the paragraph and run style references found in `map`.
void map_styles(doc::Story& story, const StyleMap& map);

// How far a story's frames take its text: where the text that found no room begins (none when
// all of it is placed) and the largest end offset its frames received.
struct Fit {
    std::optional<std::size_t> overset;
    std::size_t placed_end = 0;
};
// Composes the story through `cache` (null: afresh, not cached).
Fit fit(const doc::Document& document, doc::StoryId story, const compose::Cache* cache = nullptr);

// The pages one autoflow pass adds for a story of `length` bytes in `frames` frames, `overset`
// and `placed_end` from its last fit, with `allowed` pages still allowed (at least 1).
std::uint64_t pages_to_add(std::size_t length, std::size_t frames, std::size_t overset, std::size_t placed_end,
                           std::uint64_t allowed);

// Adds pages after the page of the story's last frame, each with a frame in its margins threaded
// to the story, until the story fits; gives the pages added (0 when it already fits). Trailing
// pages it added whose frames received no text are taken away again. Fails with "autoflow
// stopped after {} pages" at `limit` pages, or as soon as a pass moves no text on.
// With `reuse_empty_pages`, pages after the story's last frame on which no item lies take
// frames first, and only then are pages added. When the page numbers run out, the pages up to
// the last number keep the text placed so far and the rest stays overset: with `numbering_stop`
// given, that is no failure and the warning is written there.
EngineResult<std::uint32_t> autoflow(doc::Document& document, doc::StoryId story, std::uint32_t limit,
                                     const compose::Cache* cache = nullptr, bool reuse_empty_pages = false,
                                     std::optional<Said>* numbering_stop = nullptr);

// Process-wide count of autoflow passes (each adds pages once, then fits again), for benchmarks.
extern std::atomic<std::uint64_t> AUTOFLOW_PASSES;

// The ids of the document's pages, in order.
std::vector<doc::PageId> page_ids(const doc::Document& document);
// Adds to `added` the pages of `after` that `before` did not hold.
void note_added_pages(std::span<const doc::PageId> before, const doc::Document& after, std::vector<doc::PageId>& added);

// Pages an overset primary story may add in one command (smart text reflow).
inline constexpr std::uint32_t REFLOW_PAGE_LIMIT = 500;

// `autoflow` as the engine's smart text reflow calls it: empty pages after the story's last frame
// are used before any page is added.
EngineResult<void> reflow(doc::Document& document, doc::StoryId story, std::uint32_t limit,
                          const compose::Cache* cache);

}  // namespace brivane::engine::cmd::place_text
