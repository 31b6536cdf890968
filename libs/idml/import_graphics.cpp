// Colours, tints, stroke styles, inks, gradients and colour groups of an IDML package, and the
// answer to which document swatch an IDML colour reference names.

#include <algorithm>
#include <cmath>
#include <limits>

#include "color/lab.h"
#include "idml/import.h"
#include "idml/import_values.h"
#include "idml/names.h"
#include "pkg/numtext.h"

namespace brivane::idml::import_ {

namespace {

using color::Color;
using color::Swatch;
using color::SwatchValue;
using values::finite_num;

// A colour component or ratio in 0 to 1, as the swatch model holds them.
float unit(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }

// A ratio narrowed to single precision without overflowing.
float narrow(double v) {
    // The clamp comes before the cast because converting a double outside the range of float is
    // undefined. A value such as 1e300 becomes the largest float instead.
    constexpr double MAX = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(v, -MAX, MAX));
}

// CIE Lab (D50 white) to display sRGB, in single precision.
Color lab_color(double l_in, double a_in, double b_in) {
    const float l = narrow(l_in), a = narrow(a_in), b = narrow(b_in);
    // Undoes the Lab encoding: L = 50 gives fy = 66 / 116, about 0.569, whose cube is a luminance
    // of about 0.184. The a and b values shift fx and fz away from fy, so a neutral colour has all
    // three equal.
    const float fy = (l + 16.0f) / 116.0f;
    const float fx = fy + a / 500.0f;
    const float fz = fy - b / 200.0f;
    const auto f = [](float t) {
        const float t3 = t * t * t;
        // The cube holds only above the threshold; darker values lie on the straight part of the
        // curve. Both branches meet at t = 6/29, where each gives about 0.008856, so there is no
        // jump between them.
        return t3 > 0.008856452f ? t3 : (116.0f * t - 16.0f) / 903.2963f;
    };
    // Y is taken from l directly, with the same switch expressed as lightness: l = 8 is where fy
    // reaches 6/29. The factors 0.9642, 1 and 0.82521 scale the result to the D50 white point.
    const color::Vec3 xyz{0.9642f * f(fx), 1.0f * (l > 8.0000014f ? fy * fy * fy : l / 903.2963f), 0.82521f * f(fz)};
    color::Vec3 rgb = color::lab::xyz_to_srgb(xyz);
    // Values beyond single precision overflow on the way; such a colour is black.
    for (float& c : rgb)
        if (!std::isfinite(c)) c = 0.0f;
    return Color::rgb(rgb[0], rgb[1], rgb[2]);
}

// The colour of a "Color" element, none when it has too few values for its space.
std::optional<Color> color_of(const El& el) {
    const std::vector<double> v = numbers_in(el.get("ColorValue").value_or(""));
    const auto space = el.get("Space");
    if (space == "RGB") {
        if (v.size() < 3) return std::nullopt;
        // RGB components run from 0 to 255, so 51 becomes 0.2. Values outside the range are
        // clamped, and values after the third are ignored.
        return Color::rgb(unit(v[0] / 255), unit(v[1] / 255), unit(v[2] / 255));
    }
    if (space == "LAB") {
        if (v.size() < 3) return std::nullopt;
        return lab_color(v[0], v[1], v[2]);
    }
    // Every other space, a missing Space attribute included, is read as CMYK percentages and needs
    // four values.
    if (v.size() < 4) return std::nullopt;
    return Color::cmyk(unit(v[0] / 100), unit(v[1] / 100), unit(v[2] / 100), unit(v[3] / 100));
}

// Only the bare prefix counts as no name; a name with text after "$ID/" is still a name here.
bool unnamed(std::optional<std::string_view> name) { return !name || name->empty() || *name == "$ID/"; }

// A whole number for a swatch name: nearest, halves away from zero.
std::string whole(float v) {
    // The finite test must precede the conversion, since turning an infinity or NaN into an
    // integer is undefined.
    const float r = std::round(v);
    if (!std::isfinite(r)) return "0";
    return std::to_string(static_cast<long long>(r));
}

std::string loose_name(const Color& c) {
    if (const auto* rgb = c.as_rgb())
        return "R=" + whole(255 * rgb->r) + " G=" + whole(255 * rgb->g) + " B=" + whole(255 * rgb->b);
    if (const auto* cmyk = c.as_cmyk()) return color::swatch::cmyk_name(cmyk->c, cmyk->m, cmyk->y, cmyk->k);
    return "K=" + whole(100 * c.as_gray()->k);
}

// A swatch collected while reading, placed at the end of `graphics`.
struct Pending {
    // Key under which the final name is recorded in `swatch_names`. The maps in `graphics` hold
    // views of this string, so an entry must stay put while such a map is in use.
    std::string self;
    Swatch swatch;
    // A tint's base when that is a collected swatch (its collection index): the tint follows the
    // name the base is finally placed under.
    std::optional<std::size_t> base;
    // Recorded before the colour groups reorder the entries, so that `base` can still be followed
    // after the sort.
    std::size_t order = 0;  // the collection index
};

}  // namespace

