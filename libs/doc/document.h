#pragma once
// `Document`: one whole document, the root of the model, as plain data.
//
// An open document is an immutable snapshot shared by pointer. An edit copies the document
// (cheap: every list, map and record in it is a shared handle, see below, so a copy costs a
// pointer a field), changes the copy through the write accessors below and the fields' write
// operations, which copy exactly the parts on their way that another holder still has, and
// installs the copy. A part another snapshot holds is never changed in place.
//
// Its JSON form is `document.json` of the native package: 31 keys in declaration order (see
// `json_fields`), read from an object or from an array of the 31 values. Reading checks the
// form only: a document whose stories, frames and counter disagree reads without error, and
// `check` finds the disagreement.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "color/swatch.h"
#include "doc/appearance.h"
#include "doc/chunks.h"
#include "doc/cow.h"
#include "doc/datamerge.h"
#include "doc/endnotes.h"
#include "doc/hyphenation.h"
#include "doc/ids.h"
#include "doc/index.h"
#include "doc/notes.h"
#include "doc/page.h"
#include "doc/resources.h"
#include "doc/selection.h"
#include "doc/settings.h"
#include "doc/shared.h"
#include "doc/vars.h"
#include "doc/xref.h"
#include "geom/primitives.h"
#include "json/fields.h"
#include "json/value.h"

namespace brivane::doc {

struct Item;
struct Story;
class TextEditSink;
struct Styles;
struct ParaFormat;
struct NewDocument;

// What the document's operations return.
template <class T>
using DocResult = std::expected<T, DocError>;
using DocStatus = std::expected<void, DocError>;

// What a block move of pages did: where the moved pages are now, and the items that lay within
// the pages of their spread before and now reach past them onto the pasteboard (a spread-wide
// picture whose pages were paired apart).
struct PagesMoved {
    std::vector<std::uint64_t> pages;  // the moved pages' indices now, ascending
    std::vector<std::uint64_t> was;    // and before, ascending (a spread kept together counted whole)
    std::vector<ItemId> overhanging;   // in document order
    bool changed = false;              // false: every page was already where it was asked to be
};

// Where an item lies: its spread list and position there, and one index per nesting level,
// the first into the spread's items, each further one into the members of the group reached.
struct ItemLocation {
    SpreadRef spread;
    std::vector<std::size_t> path;
    bool operator==(const ItemLocation&) const = default;
};

// The sink a document's stories report their text changes to, so that the document's text ranges
// follow them (text_ranges.cpp). Made on the first write access to a story; a copied or moved
// document makes its own, so that a sink only ever serves the document that made it.
class TextRangeKeeper {
public:
    TextRangeKeeper() = default;
    TextRangeKeeper(const TextRangeKeeper&) noexcept {}
    TextRangeKeeper(TextRangeKeeper&&) noexcept {}
    TextRangeKeeper& operator=(const TextRangeKeeper&) noexcept { return *this; }
    TextRangeKeeper& operator=(TextRangeKeeper&&) noexcept { return *this; }
    std::shared_ptr<TextEditSink> sink;
};

// Every list, map and record below is held behind a shared handle (Cow, CowList, CowMap,
// SharedList), so that the copy each edit makes, and each undo step keeps, costs a pointer per
// field: a typed letter changes one story and shares everything else. Reads look like the plain
// types' (`d.layers[i]`, `d.settings->facingPages`); writes go through `mut()` and the lists'
// write operations, which copy only what another snapshot still holds.
struct Document {
    std::string title;
    Cow<DocSettings> settings;
    SpreadList spreads;  // the spreads holding the document's pages, in page order
    SpreadList parents;  // the parent spreads
    CowList<Layer> layers;  // the first is the topmost
    CowMap<StoryId, Shared<Story>> stories;
    Shared<Styles> styles;
    CowList<color::Swatch> swatches;
    CowList<ColorGroup> colorGroups;
    Cow<XmlSettings> xml;
    CowList<Article> articles;
    CowList<StrokeStyleDef> strokeStyles;
    Cow<InkManager> inks;
    Cow<EndnoteOptions> endnoteOptions;
    std::optional<StoryId> endnoteStory;  // the story the stories' endnotes are gathered into
    CowList<Condition> conditions;
    CowList<Section> sections;
    CowMap<AssetId, Shared<Asset>> assets;
    CowList<Hyperlink> hyperlinks;
    Cow<DataMerge> dataMerge;
    CowList<Bookmark> bookmarks;
    CowList<std::string> userWords;  // the user dictionary
    CowList<std::string> hyphenationExceptions;
    CowOptional<Toc> toc;
    CowList<TextVariable> textVariables;
    Cow<FootnoteOptions> footnoteOptions;
    CowList<XrefFormat> xrefFormats;
    CowOptional<IndexSpec> index;
    std::int64_t created = 0;  // seconds since 1970-01-01 UTC
    std::int64_t modified = 0;
    // The identifier counter: the last identifier handed out (see `take_ids`).
    std::uint64_t nextId = 0;
    // The document-font scope the font database handed out for the fonts folder beside the
    // document; 0 for none. Not stored: the file layer sets it after loading those fonts.
    std::uint32_t fontScope = 0;
    // The name of the file the document was last opened from or saved as ("vars.brivane"),
    // which the File Name variable shows; empty while it has none. Not stored: the file layer
    // sets it.
    std::string fileName;
    // Not stored: see TextRangeKeeper.
    TextRangeKeeper rangeKeeper;

