#pragma once
// The fonts the document's text is set in, and replacing one font by another. Both rows are
// written by the command table itself (table.cpp).

#include <optional>
#include <string_view>

#include "engine/error.h"
#include "json/value.h"

namespace brivane::doc {
struct CharAttrs;
}

namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::fonts {

// "font.list": every (family, style) the text resolves to with its character count, unknown
// fonts first.
EngineResult<json::Value> list(Session& session, const json::Value& params);
// "font.replace": {"changed": matching styles, composite-font entries and runs}.
EngineResult<json::Value> replace(Session& session, const json::Value& params);

// The replacement rule on one set of character attributes: a set `fontFamily` equal to `family`
// (and, with `style`, a set `fontStyle` equal to it), ASCII letters without case, becomes
// `to_family` (and `to_style` when given). Whether it matched.
bool swap(doc::CharAttrs& attrs, std::string_view family, std::optional<std::string_view> style,
          std::string_view to_family, std::optional<std::string_view> to_style);

}  // namespace brivane::engine::cmd::fonts
