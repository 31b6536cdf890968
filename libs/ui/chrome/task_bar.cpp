/*
 * Draws a floating strip of controls for the current selection, rebuilt in every frame through
 * Dear ImGui. The entry point decides whether the strip appears, places it by the width its window
 * had in the previous frame, and passes the layout cursor to the text or the object controls.
 * These start at the cursor and leave it after their last control, where the More button follows.
 * A control that edits the document sends a named command with JSON arguments to BrivaneApp::run,
 * and the next frame reads the outcome back from the session.
 */
#include "ui/chrome/task_bar.h"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/session.h"
#include "ui/app.h"
#include "ui/chrome/dock.h"
#include "ui/chrome/draw.h"
#include "ui/dialogs/objects.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/widgets.h"
#include "ui/panels/font_menu.h"
#include "ui/panels/properties/sel_info.h"
#include "ui/panels/properties/stroke.h"
#include "ui/panels/swatch_picker.h"
#include "ui/panels/text_attrs.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::taskbar {

namespace task_bar_parts {

// Begin opens the window under this name and FindWindowByName finds it again to read its last
// width. It must not start with "##pane" or "##central", or over_interface would take the bar for
// canvas and a press on its buttons would hide it.
constexpr const char* WINDOW = "task_bar";
constexpr float SPACING = 6;
constexpr kit::Rgba HOLE{20, 20, 20, 255};

// A borrowed pointer: the session's state holds the document. Null when no document is active or
// the state holds none.
const doc::Document* document(const BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    return state ? state->doc.get() : nullptr;
}

// Whether the pointer is over one of the interface's own windows rather than a canvas pane.
bool over_interface() {
    const ImGuiWindow* hovered = GImGui->HoveredWindow;
    if (!hovered) return false;
    const std::string_view root = hovered->RootWindow ? hovered->RootWindow->Name : hovered->Name;
    return !(root.starts_with("##pane") || root.starts_with("##central"));
}

void separator() {
    const kit::Response r = chrome::draw::slot("##tb_sep", 1, 24, false);
    kit::DrawListPainter painter;
    const float cx = r.rect.centre().x;
    painter.line({cx, r.rect.y0}, {cx, r.rect.y1}, 1, theme::current().separator);
}

void chevron(kit::Painter& painter, kit::Vec2 c, kit::Rgba colour) {
    painter.line({c.x - 4, c.y - 2}, {c.x, c.y + 2}, 1, colour);
    painter.line({c.x, c.y + 2}, {c.x + 4, c.y - 2}, 1, colour);
}

// The swatch list of a chip; `command` runs with {key: name} or {"attrs": {key: name}}.
void chip_menu(BrivaneApp& app, const kit::Response& chip, std::string_view current, const char* command,
               const char* key, bool attrs) {
    const doc::Document* d = document(app);
    if (!d) return;
    panels::properties::swatch_menu(chip, *d, current, [&app, command, key, attrs](std::string name) {
        // Text commands take the pair nested, object commands take it flat: choosing "[Black]"
        // gives {"attrs": {"fill": "[Black]"}} for text and {"swatch": "[Black]"} for an object.
        // The callback keeps `command` and `key` as bare pointers, so callers pass string
        // literals.
        json::Value one{{key, name}};
        (void)app.run(command, attrs ? json::Value{{"attrs", std::move(one)}} : std::move(one));
    });
}

// Only the label goes into the pattern: "Fill" gives "Fill: {}", the doubled braces leaving fmt as
// one pair. The swatch name is passed separately, so braces in a name do not end up in the
// pattern.
std::string chip_tooltip(const BrivaneApp& app, const char* what, std::string_view name) {
    return i18n::fill(app.ui_state.language, fmt::format("{}: {{}}", what), name);
}

// Fit Text's modes, each with the menu's label and what the status says once it is set.
struct FitMode {
    const char* english;
    const char* value;
    const char* said;
};
// The order matters: the main half of the Fit Text button uses entry 1, "Height Only", by its
// index, so a new mode must not be put before it.
constexpr FitMode FIT_MODES[] = {
    {"Off", "off", "Fit Text is off: the frame keeps its size"},
    {"Height Only", "heightOnly", "The frame's height follows its text"},
    {"Width Only", "widthOnly", "The frame's width follows its text"},
    {"Height and Width", "heightAndWidth", "The frame's height and width follow its text"},
};

// Sets the selected frame's Fit Text mode about the reference point the Properties panel shows,
// and says what it did, or that the text still does not fit; a refusal is shown by `run`.
void fit_text(BrivaneApp& app, const FitMode& mode) {
    const std::uint8_t ref = app.ui_state.refPoint <= 8 ? app.ui_state.refPoint : 0;
    const auto done = app.run("object.textFrameOptions", {{"autoSize", mode.value}, {"autoSizeRef", ref}});
    if (!done) return;
    // value() throws on JSON that is not an object, hence the type check first. An answer without
    // "overset" counts as text that fits.
    if (done->is_object() && done->value("overset", false)) app.status("The frame still cannot hold all its text");
    else app.status(mode.said);
}

// A split button: the main part sets one mode at once, the segment at the right opens the list of
// modes. Both are hit areas at fixed rectangles, so the cursor is put back afterwards and a Dummy
// of the whole size claims the space in the layout.
void fit_text_button(BrivaneApp& app) {
    const theme::Tokens t = theme::current();
    const std::string label = kit::shown_text("Fit Text");
    const kit::GalleyRef g = chrome::draw::text("Fit Text", false, 11, t.text);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The 52 points beside the text are 26 before it for the icon, 8 after it and 18 for the
    // segment. A label 40 wide gives a button 92 wide, of which the main part takes 74.
    const kit::Rect whole{at.x, at.y, at.x + chrome::draw::width(g) + 52, at.y + 21};
    const kit::Rect main{whole.x0, whole.y0, whole.x1 - 18, whole.y1};
    const kit::Rect segment{whole.x1 - 18, whole.y0, whole.x1, whole.y1};
    // Every PushID has its PopID before the popup code below. ImGui derives a popup's ID from the
    // ID stack, so OpenPopup and begin_popup must run at the same depth or the list would not
    // open.
    ImGui::PushID("split");
    ImGui::PushID(label.c_str());
    const kit::Response rm = chrome::draw::hit("main", main);
    chrome::draw::log("button", "Fit Text");
    chrome::draw::tooltip(rm, "Fit frame height to text");
    ImGui::PopID();
    ImGui::PushID("splitseg");
    ImGui::PushID(label.c_str());
    const kit::Response rs = chrome::draw::hit("segment", segment);
    chrome::draw::log("button", "Fit Text menu", label);
    ImGui::PopID();
    ImGui::PopID();
    ImGui::PopID();
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy(ImVec2(whole.width(), whole.height()));
    kit::DrawListPainter painter;
    if (rm.hovered) painter.rect_fill(main, t.hover_bg);
    if (rs.hovered) painter.rect_fill(segment, t.hover_bg);
    icons::paint(painter, {whole.x0 + 5, whole.y0 + 2.5f, whole.x0 + 21, whole.y0 + 18.5f}, "fit-text", t.icon);
    chrome::draw::paint_left(painter, whole.x0 + 26, whole.centre().y, g);
    chevron(painter, {segment.centre().x, whole.centre().y}, t.icon);
    painter.rect_inside(whole, 1, t.border);
    painter.line({segment.x0 + 0.5f, whole.y0}, {segment.x0 + 0.5f, whole.y1}, 1, t.border);
    if (rm.clicked) fit_text(app, FIT_MODES[1]);
    if (rs.clicked) ImGui::OpenPopup("##fit_text_menu");
    ImGui::SetNextWindowPos(ImVec2(segment.x0, segment.y1));
    if (kit::begin_popup("##fit_text_menu")) {
        for (const FitMode& mode : FIT_MODES)
            if (kit::menu_item(mode.english)) {
                fit_text(app, mode);
                ImGui::CloseCurrentPopup();
            }
        kit::end_popup();
    }
}

// Shows display names but matches and sends the stored family name. `labels` stays parallel to
// `families`, so an index chosen in one is valid in the other.
void family_dropdown(BrivaneApp& app, const std::string& family) {
    const panels::FamilyList families = panels::font_menu(app);
    const bool english = app.session.prefs.showFontNamesInEnglish;
    std::vector<std::string> labels;
    std::optional<std::size_t> current;
    for (std::size_t i = 0; i < families->size(); ++i) {
        labels.push_back(panels::display_name((*families)[i], english));
        if (!current && (*families)[i].family == family) current = i;
    }
    // The closed box shows a placeholder for an empty family, the display name for a listed one,
    // and otherwise the raw name, so a family missing from the list can still be read.
    const std::string closed = family.empty() ? "\xE2\x80\x94" : current ? labels[*current] : family;
    ImGui::PushID("tb_family");
    const std::optional<std::size_t> chosen = widgets::dropdown_list(closed, labels, current, 150);
    ImGui::PopID();
    if (!chosen || *chosen >= families->size()) return;
    // The family alone: each run keeps its style where the family has it (the engine's rule).
    (void)app.run("type.char", {{"attrs", {{"fontFamily", (*families)[*chosen].family}}}});
}

// The alignment menu uses the first field as a label; object_controls puts an icon name there and
// keeps its labels in a parallel array.
struct Entry {
    const char* english;
    const char* value;
};

// `align` picks both the icon and the marked entry. "rightJustified" and "centerJustified" have an
// icon but no entry here, so the menu then marks none.
void align_menu(BrivaneApp& app, std::string_view align) {
    const kit::Response r = widgets::icon_toggle_sized(align_icon(align), false, "Paragraph alignment", 23, 21);
    if (r.clicked) ImGui::OpenPopup("##align_menu");
    ImGui::SetNextWindowPos(ImVec2(r.rect.x0, r.rect.y1));
    if (kit::begin_popup("##align_menu")) {
        static constexpr Entry ENTRIES[] = {{"Align Left", "left"},
                                            {"Align Center", "center"},
                                            {"Align Right", "right"},
                                            {"Justify", "leftJustified"},
                                            {"Justify All", "fullyJustified"}};
        for (const Entry& e : ENTRIES)
            if (kit::menu_item(e.english, align == e.value)) {
                (void)app.run("type.para", {{"attrs", {{"align", e.value}}}});
                ImGui::CloseCurrentPopup();
            }
        kit::end_popup();
    }
}

}  // namespace task_bar_parts

