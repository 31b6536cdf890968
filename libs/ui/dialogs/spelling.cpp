/*
 * Steps through the words that `spelling.check` reports as unknown, with the dialog's field map as
 * the state kept between steps. Change, skip and add each work out the place where the walk
 * resumes, and show_from then runs the check again, takes the first word at or after that place
 * and refills the fields. The list is built anew each time, so a place is compared by value and
 * not kept as an index. The "first" field, set on opening, fixes the story order, so selecting a
 * word in another story does not reorder the walk.
 */
#include "ui/dialogs/spelling.h"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/notes.h"
#include "doc/selection.h"
#include "doc/story.h"
#include "engine/session.h"
#include "json/utf8.h"
#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/i18n.h"
#include "ui/kit/layout.h"
#include "ui/kit/widgets.h"
#include "ui/theme.h"

namespace brivane::ui::dialogs {

namespace dialogs_spelling {

// How much of the text on each side of the word the dialog shows, in bytes at most.
constexpr std::size_t CONTEXT = 40;

// None for a missing key, a negative number, a fraction or a string. A JSON number built from a
// signed int does not count as unsigned even when it is positive, so the fields read back through
// here have to be stored as unsigned 64-bit values, as show_from does.
std::optional<std::uint64_t> whole_member(const json::Value& v, const char* key) {
    if (!v.is_object()) return std::nullopt;
    auto it = v.find(key);
    if (it == v.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint64_t>();
}

std::string text_member(const json::Value& v, const char* key) {
    if (!v.is_object()) return {};
    auto it = v.find(key);
    return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The address of a footnote's or cell's text ({table, row, col}); none for a story's own text.
std::optional<doc::CellAddr> cell_of(const json::Value& v) {
    // All three numbers must be present. A null, absent or partial address gives none, and the
    // callers then treat the word as standing in the story's own text.
    if (!v.is_object()) return std::nullopt;
    auto it = v.find("cell");
    if (it == v.end() || !it->is_object()) return std::nullopt;
    const auto table = whole_member(*it, "table"), row = whole_member(*it, "row"), col = whole_member(*it, "col");
    if (!table || !row || !col) return std::nullopt;
    return doc::CellAddr{*table, *row, *col};
}

// The story the text cursor is in, else that of the first selected text frame.
std::optional<std::uint64_t> cursor_story(const BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    if (!state) return std::nullopt;
    if (state->selection.text) return state->selection.text->story.value;
    if (state->selection.items.empty()) return std::nullopt;
    // Looks at the first selected item alone: when that is not a text frame there is no cursor
    // story, whatever else is selected.
    const doc::Item* item = state->doc->item(state->selection.items.front());
    const doc::TextFrame* frame = item ? item->content.text() : nullptr;
    if (!frame) return std::nullopt;
    return frame->story.value;
}

// The text on each side of a word, on its line: up to CONTEXT bytes, cut on character
// boundaries, the program's own marks (anchors, notes, tables) left out.
std::pair<std::string, std::string> context_of(std::string_view text, std::size_t start, std::size_t end) {
    // Clamping keeps the substr calls below within range when the offsets lie past the end of the
    // text or `end` comes before `start`.
    start = std::min(start, text.size());
    end = std::clamp(end, start, text.size());
    // A word at byte 100 gets context from byte 60, one at byte 10 from byte 0. If the cut falls
    // inside a UTF-8 character, the left edge moves right and the right edge moves left, past
    // continuation bytes (10xxxxxx), so a side can come out a little shorter than CONTEXT but
    // never holds half a character at that cut.
    std::size_t from = start > CONTEXT ? start - CONTEXT : 0;
    while (from > 0 && from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
    std::size_t to = std::min(text.size(), end + CONTEXT);
    while (to < text.size() && (static_cast<unsigned char>(text[to]) & 0xC0) == 0x80) --to;
    std::string_view before = text.substr(from, start - from), after = text.substr(end, to - end);
    if (auto nl = before.find_last_of("\n\r\u2028"); nl != std::string_view::npos) before.remove_prefix(nl + 1);
    if (auto nl = after.find_first_of("\n\r"); nl != std::string_view::npos) after = after.substr(0, nl);
    // Drops private use characters (U+E000 to U+F8FF) and control characters, tabs included. This
    // happens after slicing and touches the displayed copy alone, so byte offsets into the story
    // stay valid.
    const auto clean = [](std::string_view s) {
        std::string out;
        for (std::size_t i = 0; i < s.size();) {
            const std::size_t at = i;
            const char32_t c = json::utf8::next(s, i);
            if ((c >= 0xE000 && c <= 0xF8FF) || c < 0x20) continue;
            out.append(s.substr(at, i - at));
        }
        return out;
    };
    return {clean(before), clean(after)};
}

std::optional<std::uint64_t> first_story(const Dialog& dialog) {
    auto it = dialog.fields.find("first");
    if (it == dialog.fields.end() || !it->second.is_number_unsigned()) return std::nullopt;
    return it->second.get<std::uint64_t>();
}

SpellingPlace place_in(const BrivaneApp& app, std::optional<std::uint64_t> first, const json::Value& word) {
    SpellingPlace p;
    const std::uint64_t story = whole_member(word, "story").value_or(0);
    // The cursor's story gets rank 0 and the others their id plus one, which keeps story 0 from
    // sharing that rank. With first = 7, story 7 ranks 0, story 3 ranks 4 and story 9 ranks 10;
    // without a first story the order is simply by id.
    p.story_rank = first && story == *first ? 0 : story + 1;
    p.start = whole_member(word, "start").value_or(0);
    if (const auto cell = cell_of(word)) {
        if (cell->is_footnote()) {
            p.kind = 1;
            // For a footnote the address carries the note's id in `row`. The id stays as the sort
            // key when the loop below finds no such note in the story.
            p.a = cell->row;
            // Footnotes are walked in note order, which is not their ids' order.
            if (const engine::DocState* state = app.session.active_state())
                if (const doc::Story* s = state->doc->story(doc::StoryId{story}))
                    for (std::size_t k = 0; k < s->notes.size(); ++k)
                        if (s->notes[k] && s->notes[k]->id == cell->row) p.a = k;
        } else {
            p.kind = 2;
            p.a = cell->table;
            p.b = cell->row;
            p.c = cell->col;
        }
    }
    return p;
}

std::vector<json::Value> walk(BrivaneApp& app, std::optional<std::uint64_t> first) {
    std::vector<json::Value> out;
    const auto found = app.session.execute("spelling.check", json::Value::object());
    if (!found || !found->is_array()) return out;
    out.assign(found->begin(), found->end());
    // The comparison looks places up in the active document, so the order reflects the notes as
    // they stand now. The sort is stable: words with equal places keep the order in which the
    // command gave them.
    std::ranges::stable_sort(out, [&](const json::Value& x, const json::Value& y) {
        return place_in(app, first, x) < place_in(app, first, y);
    });
    return out;
}

// Shows the first unknown word at or after `from` (the first of all without one) and selects
// it in the document; says so when none is left.
void show_from(BrivaneApp& app, Dialog& dialog, std::optional<SpellingPlace> from) {
    const std::optional<std::uint64_t> first = first_story(dialog);
    const std::vector<json::Value> words = walk(app, first);
    // Points into `words`, which therefore has to outlive the uses of `next` below.
    const json::Value* next = nullptr;
    for (const json::Value& w : words)
        if (!from || !(place_in(app, first, w) < *from)) {
            next = &w;
            break;
        }
    // Clears the old word before the new one is known. "first" survives, since later steps need it
    // for the order, and with "word" gone the step functions return at once.
    for (const char* key : {"story", "cell", "start", "end", "word", "context", "suggestions", "to"})
        dialog.fields.erase(key);
    if (!next) {
        dialog.fields.insert_or_assign("done", true);
        // "none" is set when the search began without a place, that is on opening, and lets the
        // body tell a document without unknown words from a walk that has ended.
        if (!from) dialog.fields.insert_or_assign("none", true);
        app.status(i18n::fill(app.ui_state.language, from ? "No unknown word is left" : "The document has no unknown word"));
        return;
    }
    dialog.fields.insert_or_assign("done", false);
    const std::uint64_t story = whole_member(*next, "story").value_or(0);
    const std::uint64_t start = whole_member(*next, "start").value_or(0);
    // A missing end falls back to the start, giving an empty range at the word's position.
    const std::uint64_t end = whole_member(*next, "end").value_or(start);
    const std::optional<doc::CellAddr> cell = cell_of(*next);
    dialog.fields.insert_or_assign("story", story);
    dialog.fields.insert_or_assign("cell", next->contains("cell") ? (*next)["cell"] : json::Value(nullptr));
    dialog.fields.insert_or_assign("start", start);
    dialog.fields.insert_or_assign("end", end);
    const std::string word = text_member(*next, "word");
    dialog.fields.insert_or_assign("word", word);
    // Keeps string entries alone, so reading the first one as a string below cannot throw.
    json::Value suggestions = json::Value::array();
    if (auto it = next->find("suggestions"); it != next->end() && it->is_array())
        for (const json::Value& s : *it)
            if (s.is_string()) suggestions.push_back(s);
    // Has to come before the next line, which moves `suggestions` away. The replacement starts as
    // the first suggestion, or as the word itself when there is none.
    dialog.fields.insert_or_assign("to", suggestions.empty() ? word : suggestions[0].get<std::string>());
    dialog.fields.insert_or_assign("suggestions", std::move(suggestions));
    json::Value context = json::Value::array({"", ""});
    if (const engine::DocState* state = app.session.active_state())
        if (const doc::Story* text = state->doc->text_story(doc::StoryId{story}, cell)) {
            const std::string flat = text->text.str();
            auto [before, after] = context_of(flat, start, end);
            context = json::Value::array({before, after});
        }
    dialog.fields.insert_or_assign("context", std::move(context));
    // The word is selected where it stands, so that the person sees it in the page.
    json::Value select = {{"story", story}, {"anchor", start}, {"focus", end}};
    // Added for a footnote or table cell; without it the offsets are meant for the story's own
    // text.
    if (cell) select["cell"] = dialog.fields["cell"];
    (void)app.session.execute("text.select", select);
}

// The place just after the word shown, or after `length` bytes from its start (a replacement).
SpellingPlace after_shown(const BrivaneApp& app, const Dialog& dialog, std::optional<std::size_t> length = {}) {
    // Rebuilds a word object from the fields, so that place_in ranks it exactly as it ranks the
    // words of the walk.
    json::Value shown = json::Value::object();
    for (const char* key : {"story", "cell", "start"})
        if (auto it = dialog.fields.find(key); it != dialog.fields.end()) shown[key] = it->second;
    SpellingPlace p = place_in(app, first_story(dialog), shown);
    const std::uint64_t end = dialog.n("end") ? static_cast<std::uint64_t>(*dialog.n("end")) : p.start;
    // For a word at bytes 20 to 25 replaced by 7 bytes, the walk resumes at 27, past the new text,
    // so the replacement is not itself offered as the next word. Without a length it resumes at
    // 25.
    p.start = length ? p.start + *length : end;
    return p;
}

// The change of one word's bytes as `spelling.change` takes it.
json::Value change_args(const json::Value& word, const std::string& to) {
    json::Value args = {{"story", word.value("story", json::Value(0))},
                        {"start", word.value("start", json::Value(0))},
                        {"end", word.value("end", json::Value(0))},
                        {"to", to}};
    // The field is null for a story's own text, and in that case no cell is passed on.
    if (auto it = word.find("cell"); it != word.end() && it->is_object()) args["cell"] = *it;
    return args;
}

// A pointer click on a button (Enter and Escape belong to the window's OK and Cancel).
bool pressed(std::string_view english) {
    const kit::Response r = kit::button(english);
    return r.clicked && !r.key_activated;
}

}  // namespace dialogs_spelling

std::vector<json::Value> spelling_walk(BrivaneApp& app) {
    return dialogs_spelling::walk(app, dialogs_spelling::cursor_story(app));
}

// Ranks against the story the cursor is in now, not the one an open dialog recorded, so two places
// can be compared only if that story was the same for both calls.
SpellingPlace spelling_place(const BrivaneApp& app, const json::Value& word) {
    return dialogs_spelling::place_in(app, dialogs_spelling::cursor_story(app), word);
}

void open_check_spelling(BrivaneApp& app) {
    Dialog dialog = Dialog::new_("checkSpelling", json::Value::object());
    if (const auto first = dialogs_spelling::cursor_story(app)) dialog.fields.insert_or_assign("first", *first);
    dialogs_spelling::show_from(app, dialog, std::nullopt);
    // Text in a language without a dictionary is not checked: the status says how much, and why.
    if (const auto skipped = app.run("spelling.unchecked", json::Value::object());
        skipped && skipped->is_object() && (*skipped)["words"].is_number_unsigned() && (*skipped)["words"].get<std::uint64_t>() > 0) {
        const std::string& lang = app.ui_state.language;
        // Translated language names joined by commas: two names give "A, B", one gives "A".
        std::string names;
        for (const json::Value& name : (*skipped)["languages"])
            if (name.is_string()) names += (names.empty() ? "" : ", ") + std::string(i18n::tr(lang, name.get<std::string>()));
        const std::uint64_t words = (*skipped)["words"].get<std::uint64_t>();
        // Runs after show_from and so replaces the status that it may have set; the wording for a
        // finished walk therefore repeats that no unknown word was found.
        app.status(dialog.b("done")
                       ? i18n::fill(lang, "No unknown word in the English text; {} words in {} were not checked: there is no dictionary for that language", words, names)
                       : i18n::fill(lang, "{} words in {} were not checked: there is no dictionary for that language", words, names));
    }
    app.ui_state.open_dialog = std::move(dialog);
}

void spelling_change(BrivaneApp& app, Dialog& dialog, bool all) {
    if (dialog.b("done") || !dialog.fields.contains("word")) return;
    // Copies, because show_from overwrites or erases both fields before the status message uses
    // them.
    const std::string word = dialog.s("word");
    const std::string to = dialog.s("to");
    const std::string& lang = app.ui_state.language;
    if (!all) {
        json::Value shown = json::Value::object();
        for (const char* key : {"story", "cell", "start", "end"})
            if (auto it = dialog.fields.find(key); it != dialog.fields.end()) shown[key] = it->second;
        const auto changed = app.run("spelling.change", dialogs_spelling::change_args(shown, to));
        if (!changed) return;  // the refusal is the status text; the word stays shown
        const SpellingPlace from = dialogs_spelling::after_shown(app, dialog, to.size());
        dialogs_spelling::show_from(app, dialog, from);
        // When the walk has just ended, show_from has already put that into the status, and this
        // message would hide it.
        if (!dialog.b("done")) app.status(i18n::fill(lang, "Changed \u201c{}\u201d to \u201c{}\u201d", word, to));
        return;
    }
    // Every word written the same way, each text from its end so that the offsets still hold.
    const SpellingPlace from = dialogs_spelling::after_shown(app, dialog, to.size());
    // The walk is taken whole and not from the word shown, so words of the same spelling that were
    // skipped earlier are changed too.
    std::vector<json::Value> words = dialogs_spelling::walk(app, dialogs_spelling::first_story(dialog));
    std::size_t count = 0;
    // With the word at bytes 10 and 50 of one text and a replacement two bytes longer, changing 50
    // first leaves 10 valid; the other way round the second word would have moved to 52.
    for (auto it = words.rbegin(); it != words.rend(); ++it) {
        if (dialogs_spelling::text_member(*it, "word") != word) continue;
        if (!app.run("spelling.change", dialogs_spelling::change_args(*it, to))) return;
        ++count;
    }
    dialogs_spelling::show_from(app, dialog, from);
    if (!dialog.b("done"))
        app.status(i18n::fill(lang, "Changed {} words \u201c{}\u201d to \u201c{}\u201d", count, word, to));
}

void spelling_skip(BrivaneApp& app, Dialog& dialog) {
    if (dialog.b("done") || !dialog.fields.contains("word")) return;
    const std::string word = dialog.s("word");
    // Nothing about the skipped word is stored: the same spelling is shown again at its next
    // occurrence, and this one again when the dialog is reopened.
    dialogs_spelling::show_from(app, dialog, dialogs_spelling::after_shown(app, dialog));
    if (!dialog.b("done")) app.status(i18n::fill(app.ui_state.language, "Skipped \u201c{}\u201d", word));
}

void spelling_add(BrivaneApp& app, Dialog& dialog) {
    if (dialog.b("done") || !dialog.fields.contains("word")) return;
    const std::string word = dialog.s("word");
    // On a refusal the fields are left alone and the same word stays on show.
    if (!app.run("spelling.addWord", {{"word", word}})) return;
    dialogs_spelling::show_from(app, dialog, dialogs_spelling::after_shown(app, dialog));
    if (!dialog.b("done"))
        app.status(i18n::fill(app.ui_state.language, "Added \u201c{}\u201d to the user dictionary", word));
}

void check_spelling(BrivaneApp& app, Dialog& dialog) {
    if (dialog.b("done") || !dialog.fields.contains("word")) {
        note(dialog.b("none") ? "The document has no unknown word." : "No unknown word is left.", 12);
        return;
    }
    const theme::Tokens tokens = theme::current();
    label("Not in Dictionary:");
    auto context = dialog.fields.find("context");
    const bool has_context = context != dialog.fields.end() && context->second.is_array() && context->second.size() == 2;
    // The word in its line, the word itself in the accent colour.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, ImGui::GetStyle().ItemSpacing.y));
    if (has_context && context->second[0].is_string() && !context->second[0].get_ref<const std::string&>().empty()) {
        plain_text(fmt::format("\u2026{}", context->second[0].get<std::string>()), kit::DEFAULT_TEXT_SIZE);
        ImGui::SameLine();
    }
    plain_text(dialog.s("word"), kit::DEFAULT_TEXT_SIZE, tokens.accent);
    if (has_context && context->second[1].is_string() && !context->second[1].get_ref<const std::string&>().empty()) {
        ImGui::SameLine();
        plain_text(fmt::format("{}\u2026", context->second[1].get<std::string>()), kit::DEFAULT_TEXT_SIZE);
    }
    // Ends the zero horizontal spacing pushed above, under which the pieces join into one line
    // with just the spaces found in the text itself. Each push needs its pop, so no return may
    // come between them.
    ImGui::PopStyleVar();
    ImGui::Dummy(ImVec2(0, 6));
    label("Change to:");
    ImGui::SameLine();
    text_field(dialog, "to", 240);
    label("Suggestions:");
    auto suggestions = dialog.fields.find("suggestions");
    if (suggestions == dialog.fields.end() || !suggestions->second.is_array() || suggestions->second.empty()) {
        note("No suggestions", 11);
    } else {
        if (kit::begin_scroll_area("spelling_suggestions", 130, 240)) {
            const std::string to = dialog.s("to");
            // A copy: a click changes the field map.
            const json::Value list = suggestions->second;
            // Numbers the rows, so that two equal suggestions still get different widget ids.
            std::size_t k = 0;
            for (const json::Value& s : list) {
                if (!s.is_string()) continue;
                const std::string& text = s.get_ref<const std::string&>();
                if (text_row(fmt::format("suggestion{}", k++), text, text == to, 240))
                    dialog.fields.insert_or_assign("to", text);
            }
        }
        // Stands outside the if, so that begin and end pair up even when begin returns false.
        kit::end_scroll_area();
    }
    ImGui::Dummy(ImVec2(0, 6));
    // The buttons come last because a step erases the "context" and "suggestions" fields, which
    // the iterators found above refer to. The new word is drawn in the next frame.
    if (dialogs_spelling::pressed("Change")) spelling_change(app, dialog, false);
    kit::next_button("Change All");
    if (dialogs_spelling::pressed("Change All")) spelling_change(app, dialog, true);
    kit::next_button("Skip");
    if (dialogs_spelling::pressed("Skip")) spelling_skip(app, dialog);
    kit::next_button("Add to Dictionary");
    if (dialogs_spelling::pressed("Add to Dictionary")) spelling_add(app, dialog);
}

}  // namespace brivane::ui::dialogs
