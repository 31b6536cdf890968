#include "ui/kit/frame.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

#include "json/log.h"
#include "ui/kit/text.h"

namespace brivane::ui::kit {

namespace {

constexpr const char* LOGGER = "brivane_ui::kit";

// Runs one step of the app; an exception is logged once and reported as false.
template <class F>
bool guarded(const char* step, F&& f) {
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        json::module_logger(LOGGER)->error("{}: {}", step, e.what());
    } catch (...) {
        json::module_logger(LOGGER)->error("{}: unknown exception", step);
    }
    return false;
}

// Whether the toolkit laid out a popup, a tooltip or a window this frame without showing it, to
// measure it (the frame that opens a menu): it shows it in the next frame, which must come
// without waiting for input. Child regions scrolled out of view are hidden too; they wait.
bool measured_unseen() {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g) return false;
    for (const ImGuiWindow* w : g->Windows) {
        const bool own = (w->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)) != 0 ||
                         (w->Flags & ImGuiWindowFlags_ChildWindow) == 0;
        if (w->Active && w->Hidden && own) return true;
    }
    return false;
}

std::optional<double>& repaint_request() {
    static std::optional<double> ms;
    return ms;
}

std::uint64_t& noted_shown() {
    static std::uint64_t value = 0;
    return value;
}

std::uint64_t mixed(std::uint64_t h, std::uint64_t v) {
    // FNV-1a over the value's bytes: enough to tell one frame's sizes from the last's.
    for (int i = 0; i < 8; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ULL;
    return h;
}

// The shown windows' content and outer sizes, the widths of the tables laid out, the control
// held, and what the interface noted: a window whose content grew this frame (a flyout's rows
// after a click, a grid's columns fitting their texts) is laid out at its new size only in the
// next one, so a change here asks for that frame at once.
std::uint64_t shown_signature() {
    std::uint64_t h = mixed(14695981039346656037ULL, noted_shown());
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g) return h;
    // A table's columns take their content's width a frame after it is drawn: a dialog section's
    // grid settles over two or three frames while its window keeps its size.
    const auto points = [](float v) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(std::lround(v))); };
    for (int n = 0; n < g->Tables.GetMapSize(); ++n) {
        const ImGuiTable* table = g->Tables.TryGetMapData(n);
        if (!table || table->LastFrameActive != g->FrameCount) continue;
        h = mixed(h, table->ID);
        for (int c = 0; c < table->ColumnsCount; ++c) {
            h = mixed(h, points(table->Columns[c].WidthGiven));
            h = mixed(h, points(table->Columns[c].WidthAuto));
        }
    }
    // A press or a release of a control (a tick, a section chosen) changes what the next frame
    // lays out, in windows whose sizes may stay as they were.
    h = mixed(h, g->ActiveId);
    // Summed, so that the order ImGui keeps its windows in (which the end of a frame sorts) does
    // not count: only what each shows.
    std::uint64_t windows = 0;
    for (const ImGuiWindow* w : g->Windows) {
        if (!w->Active || w->Hidden) continue;
        std::uint64_t one = mixed(14695981039346656037ULL, w->ID);
        for (const float v : {w->ContentSize.x, w->ContentSize.y, w->Size.x, w->Size.y})
            one = mixed(one, static_cast<std::uint64_t>(static_cast<std::int64_t>(std::lround(v))));
        windows += one;
    }
    return mixed(h, windows);
}

}  // namespace

void note_shown(std::uint64_t value) { noted_shown() = mixed(noted_shown(), value); }

bool layout_settling() {
    // Compared with what the last ask saw, at the same point of its frame: the end of a frame
    // (ImGui's own last window, the sorting of its windows) must not count as a change.
    static std::uint64_t last = 0;
    const std::uint64_t shown = shown_signature();
    const bool settling = measured_unseen() || shown != last;
    last = shown;
    return settling;
}

void request_repaint_after(double ms) {
    if (!std::isfinite(ms)) return;
    ms = std::max(0.0, ms);
    std::optional<double>& r = repaint_request();
    r = r ? std::min(*r, ms) : ms;
}