// Centres the bar 14 points below the selection, then corrects it. On a canvas of 1000 by 800, a
// selection at x 100 to 300 and y 700 to 760 with a bar 420 wide gives x -10, which becomes 8. Its
// y of 774 would end at 810, past the limit of 792, so the bar goes above, to 650.
kit::Vec2 placement(kit::Rect s, kit::Rect c, float w) {
    const float left = c.x0 + 8;
    // std::clamp needs a lower bound that does not exceed the upper one. On a canvas narrower than
    // the bar and its margins the inner max makes both equal, which pins the bar to the left
    // margin.
    const float x = std::clamp((s.x0 + s.x1) / 2 - w / 2, left, std::max(c.x1 - w - 8, left));
    float y = s.y1 + 14;
    // A selection taller than the canvas leaves no room above either; the bar then sits at the top
    // margin, over the selection.
    if (y + HEIGHT > c.y1 - 8) y = std::max(s.y0 - HEIGHT - 14, c.y0 + 8);
    // Catches a place above the selection that is itself below the canvas: a selection starting at
    // y 2000 gives 1950, which on a canvas ending at 800 becomes 756.
    if (y + HEIGHT > c.y1 - 4) y = c.y1 - HEIGHT - 8;
    return {x, y};
}

bool meets(kit::Rect a, kit::Rect b) { return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1; }

