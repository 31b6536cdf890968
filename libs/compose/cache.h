#pragma once
// The composition cache and the signatures it keys compositions by.
//
// A story signature is a list of 64-bit words that changes whenever anything a story's
// composition depends on changes. It is made mostly of record identities (the address of a
// shared part of a snapshot): an edit replaces every record it changes, so an unchanged identity
// means unchanged content. Whoever keeps a signature keeps the records whose identities it holds
// alive (`Signature::pinned`), so an address is never taken by a new record meanwhile.
//
// `Cache` hands one shared `ComposedStory` per (story, page name) to every reader and composes
// again only when the signature differs. It is used by many threads at once; its mutexes
// (entries with the clock, previous compositions, the running-header slot, the cross-reference
// slot, the item index, the frames' signature words) are never held two at once, nor while
// composing or building an index, and each critical section leaves its map consistent if an
// exception passes through it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compose/composed.h"
#include "doc/ids.h"
#include "doc/page.h"
#include "doc/shared.h"

namespace brivane::doc {
struct Document;
struct Item;
struct Spread;
struct Story;
class StoryText;
struct Styles;
}  // namespace brivane::doc

namespace brivane::compose {

// SipHash-1-3 with both keys zero: a fast, well-mixed 64-bit hash for values that never leave
// the process. Words are fed in native byte order.
class SipHasher {
public:
    void bytes(std::span<const std::uint8_t> data);
    void bytes(std::string_view text);
    void word(std::uint64_t w);
    void byte(std::uint8_t b);
    std::uint64_t finish() const;

private:
    void compress(std::uint64_t m);

    std::uint64_t v0_ = 0x736f6d6570736575ULL;
    std::uint64_t v1_ = 0x646f72616e646f6dULL;
    std::uint64_t v2_ = 0x6c7967656e657261ULL;
    std::uint64_t v3_ = 0x7465646279746573ULL;
    std::uint64_t tail_ = 0;
    std::uint64_t length_ = 0;
};

std::uint64_t siphash13(std::string_view bytes);

// Where each item of one snapshot lies (the first hit of a search of the document spreads, then
// the parent spreads, descending into groups), built once per set of spread records.
class ItemLocations {
public:
    struct Place {
        doc::SpreadRef spread;
        std::vector<std::size_t> path;  // index into the spread's items, then into group members
        // For an item on a document spread: the index of the spread's page under it.
        std::optional<std::size_t> page;
    };