FrameLoop::FrameLoop(Platform& platform, App& app) : platform_(platform), app_(app) {}

void FrameLoop::frame(double time) {
    if (!guarded("frame input", [&] { app_.before_input(feed_.pending()); })) ++failures_;
    Frame f;
    f.time = time;
    const Surface surface = platform_.surface();
    float ppp = pixels_per_point(surface, zoom);
    input::Modifiers held;
    platform_.take_input(f.events, f.dropped, held, ppp);
    app_.raw_input_hook(f.events);
    f.captures = std::move(captures_);
    captures_.clear();
    f.window = size_in_points(surface, ppp);

    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(f.window[0]), static_cast<float>(f.window[1]));
    io.DisplayFramebufferScale = ImVec2(ppp, ppp);
    // The toolkit needs time to pass between frames, however close they come.
    const double dt = last_time_ ? time - *last_time_ : 1.0 / 60.0;
    io.DeltaTime = static_cast<float>(std::max(dt, 1e-4));
    last_time_ = time;
    const bool held_back = feed_.pending();
    feed_.apply(io, f.events, held);
    f.input_held = held_back || feed_.pending();

    f.zoom = zoom;
    if (!guarded("frame logic", [&] { app_.logic(f); })) ++failures_;
    // A new interface zoom lays this frame out at its size already.
    if (f.zoom != zoom && std::isfinite(f.zoom) && f.zoom > 0) {
        zoom = f.zoom;
        ppp = pixels_per_point(surface, zoom);
        f.window = size_in_points(surface, ppp);
        io.DisplaySize = ImVec2(static_cast<float>(f.window[0]), static_cast<float>(f.window[1]));
        io.DisplayFramebufferScale = ImVec2(ppp, ppp);
    }
    // Fonts the logic installed, a new scale and characters met last frame reach the atlas
    // now, before the toolkit's frame.
    text_context().begin_frame(ppp);

    platform_.new_frame();
    ImGui::NewFrame();
    repaint_request().reset();
    noted_shown() = 0;
    if (!guarded("frame interface", [&] { app_.ui(); })) {
        ++failures_;
        // Close what the interrupted layout left open, silently: the exception said enough.
        ImGui::ErrorCheckEndFrameRecover(nullptr);
    }
    if (const std::optional<double> ms = repaint_request())
        f.repaint_after_ms = f.repaint_after_ms ? std::min(*f.repaint_after_ms, *ms) : *ms;
    ImGui::Render();
    platform_.present(ImGui::GetDrawData(), f.capture_requests, captures_);
    if (f.resize) platform_.resize((*f.resize)[0], (*f.resize)[1], ppp);

    // A window measured unseen is drawn in the next frame, at once; a few such frames in a row
    // at most, so that a window kept hidden on purpose does not keep the loop awake.
    unseen_frames_ = measured_unseen() ? unseen_frames_ + 1 : 0;
    // Likewise one more frame after the windows' sizes or the spread in view changed, so that
    // what this frame laid out is what the screen shows without further input; a few in a row
    // at most, so that content that keeps changing size does not keep the loop awake.
    const std::uint64_t shown = shown_signature();
    changed_frames_ = shown != shown_ ? changed_frames_ + 1 : 0;
    shown_ = shown;
    repaint_ = f.repaint || feed_.pending() || !captures_.empty() || (unseen_frames_ > 0 && unseen_frames_ <= 4) ||
               (changed_frames_ > 0 && changed_frames_ <= 4);
    last_ = std::move(f);
}

void FrameLoop::run() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto now = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    while (!app_.done() && !platform_.close_requested()) {
        frame(now());
        if (app_.done() || platform_.close_requested()) break;
        if (repaint_) {
            platform_.wait(0);
            continue;
        }
        std::optional<double> timeout;
        if (auto at = app_.wake_at()) timeout = std::max(0.0, *at - now());
        if (last_.repaint_after_ms) {
            const double soon = *last_.repaint_after_ms / 1000.0;
            timeout = timeout ? std::min(*timeout, soon) : soon;
        }
        platform_.wait(timeout);
    }
}

}  // namespace brivane::ui::kit
