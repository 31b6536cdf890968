#pragma once
// The table of contents: the paragraphs set in chosen paragraph styles, in page order, written
// into a story of their own. Also the pieces the generated index shares with it: adding missing
// paragraph styles, and the first frame of a generated story on a page.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/ids.h"
#include "doc/resources.h"
#include "engine/error.h"
#include "geom/primitives.h"
#include "json/value.h"

namespace brivane::doc {
struct Document;
struct Item;
struct ParagraphStyle;
struct Selection;
}  // namespace brivane::doc

namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd {

// Appends, in order, the styles whose names no paragraph style of the document has (byte for
// byte); existing styles are left exactly as they are.
void ensure_paragraph_styles(doc::Document& document, std::span<const doc::ParagraphStyle> styles);

// The page index a `page` parameter names: a non-negative integer n gives max(n, 1) − 1;
// anything else (absent, negative, fractional) the first page.
std::uint64_t page_index_param(const json::Value& params);

// A new empty text frame with its own story for a generated or placed text: on the spread holding
// page `page` (document page index), filling `rect` or else the room that page's margins leave
// beside its frames (`layout::room_on_page`); a page without room gets a new page after it,
// which takes the frame. On the topmost layer. "no page {}" (1-based) under `id` when the
// document has no such page.
EngineResult<std::pair<doc::ItemId, doc::StoryId>> frame_on_page(doc::Document& document, std::uint64_t page,
                                                                 const std::optional<geom::Rect>& rect,
                                                                 std::string_view id);

// The width inside a frame: its path's horizontal extent less a text frame's left and right
// insets, never below 0.
double inner_width(const doc::Item& item);

// Rewrites the whole text of `story` as `paragraphs` (style name, text) joined by line feeds,
// each paragraph in its style with no overrides (an anchored table reference survives).
EngineResult<void> rewrite_story(doc::Document& document, doc::StoryId story,
                                 std::span<const std::pair<std::string, std::string>> paragraphs);

// The first selected text frame, when its story holds no text: a generated text may go there.
// A frame holding text is never one: what a person wrote is not replaced unasked, and the
// generated text goes in a new frame instead.
std::optional<doc::ItemId> empty_selected_frame(const doc::Document& document, const doc::Selection& selection);

// Sets `page` in a generated text's answer to the name of the page its story's first frame is on
// (none on a parent or the pasteboard): the status says where the text went, which may be out of
// sight.
void say_page(const doc::Document& document, doc::StoryId story, json::Value& answer);

namespace toc {

// One collected heading.
struct Found {
    std::string text;
    std::string page;  // the page's display name
    std::size_t page_index = 0;
    std::int64_t y = 0;  // the first line's position × 10, truncated
    std::int64_t x = 0;
    std::uint8_t level = 1;
};

// `entries` (TocEntry records) or `styles` (names, levels by position up to 9); a refusal names
// `command`, the command that asked.
EngineResult<std::vector<doc::TocEntry>> entries_param(std::string_view command, const json::Value& params);

// The headings of the document the entries select, by page, then height, then x; never changes
// the document. `skip` (the contents story itself) is never a source.
std::vector<Found> collect(const doc::Document& document, std::span<const doc::TocEntry> entries,
                           std::optional<doc::StoryId> skip);

// Makes the missing contents styles and rewrites the record's story; the number of headings.
EngineResult<std::size_t> fill(doc::Document& document, const doc::Toc& record, std::optional<double> width);

EngineResult<json::Value> generate(Session& session, const json::Value& params);

// "the document has no table of contents" unless the document's record names a story it has.
std::optional<std::string> has_toc(const Session& session);

}  // namespace toc

}  // namespace brivane::engine::cmd
