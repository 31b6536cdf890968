/*
 * Draws the gradient controls for an item's fill and sends each edit as an "object.gradient"
 * command. Every frame gradient_panel reads the gradient from the document, applies the pointer's
 * input to it and draws the result, while the selected stop, a running drag and a colour still
 * being picked are carried between frames in kit::memory(). Ramp converts between pointer
 * positions and stop offsets, and stop_near, drag_to, dropped_stops and added_stop work out each
 * gesture without touching the document. All changes pass through run_gradient, which can refuse
 * them.
 */
#include "ui/panels/swatches/gradient.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "color/gradient.h"
#include "color/swatch.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/error.h"
#include "ui/app.h"
#include "ui/kit/log.h"
#include "ui/kit/memory.h"
#include "ui/kit/response.h"
#include "ui/kit/widgets.h"
#include "ui/panels/label.h"
#include "ui/panels/paint_selection.h"
#include "ui/panels/swatches/color.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::panels::swatches {

namespace swatches_gradient {

kit::MemoryKey sel_key() { return kit::text_key({"grad_sel"}); }
kit::MemoryKey drag_key() { return kit::text_key({"grad_drag"}); }
kit::MemoryKey pending_key() { return kit::text_key({"grad_stop_color"}); }

// A colour being chosen in the stop's picker: sent once the pointer lets go.
struct PendingColour {
    // The stop the colour was picked for; the panel discards the colour when another stop becomes
    // the selected one.
    std::size_t index = 0;
    std::array<float, 3> rgb{};
};

// JSON has no way to write NaN or infinity, so such a value is sent as null.
json::Value number(double v) { return std::isfinite(v) ? json::Value(v) : json::Value(nullptr); }

// Display bytes of a colour at an opacity, premultiplied as the painter takes them.
kit::Rgba display(const color::Color& c, float opacity) {
    const color::Vec3 rgb = c.to_rgb();
    // An opacity that is NaN counts as opaque. Each channel is then multiplied by the opacity:
    // white at 0.5 becomes 127 in all four bytes.
    const float a = std::clamp(opacity == opacity ? opacity : 1.0f, 0.0f, 1.0f);
    return {channel_byte(rgb[0] * a), channel_byte(rgb[1] * a), channel_byte(rgb[2] * a), channel_byte(a)};
}

std::string hex_of(const std::array<float, 3>& rgb) {
    const auto ch = [](float v) {
        // Rounds to the nearest byte, unlike channel_byte, which drops the fraction: 0.5 gives
        // 128, written as 80.
        const float x = std::round(std::clamp(v == v ? v : 0.0f, 0.0f, 1.0f) * 255.0f);
        return static_cast<int>(x);
    };
    return fmt::format("#{:02x}{:02x}{:02x}", ch(rgb[0]), ch(rgb[1]), ch(rgb[2]));
}

const color::Gradient* fill_gradient(const doc::Document& d, const doc::Item& item) {
    const color::Swatch* s = find_swatch(d, item.fill.swatch);
    // Null both for a name without a swatch and for a swatch that holds something other than a
    // gradient. The pointer leads into the document's own data.
    const auto* g = s ? s->value.get<color::SwatchValue::Gradient>() : nullptr;
    return g ? &g->gradient : nullptr;
}

std::string_view kind_label(color::GradientKind k) {
    switch (k) {
        case color::GradientKind::Linear: return "Linear";
        case color::GradientKind::Radial: return "Radial";
        case color::GradientKind::Freeform: return "Freeform";
    }
    return "Linear";
}

// The panel's every change: a gradient fills frames, so while the person's choice sends paint
// to text ("Formatting affects text", or text selected) it is refused in words, never put on the
// frame instead.
void run_gradient(BrivaneApp& app, json::Value args) {
    // Checked at the moment of sending, so every control of the panel obeys it without a test of
    // its own.
    if (paints_text(app)) {
        app.refuse(engine::said("A gradient fills a frame, not its text: choose Formatting affects container (J)"));
        return;
    }
    (void)app.run("object.gradient", std::move(args));
}

}  // namespace swatches_gradient

json::Value stops_json(std::span<const color::GradientStop> stops) {
    using swatches_gradient::number;
    // Fractions become percent, so an offset of 0.25 goes out as 25. The order of the stops is
    // kept, and callers rely on that when they use a stop's index to change an entry of this
    // array.
    json::Value out = json::Value::array();
    for (const color::GradientStop& s : stops)
        out.push_back({{"location", number(s.offset * 100.0)},
                       {"color", s.color.to_hex()},
                       {"opacity", number(s.opacity * 100.0)},
                       {"midpoint", number(s.midpoint * 100.0)}});
    return out;
}

