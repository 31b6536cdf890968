#pragma once
// The state of one IDML import and the readers every import step shares.
//
// `Importer` is made once the element list of a package is complete, filled by the import steps
// and consumed by `finish`, which turns it into the document. It keeps the maps from IDML `Self`
// ids to what the import made of them (keyed by the exact text; a later `Self` overwrites) and
// the one identifier counter every layer, story, spread, page, item, table and asset draws from.
// Content never makes a step fail: what cannot be read keeps its default. Every number that
// reaches the model is finite.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "color/swatch.h"
#include "doc/appearance.h"
#include "doc/attrs/char_attrs.h"
#include "doc/attrs/para_attrs.h"
#include "doc/cjk.h"
#include "doc/anchored.h"
#include "doc/document.h"
#include "doc/index.h"
#include "doc/item/frame.h"
#include "doc/item/graphic.h"
#include "doc/item/item.h"
#include "doc/notes.h"
#include "doc/page.h"
#include "doc/resources.h"
#include "doc/settings.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/table.h"
#include "doc/vars.h"
#include "doc/xref.h"
#include "idml/idml.h"
#include "idml/import_package.h"
#include "idml/xml.h"

namespace brivane::idml::import_ {

using xml::El;
using xml::Node;

// The attributes of an element, as `El::attrs` holds them.
using Attrs = std::vector<std::pair<std::string, std::string>>;


// One text frame's place in its thread, resolved once every frame is known.
struct FrameLink {
    doc::ItemId item;
    std::string story;     // the story's key in `story_ids`
    std::string previous;  // the `Self` texts of the neighbours, "n" when absent
    std::string next;
    bool operator==(const FrameLink&) const = default;
};

// Document-wide margins and columns from the preferences.
struct MarginPref {
    double top = 0, bottom = 0, left = 0, right = 0;
    std::uint32_t columns = 1;
    double gutter = 0;
    bool operator==(const MarginPref&) const = default;
};

// Bounds on what one import may ask for, whatever its content says.
struct ImportLimits {
    // Table slots (rows × columns) summed over every table of the import.
    std::uint64_t table_cells = 4'000'000;
};

// One story while it is built from its ranges: the text so far, one format per paragraph, the
// runs in bytes, and the side entries of the marks written into the text.
struct StoryBuilder {
    std::string text;
    std::vector<doc::ParaFormat> paras{doc::ParaFormat{}};
    std::vector<doc::CharRun> runs;
    doc::CharFormat current;                    // the last character range's format
    std::optional<doc::ParaFormat> pending_para;  // the paragraph that text after a table opens
    bool para_open = true;                      // the last paragraph has no text yet
    std::vector<std::pair<std::size_t, doc::Table>> tables;  // (paragraph index, table)
    std::vector<doc::Story> notes;
    std::vector<doc::Story> endnotes;
    std::vector<std::pair<std::string, std::string>> anchors;  // (Self, name)
    std::vector<std::pair<std::string, std::string>> xrefs;    // (Self, applied format)
    std::vector<doc::IndexRef> index_refs;
    std::vector<doc::AnchoredObject> objects;

    // Appends the text in `fmt`, opening the paragraph a table left pending first. Appends in
    // place; a run of equal format grows.
    void push(std::string_view text, const doc::CharFormat& fmt);
    // Anchors the table in a paragraph of its own; text after it opens a paragraph in `para`.
    void push_table(doc::Table table, const doc::ParaFormat& para, const doc::CharFormat& fmt);
};

class Importer {
public:
    // The state before anything is read: the default settings, the four locked swatches and
    // their `Self` ids, the built-in style sheets without paragraph `basedOn`, the default
    // footnote options and cross-reference formats.
    static Importer new_(LinkedFileReader reader);

    // The document: its title from the designmap root's "Name" attribute (without every trailing
    // ".indd"; "Untitled" when that leaves nothing), created now. Fails when no spread was read.
    std::expected<doc::Document, IdmlError> finish(const Attrs& root) &&;
    // What the import could not keep as the package has it: `notices`, then the groups flattened.
    std::vector<pkg::Warning> warnings() const;

    // Reads the element list in the fixed order of the import: preferences, East Asian tables,
    // colours, styles, footnote options, layers, cross-reference formats, the index, stories,
    // index references and hyperlink targets, parent spreads, spreads, sections, frame threads.
    void run(std::span<const El> elements);

