#pragma once
// The frame that shows a document's endnotes, for the commands that bring endnotes into a
// document that has none yet (a paste), as Insert Endnote makes it for the first endnote.

#include "engine/error.h"

namespace brivane::doc {
struct Document;
}

namespace brivane::engine::cmd::endnotes {

// When `d` has no endnote story and one of its stories holds an endnote, adds the frame that
// shows them; true when it did. For a command that has just brought endnotes in.
EngineResult<bool> show_endnotes(doc::Document& d);

}  // namespace brivane::engine::cmd::endnotes
