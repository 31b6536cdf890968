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

namespace brivane::ui {

// Ids of the modals in the layer.
inline constexpr const char* DIALOG_MODAL = "dialog";
inline constexpr const char* ABOUT_MODAL = "about";

// The layer with "dialog" open while a dialog is, and "about" above it while the About window
// is; whatever else it held is left as it was.
kit::ModalLayer& modals(const BrivaneApp& app);

}  // namespace brivane::ui