    explicit ItemLocations(const doc::Document& document);
    // Whether the document holds exactly the spread records this index was built from.
    bool built_from(const doc::Document& document) const;
    const Place* find(doc::ItemId id) const;
    // The pages of the document spreads before document spread `spread` (all of them beyond
    // the list).
    std::size_t pages_before(std::size_t spread) const;

private:
    doc::SpreadList spreads_;  // kept alive: their identities are compared
    doc::SpreadList parents_;
    std::unordered_map<std::uint64_t, Place> places_;
    std::vector<std::size_t> page_starts_;  // per document spread, then the total
};

// A story's base signature and the items whose identities it holds.
struct Signature {
    std::vector<std::uint64_t> words;
    std::vector<doc::Shared<doc::Item>> pinned;
    // Where in `words` each frame's words begin, in the base part and in the part
    // `extend_signature` adds (when it was given this signature), and where each part's frame
    // words end: what `cut_words` cuts.
    std::vector<std::size_t> frame_starts, extended_starts;
    std::size_t frames_end = 0, extended_end = 0;
};

// The base signature of `story` (a story of `document`): its identity and `rev`, the style
// sheet's identity, the section count, the font scope, and per frame the identity and index of
// the top-level item holding it plus, once per spread, the items with text wrap there.
Signature signature(const doc::Document& document, const doc::Story& story, const ItemLocations& locations);
Signature signature(const doc::Document& document, const doc::Story& story);

// One hash of the stories (id, identity, rev), the document spreads' identities, the style
// sheet's identity, the text variables and the section count.
std::uint64_t doc_signature(const doc::Document& document);

// What the text-variable scan of `extend_signature` found.
struct VarUse {
    bool has_vars = false;      // the text holds a variable mark
    bool uses_running = false;  // one of them names a running-header variable
};

// Appends to `words` what the composition of `story` takes from the rest of the document: page
// count and variables, cross-reference formats, note numbering, hyphenation exceptions, hidden
// conditions, advanced type, list starts, and for every frame its page and that page's
// geometry, and the sections, layer visibility, baseline grid, endnote options and the number
// of loaded font faces.
VarUse extend_signature(const doc::Document& document, doc::StoryId id, const doc::Story& story,
                        const ItemLocations& locations, std::vector<std::uint64_t>& words);

// The indices of the text variables whose marks `text` holds, each once, ascending.
using VarMarks = std::vector<std::uint16_t>;
VarMarks variable_marks(std::string_view text);
VarMarks variable_marks(const doc::StoryText& text);
// `extend_signature` with the marks of the story's text already found.
VarUse extend_signature(const doc::Document& document, doc::StoryId id, const doc::Story& story,
                        const ItemLocations& locations, std::vector<std::uint64_t>& words, const VarMarks& marks);
// `extend_signature` of `sig`, noting where each frame's words lie.
VarUse extend_signature(const doc::Document& document, doc::StoryId id, const doc::Story& story,
                        const ItemLocations& locations, Signature& sig, const VarMarks& marks);
// The full signature of the story of `sig` (extended) with its thread cut after `frames` of its
// frames: every word a frame adds depends only on that frame and those before it.
std::vector<std::uint64_t> cut_words(const Signature& sig, std::size_t frames);

struct RunningIndex;
struct XrefIndex;
struct Trail;

class Cache {
public:
    // Above this many entries an insertion first evicts those not used in the last
    // `EVICT_AGE` asks.
    static constexpr std::size_t EVICT_ABOVE = 4096;
    static constexpr std::uint64_t EVICT_AGE = 64;

    Cache();
    ~Cache();
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    // The composition of `story` in `document`, shown on the page named `page_name` (only for a
    // story drawn from a parent spread onto a document page). A story the document lacks gives
    // an empty composition and is not cached. Never fails.
    std::shared_ptr<const ComposedStory> get(const doc::Document& document, doc::StoryId story,
                                             const std::optional<std::string>& page_name = std::nullopt) const;
    // A composition already held whose base signature matches `document`'s story (the current
    // entry, else the one it replaced); never composes.
    std::shared_ptr<const ComposedStory> composed_for(const doc::Document& document, doc::StoryId story) const;
    // The frames whose composed content differs: `new_`'s changed frames in order, then the
    // frames only `old` has. Lines, notes and table fragments are compared as drawn (a frame
    // whose text only moved by some bytes, every offset in it by the same, is unchanged); a frame
    // holding anchored objects compares equal only when the two stories composed are given and
    // each placed object names the same object record in both.
    static std::vector<doc::ItemId> changed_frames(const ComposedStory& old, const ComposedStory& new_,
                                                   const doc::Story* old_story = nullptr,
                                                   const doc::Story* new_story = nullptr);

    // One line of a frame drawn otherwise in two compositions: the line at that place in the
    // old one and in the new one (null where that composition has fewer lines).
    struct LinePair {
        const Line* old = nullptr;
        const Line* now = nullptr;
    };
    // The lines drawn otherwise in frame `item` of two compositions of a story, place by place,
    // when nothing else in the frame is (its objects, decorations, columns, notes and the run
    // styles alike, no table in it): a line alike draws the same glyphs at the same places,
    // wherever its bytes moved. None when more than lines differ or a composition lacks the
    // frame. The lines point into the two compositions.
    static std::optional<std::vector<LinePair>> changed_lines(const ComposedStory& old, const ComposedStory& new_,
                                                              doc::ItemId item, const doc::Story* old_story = nullptr,
                                                              const doc::Story* new_story = nullptr);

    // Where the items of `document` lie: the index of the last snapshot asked about when it has
    // the same spread records, else one built for it (and kept).
    std::shared_ptr<const ItemLocations> item_locations(const doc::Document& document) const { return locations(document); }