float Ramp::offset_at(float x) const {
    const float w = bar_width();
    // Written as a negation so that a NaN width is caught along with zero and negative ones.
    if (!(w > 0)) return 0;
    // The bar sits 6 points inside the area on each side. With the area from 100 to 340 the bar
    // starts at 106 and is 228 wide, so a pointer at 220 gives 114/228, or 0.5.
    const float t = (x - bar_left()) / w;
    return t == t ? std::clamp(t, 0.0f, 1.0f) : 0.0f;
}

std::optional<std::size_t> stop_near(const Ramp& ramp, std::span<const color::GradientStop> stops, float x) {
    std::optional<std::size_t> best;
    // Starting at the radius makes it an exclusive limit: a stop exactly 7 away is not picked. The
    // strict comparison also keeps the earlier stop on a tie, so with stops at 100 and 110 a
    // pointer at 105 takes the first.
    float best_d = PICK_RADIUS;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const float d = std::abs(ramp.x_of(stops[i].offset) - x);
        if (d < best_d && (!best || d < best_d)) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

StopDrag drag_to(const Ramp& ramp, StopDrag drag, kit::Vec2 pointer, std::size_t stop_count) {
    drag.offset = ramp.offset_at(pointer.x);
    // Worked out afresh on every move, so bringing the pointer back up cancels the removal. For an
    // area ending at y 34 the pointer has to be below 50, and with two stops left it stays false.
    drag.remove = pointer.y > ramp.area.y1 + REMOVE_DISTANCE && stop_count > 2;
    return drag;
}

json::Value dropped_stops(std::span<const color::GradientStop> stops, const StopDrag& drag) {
    json::Value all = stops_json(stops);
    // The drag is kept between frames while the list comes from the document, so an index past the
    // end leaves the stops as they are.
    if (drag.index >= all.size()) return all;
    if (drag.remove) all.erase(all.begin() + static_cast<std::ptrdiff_t>(drag.index));
    else all[drag.index]["location"] = swatches_gradient::number(drag.offset * 100.0);
    return all;
}

std::pair<json::Value, std::size_t> added_stop(const color::Gradient& gradient, float t) {
    const auto [colour, opacity] = gradient.sample(t);
    json::Value all = stops_json(gradient.stops);
    // The sampled colour and opacity match what the ramp already shows at that point.
    all.push_back({{"location", swatches_gradient::number(t * 100.0)},
                   {"color", colour.to_hex()},
                   {"opacity", swatches_gradient::number(opacity * 100.0)},
                   {"midpoint", 50.0}});
    // Counts the stops at or before t, so a new stop lands after one with the same offset: with
    // stops at 0, 0.5 and 1, t 0.25 gives index 1 and t 0.5 gives index 2.
    const auto at = static_cast<std::size_t>(
        std::ranges::count_if(gradient.stops, [&](const color::GradientStop& s) { return s.offset <= t; }));
    return {std::move(all), at};
}

double fill_angle(const doc::Fill& fill) {
    if (fill.gradientVector) {
        const auto& [x0, y0, x1, y1] = *fill.gradientVector;
        // Page y grows downwards, so its difference is negated to make angles grow anticlockwise:
        // a vector from (0, 0) to (0, -10) gives 90. Results lie between -180 and 180.
        return std::atan2(-(y1 - y0), x1 - x0) * 180.0 / std::numbers::pi;
    }
    return fill.gradientAngle.value_or(0.0);
}

void gradient_panel(BrivaneApp& app, const doc::Item* item) {
    namespace g = swatches_gradient;
    const theme::Tokens t = theme::current();
    const doc::Document* document = active_document(app);
    if (!document) return;
    if (!item) {
        detail::text_label("Select an object to give its fill a gradient.", 11, t.text_dim);
        return;
    }
    const color::Gradient* found = g::fill_gradient(*document, *item);
    if (!found) {
        detail::text_label("The fill isn't a gradient.", 11, t.text_dim);
        // Sends the command with no settings, leaving the choice of gradient to it.
        if (widgets::outline_button("Apply Gradient", 120).clicked) swatches_gradient::run_gradient(app, json::Value::object());
        return;
    }
    // A copy, so the stops drawn and edited below stay the same for the rest of the frame even
    // after a command has changed the document.
    const color::Gradient gradient = *found;
    const std::vector<color::GradientStop>& stops = gradient.stops;
    kit::IdMemory& memory = kit::memory();

    // Type row.
    detail::text_label("Type:", 11, t.text);
    ImGui::SameLine();
    {
        const std::vector<std::string> kinds = {kit::shown_text("Linear"), kit::shown_text("Radial")};
        // Stays empty for a freeform gradient: the closed list shows its name, but neither of the
        // two entries is marked.
        std::optional<std::size_t> current;
        if (gradient.kind == color::GradientKind::Linear) current = 0;
        if (gradient.kind == color::GradientKind::Radial) current = 1;
        ImGui::PushID("grad_type");
        const auto chosen = widgets::dropdown_list(kit::shown_text(g::kind_label(gradient.kind)), kinds, current, 100);
        ImGui::PopID();
        if (chosen) swatches_gradient::run_gradient(app, {{"kind", *chosen == 0 ? "linear" : "radial"}});
    }
    ImGui::SameLine();
    const kit::Response reverse = widgets::outline_button("Reverse", 70);
    kit::tooltip(reverse, kit::shown_text("Reverse the gradient"));
    if (reverse.clicked) swatches_gradient::run_gradient(app, {{"reverse", true}});

    std::size_t selected = memory.get_or<std::size_t>(g::sel_key(), 0);
    // The stored index may come from another item or a longer list, so it is limited to the last
    // stop: a stored 4 with three stops becomes 2. With no stops it is 0, which the size checks
    // below turn away.
    selected = stops.empty() ? 0 : std::min(selected, stops.size() - 1);

    // Location and angle.
    detail::text_label("Location:", 11, t.text);
    ImGui::SameLine();
    {
        widgets::NumField loc;
        loc.id = "grad_loc";
        if (selected < stops.size()) loc.value = stops[selected].offset * 100.0;
        loc.kind = widgets::NumKind::Plain(" %", 1);
        loc.width = 54;
        if (const auto v = widgets::NumField::show(loc); v && selected < stops.size()) {
            json::Value all = stops_json(stops);
            // A typed location outside the bar is pulled to its nearest end: 130 is sent as 100.
            all[selected]["location"] = std::clamp(*v, 0.0, 100.0);
            swatches_gradient::run_gradient(app, {{"stops", std::move(all)}});
        }
    }
    // A radial gradient gets no angle field; linear and freeform ones do.
    if (gradient.kind != color::GradientKind::Radial) {
        ImGui::SameLine();
        detail::text_label("Angle:", 11, t.text);
        ImGui::SameLine();
        widgets::NumField angle;
        angle.id = "grad_angle";
        angle.value = fill_angle(item->fill);
        angle.kind = widgets::NumKind::Plain("°", 1);
        angle.width = 54;
        if (const auto v = widgets::NumField::show(angle)) swatches_gradient::run_gradient(app, {{"angle", *v}});
    }
    ImGui::Dummy(ImVec2(1, 4));

    // The ramp.
    const float width = std::min(240.0f, std::max(13.0f, ImGui::GetContentRegionAvail().x));
    const kit::Response r = widgets::area("grad_ramp", width, 34);
    kit::log_item("gradientRamp", "grad_ramp", "");
    const Ramp ramp{r.rect};
    kit::DrawListPainter p;
    const float bl = ramp.bar_left(), bw = ramp.bar_width(), top = r.rect.y0, bb = ramp.bar_bottom();
    for (int k = 0; k < 64; ++k) {
        // Each of the 64 slices takes the colour at its middle and overlaps the next by half a
        // point, which hides the seams.
        const auto [c, a] = gradient.sample((k + 0.5f) / 64);
        p.rect_fill({bl + (k / 64.0f) * bw, top, bl + ((k + 1) / 64.0f) * bw + 0.5f, bb}, g::display(c, a));
    }
    p.rect_stroke({bl, top, bl + bw, bb}, 1, t.border);

    std::optional<StopDrag> drag;
    // Worked on as a copy for this frame; the end of the pointer handling stores it again or
    // removes it.
    if (const StopDrag* kept = memory.get<StopDrag>(g::drag_key())) drag = *kept;
    const ImGuiIO& io = ImGui::GetIO();
    const kit::Vec2 pointer{io.MousePos.x, io.MousePos.y};
    if (r.drag_started) {
        // The stop under the press, not under the pointer once it passed the drag threshold.
        if (const auto near = stop_near(ramp, stops, io.MouseClickedPos[0].x)) {
            selected = *near;
            drag = StopDrag{*near, stops[*near].offset, false};
        }
    }
    // A press away from every stop starts no drag, so moving the pointer then changes nothing.
    // Start, move and release are handled in this order so that each step sees the drag the one
    // before it left.
    if (r.dragged && drag) drag = drag_to(ramp, *drag, pointer, stops.size());
    if (r.drag_stopped) {
        if (drag) {
            // The removed stop's index would now name another stop or none, so the selection goes
            // back to the first.
            if (drag->remove) selected = 0;
            swatches_gradient::run_gradient(app, {{"stops", dropped_stops(stops, *drag)}});
        }
        drag.reset();
    }
    if (r.clicked) {
        // An existing stop wins over adding one, so a click within its radius selects it. A click
        // on the bar itself, away from the stops, does nothing.
        if (const auto near = stop_near(ramp, stops, pointer.x)) {
            selected = *near;
        } else if (pointer.y > bb) {
            auto [all, at] = added_stop(gradient, ramp.offset_at(pointer.x));
            // The index is the one the stop will have after sorting, not its place at the end of
            // the sent array. The list drawn in this frame does not contain the stop yet.
            selected = at;
            swatches_gradient::run_gradient(app, {{"stops", std::move(all)}});
        }
    }
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const bool dragged = drag && drag->index == i;
        // A stop that a release would remove is not drawn, which shows the outcome before the
        // pointer lets go.
        if (dragged && drag->remove) continue;
        const float x = ramp.x_of(dragged ? drag->offset : stops[i].offset), y0 = bb + 2;
        const kit::Vec2 marker[] = {{x, y0}, {x + 6, y0 + 7}, {x + 6, y0 + 13}, {x - 6, y0 + 13}, {x - 6, y0 + 7}};
        // The marker shows the stop's colour at full opacity, so a transparent stop can still be
        // seen and picked.
        p.convex_fill(marker, g::display(stops[i].color, 1));
        const bool sel = i == selected;
        p.polyline(marker, true, sel ? 2.0f : 1.0f, sel ? t.accent : t.text_dim);
    }
    memory.set(g::sel_key(), selected);
    // Once a drag has ended its entry must go, or the next frame would read it back and draw the
    // stop at the old drag position.
    if (drag) memory.set(g::drag_key(), *drag);
    else memory.remove(g::drag_key());

    // The selected stop's colour: the picker's choice goes out once the pointer lets go, so a
    // drag in the picker makes one command, not one a frame.
    if (selected >= stops.size()) return;
    detail::text_label("Stop Color:", 11, t.text);
    ImGui::SameLine();
    const color::Vec3 rgb = stops[selected].color.to_rgb();
    const std::string button_id = "##grad_stop_color";
    const std::string popup_id = "grad_stop_picker";
    const std::string picker_id = "##grad_picker";
    g::PendingColour* pending = memory.get<g::PendingColour>(g::pending_key());
    // A colour picked for one stop must not be applied to another, so it is dropped when the
    // selection moves. The pointer is cleared too, as its entry no longer exists.
    if (pending && pending->index != selected) {
        memory.remove(g::pending_key());
        pending = nullptr;
    }
    // The document keeps the old colour until the pointer lets go, so the waiting one is shown in
    // its place; otherwise the picker would jump back on every frame of a drag.
    float shown[3] = {pending ? pending->rgb[0] : rgb[0], pending ? pending->rgb[1] : rgb[1],
                      pending ? pending->rgb[2] : rgb[2]};
    if (ImGui::ColorButton(button_id.c_str(), ImVec4(shown[0], shown[1], shown[2], 1.0f),
                           ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoAlpha, ImVec2(20, 20)))
        ImGui::OpenPopup(popup_id.c_str());
    kit::log_item("colorButton", "grad_stop_color", g::hex_of({shown[0], shown[1], shown[2]}));
    if (ImGui::BeginPopup(popup_id.c_str())) {
        if (ImGui::ColorPicker3(picker_id.c_str(), shown,
                                ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoSidePreview |
                                    ImGuiColorEditFlags_NoLabel | ImGuiColorEditFlags_NoAlpha))
            memory.set(g::pending_key(), g::PendingColour{selected, {shown[0], shown[1], shown[2]}});
        ImGui::EndPopup();
    }
    // Looked up again because the picker may have stored a colour since the first lookup. Standing
    // outside the popup block, this also sends a colour whose popup has closed in the meantime.
    if (g::PendingColour* now = memory.get<g::PendingColour>(g::pending_key()); now && !ImGui::IsMouseDown(0)) {
        json::Value all = stops_json(stops);
        // The index is in range thanks to the early return above, and it matches the waiting
        // colour, since one for another stop was dropped. The colour is copied out before its
        // entry is removed.
        all[selected]["color"] = g::hex_of(now->rgb);
        memory.remove(g::pending_key());
        swatches_gradient::run_gradient(app, {{"stops", std::move(all)}});
    }
}

// With several items selected the panel shows and reads the first one.
void gradient_panel(BrivaneApp& app) { gradient_panel(app, first_selected_item(app)); }

}  // namespace brivane::ui::panels::swatches
