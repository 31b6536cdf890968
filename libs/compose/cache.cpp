/*
 * Hands back a story's composition while its inputs look unchanged, and makes a new one otherwise.
 * The inputs are written as a list of words, the signature: record addresses, counts and hashes in
 * a fixed order, so that a prefix can be compared alone. `Cache::get` builds the signature and
 * looks up the entry, then returns it, cuts trailing empty frames, resumes from the old
 * composition or starts afresh, and stores the result through `keep`. An address means something
 * just while its record lives, so entries and index slots hold on to records they name. Composing
 * runs with no lock held.
 */
#include "compose/cache.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <set>

#include "compose/story.h"
#include "compose/vars.h"
#include "compose/xref.h"
#include "doc/document.h"
#include "doc/edit.h"
#include "doc/item/item.h"
#include "doc/page_names.h"
#include "doc/story.h"
#include "fonts/fontdb.h"
#include "json/record.h"
#include "json/utf8.h"
#include "json/write.h"

namespace brivane::compose {

namespace {

// Closes a spread's run of wrapping items, and takes the place of a page index for a frame that
// lies on no document spread.
constexpr std::uint64_t ALL_ONES = ~std::uint64_t{0};
// Private-use characters U+E100 to U+E1FF mark variables in the text. The distance from VAR_FIRST
// is the index into `textVariables`, so U+E103 names variable 3 and a text can tell 256 of them
// apart.
constexpr char32_t VAR_FIRST = 0xE100;
constexpr char32_t VAR_LAST = 0xE1FF;

std::uint64_t rotl(std::uint64_t x, int b) { return std::rotl(x, b); }

struct SipState {
    std::uint64_t v0, v1, v2, v3;
    // The one mixing step, run once per message word and three more times at the end. Its lines
    // build on what earlier lines wrote, so neither their order nor the rotation counts can change
    // without changing the hashes.
    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
};

// An address tells two records apart just while both live: once one is freed, a new record may get
// the same address. Whoever stores this word for a later comparison has to hold the record too, as
// `Signature::pinned` and `DocParts` do.
std::uint64_t identity(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
// Doubles are compared by their exact bits: a change in the last digit is noticed, and 0.0 against
// -0.0 costs no more than a needless recomposition.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// The record layer's compact text of `x`: every field, in declaration order.
template <class T>
std::string compact(const T& x) {
    json::TextSink sink(json::TextSink::Style::compact);
    json::Codec<T>::write(x, sink);
    return std::move(sink).take_text();
}

// The hash of `x`'s compact text followed by 0xFF.
template <class T>
std::uint64_t hash_of(const T& x) {
    SipHasher h;
    h.bytes(compact(x));
    h.byte(0xFF);
    return h.finish();
}

// Whether the text of `marks` holds a variable mark, and whether one names a running-header
// variable.
VarUse scan_vars(const doc::Document& d, const VarMarks& marks) {
    VarUse use;
    // A mark counts here even when its index lies past the end of `textVariables`; the loop below
    // skips such an index instead of reading out of range.
    use.has_vars = !marks.empty();
    for (const std::size_t k : marks)
        if (k < d.textVariables.size() &&
            std::holds_alternative<doc::VarKind::RunningHeader>(d.textVariables[k].kind.value))
            use.uses_running = true;
    return use;
}

std::size_t page_count(const doc::Document& d) {
    std::size_t n = 0;
    for (const auto& s : d.spreads) n += s->pages.size();
    return n;
}

// The parts whose identities `doc_signature` hashes.
struct DocParts {
    std::vector<doc::Shared<doc::Story>> stories;
    doc::SpreadList spreads;
    doc::Shared<doc::Styles> styles;
};

// Returned as `const void` because the holder needs nothing but to keep the records alive; a
// shared_ptr still remembers how to destroy the DocParts.
std::shared_ptr<const void> doc_parts(const doc::Document& d) {
    auto parts = std::make_shared<DocParts>();
    parts->stories.reserve(d.stories.size());
    for (const auto& [id, s] : d.stories) parts->stories.push_back(s);
    parts->spreads = d.spreads;
    parts->styles = d.styles;
    return parts;
}

// Whether two full signatures differ at most in the story's identity and `rev`, their first two
// words.
bool same_but_story(std::span<const std::uint64_t> a, std::span<const std::uint64_t> b) {
    // The size test guards the step over two words. The rest must match position by position, so
    // `signature_head` has to keep the story's identity and `rev` in front.
    return a.size() == b.size() && a.size() >= 2 && std::equal(a.begin() + 2, a.end(), b.begin() + 2);
}

// `now` is `before` with frames appended to its thread and the same text, formats and runs.
bool appends_frames(const doc::Story& before, const doc::Story& now) {
    // The cheap tests on the thread come first, so the text is compared just when the old thread
    // is a true prefix. {A, B} grown to {A, B, C} passes; {A, C, B} or an equal thread does not.
    return now.frames.size() > before.frames.size() &&
           std::equal(before.frames.begin(), before.frames.end(), now.frames.begin()) && before.text == now.text &&
           before.paras == now.paras && before.chars == now.chars;
}

// `now` is `before` with its thread cut after `frames` frames and the same text, formats and runs.
bool cuts_frames(const doc::Story& before, const doc::Story& now, std::size_t frames) {
    // `frames` is the entry's cut length, 0 when it has none. With an old thread of five frames
    // and a cut length of 3, the new thread must be exactly the first three; one of four frames
    // fails, although it too dropped an empty frame.
    return frames > 0 && now.frames.size() == frames && before.frames.size() > frames &&
           std::equal(now.frames.begin(), now.frames.end(), before.frames.begin()) && before.text == now.text &&
           before.paras == now.paras && before.chars == now.chars;
}

// The number of frames up to the last that received anything, when `composed` placed all its
// text and the frames after those hold nothing at all; else 0.
std::size_t frames_holding_text(const ComposedStory& composed) {
    if (composed.overset) return 0;
    std::size_t n = composed.frames.size();
    const auto empty = [](const FrameText& f) {
        return f.lines.empty() && f.decos.empty() && f.tables.empty() && f.notes.empty() && f.objects.empty() &&
               f.start == f.end;
    };
    while (n > 0 && empty(composed.frames[n - 1])) --n;
    // Five frames with the last two empty give 3. If the last frame holds something, n is still
    // the full count and 0 says there is nothing to cut. If all are empty, n has reached 0, so a
    // thread without frames is not offered as a cut.
    return n < composed.frames.size() ? n : 0;
}

bool starts_with(std::span<const std::uint64_t> words, std::span<const std::uint64_t> prefix) {
    return words.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), words.begin());
}

// The item at `path` in `spread` (an index into its items, then into group members).
const doc::Item* item_at(const doc::Spread& spread, std::span<const std::size_t> path) {
    // An empty path gives null, as does an index out of range. The paths `index_items` makes pass
    // through a group at each step but the last. The result points into the spread, which must
    // outlive it.
    const std::vector<doc::Shared<doc::Item>>* list = &spread.items;
    const doc::Item* found = nullptr;
    for (std::size_t i : path) {
        if (i >= list->size()) return nullptr;
        found = (*list)[i].get();
        if (const auto* g = found->content.group()) list = &g->items;
    }
    return found;
}

}  // namespace

