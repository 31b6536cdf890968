// The page-size presets of new documents.

#include "doc/new_document.h"

#include <algorithm>

namespace brivane::doc {

namespace {

struct Preset {
    std::string_view name;
    double width;
    double height;
    geom::Unit units;
    Intent intent;
};

// Millimetres to points, the factor worked out first as the presets' sizes were.
constexpr double MM = 72.0 / 25.4;

constexpr Preset PRESETS[] = {
    {"Letter", 612, 792, geom::Unit::picas, Intent::Print},
    {"Legal", 612, 1008, geom::Unit::picas, Intent::Print},
    {"Tabloid", 792, 1224, geom::Unit::picas, Intent::Print},
    {"Letter - Half", 396, 612, geom::Unit::picas, Intent::Print},
    {"A3", 297 * MM, 420 * MM, geom::Unit::millimeters, Intent::Print},
    {"A4", 210 * MM, 297 * MM, geom::Unit::millimeters, Intent::Print},
    {"A5", 148 * MM, 210 * MM, geom::Unit::millimeters, Intent::Print},
    {"B5", 176 * MM, 250 * MM, geom::Unit::millimeters, Intent::Print},
    {"Business Card", 252, 144, geom::Unit::picas, Intent::Print},
    {"Postcard", 432, 288, geom::Unit::picas, Intent::Print},
    {"Web 1920 \u00D7 1080", 1920, 1080, geom::Unit::pixels, Intent::Web},
    {"Web 1366 \u00D7 768", 1366, 768, geom::Unit::pixels, Intent::Web},
    {"Web 1024 \u00D7 768", 1024, 768, geom::Unit::pixels, Intent::Web},
    {"Mobile 1080 \u00D7 1920", 1080, 1920, geom::Unit::pixels, Intent::Mobile},
    {"Mobile 390 \u00D7 844", 390, 844, geom::Unit::pixels, Intent::Mobile},
    {"Tablet 1024 \u00D7 1366", 1024, 1366, geom::Unit::pixels, Intent::Mobile},
};

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace

std::optional<NewDocument> NewDocument::from_preset(std::string_view name) {
    const auto* preset = std::ranges::find_if(PRESETS, [&](const Preset& p) { return same_name(p.name, name); });
    if (preset == std::end(PRESETS)) return std::nullopt;
    NewDocument settings;
    settings.width = preset->width;
    settings.height = preset->height;
    settings.units = preset->units;
    settings.intent = preset->intent;
    settings.facingPages = preset->intent == Intent::Print;
    return settings;
}

}  // namespace brivane::doc