// Enters the names of swatches that were added to the list without `append_swatch`. `synced_`
// counts the leading entries already seen, so this relies on the list only growing and on entered
// names staying as they are.
void Importer::sync_taken() {
    for (; synced_ < swatches.size(); ++synced_) taken_.insert(swatches[synced_].name);
}

// The sync has to come first: setting `synced_` to the full size afterwards would otherwise pass
// over earlier entries whose names were not yet in `taken_`.
void Importer::append_swatch(Swatch swatch) {
    sync_taken();
    taken_.insert(swatch.name);
    swatches.push_back(std::move(swatch));
    synced_ = swatches.size();
}

// Gives back the wanted name if it is free, else the first free numbered one: with "Red" taken the
// answer is "Red 2", then "Red 3". An unnumbered answer is not reserved, so the caller must append
// the swatch before asking for the same name again.
std::string Importer::free_swatch_name(const std::string& wanted) {
    sync_taken();
    if (!taken_.contains(wanted)) return wanted;
    // One counter is kept per wanted name, starting at 2, so a long run of duplicates does not try
    // the low numbers again each time.
    std::uint64_t& next = next_number_.try_emplace(wanted, 2).first->second;
    // Every number below `next` was taken when last tried, and names are never given back.
    for (;; ++next) {
        std::string candidate = wanted + " " + std::to_string(next);
        if (!taken_.contains(candidate)) {
            ++next;
            return candidate;
        }
    }
}

std::string Importer::swatch_ref(std::string_view reference) {
    const std::string key(reference);
    // Earlier answers come first, so a reference keeps its name and a swatch made on demand below
    // is made only once.
    if (const auto it = swatch_names.find(key); it != swatch_names.end()) return it->second;
    if (reference.empty() || reference == "n") return "[None]";
    if (const auto it = hidden_swatches.find(key); it != hidden_swatches.end()) {
        // A hidden swatch joins the list at its first use. It leaves `hidden_swatches` at the same
        // time, and later references are answered from `swatch_names`.
        Swatch s = std::move(it->second);
        hidden_swatches.erase(it);
        s.name = free_swatch_name(s.name);
        swatch_names[key] = s.name;
        // The name is copied before the swatch is moved into the list, as `s` must not be read for
        // it afterwards.
        std::string name = s.name;
        append_swatch(std::move(s));
        return name;
    }
    if (const auto it = loose_colors.find(key); it != loose_colors.end()) {
        std::string name = loose_name(it->second);
        sync_taken();
        // A loose colour is named after its values, so a swatch already bearing that name answers
        // the reference and no numbered copy is made.
        if (!taken_.contains(name))
            append_swatch({name, SwatchValue::Color{it->second, color::ColorType::Process}, false, false, false});
        swatch_names[key] = name;
        return name;
    }
    // This answer is not recorded, so a reference that becomes known later can still be resolved.
    return "[None]";
}

