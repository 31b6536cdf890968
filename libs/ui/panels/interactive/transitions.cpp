/*
 * Shows and edits the page transition of the spread in view. transitions() finds the spread from
 * the current page, reads its transition, lets the widgets change local copies of kind, speed and
 * direction, and sends all three together in one "page.transition" command when something changed.
 * The small functions beside it hold the decisions that need no window: the combo box's index,
 * whether a pick is a change, the direction's label and the command's parameters.
 */
#include "ui/panels/interactive/transitions.h"

#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/session.h"
#include "ui/app.h"
#include "ui/canvas/view.h"
#include "ui/kit/log.h"
#include "ui/kit/widgets.h"
#include "ui/panels/interactive/rows.h"
#include "ui/panels/label.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::panels::interactive {

namespace {

constexpr double SPEED_MIN = 0.1, SPEED_MAX = 10.0;

}  // namespace

std::size_t transition_index(const std::optional<doc::PageTransition>& had) {
    if (!had) return 0;
    // Index 0 is taken by "None", so an enum value of 0 lands on 1, "Blinds". A kind added to the
    // enum needs its entry at the same place in TRANSITION_KINDS.
    return static_cast<std::size_t>(had->kind) + 1;  // the kinds follow "None" in their enum order
}

bool transition_changed(const std::optional<doc::PageTransition>& had, std::size_t chosen) {
    return chosen != transition_index(had);
}

std::string_view direction_label(std::string_view kind) {
    // One flag, `horizontal`, serves these kinds under two labels: for "box" a ticked box reads as
    // inward.
    if (kind == "blinds" || kind == "split") return "Horizontal";
    if (kind == "box") return "Inward";
    return {};
}

json::Value transition_args(std::optional<std::size_t> spread, std::string_view kind, double duration, bool horizontal) {
    json::Value args = json::Value::object();
    // Exactly one of "spread" and "all" is sent.
    if (spread) args["spread"] = *spread;
    else args["all"] = true;
    args["kind"] = kind;
    args["duration"] = std::isfinite(duration) ? json::Value(duration) : json::Value();
    args["horizontal"] = horizontal;
    return args;
}

void transitions(BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    const std::optional<std::uint64_t> page = canvas::current_page(app);
    if (!state || !state->doc || !page) return;
    const doc::Document& d = *state->doc;
    const std::optional<PagePlace> place = locate_page(d, *page);
    if (!place) return;
    // Set for certain from here on; it is an optional because transition_args() reads none as
    // every spread.
    const std::optional<std::size_t> spread = place->spread;
    // The first page speaks for the whole spread. front() is sound because locate_page() found a
    // page in this spread.
    const std::optional<doc::PageTransition> had = d.spreads[*spread]->pages.front().transition;
    const theme::Tokens t = theme::current();

    // Spreads are counted from 0 in the document and from 1 on screen: index 0 reads "Spread 1".
    detail::text_label(fmt::format("{} {}", kit::shown_text("Spread"), *spread + 1), 12, t.text_strong, false);

    std::vector<std::string> labels;
    for (const TransitionChoice& c : TRANSITION_KINDS) labels.push_back(kit::shown_text(c.label));
    std::size_t chosen = transition_index(had);
    ImGui::PushID("transition_kind");
    const std::optional<std::size_t> picked = widgets::dropdown_list(labels[chosen], labels, chosen, 160);
    ImGui::PopID();
    bool changed = false;
    if (picked) {
        // Picking the kind already set sends no command.
        changed = transition_changed(had, *picked);
        chosen = *picked;
    }
    const std::string_view kind = TRANSITION_KINDS[chosen].name;
    // A spread without a transition starts at one second and not horizontal; these values go out
    // with the first kind picked.
    double duration = had ? had->duration : 1.0;
    bool horizontal = had ? had->horizontal : false;

    if (kind != "none") {
        kit::label("Speed");
        ImGui::SameLine();
        const widgets::DragField speed{.id = "transition_speed",
                                       .key = "transition_speed",
                                       .value = duration,
                                       .min = SPEED_MIN,
                                       .max = SPEED_MAX,
                                       .speed = 0.1,
                                       .kind = widgets::NumKind::Plain(" s", 1)};
        if (const widgets::DragField::Moved moved = widgets::DragField::show(speed); moved.value) {
            // A drag sends the command in each frame that moves the value, not once at its end.
            duration = *moved.value;
            changed = true;
        }
    }
    // Kinds without a label show no box but still send the stored direction along.
    if (const std::string_view direction = direction_label(kind); !direction.empty())
        if (kit::checkbox(direction, horizontal).clicked) changed = true;

    if (changed) (void)app.run("page.transition", transition_args(spread, kind, duration, horizontal));
    // Sends the values on show, including a change made in this same frame. The document is not
    // read again after the first command.
    if (kit::button("Apply to All Spreads").clicked)
        (void)app.run("page.transition", transition_args(std::nullopt, kind, duration, horizontal));
    detail::text_label("Transitions play in interactive PDF (full-screen mode).", 10.5f, t.text_dim);
}

}  // namespace brivane::ui::panels::interactive
