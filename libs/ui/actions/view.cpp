// The view actions: zoom and fits of the current pane, the page in view, screen modes, the
// canvas overlays and snapping options, display quality, soft proofing and separations.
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

void zoom_step(BrivaneApp& app, double factor) {
    if (const auto rect = canvas::canvas_rect(app)) canvas::zoom_at(app, rect->centre(), factor);
}

void fit(BrivaneApp& app, std::string_view kind) {
    if (const auto rect = canvas::canvas_rect(app)) canvas::fit(app, *rect, kind);
}

Answer go_to_page(BrivaneApp& app, const json::Value& args) {
    const json::Value* page = member(args, "page");
    std::uint64_t index = 0;
    if (const auto n = page_index(args, "page")) {
        index = *n == 0 ? 0 : *n - 1;
    } else if (page && page->is_number()) {
        index = 0;  // negative, or written with a fraction or exponent: the first page
    } else if (page && page->is_string()) {
        const std::string& name = page->get_ref<const std::string&>();
        const auto found = app.session.resolve_page(name);
        if (!found) return std::unexpected(fmt::format("no page \"{}\"", name));
        index = *found;
    } else {
        app.ui_state.open_dialog = Dialog::new_("goToPage", json::Value::object());
        return json::Value();
    }
    canvas::go_to_page(app, index);
    return json::Value();
}

Answer rotate_spread(BrivaneApp& app, const json::Value& args) {
    const json::Value* a = member(args, "angle");
    // Only a whole number written as one is taken; anything else turns a quarter.
    const std::int64_t angle = a && !a->is_number_float() ? integer(args, "angle").value_or(90) : 90;
    const engine::DocState* state = app.session.active_state();
    if (!state) return std::unexpected(std::string("no document"));
    const auto layout = tools::CanvasLayout::new_(*state->doc, state->show_parents);
    const auto slot = canvas::current_slot(app, layout);
    if (!slot) return std::unexpected(std::string("no spread"));
    const doc::SpreadRef spread = layout.slots[*slot].spread;
    if (spread.kind == doc::SpreadRef::Kind::Parent) return std::unexpected(std::string("parent spreads don't turn"));
    auto result = app.run("layout.rotateSpreadView", {{"spread", spread.index}, {"angle", angle}});
    fit(app, "spread");
    redraw(app);
    if (!result) return result;
    const json::Value* rotation = member(*result, "rotation");
    return rotation ? *rotation : json::Value();
}

Answer proof_setup(BrivaneApp& app, const json::Value& args) {
    UiState& s = app.ui_state;
    if (auto target = text(args, "target")) {
        auto parsed = color::ProofTarget::parse(*target);
        if (!parsed) return std::unexpected(fmt::format("unknown proof target `{}`", *target));
        s.proofSetup.target = std::move(*parsed);
        s.proofColors = true;
    }
    if (auto intent = text(args, "intent")) {
        auto parsed = color::intent::parse(*intent);
        if (!parsed) return std::unexpected(fmt::format("unknown intent `{}`", *intent));
        s.proofSetup.intent = *parsed;
    }
    if (auto paper = flag(args, "simulatePaper")) {
        s.proofSetup.simulatePaper = *paper;
    } else if (text(args, "simulatePaper") == "toggle") {
        s.proofSetup.simulatePaper = !s.proofSetup.simulatePaper;
    }
    redraw(app);
    return json::Value{
        {"on", s.proofColors}, {"simulatePaper", s.proofSetup.simulatePaper}, {"target", s.proofSetup.target.id()}};
}

Answer separations(BrivaneApp& app, const json::Value& args) {
    UiState& s = app.ui_state;
    if (member(args, "plate")) {
        static constexpr std::string_view PLATES[] = {"cyan", "magenta", "yellow", "black"};
        s.separation_plate.reset();
        const auto plate = text(args, "plate");
        for (std::uint8_t i = 0; i < 4; ++i)
            if (plate == PLATES[i]) s.separation_plate = i;
    }
    if (member(args, "inkLimit")) {
        const auto limit = number(args, "inkLimit");
        s.ink_limit = limit ? std::optional<float>(static_cast<float>(*limit / 100)) : std::nullopt;
    }
    redraw(app);
    return json::Value();
}

