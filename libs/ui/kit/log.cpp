/*
 * Collects what the interface laid out, one record per item, and hands it out once the frame is
 * over. The free functions read ImGui's last item and write to the one active log, or do nothing
 * when none is set. New records gather in current_, tooltip notes wait in tipped_, and end_frame
 * joins the two, works out what is covered and moves the result to last_, which find and to_value
 * read. log_cut and the short log_tooltip must run while the item they speak of is still ImGui's
 * last item.
 */
#include "ui/kit/log.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "ui/i18n.h"

namespace brivane::ui::kit {

json::Value WidgetRecord::to_value() const {
    const auto finite = [](float v) { return std::isfinite(v) ? json::Value(v) : json::Value(); };
    const auto box = [&](const Rect& r) {
        return json::Value::array({finite(r.x0), finite(r.y0), finite(r.width()), finite(r.height())});
    };
    json::Value out{
        {"checked", checked}, {"clip", box(clip)}, {"cut", cut},         {"enabled", enabled},
        {"focused", focused}, {"full", full},      {"id", id},           {"key", key},
        {"kind", kind},       {"rect", box(rect)}, {"scrolls", scrolls}, {"text", text},
    };
    if (asIs) out["asIs"] = true;
    if (tooltip) out["tooltip"] = true;
    if (inTooltip) out["inTooltip"] = true;
    if (covered) out["covered"] = true;
    return out;
}

namespace {

// Marks the records over whose centre a window shown in front of theirs lies (one that takes the
// pointer; tooltips pass it on).
void mark_covered(std::vector<WidgetRecord>& records) {
    if (!ImGui::GetCurrentContext()) return;
    const ImVector<ImGuiWindow*>& windows = GImGui->Windows;  // back to front
    const auto takes_pointer = [](const ImGuiWindow* w) {
        return w->Active && !w->Hidden && w->RootWindow == w &&
               !(w->Flags & (ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoMouseInputs));
    };
    for (WidgetRecord& r : records) {
        if (!r.window) continue;
        // A window missing from the list leaves own at windows.Size, so the loop below starts past
        // the end and the record stays uncovered.
        int own = windows.Size;
        for (int i = 0; i < windows.Size; ++i)
            if (windows[i] == r.window) own = i;
        const ImVec2 centre((r.rect.x0 + r.rect.x1) / 2, (r.rect.y0 + r.rect.y1) / 2);
        for (int i = own + 1; i < windows.Size && !r.covered; ++i)
            if (takes_pointer(windows[i]) && windows[i]->Rect().Contains(centre)) r.covered = true;
    }
}

}  // namespace

void WidgetLog::end_frame() {
    // Merging comes before mark_covered so that hover areas added here are tested too. A second
    // note for the same id and rectangle finds the record the first one added, so it adds no
    // duplicate.
    for (WidgetRecord& tipped : tipped_) {
        bool found = false;
        for (WidgetRecord& r : current_)
            if (r.id == tipped.id && r.rect == tipped.rect) r.tooltip = found = true;
        if (!found) current_.push_back(std::move(tipped));
    }
    tipped_.clear();
    mark_covered(current_);
    last_ = std::move(current_);
    current_.clear();
}

// The pointer goes into last_ and holds until the next end_frame.
const WidgetRecord* WidgetLog::find(std::string_view key) const {
    const WidgetRecord* covered = nullptr;
    for (const WidgetRecord& r : last_)
        if (r.key == key) {
            if (!r.covered) return &r;
            if (!covered) covered = &r;
        }
    return covered;
}

// Goes through record() so that clip, scrolling and window are taken now, while the item's window
// is current, then moves the result out of current_ into tipped_. The kind matters when end_frame
// finds no matching widget.
void WidgetLog::note_tooltip(std::uint32_t id, const Rect& rect) {
    WidgetRecord r;
    r.id = id;
    r.kind = "hoverArea";
    r.rect = rect;
    r.tooltip = true;
    record(std::move(r));
    tipped_.push_back(std::move(current_.back()));
    current_.pop_back();
}

namespace {

// Where the current window shows its items: its clip rectangle, and whether it (or a window it
// lies in) scrolls up and down.
void place_in_window(WidgetRecord& r) {
    if (!ImGui::GetCurrentContext()) return;
    const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
    if (!window) return;
    const ImRect c = window->ClipRect;
    r.clip = {c.Min.x, c.Min.y, c.Max.x, c.Max.y};
    r.inTooltip = window->RootWindow && (window->RootWindow->Flags & ImGuiWindowFlags_Tooltip);
    // Climbs from child window to parent and ends at the first window that is not a child, so an
    // item in a plain panel inside a scrolling one counts as scrolling.
    for (const ImGuiWindow* w = window; w; w = (w->Flags & ImGuiWindowFlags_ChildWindow) ? w->ParentWindow : nullptr)
        if (w->ScrollMax.y > 0 || (w->Flags & ImGuiWindowFlags_AlwaysVerticalScrollbar)) r.scrolls = true;
}

}  // namespace

void WidgetLog::record(WidgetRecord r) {
    if (r.clip == Rect{}) place_in_window(r);
    if (ImGui::GetCurrentContext())
        if (const ImGuiWindow* window = ImGui::GetCurrentWindowRead()) r.window = window->RootWindow;
    if (r.full.empty()) r.full = r.text;
    current_.push_back(std::move(r));
}

// Searches newest first and compares floats exactly, so the caller must pass the very rectangle
// that was recorded. The pointer is good until the next record() call, which may make current_
// grow.
WidgetRecord* WidgetLog::recorded(std::uint32_t id, const Rect& rect) {
    for (auto it = current_.rbegin(); it != current_.rend(); ++it)
        if (it->id == id && it->rect == rect) return &*it;
    return nullptr;
}

json::Value WidgetLog::to_value() const {
    json::Value out = json::Value::array();
    for (const WidgetRecord& r : last_) out.push_back(r.to_value());
    return out;
}

namespace {

// One pointer shared by the getter and the setter. The log is not owned, so it must be unset
// before it is destroyed.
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
    // The values follow WidgetRecord's field order up to asIs, so reordering its fields breaks
    // this. The clip stays empty, which makes record() fill it from the window.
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

void log_cut(std::string_view whole, std::string_view shown) {
    WidgetLog* log = active();
    if (!log) return;
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    if (WidgetRecord* r = log->recorded(ImGui::GetItemID(), {a.x, a.y, b.x, b.y})) {
        r->full = std::string(whole);
        r->cut = true;
        if (!shown.empty()) r->text = std::string(shown);
    }
}

void log_tooltip(std::uint32_t id, const Rect& rect) {
    if (WidgetLog* log = active()) log->note_tooltip(id, rect);
}

void log_tooltip() {
    if (!active()) return;
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    log_tooltip(ImGui::GetItemID(), {a.x, a.y, b.x, b.y});
}

void log_data(std::string_view kind, std::string_view key, std::string_view text, bool enabled, bool checked) {
    // Lives to the end of the function, so log_item asks shown_as_is while it is in place.
    const translate::AsIs as_is;
    log_item(kind, key, text, enabled, checked);
}

}  // namespace brivane::ui::kit