// ---- SipHash-1-3 ---------------------------------------------------------------------------

void SipHasher::compress(std::uint64_t m) {
    // One round per word is the 1 of SipHash-1-3. The word goes into v3 before the round and into
    // v0 after it.
    SipState s{v0_, v1_, v2_, v3_};
    s.v3 ^= m;
    s.round();
    s.v0 ^= m;
    v0_ = s.v0;
    v1_ = s.v1;
    v2_ = s.v2;
    v3_ = s.v3;
}

void SipHasher::bytes(std::span<const std::uint8_t> data) {
    for (std::uint8_t b : data) byte(b);
}

void SipHasher::bytes(std::string_view text) {
    std::size_t i = 0;
    // Fill the pending word, then take whole words, then keep the rest pending.
    while (i < text.size() && length_ % 8 != 0) byte(std::uint8_t(text[i++]));
    // Either no bytes are pending here or the text is used up and the loop does not run. The first
    // byte becomes the lowest of the word, just as `byte` would place it, so the hash does not
    // depend on how the input was split into calls.
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t m = 0;
        for (int k = 7; k >= 0; --k) m = (m << 8) | std::uint8_t(text[i + std::size_t(k)]);
        compress(m);
        length_ += 8;
    }
    while (i < text.size()) byte(std::uint8_t(text[i++]));
}

void SipHasher::byte(std::uint8_t b) {
    // Bytes fill the pending word from the lowest up: the third is shifted by 16 bits. They are
    // or-ed in, so `tail_` has to be zero again after each full word.
    tail_ |= std::uint64_t(b) << (8 * (length_ % 8));
    ++length_;
    if (length_ % 8 == 0) {
        compress(tail_);
        tail_ = 0;
    }
}

void SipHasher::word(std::uint64_t w) {
    // The eight bytes go in by the machine's own byte order and join whatever is pending: after a
    // single separator byte, this word is spread over two compressions.
    unsigned char b[8];
    std::memcpy(b, &w, 8);
    bytes(std::span<const std::uint8_t>(b, 8));
}

std::uint64_t SipHasher::finish() const {
    SipState s{v0_, v1_, v2_, v3_};
    // At most seven bytes are pending, which leaves the top byte free for the length modulo 256.
    // After ten bytes of input, eight are compressed, two sit in `tail_` and the top byte is 10.
    // The rounds work on a copy of the state, so the hasher can take more input afterwards.
    const std::uint64_t m = tail_ | (length_ << 56);
    s.v3 ^= m;
    s.round();
    s.v0 ^= m;
    s.v2 ^= 0xFF;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t siphash13(std::string_view bytes) {
    SipHasher h;
    h.bytes(bytes);
    return h.finish();
}

// ---- item locations -------------------------------------------------------------------------

namespace {

void index_items(std::span<const doc::Shared<doc::Item>> items, doc::SpreadRef spread, std::vector<std::size_t>& path,
                 std::unordered_map<std::uint64_t, ItemLocations::Place>& places) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const doc::Item& it = *items[i];
        // `path` is one scratch vector for the whole walk, pushed here and popped below, so a
        // caller gets it back as it was. The second member of a group that comes first on its
        // spread is found at {0, 1}.
        path.push_back(i);
        // `try_emplace` keeps the first place found for an id. The constructor indexes document
        // spreads before parents, so an id met in both keeps its document place.
        places.try_emplace(it.id.value, ItemLocations::Place{spread, path, std::nullopt});
        if (const auto* g = it.content.group()) index_items(g->items, spread, path, places);
        path.pop_back();
    }
}

}  // namespace

ItemLocations::ItemLocations(const doc::Document& d) : spreads_(d.spreads), parents_(d.parents) {
    std::vector<std::size_t> path;
    page_starts_.reserve(d.spreads.size() + 1);
    // One entry more than there are spreads: spreads of 1, 2 and 2 pages give {0, 1, 3, 5}, where
    // entry s counts the pages before spread s and the last entry is the total.
    page_starts_.push_back(0);
    for (std::size_t s = 0; s < d.spreads.size(); ++s) {
        index_items(d.spreads[s]->items, doc::SpreadRef::doc(s), path, places_);
        page_starts_.push_back(page_starts_.back() + d.spreads[s]->pages.size());
    }
    // The page under each text frame, found once per set of spread records.
    for (auto& [id, place] : places_) {
        if (place.spread.kind != doc::SpreadRef::Kind::Doc) continue;
        const doc::Spread& spread = *d.spreads[place.spread.index];
        const doc::Item* item = item_at(spread, place.path);
        if (!item || !item->content.text()) continue;
        const geom::Affine outer = d.parent_xf(doc::ItemLocation{place.spread, place.path});
        // This is an index within the spread, empty when no page is found; `pages_before` is added
        // to get the page's index in the document.
        place.page = spread.page_of(*item, &outer);
    }
    // Parents are indexed after the page search, so items found just there keep an empty `page`.
    // `add_frame_pages` tests the spread's kind before it looks at `page`.
    for (std::size_t s = 0; s < d.parents.size(); ++s)
        index_items(d.parents[s]->items, doc::SpreadRef::parent(s), path, places_);
}

bool ItemLocations::built_from(const doc::Document& d) const {
    // Compares the addresses of the records, not their contents, so the cost is one comparison per
    // spread. An edit must therefore put a new record in the list: a spread changed in place would
    // pass for unchanged.
    auto same = [](const auto& a, const auto& b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) { return x.get() == y.get(); });
    };
    return same(spreads_, d.spreads) && same(parents_, d.parents);
}

const ItemLocations::Place* ItemLocations::find(doc::ItemId id) const {
    auto it = places_.find(id.value);
    return it == places_.end() ? nullptr : &it->second;
}

std::size_t ItemLocations::pages_before(std::size_t spread) const {
    // A spread index past the end gives the total page count. The vector holds at least its
    // leading 0, so the subtraction cannot wrap.
    return page_starts_[std::min(spread, page_starts_.size() - 1)];
}

// ---- signatures ---------------------------------------------------------------------------

