#pragma once
// Liquid layout: the rule each page follows when its size changes, the settings objects carry
// for the object-based rule and the liquid guides; `apply` carries a page's objects from its old
// rectangle to its current one by the page's rule. Alternate layouts copy every page at another
// size and let the rules carry the copies' objects.

#include <cstddef>
#include <string_view>
#include <vector>

#include "doc/ids.h"
#include "doc/page.h"
#include "engine/error.h"
#include "geom/primitives.h"
#include "json/value.h"

namespace brivane::doc {
struct Document;
}

namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::liquid {

// "rule": absent, "off"; otherwise exactly one of the five names (case matters), else
// "`rule`: off|scale|reCenter|guideBased|objectBased" for command `id`.
EngineResult<doc::LiquidRule> rule_param(const json::Value& params, std::string_view id);

// Carries the top-level items of page `page` of `spread` from the rectangle `old` (spread
// coordinates) to the page's current rectangle by the page's rule. An item belongs to the page
// when the x-centre of its bounds lies in the old x-range, open on the outer sides of the
// spread's first and last pages. Nothing happens for a missing page, the rule "off", an
// unchanged rectangle or an old one narrower or lower than 1e-6; items narrower or lower than
// 1e-9 stay, and so does an item whose transform has no inverse or whose result would not be
// finite. Never fails.
void apply(doc::Document& d, doc::SpreadRef spread, std::size_t page, const geom::Rect& old);
// The same reading the items' bounds from `boxes` (one a top-level item of the spread, in list
// order) and bringing the boxes of the items it changes up to date, for a caller that carries
// several pages of one spread.
void apply(doc::Document& d, doc::SpreadRef spread, std::size_t page, const geom::Rect& old,
           std::vector<geom::Rect>& boxes);

// `layout.createAlternate`.
EngineResult<json::Value> create_alternate(Session& session, const json::Value& params);

}  // namespace brivane::engine::cmd::liquid