void Importer::graphics(std::span<const El> elements) {
    // Collected swatches wait here until the colour groups have fixed their order. Tints are read
    // after the colours and gradients after both, because each step looks up what the earlier ones
    // collected. A tint whose base is a loose colour can already add that base to `swatches`.
    std::vector<Pending> pending;
    std::unordered_map<std::string, std::size_t> collected;  // Self to its last collected colour or tint

    // Colours.
    for (const El& el : elements) {
        if (el.local() != "Color") continue;
        const auto self = el.get("Self");
        if (!self) continue;
        const std::optional<Color> c = color_of(el);
        if (!c) continue;
        const bool spot = el.get("Model") == "Spot";
        // Neither of these is collected, so the values given for them are not used. `stop_color`
        // below has fixed answers for both.
        if (*self == "Color/Registration" || *self == "Color/Black") continue;
        if (*self == "Color/Paper") {
            // Paper without any ink is stored as RGB white; other paper colours are stored as
            // read. The value replaces that of the existing "[Paper]" swatch, and nothing is added
            // when the list has none.
            Color paper = *c;
            if (const auto* k = paper.as_cmyk(); k && k->c == 0 && k->m == 0 && k->y == 0 && k->k == 0)
                paper = Color::rgb(1, 1, 1);
            const auto it = std::ranges::find(swatches, std::string_view("[Paper]"), &Swatch::name);
            if (it != swatches.end()) it->value = SwatchValue::Paper{paper};
            continue;
        }
        const auto name = el.get("Name");
        // These colours get no swatch of their own yet. `swatch_ref` makes one if something refers
        // to them, while gradient stops read the colour without making any.
        if (el.get("Visible") == "false" || unnamed(name) || el.get("Model") == "Registration") {
            loose_colors[std::string(*self)] = *c;
            continue;
        }
        // False for names that begin like a list of component values: "C=0 M=100 Y=0 K=0" gives
        // false, "Sunset" gives true.
        const bool named = name->size() < 2 || !(name->starts_with("C=") || name->starts_with("R="));
        swatch_names[std::string(*self)] = std::string(*name);
        pending.push_back(
            {std::string(*self),
             {std::string(*name), SwatchValue::Color{*c, spot ? color::ColorType::Spot : color::ColorType::Process},
              false, named, false},
             std::nullopt});
        collected[std::string(*self)] = pending.size() - 1;
    }

    // Tints.
    for (const El& el : elements) {
        if (el.local() != "Tint") continue;
        const auto self = el.get("Self");
        if (!self) continue;
        const auto base_ref = el.get("BaseColor");
        std::optional<std::size_t> base_at;
        if (base_ref)
            if (const auto it = collected.find(std::string(*base_ref)); it != collected.end()) base_at = it->second;
        // Resolving the base may append a swatch, as happens for a loose colour. A tint without a
        // BaseColor is a tint of black.
        const std::string base = base_ref ? swatch_ref(*base_ref) : std::string("[Black]");
        // The link is kept only if the collected entry bears the name the reference resolved to;
        // otherwise the tint stays with the base name it has now.
        if (base_at && pending[*base_at].swatch.name != base) base_at.reset();
        const double t = finite_num(el, "TintValue").value_or(100.0);
        const auto given = el.get("Name");
        // An unnamed tint is called after its base and percentage, so base "Sunset" at 40 becomes
        // "Sunset 40%". A missing TintValue counts as 100.
        std::string name = unnamed(given) ? base + " " + names::num(t) + "%" : std::string(*given);
        swatch_names[std::string(*self)] = name;
        pending.push_back({std::string(*self),
                           {std::move(name), SwatchValue::Tint{base, unit(t / 100)}, false, true, false},
                           base_at});
        // Tints are registered as well, so a later tint can use this one as its base.
        collected[std::string(*self)] = pending.size() - 1;
    }

    // Stroke styles.
    for (const El& el : elements) {
        const std::string_view kind = el.local();
        if (kind != "DashedStrokeStyle" && kind != "DottedStrokeStyle" && kind != "StripedStrokeStyle") continue;
        const auto name = el.get("Name");
        if (!el.get("Self") || !name) continue;
        doc::StrokeType type;
        if (kind == "DashedStrokeStyle") {
            type = doc::StrokeType::Dashed{numbers_in(el.get("DashArray").value_or(""))};
        } else if (kind == "DottedStrokeStyle") {
            type = doc::StrokeType::Dotted{};
        } else {
            const std::vector<double> v = numbers_in(el.get("StripeArray").value_or(""));
            doc::StrokeType::Stripes stripes;
            // The numbers are pairs of start and end percentages, stored as start and width: 0 25
            // 75 100 gives the bands (0, 0.25) and (0.75, 0.25). A number left over at the end is
            // ignored.
            for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
                const doc::StrokeBand band{v[i] / 100, (v[i + 1] - v[i]) / 100};
                if (std::isfinite(band.start) && std::isfinite(band.width)) stripes.bands.push_back(band);
            }
            type = std::move(stripes);
        }
        strokeStyles.push_back({std::string(*name), std::move(type)});
    }

    // Inks.
    for (const El& el : elements) {
        if (el.local() != "Ink") continue;
        const auto name = el.get("Name");
        if (!name || name->starts_with("$ID/")) continue;
        if (*name == "Process Cyan" || *name == "Process Magenta" || *name == "Process Yellow" ||
            *name == "Process Black")
            continue;
        if (el.get("ConvertToProcess") == "true") inks.toProcess.emplace_back(*name);
        const auto alias = el.get("AliasInkName");
        // An alias that names the ink itself, is empty or starts with "$ID/" is not recorded.
        if (alias && !alias->empty() && *alias != *name && !alias->starts_with("$ID/"))
            inks.aliases.push_back({std::string(*name), std::string(*alias)});
    }

    // Gradients. Tint stops resolve over the swatch list followed by the collected swatches.
    std::unordered_map<std::string_view, std::size_t> pending_at;  // the last pending entry per Self
    // A later entry with the same Self replaces an earlier one. The keys are views into `pending`,
    // which must not grow or be reordered until the map is cleared.
    for (std::size_t i = 0; i < pending.size(); ++i) pending_at[pending[i].self] = i;
    // Built at the first stop that uses a tint and then shared by all gradients. It stays valid
    // because neither `swatches` nor `pending` changes while the gradients are read.
    std::optional<std::vector<Swatch>> resolution;
    const auto stop_color = [&](std::optional<std::string_view> ref) -> Color {
        if (!ref) return Color::rgb(0, 0, 0);
        if (const auto it = loose_colors.find(std::string(*ref)); it != loose_colors.end()) return it->second;
        if (*ref == "Color/Registration") return Color::cmyk(1, 1, 1, 1);
        if (*ref == "Color/Black") return Color::cmyk(0, 0, 0, 1);
        if (*ref == "Color/Paper") return Color::rgb(1, 1, 1);
        const auto at = pending_at.find(*ref);
        if (at == pending_at.end()) return Color::rgb(0, 0, 0);
        const SwatchValue& v = pending[at->second].swatch.value;
        if (const auto* c = v.get<SwatchValue::Color>()) return c->color;
        if (const auto* t = v.get<SwatchValue::Tint>()) {
            if (!resolution) {
                resolution = swatches;
                for (const Pending& p : pending) resolution->push_back(p.swatch);
            }
            if (auto c = color::swatch::resolve(*resolution, t->base, t->tint)) return *c;
        }
        return Color::rgb(0, 0, 0);
    };
    // Kept apart from `pending` while reading, since adding there could move the strings that
    // `pending_at` views.
    std::vector<Pending> gradients;
    for (const El& el : elements) {
        if (el.local() != "Gradient") continue;
        const auto self = el.get("Self");
        if (!self) continue;
        color::Gradient g;
        for (const El* stop : el.find_all("GradientStop")) {
            color::GradientStop s;
            s.color = stop_color(stop->get("StopColor"));
            s.offset = narrow(finite_num(*stop, "Location").value_or(0.0) / 100);
            // The file puts a midpoint on the stop that ends the span, the model on the stop that
            // begins it. With stops A and B, a Midpoint of 30 on B sets A's midpoint to 0.3, and
            // one on the first stop is dropped.
            if (const auto mid = finite_num(*stop, "Midpoint"); mid && !g.stops.empty())
                g.stops.back().midpoint = narrow(*mid / 100);
            g.stops.push_back(s);
        }
        g.kind = el.get("Type") == "Radial" ? color::GradientKind::Radial : color::GradientKind::Linear;
        const auto name = el.get("Name");
        if (el.get("Visible") == "false" || unnamed(name)) {
            // An unlisted gradient waits under a stock name. If `swatch_ref` brings in two of
            // them, they become "Gradient" and "Gradient 2", provided both names are free.
            hidden_swatches[std::string(*self)] = {"Gradient", SwatchValue::Gradient{std::move(g)}, false, false,
                                                   false};
            continue;
        }
        swatch_names[std::string(*self)] = std::string(*name);
        gradients.push_back(
            {std::string(*self), {std::string(*name), SwatchValue::Gradient{std::move(g)}, false, true, false}, {}});
    }
    // The views must go before the gradients are added, which may reallocate `pending`.
    pending_at.clear();
    for (Pending& p : gradients) pending.push_back(std::move(p));
    for (std::size_t i = 0; i < pending.size(); ++i) pending[i].order = i;

    // Colour groups set the order; the rest follow as collected.
    std::unordered_map<std::string_view, std::size_t> position;
    std::size_t count = 0;
    for (const El& el : elements) {
        if (el.local() != "ColorGroup") continue;
        // The first mention of a swatch fixes its place. The counter also advances on repeats, so
        // A, B, A, C gives 0, 1 and 3 with a count of 4; the gaps do no harm, as only the order
        // matters.
        for (const El* member : el.find_all("ColorGroupSwatch"))
            if (const auto ref = member->get("SwatchItemRef")) position.try_emplace(*ref, count++);
    }
    if (count > 0) {
        const auto key = [&](const Pending& p) {
            const auto it = position.find(p.self);
            // Swatches in no group share the key `count`, which is above every position, so they
            // go last. The stable sort keeps them in collected order.
            return it == position.end() ? count : it->second;
        };
        std::ranges::stable_sort(pending, {}, key);
    }

    // Placement: a name the list already holds takes the next free number.
    std::vector<std::size_t> order(pending.size());               // collection index to swatch index
    std::vector<std::pair<std::size_t, std::size_t>> tint_bases;  // (swatch index, base's collection index)
    for (Pending& p : pending) {
        sync_taken();
        if (taken_.contains(p.swatch.name)) {
            p.swatch.name = free_swatch_name(p.swatch.name);
            // References made by Self have to find the new name, so the map is updated along with
            // the swatch.
            swatch_names[p.self] = p.swatch.name;
        }
        order[p.order] = swatches.size();
        // The base is only noted here, because the group order can place a tint before its base.
        // The names are filled in once all swatches have their place.
        if (p.base) tint_bases.emplace_back(swatches.size(), *p.base);
        append_swatch(std::move(p.swatch));
    }
    // A tint follows its base under the name the base was finally placed as.
    for (const auto& [index, base] : tint_bases)
        if (auto* t = std::get_if<SwatchValue::Tint>(&swatches[index].value.value))
            t->base = swatches[order[base]].name;

    // Colour groups, named by the swatches' final names.
    for (const El& el : elements) {
        // The root group makes no group of its own, although its members did count for the order
        // above.
        if (el.local() != "ColorGroup" || el.get("IsRootColorGroup") == "true") continue;
        doc::ColorGroup group;
        const auto name = el.get("Name");
        group.name = name ? std::string(*name) : "Color Group";
        for (const El* member : el.find_all("ColorGroupSwatch")) {
            const auto ref = member->get("SwatchItemRef");
            if (!ref) continue;
            // Looks the name up without `swatch_ref`, so that merely listing a hidden gradient or
            // loose colour in a group does not create a swatch. Members without a known name are
            // left out.
            if (const auto it = swatch_names.find(std::string(*ref)); it != swatch_names.end())
                group.swatches.push_back(it->second);
        }
        colorGroups.push_back(std::move(group));
    }
}

}  // namespace brivane::idml::import_