namespace {

// The words a signature starts with, before its frames'.
Signature signature_head(const doc::Document& d, const doc::Story& story) {
    Signature sig;
    // Five words, with the two that `same_but_story` skips in front. Sections enter by their
    // number here; their contents are hashed in `layout_settings`, beyond the prefix that
    // `composed_for` compares.
    sig.words = {identity(&story), story.rev, identity(d.styles.get()), d.sections.size(), d.fontScope};
    return sig;
}

// Appends the words `signature` takes from each frame of the story's thread.
void add_frame_items(const doc::Document& d, const doc::Story& story, const ItemLocations& locations, Signature& sig) {
    // The spreads met so far, document spreads then parents: a story threads through many.
    std::vector<bool> met(d.spreads.size() + d.parents.size());
    sig.frame_starts.reserve(story.frames.size());
    for (doc::ItemId frame : story.frames) {
        // Noted before anything is pushed, and for missing frames too, so entry i belongs to frame
        // i of the thread.
        sig.frame_starts.push_back(sig.words.size());
        const ItemLocations::Place* at = locations.find(frame);
        if (!at) {
            sig.words.push_back(0);
            continue;
        }
        const doc::Spread& spread = *d.spread(at->spread);
        const std::size_t top = at->path.front();
        // The top-level item stands for the frame; for a frame inside groups that is the outermost
        // group's record. Its index goes in as well, so restacking is noticed even when the
        // records stay the same.
        sig.words.push_back(identity(spread.items[top].get()));
        sig.words.push_back(top);
        sig.pinned.push_back(spread.items[top]);
        // Parents take the slots after the document spreads: with three document spreads, parent 1
        // has slot 4.
        const std::size_t seen = at->spread.index + (at->spread.kind == doc::SpreadRef::Kind::Doc ? 0 : d.spreads.size());
        if (seen >= met.size() || met[seen]) continue;
        // A spread's wrapping items are written once, with the story's first frame on it. Frames A
        // and B on a spread with one wrapping item W give: A, its index, W, the end mark, B, its
        // index. The words up to the n-th frame's end are thus those of a thread of just n frames,
        // which `cut_words` relies on.
        met[seen] = true;
        for (const auto& it : spread.items) {
            if (it->wrap.mode == doc::WrapMode::None) continue;
            sig.words.push_back(identity(it.get()));
            sig.pinned.push_back(it);
        }
        sig.words.push_back(ALL_ONES);
    }
}

}  // namespace

Signature signature(const doc::Document& d, const doc::Story& story, const ItemLocations& locations) {
    Signature sig = signature_head(d, story);
    add_frame_items(d, story, locations, sig);
    sig.frames_end = sig.words.size();
    return sig;
}

// Indexes the whole document for one story; a caller that already has the index should pass it.
Signature signature(const doc::Document& d, const doc::Story& story) { return signature(d, story, ItemLocations(d)); }

// Replacing a story's or spread's record, or raising a story's `rev`, changes this hash. It names
// records by address, so `from_slot` keeps them alive beside it.
std::uint64_t doc_signature(const doc::Document& d) {
    SipHasher h;
    for (const auto& [id, s] : d.stories) {
        h.word(id.value);
        h.word(identity(s.get()));
        h.word(s->rev);
    }
    for (const auto& s : d.spreads) h.word(identity(s.get()));
    h.word(identity(d.styles.get()));
    h.bytes(compact(d.textVariables));
    h.byte(0xFF);
    h.word(d.sections.size());
    return h.finish();
}

namespace {

// Document-wide values every composition reads: hyphenation exceptions, hidden conditions,
// advanced type and glyph fallback.
void document_wide(const doc::Document& d, std::vector<std::uint64_t>& words) {
    if (!d.hyphenationExceptions.empty()) {
        SipHasher h;
        h.word(d.hyphenationExceptions.size());
        for (const auto& w : d.hyphenationExceptions) {
            h.bytes(w);
            // The byte 0xFF does not occur in UTF-8, so the words "ab", "c" and "a", "bc" hash
            // differently although their letters run together the same.
            h.byte(0xFF);
        }
        words.push_back(h.finish());
    }
    // One word per hidden condition, its index with the bits inverted: condition 2 gives
    // 0xFFFFFFFFFFFFFFFD. Visible ones add nothing, so hiding or showing one also changes the
    // signature's length.
    for (std::size_t j = 0; j < d.conditions.size(); ++j)
        if (!d.conditions[j].visible) words.push_back(~std::uint64_t(j));
    const auto& at = d.settings->advancedType;
    words.insert(words.end(), {bits(at.superscriptSize), bits(at.superscriptPosition), bits(at.subscriptSize),
                               bits(at.subscriptPosition), std::uint64_t(d.settings->glyphFallback)});
}

// Document-wide values that decide page names and placement: the sections' contents, layer
// visibility, the baseline grid, the endnote options and the number of loaded font faces.
void layout_settings(const doc::Document& d, std::vector<std::uint64_t>& words) {
    words.push_back(hash_of(d.sections));
    {
        SipHasher h;
        for (const auto& layer : d.layers) {
            h.word(layer.id.value);
            h.byte(layer.visible ? 1 : 0);
            h.byte(layer.suppressWrapWhenHidden ? 1 : 0);
        }
        words.push_back(h.finish());
    }
    words.push_back(hash_of(d.settings->baselineGrid));
    words.push_back(hash_of(d.endnoteOptions));
    // The count speaks for the face list: once another font is loaded, a composition made before
    // it no longer matches.
    words.push_back(fonts::FontDb::global().faces.read([](const fonts::FaceList& f) { return f.size(); }));
}

}  // namespace

namespace cache {

// Notes the variable marks of `text` in `seen`.
void note_variable_marks(std::string_view text, std::vector<bool>& seen) {
    // The marks are three-byte sequences EE 84 80 .. EE 87 BF.
    for (std::size_t i = text.find('\xEE'); i != std::string_view::npos; i = text.find('\xEE', i + 1)) {
        // The lead byte 0xEE covers U+E000 to U+EFFF, so the decoded character still has to be
        // tested against the range. It cannot be a continuation byte, so a hit is the start of a
        // character. `seen` must have a place for all 256 marks.
        std::size_t j = i;
        const char32_t c = json::utf8::next(text, j);
        if (c >= VAR_FIRST && c <= VAR_LAST) seen[c - VAR_FIRST] = true;
    }
}

VarMarks marks_seen(const std::vector<bool>& seen) {
    // Walking `seen` in order lists an index once, ascending, however often and in whatever order
    // the text names it.
    VarMarks out;
    for (std::size_t k = 0; k < seen.size(); ++k)
        if (seen[k]) out.push_back(static_cast<std::uint16_t>(k));
    return out;
}

}  // namespace cache

VarMarks variable_marks(const doc::StoryText& text) {
    std::vector<bool> seen(VAR_LAST - VAR_FIRST + 1);
    text.for_each_view([&](std::string_view v) { cache::note_variable_marks(v, seen); });  // whole characters
    return cache::marks_seen(seen);
}