    // Empty lists and maps, empty style sheets, and for the keys a file may leave out the values
    // the reader fills in.
    Document();
    // Defined in document.cpp: the member-wise copy and destruction of every list above is large
    // code, compiled there once rather than in each file that copies or drops a document.
    Document(const Document&);
    Document(Document&&) noexcept;
    Document& operator=(const Document&);
    Document& operator=(Document&&) noexcept;
    ~Document();

    // A new document (new_document.cpp): the settings' pages under one parent spread "A" on one
    // layer, the built-in styles and swatches, one section, and with `primaryTextFrame` a
    // threaded text frame in the margins of every page, whose story becomes `primaryStory`.
    // Zero pages, columns or start number count as one. Never fails.
    static Document new_(const NewDocument& settings);

    // A copy sharing every spread, parent spread, story, asset and the style sheets.
    Document clone() const { return *this; }

    // ---- lookup and copy-on-write access. A miss is an absent result; readers never change
    // the document; writers change only the parts on their way, copying those another holder has.

    // The first item with this id: document spreads in order, then parent spreads; within a
    // spread in stacking order, an item before its members.
    std::optional<ItemLocation> find(ItemId id) const;
    const Item* item(ItemId id) const;
    // Write access after copy-on-write of the spread, each enclosing group and the item; copies
    // nothing when the item is absent.
    Item* item_mut(ItemId id);
    // The top-level item holding the item (the item itself at the top level).
    std::optional<ItemId> top_level_of(ItemId id) const;
    // Every item of the document spreads, in pre-order (a group before its members); the items
    // of parent spreads are not included.
    std::vector<ItemId> all_items() const;
    // The transform of the groups around the item at `at` (outer first): the item's full
    // transform is parent_xf × its own `xf`. The identity at the top level or for a location
    // that names no spread.
    geom::Affine parent_xf(const ItemLocation& at) const;
    const Story* story(StoryId id) const;
    Story* story_mut(StoryId id);
    // The spread list a reference names and the spread at its index; null beyond the list.
    const Spread* spread(SpreadRef at) const;
    Spread* spread_mut(SpreadRef at);
    Styles& styles_mut();
    // A new story identifier from the counter. The integrity check ties the counter to item
    // identifiers only, so a story may already hold the next number: it is passed over rather
    // than replaced.
    StoryId take_story_id();
    // The first swatch named exactly `name` (no case folding).
    const color::Swatch* swatch(std::string_view name) const;
    // `kind` with a named stroke style replaced by the kind it stands for (solid when the name
    // is unknown or names another style).
    StrokeType stroke_kind(const StrokeType& kind) const;

    // ---- items and text frames (edit.cpp)

    // Puts `item` into the spread's item list at `at`, or on top when `at` is absent or beyond
    // the list; the item is taken as it is. Fails with "no spread {:?}" for a reference beyond
    // its list.
    [[nodiscard]] DocResult<ItemId> insert_item(SpreadRef spread, Item item,
                                                std::optional<std::size_t> at = std::nullopt);
    // Takes the item, with everything inside it, out of its spread or group and takes its text
    // frames out of their stories' threads, dropping a story whose last frame goes. Checks
    // every story it will touch first: on failure nothing has changed.
    [[nodiscard]] DocResult<Shared<Item>> remove_item(ItemId id);
    // A new text frame filling `rect` (spread coordinates) on top of the spread, with a new story
    // holding `text`, every paragraph in `format`: the frame takes nextId + 1, the story
    // nextId + 2. Fill and stroke come from the default text-frame object style.
    [[nodiscard]] DocResult<std::pair<ItemId, StoryId>> add_text_frame(SpreadRef spread, const geom::Rect& rect,
                                                                       LayerId layer, std::string_view text,
                                                                       const ParaFormat& format);
    // The transform from a text frame's text space to the item's space: a quarter turn for the
    // frame of a vertical story (not on a path), so that lines run down from the top inset and
    // step leftwards from the right inset; the identity otherwise.
    geom::Affine text_local(const Item& item) const;
    // The item's `xf` × text_local: text space to the item's parent space.
    geom::Affine text_xf(const Item& item) const;
    // {id, length, direction, paragraphs, frames, vertical, text} of a story, for the command
    // protocol; absent for an unknown story.
    std::optional<json::Value> story_summary(StoryId id) const;

