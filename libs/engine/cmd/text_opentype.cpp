// Switching OpenType features on the selected runs.

#include <algorithm>
#include <cctype>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/otf.h"
#include "engine/cmd/text_common.h"
#include "engine/session.h"

namespace brivane::engine::cmd::text {

namespace {

// Changes the OpenType features of the selection. open_type reads the resolved feature list at the
// first target, applies the single feature, the figure style and the stylistic sets to it in that
// order, and writes the whole list back through format_chars, so all targets end up with the same
// list. A tag must be one to four letters or digits, and a bad tag or figure style returns before
// anything is written.
bool is_feature_tag(std::string_view tag) {
    return !tag.empty() && tag.size() <= 4 &&
           std::ranges::all_of(tag, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

EngineResult<json::Value> open_type(Session& session, const json::Value& params) {
    auto attrs = selection_attrs(session);
    if (!attrs) return attrs;
    doc::otf::FeatureList list;
    if (const json::Value* chars = member(*attrs, "chars"))
        if (const json::Value* features = member(*chars, "otfFeatures"); features && features->is_array())
            for (const json::Value& f : *features)
                if (f.is_string()) list.push_back(f.get<std::string>());
    if (const std::optional<std::string> tag = str_param(params, "feature")) {
        if (!is_feature_tag(*tag)) return std::unexpected(bad("type.openType", said("bad feature tag `{}`", *tag)));
        const json::Value* on = member(params, "on");
        // Without a boolean `on` the feature is toggled against the list just read, that is,
        // against the first target.
        const bool state = on && on->is_boolean() ? on->get<bool>() : !doc::otf::is_on(list, *tag);
        doc::otf::set(list, *tag, state);
    }
    if (const std::optional<std::string> figures = str_param(params, "figures"))
        if (!doc::otf::set_figures(list, *figures))
            return std::unexpected(bad("type.openType", said("unknown figure style `{}`", *figures)));
    if (const json::Value* sets = member(params, "stylisticSets"); sets && sets->is_array()) {
        // Set n takes bit n - 1, so [1, 3] gives binary 101, or 5. Numbers outside 1 to 20 are
        // skipped without an error, which also keeps the shift within the 32 bits.
        std::uint32_t mask = 0;
        // Numbers come signed or unsigned, as the sender's JSON layer writes them.
        for (const json::Value& n : *sets)
            if (n.is_number_integer() && n.get<std::int64_t>() >= 1 && n.get<std::int64_t>() <= 20)
                mask |= std::uint32_t{1} << (n.get<std::int64_t>() - 1);
        // An empty array gets here too, with a mask of 0; leaving the parameter out does not touch
        // the sets.
        doc::otf::set_stylistic_sets(list, mask);
    }
    json::Value features = json::Value::array();
    for (const std::string& f : list) features.push_back(f);
    if (auto done = format_chars(session, one_attr("otfFeatures", features)); !done) return done;
    json::Value out = json::Value::object();
    // Moved out only now, since format_chars needed the array above.
    out["features"] = std::move(features);
    out["figures"] = std::string(doc::otf::figures(list));
    return out;
}

Rows open_type_rows() {
    return {
        {.id = "type.openType",
         .label = "OpenType",
         .params = "{feature?: text (dlig, frac, ordn, swsh, titl, calt, zero, ssNN or any tag), on?: bool (default: "
                   "toggle), figures?: tabularLining|proportionalOldstyle|proportionalLining|tabularOldstyle|default, "
                   "stylisticSets?: [1–20]} → {features, figures}",
         .enabled = has_text_or_frames,
         .run = open_type,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::text
