// The view actions: zoom and fits of the current pane, the page in view, screen modes, the
// canvas overlays and snapping options, display quality, soft proofing and separations.
#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "color/intent.h"
#include "tools/layout.h"
#include "ui/actions/run_ui.h"
#include "ui/app.h"
#include "ui/canvas/view.h"

namespace brivane::ui::actions {

namespace actions_view {

// Multiplies the zoom by `factor` with the middle of the canvas as the fixed point handed to
// `zoom_at`. Without a canvas rectangle nothing is zoomed, yet the answer is still a null value
// and not an error.
Answer zoom_step(BrivaneApp& app, double factor) {
    if (const auto rect = canvas::canvas_rect(app)) canvas::zoom_at(app, rect->centre(), factor);
    return json::Value();
}

// Sets an absolute zoom and does no range check of its own: `zoom_to` tests a caller's number
// before it gets here, and `view.actualSize` passes a constant 1.0.
Answer zoom(BrivaneApp& app, double zoom) {
    canvas::set_zoom(app, zoom);
    return json::Value();
}

// A refusal of the parameter `key`, said in the interface language; automation gets the
// English text.
Answer refused(BrivaneApp& app, engine::Said why) {
    // The text is needed twice, for the interface's refusal and as the returned error, so it is
    // moved only after `app.refuse` has had it.
    std::string text = why.text();
    app.refuse(why, text);
    return std::unexpected(std::move(text));
}

// `view.zoom`: 1.0 is 100 %; none given is 100 %, anything else outside 5–4000 % is refused.
Answer zoom_to(BrivaneApp& app, Args args) {
    // A missing "zoom" and an explicit null are treated alike. A value of another type is not: the
    // string "2" is refused, it does not fall back to 100 %.
    const json::Value* given = member(args, "zoom");
    if (!given || given->is_null()) return zoom(app, 1.0);
    // A value that is no number becomes NaN, which fails every comparison. The range test is
    // therefore written as a negated "inside": 0.04, 41 and NaN are all refused by it, while
    // "below or above" would let NaN through.
    const double z = given->is_number() ? given->get<double>() : std::nan("");
    // The message spells the limits out as text, so a change to `MIN_ZOOM` or `MAX_ZOOM` has to be
    // repeated there.
    if (!(z >= canvas::MIN_ZOOM && z <= canvas::MAX_ZOOM))
        return refused(app, engine::Said("`{}` must be between {} and {}", {"zoom", "0.05", "40"}));
    return zoom(app, z);
}

// The bare fit, shared by the fit actions and by `rotate_spread`. It does nothing while there is
// no canvas rectangle to fit into.
void fit(BrivaneApp& app, std::string_view kind) {
    if (const auto rect = canvas::canvas_rect(app)) canvas::fit(app, *rect, kind);
}

Answer fitted(BrivaneApp& app, std::string_view kind) {
    // Nothing selected is nothing to fit: said, rather than the view left as it was.
    const engine::DocState* state = app.session.active_state();
    // Only "selection" can be refused here; the other kinds always answer null. The null test on
    // `state` comes first, because the selection is read through it.
    if (kind == "selection" && (!state || state->selection.items.empty()))
        return std::unexpected(std::string("nothing selected"));
    fit(app, kind);
    return json::Value();
}

// The type of "page" picks the road: a number is a position, a string is a name or label, and
// anything else (absent, null, a boolean) opens the dialog to ask for it. Both refusals are shown
// through `app.refuse` as well as returned.
Answer go_to_page(BrivaneApp& app, Args args) {
    const json::Value* page = member(args, "page");
    std::uint64_t index = 0;
    // The test takes any number, not just whole ones, so that 2.5 or -1 reaches the refusal below
    // and does not open the dialog.
    if (page && page->is_number()) {
        // A position among the document's pages: a whole number from 1 to the last.
        const engine::DocState* state = app.session.active_state();
        std::uint64_t pages = 0;
        // Positions run on across the spreads: spreads of 1, 2 and 2 pages make 5 pages, so 1 to 5
        // are accepted. Without a document the count stays 0 and every number is refused.
        if (state && state->doc)
            for (const auto& spread : state->doc->spreads) pages += spread->pages.size();
        const auto n = page_index(args, "page");
        // Zero needs its own test because `page_index` accepts it, and `*n - 1` below would wrap
        // round. The upper bound in the message is at least 1, so it never reads "from 1 to 0".
        if (!n || *n == 0 || *n > pages)
            return refused(app, engine::Said("`{}` must be a whole number from {} to {}",
                                             {"page", "1", std::to_string(std::max<std::uint64_t>(pages, 1))}));
        // Callers count from 1 and the canvas from 0: page 3 becomes index 2.
        index = *n - 1;
    } else if (page && page->is_string()) {
        const std::string& name = page->get_ref<const std::string&>();
        // A parent spread by its label as well as a document page by its name.
        const auto found = app.session.resolve_named_page(name);
        if (!found) {
            // Told as a template with the name quoted in the interface's quotes; automation gets
            // the message as it stands.
            std::string why = fmt::format("no page \"{}\"", name);
            app.refuse(engine::Said("No page `{}`", {name}), why);
            return std::unexpected(std::move(why));
        }
        // Returns from here because `index` still holds 0; falling through would go to the first
        // page.
        canvas::go_to_named_page(app, *found);
        return json::Value();
    } else {
        app.ui_state.open_dialog = Dialog::new_("goToPage", json::Value::object());
        return json::Value();
    }
    canvas::go_to_page(app, index);
    return json::Value();
}

// Turns the spread in view through the engine command `layout.rotateSpreadView`, then fits and
// redraws the pane. A whole 180 is passed on as 180, but 180.0 is stored as a float and so gives
// 90.
Answer rotate_spread(BrivaneApp& app, Args args) {
    const json::Value* a = member(args, "angle");
    // Only a whole number written as one is taken; anything else turns a quarter.
    const std::int64_t angle = a && !a->is_number_float() ? integer(args, "angle").value_or(90) : 90;
    const engine::DocState* state = app.session.active_state();
    if (!state) return std::unexpected(std::string("no document"));
    // The layout is built with the document's own `show_parents`, so the current slot is looked up
    // among the spreads being shown, parents or document spreads.
    const auto layout = tools::CanvasLayout::new_(*state->doc, state->show_parents);
    const auto slot = canvas::current_slot(app, layout);
    if (!slot) return std::unexpected(std::string("no spread"));
    const doc::SpreadRef spread = layout.slots[*slot].spread;
    // The command is given a bare index with no kind, so a parent spread has to be stopped here;
    // its index would read as that of a document spread.
    if (spread.kind == doc::SpreadRef::Kind::Parent) return std::unexpected(std::string("parent spreads don't turn"));
    auto result = app.run("layout.rotateSpreadView", {{"spread", spread.index}, {"angle", angle}});
    fit(app, "spread");
    redraw(app);
    if (!result) return result;
    // The caller gets the "rotation" member alone, not the whole reply of the command, and null if
    // the reply has none.
    const json::Value* rotation = member(*result, "rotation");
    return rotation ? *rotation : json::Value();
}

// Each parameter is optional, and a setting whose parameter is left out keeps its value. Called
// with none of them, it answers the present state.
Answer proof_setup(BrivaneApp& app, Args args) {
    UiState& s = app.ui_state;
    if (auto target = text(args, "target")) {
        auto parsed = color::ProofTarget::parse(*target);
        if (!parsed) return std::unexpected(fmt::format("unknown proof target `{}`", *target));
        // Choosing a target also turns proof colours on; an intent or a paper setting given alone
        // leaves that switch as it is.
        s.proofSetup.target = std::move(*parsed);
        s.proofColors = true;
    }
    if (auto intent = text(args, "intent")) {
        auto parsed = color::intent::parse(*intent);
        if (!parsed) return std::unexpected(fmt::format("unknown intent `{}`", *intent));
        s.proofSetup.intent = *parsed;
    }
    // A boolean sets the switch. For a string `flag` gives nothing, so the other branch can look
    // for "toggle" and turn it over; any other value changes nothing.
    if (auto paper = flag(args, "simulatePaper")) {
        s.proofSetup.simulatePaper = *paper;
    } else if (text(args, "simulatePaper") == "toggle") {
        s.proofSetup.simulatePaper = !s.proofSetup.simulatePaper;
    }
    redraw(app);
    return json::Value{
        {"on", s.proofColors}, {"simulatePaper", s.proofSetup.simulatePaper}, {"target", s.proofSetup.target.id()}};
}

// Presence of a member decides whether its setting is touched, and its value decides what it
// becomes. So {"plate": null} clears the plate, while leaving "plate" out keeps it.
Answer separations(BrivaneApp& app, Args args) {
    UiState& s = app.ui_state;
    if (member(args, "plate")) {
        static constexpr std::string_view PLATES[] = {"cyan", "magenta", "yellow", "black"};
        // Cleared before the search, so a null or a name not in `PLATES` ends with no plate
        // chosen.
        s.separation_plate.reset();
        const auto plate = text(args, "plate");
        // The plate is stored as its position in `PLATES`: "yellow" gives 2. The order of that
        // array is therefore part of the meaning of `separation_plate`.
        for (std::uint8_t i = 0; i < 4; ++i)
            if (plate == PLATES[i]) s.separation_plate = i;
    }
    if (member(args, "inkLimit")) {
        const auto limit = number(args, "inkLimit");
        // The limit arrives in percent and is kept as a fraction: 300 is stored as 3.0. A value
        // that is not a number removes the limit.
        s.ink_limit = limit ? std::optional<float>(static_cast<float>(*limit / 100)) : std::nullopt;
    }
    redraw(app);
    return json::Value();
}

Answer snap_preferences(BrivaneApp& app, Args args) {
    UiState& s = app.ui_state;
    // Pairs each parameter with the field of the same name, so one loop reads all four. Only those
    // given as booleans are written.
    for (const auto& [key, flag_of] : {std::pair{"alignEdges", &UiState::alignEdges},
                                       {"alignCenters", &UiState::alignCenters},
                                       {"smartDimensions", &UiState::smartDimensions},
                                       {"smartSpacing", &UiState::smartSpacing}})
        if (auto on = flag(args, key)) s.*flag_of = *on;
    // A negative zone is stored as 0, so -4 gives 0 and 8 stays 8. An infinite or NaN one is
    // ignored.
    if (auto zone = number(args, "zone"); zone && std::isfinite(*zone)) s.snapZone = *zone > 0 ? *zone : 0;
    // Answers all the settings, changed or not. A zone that is not finite is answered as null,
    // since JSON has no number for it.
    return json::Value{{"alignCenters", s.alignCenters},
                       {"alignEdges", s.alignEdges},
                       {"smartDimensions", s.smartDimensions},
                       {"smartSpacing", s.smartSpacing},
                       {"zone", std::isfinite(s.snapZone) ? json::Value(s.snapZone) : json::Value()}};
}

Answer screen_mode(BrivaneApp& app, Args args) {
    static constexpr std::pair<std::string_view, ScreenMode> MODES[] = {{"preview", ScreenMode::preview},
                                                                        {"bleed", ScreenMode::bleed},
                                                                        {"slug", ScreenMode::slug},
                                                                        {"presentation", ScreenMode::presentation}};
    UiState& s = app.ui_state;
    // Normal is the starting point, so a missing or unknown mode, "normal" included, ends there
    // without an error.
    s.screenMode = ScreenMode::normal;
    const auto mode = text(args, "mode");
    for (const auto& [name, value] : MODES)
        if (mode == name) s.screenMode = value;
    return json::Value();
}

Answer toggle_preview(BrivaneApp& app, Args) {
    UiState& s = app.ui_state;
    // Any mode but normal goes back to normal: from bleed the first call gives normal and the
    // second gives preview. The mode left behind is not remembered.
    s.screenMode = s.screenMode == ScreenMode::normal ? ScreenMode::preview : ScreenMode::normal;
    return json::Value();
}

Answer proof_colors(BrivaneApp& app, Args args) {
    UiState& s = app.ui_state;
    // Sets the switch to "on" when that is a boolean and turns it over otherwise. The proof target
    // and intent are left alone.
    s.proofColors = flag(args, "on").value_or(!s.proofColors);
    redraw(app);
    return json::Value(s.proofColors);
}

// The pages already rendered were made at the old quality, so they are requested again.
Answer display_quality(BrivaneApp& app, render::DisplayQuality quality) {
    app.ui_state.displayQuality = quality;
    redraw(app);
    return json::Value();
}

// The switches answer their new state; some change the rendered pages.
constexpr bool REDRAWS = true;

// One row an action. A handler that takes something other than the caller's parameters is wrapped
// in a lambda; none of these may capture, as only then does it convert to the plain function
// pointer in `Action`. The two zoom steps are reciprocal, 1.5 and 2/3, so one in and one out
// multiply to 1.
constexpr Action ACTIONS[] = {
    {"view.frameEdges", [](BrivaneApp& app, Args) { return toggle(app, &UiState::frameEdges); }},
    {"view.rulers", [](BrivaneApp& app, Args) { return toggle(app, &UiState::rulers); }},
    {"view.guides", [](BrivaneApp& app, Args) { return toggle(app, &UiState::guides); }},
    {"view.baselineGrid", [](BrivaneApp& app, Args) { return toggle(app, &UiState::baselineGrid); }},
    {"view.textThreads", [](BrivaneApp& app, Args) { return toggle(app, &UiState::textThreads); }},
    {"view.hiddenCharacters", [](BrivaneApp& app, Args) { return toggle(app, &UiState::hiddenCharacters); }},
    {"view.taggedFrames", [](BrivaneApp& app, Args) { return toggle(app, &UiState::taggedFrames); }},
    {"view.tagMarkers", [](BrivaneApp& app, Args args) { return switched(app, args, &UiState::tagMarkers, REDRAWS); }},
    {"view.flattenerPreview", [](BrivaneApp& app, Args args) { return switched(app, args, &UiState::flattener_preview); }},
    {"view.overprintPreview", [](BrivaneApp& app, Args) { return toggle(app, &UiState::overprintPreview, REDRAWS); }},
    {"view.smartGuides", [](BrivaneApp& app, Args) { return toggle(app, &UiState::smartGuides); }},
    {"view.snapToGuides", [](BrivaneApp& app, Args) { return toggle(app, &UiState::snapToGuides); }},
    {"view.snapToDocumentGrid", [](BrivaneApp& app, Args) { return toggle(app, &UiState::snapToDocumentGrid); }},
    {"edit.dynamicSpelling", [](BrivaneApp& app, Args args) { return switched(app, args, &UiState::dynamicSpelling); }},
    // zoom, fits and the page in view
    {"view.zoomIn", [](BrivaneApp& app, Args) { return zoom_step(app, 1.5); }},
    {"view.zoomOut", [](BrivaneApp& app, Args) { return zoom_step(app, 2.0 / 3.0); }},
    {"view.zoom", zoom_to},
    {"view.actualSize", [](BrivaneApp& app, Args) { return zoom(app, 1.0); }},
    {"view.fitPage", [](BrivaneApp& app, Args) { return fitted(app, "page"); }},
    {"view.fitSpread", [](BrivaneApp& app, Args) { return fitted(app, "spread"); }},
    {"view.fitSelection", [](BrivaneApp& app, Args) { return fitted(app, "selection"); }},
    {"view.entirePasteboard", [](BrivaneApp& app, Args) { return fitted(app, "all"); }},
    {"view.goToPage", go_to_page},
    {"view.rotateSpread", rotate_spread},
    // screen modes, proofing and display quality
    {"view.screenMode", screen_mode},
    {"view.togglePreview", toggle_preview},
    {"view.proofColors", proof_colors},
    {"view.fastDisplay", [](BrivaneApp& app, Args) { return display_quality(app, render::DisplayQuality::Fast); }},
    {"view.typicalDisplay", [](BrivaneApp& app, Args) { return display_quality(app, render::DisplayQuality::Typical); }},
    {"view.highQualityDisplay", [](BrivaneApp& app, Args) { return display_quality(app, render::DisplayQuality::High); }},
    {"view.proofSetup", proof_setup},
    {"view.separations", separations},
    {"view.snapPreferences", snap_preferences},
};

}  // namespace actions_view

// The span points into a constant array of static storage, so it stays valid for the whole run.
std::span<const Action> view_actions() { return actions_view::ACTIONS; }

}  // namespace brivane::ui::actions