VarMarks variable_marks(std::string_view text) {
    std::vector<bool> seen(VAR_LAST - VAR_FIRST + 1);
    cache::note_variable_marks(text, seen);
    VarMarks out;
    for (std::size_t k = 0; k < seen.size(); ++k)
        if (seen[k]) out.push_back(static_cast<std::uint16_t>(k));
    return out;
}

VarUse extend_signature(const doc::Document& d, doc::StoryId id, const doc::Story& story,
                        const ItemLocations& locations, std::vector<std::uint64_t>& words) {
    return extend_signature(d, id, story, locations, words, variable_marks(story.text));
}

VarUse extend_signature(const doc::Document& d, doc::StoryId id, const doc::Story& story,
                        const ItemLocations& locations, std::vector<std::uint64_t>& words, const VarMarks& marks) {
    // The words move into a Signature and back, so the caller's vector keeps what it held and
    // gains the new words; the frame starts noted on the way are dropped.
    Signature sig;
    sig.words = std::move(words);
    const VarUse use = extend_signature(d, id, story, locations, sig, marks);
    words = std::move(sig.words);
    return use;
}

std::vector<std::uint64_t> cut_words(const Signature& sig, std::size_t frames) {
    // A part is cut where frame number `frames` starts, or at its end when the thread has no more
    // frames than that.
    const auto part_end = [&](const std::vector<std::size_t>& starts, std::size_t end) {
        return frames < starts.size() ? starts[frames] : end;
    };
    const auto at = [&](std::size_t i) { return sig.words.begin() + std::ptrdiff_t(i); };
    // The layout is: head and frames' items up to `frames_end`, document values and frames' pages
    // up to `extended_end`, then the layout settings. With frame starts {5, 9, 11}, `frames_end`
    // 13 and two frames kept, the first part stops at 11 and copying goes on from 13. The result
    // can then be held against a shortened thread's signature by `same_but_story`.
    std::vector<std::uint64_t> out(sig.words.begin(), at(part_end(sig.frame_starts, sig.frames_end)));
    out.insert(out.end(), at(sig.frames_end), at(part_end(sig.extended_starts, sig.extended_end)));
    out.insert(out.end(), at(sig.extended_end), sig.words.end());
    return out;
}

namespace {

// The words `extend_signature` starts with, before its frames'.
VarUse extend_head(const doc::Document& d, doc::StoryId id, const doc::Story& story, std::vector<std::uint64_t>& words,
                   const VarMarks& marks) {
    const VarUse use = scan_vars(d, marks);
    // Left out for a text without variables, so that a new page count or file name does not by
    // itself make its composition stale.
    if (use.has_vars) {
        words.push_back(page_count(d));
        words.push_back(hash_of(d.textVariables));
        // What the file name and date variables show.
        SipHasher names;
        names.bytes(d.title);
        names.byte(0xFF);
        names.bytes(d.fileName);
        names.word(static_cast<std::uint64_t>(d.created));
        names.word(static_cast<std::uint64_t>(d.modified));
        words.push_back(names.finish());
        // This hash covers the story's own record too, so an edit changes a word that
        // `same_but_story` does not skip: such a story is composed afresh instead of resumed. The
        // same holds for a story with `xrefs`, below.
        if (use.uses_running) words.push_back(doc_signature(d));
    }
    if (!story.xrefs.empty()) {
        words.push_back(doc_signature(d));
        words.push_back(hash_of(d.xrefFormats));
    }
    if (!story.notes.empty()) {
        words.push_back(d.footnote_start(id));
        words.push_back(hash_of(d.footnoteOptions));
    }
    if (!story.endnotes.empty()) {
        // With `startAt` 1 and two earlier stories holding 2 and 3 endnotes, this story starts at
        // 6. A note added to an earlier story so reaches this signature.
        std::uint32_t first = d.endnoteOptions->startAt;
        for (const doc::Story* s : d.endnote_order()) {
            if (s == &story) break;
            first += std::uint32_t(s->endnotes.size());
        }
        words.push_back(first);
    }
    document_wide(d, words);
    for (const auto& list : d.settings->lists) words.push_back(d.list_start(id, list.name));
    return use;
}

// Appends what each frame's page gives its text: page numbers, the page's geometry for columns
// and margins, its side for alignment towards the spine.
void add_frame_pages(const doc::Document& d, const doc::Story& story, const ItemLocations& locations, Signature& sig) {
    std::vector<std::uint64_t>& words = sig.words;
    const doc::PageNames names(d);  // one for all the frames: each page name asked in turn
    std::string name;
    sig.extended_starts.clear();
    sig.extended_starts.reserve(story.frames.size());
    for (doc::ItemId frame : story.frames) {
        sig.extended_starts.push_back(words.size());
        const ItemLocations::Place* place = locations.find(frame);
        if (!place || place->spread.kind != doc::SpreadRef::Kind::Doc) {
            // A frame that is missing or lies on a parent gets this word; one on a document spread
            // but on none of its pages gets ALL_ONES - 1. The two differ, so moving a frame from
            // one case to the other is noticed.
            words.push_back(ALL_ONES);
            continue;
        }
        const doc::Spread& spread = *d.spreads[place->spread.index];
        const std::optional<std::size_t> on = place->page;
        if (!on) {
            words.push_back(ALL_ONES - 1);
            continue;
        }
        // With three pages before this spread, its second page has index 3 + 1 = 4.
        const std::size_t index = locations.pages_before(place->spread.index) + *on;
        const doc::Page& page = spread.pages[*on];
        const geom::Rect m = page.margin_rect();
        SipHasher h;
        // `append_name` adds to the string, so it is emptied for each frame; its storage is
        // reused.
        name.clear();
        names.append_name(index, name);
        h.bytes(name);
        h.byte(0xFF);
        for (double v : {page.x, page.width, page.height, m.x0, m.y0, m.x1, m.y1}) h.word(bits(v));
        h.word(std::uint64_t(page.side));
        words.push_back(index);
        words.push_back(h.finish());
    }
}

}  // namespace

VarUse extend_signature(const doc::Document& d, doc::StoryId id, const doc::Story& story,
                        const ItemLocations& locations, Signature& sig, const VarMarks& marks) {
    // The order of these parts must stay that of `Cache::full_signature`: `get` compares words
    // made here with words made there, so a part added or moved in one has to be in the other as
    // well.
    const VarUse use = extend_head(d, id, story, sig.words, marks);
    add_frame_pages(d, story, locations, sig);
    sig.extended_end = sig.words.size();
    layout_settings(d, sig.words);
    return use;
}

