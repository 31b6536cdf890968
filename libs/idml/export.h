#pragma once
// The state of one IDML export and the builders every part writer shares.
//
// `Ex` holds a snapshot of the document (the export never changes it), the identifier counter,
// the `Self` of every swatch, the frame chain of every text frame and what the story writers
// collect for the fonts part and the designmap. Output is byte-exact: identifiers are drawn in
// a fixed order and attributes keep the place of their first `El::set`. Nothing here fails: a
// reference the document cannot resolve is written with its fallback ("Swatch/None", no thread).

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc/ids.h"
#include "idml/xml.h"

namespace brivane::doc {
struct Asset;
struct Document;
struct CharAttrs;
struct CharFormat;
struct CellStroke;
struct Graphic;
struct Item;
struct Page;
struct Spread;
struct ParaAttrs;
struct Rule;
struct Story;
struct Stroke;
struct StrokeType;
struct Table;
struct TextFrameOptions;
enum class Position : std::uint8_t;
}  // namespace brivane::doc

namespace brivane::geom {
struct Affine;
}

namespace brivane::idml::export_ {

using xml::El;
using xml::Node;

// "true" or "false", as IDML writes booleans.
inline std::string_view bool_s(bool value) { return value ? "true" : "false"; }

// The word of an enumerator in its table; the last word for a value past the table.
template <std::size_t N, class E>
std::string_view word(const std::array<std::string_view, N>& table, E value) {
    const auto i = static_cast<std::size_t>(value);
    return table[i < N ? i : N - 1];
}

// The namespace of IDML package parts, written on the root of every part.
inline constexpr std::string_view PACKAGING_NS = "http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging";
inline constexpr std::string_view DOM_VERSION = "16.0";

// The neighbours of a text frame in its story's chain.
struct Thread {
    std::optional<doc::ItemId> previous;
    std::optional<doc::ItemId> next;
    bool operator==(const Thread&) const = default;
};

// An index cross-reference met in the text: the topic path, "See" or "SeeAlso", the target.
struct IndexXref {
    std::vector<std::string> topic;
    std::string kind;
    std::string target;
    bool operator==(const IndexXref&) const = default;
};

// One level of a style-group tree: the styles placed directly here, then the groups below, each
// in order of first use.
struct Group {
    std::vector<El> elements;
    // The groups below and their names, side by side (a vector of pairs holding this type would
    // need it complete, which clang's library checks).
    std::vector<Group> subgroups;
    std::vector<std::string> subgroup_names;

    // Places a finished style element by the style's name: a name beginning with "[" or without
    // "/" stays at this level; "A/B/x" goes into group B inside group A (empty pieces kept).
    void insert(std::string_view name, El element);
    // Appends the styles and then one `kind` element per group (its `Self` from the ":"-joined
    // path below `prefix`, its `Name` its own) to `parent`, consuming the tree.
    void emit(El& parent, std::string_view kind, std::string_view prefix) &&;
};

// One package part: its path in the archive and its bytes.
using Part = std::pair<std::string, std::string>;

class Ex {
public:
    // The state for one export: counter, swatch identifiers and threads complete.
    Ex(std::shared_ptr<const doc::Document> document, bool embed_images);

    std::shared_ptr<const doc::Document> doc;
    bool embed_images = false;
    std::unordered_map<std::string, std::string> swatch_ids;  // swatch name to `Self`
    std::unordered_map<doc::ItemId, Thread> threads;
    // The last identifier number handed out.
    std::uint64_t counter = 0;
    // How many characters XML cannot carry the parts written so far left out.
    std::size_t left_out = 0;
    // Every font face the exported text uses: family to its style names.
    std::map<std::string, std::set<std::string>> fonts;
    // (`Self` of a cross-reference source, target number).
    std::vector<std::pair<std::string, std::uint64_t>> xref_sources;
    std::vector<IndexXref> index_xrefs;
    std::set<std::vector<std::string>> index_topics;
    // What the package could not carry as the document has it, said in the export's warnings.
    std::vector<std::string> notes;

    // Fills `swatch_ids`: the four fixed names first, then the document's swatches in order,
    // each under a `Self` unique among them ("Color/Paper 2" after "Color/Paper").
    void assign_swatch_ids();
    // The swatch's `Self`, else "Swatch/None".
    std::string_view sw(std::string_view name) const;
    // The next identifier number; at the largest u64 the counter stays there rather than wrap
    // round into the model's own identifiers.
    std::uint64_t next_id();

    // Writes the set attributes of a character override record on `element`, and its font and
    // leading as property elements; records every font face in `fonts`.
    void char_attrs(El& element, std::vector<Node>& properties, const doc::CharAttrs& attrs);
    // Writes the set attributes of a paragraph override record.
    void para_attrs(El& element, std::vector<Node>& properties, const doc::ParaAttrs& attrs) const;
    // Writes one paragraph rule in full; `name` is "RuleAbove" or "RuleBelow".
    void rule(El& element, std::vector<Node>& properties, std::string_view name, const doc::Rule& rule) const;
    // Sets the fourteen stroke attributes, each in place where the element already has it.
    void stroke_attrs(El& element, const doc::Stroke& stroke) const;

