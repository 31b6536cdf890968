// Typing and deleting in the text selection, with autocorrection of the word before a typed
// space or punctuation.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "doc/story.h"
#include "doc/text.h"
#include "engine/cmd/changes.h"
#include "engine/cmd/tables.h"
#include "engine/cmd/text_common.h"
#include "engine/session.h"

namespace brivane::engine::cmd::text {

namespace {

using table::is_table_cell;

// Edits text at the selection: typing, deleting by character, word or range, and removing the
// selection for other commands. Each edit works on the ordered range lo..hi, changes the story,
// then collapses the selection to a caret. With change tracking on, text outside cells goes
// through changes::mark_deleted instead of plain deletion. Typing also autocorrects the word
// before the caret, when the typed character is white space or ASCII punctuation as tested here.
bool autocorrect_trigger(char32_t c) {
    return u8::is_white_space(c) || (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}


// Replaces the word of letters before `lo` by its autocorrect replacement; answers the new `lo`.
std::size_t autocorrect(doc::Story& story, std::size_t lo, const std::vector<WordPair>& list) {
    const doc::StoryText& text = text_of(story);
    // Without a letter directly before the caret there is no word to correct, so a second space in
    // a row does nothing.
    if (lo == 0 || !doc::text::is_letter(char_before(text, lo))) return lo;
    std::size_t start = lo;
    while (start > 0 && doc::text::is_letter(char_before(text, start))) start = prev_char(text, start);
    const std::string word = text.substr(start, lo - start);
    // The first matching pair wins. Only ASCII case is ignored, so other letters must match as
    // written in the list.
    const auto pair = std::ranges::find_if(list, [&](const WordPair& p) { return u8::equal_ascii_nocase(p.first, word); });
    if (pair == list.end()) return lo;
    std::string replacement = pair->second;
    // A capital at the start of the word is carried over: with the pair teh/the, "Teh" becomes
    // "The". The rest of the replacement keeps the case it has in the list.
    if (doc::text::is_uppercase(char_at(word, 0)) && !replacement.empty()) {
        std::size_t i = 0;
        const char32_t first = u8::next(replacement, i);
        std::string raised;
        // Appends to a string because the uppercase form of one character can be longer than one
        // character.
        doc::text::append_upper(raised, first);
        replacement = raised + replacement.substr(i);
    }
    story.replace(start, lo, replacement);
    // The replacement may differ in length from the word, so the caller has to go on from this
    // offset, not from its old one.
    return start + replacement.size();
}

EngineResult<json::Value> insert(Session& session, const json::Value& params) {
    std::string typed = text_param(params, "text");
    if (!u8::valid(typed)) return std::unexpected(bad("text.insert", "text is not valid UTF-8"));
    // Holds for a lone tab only; a tab inside longer text is inserted like any other character.
    if (typed == "\t") {
        const DocState* s = session.active_state();
        if (!s) return std::unexpected(EngineError::no_document());
        // A tab in a table cell goes to the next cell; in a footnote it is typed.
        if (s->selection.text && is_table_cell(*s->selection.text))
            return table::step_cell(session, true, true);
    }
    const bool raw = bool_or(params, "raw", false);
    if (!raw && session.prefs.typographersQuotes && typed.find_first_of("\"'") != std::string::npos)
        typed = convert_quotes(session, typed);
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    // Read once before the edit. Tracking also switches autocorrection off, since that swaps the
    // word by a plain replace without change marks.
    const bool tracking = s->doc->settings->trackChanges;
    const std::vector<WordPair>* list =
        session.prefs.autocorrect && !raw && !tracking ? &session.prefs.autocorrectList : nullptr;
    // Typing in a cell can push the table's rows out of its frames: said once, as it starts.
    const DocPtr before = s->doc;
    // Noted before the edit, together with the old document, because the check for rows left out
    // runs after it and needs both.
    std::optional<table::TableTarget> cell_of;
    if (s->selection.text && is_table_cell(*s->selection.text))
        cell_of = table::TableTarget{s->selection.text->story, s->selection.text->cell->table, {}};

    auto typed_in = session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        if (!sel.text) return std::unexpected(bad("text.insert", "no insertion point"));
        doc::TextSel& t = *sel.text;
        doc::Story* story = d.text_story_mut(t.story, t.cell);
        if (!story) return std::unexpected(no_such_story(t.story));
        auto [lo, hi] = limited_range(text_of(*story), t);
        std::string text = typed;

        // Corrects only at a bare caret and for a single typed character, so a longer insertion
        // ending in a space leaves the word before it alone. Both ends of the range move to the
        // end of the corrected word.
        if (list && lo == hi && !text.empty()) {
            std::size_t i = 0;
            const char32_t c = u8::next(text, i);
            if (i == text.size() && autocorrect_trigger(c)) lo = hi = autocorrect(*story, lo, *list);
        }

        // Typed text never joins the paragraph that anchors a table.
        std::size_t adjust = 0;
        if (!t.cell && !text.empty())
            if (const std::optional<std::uint64_t> table = story->table_at(lo)) {
                // `mark` is where the table sits: its anchor or, when none is found, the start of
                // the paragraph at `lo`. It decides on which side of the table the text gets its
                // own paragraph.
                std::size_t mark = 0;
                if (const std::optional<std::size_t> at = story->table_anchor(*table)) mark = *at;
                else {
                    const std::vector<doc::ByteRange> paras = story->para_ranges();
                    mark = paras.empty() ? 0 : paras[std::min(story->para_at(lo), paras.size() - 1)].start;
                }
                if (mark < lo) {
                    // Past the anchor the break goes in front. With the anchor at 10 and the caret
                    // at 11, "a" becomes "\na" and the caret ends at 13.
                    if (text.front() != '\n') text.insert(text.begin(), '\n');
                } else if (text.back() != '\n') {
                    text.push_back('\n');
                    // Keeps the caret in front of the added break. With anchor and caret both at
                    // 10, "a" becomes "a\n" and the caret is 10 + 2 - 1 = 11, still in the new
                    // paragraph.
                    adjust = 1;
                }
            }

        std::size_t caret = 0;
        if (tracking && !t.cell) {
            // The new text goes in at the position this returns, not at `hi`.
            const std::size_t q = changes::mark_deleted(*story, lo, hi);
            // A copy of the format in front, so typed text looks like its neighbour and the
            // Inserted mark stays off the existing run.
            doc::CharFormat format = format_before(*story, q);
            format.over.mut().change = doc::ChangeMark::Inserted;
            // Has to be taken before the insertion, as fix_tables_after uses it to put the tables
            // right once the text is in.
            const doc::Story::TableWindow window = story->table_window(q, q);
            story->insert_with_raw(q, text, std::move(format));
            story->fix_tables_after(window, q + text.size());
            caret = q + text.size() - adjust;
        } else {
            story->replace(lo, hi, text);
            caret = lo + text.size() - adjust;
        }
        t.anchor = t.focus = caret;
        json::Value out = json::Value::object();
        out["pos"] = caret;
        return out;
    });
    // Runs only after a successful edit that began in a table cell.
    if (typed_in && cell_of) table::say_rows_left_out(session, before, *cell_of, *typed_in, true);
    return typed_in;
}

// Deletes the selected range, or at a caret the next or previous character or word. With a range,
// `word` has no effect.
EngineResult<json::Value> delete_text(Session& session, const json::Value& params) {
    const bool forward = bool_or(params, "forward", false);
    const bool word = bool_or(params, "word", false);
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const bool tracking = s->doc->settings->trackChanges;
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        if (!sel.text) return std::unexpected(bad("text.delete", "no text"));
        doc::TextSel& t = *sel.text;
        doc::Story* story = d.text_story_mut(t.story, t.cell);
        if (!story) return std::unexpected(no_such_story(t.story));
        const doc::StoryText& text = text_of(*story);
        auto [lo, hi] = limited_range(text, t);
        if (lo == hi) {
            if (forward) hi = word ? next_word(text, lo) : next_char(text, lo);
            else lo = word ? prev_word(text, lo) : prev_char(text, lo);
        }
        std::size_t caret = lo;
        // At a caret with nothing to remove on that side the range stays empty and the story is
        // left alone.
        if (lo < hi) {
            if (tracking && !t.cell) {
                const std::size_t end = changes::mark_deleted(*story, lo, hi);
                // Forward deletion steps over the text just marked, so that repeating the key
                // reaches what follows. Backward deletion stays at `lo` for the same reason.
                if (forward) caret = end;
            } else {
                story->delete_(lo, hi);
            }
        }
        t.anchor = t.focus = caret;
        return json::Value(nullptr);
    });
}

}  // namespace

// The caller decides about tracking here; the document's setting is not read. If the story is not
// found, the selection still collapses, to the smaller of its two ends.
EngineResult<json::Value> delete_selection(Session& session, bool tracked) {
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        if (!sel.text) return std::unexpected(bad("text.delete", "no text"));
        doc::TextSel& t = *sel.text;
        std::uint64_t caret = std::min(t.anchor, t.focus);
        if (doc::Story* story = d.text_story_mut(t.story, t.cell)) {
            const auto [lo, hi] = limited_range(text_of(*story), t);
            if (tracked && !t.cell) changes::mark_deleted(*story, lo, hi);
            else story->delete_(lo, hi);
            caret = lo;
        }
        t.anchor = t.focus = caret;
        return json::Value(nullptr);
    });
}

Rows typing_rows() {
    return {
        {.id = "text.insert",
         .label = "Type",
         .params = "{text: text, raw?: bool (no typographer's quotes)} — replaces the selected text",
         .enabled = has_text,
         .run = insert,
         .logged = true,
         .edits = true},
        {.id = "text.delete",
         .label = "Delete Text",
         .params = "{forward?: bool, word?: bool}",
         .enabled = has_text,
         .run = delete_text,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::text