// The words a story's frames add to its full signature (`signature`'s part, then
// `extend_signature`'s), with the items the first part pins. They depend only on the item
// index's spread records, the thread and the sections (which name the pages): a signature made
// under the same three takes them as they are.
struct Cache::FrameWords {
    // Held, not just compared: while this pointer lives, no other index can have its address.
    std::shared_ptr<const ItemLocations> locations;
    std::vector<doc::ItemId> frames;
    // The hash of the document's sections, on which the page names in `pages` depend.
    std::uint64_t sections = 0;
    std::vector<std::uint64_t> items, pages;
    std::vector<std::size_t> item_starts, page_starts;  // from the start of `items`, of `pages`
    std::vector<doc::Shared<doc::Item>> pinned;
};

namespace {

// Appends `part`, whose frames start at `starts` within it, to `sig`, noting the frames'
// starts in `into`.
void append_frames(Signature& sig, const std::vector<std::uint64_t>& part, const std::vector<std::size_t>& starts,
                   std::vector<std::size_t>& into) {
    // Starts are kept relative to the part, so it can land behind any number of words: with 5
    // words before it, {0, 4, 6} becomes {5, 9, 11}. The base has to be read before the words are
    // inserted.
    const std::size_t base = sig.words.size();
    into.clear();
    into.reserve(starts.size());
    for (std::size_t s : starts) into.push_back(base + s);
    sig.words.insert(sig.words.end(), part.begin(), part.end());
}

// The frames' words of `sig`, from `from` to `to`, with their starts.
std::pair<std::vector<std::uint64_t>, std::vector<std::size_t>> frames_part(const Signature& sig, std::size_t from,
                                                                            std::size_t to,
                                                                            const std::vector<std::size_t>& starts) {
    std::vector<std::size_t> relative;
    relative.reserve(starts.size());
    // The reverse of `append_frames`: absolute positions become distances from the part's first
    // word.
    for (std::size_t s : starts) relative.push_back(s - from);
    return {
        std::vector<std::uint64_t>(sig.words.begin() + std::ptrdiff_t(from), sig.words.begin() + std::ptrdiff_t(to)),
        std::move(relative)};
}

}  // namespace

std::shared_ptr<const Cache::FrameWords> Cache::frame_words(const std::shared_ptr<const ItemLocations>& locs,
                                                            std::uint64_t sections, const doc::Story& story) const {
    // There is one slot for the whole cache, so signing a second story replaces the first one's
    // words. The result is shared and constant: a caller can go on reading it after another thread
    // has filled the slot anew.
    std::lock_guard lock(frame_words_mutex_);
    if (frame_words_ && frame_words_->locations == locs && frame_words_->sections == sections &&
        frame_words_->frames == story.frames)
        return frame_words_;
    return nullptr;
}

VarUse Cache::full_signature(const doc::Document& d, doc::StoryId id, const doc::Story& story,
                             const std::shared_ptr<const ItemLocations>& locs, const VarMarks& marks,
                             Signature& sig) const {
    const std::uint64_t sections = hash_of(d.sections);
    const std::shared_ptr<const FrameWords> reuse = frame_words(locs, sections, story);
    sig = signature_head(d, story);
    const std::size_t items_from = sig.words.size();
    if (reuse) {
        append_frames(sig, reuse->items, reuse->item_starts, sig.frame_starts);
        // The items are taken along with the words: the entry made from this signature has to keep
        // them alive by itself once the slot is replaced.
        sig.pinned = reuse->pinned;
    } else {
        add_frame_items(d, story, *locs, sig);
    }
    sig.frames_end = sig.words.size();
    const VarUse use = extend_head(d, id, story, sig.words, marks);
    const std::size_t pages_from = sig.words.size();
    if (reuse) append_frames(sig, reuse->pages, reuse->page_starts, sig.extended_starts);
    else add_frame_pages(d, story, *locs, sig);
    sig.extended_end = sig.words.size();
    layout_settings(d, sig.words);
    if (!reuse) {
        // The parts are cut out of the finished signature, not computed again, so a later reuse
        // gives the very same words.
        auto made = std::make_shared<FrameWords>();
        made->locations = locs;
        made->frames = story.frames;
        made->sections = sections;
        std::tie(made->items, made->item_starts) = frames_part(sig, items_from, sig.frames_end, sig.frame_starts);
        std::tie(made->pages, made->page_starts) = frames_part(sig, pages_from, sig.extended_end, sig.extended_starts);
        made->pinned = sig.pinned;
        // The lock covers just the swap of the pointer. When two threads get here together the
        // later one stays, and the next caller checks it against its own index, sections and
        // thread.
        std::lock_guard lock(frame_words_mutex_);
        frame_words_ = std::move(made);
    }
    return use;
}

// ---- the cache ------------------------------------------------------------------------------

Cache::Cache() = default;
Cache::~Cache() = default;

std::shared_ptr<const ItemLocations> Cache::locations(const doc::Document& d) const {
    {
        std::lock_guard lock(locations_mutex_);
        if (locations_ && locations_->built_from(d)) return locations_;
    }
    // Built with the lock released, since indexing walks the whole document. Two threads may each
    // build one; both serve their caller and the later stays. The other index has another address,
    // so `frame_words` misses for it and the words are worked out once more.
    auto made = std::make_shared<const ItemLocations>(d);
    std::lock_guard lock(locations_mutex_);
    locations_ = made;
    return made;
}

