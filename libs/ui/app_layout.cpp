// The frame layout of the app object: which regions are drawn, in which order, where.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "json/utf8.h"
#include "ui/app.h"
#include "ui/about.h"
#include "ui/dialogs/window.h"
#include "ui/i18n.h"
#include "ui/indesign.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/response.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/panels/font_menu.h"
#include "ui/panels/swatch_picker.h"
#include "ui/panels/text_attrs.h"
#include "ui/quendrel/start.h"
#include "ui/regions.h"
#include "ui/rtl.h"
#include "ui/story_editor.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui {

namespace app_layout {

constexpr const char* SECOND_WINDOW_ID = "brivane_second_window";
constexpr float SECOND_WINDOW_SIZE[2] = {960, 720};

float snap(float v) { return std::round(v * 32.0f) / 32.0f; }

// The toolkit's debug form of a rectangle.
std::string debug_rect(kit::Rect r) { return fmt::format("[{:.1f} {:.1f}] - [{:.1f} {:.1f}]", r.x0, r.y0, r.x1, r.y1); }

bool pressed_this_frame() {
    const ImGuiIO& io = ImGui::GetIO();
    for (int b = 0; b < 3; ++b)
        if (io.MouseClicked[b]) return true;
    return false;
}

bool pointer_in(kit::Rect r) {
    const ImVec2 p = ImGui::GetIO().MousePos;
    return r.contains({p.x, p.y});
}

// The pane-1 view of the active document starts as a copy of its pane-0 view, not fitted.
void ensure_pane1_view(BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    if (!state) return;
    const std::uint64_t one = view_key(state->uid, 1);
    if (app.views.contains(one)) return;
    View v;
    if (auto zero = app.views.find(view_key(state->uid, 0)); zero != app.views.end()) v = zero->second;
    v.fitted = false;
    app.views.emplace(one, v);
}

void canvas_in(BrivaneApp& app, const char* id, kit::Rect r) {
    kit::begin_area(id, r);
    canvas::show(app, r);
    kit::end_area();
}

void central(BrivaneApp& app, kit::Rect area, bool presentation, const theme::Tokens& tokens) {
    if (!app.session.active_state()) {
        quendrel::start_screen(app, area);
        return;
    }
    kit::EdgeAreas inside(area);
    if (!presentation) chrome::doc_tabs(app, inside);
    const kit::Rect avail = inside.central();
    if (app.split_view && !presentation) {
        const SplitPanes panes = split_panes(avail);
        kit::DrawListPainter painter;
        painter.rect_fill(panes.divider, tokens.bar_border);
        const kit::Rect rects[2] = {panes.pane0, panes.pane1};
        const char* ids[2] = {"##pane0", "##pane1"};
        for (std::uint8_t p = 0; p < 2; ++p) {
            app.switch_pane(p);
            if (p == 1) ensure_pane1_view(app);
            canvas_in(app, ids[p], rects[p]);
            if (pressed_this_frame() && pointer_in(rects[p])) app.requested_pane = p;
        }
        if (app.requested_pane != app.active_pane) app.switch_pane(app.requested_pane);
        return;
    }
    if (app.active_pane == 1) app.switch_pane(0);
    if (!app.second_window) app.requested_pane = 0;
    else if (pressed_this_frame() && pointer_in(avail)) app.requested_pane = 0;
    canvas_in(app, "##pane0", avail);
}

// Pane 1 in a window of its own, inside the main one (the toolkit has no second native window).
void draw_second_window(BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    const std::string title = fmt::format("{} \xE2\x80\x94 2###{}", state->title(), SECOND_WINDOW_ID);
    ImGui::SetNextWindowSize(ImVec2(SECOND_WINDOW_SIZE[0], SECOND_WINDOW_SIZE[1]), ImGuiCond_FirstUseEver);
    bool open = true;
    if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar)) {
        app.note("second window");
        app.switch_pane(1);
        ensure_pane1_view(app);
        if (pressed_this_frame() && ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows))
            app.requested_pane = 1;
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const ImVec2 size = ImGui::GetContentRegionAvail();
        canvas::show(app, {at.x, at.y, at.x + size.x, at.y + size.y});
    }
    ImGui::End();
    if (!open) {
        app.second_window = false;
        app.requested_pane = 0;
    }
}

