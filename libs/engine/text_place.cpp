/*
 * Finds a selection's start in the composed story and turns its frame into a page. The story's
 * first frame is set beforehand, so it stands when there is no composition or no caret.
 */
#include "engine/text_place.h"

#include <algorithm>

#include "compose/cache.h"
#include "compose/caret.h"
#include "compose/composed.h"
#include "compose/notes.h"
#include "compose/table.h"
#include "doc/document.h"
#include "doc/selection.h"
#include "doc/story.h"

namespace brivane::engine {

TextPlace text_place(const doc::Document& d, const compose::Cache& cache, const doc::TextSel& t) {
    TextPlace out;
    const doc::Story* story = d.story(t.story);
    if (!story) return out;
    if (!story->frames.empty()) out.frame = story->frames.front();
    // A selection made backwards has its focus before its anchor: anchor 9 and focus 4 give 4.
    const std::size_t at = std::min(t.anchor, t.focus);
    if (const auto composed = cache.get(d, t.story)) {
        std::optional<compose::CaretPos> caret;
        if (!t.cell) caret = compose::caret(*composed, at);
        else if (t.cell->is_footnote()) caret = compose::notes::note_caret(*composed, t.cell->row, at);
        else caret = compose::table::cell_caret(*composed, t.cell->table, t.cell->row, t.cell->col, at);
        // An index past the composed frames keeps the first frame.
        if (caret && caret->frame < composed->frames.size()) out.frame = composed->frames[caret->frame].item;
    }
    if (out.frame) out.page = d.page_of_item(*out.frame);
    return out;
}

}  // namespace brivane::engine