std::shared_ptr<const ComposedStory> Cache::get(const doc::Document& d, doc::StoryId id,
                                                const std::optional<std::string>& page_name) const {
    auto found = d.stories.find(id);
    if (found == d.stories.end() || !found->second) {
        // An unknown id or an empty record gives a default composition carrying the id, not null.
        // It is not stored, and the clock does not advance.
        auto empty = std::make_shared<ComposedStory>();
        empty->story = id;
        return empty;
    }
    const doc::Shared<doc::Story>& story = found->second;
    const auto locs = locations(d);
    // The page name is part of the key: a story composed for a given page name has an entry of its
    // own beside the plain one.
    Key key{id, page_name};
    // The text's variable marks, from the entry when it holds this very story record.
    std::optional<VarMarks> marks;
    {
        // The entry holds its story record, so an equal address means the same record and the scan
        // of the text can be skipped. The marks are copied out because another thread may replace
        // the entry once the lock is released.
        std::lock_guard lock(entries_mutex_);
        if (auto it = entries_.find(key); it != entries_.end() && it->second.pinned.story.get() == story.get())
            marks = it->second.marks;
    }
    if (!marks) marks = variable_marks(story->text);
    Signature sig;
    const VarUse use = full_signature(d, id, *story, locs, *marks, sig);

    std::optional<Resume> from;
    std::optional<std::pair<std::vector<std::uint64_t>, Resume>> appended;
    std::shared_ptr<const ComposedStory> composed;
    std::shared_ptr<const Trail> trail;
    {
        std::lock_guard lock(entries_mutex_);
        // The clock counts lookups, hits included, and not time; entries age by it.
        ++clock_;
        auto it = entries_.find(key);
        if (it != entries_.end() && it->second.sig == sig.words) {
            it->second.used = clock_;
            return it->second.composed;
        }
        // The trailing frames that received nothing left the thread (autoflow's last pass
        // overshot), all else as it was: the composition stays, cut after the frames that hold
        // text.
        if (it != entries_.end() && !page_name &&
            cuts_frames(*it->second.pinned.story, *story, it->second.cut_frames) && same_but_story(it->second.cut_sig, sig.words)) {
            // The held composition is shared and constant, so a copy is cut. It takes over the new
            // story's `rev`.
            auto cut = std::make_shared<ComposedStory>(*it->second.composed);
            cut->frames.resize(it->second.cut_frames);
            cut->rev = story->rev;
            composed = std::move(cut);
            trail = cut_trail(it->second.trail, it->second.cut_frames);
        }
        // Only the story's text or formats changed (its identity and rev): the composition
        // resumes from the one it replaces.
        if (it != entries_.end() && it->second.trail) {
            // Both ways of resuming need a trail, which compositions for a page name do not have.
            // They take their own hold on the old story, composition and trail, since the entry
            // may be replaced once the lock is released.
            if (same_but_story(it->second.sig, sig.words))
                from = Resume{it->second.pinned.story, it->second.composed, it->second.trail, true};
            else if (appends_frames(*it->second.pinned.story, *story))
                appended =
                    std::pair{it->second.sig, Resume{it->second.pinned.story, it->second.composed, it->second.trail}};
        }
    }
    // Frames were appended to the thread of an unchanged text: the composition resumes when
    // everything the old frames took from the document is as it was.
    if (appended) {
        // The added frames lengthen the words, so old and new cannot be compared directly. The
        // story is signed once more with its thread cut to the old length: for a thread grown from
        // 3 frames to 4, as if it had 3, but in the current document. This is long work and runs
        // outside the lock.
        doc::Story cut = *story;
        cut.frames.resize(appended->second.story->frames.size());
        Signature before = signature(d, cut, *locs);
        extend_signature(d, id, cut, *locs, before.words, *marks);
        // `cut` is a local copy with an address of its own, in the word that `same_but_story`
        // skips. If another word differs, `from` stays empty and the story is composed from the
        // start.
        if (same_but_story(appended->first, before.words)) from = std::move(appended->second);
        appended.reset();
    }

    if (composed)
        return keep(std::move(key), id, story, d, std::move(sig), composed, std::move(trail), std::move(*marks));

    ComposeOptions options;
    // Turns the name back into a page index, counted through all spreads. The first page bearing
    // the name wins; if there is none, `options.page` stays empty.
    if (page_name && use.has_vars) {
        std::size_t index = 0;
        for (const auto& s : d.spreads)
            for (std::size_t p = 0; p < s->pages.size(); ++p, ++index)
                if (!options.page && d.page_name(index) == *page_name) options.page = index;
    }
    options.page_name = page_name;
    // Building either index calls `get` for stories, which locks `entries_mutex_` again, so that
    // lock must not be held here.
    if (use.uses_running) options.running = running_index(d);
    if (!story->xrefs.empty()) options.xrefs = xref_index(d);
    if (page_name) {
        // This path leaves no trail, so its entry can be returned but not resumed from.
        composed = std::make_shared<const ComposedStory>(compose_story(d, id, options));
    } else {
        Traced traced = compose_traced(d, id, options, from ? &*from : nullptr, locs.get());
        composed = std::make_shared<const ComposedStory>(std::move(traced.composed));
        trail = std::move(traced.trail);
    }
    // Lets go of the old story, composition and trail first, so this call does not keep them alive
    // beyond the entry's replacement.
    from.reset();
    return keep(std::move(key), id, story, d, std::move(sig), composed, std::move(trail), std::move(*marks));
}

std::shared_ptr<const ComposedStory> Cache::keep(Key key, doc::StoryId id, const doc::Shared<doc::Story>& story,
                                                 const doc::Document& d, Signature sig,
                                                 std::shared_ptr<const ComposedStory> composed,
                                                 std::shared_ptr<const Trail> trail, VarMarks marks) const {
    const bool page_name = key.page_name.has_value();
    std::size_t cut_frames = 0;
    std::vector<std::uint64_t> cut_sig;
    // Stays 0 for a page name, and `cuts_frames` then refuses the entry.
    if (!page_name) cut_frames = frames_holding_text(*composed);
    // Has to come before `sig.words` is moved into the entry. It is worked out now because the
    // entry does not keep the frame starts needed for it.
    if (cut_frames > 0) cut_sig = cut_words(sig, cut_frames);
    std::optional<Entry> replaced;
    {
        Entry entry{std::move(sig.words), Pinned{story, d.styles, std::move(sig.pinned)}, composed, 0,
                    std::move(trail), cut_frames, std::move(cut_sig), std::move(marks)};
        std::lock_guard lock(entries_mutex_);
        // Read at the end, so the lookups made while this story was being composed do not count
        // towards the entry's age.
        entry.used = clock_;
        // Nothing is evicted up to EVICT_ABOVE entries. Beyond that age alone decides, so a map of
        // recently used entries may grow past it. An entry last used at clock 200 has age 300 at
        // clock 500.
        if (entries_.size() > EVICT_ABOVE)
            std::erase_if(entries_, [&](const auto& e) { return clock_ - e.second.used >= EVICT_AGE; });
        auto [it, inserted] = entries_.try_emplace(std::move(key));
        // The old content is moved out, so freeing its records and composition does not happen
        // under the lock.
        if (!inserted) replaced = std::move(it->second);
        it->second = std::move(entry);
    }
    // Keeps one earlier composition per story, where `composed_for` finds it for a document that
    // still holds the earlier records. The trail is dropped. The entries lock is already released,
    // so the two locks are not nested.
    if (replaced && !page_name) {
        Previous prev{std::move(replaced->sig), std::move(replaced->pinned), std::move(replaced->composed)};
        std::lock_guard lock(previous_mutex_);
        previous_[id.value] = std::move(prev);
    }
    return composed;
}