Answer snap_preferences(BrivaneApp& app, const json::Value& args) {
    UiState& s = app.ui_state;
    for (const auto& [key, flag_of] : {std::pair{"alignEdges", &UiState::alignEdges},
                                       {"alignCenters", &UiState::alignCenters},
                                       {"smartDimensions", &UiState::smartDimensions},
                                       {"smartSpacing", &UiState::smartSpacing}})
        if (auto on = flag(args, key)) s.*flag_of = *on;
    if (auto zone = number(args, "zone"); zone && std::isfinite(*zone)) s.snapZone = *zone > 0 ? *zone : 0;
    return json::Value{{"alignCenters", s.alignCenters},
                       {"alignEdges", s.alignEdges},
                       {"smartDimensions", s.smartDimensions},
                       {"smartSpacing", s.smartSpacing},
                       {"zone", std::isfinite(s.snapZone) ? json::Value(s.snapZone) : json::Value()}};
}

}  // namespace actions_view

std::optional<Answer> view(BrivaneApp& app, std::string_view id, const json::Value& args) {
    namespace v = actions_view;
    UiState& s = app.ui_state;
    // The switches answer their new state; some change the rendered pages.
    static constexpr struct {
        std::string_view id;
        bool UiState::*flag;
        bool redraws;
    } TOGGLES[] = {
        {"view.frameEdges", &UiState::frameEdges, false},
        {"view.rulers", &UiState::rulers, false},
        {"view.guides", &UiState::guides, false},
        {"view.baselineGrid", &UiState::baselineGrid, false},
        {"view.textThreads", &UiState::textThreads, false},
        {"view.hiddenCharacters", &UiState::hiddenCharacters, false},
        {"view.taggedFrames", &UiState::taggedFrames, false},
        {"view.tagMarkers", &UiState::tagMarkers, true},
        {"view.flattenerPreview", &UiState::flattener_preview, false},
        {"view.overprintPreview", &UiState::overprintPreview, true},
        {"view.smartGuides", &UiState::smartGuides, false},
        {"view.snapToGuides", &UiState::snapToGuides, false},
        {"view.snapToDocumentGrid", &UiState::snapToDocumentGrid, false},
        {"edit.dynamicSpelling", &UiState::dynamicSpelling, false},
    };
    for (const auto& t : TOGGLES) {
        if (id != t.id) continue;
        s.*t.flag = !(s.*t.flag);
        if (t.redraws) redraw(app);
        return json::Value(s.*t.flag);
    }
    if (id == "view.zoomIn") {
        v::zoom_step(app, 1.5);
        return json::Value();
    }
    if (id == "view.zoomOut") {
        v::zoom_step(app, 2.0 / 3.0);
        return json::Value();
    }
    if (id == "view.zoom" || id == "view.actualSize") {
        canvas::set_zoom(app, id == "view.zoom" ? number(args, "zoom").value_or(1.0) : 1.0);
        return json::Value();
    }
    static constexpr std::pair<std::string_view, std::string_view> FITS[] = {
        {"view.fitPage", "page"}, {"view.fitSpread", "spread"}, {"view.fitSelection", "selection"},
        {"view.entirePasteboard", "all"}};
    for (const auto& [name, kind] : FITS)
        if (id == name) {
            v::fit(app, kind);
            return json::Value();
        }
    if (id == "view.goToPage") return v::go_to_page(app, args);
    if (id == "view.rotateSpread") return v::rotate_spread(app, args);
    if (id == "view.screenMode") {
        static constexpr std::pair<std::string_view, ScreenMode> MODES[] = {{"preview", ScreenMode::preview},
                                                                            {"bleed", ScreenMode::bleed},
                                                                            {"slug", ScreenMode::slug},
                                                                            {"presentation", ScreenMode::presentation}};
        s.screenMode = ScreenMode::normal;
        const auto mode = text(args, "mode");
        for (const auto& [name, value] : MODES)
            if (mode == name) s.screenMode = value;
        return json::Value();
    }
    if (id == "view.togglePreview") {
        s.screenMode = s.screenMode == ScreenMode::normal ? ScreenMode::preview : ScreenMode::normal;
        return json::Value();
    }
    if (id == "view.proofColors") {
        s.proofColors = flag(args, "on").value_or(!s.proofColors);
        redraw(app);
        return json::Value(s.proofColors);
    }
    static constexpr std::pair<std::string_view, render::DisplayQuality> QUALITIES[] = {
        {"view.fastDisplay", render::DisplayQuality::Fast},
        {"view.typicalDisplay", render::DisplayQuality::Typical},
        {"view.highQualityDisplay", render::DisplayQuality::High}};
    for (const auto& [name, quality] : QUALITIES)
        if (id == name) {
            s.displayQuality = quality;
            redraw(app);
            return json::Value();
        }
    if (id == "view.proofSetup") return v::proof_setup(app, args);
    if (id == "view.separations") return v::separations(app, args);
    if (id == "view.snapPreferences") return v::snap_preferences(app, args);
    return std::nullopt;
}

}  // namespace brivane::ui::actions
