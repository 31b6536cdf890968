/*
 * Draws the bodies of the color settings, layer options and color picker dialogs and builds the
 * commands that the last two send when confirmed. The state that outlives a frame sits mainly in
 * dialog.fields: a draw function reads its fields, lets the widgets change local copies and stores
 * the result back. The args functions later read those same fields, so field names and value
 * shapes must agree between drawing and confirming. Colors travel as "#rrggbb" text in the field
 * and as three bytes while being edited.
 */
#include "ui/dialogs/color.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "color/color.h"
#include "color/intent.h"
#include "engine/session.h"
#include "json/utf8.h"
#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/i18n.h"
#include "ui/kit/log.h"
#include "ui/kit/memory.h"
#include "ui/kit/text.h"
#include "ui/kit/text_atlas.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/widgets.h"

namespace brivane::ui::dialogs {

namespace color_parts {

// The rendering intents in list order: the value stored and the English label.
constexpr std::pair<std::string_view, std::string_view> INTENTS[] = {
    {"perceptual", "Perceptual"},
    {"relative", "Relative Colorimetric"},
    {"saturation", "Saturation"},
    {"absolute", "Absolute Colorimetric"},
};

// Brought into 0 to 255 before the cast, because converting an out-of-range float to an integer is
// undefined. 0.5 scales to 127.5 and gives 128, 1.2 gives 255, and NaN or an infinity gives 0.
std::uint8_t channel(float v) {
    const double scaled = std::round(static_cast<double>(v) * 255.0);  // half away from zero
    return static_cast<std::uint8_t>(std::clamp(std::isfinite(scaled) ? scaled : 0.0, 0.0, 255.0));
}

// The profile drop-down of one kind: closed it shows the stored name as it is; its list holds
// the names of the profiles of that kind, in the engine's order.
void profile_combo(Dialog& dialog, const json::Value& profiles, const char* kind) {
    // `kind` does three jobs: it names the dialog field, it is compared with each profile's
    // "kind", and it separates the ImGui ids of the two lists.
    const std::string current = dialog.s(kind);
    std::vector<std::string> names;
    std::optional<std::size_t> selected;
    for (const json::Value& p : profiles) {
        if (!p.is_object()) continue;
        auto k = p.find("kind");
        // An entry without a text "kind" is passed over, while one of the right kind that lacks a
        // name is still listed, as an empty text.
        if (k == p.end() || !k->is_string() || k->get_ref<const std::string&>() != kind) continue;
        auto n = p.find("name");
        names.push_back(n != p.end() && n->is_string() ? n->get<std::string>() : std::string());
        kit::text_context().atlas().add_text(names.back());
        // The first match wins when two profiles share a name. A stored name that is not in the
        // list leaves no entry selected, though the closed box still shows it.
        if (!selected && names.back() == current) selected = names.size() - 1;
    }
    kit::text_context().atlas().add_text(current);
    // Both profile lists come from this one function, so without the pushed ids their widgets
    // would collide.
    ImGui::PushID("ws");
    ImGui::PushID(kind);
    const std::optional<std::size_t> chosen = widgets::dropdown_list(current, names, selected, 260);
    ImGui::PopID();
    ImGui::PopID();
    // The index counts within the filtered names, not within `profiles`: for rgb, cmyk, rgb the
    // second rgb entry is 1 here but 2 there.
    if (chosen && *chosen < names.size()) dialog.fields.insert_or_assign(kind, names[*chosen]);
}

// The intent drop-down: closed it shows the intent the field names however it is written
// ("Perceptual", "relative-colorimetric"), or nothing; an entry is selected only by its value.
void intent_combo(Dialog& dialog) {
    const std::string current = dialog.s("intent");
    const std::optional<color::Intent> named = color::intent::parse(current);
    std::vector<std::string> labels;
    std::optional<std::size_t> selected;
    std::string shown;
    for (std::size_t i = 0; i < std::size(INTENTS); ++i) {
        labels.push_back(kit::shown_text(INTENTS[i].second));
        kit::text_context().atlas().add_text(labels.back());
        if (INTENTS[i].first == current) selected = i;
        // `named` is tested first because two failed parses would compare equal as empty
        // optionals.
        if (named && color::intent::parse(INTENTS[i].first) == named) shown = labels.back();
    }
    ImGui::PushID("ws_intent");
    // A choice stores the first text of the INTENTS entry and not its translated label, so the
    // field reads the same in every interface language.
    const std::optional<std::size_t> chosen = widgets::dropdown_list(shown, labels, selected, COMBO_WIDTH);
    ImGui::PopID();
    if (chosen && *chosen < std::size(INTENTS))
        dialog.fields.insert_or_assign("intent", std::string(INTENTS[*chosen].first));
}

// What a loaded profile leaves: the new lists from the engine, or the load's error as the status.
void after_pick(BrivaneApp& app, Dialog& dialog, const std::string& path) {
    auto loaded = app.session.execute("color.loadProfile", {{"path", path}});
    if (!loaded) {
        app.status(i18n::fill(app.ui_state.language, "Color Settings: {}", app.shown(loaded.error().reason())));
        return;
    }
    auto settings = app.session.execute("color.settings", json::Value::object());
    // If the query fails, the lists already in the dialog stay as they were.
    if (!settings) return;
    // Stays null when the reply holds no "profiles"; color_settings draws anything but an array as
    // empty lists.
    json::Value profiles;
    if (settings->is_object())
        if (auto it = settings->find("profiles"); it != settings->end()) profiles = *it;
    dialog.fields.insert_or_assign("profiles", std::move(profiles));
}

// Three or six hexadecimal digits, with or without "#" and surrounding spaces, as a colour;
// anything else (colour names, eight digits, a digit short) is none.
std::optional<Rgb8> hex_digits(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // At most one "#" goes, and only after the outer spaces: " #f80 " is accepted, while "##f80"
    // still has four characters left and is refused.
    if (text.starts_with('#')) text.remove_prefix(1);
    if (text.size() != 3 && text.size() != 6) return std::nullopt;
    // The cast matters: isxdigit is undefined for negative values, which bytes of non-ASCII text
    // can be where char is signed.
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return picker_rgb(fmt::format("#{}", text));
}

}  // namespace color_parts

// Accepts whatever Color::from_hex does, which is why hex_digits checks typed text more strictly
// before calling it.
std::optional<Rgb8> picker_rgb(std::string_view text) {
    const std::optional<color::Color> parsed = color::Color::from_hex(text);
    if (!parsed) return std::nullopt;
    const color::Vec3 rgb = parsed->to_rgb();
    return Rgb8{color_parts::channel(rgb[0]), color_parts::channel(rgb[1]), color_parts::channel(rgb[2])};
}

// Each byte is padded to two lower-case digits, so {255, 128, 0} is "#ff8000" and the text is
// always seven characters long.
std::string picker_hex(const Rgb8& rgb) { return fmt::format("#{:02x}{:02x}{:02x}", rgb[0], rgb[1], rgb[2]); }

std::array<int, 4> cmyk_reading(const Rgb8& rgb) {
    const color::Vec3 v = color::Color::rgb(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f).to_rgb();
    const double r = v[0], g = v[1], b = v[2];
    const double k = 1 - std::max({r, g, b});
    // Pure black would make 1 - k zero in the divisions below, so it is answered directly as K
    // 100.
    if (k >= 1) return {0, 0, 0, 100};
    // The values come from 8-bit channels through 32-bit floats: held to four decimals first,
    // so that an exact half (0.5 %) is seen as one and goes to the even neighbour.
    const auto percent = [](double x) {
        const double held = std::round(x * 100 * 1e4) / 1e4;
        // nearbyint rounds a half to the even neighbour in the default rounding mode. In {200,
        // 199, 200} magenta is (200 - 199) / 200, or 0.5 %, and reads 0; with 197 as green it is
        // 1.5 % and reads 2.
        return static_cast<int>(std::nearbyint(held));
    };
    return {percent((1 - r - k) / (1 - k)), percent((1 - g - k) / (1 - k)), percent((1 - b - k) / (1 - k)), percent(k)};
}

json::Value color_picker_args(const Dialog& dialog) {
    return {{"color", dialog.s("hex")}, {"target", dialog.s("target")}};
}

Confirmed confirm_color_picker(BrivaneApp& app, const Dialog& dialog) {
    return kept_on_failure(app, dialog, app.run("object.color", color_picker_args(dialog)));
}

json::Value layer_options_args(const Dialog& dialog) {
    // Starts as an array, so with nothing hidden the command is sent an empty list and not null.
    json::Value hidden = json::Value::array();
    auto it = dialog.fields.find("layers");
    if (it != dialog.fields.end() && it->second.is_array())
        for (const json::Value& layer : it->second) {
            if (!layer.is_object()) continue;
            auto visible = layer.find("visible");
            // Only a "visible" that is exactly false hides a layer. A missing value or one of
            // another type counts as shown, the same reading layer_options uses for its checkbox.
            if (visible == layer.end() || !visible->is_boolean() || visible->get<bool>()) continue;
            auto name = layer.find("name");
            // A hidden layer without a name is sent as null, so it still has its place in the
            // list.
            hidden.push_back(name != layer.end() ? *name : json::Value());
        }
    return {{"hidden", std::move(hidden)}};
}

Confirmed confirm_layer_options(BrivaneApp& app, const Dialog& dialog) {
    return kept_on_failure(app, dialog, app.run("object.layerOptions", layer_options_args(dialog)));
}

void load_profile(BrivaneApp& app, Dialog& dialog) {
    // Nothing is loaded here: after_pick does that with the path that was picked.
    pick_for_dialog(app, dialog, {PickMode::Open, "icc", ""}, &color_parts::after_pick);
}

void color_settings(BrivaneApp& app, Dialog& dialog) {
    // Stands in when the field is missing or no array, so the drop-downs are still drawn, with
    // empty lists.
    static const json::Value none = json::Value::array();
    auto it = dialog.fields.find("profiles");
    // A copy: loading a profile replaces the field while the lists are drawn from it.
    const json::Value profiles = it != dialog.fields.end() && it->second.is_array() ? it->second : none;
    // Every label and every control takes a cell of its own, in pairs, which keeps the labels in
    // the left of the two columns.
    if (begin_grid("color_settings", 2)) {
        cell();
        label("RGB:");
        cell();
        color_parts::profile_combo(dialog, profiles, "rgb");
        cell();
        label("CMYK:");
        cell();
        color_parts::profile_combo(dialog, profiles, "cmyk");
        cell();
        label("Intent:");
        cell();
        color_parts::intent_combo(dialog);
        end_grid();
    }
    check(dialog, "bpc", "Use Black Point Compensation");
    if (kit::button("Load Profile\u2026").clicked) load_profile(app, dialog);
}

void layer_options(BrivaneApp&, Dialog& dialog) {
    auto it = dialog.fields.find("layers");
    if (it == dialog.fields.end() || !it->second.is_array() || it->second.empty()) {
        label("This PDF has no layers.");
        return;
    }
    // The checkboxes work on a copy, which replaces the whole field after the loop.
    json::Value layers = it->second;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        json::Value& layer = layers[i];
        // `contains` is asked first because indexing a non-const JSON object with a missing key
        // would insert a null under it.
        const json::Value* name = layer.is_object() && layer.contains("name") ? &layer["name"] : nullptr;
        const std::string caption = name && name->is_string() ? name->get<std::string>() : std::string();
        const json::Value* visible = layer.is_object() && layer.contains("visible") ? &layer["visible"] : nullptr;
        bool on = !(visible && visible->is_boolean()) || visible->get<bool>();
        const bool was = on;
        // Two layers may have the same caption; the index keeps their checkboxes apart.
        ImGui::PushID(static_cast<int>(i));
        widgets::checkbox(on, caption);
        ImGui::PopID();
        // Written only on a change, so an entry that never had "visible" is not given one just by
        // being drawn.
        if (on != was) {
            // An entry such as a bare string becomes an object first, since indexing it by key
            // would throw.
            if (!layer.is_object()) layer = json::Value::object();
            layer["visible"] = on;
        }
    }
    dialog.fields.insert_or_assign("layers", std::move(layers));
    status_line(dialog);
}