// Controls for tests to find in the widget log and click, above the canvas and clear of the bars,
// the tools panel and the document tabs: each press of the test button counts in the status; the
// other shows a text of the translation table. Drawn before the rest of the frame, so that every
// window that keeps itself in front (the task bar, a flyout, a dialog, a menu) stays above them;
// an open menu or file dialog keeps them from rising at all, so that they never take its clicks.
void test_controls(BrivaneApp& app) {
    const bool front = !app.picking() && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    kit::begin_area("##test-controls", {60, 90, 360, 130}, front);
    // The test controls' own texts are no interface texts: shown as they are.
    {
        const kit::translate::AsIs test_text;
        if (kit::button(TEST_BUTTON).clicked)
            app.status(fmt::format("Test button pressed: {}", ++app.test_button_presses));
    }
    ImGui::SameLine();
    kit::button(TEST_TRANSLATED_BUTTON);
    kit::end_area();
    kit::begin_area("##test-rtl", {60, 140, 460, 180}, front);
    {
        const kit::translate::AsIs test_text;
        rtl::label(TEST_RTL_LABEL);
    }
    kit::end_area();
    kit::begin_area("##test-field", {60, 190, 460, 230}, front);
    kit::TextField::singleline(TEST_FIELD).width(360).show(app.test_field_text);
    kit::end_area();
    // A numeric field in points: what it sets is applied here, as a panel would run its command,
    // and shown in the status.
    kit::begin_area("##test-size", {60, 240, 460, 280}, front);
    widgets::NumField size;
    size.id = std::string(TEST_SIZE_FIELD);
    size.kind = widgets::NumKind::Measure(geom::Unit::points);
    size.value = app.test_size;
    size.width = 120;
    size.spinner = true;
    size.min = 0;
    size.max = 1000;
    if (const std::optional<double> v = widgets::NumField::show(size)) {
        app.test_size = *v;
        app.status(fmt::format("Test size set: {:.1f}", *v));
    }
    // No panel uses the pickers yet: a family picker and a text-fill swatch picker bound to the
    // text selection, as the Character panel will bind them.
    if (app.session.active_state()) {
        const std::shared_ptr<const json::Value> attrs = panels::text_attrs(app.session);
        ImGui::SameLine();
        panels::font_family_picker(app, panels::attr_text(attrs.get(), "chars", "fontFamily"), 150);
        ImGui::SameLine();
        const std::string_view fill = panels::attr_text(attrs.get(), "chars", "fill");
        panels::swatch_picker(app, "tfill", attrs ? std::optional<std::string>(fill) : std::nullopt,
                              [&app](std::string name) { (void)app.run("type.char", {{"attrs", {{"fill", name}}}}); });
    }
    kit::end_area();
}

}  // namespace app_layout

SplitPanes split_panes(kit::Rect area) {
    const kit::Rect r{app_layout::snap(area.x0), app_layout::snap(area.y0), app_layout::snap(area.x1), app_layout::snap(area.y1)};
    const float mid = (r.x0 + r.x1) / 2;
    return {{r.x0, r.y0, mid - 1, r.y1}, {mid - 1, r.y0, mid + 1, r.y1}, {mid + 1, r.y0, r.x1, r.y1}};
}

bool web_url(std::string_view url) {
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon + 1 == url.size()) return false;
    const std::string scheme = json::utf8::ascii_lower(url.substr(0, colon));
    if (scheme != "http" && scheme != "https") return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