// A text selection decides alone, so `sel` may be null. One selected text frame gets the text
// controls with `editing` false, which adds Fit Text; several frames get the object controls.
Choice choose(bool text_selection, const panels::SelInfo* sel) {
    if (text_selection) return {true, true};
    if (sel && sel->count == 1 && sel->is_text) return {true, false};
    return {false, false};
}

std::string_view align_icon(std::string_view align) {
    if (align == "right") return "palign-right";
    if (align == "center") return "palign-center";
    if (align == "leftJustified" || align == "rightJustified" || align == "centerJustified" || align == "fullyJustified")
        return "palign-justify-left";
    return "palign-left";
}

// Expects the cursor where the first control goes and leaves it after the last one, at the same
// height.
void text_controls(BrivaneApp& app, bool editing, const json::Value* attrs) {
    using namespace task_bar_parts;
    const theme::Tokens t = theme::current();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    chrome::draw::Row row{start.x, start.y, HEIGHT, SPACING};
    if (!editing) {
        row.item(21, [&] { fit_text_button(app); });
        row.item(24, separator);
    }
    if (attrs) {
        const std::string family(panels::attr_text(attrs, "chars", "fontFamily"));
        const std::string style(panels::attr_text(attrs, "chars", "fontStyle"));
        row.item(21, [&] { family_dropdown(app, family); });
        row.item(21, [&] { panels::font_style_picker(app, family, style, 90); });
        row.item(18, [&] {
            const kit::Response r = widgets::area("##font_size_icon", 18, 18, false);
            kit::DrawListPainter painter;
            icons::paint(painter, r.rect, "font-size", t.icon);
        });
        row.item(widgets::NumField::HEIGHT, [&] {
            widgets::NumField size;
            size.id = "tb_size";
            // Each level is tested before it is read, because looking up a missing key in a const
            // JSON value is an error in nlohmann's library, not an empty result. Without a numeric
            // size, `size.value` keeps the field's default.
            const json::Value* chars = attrs->is_object() && attrs->contains("chars") ? &(*attrs)["chars"] : nullptr;
            if (chars && chars->is_object() && chars->contains("size") && (*chars)["size"].is_number())
                size.value = (*chars)["size"].get<double>();
            size.presets = {6, 8, 9, 10, 11, 12, 14, 18, 24, 30, 36, 48, 60, 72};
            size.kind = widgets::NumKind::Plain(" pt", 2);
            size.min = 0.1;
            size.max = 1296;
            size.width = 70;
            if (const std::optional<double> v = widgets::NumField::show(size))
                (void)app.run("type.char", {{"attrs", {{"size", *v}}}});
        });
        row.item(24, separator);
        if (const doc::Document* d = document(app)) {
            const std::string_view fill_value = panels::attr_text(attrs, "chars", "fill");
            const std::string fill = fill_value.empty() ? std::string("[Black]") : std::string(fill_value);
            row.item(17, [&] {
                ImGui::PushID("tb_tfill");
                const kit::Response chip = widgets::swatch_chip(widgets::swatch_colors(*d, fill, 1.0f), 17);
                kit::log_item("chip", "tb_tfill", fill);
                chrome::draw::tooltip(chip, chip_tooltip(app, "Fill", fill));
                chip_menu(app, chip, fill, "type.char", "fill", true);
                ImGui::PopID();
            });
        }
        const std::string_view align = panels::attr_text(attrs, "para", "align");
        row.item(21, [&] { align_menu(app, align.empty() ? std::string_view("left") : align); });
        row.item(21, [&] {
            if (widgets::icon_toggle_sized("frame-options", false, "Text Frame Options", 23, 21).clicked)
                dialogs::open_text_frame_options(app);
        });
    }
    ImGui::SetCursorScreenPos(ImVec2(row.x, start.y));
}

