#pragma once
// OK in the Preferences dialog: the engine preferences, the interface state, the document's user
// dictionary, the display, black, scale and smart-guide settings, then the document's settings,
// in that order, stopping at the first step that fails (the steps before it stay applied).

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/dialogs/confirm.h"

namespace brivane::ui::dialogs {

// The autocorrect text as pairs: one "word → correction" (or "->") a line, the word trimmed and
// lower-cased, the correction trimmed; blank lines and lines with an empty side are skipped. A
// line with text but no separator is refused, naming the line, rather than dropped unseen.
std::expected<std::vector<std::pair<std::string, std::string>>, std::string> autocorrect_pairs(std::string_view text);

// A text's lines: split at line feeds, a carriage return before one dropped, each line as typed.
// An empty text has no line, and a final line feed ends the last line rather than starting one.
std::vector<std::string> text_lines(std::string_view text);

// The "document.preferences" parameters the fields give, with the limits and omissions of each;
// the numbers of a prefilled dialog only where the user changed them, the pasteboard side left
// as shown taken from `current` (the settings as the engine gives them).
json::Value document_preference_args(const Dialog& dialog, const json::Value& current);
json::Value document_preference_args(const Dialog& dialog);  // with no settings

Confirmed confirm_preferences(BrivaneApp& app, const Dialog& dialog);

}  // namespace brivane::ui::dialogs
