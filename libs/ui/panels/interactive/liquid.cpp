/*
 * Finds the spread and place of the page in view, then draws its rule, the first selected object's
 * settings, its guides and the alternate layout row. Changes go out as commands at once; the
 * page's controls are drawn from copies taken this frame. The object settings appear only under
 * the "objectBased" rule and with an object selected. Without a document or a page in view nothing
 * but a note is drawn, not even the alternate layout row.
 */
#include "ui/panels/interactive/liquid.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/session.h"
#include "ui/app.h"
#include "ui/canvas/view.h"
#include "ui/i18n.h"
#include "ui/kit/log.h"
#include "ui/kit/memory.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/panels/interactive/rows.h"
#include "ui/panels/label.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::panels::interactive {

namespace {

// The object settings: the "liquid.object" key, the label and the setting itself.
struct ObjectSetting {
    // Both the parameter's name in the command and the way to tell the settings apart, so it must
    // be a key "liquid.object" takes.
    const char* key;
    std::string_view label;
    // A pointer to member lets one loop read, show and send any of the flags.
    bool doc::ObjectLiquid::*flag;
};
// The order is also the layout: entries are drawn two to a line, so neighbours such as "Pin top"
// and "Pin bottom" share one.
constexpr ObjectSetting OBJECT_SETTINGS[] = {
    {"resizeWidth", "Resize width", &doc::ObjectLiquid::resizeWidth},
    {"resizeHeight", "Resize height", &doc::ObjectLiquid::resizeHeight},
    {"pinTop", "Pin top", &doc::ObjectLiquid::pinTop},
    {"pinBottom", "Pin bottom", &doc::ObjectLiquid::pinBottom},
    {"pinLeft", "Pin left", &doc::ObjectLiquid::pinLeft},
    {"pinRight", "Pin right", &doc::ObjectLiquid::pinRight},
};

// A side's drag value, held to the alternate layout's range.
void side_drag(const char* id, std::string_view key, double& value) {
    // Each side's field takes what is left of the row, at most 70.
    const widgets::DragField drag{.id = id,
                                  .key = std::string(key),
                                  .value = value,
                                  .min = ALT_SIDE_MIN,
                                  .max = ALT_SIDE_MAX,
                                  .kind = widgets::NumKind::Plain(" pt", 0),
                                  .width = std::clamp(ImGui::GetContentRegionAvail().x, 30.0f, 70.0f)};
    // The drag reports a value only when it moved; otherwise the kept one stays.
    if (const widgets::DragField::Moved moved = widgets::DragField::show(drag); moved.value) value = *moved.value;
    // Held to the range on each call, moved or not, so a value typed past the limits does not stay
    // in memory.
    value = alt_side(value);
}

void alternate_row(BrivaneApp& app, const theme::Tokens& t) {
    ImGui::Separator();
    detail::text_label("Create Alternate Layout", 11, t.text_dim);
    // A reference to the kept row, so the name field and both drags write straight into it and
    // Create sends what they show.
    AltLayout& alt = kit::memory().get_or(kit::text_key({"alt_layout"}), AltLayout{});
    (void)kit::TextField::singleline("alt_layout_name").width(90).show(alt.name);
    ImGui::SameLine();
    side_drag("##alt_width", "alt_layout_width", alt.width);
    ImGui::SameLine();
    kit::label("×");
    ImGui::SameLine();
    side_drag("##alt_height", "alt_layout_height", alt.height);
    // Runs after both sides were held to their range in this same frame.
    if (kit::button("Create").clicked)
        if (auto made = app.run("layout.createAlternate", alternate_args(alt)); !made)
            app.status(i18n::fill(app.ui_state.language, "Alternate layout: {}",
                                  i18n::tr(app.ui_state.language, made.error())));
}

}  // namespace

// 20000 gives 15552 and 0 gives 1.
double alt_side(double typed) { return widgets::num::clamp(typed, ALT_SIDE_MIN, ALT_SIDE_MAX); }

json::Value alternate_args(const AltLayout& alt) {
    // JSON has no NaN or infinity, so such a side is made null explicitly. Values from the row
    // have already passed alt_side.
    const auto side = [](double v) { return std::isfinite(v) ? json::Value(v) : json::Value(); };
    return {{"name", alt.name}, {"width", side(alt.width)}, {"height", side(alt.height)}};
}

