// The shell's settings files as it reads them at start-up, prefs.json and ui.json: the bytes
// either read as a whole record or are refused with a message; what reads writes its text, and
// that text reads back equal; ui.json's shortcut overrides are read as key chords. Every input goes
// to both readers.

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/prefs.h"
#include "fuzz/check.h"
#include "ui/menus/shortcuts.h"
#include "ui/ui_state.h"

namespace fuzz_prefs {

using brivane::fuzz::check;
using brivane::engine::Prefs;
using brivane::ui::UiState;

namespace {

void prefs_json(std::string_view text) {
    const auto prefs = Prefs::from_bytes(text);
    if (!prefs) {
        check(!prefs.error().message().empty(), "an error without a message");
        return;
    }
    const std::string written = prefs->to_pretty_text();
    const auto again = Prefs::from_bytes(written);
    check(again.has_value(), "written preferences do not read back", written);
    check(*again == *prefs, "written preferences read back different", written);
    const auto from_value = Prefs::from_value(prefs->to_value());
    check(from_value && *from_value == *prefs, "the value form reads back different", written);
}

void ui_json(std::string_view text) {
    const auto state = UiState::from_bytes(text);
    if (!state) {
        check(!state.error().message().empty(), "an error without a message");
        return;
    }
    const std::string written = state->to_text();
    const auto again = UiState::from_bytes(written);
    check(again.has_value(), "written interface state does not read back", written);
    check(*again == *state, "written interface state reads back different", written);
    // The user's shortcut overrides are read as key chords whenever the menus draw.
    for (const auto& [id, text] : state->shortcuts) (void)brivane::ui::menus::parse_shortcut(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    prefs_json(text);
    ui_json(text);
    return 0;
}

}  // namespace fuzz_prefs