void BrivaneApp::ui() {
    kit::reset_cursor();  // each frame's widgets ask for their cursor anew
    // 1. Text for the system clipboard, put there at the end of the frame.
    if (clipboard_out) {
        ImGui::SetClipboardText(clipboard_out->c_str());
        clipboard_out.reset();
    }
    // 2. The first frame draws nothing; its logic asked for the next one.
    if (!ui_ready) return;
    if (widget_log) {
        widget_log->begin_frame();
        kit::set_active_log(&*widget_log);
    }
    // Only this frame's fields speak of what they brought within range.
    (void)widgets::num::take_clamp_note();
    // 3. The layout's own time, and the web links queued before it.
    const auto started = std::chrono::steady_clock::now();
    const std::size_t queued_urls = ui_state.pendingUrls.size();
    // 4.
    const theme::Tokens tokens = theme::current();
    const bool presentation = ui_state.screenMode == ScreenMode::presentation;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    window_width = display.x;
    window_height = display.y;
    kit::EdgeAreas areas({0, 0, display.x, display.y});
    const bool debug = std::getenv("BRIVANE_DEBUG_LAYOUT") != nullptr;
    // 5.
    if (debug) std::fprintf(stderr, "root start %s\n", app_layout::debug_rect(areas.central()).c_str());
    // The test controls first, so that the windows that keep themselves in front stay above them.
    if (widget_log) app_layout::test_controls(*this);
    // 6. The bars, the tools panel and the dock.
    if (!presentation) {
        chrome::app_bar(*this, areas);
        if (debug) std::fprintf(stderr, "after app bar %s\n", app_layout::debug_rect(areas.central()).c_str());
        if (ui_state.controlBar && session.active_state() && ui_state.hiddenPanels == 0)
            chrome::control_bar(*this, areas);
        chrome::status_bar(*this, areas);
        if (debug) std::fprintf(stderr, "after status %s\n", app_layout::debug_rect(areas.central()).c_str());
        if (ui_state.hiddenPanels != 1) {
            toolbar::show(*this, areas);
            if (ui_state.hiddenPanels == 0) dock::show(*this, areas);
        }
    }
    // 7. The central area.
    const kit::Rect middle = areas.central();
    kit::begin_area("##central", middle);
    // The central area is the backdrop: the canvas panes, areas of their own, lie above it.
    ImGui::BringWindowToDisplayBack(ImGui::GetCurrentWindow());
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(middle.x0, middle.y0), ImVec2(middle.x1, middle.y1),
                                              kit::straight(tokens.canvas_bg));
    app_layout::central(*this, middle, presentation, tokens);
    kit::end_area();
    // 8. The second window.
    if (second_window && !presentation && session.active_state()) {
        app_layout::draw_second_window(*this);
        if (requested_pane != active_pane) switch_pane(requested_pane);
    }
    // 9. The overlays.
    dock::flyout(*this);
    dock::floating(*this);
    story_editor::show(*this);
    dialogs::show(*this);
    show_file_dialog();
    closing::show(*this);
    opening::show(*this);
    about::show(*this);
    indesign::show(*this);
    menus::palette(*this);
    quendrel::watch_links(*this);
    // A field that refused what was typed says why; one that brought it within range says so.
    std::optional<std::string> clamped = widgets::num::take_clamp_note();
    const bool took = widgets::num::take_took();
    if (auto why = widgets::num::take_refusal()) {
        status(std::move(*why));
        field_refusal_serial = status_serial;
        field_refusal_dialog.reset();
        if (ui_state.open_dialog) field_refusal_dialog = ui_state.open_dialog->id;
    } else if (clamped) {
        status(std::move(*clamped));
    } else if (field_refusal_serial == status_serial && status_serial != 0) {
        // The refusal still shown goes once a field took a value, or the dialog it was said in
        // closed: it no longer tells what the fields hold.
        const bool closed =
            field_refusal_dialog && (!ui_state.open_dialog || ui_state.open_dialog->id != *field_refusal_dialog);
        if (took || closed) {
            set_status({}, StatusKind::Note);
            field_refusal_serial = 0;
        }
    }
    // 10. Web links queued before this frame, each handed over once; those this frame's widgets
    // queued (a link of the About window) wait for the next one.
    const auto due = ui_state.pendingUrls.begin() +
                     static_cast<std::ptrdiff_t>(std::min(queued_urls, ui_state.pendingUrls.size()));
    std::vector<std::string> urls(ui_state.pendingUrls.begin(), due);
    ui_state.pendingUrls.erase(ui_state.pendingUrls.begin(), due);
    for (const std::string& url : urls) {
        if (web_url(url) && services.open_url) services.open_url(url);
        else note("url refused");
    }
    // One rule for every popup (a menu, its submenus at every level, a drop-down's list): it lies
    // above every window, the dock's flyouts and the bars that keep themselves in front each frame
    // included, and so takes the clicks meant for it. Raised in the order they opened, once the
    // frame's windows are all begun (and before the widget log reads the order), so that a
    // submenu stays above the menu it came from.
    for (ImGuiPopupData& popup : ImGui::GetCurrentContext()->OpenPopupStack)
        if (popup.Window) ImGui::BringWindowToDisplayFront(popup.Window);
    // 11. Whether this layout still settles, asked once a frame: widget lists and screenshots
    // wait for one that has settled.
    layout_settling = kit::layout_settling();
    frame_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (widget_log) {
        kit::set_active_log(nullptr);
        widget_log->end_frame();
        answer_widget_replies();
    }
}

}  // namespace brivane::ui
