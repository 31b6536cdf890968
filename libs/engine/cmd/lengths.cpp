#include "engine/cmd/lengths.h"

#include <algorithm>
#include <memory>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/cmd/spec.h"

namespace brivane::engine::cmd {

namespace {

// Whether every number of `v` is finite and within the bound.
bool bounded(const json::Value& v) {
    if (v.is_number()) {
        const double d = v.get<double>();
        return std::isfinite(d) && std::abs(d) <= GEOMETRY_LIMIT;
    }
    if (v.is_array() || v.is_object()) {
        for (const auto& m : v)
            if (!bounded(m)) return false;
    }
    return true;
}

// The character attributes that are lengths.
constexpr std::string_view CHAR_LENGTHS[] = {"baselineShift",       "leading",
                                             "strokeWeight",        "underlineWeight",
                                             "underlineOffset",     "strikethroughWeight",
                                             "strikethroughOffset", "tateChuYokoXOffset",
                                             "tateChuYokoYOffset",  "diacriticXOffset",
                                             "diacriticYOffset"};

// Those attributes as members of `record` ("attrs.baselineShift"), kept for the process.
std::vector<std::string_view> char_lengths(std::string_view record) {
    static std::vector<std::unique_ptr<std::string>> names;
    std::vector<std::string_view> out;
    for (std::string_view member : CHAR_LENGTHS)
        out.emplace_back(*names.emplace_back(std::make_unique<std::string>(fmt::format("{}.{}", record, member))));
    return out;
}

}  // namespace

std::span<const std::string_view> length_params(std::string_view id) {
    // Command id → the parameters holding positions (spread or page coordinates), lengths (pt,
    // or mm where the command says so) and the angles and percentages a drawing takes with them.
    // Sorted by id for the lookup.
    static const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> table = [] {
        std::vector<std::pair<std::string_view, std::vector<std::string_view>>> t = {
            {"anchored.insert", {"yOffset", "xOffset", "spaceBefore", "spaceAfter"}},
            {"anchored.options", {"yOffset", "xOffset", "spaceBefore", "spaceAfter"}},
            {"data.merge", {"insets", "columnSpacing", "rowSpacing"}},
            {"data.options", {"insets", "columnSpacing", "rowSpacing"}},
            {"document.preferences", {"keyboardIncrement", "baselineGrid", "grid"}},
            {"edit.paste", {"at"}},
            {"edit.stepAndRepeat", {"dx", "dy"}},
            {"file.new", {"width", "height", "gutter", "margins", "bleed"}},
            {"file.place", {"rect"}},
            {"find.changeObjects", {"strokeWeight", "change"}},
            {"find.objects", {"strokeWeight"}},
            {"footnote.options",
             {"spaceBefore", "spaceBetween", "firstBaseline", "firstBaselineMin", "rule.weight", "rule.width",
              "rule.offset", "rule.leftIndent"}},
            {"form.set", {"fontSize"}},
            {"frame.create", {"rect"}},
            {"frame.grid", {"rect", "gutter"}},
            {"gap.move", {"at", "delta", "dx", "dy"}},
            {"guide.add", {"position"}},
            {"guide.move", {"position"}},
            {"index.generate", {"rect"}},
            {"layout.createAlternate", {"width", "height"}},
            {"layout.createGuides", {"rowGutter", "columnGutter"}},
            {"layout.documentSetup", {"width", "height", "bleed", "slug"}},
            {"layout.marginsAndColumns", {"margins", "gutter"}},
            {"layout.pageSize", {"width", "height"}},
            {"line.create", {"a", "b"}},
            {"math.insert", {"size", "x", "y"}},
            {"object.bevel", {"size", "angle", "depth"}},
            {"object.caption", {"offset", "height"}},
            {"object.cornerOptions", {"size"}},
            {"object.directionalFeather", {"widths"}},
            {"object.distribute", {"spacing"}},
            {"object.dropShadow", {"distance", "size", "angle", "spread"}},
            {"object.feather", {"width"}},
            {"object.fittingOptions", {"crop"}},
            {"object.gradientFeather", {"from", "to", "angle"}},
            {"object.gradient", {"angle"}},
            {"object.innerGlow", {"size", "choke"}},
            {"object.innerShadow", {"distance", "size", "angle", "choke"}},
            {"object.outerGlow", {"size", "spread"}},
            {"object.qrCode", {"rect"}},
            {"object.satin", {"distance", "size", "angle"}},
            {"object.stroke", {"weight", "type"}},
            {"object.textFrameOptions", {"gutter", "inset", "firstBaseline"}},
            {"object.textWrap", {"offset"}},
            {"path.addAnchor", {"at", "tolerance"}},
            {"path.appendAnchor", {"anchor"}},
            {"path.convertAnchor", {"to"}},
            {"path.create", {"anchors"}},
            {"path.erase", {"points", "tolerance"}},
            {"path.moveAnchors", {"dx", "dy"}},
            {"path.smooth", {"points", "tolerance"}},
            {"path.split", {"at"}},
            {"place.drop", {"x", "y", "rect"}},
            {"quendrel.foldedTest", {"width", "height"}},
            {"quendrel.printerTemplate", {"trimWidth", "trimHeight"}},
            {"snippet.place", {"x", "y"}},
            {"story.placeAndLink", {"rect"}},
            {"strokeStyle.new", {"pattern"}},
            {"style.cell.create", {"insets", "stroke"}},
            {"style.table.create", {"border", "spaceBefore", "spaceAfter"}},
            {"table.dropCells", {"from", "to"}},
            {"table.insert", {"width"}},
            {"table.insertColumn", {"width"}},
            {"table.options", {"border", "spaceBefore", "spaceAfter"}},
            {"table.setCell", {"insets", "stroke"}},
            {"table.setColumnWidth", {"width"}},
            {"table.setRowHeight", {"height"}},
            {"text.placeCaret", {"point"}},
            {"type.char", char_lengths("attrs")},
            {"transform.move", {"dx", "dy"}},
            {"transform.resize", {"from", "to"}},
            {"style.character.create", char_lengths("chars")},
            {"style.character.edit", char_lengths("chars")},
            {"style.paragraph.create", char_lengths("chars")},
            {"style.paragraph.edit", char_lengths("chars")},
            {"transform.rotate", {"angle"}},
            {"transform.set", {"x", "y", "width", "height", "rotation", "shear"}},
            {"transform.shear", {"angle"}},
            {"type.onPath", {"start"}},
            {"type.pathOptions", {"start"}},
        };
        std::ranges::sort(t, {}, &std::pair<std::string_view, std::vector<std::string_view>>::first);
        return t;
    }();
    auto at =
        std::ranges::lower_bound(table, id, {}, &std::pair<std::string_view, std::vector<std::string_view>>::first);
    if (at == table.end() || at->first != id) return {};
    return at->second;
}

std::optional<EngineError> check_lengths(std::string_view id, const json::Value& params,
                                         std::span<const std::string_view> keys) {
    for (std::string_view key : keys) {
        // "rule.weight": the member `weight` of the record `rule`.
        const json::Value* v = &params;
        for (std::size_t from = 0; v;) {
            const std::size_t dot = std::min(key.find('.', from), key.size());
            v = member(*v, key.substr(from, dot - from));
            if (dot == key.size()) break;
            from = dot + 1;
        }
        if (v && !bounded(*v))
            return bad(id, said("`{}` out of range: coordinates and lengths lie within ±1e9 pt", key));
    }
    return std::nullopt;
}

namespace {

// How a checked parameter is read.
enum class Taken : unsigned char {
    Number,     // a number in [low, high]
    Whole,      // a whole number from 0, written as an integer (the command holds it to its bound)
    Measure,    // a number, or a record or list of numbers (ranges: check_lengths)
    Entries,    // a list of numbers, each in [low, high]
};

struct NumberRule {
    std::string_view command;
    std::string_view key;
    Taken taken;
    double low = 0.0;
    double high = 0.0;
};

// Tints and opacities are fractions (1 = 100 %).
const NumberRule NUMBER_RULES[] = {
    {"layout.documentSetup", "height", Taken::Number, -GEOMETRY_LIMIT, GEOMETRY_LIMIT},
    {"layout.documentSetup", "pages", Taken::Whole},
    {"layout.documentSetup", "width", Taken::Number, -GEOMETRY_LIMIT, GEOMETRY_LIMIT},
    {"layout.marginsAndColumns", "gutter", Taken::Number, -GEOMETRY_LIMIT, GEOMETRY_LIMIT},
    {"layout.marginsAndColumns", "margins", Taken::Measure},
    {"layout.pageSize", "height", Taken::Number, -GEOMETRY_LIMIT, GEOMETRY_LIMIT},
    {"layout.pageSize", "width", Taken::Number, -GEOMETRY_LIMIT, GEOMETRY_LIMIT},
    {"layout.pages.insert", "count", Taken::Whole},
    {"object.bevel", "highlightOpacity", Taken::Number, 0, 1},
    {"object.bevel", "shadowOpacity", Taken::Number, 0, 1},
    {"object.dropShadow", "opacity", Taken::Number, 0, 1},
    {"object.fill", "tint", Taken::Number, 0, 1},
    {"object.innerGlow", "opacity", Taken::Number, 0, 1},
    {"object.innerShadow", "opacity", Taken::Number, 0, 1},
    {"object.outerGlow", "opacity", Taken::Number, 0, 1},
    {"object.satin", "opacity", Taken::Number, 0, 1},
    {"object.stroke", "gapTint", Taken::Number, 0, 1},
    {"object.stroke", "tint", Taken::Number, 0, 1},
    {"strokeStyle.new", "pattern", Taken::Entries, 0, GEOMETRY_LIMIT},
};

// A bound as the refusal writes it: whole numbers without a point.
std::string bound_text(double v) {
    if (v == std::floor(v) && std::abs(v) < 1e15) return fmt::format("{}", static_cast<long long>(v));
    return fmt::format("{}", v);
}

bool in_range(const json::Value& v, const NumberRule& rule) {
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    return std::isfinite(d) && d >= rule.low && d <= rule.high;
}

}  // namespace

std::optional<EngineError> check_numbers(std::string_view id, const json::Value& params) {
    const auto first = std::ranges::lower_bound(NUMBER_RULES, id, {}, &NumberRule::command);
    for (auto rule = first; rule != std::end(NUMBER_RULES) && rule->command == id; ++rule) {
        const json::Value* v = member(params, rule->key);
        if (!v || v->is_null()) continue;
        const auto range = [&] {
            return bad(id, said("`{}` must be between {} and {}", rule->key, bound_text(rule->low), bound_text(rule->high)));
        };
        switch (rule->taken) {
        case Taken::Number:
            if (!v->is_number()) return bad(id, said("`{}` must be a number", rule->key));
            if (!in_range(*v, *rule)) return range();
            break;
        case Taken::Whole:
            if (!v->is_number()) return bad(id, said("`{}` must be a number", rule->key));
            // Read as an integer, so "3.0" or "1e9" is no whole number here; the command holds a
            // large one to what it makes.
            if (!v->is_number_unsigned() && !(v->is_number_integer() && v->get<std::int64_t>() >= 0))
                return bad(id, said("`{}` must be a whole number, 0 or more", rule->key));
            break;
        case Taken::Measure: {
            const auto numbers = [](const auto& self, const json::Value& x) -> bool {
                if (x.is_number()) return true;
                if (!x.is_array() && !x.is_object()) return false;
                for (const json::Value& m : x)
                    if (!self(self, m)) return false;
                return true;
            };
            if (!numbers(numbers, *v)) return bad(id, said("`{}` must be a number", rule->key));
            break;
        }
        case Taken::Entries:
            if (!v->is_array()) return bad(id, said("`{}` must be a list of numbers", rule->key));
            for (const json::Value& entry : *v) {
                if (!entry.is_number()) return bad(id, said("`{}` must be a list of numbers", rule->key));
                if (!in_range(entry, *rule))
                    return bad(id, said("every entry of `{}` must be between {} and {}", rule->key,
                                        bound_text(rule->low), bound_text(rule->high)));
            }
            break;
        }
    }
    return std::nullopt;
}

}  // namespace brivane::engine::cmd
