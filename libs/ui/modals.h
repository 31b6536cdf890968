#pragma once
// The app's modal layer: the dialog window, and the About window above any open dialog. The
// layer lives in the toolkit's per-id memory; each module that draws a modal asks for it and
// finds it in step with the interface state.

namespace brivane::ui {
class BrivaneApp;
}
namespace brivane::ui::kit {
class ModalLayer;
}

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brivane::ui {

// Ids of the modals in the layer.
inline constexpr const char* DIALOG_MODAL = "dialog";
inline constexpr const char* ABOUT_MODAL = "about";

// The layer with "dialog" open while a dialog is, and "about" above it while the About window
// is; whatever else it held is left as it was.
kit::ModalLayer& modals(const BrivaneApp& app);

// A question over the whole window that waits for one of its buttons: `text` (shown as it is,
// logged under `key`), then the buttons in order (English labels), the last one the default,
// taken by Enter; Escape takes `escape`. The index of the button chosen this frame, if any.
std::optional<std::size_t> question_modal(std::string_view id, std::string_view key, const std::string& text,
                                          std::span<const std::string_view> buttons, std::size_t escape);

}  // namespace brivane::ui
