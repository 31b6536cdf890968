// Colour values in commands and the document's swatches and colour groups: a colour read from
// a command's parameters, the name that follows from a colour's value, new swatches, deleting
// them, and the colour groups that fold swatches into folders of the Swatches panel.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "color/swatch.h"
#include "doc/document.h"
#include "doc/styles/styles.h"
#include "engine/cmd/spec.h"
#include "engine/cmd/style.h"
#include "engine/cmd/style_handlers.h"
#include "engine/session.h"
#include "json/utf8.h"

namespace brivane::engine::cmd::style {

namespace {

constexpr std::string_view CREATE_SWATCH = "swatch.create";
constexpr std::string_view DELETE_SWATCH = "swatch.delete";
constexpr std::string_view NEW_GROUP = "swatch.newColorGroup";
constexpr std::string_view MOVE_TO_GROUP = "swatch.moveToGroup";
constexpr std::string_view UNGROUP = "swatch.ungroupColorGroup";
constexpr std::string_view RENAME_GROUP = "swatch.renameColorGroup";

// A component given as a fraction (at most 1) or on the scale `full` (above 1), in double and
// rounded to single precision once; none when the result is not finite.
std::optional<float> component(const json::Value& v, double full) {
    if (!v.is_number()) return std::nullopt;
    const double given = v.get<double>();
    const float out = static_cast<float>(given > 1.0 ? given / full : given);
    if (!std::isfinite(out)) return std::nullopt;
    return out;
}

// The string elements of the array under `key`, in order; nothing for any other value.
std::vector<std::string> names_of(const json::Value& params, std::string_view key) {
    std::vector<std::string> out;
    if (const json::Value* list = member(params, key); list && list->is_array())
        for (const json::Value& n : *list)
            if (n.is_string()) out.push_back(n.get<std::string>());
    return out;
}

const color::Swatch* find_swatch(const doc::Document& d, std::string_view name) {
    const auto it = std::ranges::find(d.swatches, name, &color::Swatch::name);
    return it == d.swatches.end() ? nullptr : &*it;
}

doc::ColorGroup* find_group(doc::Document& d, std::string_view name) {
    const auto it = std::ranges::find(d.colorGroups, name, &doc::ColorGroup::name);
    if (it == d.colorGroups.end()) return nullptr;
    const auto at = static_cast<std::size_t>(it - d.colorGroups.begin());
    return &d.colorGroups.mut()[at];
}

// Takes each of `names` out of every colour group.
void ungroup_names(doc::Document& d, const std::vector<std::string>& names) {
    for (doc::ColorGroup& g : d.colorGroups.mut())
        std::erase_if(g.swatches, [&](const std::string& n) { return std::ranges::find(names, n) != names.end(); });
}

}  // namespace

std::optional<color::Color> parse_color(const json::Value& value) {
    if (value.is_string()) return color::Color::from_hex(value.get_ref<const std::string&>());
    if (value.is_array()) {
        if (value.size() < 3) return std::nullopt;
        const auto r = component(value[0], 255.0), g = component(value[1], 255.0), b = component(value[2], 255.0);
        if (!r || !g || !b) return std::nullopt;
        return color::Color::rgb(*r, *g, *b);
    }
    if (value.is_object()) {
        std::optional<float> ink[4];
        const char* keys[4] = {"c", "m", "y", "k"};
        for (int i = 0; i < 4; ++i) {
            const auto it = value.find(keys[i]);
            if (it == value.end()) return std::nullopt;
            ink[i] = component(*it, 100.0);
            if (!ink[i]) return std::nullopt;
        }
        return color::Color::cmyk(*ink[0], *ink[1], *ink[2], *ink[3]);
    }
    return std::nullopt;
}

std::string value_name(const color::Color& colour) {
    if (const color::Color::Cmyk* c = colour.as_cmyk()) return color::swatch::cmyk_name(c->c, c->m, c->y, c->k);
    const color::Vec3 rgb = colour.to_rgb();
    auto byte = [](float v) -> long long {
        const float r = std::round(v * 255.0f);
        // A value far outside 0…1 still gives a name.
        if (!std::isfinite(r)) return 0;
        return static_cast<long long>(std::clamp(r, -1e15f, 1e15f));
    };
    return fmt::format("R={} G={} B={}", byte(rgb[0]), byte(rgb[1]), byte(rgb[2]));
}

std::string unique_swatch_name(const doc::Document& document, std::string_view wanted) {
    return doc::Styles::unique_name(wanted, [&](std::string_view n) { return find_swatch(document, n) != nullptr; });
}

Result create_swatch(Session& session, const json::Value& params) {
    const json::Value* given = member(params, "color");
    if (!given) return std::unexpected(bad(CREATE_SWATCH, "missing color"));
    const auto colour = parse_color(*given);
    if (!colour) return std::unexpected(bad(CREATE_SWATCH, "bad color"));
    const json::Value* spot = member(params, "spot");
    const bool is_spot = spot && spot->is_boolean() && spot->get<bool>();
    const std::string base = str_param(params, "name").value_or(value_name(*colour));

    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        std::string name = unique_swatch_name(d, base);
        json::Value out = json::Value::object();
        out["name"] = name;
        d.swatches.push_back(
            {std::move(name),
             color::SwatchValue::Color{*colour, is_spot ? color::ColorType::Spot : color::ColorType::Process}, false,
             true, false});
        return out;
    });
}

