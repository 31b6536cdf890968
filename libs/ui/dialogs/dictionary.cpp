/*
 * Draws the list of hyphenation exceptions and changes it one command at a time. The words are
 * asked of the session each time the body is drawn and are not cached, so the only state kept
 * between frames is the text in the dialog's field "word". Add tests that text for white space
 * before its command runs, and Remove sends a listed word back as it was received.
 */
#include "ui/dialogs/dictionary.h"

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "engine/session.h"
#include "json/utf8.h"
#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/i18n.h"
#include "ui/kit/layout.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"

namespace brivane::ui::dialogs {

namespace dialogs_dictionary {

// A pointer click on a button (Enter and Escape belong to the window's OK and Cancel).
bool pressed(std::string_view english) {
    const kit::Response r = kit::button(english);
    return r.clicked && !r.key_activated;
}

}  // namespace dialogs_dictionary

std::vector<std::string> hyphenation_exceptions(BrivaneApp& app) {
    std::vector<std::string> out;
    const auto listed = app.session.execute("hyphenation.list", json::Value::object());
    if (!listed || !listed->is_array()) return out;
    // An element that is not text still takes its place, so the result keeps the length and order
    // of the answer.
    for (const json::Value& v : *listed) out.push_back(v.is_string() ? v.get<std::string>() : std::string());
    return out;
}

std::optional<std::string> word_refusal(std::string_view word) {
    const std::string_view w = json::utf8::trim(word);
    // The loop has no step of its own: `next` moves `i` past one whole character, so a space of
    // several bytes is tested as one character.
    for (std::size_t i = 0; i < w.size();)
        if (json::utf8::is_white_space(json::utf8::next(w, i)))
            return i18n::fill(i18n::hook_language(), "\u201c{}\u201d is not one word: a dictionary word has no spaces",
                              w);
    return std::nullopt;
}

void add_exception(BrivaneApp& app, Dialog& dialog) {
    const std::string typed = dialog.s("word");
    const std::string word(json::utf8::trim(typed));
    if (word.empty()) return;
    if (auto why = word_refusal(word)) {
        app.refuse(i18n::fill(app.ui_state.language, "User Dictionary: {}", *why));
        return;
    }
    const auto added = app.run("hyphenation.addException", {{"word", word}});
    if (added) {
        dialog.fields.insert_or_assign("word", std::string());
        return;
    }
    app.status(i18n::fill(app.ui_state.language, "User Dictionary: {}", added.error()));
}

void user_dictionary(BrivaneApp& app, Dialog& dialog) {
    heading("Hyphenation Exceptions", 12);
    note("Type a word with ~ at each allowed break (ex~am~ple); without ~ the word is never hyphenated.", 10.5f);
    text_field(dialog, "word", 200);
    ImGui::SameLine();
    if (dialogs_dictionary::pressed("Add")) add_exception(app, dialog);
    // Read after Add has run, so a word added in this frame is already listed. `words` is a copy:
    // a Remove inside the loop leaves it as it was, and the row goes when the body is next drawn.
    const std::vector<std::string> words = hyphenation_exceptions(app);
    if (kit::begin_scroll_area("hyph_list", 180))
        for (std::size_t i = 0; i < words.size(); ++i) {
            // Every row's button has the same label, so the row's index keeps their IDs apart.
            ImGui::PushID(static_cast<int>(i));
            ImGui::AlignTextToFramePadding();
            plain_text(words[i], kit::DEFAULT_TEXT_SIZE);
            ImGui::SameLine();
            if (dialogs_dictionary::pressed("Remove"))
                (void)app.run("hyphenation.removeException", {{"word", words[i]}});
            ImGui::PopID();
        }
    kit::end_scroll_area();
}

}  // namespace brivane::ui::dialogs
