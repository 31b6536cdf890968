// How objects look and go to output: fill, stroke, opacity and blend, corners, the output
// attributes, group transparency, export options and alternative text, the transparency effects
// and basic feather, the document's global light, and copying one object's appearance onto
// others.

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/item/item.h"
#include "engine/cmd/lengths.h"
#include "engine/cmd/object.h"
#include "engine/cmd/object_handlers.h"
#include "engine/session.h"
#include "json/record.h"

namespace brivane::engine::cmd::object {

namespace {

// The targets, then `setter` on each through the per-item frame; the selection stays.
template <class F>
Result per_item(Session& session, const json::Value& params, F&& setter) {
    auto listed = targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    return set_flag(session, *listed, std::forward<F>(setter), false);
}

// `per_item` over the frame that holds the caret as well, with no item selected: what an object
// dialog opened from the text tool acts on.
template <class F>
Result per_frame(Session& session, const json::Value& params, F&& setter) {
    auto listed = frame_targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    return set_flag(session, *listed, std::forward<F>(setter), false);
}

// Whether the number under `key`, when there is one, keeps a finite value as a 32-bit float.
bool fits_f32(const json::Value& params, std::string_view key) {
    const auto v = number_param(params, key);
    return !v || std::abs(*v) <= static_cast<double>(std::numeric_limits<float>::max());
}

// The members of one parameter object, each written into a field when it has the field's JSON
// type; every other value leaves the field as it is.
struct Keys {
    const json::Value& params;

