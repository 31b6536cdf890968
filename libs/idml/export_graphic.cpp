/*
 * Builds the graphics part: colours, inks, tints, the empty swatch, gradients, colour groups and
 * stroke styles. graphic_part() gathers the kinds in separate lists and joins them at the end,
 * because a gradient may still add a colour after the swatches are done. The first pass over the
 * swatches writes colours and tints and remembers the colours; the second writes gradients and
 * looks their stops up among them, so the two cannot change places.
 */
#include <array>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "doc/document.h"
#include "idml/export.h"
#include "idml/names.h"

namespace brivane::idml::export_ {

namespace {

// "Space" and "ColorValue" of a colour; gray is written as CMYK black.
std::pair<std::string_view, std::string> color_value(const color::Color& c) {
    // Widens to double before scaling, so the product is not rounded to float. Nothing is rounded
    // to whole steps: an RGB component of 0.5 becomes 127.5.
    const auto s = [](float v, double scale) { return names::num(static_cast<double>(v) * scale); };
    if (const auto* rgb = std::get_if<color::Color::Rgb>(&c.value))
        return {"RGB", s(rgb->r, 255) + ' ' + s(rgb->g, 255) + ' ' + s(rgb->b, 255)};
    if (const auto* cmyk = std::get_if<color::Color::Cmyk>(&c.value))
        return {"CMYK", s(cmyk->c, 100) + ' ' + s(cmyk->m, 100) + ' ' + s(cmyk->y, 100) + ' ' + s(cmyk->k, 100)};
    // Gray is what remains after the two tests above. std::get throws if the variant holds
    // something else, so a further kind of colour needs its own branch before this line.
    return {"CMYK", "0 0 0 " + s(std::get<color::Color::Gray>(c.value).k, 100)};
}

// The identifier and the visible name are separate, because a colour made for a gradient stop has
// an id but only "$ID/" as its name.
El color_el(std::string_view self, std::string_view name, std::string_view model, const color::Color& c,
            std::string_view override_, bool editable, bool removable, bool visible) {
    El e("Color");
    e.set("Self", self);
    e.set("Model", model);
    const auto [space, value] = color_value(c);
    e.set("Space", space);
    e.set("ColorValue", value);
    e.set("ColorOverride", override_);
    e.set("AlternateSpace", "NoAlternateColor");
    e.set("AlternateColorValue", "");
    e.set("Name", name);
    e.set("ColorEditable", bool_s(editable));
    e.set("ColorRemovable", bool_s(removable));
    e.set("Visible", bool_s(visible));
    e.set("SwatchCreatorID", "7937");
    return e;
}

// Callers pass the size of the ink list plus one as the trap order, so the order follows the
// position: the four process inks get 1 to 4 and the first spot colour gets 5.
El ink_el(std::string_view self, std::string_view name, std::string_view angle, bool to_process,
          std::string_view density, std::size_t trap_order) {
    El e("Ink");
    e.set("Self", self);
    e.set("Name", name);
    e.set("Angle", angle);
    e.set("ConvertToProcess", bool_s(to_process));
    e.set("Frequency", "70");
    e.set("NeutralDensity", density);
    e.set("PrintInk", "true");
    e.set("TrapOrder", trap_order);
    e.set("InkType", "Normal");
    return e;
}

void set_swatch_flags(El& e) {
    e.set("ColorEditable", "true");
    e.set("ColorRemovable", "true");
    e.set("Visible", "true");
    e.set("SwatchCreatorID", "7937");
}

constexpr std::array<std::string_view, 18> BUILT_IN_STROKES{
    "Triple_Stroke", "ThickThinThick", "ThinThickThin",     "ThickThick",        "ThickThin",        "ThinThick",
    "ThinThin",      "Japanese Dots",  "White Diamond",     "Left Slant Hash",   "Right Slant Hash", "Straight Hash",
    "Wavy",          "Canned Dotted",  "Canned Dashed 3x2", "Canned Dashed 4x4", "Dashed",           "Solid",
};

// The four names whose `Self` is fixed: the fixed elements (Black, Paper, Registration and the
// `Swatch`) stand for them, so a document swatch of that name is never written a second time
// under the same `Self`, whatever its kind.
bool fixed_swatch(std::string_view name) {
    return name == "[None]" || name == "[Paper]" || name == "[Black]" || name == "[Registration]";
}

}  // namespace

El Ex::graphic_part() {
    std::vector<Node> colors, inks, tints, gradients, groups, styles;

    // Paper without ink, used when the document has no [Paper] swatch or none that sets another
    // colour.
    color::Color paper = color::Color::cmyk(0, 0, 0, 0);
    for (const color::Swatch& s : doc->swatches) {
        if (s.name != "[Paper]") continue;
        if (const auto* p = s.value.get<color::SwatchValue::Paper>()) {
            const auto* rgb = std::get_if<color::Color::Rgb>(&p->color.value);
            // Pure RGB white counts as the default and stays CMYK 0 0 0 0; the comparison is
            // exact, so a slightly darker white is taken over as it is. Only the first [Paper]
            // swatch is looked at.
            if (!(rgb && rgb->r == 1 && rgb->g == 1 && rgb->b == 1)) paper = p->color;
        }
        break;
    }
    colors.emplace_back(color_el("Color/Black", "Black", "Process", color::Color::cmyk(0, 0, 0, 1), "Specialblack",
                                 false, false, true));
    colors.emplace_back(color_el("Color/Paper", "Paper", "Process", paper, "Specialpaper", true, false, true));
    colors.emplace_back(color_el("Color/Registration", "Registration", "Registration", color::Color::cmyk(1, 1, 1, 1),
                                 "Specialregistration", false, false, true));

    static constexpr std::array<std::array<std::string_view, 3>, 4> PROCESS_INKS{{
        {"Process Cyan", "75", "0.61"},
        {"Process Magenta", "15", "0.76"},
        {"Process Yellow", "0", "0.16"},
        {"Process Black", "45", "1.7"},
    }};
    for (const auto& [name, angle, density] : PROCESS_INKS)
        inks.emplace_back(
            ink_el("Ink/$ID/" + std::string(name), "$ID/" + std::string(name), angle, false, density, inks.size() + 1));

    // Colour swatches and tints; the colours are remembered for the gradient stops.
    std::vector<std::pair<color::Color, std::string>> lookup;
    const doc::InkManager& ink_manager = doc->inks;
    for (const color::Swatch& s : doc->swatches) {
        if (fixed_swatch(s.name)) continue;
        const std::string id(sw(s.name));
        if (const auto* c = s.value.get<color::SwatchValue::Color>()) {
            const bool spot = c->color_type == color::ColorType::Spot;
            colors.emplace_back(color_el(id, s.name, spot ? "Spot" : "Process", c->color, "Normal", true, true, true));
            // Process and spot colours are both remembered. Only a spot colour goes on from here,
            // since a process colour has no ink of its own.
            lookup.emplace_back(c->color, id);
            if (!spot) continue;
            // The alias goes into an otherwise empty element, and the attributes of ink_el() are
            // appended afterwards, which puts AliasInkName ahead of Self. If several aliases name
            // the same ink, the first one counts.
            El ink("Ink");
            for (const auto& alias : ink_manager.aliases)
                if (alias[0] == s.name) {
                    ink.set("AliasInkName", alias[1]);
                    break;
                }
            // The document-wide switch wins; without it, the ink has to be listed by name.
            const bool to_process = ink_manager.allToProcess ||
                                    std::find(ink_manager.toProcess.begin(), ink_manager.toProcess.end(), s.name) !=
                                        ink_manager.toProcess.end();
            El rest = ink_el("Ink/" + esc_id(s.name), s.name, "45", to_process, "0.5", inks.size() + 1);
            ink.attrs.insert(ink.attrs.end(), rest.attrs.begin(), rest.attrs.end());
            inks.emplace_back(std::move(ink));
        } else if (const auto* t = s.value.get<color::SwatchValue::Tint>()) {
            El e("Tint");
            e.set("Self", id);
            // The tint is a fraction and is written as a percentage, so 0.25 becomes 25.
            e.set("TintValue", names::num(static_cast<double>(t->tint) * 100));
            e.set("BaseColor", sw(t->base));
            e.set("Name", s.name);
            e.set("ColorOverride", "Normal");
            e.set("AlternateSpace", "NoAlternateColor");
            e.set("AlternateColorValue", "");
            set_swatch_flags(e);
            tints.emplace_back(std::move(e));
        }
    }

    // A separate pass, because a stop may use a colour whose swatch comes after the gradient in
    // the list.
    for (const color::Swatch& s : doc->swatches) {
        const auto* g = s.value.get<color::SwatchValue::Gradient>();
        if (!g || fixed_swatch(s.name)) continue;
        const std::string id(sw(s.name));
        El e("Gradient");
        e.set("Self", id);
        e.set("Type", g->gradient.kind == color::GradientKind::Radial ? "Radial" : "Linear");
        e.set("Name", s.name);
        set_swatch_flags(e);
        // Spaces and slashes are replaced only in the identifiers of the stops: an id "Gradient/My
        // Fade" gives stops that begin with "Gradient_My_Fade", while the gradient keeps its own
        // Self.
        std::string stop_base = id;
        for (char& ch : stop_base)
            if (ch == ' ' || ch == '/') ch = '_';
        const auto& stops = g->gradient.stops;
        for (std::size_t i = 0; i < stops.size(); ++i) {
            const color::Color& c = stops[i].color;
            std::string color_id;
            // Stops hold colours, not swatch names, so the swatch is found by equal value. Where
            // several swatches have the same colour, the first one is used.
            for (const auto& [known, known_id] : lookup)
                if (known == c) {
                    color_id = known_id;
                    break;
                }
            // A colour that matches no swatch is added as an invisible one without a name. It is
            // remembered too, so later stops with the same colour share it.
            if (color_id.empty()) {
                color_id = "Color/" + uid(next_id());
                colors.emplace_back(color_el(color_id, "$ID/", "Process", c, "Normal", true, true, false));
                lookup.emplace_back(c, color_id);
            }
            El stop("GradientStop");
            stop.set("Self", stop_base + "GradientStop" + std::to_string(i));
            stop.set("StopColor", color_id);
            stop.set("Location", names::num(static_cast<double>(stops[i].offset) * 100));
            // The document keeps a midpoint with the stop before it, while the file puts it on the
            // stop after. With two stops, a midpoint of 0.5 on the first is written as 50 on the
            // second, and the first gets none.
            if (i > 0) stop.set("Midpoint", names::num(static_cast<double>(stops[i - 1].midpoint) * 100));
            e.children.emplace_back(std::move(stop));
        }
        gradients.emplace_back(std::move(e));
    }

    El none("Swatch");
    none.set("Self", "Swatch/None");
    none.set("Name", "None");
    none.set("ColorEditable", "false");
    none.set("ColorRemovable", "false");
    none.set("Visible", "true");
    none.set("SwatchCreatorID", "7937");

    for (std::size_t g = 0; g < doc->colorGroups.size(); ++g) {
        const doc::ColorGroup& group = doc->colorGroups[g];
        El e("ColorGroup");
        e.set("Self", "ColorGroup/" + esc_id(group.name));
        e.set("Name", group.name);
        e.set("IsRootColorGroup", "false");
        for (std::size_t m = 0; m < group.swatches.size(); ++m) {
            // Names without a known swatch are left out. The member number is the position in the
            // group, so such a gap stays visible in the identifiers.
            const auto it = swatch_ids.find(group.swatches[m]);
            if (it == swatch_ids.end()) continue;
            El member("ColorGroupSwatch");
            member.set("Self", "u" + std::to_string(g) + "ColorGroupSwatch" + std::to_string(m));
            member.set("SwatchItemRef", it->second);
            e.children.emplace_back(std::move(member));
        }
        groups.emplace_back(std::move(e));
    }

    for (const doc::StrokeStyleDef& style : doc->strokeStyles) {
        El e;
        if (const auto* dashed = style.kind.get<doc::StrokeType::Dashed>()) {
            e.name = "DashedStrokeStyle";
            std::string array;
            // The lengths are joined with single spaces and none at the front; an empty pattern
            // gives an empty attribute.
            for (double len : dashed->pattern) array += (array.empty() ? "" : " ") + names::num(len);
            e.set("DashArray", array);
        } else if (style.kind.is<doc::StrokeType::Dotted>()) {
            e.name = "DottedStrokeStyle";
            e.set("DotArray", "0 200");
        } else if (const auto* stripes = style.kind.get<doc::StrokeType::Stripes>()) {
            e.name = "StripedStrokeStyle";
            std::string array;
            for (const doc::StrokeBand& band : stripes->bands) {
                if (!array.empty()) array += ' ';
                // A band is held as start and width but written as start and end in percent: start
                // 0.25 and width 0.5 give 25 and 75.
                array += names::pt(band.start * 100, (band.start + band.width) * 100);
            }
            e.set("StripeArray", array);
        } else {
            // Other kinds of stroke have no element here, so the half-built one is dropped before
            // it gets a Self.
            continue;
        }
        e.set("Self", "CustomStrokeStyle/" + style.name);
        e.set("Name", style.name);
        styles.emplace_back(std::move(e));
    }
    // The built-in styles are listed after the document's own, whether or not the document uses
    // them.
    for (std::string_view name : BUILT_IN_STROKES) {
        El e("StrokeStyle");
        e.set("Self", "StrokeStyle/$ID/" + std::string(name));
        e.set("Name", "$ID/" + std::string(name));
        styles.emplace_back(std::move(e));
    }

    // Joined only now that every list is complete. The nodes are moved out, so the lists must not
    // be read after this, and the empty swatch sits between the tints and the gradients.
    El root = pkg_root("Graphic");
    for (auto* list : {&colors, &inks, &tints})
        for (Node& n : *list) root.children.push_back(std::move(n));
    root.children.emplace_back(std::move(none));
    for (auto* list : {&gradients, &groups, &styles})
        for (Node& n : *list) root.children.push_back(std::move(n));
    return root;
}

}  // namespace brivane::idml::export_
