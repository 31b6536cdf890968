#pragma once
// Word documents (.docx), and the package routines the Word and Excel readers share: one zip
// part at a time as text, and a small element tree of local names over the Expat adapter.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "pkg/xml_events.h"
#include "textimport/import.h"
#include "textimport/list_levels.h"

namespace brivane::pkg {
class ZipReader;
}

namespace brivane::textimport {
class StoryBuilder;
}

namespace brivane::textimport::docx {

struct Node;

// One element: its local name (prefix dropped), its attributes in document order with local
// keys, and its children. Only elements and text are kept; comments, instructions and the
// declaration are not.
struct El {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::vector<Node> children;

    // A property element's value: the first child named `name`, its "val" attribute, or "true"
    // when it has none; none without such a child.
    std::optional<std::string_view> val(std::string_view name) const;
    // The first attribute with this key.
    std::optional<std::string_view> attr(std::string_view key) const;
    // The first child element with this name.
    const El* child(std::string_view name) const;
    // The child elements in order.
    std::vector<const El*> els() const;
    // Every text of the subtree in document order.
    std::string text() const;
    void text_into(std::string& out) const;
};

// A child: an element or one chunk of character data (never merged with its neighbours).
struct Node {
    struct Text {
        std::string text;
    };
    std::variant<El, Text> value;
};

// Parts larger than this, uncompressed, are refused.
inline constexpr std::uint64_t PART_LIMIT = std::uint64_t{64} << 20;

// The memory one import may hold: the element trees of the package, the text of the part being
// read, and the story made from them. Past it reading stops with "more than 64 MiB of XML in
// memory", or the walk with "the document takes more than 64 MiB of memory". A long book's few
// hundred thousand elements take well under it.
inline constexpr std::uint64_t TREE_BYTES = std::uint64_t{64} << 20;

// The text of the entry named exactly `name`; none when it is absent, cannot be read (an
// unsupported method, encryption, damage) or is not UTF-8. Fails with "{} is larger than 64 MiB
// uncompressed", and with the archive's own bound when the reader's inflation budget is spent.
std::expected<std::optional<std::string>, ImportError> part(pkg::ZipReader& archive, std::string_view name);

// The document element of an XML text; an element with an empty name when there is none.
// Malformed XML, input ending inside an element and the XML bounds fail with the reader's text.
// The tree's bytes are added to the budget's as it is built (the second form: a budget of its
// own, limited to `TREE_BYTES`).
std::expected<El, ImportError> parse(std::string_view text, pkg::xml::NodeBudget& budget);
std::expected<El, ImportError> parse(std::string_view text);

// The text after the last colon (all of it without one); ill-formed UTF-8 becomes U+FFFD.
std::string local(std::string_view name);

// Paragraph properties (a "pPr") to sparse paragraph attributes; lengths in twentieths of a point.
doc::ParaAttrs para_attrs(const El* pPr);
// Run properties (an "rPr") to sparse character attributes.
doc::CharAttrs run_attrs(const El* rPr);

// The lists of "word/numbering.xml" (abstract lists, their levels, each numId's overrides of
// the start) into `lists`, under the numIds' names.
void read_numbering(const El& numbering, ListNumbering& lists);

// The state of one import, shared by the body walk, the table cells and the footnotes.
struct Ctx {
    std::vector<Warning> warnings;
    std::unordered_map<std::string, std::string> para_names;  // styleId to the style's name
    std::unordered_map<std::string, std::string> char_names;
    // styleId of a paragraph style to the list (numId, level) it puts its paragraphs in
    std::unordered_map<std::string, std::pair<std::string, std::uint32_t>> style_lists;
    ListNumbering numbering{"Word list"};
    std::unordered_map<std::string, El> footnotes;  // id as written to the footnote element
    std::unordered_map<std::string, El> endnotes;   // id as written to the endnote element
    std::uint64_t tables = 0;                       // tables built so far
    std::uint64_t table_slots = 0;                  // rows × widest row, summed over the tables
    std::uint64_t blocks_added = 0;                 // paragraphs and tables appended so far
    std::size_t depth = 0;                          // how deeply the story being built nests (0: the body)
    std::optional<ImportError> failure;             // the first bound passed; the walk stops
    // The package's memory budget (the trees already counted in it): the story's paragraphs and
    // table cells are added as the walk makes them; none for no bound.
    pkg::xml::NodeBudget* memory = nullptr;
    // The last paragraph and run attributes made: an equal set shares them rather than taking
    // memory of its own.
    doc::Cow<doc::ParaAttrs> last_para_attrs;
    doc::Cow<doc::CharAttrs> last_run_attrs;
    // What was left out, counted for the warnings.
    std::uint64_t comments = 0;
    std::uint64_t nested_notes = 0;
    std::uint64_t nested_endnotes = 0;
    std::uint64_t headers = 0;
    std::uint64_t unmapped_symbols = 0;
    std::uint64_t equations = 0;
    std::uint64_t embedded = 0;
    std::uint64_t unknown_lists = 0;
    std::uint64_t hidden_cells = 0;
    // Tables and notes that would nest deeper than the model keeps, put in the text around them.
    std::uint64_t flattened_tables = 0;
    std::uint64_t flattened_notes = 0;

    void blocks(const El& element, StoryBuilder& story, bool notes_allowed);
    // One child of a block container: a paragraph, a table or a block content control.
    // `first_block` is true until something was appended.
    void block(const El& element, StoryBuilder& story, bool notes_allowed, bool& first_block);
    // Adds `bytes` to the memory budget; false (and the failure set) once it passes the limit.
    bool spend(std::uint64_t bytes);
    // Appends a table; false when it has no rows (nothing is added) or a bound was passed.
    bool table(const El& tbl, StoryBuilder& story, bool notes_allowed);
    // Counts the headers and footers a section's properties name: they are not imported.
    void count_headers(const El& sectPr);
    // Makes a paragraph a list paragraph where its numbering or its style's says so. Returns the
    // text a level without a number shows before the paragraph's text ("Note:" and its
    // separator), which the list attributes cannot show; empty otherwise.
    std::string list_paragraph(const El* pPr, std::optional<std::string_view> style_id, doc::ParaAttrs& attrs);
    void inline_(const El& element, StoryBuilder& out, bool notes_allowed);
    void run(const El& r, StoryBuilder& out, bool notes_allowed);
    // The note a reference names, built once (a second reference to it adds nothing, so that a
    // short body cannot repeat one long note without bound); none for an unknown id. A note
    // that would nest deeper than the model keeps has its text appended to `around` instead,
    // and none is returned.
    std::optional<doc::Story> take_note(std::unordered_map<std::string, El>& notes, const El& reference,
                                        StoryBuilder& around);
    // Adds the warnings for what the walk counted.
    void finish();
};

std::expected<Imported, ImportError> import(std::string_view bytes);

}  // namespace brivane::textimport::docx
