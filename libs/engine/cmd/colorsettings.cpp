// The colour engine's working spaces by command: reading and changing them, registering ICC
// profiles, and converting one colour through them. These belong to the process, not to a
// document: nothing here is undone.

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "color/cms.h"
#include "engine/cmd/families.h"
#include "engine/session.h"
#include "json/record.h"

namespace brivane::engine::cmd::colorsettings {

namespace {

// The result's spelling of an intent, shorter than the intent's JSON name.
std::string_view intent_word(color::Intent intent) {
    switch (intent) {
        case color::Intent::Perceptual: return "perceptual";
        case color::Intent::RelativeColorimetric: return "relative";
        case color::Intent::Saturation: return "saturation";
        case color::Intent::AbsoluteColorimetric: return "absolute";
    }
    // Reached only by a value outside the four enumerators. The switch has no default, so this
    // line keeps the function returning a defined word.
    return "relative";
}

// JSON has no spelling for NaN or infinity, so such a value is answered as null.
json::Value finite_or_null(double v) { return std::isfinite(v) ? json::Value(v) : json::Value(nullptr); }

}  // namespace

// Doubles as the read: with no usable members in the params, the current settings are set again
// unchanged and then answered. A member of the wrong type is skipped without an error; only an
// unknown intent word is refused.
EngineResult<json::Value> settings(Session&, const json::Value& params) {
    constexpr std::string_view id = "color.settings";
    // Changes are laid over a copy of the settings in force, so a member left out keeps its value,
    // and an unknown intent returns before set_active has seen anything.
    color::ColorSettings next = color::cms::active_settings();
    if (const json::Value* v = member(params, "rgb"); v && v->is_string()) next.rgb = v->get<std::string>();
    if (const json::Value* v = member(params, "cmyk"); v && v->is_string()) next.cmyk = v->get<std::string>();
    if (const json::Value* v = member(params, "intent"); v && v->is_string()) {
        const auto text = v->get<std::string>();
        const auto intent = color::intent::parse(text);
        if (!intent) return std::unexpected(bad(id, said("unknown intent `{}`", text)));
        next.intent = *intent;
    }
    if (const json::Value* v = member(params, "bpc"); v && v->is_boolean()) next.bpc = v->get<bool>();

    if (auto made = color::cms::set_active(next); !made) return std::unexpected(bad(id, made.error().message()));

    // Read back from the active engine instead of from `next`, so the answer shows what is now in
    // force.
    const color::ColorSettings now = color::cms::active()->settings();
    json::Value profiles = json::Value::array();
    for (const color::ProfileInfo& p : color::cms::profiles()) profiles.push_back(json::to_value(p));
    return json::Value{{"rgb", now.rgb},
                       {"cmyk", now.cmyk},
                       {"intent", intent_word(now.intent)},
                       {"bpc", now.bpc},
                       {"profiles", std::move(profiles)}};
}

EngineResult<json::Value> load_profile(Session&, const json::Value& params) {
    constexpr std::string_view id = "color.loadProfile";
    const json::Value* path = member(params, "path");
    if (!path || !path->is_string()) return std::unexpected(bad(id, "`path` required"));
    auto loaded = color::cms::load_icc_file(path->get<std::string>());
    if (!loaded) return std::unexpected(bad(id, loaded.error().message()));
    return json::to_value(*loaded);
}

EngineResult<json::Value> convert(Session&, const json::Value& params) {
    constexpr std::string_view id = "color.convert";
    const json::Value* given = member(params, "color");
    // A missing `color` is handed to the reader as null, so absent and malformed colours take the
    // same path and the reader's own message is what the caller gets.
    auto colour = json::from_value<color::Color>(given ? *given : json::Value(nullptr));
    if (!colour) return std::unexpected(bad(id, colour.error().message()));

    const auto cms = color::cms::active();  // one engine for the whole conversion
    const color::Intent intent = cms->settings().intent;
    const json::Value* to = member(params, "to");
    const std::string target = to && to->is_string() ? to->get<std::string>() : std::string();

    // Lab is answered apart from the other targets, as bare components instead of a colour record.
    // The gamut flag is strict: an error of exactly 2.0 still counts as inside.
    if (target == "lab") {
        const auto lab = cms->lab(*colour);
        return json::Value{{"l", finite_or_null(lab[0])},
                           {"a", finite_or_null(lab[1])},
                           {"b", finite_or_null(lab[2])},
                           {"outOfGamut", cms->gamut_error(*colour) > 2.0f}};
    }
    // Any other target, an absent or misspelt one included, converts to RGB without an error.
    const color::Color::Model model = target == "cmyk"   ? color::Color::Model::Cmyk
                                      : target == "gray" ? color::Color::Model::Gray
                                                         : color::Color::Model::Rgb;
    return json::to_value(cms->convert(*colour, model, intent));
}

}  // namespace brivane::engine::cmd::colorsettings