std::shared_ptr<const ComposedStory> Cache::composed_for(const doc::Document& d, doc::StoryId id) const {
    auto found = d.stories.find(id);
    if (found == d.stories.end() || !found->second) return nullptr;
    const auto locs = locations(d);
    // Composes nothing. `base` ends with the frames' items, and a held signature need only begin
    // with it, so a composition still counts when page names, variables or layout settings have
    // changed since. If neither the entry nor the previous composition fits, the result is null.
    Signature base = signature_head(d, *found->second);
    if (const auto reuse = frame_words(locs, hash_of(d.sections), *found->second))
        append_frames(base, reuse->items, reuse->item_starts, base.frame_starts);
    else add_frame_items(d, *found->second, *locs, base);
    {
        std::lock_guard lock(entries_mutex_);
        auto it = entries_.find(Key{id, std::nullopt});
        if (it != entries_.end() && starts_with(it->second.sig, base.words)) return it->second.composed;
    }
    std::lock_guard lock(previous_mutex_);
    auto it = previous_.find(id.value);
    if (it != previous_.end() && starts_with(it->second.sig, base.words)) return it->second.composed;
    return nullptr;
}

namespace {

// Positions that come out of different sums may differ in their last bits; below 1e-9 they count
// as equal.
bool near(double a, double b) { return std::abs(a - b) < 1e-9; }

// Declared ahead because the comparison is recursive: notes and cells hold compositions, whose
// frames hold notes and cells again.
bool same_composed(const ComposedStory* a, const ComposedStory* b);

bool same_text_copy(const std::shared_ptr<const std::string>& a, const std::shared_ptr<const std::string>& b) {
    // Covers two null pointers as well; null against a text is a difference, even if the text is
    // empty.
    if (a == b) return true;
    return a && b && *a == *b;
}

bool same_note(const PlacedNote& a, const PlacedNote& b) {
    return a.label == b.label && a.id == b.id && a.note == b.note && a.origin == b.origin && a.rect == b.rect &&
           a.column == b.column && same_text_copy(a.text, b.text) && same_composed(a.composed.get(), b.composed.get());
}

bool same_cell(const PlacedCell& a, const PlacedCell& b) {
    return a.fill == b.fill && a.fill_tint == b.fill_tint && a.graphic == b.graphic && a.row == b.row &&
           a.col == b.col && a.rect == b.rect && a.origin == b.origin && a.content == b.content &&
           a.overflow == b.overflow && a.repeated == b.repeated && same_text_copy(a.text, b.text) &&
           same_composed(a.composed.get(), b.composed.get());
}

// `a`'s mark `delta` bytes after `b`'s.
bool same_fragment(const TableFrag& a, const TableFrag& b, std::ptrdiff_t delta) {
    // With a shift of 5, a table marked at byte 120 before must now be marked at 125. The rest,
    // cells included, has to match exactly.
    return a.table == b.table && std::ptrdiff_t(a.mark) - std::ptrdiff_t(b.mark) == delta && a.rect == b.rect && a.line == b.line && a.column == b.column &&
           a.first_fragment == b.first_fragment && a.last_fragment == b.last_fragment && a.strokes == b.strokes &&
           std::ranges::equal(a.cells, b.cells, same_cell);
}

// Whether the objects placed in the two frames are drawn alike: the same placements, each
// naming the same object record in its story (a frame of a composition whose story is not
// given never compares equal when it holds objects).
bool same_objects(const FrameText& f, const FrameText& g, const doc::Story* fs, const doc::Story* gs) {
    if (f.objects.empty() && g.objects.empty()) return true;
    if (!fs || !gs || f.objects != g.objects) return false;
    // An index past the end of either story's list counts as a change and is not read.
    for (const PlacedObject& o : f.objects)
        if (o.object >= fs->objects.size() || o.object >= gs->objects.size() ||
            fs->objects[o.object] != gs->objects[o.object])
            return false;
    return true;
}

// Whether two frames are drawn alike; the objects as `same_objects` tells with the stories.
// The text may have moved by some bytes (an edit before the frame): every line's offsets and
// every table's mark by the same.
bool same_frame(const FrameText& f, const FrameText& g, const doc::Story* fs = nullptr, const doc::Story* gs = nullptr) {
    if (!same_objects(f, g, fs, gs)) return false;
    if (f.lines.size() != g.lines.size() || f.decos != g.decos || f.columns != g.columns) return false;
    // The first lines set the shift: 130 against 125 gives 5, and the other lines must then have
    // moved by 5 too, so a change of length inside the frame shows. Without lines the shift is 0
    // and table marks may not have moved. It is signed because text may also move back.
    const std::ptrdiff_t delta = f.lines.empty() ? 0
                                                 : std::ptrdiff_t(f.lines.first_byte(f.lines.front())) -
                                                       std::ptrdiff_t(g.lines.first_byte(g.lines.front()));
    const auto moved = [delta](std::size_t a, std::size_t b) { return std::ptrdiff_t(a) - std::ptrdiff_t(b) == delta; };
    // Tested before the shortcut below, which speaks for the lines alone.
    if (!std::ranges::equal(f.notes, g.notes, same_note) ||
        !std::ranges::equal(f.tables, g.tables,
                            [delta](const TableFrag& a, const TableFrag& b) { return same_fragment(a, b, delta); }))
        return false;
    // Shared lines are drawn alike wherever their bytes moved.
    if (f.lines.shares(g.lines)) return true;
    for (std::size_t i = 0; i < f.lines.size(); ++i) {
        const Line& a = f.lines[i];
        const Line& b = g.lines[i];
        if (!moved(f.lines.first_byte(a), g.lines.first_byte(b)) || !moved(f.lines.end_byte(a), g.lines.end_byte(b)) ||
            !near(a.baseline, b.baseline) || !near(a.left, b.left) || !near(a.end_x, b.end_x) ||
            a.glyphs.size() != b.glyphs.size())
            return false;
        if (a.glyphs.same(b.glyphs)) continue;
        for (std::size_t k = 0; k < a.glyphs.size(); ++k) {
            // `style` is compared as it stands, so both compositions must have equal `styles`;
            // `changed_frames` and `same_composed` test that beforehand.
            const PlacedGlyph& p = a.glyphs[k];
            const PlacedGlyph& q = b.glyphs[k];
            if (p.glyph_id != q.glyph_id || p.style != q.style || !near(p.x, q.x) || !near(p.y, q.y)) return false;
        }
    }
    return true;
}

// A note's or a cell's own composition, drawn alike (objects in it always count as changed).
bool same_composed(const ComposedStory* a, const ComposedStory* b) {
    if (a == b) return true;
    if (!a || !b || a->styles != b->styles || a->frames.size() != b->frames.size()) return false;
    for (std::size_t f = 0; f < a->frames.size(); ++f)
        if (!same_frame(a->frames[f], b->frames[f])) return false;
    return true;
}

}  // namespace