    void operator()(std::string_view key, double& field) const {
        if (auto v = number_param(params, key)) field = *v;
    }
    // Checked beforehand with `fits_f32`.
    void operator()(std::string_view key, float& field) const {
        if (auto v = number_param(params, key)) field = static_cast<float>(*v);
    }
    void operator()(std::string_view key, bool& field) const {
        if (const json::Value* v = member(params, key); v && v->is_boolean()) field = v->get<bool>();
    }
    void operator()(std::string_view key, std::string& field) const {
        if (auto v = str_param(params, key)) field = std::move(*v);
    }
    // An enumeration (or a stroke type) that reads exactly as the document writes it.
    template <class E>
    void read(std::string_view key, E& field) const {
        if (const json::Value* v = member(params, key))
            if (auto read = json::from_value<E>(*v)) field = std::move(*read);
    }
};

std::optional<bool> bool_param(const json::Value& params, std::string_view key) {
    const json::Value* v = member(params, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

// An effect command: "on" sets the record's flag, otherwise each item's flag is inverted; then
// `fields` copies the command's other keys into the record. `floats` are the keys stored as
// 32-bit floats.
template <class Get, class Fields>
Result effect(Session& session, const json::Value& params, std::string_view id,
              std::initializer_list<std::string_view> floats, Get get, Fields fields) {
    for (const std::string_view key : floats)
        if (!fits_f32(params, key)) return std::unexpected(out_of_range(id));
    const auto on = bool_param(params, "on");
    const Keys keys{params};
    // The Effects dialog acts on the frame that holds the caret as well.
    auto listed = frame_targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    return set_flag(
        session, *listed,
        [&](doc::Item& item) {
            auto& record = get(item.effects);
            record.on = on.value_or(!record.on);
            fields(record, keys);
        },
        false);
}

}  // namespace

// ---- fill, stroke, opacity, corners

Result fill(Session& session, const json::Value& params) {
    constexpr std::string_view id = "object.fill";
    const auto swatch = str_param(params, "swatch");
    if (!swatch) return std::unexpected(bad(id, "missing swatch"));
    if (!fits_f32(params, "tint")) return std::unexpected(out_of_range(id));
    const float tint = static_cast<float>(number_param(params, "tint").value_or(1.0));
    return per_item(session, params, [&](doc::Item& item) {
        item.fill.swatch = *swatch;
        item.fill.tint = tint;
    });
}

Result stroke(Session& session, const json::Value& params) {
    constexpr std::string_view id = "object.stroke";
    if (!fits_f32(params, "tint") || !fits_f32(params, "gapTint")) return std::unexpected(out_of_range(id));
    // A stroke type that does not read is refused: answering "changed" while changing nothing
    // would hide a misspelt kind.
    if (const json::Value* type = member(params, "type"))
        if (auto read = json::from_value<doc::StrokeType>(*type); !read)
            return std::unexpected(bad(id, said("`type`: {}", read.error().message())));
    const bool names_swatch = member(params, "swatch") != nullptr;
    const Keys keys{params};
    auto changed = per_item(session, params, [&](doc::Item& item) {
        // A stroke with a swatch (visible, or at weight 0 for now) or a new swatch is changed;
        // otherwise a new stroke is made, so that a weight brought back up keeps its colour.
        doc::Stroke s = item.stroke.swatch != doc::SWATCH_NONE || names_swatch ? item.stroke : doc::Stroke::default_();
        keys("swatch", s.swatch);
        keys("tint", s.tint);
        if (auto w = number_param(params, "weight")) s.weight = std::max(*w, 0.0);
        if (auto m = number_param(params, "miterLimit")) s.miterLimit = std::clamp(*m, 1.0, 500.0);
        keys("gapSwatch", s.gapSwatch);
        keys("gapTint", s.gapTint);
        keys("gapOverprint", s.gapOverprint);
        keys.read("align", s.align);
        keys.read("type", s.type);
        keys.read("cap", s.cap);
        keys.read("join", s.join);
        keys.read("start", s.start);
        keys.read("end", s.end);
        item.stroke = std::move(s);
    });
    if (changed) {
        put_warning(*changed, clamp_warning("weight", params, 0.0, std::numeric_limits<double>::infinity()));
        put_warning(*changed, clamp_warning("miterLimit", params, 1.0, 500.0));
    }
    return changed;
}

Result opacity(Session& session, const json::Value& params) {
    const float value = static_cast<float>(std::clamp(number_param(params, "opacity").value_or(1.0), 0.0, 1.0));
    std::optional<color::BlendMode> blend;
    if (const json::Value* b = member(params, "blend"))
        if (auto read = json::from_value<color::BlendMode>(*b)) blend = *read;
    return per_frame(session, params, [&](doc::Item& item) {
        item.opacity = value;
        if (blend) item.blend = *blend;
    });
}

Result corner_options(Session& session, const json::Value& params) {
    geom::corners::Corner corner{geom::corners::CornerShape::rounded, number_param(params, "size").value_or(12.0)};
    Keys{params}.read("shape", corner.shape);
    return per_frame(session, params, [&](doc::Item& item) { item.corners.corners.fill(corner); });
}

// ---- output attributes, group transparency, export options, alternative text

Result attributes(Session& session, const json::Value& params) {
    const auto fill_over = bool_param(params, "overprintFill");
    const auto stroke_over = bool_param(params, "overprintStroke");
    const auto gap_over = bool_param(params, "overprintGap");
    const auto nonprinting = bool_param(params, "nonprinting");
    return per_item(session, params, [&](doc::Item& item) {
        if (fill_over) item.fill.overprint = *fill_over;
        if (stroke_over) item.stroke.overprint = *stroke_over;
        if (gap_over) item.stroke.gapOverprint = *gap_over;
        if (nonprinting) item.nonprinting = *nonprinting;
    });
}

Result transparency_group(Session& session, const json::Value& params) {
    const auto isolate = bool_param(params, "isolate");
    const auto knockout = bool_param(params, "knockout");
    return per_item(session, params, [&](doc::Item& item) {
        if (isolate) item.isolate = *isolate;
        if (knockout) item.knockout = *knockout;
    });
}

Result alt_text(Session& session, const json::Value& params) {
    const std::string text = str_param(params, "text").value_or("");
    return per_item(session, params, [&](doc::Item& item) { item.altText = text; });
}

Result export_options(Session& session, const json::Value& params) {
    // A frame's export options: the frame that holds the caret as well.
    auto listed = frame_targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    const bool any = params.is_object() && !params.empty();
    const Keys keys{params};
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        if (any) {
            const Locations where(d, *listed);
            for (const doc::ItemId target : *listed) {
                const doc::ItemLocation* at = where.find(target);
                if (!at) continue;
                doc::Item& item = *item_mut_at(d, *at);
                keys("artifact", item.exportOptions.artifact);
                keys("rasterize", item.exportOptions.rasterize);
                keys("pageBreakBefore", item.exportOptions.pageBreakBefore);
                keys("align", item.exportOptions.align);
                keys("altText", item.altText);
            }
        }
        return json::Value{{"objects", listed->size()}};
    });
}

// ---- the eyedropper

Result match_attributes(Session& session, const json::Value& params) {
    constexpr std::string_view id = "object.matchAttributes";
    const auto from = id_param(params, "from");
    if (!from) return std::unexpected(bad(id, "missing from"));
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const doc::ItemId source{*from};
    const doc::Item* found = state->doc->item(source);
    if (!found) return std::unexpected(no_item(source));
    // The wrap is the target's own: it stays.
    const doc::Fill fill = found->fill;
    const doc::Stroke stroke = found->stroke;
    const geom::corners::CornerOptions corners = found->corners;
    const float opacity = found->opacity;
    const color::BlendMode blend = found->blend;
    const doc::Effects effects = found->effects;
    return per_item(session, params, [&](doc::Item& item) {
        if (item.id == source) return;
        item.fill = fill;
        item.stroke = stroke;
        item.corners = corners;
        item.opacity = opacity;
        item.blend = blend;
        item.effects = effects;
    });
}

// ---- effects

Result drop_shadow(Session& session, const json::Value& params) {
    return effect(
        session, params, "object.dropShadow", {"opacity"}, [](doc::Effects& e) -> auto& { return e.dropShadow; },
        [](doc::DropShadow& r, const Keys& k) {
            k("distance", r.distance);
            k("angle", r.angle);
            k("globalLight", r.globalLight);
            k("opacity", r.opacity);
            k("size", r.size);
            k("spread", r.spread);
            k("color", r.color);
        });
}

Result inner_shadow(Session& session, const json::Value& params) {
    return effect(
        session, params, "object.innerShadow", {"opacity"}, [](doc::Effects& e) -> auto& { return e.innerShadow; },
        [](doc::InnerShadow& r, const Keys& k) {
            k("distance", r.distance);
            k("angle", r.angle);
            k("globalLight", r.globalLight);
            k("opacity", r.opacity);
            k("size", r.size);
            k("choke", r.choke);
            k("color", r.color);
        });
}

Result outer_glow(Session& session, const json::Value& params) {
    return effect(
        session, params, "object.outerGlow", {"opacity"}, [](doc::Effects& e) -> auto& { return e.outerGlow; },
        [](doc::OuterGlow& r, const Keys& k) {
            k("opacity", r.opacity);
            k("size", r.size);
            k("spread", r.spread);
            k("color", r.color);
        });
}

Result inner_glow(Session& session, const json::Value& params) {
    return effect(
        session, params, "object.innerGlow", {"opacity"}, [](doc::Effects& e) -> auto& { return e.innerGlow; },
        [](doc::InnerGlow& r, const Keys& k) {
            k("opacity", r.opacity);
            k("size", r.size);
            k("choke", r.choke);
            k("center", r.center);
            k("color", r.color);
        });
}

Result bevel(Session& session, const json::Value& params) {
    return effect(
        session, params, "object.bevel", {"highlightOpacity", "shadowOpacity"},
        [](doc::Effects& e) -> auto& { return e.bevel; },
        [](doc::Bevel& r, const Keys& k) {
            k("size", r.size);
            k("depth", r.depth);
            k("angle", r.angle);
            k("globalLight", r.globalLight);
            k("highlightOpacity", r.highlightOpacity);
            k("shadowOpacity", r.shadowOpacity);
            k("highlight", r.highlight);
            k("shadow", r.shadow);
        });
}

Result satin(Session& session, const json::Value& params) {
    return effect(
        session, params, "object.satin", {"opacity"}, [](doc::Effects& e) -> auto& { return e.satin; },
        [](doc::Satin& r, const Keys& k) {
            k("opacity", r.opacity);
            k("angle", r.angle);
            k("distance", r.distance);
            k("size", r.size);
            k("invert", r.invert);
            k("color", r.color);
        });
}

Result directional_feather(Session& session, const json::Value& params) {
    // "widths": one number for all four, or exactly four numbers (top, left, bottom, right).
    std::optional<std::array<double, 4>> widths;
    if (auto n = number_param(params, "widths")) {
        widths = std::array<double, 4>{};
        widths->fill(std::max(*n, 0.0));
    } else if (const json::Value* v = member(params, "widths"); v && v->is_array() && v->size() == 4) {
        std::array<double, 4> four{};
        bool all = true;
        for (std::size_t k = 0; k < 4; ++k) {
            const json::Value& e = (*v)[k];
            if (!e.is_number() || !std::isfinite(e.get<double>())) all = false;
            else four[k] = std::max(e.get<double>(), 0.0);
        }
        if (all) widths = four;
    }
    return effect(
        session, params, "object.directionalFeather", {},
        [](doc::Effects& e) -> auto& { return e.directionalFeather; },
        [&](doc::DirectionalFeather& r, const Keys&) {
            if (widths) r.widths = *widths;
            // Switched on with nothing to feather: the default width on every side.
            if (r.on && std::ranges::none_of(r.widths, [](double w) { return w > 0; })) r.widths.fill(9.0);
        });
}

Result feather(Session& session, const json::Value& params) {
    const double width = std::max(number_param(params, "width").value_or(9.0), 0.0);
    return per_frame(session, params, [&](doc::Item& item) { item.effects.feather = width; });
}

Result global_light(Session& session, const json::Value& params) {
    const auto angle = number_param(params, "angle");
    if (!angle) return std::unexpected(bad("object.globalLight", "angle required"));
    // Into [-180, 180).
    double a = std::fmod(*angle + 180.0, 360.0);
    if (a < 0) a += 360.0;
    a -= 180.0;
    if (a >= 180.0) a -= 360.0;  // a remainder just below 0 rounds up to 360
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        d.settings.mut().globalLight = a;
        return json::Value{{"angle", a}};
    });
}

}  // namespace brivane::engine::cmd::object
