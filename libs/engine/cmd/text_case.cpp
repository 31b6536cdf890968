// Changing the case of the format targets run by run.

#include <algorithm>

#include <fmt/format.h>

#include "doc/story.h"
#include "doc/text.h"
#include "engine/cmd/text_common.h"
#include "engine/session.h"

namespace brivane::engine::cmd::text {

// The match is exact, so "Upper" gives none, which `change_case` turns into an error.
std::optional<Case> case_named(std::string_view name) {
    if (name == "upper") return Case::Upper;
    if (name == "lower") return Case::Lower;
    if (name == "title") return Case::Title;
    if (name == "sentence") return Case::Sentence;
    return std::nullopt;
}

std::vector<std::string> case_map(std::string_view text, Case c) {
    std::vector<std::string> out;
    // A space before the text makes its first letter a word start for Title.
    char32_t prev = U' ';
    bool sentence_pending = true;
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t ch = u8::next(text, i);
        const bool alnum = doc::text::is_alphanumeric(ch);
        bool up = false;
        switch (c) {
            case Case::Upper: up = true; break;
            case Case::Lower: up = false; break;
            case Case::Title:
                // An apostrophe does not end a word, so "don't" becomes "Don't" and not "Don'T".
                up = !doc::text::is_alphanumeric(prev) && prev != U'\'' && prev != U'\u2019';
                break;
            // Only the first letter or digit of a sentence is raised, and a digit uses up the
            // start: "3 cats. dogs" gives "3 cats. Dogs".
            case Case::Sentence: up = sentence_pending && alnum; break;
        }
        // Spaces and quotation marks leave the flag as it is, so a start stays pending across them
        // until a letter or digit comes.
        if (alnum) sentence_pending = false;
        else if (ch == U'.' || ch == U'!' || ch == U'?' || ch == U'\n' || ch == U'\u2028') sentence_pending = true;
        // A mapping can differ in byte length from its character: "ı" takes two bytes and its
        // capital "I" one. Callers therefore pair results with characters by index, not by byte
        // offset.
        std::string mapped;
        if (up) doc::text::append_upper(mapped, ch);
        else doc::text::append_lower(mapped, ch);
        out.push_back(std::move(mapped));
        prev = ch;
    }
    return out;
}

EngineResult<json::Value> change_case(Session& session, const json::Value& params) {
    const std::string name = str_param(params, "case").value_or("upper");
    const std::optional<Case> kind = case_named(name);
    if (!kind) return std::unexpected(bad("type.changeCase", said("unknown case `{}`", name)));
    // Read before the edit starts, so an unknown case name or a later change of the selection does
    // not affect which ranges are worked on.
    const std::vector<FormatTarget> targets = format_targets(session);
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        for (const FormatTarget& t : targets) {
            // A target whose text has gone is skipped, and the remaining ones are still changed.
            doc::Story* story = d.text_story_mut(t.story, t.cell);
            if (!story) continue;
            // A copy, because the replacements below change the story while the offsets and
            // comparisons still refer to the text as it was.
            const std::string text = text_of(*story).str();
            // Both ends on character boundaries, so that no piece cuts a character.
            const std::size_t s = limit_offset(text, t.start);
            // Keeps `e` from falling below `s`, since `e - s` is unsigned and would wrap.
            const std::size_t e = std::max(s, limit_offset(text, t.end));
            // The whole range is mapped in one call so that word and sentence state carries across
            // runs: "hello" split into the runs "hel" and "lo" becomes "Hello", not "HelLo".
            const std::vector<std::string> mapped = case_map(std::string_view(text).substr(s, e - s), *kind);
            std::vector<std::size_t> at;  // the position of each mapped character
            // Steps through the same characters as `case_map`, so `at[k]` and `mapped[k]` belong
            // together.
            for (std::size_t i = s; i < e; i = next_char(text, i)) at.push_back(i);
            struct Piece {
                std::size_t start, end;
                std::string text;
            };
            std::vector<Piece> pieces;
            std::size_t k = 0;
            // The pieces are gathered before anything is replaced, because a replacement changes
            // the story whose runs are being walked. `k` is not reset between runs, which relies
            // on the runs being in text order.
            for (const doc::RunSpan r : story->runs()) {
                const std::size_t lo = std::max(r.start, s);
                const std::size_t hi = std::min(r.end, e);
                if (lo >= hi) continue;
                Piece p{lo, hi, {}};
                while (k < at.size() && at[k] < lo) ++k;
                for (; k < at.size() && at[k] < hi; ++k) p.text += mapped[k];
                pieces.push_back(std::move(p));
            }
            std::ptrdiff_t delta = 0;
            // Works from the last piece to the first, so a replacement that changes the length
            // leaves the offsets of the pieces still to come valid.
            for (auto p = pieces.rbegin(); p != pieces.rend(); ++p) {
                // A piece that already has the wanted case is left alone.
                if (std::string_view(text).substr(p->start, p->end - p->start) == p->text) continue;
                story->replace(p->start, p->end, p->text);
                delta += static_cast<std::ptrdiff_t>(p->text.size()) - static_cast<std::ptrdiff_t>(p->end - p->start);
            }
            // Only a range in this same text is adjusted; a caret is left where it is.
            if (sel.text && sel.text->story == t.story && sel.text->cell == t.cell &&
                sel.text->anchor != sel.text->focus) {
                std::uint64_t& larger = sel.text->anchor > sel.text->focus ? sel.text->anchor : sel.text->focus;
                // The low end stays and the high end follows the change in length, so the
                // selection keeps its direction. With "ıı" selected as anchor 6 and focus 2, Upper
                // gives `delta` -2 and the anchor becomes 4.
                larger = std::max<std::int64_t>(static_cast<std::int64_t>(s), static_cast<std::int64_t>(e) + delta);
            }
        }
        return json::Value(nullptr);
    });
}

Rows case_rows() {
    return {
        {.id = "type.changeCase",
         .label = "Change Case",
         .menu = {"Type"},
         .params = "{case: upper|lower|title|sentence} — the selected text, or the stories of selected frames (formatting kept)",
         .enabled = has_text_or_frames,
         .run = change_case,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::text