std::vector<doc::ItemId> Cache::changed_frames(const ComposedStory& old, const ComposedStory& new_,
                                               const doc::Story* old_story, const doc::Story* new_story) {
    std::vector<doc::ItemId> changed;
    const bool same_styles = old.styles == new_.styles;
    const auto same = [&](const FrameText& f, const FrameText& g) {
        // The new frame comes first, hence the new story before the old. Unequal styles make all
        // frames count as changed.
        return same_styles && same_frame(f, g, new_story, old_story);
    };
    // The same frames in the same order (the usual case): compared pairwise.
    if (old.frames.size() == new_.frames.size() &&
        std::ranges::equal(old.frames, new_.frames, {}, &FrameText::item, &FrameText::item)) {
        for (std::size_t f = 0; f < new_.frames.size(); ++f)
            if (!same(new_.frames[f], old.frames[f])) changed.push_back(new_.frames[f].item);
        return changed;
    }
    // Frames were added, removed or reordered, so they are matched by id. Old {A, B, C} against
    // new {A, C, D}, with A and C alike, gives {D, B}: changed and added frames in the new order,
    // then removed ones. A frame that just changed its place in the thread is not listed.
    std::unordered_map<std::uint64_t, const FrameText*> old_frames;
    for (const auto& g : old.frames) old_frames.try_emplace(g.item.value, &g);
    std::set<std::uint64_t> in_new;
    for (const auto& f : new_.frames) {
        in_new.insert(f.item.value);
        auto it = old_frames.find(f.item.value);
        if (it == old_frames.end() || !same(f, *it->second)) changed.push_back(f.item);
    }
    for (const auto& g : old.frames)
        if (!in_new.contains(g.item.value)) changed.push_back(g.item);
    return changed;
}

namespace {

// Whether two lines are drawn alike: the same glyphs at the same places, the same box and marks,
// the same length of text (their bytes may have moved).
bool same_line(const FrameLines& fl, const Line& a, const FrameLines& gl, const Line& b) {
    // Closer than `same_frame`, which leaves out the right edge, ascent, descent, leading and the
    // flags. Text lengths are compared instead of offsets, so a moved line still matches.
    if (fl.end_byte(a) - fl.first_byte(a) != gl.end_byte(b) - gl.first_byte(b) || !near(a.baseline, b.baseline) ||
        !near(a.left, b.left) || !near(a.right, b.right) || !near(a.end_x, b.end_x) || !near(a.ascent, b.ascent) ||
        !near(a.descent, b.descent) || !near(a.leading, b.leading) || a.column != b.column ||
        a.hyphenated != b.hyphenated || a.para_first != b.para_first || a.para_last != b.para_last ||
        a.keep_violation != b.keep_violation || a.spacing != b.spacing || a.glyphs.size() != b.glyphs.size())
        return false;
    return a.glyphs.same(b.glyphs) || a.glyphs == b.glyphs;
}

}  // namespace

std::optional<std::vector<Cache::LinePair>> Cache::changed_lines(const ComposedStory& old, const ComposedStory& new_,
                                                                 doc::ItemId item, const doc::Story* old_story,
                                                                 const doc::Story* new_story) {
    // An empty optional says that pairs of lines cannot express the difference, so the caller has
    // to take the frame as a whole; an empty list says that nothing changed. A table in either
    // version rules pairs out, even an unchanged one.
    if (!(old.styles == new_.styles)) return std::nullopt;
    const auto in = [&](const ComposedStory& c) -> const FrameText* {
        for (const FrameText& f : c.frames)
            if (f.item == item) return &f;
        return nullptr;
    };
    const FrameText* f = in(old);
    const FrameText* g = in(new_);
    if (!f || !g || f->vertical != g->vertical || !same_objects(*g, *f, new_story, old_story) || f->decos != g->decos ||
        f->columns != g->columns || !std::ranges::equal(f->notes, g->notes, same_note) || !f->tables.empty() ||
        !g->tables.empty())
        return std::nullopt;
    std::vector<LinePair> changed;
    if (f->lines.shares(g->lines)) return changed;
    // Lines are paired by index. Three old lines against four new ones, with the second changed,
    // give {old 1, new 1} and {null, new 3}. A line inserted at the top so shifts the pairs below
    // it. The pointers lead into the two compositions, which must outlive the list.
    const std::size_t n = std::max(f->lines.size(), g->lines.size());
    for (std::size_t i = 0; i < n; ++i) {
        const Line* a = i < f->lines.size() ? &f->lines[i] : nullptr;
        const Line* b = i < g->lines.size() ? &g->lines[i] : nullptr;
        if (a && b && same_line(f->lines, *a, g->lines, *b)) continue;
        changed.push_back({a, b});
    }
    return changed;
}

namespace {

// The slot scheme of both indexes: the held index when its document signature matches, else
// one built with no lock held, which then replaces the slot's content.
template <class Index, class Slot, class Build>
std::shared_ptr<const Index> from_slot(std::mutex& mutex, std::optional<Slot>& slot, const doc::Document& d,
                                       Build&& build) {
    // The document signature, with the document-wide values that move text between pages or
    // rename them: an index built under other sections or settings is stale.
    std::vector<std::uint64_t> words{doc_signature(d)};
    document_wide(d, words);
    layout_settings(d, words);
    SipHasher h;
    for (std::uint64_t w : words) h.word(w);
    const std::uint64_t sig = h.finish();
    {
        std::lock_guard lock(mutex);
        if (slot && slot->doc_sig == sig) return slot->index;
    }
    // `build` calls `get`, which may ask for an index itself and lock this same mutex, so the lock
    // must be released here. Two threads may build the same index; the later one stays in the
    // slot.
    auto index = std::make_shared<const Index>(build());
    // The slot holds the records whose addresses went into the signature. Were they freed, a new
    // record at an old address could make a stale index match.
    Slot fresh{sig, doc_parts(d), index};
    std::lock_guard lock(mutex);
    slot = std::move(fresh);
    return index;
}

}  // namespace

// The stories' compositions are asked for through `get`, so those made for the index stay in the
// cache for later callers.
std::shared_ptr<const RunningIndex> Cache::running_index(const doc::Document& d) const {
    return from_slot<RunningIndex>(running_mutex_, running_slot_, d, [&] {
        return RunningIndex::build(d, [&](doc::StoryId id) { return get(d, id); });
    });
}

std::shared_ptr<const XrefIndex> Cache::xref_index(const doc::Document& d) const {
    return from_slot<XrefIndex>(xref_mutex_, xref_slot_, d, [&] {
        return XrefIndex::build(d, [&](doc::StoryId id) { return get(d, id); });
    });
}

std::size_t Cache::size() const {
    std::lock_guard lock(entries_mutex_);
    return entries_.size();
}

// Goes up by one for a `get` that reaches the entry lookup, whether it hits or not; a call for an
// unknown story leaves it as it is.
std::uint64_t Cache::clock() const {
    std::lock_guard lock(entries_mutex_);
    return clock_;
}

}  // namespace brivane::compose
