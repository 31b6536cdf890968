#pragma once
// The Buttons and Forms panel: what the selected object does when released as a button of the
// exported PDF, and the form field it is. It shows the first selected object and sends every
// command without "ids", so each applies to the whole selection. Kept between frames, per
// object: the URL being typed ("button_url") and the form field's name, default and choices
// being typed ("form_edit").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace brivane::doc {
struct ButtonAction;
}

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::interactive {

void buttons(BrivaneApp& app);

// The action drop-down's entries, in order: the kind sent and the label.
struct ActionChoice {
    std::string_view kind;
    std::string_view label;
};
inline constexpr ActionChoice BUTTON_ACTIONS[] = {
    {"none", "Not a button"},          {"nextPage", "Go To Next Page"}, {"previousPage", "Go To Previous Page"},
    {"firstPage", "Go To First Page"}, {"lastPage", "Go To Last Page"}, {"page", "Go To Page"},
    {"url", "Go To URL"},
};
// The field-kind drop-down's entries, in order: the kind sent (empty: no form field) and the label.
inline constexpr ActionChoice FIELD_KINDS[] = {
    {"", "Not a form field"}, {"textField", "Text Field"}, {"checkBox", "Check Box"},
    {"comboBox", "Combo Box"}, {"listBox", "List Box"},    {"signature", "Signature Field"},
};

// A stored action as the panel shows it: its kind, page index and URL.
struct ButtonView {
    std::string_view kind = "none";
    std::uint64_t page = 0;
    std::string url;
    bool operator==(const ButtonView&) const = default;
};
ButtonView button_view(const std::optional<doc::ButtonAction>& action);
// "button.set"'s parameters for an entry chosen: the kind, the object's page and its URL
// ("https://" when it has none).
json::Value chosen_action_args(std::string_view kind, const ButtonView& view);
// The page index sent for the page value shown (1-based, a double from the drag value): held to
// 1 … `pages`, made whole through saturation; none when the value is not finite.
std::optional<std::uint64_t> page_index(double shown, std::uint64_t pages);
// The choices typed: split at every ",", each piece trimmed, empty pieces dropped.
std::vector<std::string> split_choices(std::string_view typed);

}  // namespace brivane::ui::panels::interactive
