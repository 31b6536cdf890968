#pragma once
// The Hyperlinks panel: a hyperlink from the selection to the URL or address typed, the
// document's hyperlinks with their destinations, a jump to a hyperlink's source, and deletion.
// The URL text is the panel's only state, one for the whole window ("https://" to start).

#include <string>
#include <string_view>

#include "json/value.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::interactive {

void hyperlinks(BrivaneApp& app);

// "hyperlink.create"'s parameters for the typed text: {"email"} after exactly "mailto:", else
// {"url"} as typed.
json::Value hyperlink_args(std::string_view typed);
// A destination as its tooltip says it: the URL, "mailto:{}", "Page {}" (1-based), else its JSON.
std::string destination_text(const json::Value& dest);

}  // namespace brivane::ui::panels::interactive
