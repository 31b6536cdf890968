#include "ui/kit/widgets.h"

#include <imgui.h>

#include <string>

#include "ui/kit/log.h"

namespace brivane::ui::kit {

Response button(std::string_view english) {
    const std::string shown(english);
    // "shown###key": the id follows the key, whatever text is shown.
    const std::string label = shown + "###" + std::string(english);
    ImGui::Button(label.c_str());
    Response r = response();
    log_item("button", english, shown);
    return r;
}

}  // namespace brivane::ui::kit
