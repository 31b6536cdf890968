// The page-transition rows: the transition a viewer of interactive PDF shows on turning to a
// spread, kept on the spread's first page. Pages are named 1-based here; spreads 0-based.

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/page.h"
#include "engine/cmd/families.h"
#include "engine/session.h"
#include "json/record.h"

namespace brivane::engine::cmd::transitions {

namespace {

using Result = EngineResult<json::Value>;
constexpr std::string_view ID = "page.transition";

// params "duration" in seconds, kept within 0 to 60; 1 when missing or not a number.
double duration_of(const json::Value& params) {
    const std::optional<double> d = number_param(params, "duration");
    return d ? std::clamp(*d, 0.0, 60.0) : 1.0;
}

}  // namespace

// Turns the parameters into spread indices, taking the first that applies of `all`, `spread` and
// `pages`. An `all` that is not the boolean true counts as absent, so the later ones are still
// looked at.
EngineResult<std::vector<std::uint64_t>> spreads_of(const doc::Document& d, const json::Value& params) {
    std::vector<std::uint64_t> out;
    if (const json::Value* all = member(params, "all"); all && all->is_boolean() && all->get<bool>()) {
        for (std::uint64_t i = 0; i < d.spreads.size(); ++i) out.push_back(i);
        return out;
    }
    // The index is passed on without a range check here; `transition` checks it against the
    // document it edits.
    if (const auto spread = id_param(params, "spread")) return std::vector<std::uint64_t>{*spread};
    const json::Value* pages = member(params, "pages");
    const std::vector<std::uint64_t> numbers = pages ? index_list(*pages) : std::vector<std::uint64_t>();
    if (numbers.empty()) return std::unexpected(bad(ID, "give `pages` (1-based), `spread` or `all`"));
    for (const std::uint64_t page : numbers) {
        // Page numbers are unsigned and 1-based, so page − 1 below would wrap round for 0. A 0
        // names no spread.
        if (page == 0) continue;
        // Finds the spread by a running page total. With spreads of 1, 2 and 2 pages, page 4 sees
        // totals 1, 3 and 5, and 5 > 3 picks spread 2. A null spread adds no pages, and a page
        // past the last one adds nothing to the list.
        std::uint64_t total = 0;
        for (std::uint64_t i = 0; i < d.spreads.size(); ++i) {
            total += d.spreads[i] ? d.spreads[i]->pages.size() : 0;
            if (total > page - 1) {
                // Pages of one spread named in a row give its index once: pages 2 and 3 of that
                // example both fall on spread 1.
                if (out.empty() || out.back() != i) out.push_back(i);
                break;
            }
        }
    }
    return out;
}

Result transition(Session& session, const json::Value& params) {
    const std::string kind = str_param(params, "kind").value_or("none");
    // Stays empty for kind "none" or a missing kind, and storing it then clears the transition of
    // the spreads named.
    std::optional<doc::PageTransition> value;
    if (kind != "none") {
        const auto named = json::enum_from_name<doc::TransitionKind>(kind);
        if (!named) return std::unexpected(bad(ID, said("unknown kind `{}`", kind)));
        value = doc::PageTransition{
            .kind = *named, .duration = duration_of(params), .horizontal = bool_or(params, "horizontal", false)};
    }
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    // Worked out before the edit starts, so a refused request never opens one.
    auto listed = spreads_of(*state->doc, params);
    if (!listed) return std::unexpected(listed.error());
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        for (const std::uint64_t i : *listed) {
            if (i >= d.spreads.size()) return std::unexpected(bad(ID, said("no spread {}", i)));
            // `front()` needs at least one page, so a null or empty spread is passed over. It
            // still counts in the answer's `spreads`.
            if (!d.spreads[i] || d.spreads[i]->pages.empty()) continue;
            doc::make_mut(d.spreads.mut(i)).pages.front().transition = value;
        }
        return json::Value{{"spreads", listed->size()}};
    });
}

Result list(Session& session, const json::Value&) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    json::Value out = json::Value::array();
    const auto& spreads = state->doc->spreads;
    for (std::size_t i = 0; i < spreads.size(); ++i) {
        if (!spreads[i] || spreads[i]->pages.empty() || !spreads[i]->pages.front().transition) continue;
        const doc::PageTransition& t = *spreads[i]->pages.front().transition;
        // JSON has no number for NaN or infinity, so such a duration is listed as null.
        out.push_back({{"spread", i},
                       {"kind", json::enum_name(t.kind)},
                       {"duration", std::isfinite(t.duration) ? json::Value(t.duration) : json::Value()},
                       {"horizontal", t.horizontal}});
    }
    return out;
}

}  // namespace brivane::engine::cmd::transitions
