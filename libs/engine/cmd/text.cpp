/*
 * Builds the text family's command table by joining the row lists returned by the separate jobs,
 * in one fixed order. A row holds data and the names of two functions, one that tells whether the
 * command is enabled and one that runs it, so nothing is executed while the table is built.
 */
#include "engine/cmd/text_common.h"

namespace brivane::engine::cmd::text {

// The text family's table: each job's rows from its own file (text_*.cpp), and the rows of the
// story commands, whose code is in story.cpp and placeholder.cpp.

namespace {

// Designated initializers must follow the order of the struct's members, so a new row keeps the
// order used here. `story.get` leaves out `logged` and `edits`, which the other four rows set.
Rows story_rows() {
    return {
        {.id = "story.setDirection",
         .label = "Story Column Direction",
         .menu = {"Type", "Story Column Direction"},
         .params = "{story?: id, direction: leftToRight|rightToLeft} — column progression, independent of paragraph "
                   "direction",
         .enabled = has_doc,
         .run = story_set_direction,
         .logged = true,
         .edits = true},
        {.id = "story.setText",
         .label = "Set Story Text",
         .params = "{story: id, text: text} — replace a story's whole text",
         .enabled = has_doc,
         .run = story_set_text,
         .logged = true,
         .edits = true},
        {.id = "story.replaceRange",
         .label = "Edit Story",
         .params = "{story: id, start: index, end: index, text: text} — replace a byte range keeping surrounding "
                   "formatting",
         .enabled = has_doc,
         .run = story_replace_range,
         .logged = true,
         .edits = true},
        {.id = "story.get",
         .label = "Get Story",
         .params = "{story?: id | frame?: id} → text, frames, paragraphs, vertical, overset",
         .enabled = has_doc,
         .run = story_get},
        {.id = "type.fillWithPlaceholder",
         .label = "Fill with Placeholder Text",
         .menu = {"Type"},
         .params = "{frame?: id}",
         .enabled = has_text_or_frames,
         .run = fill_placeholder,
         .logged = true,
         .edits = true},
    };
}

}  // namespace

Rows specs() {
    Rows rows;
    // A job's rows reach the table only through this list. Elements of a braced list are const, so
    // the rows are copied out of it.
    for (const Rows& part : {selection_rows(), drag_rows(), typing_rows(), caret_rows(), story_rows(), format_rows(),
                             direction_rows(), case_rows(), open_type_rows(), style_link_rows()})
        rows.insert(rows.end(), part.begin(), part.end());
    return rows;
}

}  // namespace brivane::engine::cmd::text