// Without a summary or a document the cursor stays where it was, so the More button comes straight
// after the grip.
void object_controls(BrivaneApp& app, const panels::SelInfo* sel) {
    using namespace task_bar_parts;
    const doc::Document* d = document(app);
    if (!sel || !d) return;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    chrome::draw::Row row{start.x, start.y, HEIGHT, SPACING};
    if (sel->is_image) {
        static constexpr Entry FITS[] = {{"fit-fill", "fillProportionally"},
                                         {"fit-prop", "fitProportionally"},
                                         {"fit-frame", "fitFrameToContent"},
                                         {"fit-center", "centerContent"}};
        static constexpr const char* TIPS[] = {"Fill Frame Proportionally", "Fit Content Proportionally",
                                               "Fit Frame to Content", "Center Content"};
        for (std::size_t i = 0; i < std::size(FITS); ++i)
            row.item(21, [&] {
                if (widgets::icon_toggle_sized(FITS[i].english, false, TIPS[i], 23, 21).clicked)
                    (void)app.run("object.fit", {{"mode", FITS[i].value}});
            });
        row.item(24, separator);
    }
    // Draws one paint chip with its swatch list. `id` keeps the two chips apart, as both name
    // their area "chip", and is their key in the widget log. `stroke` selects the chip with a hole
    // and the command the list runs.
    const auto chip = [&](const char* id, const char* what, const std::string& name, bool stroke) {
        row.item(17, [&] {
            ImGui::PushID(id);
            const kit::Response r = widgets::area("chip", 17, 17);
            kit::log_item("chip", id, name);
            kit::DrawListPainter painter;
            const widgets::ChipPaint paint = widgets::swatch_colors(*d, name, 1.0f);
            if (stroke) widgets::paint_stroke_chip(painter, r.rect, paint.solid, HOLE);
            else widgets::paint_chip(painter, r.rect, paint);
            chrome::draw::tooltip(r, chip_tooltip(app, what, name));
            chip_menu(app, r, name, stroke ? "object.stroke" : "object.fill", "swatch", false);
            ImGui::PopID();
        });
    };
    chip("tb_fill", "Fill", sel->fill, false);
    chip("tb_stroke", "Stroke", sel->stroke, true);
    row.item(widgets::NumField::HEIGHT, [&] {
        widgets::NumField weight;
        weight.id = "tb_sw";
        weight.value = sel->stroke_weight;
        weight.presets = {0.25, 0.5, 1, 2, 3, 4, 6, 8, 10};
        weight.kind = widgets::NumKind::Plain(" pt", 3);
        weight.min = 0;
        weight.max = panels::properties::STROKE_WEIGHT_MAX;
        weight.width = 64;
        if (const std::optional<double> v = widgets::NumField::show(weight))
            (void)app.run("object.stroke", {{"weight", *v}});
    });
    row.item(24, separator);
    row.item(21, [&] {
        if (widgets::icon_toggle_sized("objalign-top", false, "Bring to Front", 23, 21).clicked)
            (void)app.run("object.bringToFront", json::Value::object());
    });
    row.item(21, [&] {
        if (widgets::icon_toggle_sized("objalign-bottom", false, "Send to Back", 23, 21).clicked)
            (void)app.run("object.sendToBack", json::Value::object());
    });
    if (sel->count > 1)
        row.item(20, [&] {
            if (widgets::outline_button("Group", 52).clicked) (void)app.run("object.group", json::Value::object());
        });
    ImGui::SetCursorScreenPos(ImVec2(row.x, start.y));
}

