#pragma once
// Endnote commands: inserting an endnote at the caret, editing, deleting and listing endnotes,
// going between a reference and its text, and the document's endnote options. The rows come
// from `endnotes::specs()` (families.h). Besides them, the edit frame calls `frame_for_new_notes`
// so that endnotes brought in by any road (a placed Word or RTF file, a paste, an imported
// story) are shown in the endnote frame, as those of Insert Endnote are.

#include <cstdint>

namespace brivane::doc {
struct Document;
}

namespace brivane::engine::cmd::endnotes {

// The endnotes the stories of `d` hold (each story's own list; the endnote story holds none).
std::uint64_t count(const doc::Document& d);

// When `d` has no endnote story and holds more endnotes than `before`, the document it was
// made from, makes the endnote frame on a new last page as the first Insert Endnote does, and
// says so; otherwise changes nothing. Where no page can be added the edit stands without the
// frame, and Preflight and the exports name the endnotes that do not print.
bool frame_for_new_notes(const doc::Document& before, doc::Document& d);

}  // namespace brivane::engine::cmd::endnotes
