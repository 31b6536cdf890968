#pragma once
// OK in the Paragraph Style Options dialog: "style.paragraph.edit" with the attributes the user
// changed, then, when the Export Tagging section was shown, "style.exportTag" under the style's
// new name. A refused edit (a name another style has, a parent that would make a loop) sends
// nothing more and opens the dialog again with every field as the user left it.

#include <optional>

#include "json/nlohmann.h"
#include "ui/dialogs/confirm.h"

namespace brivane::ui::dialogs {

// The two commands' parameters the fields give; no export tag when "x.tag" is absent.
struct ParagraphStyleCommands {
    json::Value edit;
    std::optional<json::Value> export_tag;
};
ParagraphStyleCommands paragraph_style_commands(const Dialog& dialog);

Confirmed confirm_paragraph_style_options(BrivaneApp& app, const Dialog& dialog);

}  // namespace brivane::ui::dialogs