    // A new identifier: the counter plus one, so the first is 1.
    std::uint64_t take_id() { return ++next_id; }

    // ---- colours, tints, stroke styles, inks, gradients and colour groups

    // Reads the colour resources of the element list into swatches, stroke styles, ink settings
    // and colour groups. Never fails: what cannot be read is skipped.
    void graphics(std::span<const El> elements);
    // The document swatch an IDML colour reference names, "[None]" when it names nothing. A
    // referenced colour without swatch, or a held-back gradient, becomes a swatch here.
    std::string swatch_ref(std::string_view reference);

    // ---- strokes and object-style lookups

    // The stroke the attributes describe over `Stroke::none`. With `element` (a page item whose
    // attributes `attributes` are) each attribute falls back to the item's object styles.
    doc::Stroke stroke_from(const Attrs& attributes, const El* element);
    // The item's attribute, else the first one its applied object style or that style's
    // ancestors define (at most 16 styles are looked at).
    std::optional<std::string> attr_or_style(const Attrs& attributes, std::string_view name) const;

    // ---- character and paragraph formatting

    // The character attributes the element states; every other field stays unset.
    doc::CharAttrs char_attrs(const El& element);
    // The paragraph attributes the element states; every other field stays unset.
    doc::ParaAttrs para_attrs(const El& element);
    // The paragraph rule `prefix` ("RuleAbove", "RuleBelow") names: none when neither its flag nor
    // its weight is given.
    std::optional<doc::Rule> rule(const El& element, std::string_view prefix);

    // ---- styles, conditions and numbered lists

    // Reads the conditions, numbered lists and the five kinds of styles of the element list into
    // the style sheets (a style whose document name exists replaces it in place) and the maps
    // the style references go through. Never fails. (The style pass: named apart from the
    // `styles` it fills.)
    void read_styles(std::span<const El> elements);
    // The document name of a paragraph or character style reference ("ParagraphStyle/Heads%3aH1");
    // the converted reference when no imported style has that `Self`.
    std::string para_style_ref(std::string_view reference) const;
    std::string char_style_ref(std::string_view reference) const;
    // The parent style name of a paragraph (`paragraph`) or character style element; a
    // character style based on "[None]" has none.
    std::optional<std::string> based_on(const El& element, bool paragraph) const;

    // ---- East Asian tables, footnote options and cross-reference formats

    // Appends every "CompositeFont" of the list to the composite fonts.
    void composite_fonts(std::span<const El> elements);
    // Keeps every "KinsokuTable" with a line-breaking list under its `Self`; a later one replaces.
    void kinsoku_tables(std::span<const El> elements);
    // Appends every "MojikumiTable" of the list to the mojikumi tables.
    void mojikumi_tables(std::span<const El> elements);
    // The footnote options of the first "FootnoteOption", which replace the defaults whole.
    void footnote_options(std::span<const El> elements);
    // The document's text variables: the defaults, each replaced by a `TextVariable` of its
    // name, then the package's others in order; each `Self` entered in `variable_indices`.
    void text_variables(std::span<const El> elements);
    // Every "CrossReferenceFormat": one of an existing name has its definition replaced in place,
    // a new one is appended.
    void xref_formats(std::span<const El> elements);

    // ---- placed graphics

    // The content of a frame holding a placed graphic (`graphic`, the frame's "PDF", "EPS",
    // "Image"... child) and its asset, appended to `assets` under a new id. Embedded "Contents"
    // win over a link; bytes the reader returns are kept only when they are a placed-file format
    // and at most `max_linked_bytes` long, else the asset has none (as for an unreadable link).
    doc::Graphic graphic(const El& frame, const El& graphic);

    // ---- page items

    // The item a page-item element ("Rectangle", "Oval", "Polygon", "GraphicLine", "TextFrame",
    // "Group") gives, placed by `outer` after its own transform; none for any other element.
    // Ids follow document order depth first: the item, then its orphan story or asset, then its
    // members. Group content nests at most `doc::MAX_NESTING` deep (`depth` counts the
    // levels above the element); deeper members are left out, so the document stays readable
    // once saved.
    std::optional<doc::Item> item(const El& element, const geom::Affine& outer, std::size_t depth = 0);

    // ---- stories and tables