    // ---- hit testing (edit.cpp)

    // The topmost top-level item of document spread `spread` hit at (x, y) within `tolerance`:
    // the top layer first, hidden items and hidden or locked layers left out, a group answered
    // by its own id.
    std::optional<ItemId> hit_item(std::size_t spread, double x, double y, double tolerance) const;

    // ---- the integrity check (check.cpp)

    // Whether the whole document is consistent, in this order: composite-font metrics and
    // mojikumi spacings, unique item ids, each story (its own check, its key, its frames),
    // every text frame listed by its story, and the counter at or above every item id and at
    // most MAX_NEXT_ID. The first failure only; a frame a story lists but no item has is
    // NoSuchItem, every other failure a message.
    [[nodiscard]] DocStatus check() const;

    // ---- threading (thread.cpp)

    // Makes `second` follow `first` in the thread of first's story. An empty frame joins the
    // thread; a text frame brings its story, whose content is appended to first's story (with a
    // line feed between) and whose frames from `second` on join the thread; frames before
    // `second` keep a new empty story numbered from `nextId`. Every failure leaves the document
    // unchanged.
    [[nodiscard]] DocStatus thread(ItemId first, ItemId second);
    // Replaces the story's whole content with plain `text` in the format of its first paragraph
    // (without a table) and its first run; the side lists get fresh entries for the marks of the
    // text. Frames, direction, orientation and link stay.
    [[nodiscard]] DocStatus set_story_text(StoryId id, std::string_view text);

    // ---- the endnote story and note numbering (endnotes.cpp)

    // Brings the endnote story in step with the endnotes of the other stories, after every edit:
    // nothing without `endnoteStory`; `endnoteStory` cleared when it names no story; otherwise
    // the story rebuilt by `endnote_text` and replaced, keeping its frames and with `rev` + 1,
    // only when its text, paragraph formats, runs or cross-references differ. Unchanged, the
    // story stays shared with earlier snapshots.
    void sync_endnote_story();
    // The endnote story's content for a story with id `id` (see doc::endnote_story).
    Story endnote_text(StoryId id) const;
    // The stories holding endnotes, in reading order, without the endnote story.
    std::vector<const Story*> endnote_order() const;
    // Where each endnote's text shows in the endnote story as `endnote_text` builds it, in
    // numbering order; empty without an endnote story.
    std::vector<EndnotePlace> endnote_places() const;
    // Carries an edit of the endnote story's text, made on this copy of `before`, to the
    // endnotes (and the heading to the options) before the story is rebuilt from them, so what
    // is typed in the endnote frame stays. A change of a number or separator, or one that the
    // notes cannot take, gives the reason it is refused; nothing when all was carried or the
    // endnote story was not edited.
    std::optional<std::string> carry_endnote_edit(const Document& before);
    // The page index of the item, counted over the pages of all document spreads; none for an
    // item of a parent spread or no item.
    std::optional<std::uint64_t> page_of_item(ItemId id) const;
    // The number of the story's first footnote (see doc::footnote_start).
    std::uint32_t footnote_start(StoryId story) const;
    // The text a cursor addresses: a story, one of its footnotes or a table cell (see
    // doc::addressed_text). The mutable form copies the story, and the note or table it goes
    // through, when another snapshot holds them.
    const Story* text_story(StoryId story, const std::optional<CellAddr>& cell) const;
    Story* text_story_mut(StoryId story, const std::optional<CellAddr>& cell);

    // ---- pages (build.cpp). Pages are addressed by document page index: the pages of `spreads`
    // counted in order from 0. Every operation checks before it changes anything; those that
    // regroup pages refuse, changing nothing, when their new identifiers would carry `nextId`
    // past MAX_NEXT_ID. Spread identifiers change at every regrouping: find a spread again by
    // one of its pages.