void color_picker(BrivaneApp&, Dialog& dialog) {
    // Text that can't be read as a colour starts the picker at black.
    const Rgb8 start = picker_rgb(dialog.s("hex")).value_or(Rgb8{0, 0, 0});
    // The picker, the channel fields and the typed digits change this one value in turn, each
    // starting from what the one before left, so a later change in the same frame wins.
    Rgb8 working = start;
    ImGui::BeginGroup();
    float picked[3] = {working[0] / 255.0f, working[1] / 255.0f, working[2] / 255.0f};
    const std::string picker_id = "##colorPicker";
    // The floats are taken back only when the picker reports a change. They are rebuilt from the
    // bytes in every frame, so ImGui never holds a colour of its own between frames.
    if (ImGui::ColorPicker3(picker_id.c_str(), picked,
                            ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoSidePreview |
                                ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel))
        for (std::size_t c = 0; c < 3; ++c) working[c] = color_parts::channel(picked[c]);
    kit::log_item("colorPicker", "picker", {});
    ImGui::EndGroup();
    ImGui::SameLine();
    ImGui::BeginGroup();
    if (begin_grid("cp_rgb", 2)) {
        static constexpr std::string_view NAMES[] = {"R", "G", "B"};
        for (std::size_t c = 0; c < 3; ++c) {
            cell();
            label(NAMES[c]);
            cell();
            const widgets::DragField drag{.id = fmt::format("channel{}", c),
                                          .key = std::string(NAMES[c]),
                                          .value = static_cast<double>(working[c]),
                                          .min = 0,
                                          .max = 255,
                                          .width = 120};
            // Dragged to 127.9 is 127: the fraction is dropped.
            if (const widgets::DragField::Moved moved = widgets::DragField::show(drag); moved.value)
                working[c] = widgets::saturate<std::uint8_t>(*moved.value);
        }
        end_grid();
    }
    ImGui::Dummy(ImVec2(0, 6));
    // Read after the picker and the drags, so it follows them in the same frame; digits typed
    // below show here from the next frame.
    const std::array<int, 4> cmyk = cmyk_reading(working);
    label(i18n::fill(i18n::hook_language(), "C {}%  M {}%  Y {}%  K {}%", cmyk[0], cmyk[1], cmyk[2], cmyk[3]));
    ImGui::Dummy(ImVec2(0, 6));
    label("#");
    ImGui::SameLine();
    // What is typed stays as typed while the field has the keyboard; Return, Tab or a click
    // elsewhere commits it when it reads as three or six hexadecimal digits, else the field
    // shows the colour again.
    const kit::MemoryKey typed_key = kit::pane_key(ImGui::GetID("##hex_typed"));
    struct Typed {
        std::string text;
    };
    // The pointer leads into the toolkit's memory, which the set and remove below change, so its
    // text is copied into `digits` before either runs.
    const Typed* kept = kit::memory().get<Typed>(typed_key);
    // The "#" is cut off because it is already drawn as a label beside the field.
    const std::string shown = picker_hex(working).substr(1);
    std::string digits = kept ? kept->text : shown;
    const std::string name = widgets::num::caption();
    // Has to be the same text as the field is created with below and be asked at the same id
    // level, or the focus would be handed to another id.
    const ImGuiID hex_id = ImGui::GetID("hex");
    widgets::tab_stops::note(hex_id);
    const kit::TextFieldResponse hex = kit::TextField::singleline("hex").width(70).tab_ends().show(digits);
    if (hex.has_focus) {
        kit::memory().set(typed_key, Typed{digits});
    } else {
        // Escape, unchanged digits and a blank field all end the edit without a colour and without
        // a message.
        if (hex.deactivated && !hex.escape_pressed && digits != shown && !json::utf8::is_blank(digits)) {
            if (const std::optional<Rgb8> typed = color_parts::hex_digits(digits)) {
                working = *typed;
                widgets::num::took();
            } else {
                // Said, naming the field, and the field keeps the keyboard: Return does not close
                // the dialog on it.
                widgets::num::refuse(widgets::num::named(
                    name, i18n::fill(i18n::hook_language(), "\u201c{}\u201d is not three or six hexadecimal digits",
                                     json::utf8::trim(digits))));
                kit::hand_text_focus(hex_id);
            }
        }
        // Done after an accepted and a refused edit alike, so the next frame fills the field from
        // the colour and not from old typing.
        kit::memory().remove(typed_key);
        if (hex.tab_pressed) widgets::tab_stops::follow(hex_id, hex.tab_back);
    }
    ImGui::EndGroup();
    // Stored only when the colour differs from the start, so opening the dialog neither rewrites
    // "#F80" as "#ff8800" nor replaces unreadable text with black.
    if (working != start) dialog.fields.insert_or_assign("hex", picker_hex(working));
}

}  // namespace brivane::ui::dialogs
