#include "ui/modals.h"

#include "ui/app.h"
#include "ui/kit/layout.h"
#include "ui/kit/memory.h"

namespace brivane::ui {

kit::ModalLayer& modals(const BrivaneApp& app) {
    kit::ModalLayer& layer = kit::memory().get_or<kit::ModalLayer>(kit::text_key({"modal_layer"}), kit::ModalLayer{});
    const bool dialog = app.ui_state.open_dialog.has_value();
    const bool about = app.ui_state.about;
    if (!about) layer.close(ABOUT_MODAL);
    if (!dialog) layer.close(DIALOG_MODAL);
    if (dialog && !layer.is_open(DIALOG_MODAL)) {
        // Below the About window: it goes, and comes back on top.
        const bool was_about = layer.is_open(ABOUT_MODAL);
        layer.close(ABOUT_MODAL);
        layer.open(DIALOG_MODAL, false);
        if (was_about) layer.open(ABOUT_MODAL);
    }
    if (about && !layer.is_open(ABOUT_MODAL)) layer.open(ABOUT_MODAL);
    return layer;
}

}  // namespace brivane::ui