    // Inserts `count` new pages after page `after` (none: before the first page), each applying
    // `parent`, and regroups; gives their identifiers in order. They take the size, margins and
    // columns of the page before them (the first page when inserting at the start), or without
    // any page the settings' size, margins 36, one column and gutter 12. Items keep their places
    // on their pages. Nothing happens for `count` 0.
    [[nodiscard]] DocResult<std::vector<PageId>> insert_pages(std::optional<std::uint64_t> after,
                                                              std::uint64_t count, std::optional<SpreadId> parent);
    // Deletes the listed pages (duplicates and indices beyond the last page count toward the
    // limit and are otherwise ignored) with the items on them, and regroups. Fails with "a
    // document needs at least one page" when the list is as long as the page list.
    [[nodiscard]] DocStatus delete_pages(std::span<const std::uint64_t> pages);
    // Moves page `from` to position `to` and regroups: `move_pages` of that one page.
    [[nodiscard]] DocStatus move_page(std::uint64_t from, std::uint64_t to);
    // Moves the listed pages (any order, repeats ignored) as one block, kept in their order, so
    // that the first of them ends at position `to` (the block ends at the last page when it does
    // not fit there), and regroups. Each item goes with the page under its centre, at the same
    // place on it, so a spread moved whole keeps its spread-wide items whole where it lands in
    // the same pairing. A page of a spread kept together moves with its whole spread; a block
    // placed inside such a spread goes after it, and one placed on a page of a kept spread that
    // moves takes that spread's place. Fails with "no such page {}" (the greatest index asked
    // for) and with "no pages to move" for an empty list, changing nothing.
    [[nodiscard]] DocResult<PagesMoved> move_pages(std::span<const std::uint64_t> pages, std::uint64_t to);
    // Moves page `page`, with its items, to the end of the spread at position `spread`, which is
    // then kept together (at most 10 pages). No regrouping.
    [[nodiscard]] DocStatus page_to_spread(std::uint64_t page, std::uint64_t spread);
    // Regroups the pages into new spreads, one page each or facing pairs by the numbering of the
    // first section at page 0, each with a new identifier; spreads kept together go back whole.
    [[nodiscard]] DocStatus repaginate();
    // The pages of a new document: max(count, 1) pages of the settings' size applying `parent`,
    // in one spread that becomes the only document spread, then regrouped.
    [[nodiscard]] DocStatus make_first_pages(std::uint64_t count, const Margins& margins, std::uint32_t columns,
                                             double gutter, SpreadId parent);
    // Appends a parent spread of one page, or two ("left", "right") with facing pages, and gives
    // its identifier; the pages take identifiers before the spread.
    [[nodiscard]] DocResult<SpreadId> add_parent(std::string prefix, std::string name, std::uint32_t columns,
                                                 double gutter, const Margins& margins);
    // The prefix proposed for a new parent spread: the first letter A to Z that no parent spread
    // has as its whole prefix, else "P" and the number of parent spreads plus one.
    std::string next_parent_prefix() const;
    // Sets (none: clears) the parent spread of the listed pages. Fails with "no parent {}" or
    // "no such page {}" before changing any page.
    [[nodiscard]] DocStatus apply_parent(std::span<const std::uint64_t> pages, std::optional<SpreadId> parent);
    // The number of the page at `index` by its section (wrapping as an unsigned 32-bit value),
    // and its displayed name: the number in the section's style, after its prefix when the
    // section includes it. Any index is accepted.
    std::uint32_t page_number(std::uint64_t index) const;
    std::string page_name(std::uint64_t index) const;

    // ---- numbered lists, cross-references, text variables, hyphenation exceptions
    // (lists.cpp, xref.cpp, vars.cpp, hyphenation.cpp)

