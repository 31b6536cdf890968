#pragma once
// What the text commands' files (text_*.cpp) share: reading a story's text character by
// character, the composition a caret walks, the selection's range and the format typed text
// takes; and the rows each file adds to the text family's table (text.cpp puts them in order).

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "doc/story.h"
#include "engine/cmd/families.h"
#include "engine/cmd/text.h"
#include "json/utf8.h"

namespace brivane::compose {
struct ComposedStory;
}

namespace brivane::engine::cmd::text {

namespace u8 = json::utf8;

// The one place that reads a story's text.
inline const doc::StoryText& text_of(const doc::Story& story) { return story.text; }

// The character that starts at `pos` (pos < size).
char32_t char_at(std::string_view text, std::size_t pos);
// The character that ends at `pos` (pos > 0).
char32_t char_before(std::string_view text, std::size_t pos);
// The same in a story's text, reading the few bytes of the character only.
char32_t char_at(const doc::StoryText& text, std::size_t pos);
char32_t char_before(const doc::StoryText& text, std::size_t pos);

// The composition of `story`: the session's cache's when it has one, else a fresh one.
std::shared_ptr<const compose::ComposedStory> composed(const Session& session, const doc::Document& d,
                                                       doc::StoryId story);

EngineError no_such_story(doc::StoryId story);

// The selection's range on `text`, low end first, both ends through limit_offset.
template <class Text>
std::pair<std::size_t, std::size_t> limited_range(const Text& text, const doc::TextSel& t) {
    return {limit_offset(text, std::min(t.anchor, t.focus)), limit_offset(text, std::max(t.anchor, t.focus))};
}

// The format text typed at `pos` is judged by: the first run that holds `pos` or ends there after
// beginning before it (at a boundary the run before), else the last run, else NO_FORMAT.
const doc::CharFormat& format_before(const doc::Story& story, std::size_t pos);

// The paragraph format holding `pos` (a default one for a story that lacks it).
const doc::ParaFormat& para_format_at(const doc::Story& story, std::size_t pos);

// An object of one member.
json::Value one_attr(std::string_view key, json::Value value);

// Straight quotes turned into the language's marks, each judged against the character typed (or
// standing) just before it (text_quotes.cpp).
std::string convert_quotes(const Session& session, std::string_view typed);

// Each job's rows, in the family's order within the job.
Rows selection_rows();   // text_select.cpp
Rows drag_rows();        // text_drag.cpp
Rows typing_rows();      // text_edit.cpp
Rows caret_rows();       // text_caret.cpp
Rows format_rows();      // text_format.cpp
Rows direction_rows();   // text_direction.cpp
Rows case_rows();        // text_case.cpp
Rows open_type_rows();   // text_opentype.cpp
Rows style_link_rows();  // text_style_link.cpp

}  // namespace brivane::engine::cmd::text