// The number is written with one decimal in the language's own style before it fills the
// translated template: 72 becomes "72.0" or "72,0".
std::string guide_label(std::string_view language, bool horizontal, double position) {
    return i18n::fill(language, horizontal ? "Horizontal at {}" : "Vertical at {}", i18n::number(language, position, 1));
}

void liquid(BrivaneApp& app) {
    const theme::Tokens t = theme::current();
    const engine::DocState* state = app.session.active_state();
    const std::optional<std::uint64_t> page = canvas::current_page(app);
    // The page index counts through the document, while the spreads store their pages separately;
    // locate_page turns one into the other and gives nothing for an index past the end.
    const std::optional<PagePlace> place = state && state->doc && page ? locate_page(*state->doc, *page) : std::nullopt;
    if (!place) {
        detail::text_label("No document.", 11, t.text_dim);
        return;
    }
    const doc::Document& d = *state->doc;
    // A copy of the page, so the guide loop below walks a list that the commands sent meanwhile
    // cannot change.
    const doc::Page here = d.spreads[place->spread]->pages[place->page];
    detail::text_label(fmt::format("{} {}", kit::shown_text("Page"), d.page_name(*page)), 12, t.text_strong, false);

    std::vector<std::string> labels;
    for (const LiquidChoice& c : LIQUID_RULES) labels.push_back(kit::shown_text(c.label));
    // The enum's value is used directly as an index, so LIQUID_RULES must stay in the enum's order
    // and cover its values.
    std::size_t rule = static_cast<std::size_t>(here.liquid);
    ImGui::PushID("liquid_rule");
    const std::optional<std::size_t> picked = widgets::dropdown_list(labels[rule], labels, rule, 160);
    ImGui::PopID();
    if (picked && *picked != rule) {
        // Taking over the new rule now lets the object settings appear or vanish in this frame, as
        // `here` still holds the old one. The command counts pages from 1, so index 0 is sent as
        // 1.
        rule = *picked;
        (void)app.run("liquid.pageRule", {{"rule", LIQUID_RULES[rule].name}, {"pages", {*page + 1}}});
    }

    const doc::Item* first =
        state->selection.items.empty() ? nullptr : d.item(state->selection.items.front());
    if (LIQUID_RULES[rule].name == "objectBased" && first) {
        ImGui::Separator();
        // An object without settings of its own is shown with both resize boxes ticked and no
        // pins.
        doc::ObjectLiquid settings = first->liquid.value_or(doc::ObjectLiquid{.resizeWidth = true, .resizeHeight = true});
        for (std::size_t i = 0; i < std::size(OBJECT_SETTINGS); ++i) {
            const ObjectSetting& s = OBJECT_SETTINGS[i];
            // Odd entries join the line of the entry before them, at a fixed x, which forms two
            // columns.
            if (i % 2 == 1) ImGui::SameLine(150);
            // Only the flag clicked is sent, not the whole set.
            if (kit::checkbox(s.label, settings.*s.flag).clicked)
                (void)app.run("liquid.object", {{s.key, settings.*s.flag}});
        }
    }

    if (!here.guides.empty()) {
        ImGui::Separator();
        detail::text_label("Liquid guides", 11, t.text_dim);
        for (std::size_t i = 0; i < here.guides.size(); ++i) {
            const doc::Guide& g = here.guides[i];
            // ImGui writes the new state through a pointer, so it gets a local copy and the
            // document changes only through the command.
            bool on = g.liquid;
            ImGui::PushID(static_cast<int>(i));
            const std::string text = guide_label(app.ui_state.language, g.orientation == doc::Orientation::Horizontal, g.position);
            // ImGui takes the id from "###" on, so a guide moved or shown in another language
            // keeps its check box's identity; the index pushed above tells the guides apart.
            const std::string id = text + "###guide";
            const bool toggled = ImGui::Checkbox(id.c_str(), &on);
            kit::log_item("checkbox", text, text, true, on);
            ImGui::PopID();
            // Spread, page and guide are sent as 0-based places, the page counted within its
            // spread, unlike "liquid.pageRule" above.
            if (toggled)
                (void)app.run("guide.liquid",
                              {{"spread", place->spread}, {"page", place->page}, {"index", i}, {"on", on}});
        }
    }
    alternate_row(app, t);
}

}  // namespace brivane::ui::panels::interactive