void more(BrivaneApp& app) {
    const theme::Tokens t = theme::current();
    const kit::Response r = widgets::area("##tb_more", 22, 21);
    chrome::draw::log("button", "More Options");
    kit::DrawListPainter painter;
    if (r.hovered) painter.rect_fill(r.rect, t.hover_bg, 2);
    const float cy = r.rect.centre().y;
    for (float dx : {4.0f, 11.0f, 18.0f}) painter.circle({r.rect.x0 + dx, cy}, 1.8f, t.icon, true);
    chrome::draw::tooltip(r, "More Options");
    if (r.clicked) ImGui::OpenPopup("##tb_more_menu");
    ImGui::SetNextWindowPos(ImVec2(r.rect.x0, r.rect.y1));
    if (kit::begin_popup("##tb_more_menu")) {
        if (kit::menu_item("Hide Bar")) {
            // The flag is read at the start of `show`, so the bar is still finished in this frame
            // and gone from the next.
            app.ui_state.taskBar = false;
            ImGui::CloseCurrentPopup();
        }
        if (kit::menu_item("Properties Panel")) {
            (void)app.run("window.panel", {{"panel", "properties"}});
            ImGui::CloseCurrentPopup();
        }
        kit::end_popup();
    }
}

// Cuts the canvas only on a real overlap; a panel that just touches its edge changes nothing. A
// canvas from x 0 to 1000 under a panel at 700 to 1000 ends at 700. When the panel starts left of
// the canvas, the max gives a width of zero instead of a negative one.
kit::Rect beside(kit::Rect canvas, kit::Rect cover) {
    const bool covers = cover.y0 < canvas.y1 && cover.y1 > canvas.y0 && cover.x0 < canvas.x1 && cover.x1 > canvas.x0;
    if (!covers) return canvas;
    canvas.x1 = std::max(canvas.x0, std::min(canvas.x1, cover.x0));
    return canvas;
}

