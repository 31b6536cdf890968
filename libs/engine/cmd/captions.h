#pragma once
// Captions: text frames placed beside page items, their text filled from a template that reads
// the item and, for a graphic frame, the placed file behind it. A live caption remembers its
// source and template, and the engine rewrites its text after every document edit.

#include <string>
#include <string_view>

#include "engine/error.h"
#include "geom/primitives.h"
#include "json/value.h"

namespace brivane::doc {
struct Document;
struct Item;
}  // namespace brivane::doc

namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::captions {

// The handler of `object.caption`: one caption frame per target item that exists, selected,
// {"ids"}; "unknown position `{}`", "no paragraph style `{}`" or "nothing to caption" change
// nothing.
EngineResult<json::Value> caption(Session& session, const json::Value& params);

// The template expanded for `item` (see doc::fill_caption), `groups` being the transform of the
// groups that hold it (identity at the top level). Reads only; never fails.
std::string fill(const doc::Document& d, const doc::Item& item, const geom::Affine& groups, std::string_view tpl);

// Rewrites the story of every live caption on the document spreads whose text differs from its
// template's expansion; true when one was rewritten. Expands everything against the unchanged
// document first and copies only the stories that change. Never fails: a caption whose source
// or story is gone keeps its text.
bool refresh_live(doc::Document& d);

}  // namespace brivane::engine::cmd::captions