    // The story a "Story" element (or a footnote's or cell's content, with id 0) gives, with its
    // side lists, tables, notes and marks; passes `Story::check`, losing its tables when it
    // would not. Text anchors take ids k + id × 2^24.
    doc::Story story(const El& element, doc::StoryId id);
    // Feeds the builder from the children of `element`: ranges, content, breaks, tables, notes,
    // anchors, cross-references, index markers and anchored objects. `break_type` is the
    // "ParagraphBreakType" in force. Elements it does not know are walked through.
    void walk_story(const El& element, StoryBuilder& builder, const doc::ParaFormat& para,
                    const doc::CharAttrs& para_chars, const doc::CharFormat& fmt,
                    std::optional<std::string_view> break_type);
    // Reads the "Topic" tree under an "Index" element (`path` empty) into `topic_paths`, and its
    // see and see-also references into `pending_index_refs`.
    void index_topics_of(const El& element, const std::vector<std::string>& path);
    // The table a "Table" element gives, its cells' stories included. Takes the table's id.
    doc::Table table(const El& element);

    // ---- spreads

    // The spread or, with `parent`, the parent spread a "Spread" or "MasterSpread" element gives:
    // its pages moved so that the leftmost and topmost page edges are at 0, its items under the
    // same translation, and the parent items each page overrides among the parent spreads read
    // so far. Pages of document spreads enter `page_indices`.
    doc::Spread spread(const El& element, doc::SpreadId id, bool parent);

    // ---- the parts of the document being built
    doc::DocSettings settings;
    std::vector<color::Swatch> swatches;
    std::vector<doc::ColorGroup> colorGroups;
    std::vector<doc::Condition> conditions;
    doc::InkManager inks;
    std::vector<doc::StrokeStyleDef> strokeStyles;
    doc::Styles styles;
    std::vector<doc::NumberedList> lists;
    std::vector<doc::Layer> layers;
    std::vector<doc::Spread> parents;
    std::vector<doc::Spread> spreads;
    std::vector<doc::Section> sections;
    doc::FootnoteOptions footnoteOptions;
    std::vector<doc::XrefFormat> xrefFormats;
    std::vector<doc::TextVariable> textVariables = doc::vars::defaults();
    // What the import could not keep as the package has it, for the caller's warnings.
    std::vector<pkg::Warning> notices;
    // Groups past the deepest nesting whose members joined the group above them.
    std::size_t flattened_groups = 0;
    std::map<doc::StoryId, doc::Story> stories;
    std::map<doc::AssetId, doc::Asset> assets;
    std::vector<FrameLink> frame_links;
    std::optional<MarginPref> margin_pref;
    LinkedFileReader reader;
    // The most bytes of one linked file the document keeps.
    std::uint64_t max_linked_bytes = std::uint64_t{256} << 20;
    std::uint64_t next_id = 0;

    // ---- `Self` ids to what the import made of them
    std::unordered_map<std::string, std::string> swatch_names;
    std::unordered_map<std::string, color::Color> loose_colors;
    std::unordered_map<std::string, color::Swatch> hidden_swatches;
    std::unordered_map<std::string, std::string> condition_names;
    std::unordered_map<std::string, std::size_t> variable_indices;
    std::unordered_map<std::string, doc::Kinsoku> kinsoku_sets;
    std::unordered_map<std::string, std::string> para_style_names;
    std::unordered_map<std::string, std::string> char_style_names;
    std::unordered_map<std::string, std::string> object_style_names;
    std::unordered_map<std::string, El> object_style_elements;
    std::unordered_map<std::string, doc::LayerId> layer_ids;
    std::unordered_map<std::string, doc::StoryId> story_ids;
    // The `EndnoteRange` elements of the endnote stories by `Self`: the texts the `Endnote`
    // references of the other stories name. The endnote story itself, once read.
    std::unordered_map<std::string, const El*> endnote_ranges;
    std::optional<doc::StoryId> endnote_story;
    std::unordered_map<std::string, doc::SpreadId> parent_ids;
    std::unordered_map<std::string, std::size_t> page_indices;
    std::unordered_map<std::string, doc::ItemId> item_ids;
    std::unordered_map<std::string, std::pair<doc::StoryId, std::size_t>> link_sources;
    std::unordered_map<std::string, std::uint64_t> destination_anchors;
    std::unordered_map<std::string, std::string> xref_format_names;
    std::unordered_map<std::string, std::vector<std::string>> topic_paths;
    // Index cross-references of the topic tree, placed once every story exists.
    std::vector<doc::IndexRef> pending_index_refs;

