// The document's named stroke styles: listing, defining and deleting them. Strokes name a style
// and the document resolves the name each time it draws, so no stroke is rewritten here.

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/appearance.h"
#include "doc/document.h"
#include "engine/cmd/families.h"
#include "engine/session.h"
#include "json/record.h"

namespace brivane::engine::cmd::strokes {

namespace {

constexpr std::string_view NEW = "strokeStyle.new";
constexpr std::string_view DELETE = "strokeStyle.delete";
// The least dash or gap, and the least whole pattern, in points.
constexpr double MIN_DASH = 0.01;
// A separate bound, because lengths that pass one by one can still add up to too little: 0.01 and
// 0.01 are each allowed, but their total of 0.02 is refused.
constexpr double MIN_DASH_TOTAL = 0.1;

std::string trimmed(std::string_view s) {
    constexpr std::string_view SPACE = " \t\n\r\f\v";
    const auto first = s.find_first_not_of(SPACE);
    if (first == std::string_view::npos) return {};
    // A character other than white space is known to exist here, so the search from the end
    // succeeds as well. For two blanks, `Wavy` and one blank, the first is at 2 and the last at 5,
    // which gives a length of 4.
    return std::string(s.substr(first, s.find_last_not_of(SPACE) - first + 1));
}

// Entries that are not numbers are skipped, and anything but an array gives an empty list. Nothing
// is refused here; callers judge the result by its size or its values.
std::vector<double> numbers(const json::Value& array) {
    std::vector<double> out;
    if (!array.is_array()) return out;
    for (const json::Value& v : array)
        if (v.is_number()) out.push_back(v.get<double>());
    return out;
}

// The kind a `strokeStyle.new` request describes, or its refusal.
EngineResult<doc::StrokeType> kind_of(const json::Value& params) {
    const auto type_it = params.find("type");
    // A missing type, or one that is not a string, counts as stripes; an unknown string is refused
    // at the end.
    const std::string type =
        type_it != params.end() && type_it->is_string() ? type_it->get<std::string>() : std::string("stripes");
    if (type == "dot") return doc::StrokeType(doc::StrokeType::Dotted{});
    if (type == "dash") {
        doc::StrokeType::Dashed dashed;
        const auto pattern = params.find("pattern");
        // The default stands in only when the key is absent. A `pattern` that is present but not
        // an array becomes an empty list and fails the next test.
        dashed.pattern = pattern == params.end() ? std::vector<double>{12, 4} : numbers(*pattern);
        // Holds for an empty pattern too, so no separate test for emptiness is needed.
        if (std::ranges::none_of(dashed.pattern, [](double v) { return v > 0; }))
            return std::unexpected(bad(NEW, "a dash `pattern` needs a positive length"));
        // Dashes too fine to see keep a viewer drawing without end; zero stays (a dot).
        if (std::ranges::any_of(dashed.pattern, [](double v) { return v > 0 && v < MIN_DASH; }))
            return std::unexpected(bad(NEW, "dash and gap lengths must be 0.01 pt or more"));
        double total = 0;
        for (double v : dashed.pattern) total += std::max(v, 0.0);
        // Written as a negated comparison so that a total that is not a number is refused as well.
        if (!(total >= MIN_DASH_TOTAL))
            return std::unexpected(bad(NEW, "a dash `pattern` must be 0.1 pt long or more"));
        return doc::StrokeType(std::move(dashed));
    }
    if (type == "stripes") {
        doc::StrokeType::Stripes stripes;
        if (const auto bands = params.find("bands"); bands != params.end() && bands->is_array())
            for (const json::Value& band : *bands) {
                const std::vector<double> pair = numbers(band);
                // An entry that does not yield exactly two numbers is passed over, and the
                // remaining bands still count.
                if (pair.size() != 2) continue;
                // Each value is brought into 0 to 1 on its own, so a start of -0.1 becomes 0 while
                // its width stays. Whether the two fit together is tested below.
                stripes.bands.push_back({std::clamp(pair[0], 0.0, 1.0), std::clamp(pair[1], 0.0, 1.0)});
            }
        // The small excess over 1 allows for rounding when start and width are added. A band of
        // 0.8 and 0.3 ends at 1.1 and is refused.
        const bool inside = std::ranges::all_of(stripes.bands, [](const doc::StrokeBand& b) {
            return b.width > 0 && b.start + b.width <= 1.000000001;
        });
        // The emptiness test is needed because `all_of` holds for an empty list.
        if (stripes.bands.empty() || !inside)
            return std::unexpected(bad(NEW, "stripes need `bands`: [[start, width], …] inside 0–1"));
        return doc::StrokeType(std::move(stripes));
    }
    return std::unexpected(bad(NEW, said("unknown type `{}` (stripes, dash, dot)", type)));
}

}  // namespace

EngineResult<json::Value> list(Session& session, const json::Value&) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    return json::to_value(state->doc->strokeStyles);
}

EngineResult<json::Value> define(Session& session, const json::Value& params) {
    if (!session.active_state()) return std::unexpected(EngineError::no_document());
    const auto name_it = params.is_object() ? params.find("name") : params.end();
    // Trimmed before it is compared or stored, so names that differ in outer white space alone
    // mean the same style.
    const std::string name = name_it != params.end() && name_it->is_string() ? trimmed(name_it->get<std::string>()) : "";
    if (name.empty()) return std::unexpected(bad(NEW, "`name` required"));
    // Settled before the edit, so a refused request leaves an existing style of that name as it
    // was.
    auto kind = kind_of(params);
    if (!kind) return std::unexpected(kind.error());
    auto edited = session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<void> {
        // Removing before adding makes this command both define and redefine, and keeps the name
        // from occurring twice. A redefined style moves to the end of the list.
        std::erase_if(d.strokeStyles.mut(), [&](const doc::StrokeStyleDef& s) { return s.name == name; });
        d.strokeStyles.push_back({name, std::move(*kind)});
        return {};
    });
    if (!edited) return std::unexpected(edited.error());
    return json::Value{{"name", name}};
}

EngineResult<json::Value> remove(Session& session, const json::Value& params) {
    if (!session.active_state()) return std::unexpected(EngineError::no_document());
    const auto name_it = params.is_object() ? params.find("name") : params.end();
    // Not trimmed, unlike in `define`: the name has to match the stored one byte for byte.
    const std::string name = name_it != params.end() && name_it->is_string() ? name_it->get<std::string>() : "";
    auto edited = session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<void> {
        // The number of erased entries doubles as the existence test, so a missing or empty name
        // ends in this refusal too when no style bears it.
        if (std::erase_if(d.strokeStyles.mut(), [&](const doc::StrokeStyleDef& s) { return s.name == name; }) == 0)
            return std::unexpected(bad(DELETE, said("no stroke style `{}`", name)));
        return {};
    });
    if (!edited) return std::unexpected(edited.error());
    return json::Value(nullptr);
}

}  // namespace brivane::engine::cmd::strokes
