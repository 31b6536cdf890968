#pragma once
// Footnotes of one composition. `Notes` numbers the story's references paragraph by paragraph
// under the document's footnote options (restarting by page, spread or section), composes each
// referenced note for the width of the column its reference lands in (so that line fitting can
// keep room at the column's foot), remembers the notes accepted into each column, and at the end
// stacks them at the foot of their columns as `PlacedNote`s under the separator rule (`finish`).
// `note_caret` and `hit_note` reach into placed notes for caret and hit testing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "compose/caret.h"
#include "compose/composed.h"
#include "compose/frames.h"
#include "doc/notes.h"

namespace brivane::doc {
struct Document;
}
namespace brivane::compose::shape {
struct Glyph;
struct SubstCtx;
}  // namespace brivane::compose::shape

namespace brivane::compose::notes {

// A footnote accepted into a column.
struct Placed {
    std::shared_ptr<const ComposedStory> composed;
    std::size_t note = 0;  // index into Story.notes and `refs`
    std::size_t frame = 0;
    std::size_t column = 0;
    double height = 0;
};

// Composes a note's story in its virtual frame with the given options.
using ComposeNote =
    std::function<std::shared_ptr<const ComposedStory>(const doc::Story&, const FrameSpec&, const ComposeOptions&)>;

struct Notes {
    bool keyed = false;  // a restart key is in force
    std::size_t key = 0;  // page index, spread index or a section's start page
    std::vector<std::size_t> refs;        // offsets of the story's footnote marks, in text order
    std::vector<std::uint32_t> numbers;   // per reference
    std::vector<Placed> placed;           // in acceptance order; a note continued in the next
                                          // column or frame has one part in each
    std::vector<doc::Shared<doc::Footnote>> notes;  // the story's notes
    std::map<std::tuple<std::string, std::size_t, double>, std::pair<std::shared_ptr<const ComposedStory>, double>>
        cache;
    std::uint32_t next_number = 1;
    // A note as composed, with what its composition read: the note's record, its label, the
    // width and the host frame's page.
    struct Made {
        doc::Shared<doc::Footnote> note;
        std::string label;
        double width = 0;
        std::optional<std::size_t> page_index;
        std::optional<std::string> page_name;
        bool left_page = false;
        std::shared_ptr<const ComposedStory> composed;
        double height = 0;
    };
    std::vector<Made> made;                      // the notes this composition composed
    const std::vector<Made>* earlier = nullptr;  // an earlier composition's, under the same options

    // The state for `story`: references numbered from the story's first footnote number.
    static Notes new_(const doc::Document& document, const doc::Story& story);
    // The same with the story's text in one piece.
    static Notes new_(const doc::Document& document, const doc::Story& story, std::string_view text);

    // Numbers the references in [start, end) and gives `ctx` their labels (by mark offset), the
    // reference position and the reference character style. `page` is the page index of the
    // frame where the paragraph starts, none past the frames.
    void number_refs(const doc::Document& document, std::size_t start, std::size_t end,
                     std::optional<std::size_t> page, shape::SubstCtx& ctx);

    // Indices into `refs` of the references whose marks are among `glyphs` (the first glyph of
    // a mark's text, which carries its bytes), in glyph order, each once.
    std::vector<std::size_t> refs_in(std::span<const shape::Glyph> glyphs) const;

    // The note text of reference `k` composed `width` wide (label and separator in front) and
    // its height; remembered for the rest of the composition.
    std::pair<std::shared_ptr<const ComposedStory>, double> compose(const doc::Document& document, std::size_t k,
                                                                   const FrameSpec& host,
                                                                   const ComposeOptions& options, double width,
                                                                   const ComposeNote& compose_note);

    // The room the notes of (frame, column) take at the column's foot together with `extra`
    // more heights: their sum, the space between them and the space before the first; 0 when
    // there are none.
    double room(const doc::FootnoteOptions& options, std::size_t frame, std::size_t column,
                std::span<const double> extra) const;

    // Writes the placed notes and their rules into the frames; once, after the last paragraph.
    void finish(const doc::FootnoteOptions& options, std::span<const std::vector<geom::Rect>> columns,
                std::vector<FrameText>& frames) const;
};

// A note's composition cut for a column: the lines that end within `room` below its top (head)
// and the lines after them (rest), each its own composition with its height, the rest moved up
// to begin at the top. Either may hold no lines.
struct Cut {
    std::shared_ptr<const ComposedStory> head;
    double head_height = 0;
    std::shared_ptr<const ComposedStory> rest;
    double rest_height = 0;
};
Cut cut_note(const std::shared_ptr<const ComposedStory>& whole, double height, double room);

// The caret of offset `o` in the text of the placed note with identifier `note`.
std::optional<CaretPos> note_caret(const ComposedStory& composed, std::uint64_t note, std::size_t o);

struct NoteHit {
    std::uint64_t note = 0;
    std::size_t offset = 0;  // in the note's text
    friend bool operator==(const NoteHit&, const NoteHit&) = default;
};
// The placed note under (x, y) in frame `frame` and the offset in its text.
std::optional<NoteHit> hit_note(const ComposedStory& composed, std::size_t frame, double x, double y);

}  // namespace brivane::compose::notes