    std::shared_ptr<const RunningIndex> running_index(const doc::Document& document) const;
    std::shared_ptr<const XrefIndex> xref_index(const doc::Document& document) const;

    // The number of entries and the clock (for tests and statistics).
    std::size_t size() const;
    std::uint64_t clock() const;

private:
    struct Pinned {
        std::shared_ptr<const doc::Story> story;
        std::shared_ptr<const doc::Styles> styles;
        std::vector<doc::Shared<doc::Item>> items;
    };
    struct Entry {
        std::vector<std::uint64_t> sig;
        Pinned pinned;
        std::shared_ptr<const ComposedStory> composed;
        std::uint64_t used = 0;
        // What the next composition after an edit of the story's text resumes from (unkeyed
        // entries only).
        std::shared_ptr<const Trail> trail;
        // When all the text found room before trailing frames that received none (unkeyed
        // entries only): how many frames hold it, and the full signature of the story with its
        // thread cut there. Dropping those frames then keeps this composition, cut too.
        std::size_t cut_frames = 0;
        std::vector<std::uint64_t> cut_sig;
        // The variable marks of the pinned story's text: a hit need not scan the text again.
        VarMarks marks;
    };
    struct Previous {
        std::vector<std::uint64_t> sig;
        Pinned pinned;
        std::shared_ptr<const ComposedStory> composed;
    };
    struct Key {
        doc::StoryId story;
        std::optional<std::string> page_name;
        friend auto operator<=>(const Key& a, const Key& b) {
            if (auto c = a.story.value <=> b.story.value; c != 0) return c;
            return a.page_name <=> b.page_name;
        }
        friend bool operator==(const Key&, const Key&) = default;
    };
    // An index with the document signature it was built for and the parts whose identities
    // that signature hashes, kept alive so that no new part can take their addresses. No member
    // initializers: clang 19 silently drops the functions that read such a member of this nested
    // template, and the link then fails.
    template <class Index>
    struct Slot {
        std::uint64_t doc_sig;
        std::shared_ptr<const void> parts;
        std::shared_ptr<const Index> index;
    };

    std::shared_ptr<const ItemLocations> locations(const doc::Document& document) const;
    // The frames' words of the last signature made, when a signature of `story` under
    // `locations` and sections hashing to `sections` takes them as they are; else null.
    struct FrameWords;
    std::shared_ptr<const FrameWords> frame_words(const std::shared_ptr<const ItemLocations>& locations,
                                                  std::uint64_t sections, const doc::Story& story) const;
    // `signature` and `extend_signature` of `story` into `sig`, the frames' words taken from the
    // last signature made when they cannot differ.
    VarUse full_signature(const doc::Document& document, doc::StoryId id, const doc::Story& story,
                          const std::shared_ptr<const ItemLocations>& locations, const VarMarks& marks,
                          Signature& sig) const;
    // Stores `composed` for `key` under `sig` (the one it replaces kept as the story's previous)
    // and gives it back.
    std::shared_ptr<const ComposedStory> keep(Key key, doc::StoryId id, const doc::Shared<doc::Story>& story,
                                              const doc::Document& document, Signature sig,
                                              std::shared_ptr<const ComposedStory> composed,
                                              std::shared_ptr<const Trail> trail, VarMarks marks) const;

    mutable std::mutex entries_mutex_;
    mutable std::map<Key, Entry> entries_;
    mutable std::uint64_t clock_ = 0;

    mutable std::mutex previous_mutex_;
    mutable std::map<std::uint64_t, Previous> previous_;

    mutable std::mutex running_mutex_;
    mutable std::optional<Slot<RunningIndex>> running_slot_;

    mutable std::mutex xref_mutex_;
    mutable std::optional<Slot<XrefIndex>> xref_slot_;

    // The item locations of the last snapshot asked about (its own mutex, never held with
    // another).
    mutable std::mutex locations_mutex_;
    mutable std::shared_ptr<const ItemLocations> locations_;

    // The frames' words of the last signature made (its own mutex, never held with another).
    mutable std::mutex frame_words_mutex_;
    mutable std::shared_ptr<const FrameWords> frame_words_;
};

}  // namespace brivane::compose