// The early returns come before any style is pushed or window begun, so they have nothing to undo.
// Past Begin, the code must reach End and the last PopStyleVar.
void show(BrivaneApp& app, kit::Rect selection, kit::Rect canvas) {
    using namespace task_bar_parts;
    if (!app.ui_state.taskBar) return;
    const ImGuiIO& io = ImGui::GetIO();
    const bool held = io.MouseDown[0] || io.MouseDown[1] || io.MouseDown[2];
    if (held && !over_interface()) return;
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->doc) return;
    const bool text_selection = state->selection.text.has_value();
    if (!text_selection && state->selection.items.empty()) return;
    // Its controls' edits that succeed in silence are told, as a panel's are.
    const Telling telling(app);
    if (kit::WidgetLog* log = kit::active_log())
        log->record({.id = 0, .kind = "area", .key = "selection_box", .text = {}, .rect = selection});

    // The window sizes itself to its contents, so this frame's width is not known yet. When the
    // controls change, the bar is therefore centred by the new width one frame later.
    const ImGuiWindow* last = ImGui::FindWindowByName(WINDOW);
    const float width = last && last->SizeFull.x > 0 ? last->SizeFull.x : FIRST_WIDTH;
    const ImVec2 display = io.DisplaySize;
    if (const std::optional<kit::Rect> flyout = dock::flyout_rect(app.ui_state, {display.x, display.y}))
        canvas = beside(canvas, *flyout);
    const kit::Vec2 at = placement(selection, canvas, width);
    const theme::Tokens t = theme::current();
    ImGui::SetNextWindowPos(ImVec2(at.x, at.y));
    // ItemSpacing is pushed first because it must outlast the others: the three after it are
    // popped once Begin has used them, the spacing only after End. PopStyleVar removes the latest
    // pushes, so this order matters.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(SPACING, 4));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, HEIGHT));
    // The bar fits itself to its contents, takes no focus when it appears, stays out of keyboard
    // navigation and stores no position in ImGui's settings. Its background is painted by hand
    // below.
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                       ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                       ImGuiWindowFlags_NoBackground;
    ImGui::Begin(WINDOW, nullptr, flags);
    // The bar's window has taken its padding, border and height: its tooltips and lists take the
    // theme's own.
    ImGui::PopStyleVar(3);
    // Above the canvas panes, but never above a menu or list open elsewhere.
    if (GImGui->OpenPopupStack.Size == 0) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    const kit::Rect frame{pos.x, pos.y, pos.x + size.x, pos.y + HEIGHT};
    {
        // The frame and its shadow, outside the window's own clip.
        ImGui::PushClipRect(ImVec2(frame.x0 - 16, frame.y0 - 16), ImVec2(frame.x1 + 16, frame.y1 + 16), false);
        kit::DrawListPainter painter;
        if (size.x > 1) {
            painter.shadow({frame.x0, frame.y0 + 2, frame.x1, frame.y1 + 2}, 8, {0, 0, 0, 80});
            painter.rect_fill(frame, t.panel_bg, 6);
            painter.rect_stroke(frame, 1, t.separator, 6);
        }
        ImGui::PopClipRect();
    }
    // The grip, the controls of the selection, the More button.
    ImGui::SetCursorScreenPos(ImVec2(frame.x0 + 4, frame.y0));
    ImGui::Dummy(ImVec2(1, HEIGHT));
    chrome::draw::Row row{frame.x0 + 4, frame.y0, HEIGHT, SPACING};
    row.item(20, [&] {
        const kit::Response grip = widgets::area("##grip", 12, 20, false);
        kit::DrawListPainter painter;
        icons::paint(painter, grip.rect, "grip", t.icon);
    });
    const std::optional<panels::SelInfo> sel = panels::sel_info(app);
    const Choice choice = choose(text_selection, sel ? &*sel : nullptr);
    // The cursor carries the position across the call: the chosen controls start from it and leave
    // their end in it, which is read back into row.x afterwards.
    ImGui::SetCursorScreenPos(ImVec2(row.x, frame.y0));
    if (choice.text) {
        // The shared pointer is held for the whole call, as text_controls works on the bare
        // pointer while its controls may run commands that change the text.
        const std::shared_ptr<const json::Value> attrs = panels::text_attrs(app.session);
        text_controls(app, choice.editing, attrs && attrs->is_object() ? attrs.get() : nullptr);
    } else {
        object_controls(app, sel ? &*sel : nullptr);
    }
    row.x = ImGui::GetCursorScreenPos().x;
    row.item(21, [&] { more(app); });
    // Steps back by one gap and ends with an empty margin of 8 points. This last item also counts
    // towards the window's width, which the next frame uses for placement.
    ImGui::SetCursorScreenPos(ImVec2(row.x - SPACING, frame.y0));
    ImGui::Dummy(ImVec2(8, HEIGHT));
    if (kit::WidgetLog* log = kit::active_log())
        log->record({.id = 0, .kind = "area", .key = "task_bar", .text = {}, .rect = frame});
    ImGui::End();
    ImGui::PopStyleVar();
}

}  // namespace brivane::ui::taskbar
