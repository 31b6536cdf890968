#pragma once
// The command families' entry points that the table builder calls: each family's `specs()`
// (a new list of its rows, in the family's own order, every call), and the handlers of the rows
// the builder writes itself.

#include <vector>

#include "engine/cmd/spec.h"

namespace brivane::engine::cmd {

using Rows = std::vector<CommandSpec>;

namespace file {
Rows specs();
}
namespace edit {
Rows specs();
}
namespace object {
Rows specs();
}
namespace layout {
Rows specs();
}
namespace anchors {
Rows specs();
}
namespace paths {
Rows specs();
}
namespace overrides {
EngineResult<json::Value> override_items(Session& session, const json::Value& params);
EngineResult<json::Value> remove_overrides(Session& session, const json::Value& params);
EngineResult<json::Value> detach_all(Session& session, const json::Value& params);
}  // namespace overrides
namespace export_ {
Rows specs();
}
namespace style {
Rows specs();
}
namespace text {
Rows specs();
}
namespace table {
Rows specs();
}

namespace prefs {
EngineResult<json::Value> transparency_blend_space(Session& session, const json::Value& params);
EngineResult<json::Value> set(Session& session, const json::Value& params);
EngineResult<json::Value> document_preferences(Session& session, const json::Value& params);
}  // namespace prefs

namespace colorsettings {
EngineResult<json::Value> settings(Session& session, const json::Value& params);
EngineResult<json::Value> load_profile(Session& session, const json::Value& params);
EngineResult<json::Value> convert(Session& session, const json::Value& params);
}  // namespace colorsettings

namespace strokes {
EngineResult<json::Value> list(Session& session, const json::Value& params);
EngineResult<json::Value> define(Session& session, const json::Value& params);
EngineResult<json::Value> remove(Session& session, const json::Value& params);
}  // namespace strokes

namespace scripts {
EngineResult<json::Value> run(Session& session, const json::Value& params);
}

}  // namespace brivane::engine::cmd