    // ---- bounds
    ImportLimits limits;
    std::uint64_t table_cells = 0;  // slots of the tables built so far
    // How deeply the story being read nests (0: a document story). A table, note or anchored
    // object that would nest deeper than the model keeps (doc::MAX_NESTING) is a fault: the
    // document could not be saved and read again.
    std::size_t story_depth = 0;
    // Whether another level fits below the story being read; sets the fault when not.
    bool nesting_fits();
    // The first bound passed; `finish` then fails with it.
    std::optional<pkg::Warning> fault;  // its template and values

private:
    Importer() = default;

    // The steps of `run` with state of their own.
    void preferences(const El& element);
    // The index references of no story go to the start of the first story with text.
    void place_pending_index_refs();
    // A "Hyperlink" gives its source's cross-reference the destination's anchor.
    void hyperlink(const El& element);
    // Orders every story's frames along their next-frame links.
    void thread_frames();

    // A name free among the swatch list's names: `wanted`, else "{wanted} {n}" for the first free
    // n from 2. The next number to try is kept per base name, so many equal names cost linear
    // time.
    std::string free_swatch_name(const std::string& wanted);
    // Appends the swatch and records its name as taken.
    void append_swatch(color::Swatch swatch);
    // Brings the taken names up to date with swatches appended from outside.
    void sync_taken();

    std::unordered_set<std::string> taken_;
    std::unordered_map<std::string, std::uint64_t> next_number_;
    std::size_t synced_ = 0;
};

// ---- readers of list-valued properties. None fails: what is missing or malformed takes its
// default.

// The nested styles, nested line styles and GREP styles of a property element's "ListItem"s;
// character styles are named through `char_style_ref`.
std::vector<doc::NestedStyle> nested_styles_in(const El& property, const Importer& importer);
std::vector<doc::NestedLineStyle> nested_line_styles_in(const El& property, const Importer& importer);
std::vector<doc::GrepStyle> grep_styles_in(const El& property, const Importer& importer);
// The spacing rules of an "OverrideMojikumiAkiList" property element; amounts that are not
// finite are 0.
std::vector<doc::MojikumiAki> mojikumi_overrides_in(const El& property);
// The entries of a "CompositeFont" element. Sizes, scales and shifts that are not finite take
// their defaults; an entry whose size or a scale is 0 or less is left out (it could set no text).
std::vector<doc::CompositeFontEntry> composite_font_entries_in(const El& font);
// Four optional numbers (top, left, bottom, right) read with keys made from `key_template`, whose
// "{}" stands for the side word ("ParagraphBorder{}Offset").
using SideNumbers = std::array<std::optional<double>, 4>;
SideNumbers side_numbers_in(const El& element, std::string_view key_template);
// "TopInset", "LeftInset", "BottomInset", "RightInset", each optional on its own.
SideNumbers cell_insets_in(const El& element);
// The finite numbers of a text of white-space separated words; other words are skipped.
std::vector<double> numbers_in(std::string_view text);
// The numbers of the text as bytes: clamped to 0..255, truncated; a NaN gives 0.
std::vector<std::uint8_t> bytes_in(std::string_view text);
// The finite numbers of a property element's "ListItem"s, in order; other items are skipped.
std::vector<double> list_numbers_in(const El& property);
// The names `names` holds for the white-space separated identifiers of the text, in order,
// repetitions kept; identifiers without a name are skipped.
std::vector<std::string> names_in(std::string_view text, const std::unordered_map<std::string, std::string>& names);

// The file path of a link's "LinkResourceURI": without "file://" (else "file:"), without the
// slash before a drive letter, percent escapes decoded and the result repaired as UTF-8.
std::string link_path_in(std::string_view uri);

// The frame options a "TextFramePreference" element (of a frame or an object style) gives.
doc::TextFrameOptions text_frame_options(const El& element);

// Whole-number rule for counts: at least 1 (NaN gives 1), at most 4294967295, fraction dropped.
std::uint32_t whole_count(double value);

}  // namespace brivane::idml::import_
