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

}  // namespace brivane::engine::cmd
