#pragma once
// The dialog window of an app with one open document, driven through frames: the dialog given
// is open from the first frame, its widgets are found by their English keys in the last frame's
// log (the last of a key: the dialog is drawn above the rest of the window), and every command
// the app's road received is at hand.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/tests/fixture.h"
#include "driver.h"
#include "ui/app.h"
#include "ui/dialogs/dialog.h"

namespace brivane::ui::testing {

struct DialogWindow {
    BrivaneApp app = with_document();
    FrameDriver driver{app};

    explicit DialogWindow(Dialog dialog) {
        // The Properties panel behind the dialog has fields of the same keys ("Letter", "width"):
        // the dock shows another tab, so that a key names the dialog's widget.
        app.ui_state.dockTab = "layers";
        app.ui_state.open_dialog = std::move(dialog);
        settle();
    }
    static BrivaneApp with_document() {
        BrivaneApp made{engine::Session()};
        made.ui_state.language = "";
        made.session.add_document(engine::DocState::new_(engine::testing::document()));
        return made;
    }
    // A scroll area takes the height its content had the frame before, and the dialog is
    // centred on its size: a few more frames, and the widgets stay where the log has them.
    void settle() {
        driver.settle();
        driver.step(3);
    }
    std::vector<std::string> ran() const {
        std::vector<std::string> ids;
        for (const auto& c : driver.sink.commands) ids.push_back(c.id);
        return ids;
    }
    const json::Value& last_args() const { return driver.sink.commands.back().args; }
    const Dialog& dialog() const { return *app.ui_state.open_dialog; }
    const kit::WidgetRecord* widget(std::string_view key) const {
        const kit::WidgetRecord* found = nullptr;
        for (const auto& r : driver.log().last())
            if (r.key == key) found = &r;
        return found;
    }
    bool has(std::string_view key) const { return widget(key) != nullptr; }
    bool click(std::string_view key) {
        const kit::WidgetRecord* r = widget(key);
        if (!r) return false;
        const kit::Vec2 c = r->rect.centre();
        driver.send({input::PointerMoved{c.x, c.y}, input::PointerButton{c.x, c.y, input::Button::Primary, true, {}},
                     input::PointerButton{c.x, c.y, input::Button::Primary, false, {}}});
        settle();
        return true;
    }
};

// A dialog holding exactly these fields (no defaults).
inline Dialog dialog_with(std::string id, const json::Value& fields) {
    Dialog d{std::move(id), {}};
    for (const auto& [k, v] : fields.items()) d.fields[k] = v;
    return d;
}

}  // namespace brivane::ui::testing