    // The number the continuing list `name` reached in the stories before `story` in reading
    // order; 0 when the list does not continue across stories or the story is unknown.
    std::uint32_t list_start(StoryId story, std::string_view name) const;
    // The number each paragraph of the story shows in its list, 0 for none (see doc/lists.h);
    // empty for an unknown story.
    std::vector<std::uint32_t> list_numbers(StoryId story) const;
    // Where the mark of the anchor with this id lies: the story named by the id's upper bits
    // first, then every story in id order, each with the texts of its cells and notes. The
    // position is the mark's own, or for an anchor in a cell or a note the position of the
    // table's or the note's mark. None for id 0.
    std::optional<std::pair<StoryId, std::size_t>> find_anchor(std::uint64_t id) const;
    // The same, with the text that holds the mark (the story itself, a cell's or a note's text)
    // and the mark's position in it.
    struct AnchorPlace {
        StoryId story;
        std::size_t pos = 0;
        const Story* text = nullptr;
        std::size_t text_pos = 0;
    };
    std::optional<AnchorPlace> locate_anchor(std::uint64_t id) const;
    // The values of the destination with this anchor id, `page_num` left empty for the caller.
    std::optional<XrefValues> xref_values(std::uint64_t id) const;
    // The anchor that opens the paragraph holding `position` (clamped to the text); when the
    // paragraph does not begin with one, a new anchor there named by the first 40 characters of
    // its clean text, copying only that story. None for an unknown story.
    std::optional<std::uint64_t> paragraph_anchor(StoryId story, std::size_t position);
    // The current text of text variable `index` for page `page` (see vars::value): none beyond
    // the list and for a running header. Never fails.
    std::optional<std::string> variable_value(std::size_t index, std::optional<std::size_t> page) const;
    // The composer's lookup table of `hyphenationExceptions`.
    HyphenationExceptionMap hyphenation_exception_map() const;

    // ---- text ranges kept as byte offsets (text_ranges.cpp): the hyperlink sources and the
    // placeholders in a story's text. Every change made through the story operations moves them:
    // a range moves with the bytes before it, grows or shrinks with changes inside it (text
    // typed at its start goes before it, at its end after it; new text replacing some of its
    // bytes joins it), and goes when all its bytes are removed. The ranges of stories the
    // document does not hold are left alone.

    // Moves the ranges in `story` over the bytes [pos, pos + removed) becoming `inserted` bytes.
    void follow_text_edit(StoryId story, std::uint64_t pos, std::uint64_t removed, std::uint64_t inserted);
    // Moves the ranges in `from` into `to`, `offset` bytes on: `from`'s text was appended there.
    void move_text_ranges(StoryId from, StoryId to, std::uint64_t offset);
    // Cuts every range to its story's text and character boundaries (a reversed one to an empty
    // range at its start), as a file may hold them.
    void fit_text_ranges();
    // Makes `s`, one of this document's stories being written, report its text changes here.
    void link_story_edits(Story& s);
    // The first range that lies outside its story's text, is reversed or cuts a character, in
    // words.
    DocStatus check_text_ranges() const;

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = Document;
        return json::fields<S>(
            "Document", BV_FIELD(S, title, required), BV_FIELD(S, settings, required), BV_FIELD(S, spreads, required),
            BV_FIELD(S, parents, required), BV_FIELD(S, layers, required), BV_FIELD(S, stories, required),
            BV_FIELD(S, styles, required), BV_FIELD(S, swatches, required), BV_FIELD(S, colorGroups, skip_empty),
            BV_FIELD(S, xml, none, +[](const Cow<XmlSettings>& x) { return x->empty(); }),
            BV_FIELD(S, articles, skip_empty), BV_FIELD(S, strokeStyles, skip_empty),
            BV_FIELD(S, inks, none, +[](const Cow<InkManager>& i) { return i->is_default(); }),
            BV_FIELD(S, endnoteOptions), BV_FIELD(S, endnoteStory, skip_absent), BV_FIELD(S, conditions, skip_empty),
            BV_FIELD(S, sections, required), BV_FIELD(S, assets), BV_FIELD(S, hyperlinks, skip_empty),
            BV_FIELD(S, dataMerge, none, +[](const Cow<DataMerge>& d) { return d->empty(); }),
            BV_FIELD(S, bookmarks, skip_empty), BV_FIELD(S, userWords, skip_empty),
            BV_FIELD(S, hyphenationExceptions, skip_empty), BV_FIELD(S, toc, none, +[](const CowOptional<Toc>& t) { return !t; }),
            BV_FIELD(S, textVariables), BV_FIELD(S, footnoteOptions), BV_FIELD(S, xrefFormats), BV_FIELD(S, index, none, +[](const CowOptional<IndexSpec>& x) { return !x; }),
            BV_FIELD(S, created), BV_FIELD(S, modified), BV_FIELD(S, nextId, required),
            BV_FIELD(S, fontScope, skip), BV_FIELD(S, fileName, skip));
    }
};

}  // namespace brivane::doc

namespace brivane::json {

class Sink;
struct ReadMode;

// The record form, read and written in doc/document_json.cpp.
template <>
struct Codec<doc::Document> {
    static Status read(const Value& v, doc::Document& out, ReadMode m);
    static void write(const doc::Document& d, Sink& s);
};

}  // namespace brivane::json