Result delete_swatch(Session& session, const json::Value& params) {
    const std::string name = str_param(params, "name").value_or("");
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        if (const color::Swatch* s = find_swatch(d, name); s && s->locked)
            return std::unexpected(bad(DELETE_SWATCH, "special swatches can't be deleted"));
        // What names the swatch (fills, strokes, text, styles, tints) keeps the name.
        std::erase_if(d.swatches.mut(), [&](const color::Swatch& s) { return s.name == name; });
        ungroup_names(d, {name});
        return json::Value(nullptr);
    });
}

Result new_color_group(Session& session, const json::Value& params) {
    const std::vector<std::string> names = names_of(params, "swatches");
    const auto given = str_param(params, "name");
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        for (const std::string& n : names) {
            const color::Swatch* s = find_swatch(d, n);
            if (!s || s->locked) return std::unexpected(bad(NEW_GROUP, fmt::format("`{}` can't go in a group", n)));
        }
        std::string name;
        if (given) {
            if (find_group(d, *given))
                return std::unexpected(bad(NEW_GROUP, fmt::format("a group named `{}` exists", *given)));
            name = *given;
        } else {
            for (std::uint64_t n = 1;; ++n) {
                name = fmt::format("Color Group {}", n);
                if (!find_group(d, name)) break;
            }
        }
        ungroup_names(d, names);
        d.colorGroups.push_back({name, names});
        json::Value out = json::Value::object();
        out["name"] = std::move(name);
        return out;
    });
}

Result move_to_group(Session& session, const json::Value& params) {
    const std::vector<std::string> names = names_of(params, "swatches");
    const auto group = str_param(params, "group");
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        if (group && !find_group(d, *group))
            return std::unexpected(bad(MOVE_TO_GROUP, fmt::format("no color group `{}`", *group)));
        ungroup_names(d, names);
        if (group) {
            doc::ColorGroup& target = *find_group(d, *group);
            for (const std::string& n : names)
                if (const color::Swatch* s = find_swatch(d, n); s && !s->locked) target.swatches.push_back(n);
        }
        return json::Value(nullptr);
    });
}

Result ungroup_color_group(Session& session, const json::Value& params) {
    const std::string name = str_param(params, "name").value_or("");
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        if (std::erase_if(d.colorGroups.mut(), [&](const doc::ColorGroup& g) { return g.name == name; }) == 0)
            return std::unexpected(bad(UNGROUP, fmt::format("no color group `{}`", name)));
        return json::Value(nullptr);
    });
}

Result rename_color_group(Session& session, const json::Value& params) {
    const std::string name = str_param(params, "name").value_or("");
    const std::string to(json::utf8::trim(str_param(params, "to").value_or("")));
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        if (to.empty() || find_group(d, to))
            return std::unexpected(bad(RENAME_GROUP, fmt::format("can't rename to `{}`", to)));
        doc::ColorGroup* group = find_group(d, name);
        if (!group) return std::unexpected(bad(RENAME_GROUP, fmt::format("no color group `{}`", name)));
        group->name = to;
        return json::Value(nullptr);
    });
}

}  // namespace brivane::engine::cmd::style
