#pragma once
// Text commands shared with other families. Each job's code is in a text_*.cpp of its own,
// named beside it below, with the rows it registers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/document.h"
#include "doc/selection.h"
#include "engine/error.h"
#include "json/value.h"

namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::text {

// ---- what formatting commands act on (text_targets.cpp)

// One piece of text a formatting command acts on: a byte range of a story's own text, of one of
// its footnotes or of a cell of one of its tables (`cell` as in `doc::TextSel`).
struct FormatTarget {
    doc::StoryId story;
    std::optional<doc::CellAddr> cell;
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // start <= end; equal for a caret
    bool operator==(const FormatTarget&) const = default;
};

// What the active document's selection designates, in order: the cells of a cell selection
// (each owning cell once, its whole text), else the stories of the selected text frames (each
// story once; members of selected groups are not looked at), else the text selection. Empty
// without an active document; never fails.
std::vector<FormatTarget> format_targets(const Session& session);

// Applies `change` to the runs of each target's range (`doc::Story::format_chars`); a target whose
// text has gone, or whose range is empty once cut to its text, is passed over and its text not
// made the edit's own.
void format_target_runs(doc::Document& d, std::span<const FormatTarget> targets,
                        const std::function<void(doc::CharFormat&)>& change);

// (text_direction.cpp) Makes the listed stories vertical or horizontal; a story that changes
// raises its revision, unknown ids are skipped.
void set_story_direction(doc::Document& document, std::span<const doc::StoryId> stories, bool vertical);

// ---- the text selection: targets, hits and the caret (text_select.cpp; the offsets and caret
// steppers in text_common.cpp)

// What a press in a text frame hit: the frame's story (for a cell or footnote, the story that
// anchors it), the offset in the addressed text and the text target (`cell` as in `doc::TextSel`).
struct TextHit {
    doc::StoryId story;
    std::uint64_t pos = 0;
    std::optional<doc::CellAddr> cell;
    bool operator==(const TextHit&) const = default;
};

// An offset stored in a selection, made safe to use on `text`: limited to its length and moved
// back to the first byte of the character it falls in. Every stored offset is read through this.
std::size_t limit_offset(std::string_view text, std::uint64_t pos);
std::size_t limit_offset(const doc::StoryText& text, std::uint64_t pos);

// The story a command addresses: `story` in the params (unchecked), else the text frame named
// by `frame` (none for any other item), else the first selected item's story, else the text
// selection's. None without an active document.
std::optional<doc::StoryId> story_of(const Session& session, const json::Value& params);

// The hit under (x, y) in spread coordinates inside text frame `frame` of the active document
// (spreads first, then parent spreads; through groups): a table cell, else a footnote, else the
// story's own text. None when the frame is not a composed text frame.
std::optional<TextHit> hit_byte(const Session& session, doc::ItemId frame, double x, double y);

// The body of `text.placeCaret` (extend false) and `text.extendTo` (extend true): places the
// caret at {frame, point}, extends the selection, starts a text drag inside selected text or
// selects a rectangle of table cells.
EngineResult<json::Value> place(Session& session, const json::Value& params, bool extend);

// The caret steppers over a text and an offset on a character boundary: one character on, one
// character back, to the end of the next word and to the start of the previous word (words are
// runs of doc::text::is_word_char).
std::size_t next_char(std::string_view text, std::size_t pos);
std::size_t prev_char(std::string_view text, std::size_t pos);
std::size_t next_word(std::string_view text, std::size_t pos);
std::size_t prev_word(std::string_view text, std::size_t pos);
// The same over a story's text, reading only the bytes near `pos`.
std::size_t next_char(const doc::StoryText& text, std::size_t pos);
std::size_t prev_char(const doc::StoryText& text, std::size_t pos);
std::size_t next_word(const doc::StoryText& text, std::size_t pos);
std::size_t prev_word(const doc::StoryText& text, std::size_t pos);

// (text_quotes.cpp) The typographer's quotation marks of a language tag (none: no tag): opening
// double, closing double, opening single, closing single.
std::array<char32_t, 4> quote_marks(std::optional<std::string_view> tag);

// (text_edit.cpp) Removes the selected text of the active document as one edit (tracked:
// through changes::mark_deleted in a story's own text) and leaves a caret at the selection start.
// A story, cell or note that has gone deletes nothing and is no error.
EngineResult<json::Value> delete_selection(Session& session, bool tracked);

// `text.move` (text_caret.cpp): the caret moved or the selection extended by {dir, extend?, word?}.
EngineResult<json::Value> move_caret(Session& session, const json::Value& params);

// `text.release` (text_drag.cpp): ends a press in text; a pending drag drops (moves or copies)
// the selected text at the point, a click places the caret there.
EngineResult<json::Value> release(Session& session, const json::Value& params);


// ---- whole stories by id (story.cpp)

// `story.get`: the story summary of the addressed story (`story_of`) with `overset` and `lines`.
EngineResult<json::Value> story_get(Session& session, const json::Value& params);
// `story.setDirection`: {story?, direction} sets the column direction and raises `rev`.
EngineResult<json::Value> story_set_direction(Session& session, const json::Value& params);
// `story.setText`: {story, text} replaces the whole text.
EngineResult<json::Value> story_set_text(Session& session, const json::Value& params);
// `story.replaceRange`: {story, start, end, text} replaces a byte range; {"length"}.
EngineResult<json::Value> story_replace_range(Session& session, const json::Value& params);

// `type.fillWithPlaceholder` (placeholder.cpp): {frame?} fills the frame's story with as many
// whole filler sentences as its frames show; a frame that is not a text frame becomes one first.
EngineResult<json::Value> fill_placeholder(Session& session, const json::Value& params);
// The filler passage: eight sentences, 565 bytes of ASCII.
std::string placeholder_passage();

// ---- local formatting (text_format.cpp), story direction (text_direction.cpp), case
// (text_case.cpp), OpenType features (text_opentype.cpp) and style links (text_style_link.cpp)

// Sets character overrides on the runs of every format target: the members of the JSON object
// `attrs` in key order (a null member clears that override inside ranges); a caret in an empty
// text formats its one run. A refused member fails "type.char" before anything changes; a value
// that is not an object changes no attribute.
EngineResult<json::Value> format_chars(Session& session, const json::Value& attrs);
// The same for the paragraphs the targets touch (a caret: its paragraph); refusals name
// "type.para".
EngineResult<json::Value> format_paras(Session& session, const json::Value& attrs);
// The size at the selection plus `delta` points, kept within 0.1 to 1296 (12 when nothing is
// read), set on every target.
EngineResult<json::Value> step_size(Session& session, double delta);
// The resolved attributes at the start of the first format target: {story, paragraphStyle,
// characterStyle, para, chars, paraOverrides, charOverrides}; null without targets.
EngineResult<json::Value> selection_attrs(const Session& session);
// `type.storyDirection`: {vertical: bool} on the stories of the selection; {"stories": n}.
EngineResult<json::Value> story_direction(Session& session, const json::Value& params);

enum class Case { Upper, Lower, Title, Sentence };
// "upper", "lower", "title" or "sentence"; none for any other name.
std::optional<Case> case_named(std::string_view name);
// The replacement of every character of `text`, one string per character in order, by the
// default full case mappings without context (a word or a sentence starts at the text start).
std::vector<std::string> case_map(std::string_view text, Case c);
// `type.changeCase`: {case} on the format targets, run by run so formats stay.
EngineResult<json::Value> change_case(Session& session, const json::Value& params);
// `type.openType`: switches features of the list resolved at the selection start and writes the
// list onto every selected run; {"features", "figures"}.
EngineResult<json::Value> open_type(Session& session, const json::Value& params);
// `style.breakLink`: {kind: paragraph|character}; the targets keep their look as overrides under
// the neutral style.
EngineResult<json::Value> break_link(Session& session, const json::Value& params);

}  // namespace brivane::engine::cmd::text