    // The `Image` or `PDF` element of a placed graphic with its `Link`, linked or embedded;
    // takes two identifiers.
    El image_el(const doc::Asset& asset, const doc::Graphic& graphic);
    // The `Spread` element of a spread or parent spread: pages and top-level items shifted so
    // that the origin sits on the binding spine at the middle of the tallest page.
    // `first_page` is the document-wide index of its first page (0 for a parent spread).
    El spread_common(const doc::Spread& spread, bool parent, std::uint64_t first_page);
    // The element of one page item written with the transform `xf`, group members within.
    El item_el(const doc::Item& item, const geom::Affine& xf);
    // The `ParagraphStyleRange` elements of a story's text, one per paragraph, with its
    // special characters, breaks, tables, notes and marks. Draws identifiers for
    // cross-reference sources, page references and what anchored objects need, and records
    // cross-reference sources and index topics and cross-references. Expects a story that
    // passes `Story::check`; a mark without its entry or table is dropped, never a fault.
    std::vector<El> story_paras(const doc::Story& story);
    // The children of the endnote story's `Story` element: its heading paragraph, then one
    // `EndnoteRange` per endnote in numbering order, each naming its `Endnote` and holding the
    // note's paragraphs with the number marker, every endnote ending its paragraph.
    std::vector<El> endnote_story_paras();
    // A `CharacterStyleRange` of a run format, with its overrides, without content.
    El csr_el(const doc::CharFormat& format);
    // The `Table` element of a table: rows, columns and cells, each cell's text within.
    El table_el(const doc::Table& table);
    // Sets the weight, colour, tint and type of one cell edge line, each name `prefix` and
    // "StrokeWeight", "StrokeColor", "StrokeTint" or "StrokeType".
    void cell_stroke_attrs(El& element, std::string_view prefix, const doc::CellStroke& stroke) const;
    // The "Resources/Graphic.xml" root: colours, inks, tints, gradients, colour groups and stroke
    // styles. A gradient stop whose colour no colour swatch has gets an invisible colour of its
    // own, with a fresh identifier.
    El graphic_part();
    // The "Resources/Fonts.xml" root: the composite fonts, then one family per entry of `fonts`
    // (which the composite fonts' faces join), each taking a fresh identifier.
    El fonts_part();
    // The "Resources/Preferences.xml" root: document setup, default margins, view, grids,
    // pasteboard, footnote options, blend space and superscript settings.
    El preferences_part() const;
    // The `FootnoteOption` element of the document's footnote options.
    El footnote_option_el() const;
    // The text of "Resources/Styles.xml"; takes five identifiers (the root style groups).
    std::string styles_part();
    // The text of "designmap.xml", from the parts produced before it and what the story writers
    // collected. Takes identifiers for sections, index cross-references, cross-reference
    // hyperlinks and the colour group, in that order.
    std::string designmap(const std::vector<Part>& parents, const std::vector<Part>& spreads,
                          const std::vector<Part>& stories);
    // The `TextVariable` elements of the document's text variables, each with the preference
    // of its kind; `Self` "dTextVariablen" and the name, which the instances in stories name.
    std::vector<El> text_variable_els();
    // The `Topic` elements of one index level below `prefix`, each with its cross-references
    // and subtopics.
    std::vector<El> index_el(const std::set<std::vector<std::string>>& topics, const std::vector<std::string>& prefix);
    // Every part of the package, produced in a fixed order (stories, styles, parent spreads,
    // spreads, graphic, fonts, preferences, designmap) and returned in package order.
    std::vector<Part> build();
};

// "u" and the number in lower-case hexadecimal.
std::string uid(std::uint64_t number);
// The `Self` of the reference of endnote `id` of story `story`, and of the range holding its
// text in the endnote story.
std::string endnote_self(std::uint64_t story, std::uint64_t id);
std::string endnote_range_self(std::uint64_t story, std::uint64_t id);
// A name made fit for a `Self`: "%" as "%25", then ":" as "%3a".
std::string esc_id(std::string_view name);
// The root element "idPkg:{kind}" of a package part, with its namespace and DOM version.
El pkg_root(std::string_view kind);
// The element with `properties` in a `Properties` element put before all its children; unchanged
// for an empty list.
El with_props(El element, std::vector<Node> properties);
// The six numbers a b c d e f through `names::num`, separated by spaces.
std::string affine_s(const geom::Affine& xf);
// The bytes of an XML part: the declaration line, a line feed and the root at depth 0; the
// characters left out added to `left_out` when given.
std::string part_text(const El& root, std::size_t* left_out = nullptr);
// A `type`d property element holding one text (kept even when empty).
El prop_el(std::string_view name, std::string_view type, std::string text);

// The IDML word of a character position ("Superscript").
std::string_view position_word(doc::Position position);
// The `StrokeType` reference of a stroke type: "StrokeStyle/$ID/Solid", or
// "CustomStrokeStyle/" and the name of a document stroke style.
std::string stroke_type_ref(const doc::StrokeType& type);

// The IDML package of the document: "mimetype" stored first, then every part deflated, every
// entry dated 1980-01-01 00:00. The error "can't write the IDML package: {}" when the archive
// writer fails. With `warnings`, the characters XML cannot carry that were left out are said
// there ("N characters that XML cannot carry (control characters, U+FFFE, U+FFFF) were left
// out", counted where they were left out).
std::expected<std::vector<std::uint8_t>, std::string> export_idml_with(std::shared_ptr<const doc::Document> document,
                                                                         bool embed_images,
                                                                         std::vector<std::string>* warnings = nullptr);

// The `CrossReferenceFormat` element of format `position`: its definition cut into building
// blocks (literal text and the known tags).
El xref_format_el(std::size_t position, std::string_view name, std::string_view definition);
// The value of `attribute="..."` inside the trimmed inside of a tag; empty when absent.
std::string tag_attr(std::string_view tag, std::string_view attribute);

// The `Self` of an index topic: "ix", then "Topicn" and the escaped name of every level.
std::string topic_self(const std::vector<std::string>& path);

// The `MarginPreference` element of a page: its margins and column positions from the margin
// box's left edge.
El margin_el(const doc::Page& page);

// The `TextFramePreference` element of a text frame's options.
El text_frame_pref(const doc::TextFrameOptions& options);

}  // namespace brivane::idml::export_
