#include "ui/kit/log.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "ui/i18n.h"

namespace brivane::ui::kit {

json::Value WidgetRecord::to_value() const {
    const auto finite = [](float v) { return std::isfinite(v) ? json::Value(v) : json::Value(); };
    json::Value out{
        {"checked", checked},
        {"enabled", enabled},
        {"focused", focused},
        {"id", id},
        {"key", key},
        {"kind", kind},
        {"rect", json::Value::array({finite(rect.x0), finite(rect.y0), finite(rect.width()), finite(rect.height())})},
        {"text", text},
    };
    if (asIs) out["asIs"] = true;
    return out;
}

void WidgetLog::end_frame() {
    last_ = std::move(current_);
    current_.clear();
}

const WidgetRecord* WidgetLog::find(std::string_view key) const {
    for (const WidgetRecord& r : last_)
        if (r.key == key) return &r;
    return nullptr;
}

json::Value WidgetLog::to_value() const {
    json::Value out = json::Value::array();
    for (const WidgetRecord& r : last_) out.push_back(r.to_value());
    return out;
}

namespace {

WidgetLog*& active() {
    static WidgetLog* log = nullptr;
    return log;
}

}  // namespace

WidgetLog* active_log() { return active(); }
void set_active_log(WidgetLog* log) { active() = log; }

void log_item(std::string_view kind, std::string_view key, std::string_view text, bool enabled, bool checked) {
    WidgetLog* log = active();
    if (!log) return;
    // A window the toolkit lays out without showing (its first frame, while it finds its size and
    // place) shows nothing to click: its items are logged from the frame that shows them, where
    // they are.
    if (const ImGuiWindow* window = ImGui::GetCurrentWindowRead(); window && window->Hidden) return;
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    log->record({ImGui::GetItemID(),
                 std::string(kind),
                 std::string(key),
                 std::string(text),
                 {a.x, a.y, b.x, b.y},
                 enabled,
                 checked,
                 ImGui::IsItemFocused(),
                 translate::shown_as_is(text)});
}

void log_data(std::string_view kind, std::string_view key, std::string_view text, bool enabled, bool checked) {
    const translate::AsIs as_is;
    log_item(kind, key, text, enabled, checked);
}

}  // namespace brivane::ui::kit
