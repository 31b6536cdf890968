#pragma once
// The document's endnote options, which shape the generated endnote story, and editorial
// notes (comments) anchored in a story's text: the k-th editorial-note mark stands for the
// k-th entry of the story's `editorial` list.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "doc/page.h"
#include "doc/attrs/para_enums.h"
#include "doc/ids.h"
#include "doc/shared.h"
#include "json/fields.h"

namespace brivane::doc {

struct CellAddr;
struct FootnoteOptions;
struct Spread;
struct Story;

// How the endnote story is made: its heading paragraph, its paragraph styles, and each
// endnote's label (prefix, number, suffix) with the separator before the note's text. Every
// key may be absent (the default's value) and all are always written.
struct EndnoteOptions {
    NumberStyle style = NumberStyle::Arabic;
    std::uint32_t startAt = 1;
    std::string prefix;
    std::string suffix;
    std::string heading = "Endnotes";
    std::string headingStyle = "[Basic Paragraph]";
    std::string paraStyle = "[Basic Paragraph]";
    std::string separator = "\t";

    static EndnoteOptions default_() { return {}; }

    // The label of endnote `number`: prefix, the number in `style`, suffix.
    std::string label(std::uint32_t number) const;

    static constexpr auto json_fields() {
        using S = EndnoteOptions;
        return json::fields<S>("EndnoteOptions", BV_FIELD(S, style), BV_FIELD(S, startAt), BV_FIELD(S, prefix),
                               BV_FIELD(S, suffix), BV_FIELD(S, heading), BV_FIELD(S, headingStyle),
                               BV_FIELD(S, paraStyle), BV_FIELD(S, separator));
    }
    bool operator==(const EndnoteOptions&) const = default;
};

struct EditorialNote {
    uint64_t id = 0;  // unique within its story
    std::string author;
    std::string text;  // plain text, not a story

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<EditorialNote>("EditorialNote", BV_FIELD(EditorialNote, id, required),
                                           BV_FIELD(EditorialNote, author, required),
                                           BV_FIELD(EditorialNote, text, required));
    }

    bool operator==(const EditorialNote&) const = default;
};

// ---------------------------------------------------------------------------------------------
// The endnote story and note numbering over a document's parts (the `Document` members of the
// same names call these with its fields).

// The stories of `stories` that hold endnotes, in reading order, without the endnote story
// `skip` itself (its text is made from the others).
std::vector<const Story*> endnote_order(const SpreadList& spreads,
                                        const std::map<StoryId, Shared<Story>>& stories, std::optional<StoryId> skip);

// Where one endnote's text shows in the endnote story: the story holding the endnote, its id,
// and the bytes of its text there (after its label and separator).
struct EndnotePlace {
    StoryId story;
    std::uint64_t id = 0;
    std::size_t start = 0;
    std::size_t end = 0;
};

// The endnote story's content, with id `id` and no frames: the heading paragraphs, then one
// paragraph per endnote of the stories of `order` (in that order, each story's list in order):
// its label and separator in the plain run format, then the note's text run by run with line
// feeds as spaces. Numbers run from `startAt` and stop at the largest 32-bit value. The note's
// cross-references come along with their marks; the other side-list marks (of notes, tables,
// anchors, index entries, objects, comments) are left out, here and in the options' texts,
// since their entries cannot be carried into generated text.
// With `places`, where each endnote's text went, in numbering order.
Story endnote_story(StoryId id, const EndnoteOptions& options, std::span<const Story* const> order,
                    std::vector<EndnotePlace>* places = nullptr);

// Whether two endnote stories hold the same content: text, paragraph formats, runs and
// cross-references (by value). Nothing else is compared.
bool same_endnote_content(const Story& a, const Story& b);

// The number of the first footnote of `story` when numbering runs on through the document:
// `startAt` plus the footnotes of the stories before it in reading order (top-level lists
// only), stopping at the largest 32-bit value; `startAt` when numbering restarts or the story
// is not in `stories`.
std::uint32_t footnote_start(const FootnoteOptions& options, const SpreadList& spreads,
                             const std::map<StoryId, Shared<Story>>& stories, StoryId story);

// The text a cursor addresses inside `story`: the story itself without an address; for a
// footnote address (`CellAddr::footnote`), the text of the footnote with that id (endnotes are
// not searched); otherwise the cell at row and column of the table with that id. None when the
// address names nothing.
const Story* addressed_text(const Story& story, const std::optional<CellAddr>& cell);
// The same for writing. A footnote or table is reached through `Story::note_mut` or
// `Story::table_mut`, which make it private to the story and raise its `rev`, before the row and
// column are tested.
Story* addressed_text_mut(Story& story, const std::optional<CellAddr>& cell);

}  // namespace brivane::doc

namespace brivane::json {

// Compiled once, in doc/endnotes.cpp.
extern template struct Codec<doc::EndnoteOptions>;
extern template struct Codec<doc::EditorialNote>;

}  // namespace brivane::json
