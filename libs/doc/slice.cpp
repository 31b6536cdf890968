// Copying a range of a story into a story of its own, and pasting a story into another.
//
// A copy shares its side entries and tables with its source. A paste renews what must be
// unique in the receiving story: footnote and anchor ids come from the marks' new entries,
// tables get ids above the receiver's. Endnotes and editorial notes travel with their text and
// take new ids, as footnotes do, so that a copied reference never arrives with an empty note. A
// story given away to be pasted gives its tables over instead of having them copied.

#include <algorithm>
#include <iterator>
#include <span>
#include <tuple>
#include <utility>

#include "doc/anchored.h"
#include "doc/endnotes.h"
#include "doc/index.h"
#include "doc/notes.h"
#include "doc/story.h"
#include "doc/story_scan.h"
#include "doc/table.h"
#include "doc/xref.h"

namespace brivane::doc {

namespace {

using detail::add_clamped;
using detail::count_line_feeds;
using detail::TextCounts;

// Entries from..to of `list` (as far as it reaches), shared.
template <class Entry>
std::vector<Shared<Entry>> shared_slice(const SideList<Entry>& list, size_t from, size_t to) {
    return list.copy(from, to);
}

}  // namespace

Story Story::extract(size_t start, size_t end) const {
    const size_t a = snap(start);
    const size_t b = std::max(a, snap(end));
    const StoryText& t = text;

    Story copy = Story::new_(StoryId{0});
    copy.direction = direction;
    copy.text = t.substr(a, b - a);

    // The formats of every paragraph the range touches, whole.
    const size_t w = count_line_feeds(t, 0, a);
    const size_t e = w + count_line_feeds(t, a, b);
    {
        std::vector<ParaFormat> formats;
        if (paras.empty()) formats.assign(e - w + 1, ParaFormat{});
        else if (w < paras.size()) formats = paras.copy(w, e + 1);
        while (formats.size() < e - w + 1) formats.push_back(paras.back());
        copy.paras = formats;
    }

    std::vector<CharRun> runs;
    // From the first run ending after a, found from the root.
    const auto first = chars.chunks().first_past(a);
    size_t s = first.before;
    for (auto it = chars.begin() + static_cast<std::ptrdiff_t>(first.index); it != chars.end(); ++it) {
        const CharRun& run = *it;
        const size_t run_end = add_clamped(s, run.len);
        const size_t lo = std::max(s, a);
        const size_t hi = std::min(run_end, b);
        if (hi > lo) runs.push_back(CharRun{hi - lo, run.format});
        s = run_end;
        if (s >= b) break;
    }
    if (runs.empty()) runs.push_back(CharRun{0, format_at(a)});
    copy.chars = runs;

    const TextCounts before = detail::count_marks(t, 0, a);
    TextCounts through = before;
    through += detail::count_marks(t, a, b);
    auto slice = [&](const auto& list, char32_t mark) {
        return shared_slice(list, before.of(mark), through.of(mark));
    };
    copy.notes = slice(notes, FOOTNOTE_MARK);
    copy.endnotes = slice(endnotes, ENDNOTE_MARK);
    copy.editorial = slice(editorial, EDITORIAL_MARK);
    copy.anchors = slice(anchors, ANCHOR_MARK);
    copy.xrefs = slice(xrefs, XREF_MARK);
    copy.indexRefs = slice(indexRefs, INDEX_MARK);
    copy.objects = slice(objects, OBJECT_MARK);

    if (through.of(TABLE_MARK) > before.of(TABLE_MARK)) {
        for (const ParaFormat& f : copy.paras) {
            if (!f.table) continue;
            const auto found = tables.find(*f.table);
            if (found != tables.end()) copy.tables.insert(*found);
        }
    }
    copy.fix_tables();
    return copy;
}

namespace {

// Inserts at `index` (lowered to the list's length), in one splice, an entry for each of the
// first `n` of `from`, made by make(entry) from the entry there, or from an empty handle
// where `from` has none. `from` is read a chunk at a time.
template <class Entry, class Make>
void insert_from(SideList<Entry>& list, size_t index, const SideList<Entry>& from, size_t n, Make make) {
    if (n == 0) return;
    std::vector<Shared<Entry>> made;
    made.reserve(n);
    detail::each_handle(from, 0, n, [&](const Shared<Entry>& entry) { made.push_back(make(entry)); });
    const Shared<Entry> none;
    while (made.size() < n) made.push_back(make(none));
    list.insert(index, made);
}

// The same for entries shared with `from`, an empty or missing one replaced by make(): when
// `from` holds all `n`, none empty, its chunks are taken whole.
template <class Entry, class Make>
void insert_shared(SideList<Entry>& list, size_t index, const SideList<Entry>& from, size_t n, Make make) {
    if (n == 0) return;
    bool whole = from.size() >= n;
    if (whole)
        from.for_each_span(0, n, [&](std::span<const Shared<Entry>> part) {
            whole = whole && std::ranges::all_of(part, [](const Shared<Entry>& entry) { return entry != nullptr; });
        });
    if (whole) {
        list.splice(index, from.slice(0, n));
        return;
    }
    insert_from(list, index, from, n, [&](const Shared<Entry>& entry) { return entry ? entry : make(); });
}

// Gathers the runs of a rebuilt chunk into `merged`, each joining the one before it when of
// its format (the first when `seam`: the last run gathered is its twin), the builder filling
// its chunks in place. Flattened: the comparisons and copies of runs, and of the chunks
// made, are a few instructions each and cost more as calls.
[[gnu::flatten]] void gather_runs(RunList::Chunks::Builder& merged, std::span<const CharRun> items, bool seam) {
    for (size_t k = 0; k < items.size(); ++k) {
        const CharRun& run = items[k];
        CharRun* open = merged.open_last();
        if (open && (k == 0 ? seam : items[k - 1].format == run.format)) open->len += run.len;
        else merged.add(run);
    }
}

// The pasted runs as the run-by-run insertion leaves them: the runs of `s` clipped to its text
// with their ends kept on character boundaries, text that no run covers in the last run's
// format, so every byte arrives whole, and equal neighbours merged. `pieces` is set to the
// number of runs the insertion would make before merging.
//
// When the runs tile the text on character boundaries (the usual case) they are the story's
// own list: shared whole when in normal form, else with only the chunks holding equal
// neighbours (or starting with the twin of the run before) rebuilt into full chunks and the
// long stretches between them shared as subtrees, in one walk that checks the ends as it goes.
// The text's chunks are listed first, so that each end's byte is read in place.
RunList pasted_runs(const Story& s, size_t& pieces) {
    const RunList::Chunks& runs = s.chars.chunks();
    const StoryText& text = s.text;
    if (runs.weight() == text.size() && !runs.any_flag(EMPTY_RUN)) {
        struct View {
            const char* data;
            size_t start;
            size_t end;
        };
        std::vector<View> views;
        views.reserve(text.size() / (TEXT_CHUNK / 2) + 2);  // a guess: the list grows past it if need be
        text.for_each_view([&](std::string_view v) {
            const size_t start = views.empty() ? 0 : views.back().end;
            views.push_back({v.data(), start, start + v.size()});
        });
        size_t c = 0;
        size_t end = 0;
        bool whole = true;
        bool changed = false;
        // The list is put together from segments: stretches of chunks kept as they are, and
        // chunks rebuilt with their equal neighbours joined. A long stretch of kept chunks is
        // taken as a slice of the list, sharing its subtrees whole; a short one chunk by chunk.
        constexpr size_t LONG_STRETCH = 32;        // chunks
        RunList::Chunks out;                       // the segments placed so far
        RunList::Chunks::Builder merged;           // the segment being built
        std::vector<RunList::Chunks::Chunk> kept;  // the chunks kept since, not yet placed
        size_t at = 0;                             // the runs before the chunk being read
        size_t kept_from = 0;                      // the runs before the first of `kept`
        size_t kept_runs = 0;                      // the runs `kept` holds
        // Places the chunks kept before the next rebuilt one, with the last held back in the
        // builder when the rebuilt one starts with its last run's twin.
        auto place_kept = [&](bool hold) {
            const size_t n = kept.size() - (hold && !kept.empty() ? 1 : 0);
            if (n >= LONG_STRETCH) {
                const size_t upto = kept_from + kept_runs - (n < kept.size() ? kept.back().items().size() : 0);
                out.splice(out.size(), merged.build());
                out.splice(out.size(), runs.slice(kept_from, upto));
            } else {
                for (size_t k = 0; k < n; ++k) merged.keep(kept[k]);
            }
            if (n < kept.size()) merged.keep(kept.back());
            kept.clear();
            kept_runs = 0;
        };
        const size_t size = text.size();
        runs.for_each_chunk([&](const RunList::Chunks::Chunk& chunk) {
            if (!whole) return;
            const std::span<const CharRun> items = chunk.items();
            {
                // The chunk's ends are checked in locals first: the byte at each end is a load
                // of its own, and none waits for the test of the one before.
                size_t e = end;
                const View* v = views.data() + c;
                unsigned inside = 0;  // ends found inside a character
                for (const CharRun& run : items) {
                    e += run.len;
                    if (e >= size) break;
                    while (e >= v->end) ++v;
                    inside |= static_cast<unsigned>((static_cast<unsigned char>(v->data[e - v->start]) & 0xC0) == 0x80);
                }
                end = e;
                c = static_cast<size_t>(v - views.data());
                if (inside) {
                    whole = false;
                    return;
                }
            }
            const size_t first = at;
            at += items.size();
            const CharRun* last = kept.empty() ? merged.last() : &kept.back().items().back();
            const bool seam = last && last->format == items.front().format;
            if (!seam && !(chunk.flags() & ALIKE_RUNS)) {
                if (kept.empty()) kept_from = first;
                kept.push_back(chunk);
                kept_runs += items.size();
                return;
            }
            changed = true;
            place_kept(seam);
            if (seam) merged.reopen();
            gather_runs(merged, items, seam);
        });
        if (whole) {
            pieces = runs.size();
            if (!changed) return s.chars;
            place_kept(false);
            out.splice(out.size(), merged.build());
            return RunList(std::move(out));
        }
    }
    std::vector<CharRun> clipped;
    clipped.reserve(s.chars.size() + 1);
    pieces = 0;
    auto add = [&](size_t len, const CharFormat& format) {
        ++pieces;
        if (!clipped.empty() && clipped.back().format == format) clipped.back().len += len;
        else clipped.push_back(CharRun{len, format});
    };
    size_t start = 0;
    const CharFormat* last_format = &NO_FORMAT();
    bool past = false;
    detail::each_run(s.chars, [&](const CharRun& run) {
        if (past || run.len == 0) return;
        last_format = &run.format;
        if (start >= text.size()) {
            past = true;
            return;
        }
        const size_t e = snap_position(text, add_clamped(start, run.len));
        if (e <= start) return;
        add(e - start, run.format);
        start = e;
    });
    if (start < text.size()) add(text.size() - start, *last_format);
    RunList out;
    out.assign(std::move(clipped));
    return out;
}

// The table `id` of the story being pasted: taken over when that story is given away (`given`) and
// nobody else holds the table, else copied.
Table pasted_table(Story* given, uint64_t id, const Table& table) {
    if (!given) return table;
    // A write to the given story's map: its nodes are copied first when another story shares
    // them, and the table is then held twice and copied.
    Shared<Table>& slot = given->tables[id];
    if (slot && slot.use_count() == 1) return std::move(*slot);
    return table;
}

}  // namespace

// One pass: the pasted marks are counted once, every side list takes its new entries in one
// splice, and the table anchoring is repaired once. The pasted story's chunks of text, of
// runs (when they tile its text in normal form) and of paragraph formats (when they name no
// table) are grafted into this story's lists whole, so a paste costs the marks it carries and
// the depth of the lists, not the bytes and runs pasted. The result is the one inserting the
// pasted runs one by one gives; `rev` rises as it would, once per pasted run and once more.
size_t Story::paste(size_t pos, const Story& other, Story* given) {
    if (&other == this) return paste(pos, Story(other), nullptr);  // the lists are taken while they change
    size_t point = snap(pos);
    if (other.text.empty()) return point;
    const StoryText& src = other.text;
    TextCounts pasted = detail::count_marks(src);
    pasted.line_feeds = src.chunks().feeds();

    // An anchor paragraph holds exactly one table mark: a paste that brings table marks into
    // one goes into a paragraph of its own after it, so that no table is lost.
    size_t q = count_line_feeds(text, 0, point);
    if (pasted.of(TABLE_MARK) > 0 && q < paras.size() && paras[q].table) {
        size_t end = text.find('\n', point);
        if (end == StoryText::npos) end = text.size();
        insert_with_raw(end, "\n", format_at(end));
        if (q + 1 < paras.size()) paras.update(q + 1, [](ParaFormat& f) { f.table.reset(); });
        point = end + 1;
        ++q;
    }
    const bool marked = pasted.marks != TextCounts{}.marks;
    const TextCounts before = marked ? detail::count_marks(text, 0, point) : TextCounts{};

    size_t piece_count = 0;
    const RunList pieces = pasted_runs(other, piece_count);

    // Side entries for the pasted marks, filled from the pasted story's entries: only as many
    // as the pasted text has marks, so that the receiver's own entries are never written.
    // Cross-references, index markers and objects are shared with the pasted story; notes and
    // anchors are new records, and a copied note's text takes new anchor ids.
    {
        uint64_t id = pasted.of(ANCHOR_MARK) > 0 ? take_anchor_ids(pasted.of(ANCHOR_MARK)) : 0;
        insert_from(
            anchors, before.of(ANCHOR_MARK), other.anchors, pasted.of(ANCHOR_MARK),
            [&](const Shared<TextAnchor>& from) {
                // The pasted anchor's name when it has one; a name is made only for a missing entry.
                return from ? make_shared_part<TextAnchor>(id++, from->name)
                            : make_shared_part<TextAnchor>(detail::new_anchor(id++));
            });
    }
    // A copied note's text takes new anchor ids.
    auto copied_notes = [&](SideList<Footnote>& list, size_t index, const SideList<Footnote>& from, size_t n,
                            uint64_t first) {
        insert_from(list, index, from, n, [&](const Shared<Footnote>& entry) {
            // Made in place from the pasted note's text, not through a temporary record.
            auto note = entry ? make_shared_part<Footnote>(first, entry->text)
                              : make_shared_part<Footnote>(first, Story::new_(StoryId{0}));
            first = add_clamped(first, 1);
            renew_anchor_ids(note->text);
            return note;
        });
    };
    copied_notes(notes, before.of(FOOTNOTE_MARK), other.notes, pasted.of(FOOTNOTE_MARK), next_note_id());
    copied_notes(endnotes, before.of(ENDNOTE_MARK), other.endnotes, pasted.of(ENDNOTE_MARK), next_endnote_id());
    {
        uint64_t id = next_editorial_id();
        insert_from(editorial, before.of(EDITORIAL_MARK), other.editorial, pasted.of(EDITORIAL_MARK),
                    [&](const Shared<EditorialNote>& from) {
                        auto note = from ? make_shared_part<EditorialNote>(EditorialNote{id, from->author, from->text})
                                         : make_shared_part<EditorialNote>(EditorialNote{id, "", ""});
                        id = add_clamped(id, 1);
                        return note;
                    });
    }
    insert_shared(xrefs, before.of(XREF_MARK), other.xrefs, pasted.of(XREF_MARK),
                  [] { return make_shared_part<CrossRef>(); });
    insert_shared(indexRefs, before.of(INDEX_MARK), other.indexRefs, pasted.of(INDEX_MARK),
                  [] { return make_shared_part<IndexRef>(); });
    insert_shared(objects, before.of(OBJECT_MARK), other.objects, pasted.of(OBJECT_MARK),
                  [] { return make_shared_part<AnchoredObject>(AnchoredObject::default_()); });

    // Paragraphs: each pasted line feed opens one, in the pasted story's format for it, or a
    // copy of the receiving paragraph's where it has none. The new paragraphs carry the
    // receiving paragraph's table until the repair below leaves it on the one holding its mark;
    // when neither names a table, the pasted formats are grafted as they are.
    const size_t lines = pasted.line_feeds;
    if (lines > 0) {
        if (paras.empty()) paras.push_back(ParaFormat{});
        const size_t from = std::min(q, paras.size() - 1);
        const ParaFormat receiving = paras[from];
        const size_t own = std::min(lines, other.paras.empty() ? 0 : other.paras.size() - 1);
        if (!receiving.table && !other.paras.chunks().any_flag(TABLE_PARA, 1, own + 1)) {
            paras.splice(from + 1, other.paras.slice(1, own + 1));
        } else {
            std::vector<ParaFormat> opened = other.paras.copy(1, own + 1);
            for (ParaFormat& f : opened) f.table = receiving.table;
            paras.insert(from + 1, opened);
        }
        if (lines > own) paras.insert(from + 1 + own, lines - own, receiving);
    }

    report(point, 0, src.size());
    text.splice(point, src);
    place_runs(point, pieces);
    // Without tables on either side no paragraph comes to name one: nothing to repair, and
    // no walk over the receiving story's paragraphs.
    const bool tabled = !tables.empty() || !other.tables.empty();
    if (tabled) fix_tables();
    const size_t c = point + src.size();

    // Tables: full copies under ids above the receiver's, their cells' anchors renewed. A
    // receiving paragraph that already anchors a table of its own keeps it.
    if (!other.tables.empty()) {
        std::vector<uint64_t> keys;
        keys.reserve(tables.size() + other.tables.size());
        for (const auto& entry : tables) keys.push_back(entry.first);
        for (size_t k = 0; k < other.paras.size(); ++k) {
            const auto& t = other.paras[k].table;
            if (!t) continue;
            const auto found = other.tables.find(*t);
            if (found == other.tables.end() || !found->second) continue;
            const uint64_t n = detail::one_above(keys);
            keys.push_back(n);
            Table copy = pasted_table(given, *t, *found->second);
            copy.id = n;
            for (Cell& cell : copy.cells)
                if (cell.text->may_hold_anchors()) renew_anchor_ids(cell.text.mut());
            tables.insert_or_assign(n, make_shared_part<Table>(std::move(copy)));
            if (q + k < paras.size() && !paras[q + k].table) paras.update(q + k, [&](ParaFormat& f) { f.table = n; });
        }
    }
    if (tabled) fix_tables();
    const size_t after = drop_extra_table_marks(c);
    rev += piece_count + 1;
    return after;
}

// Splices `pieces` (in normal form) into the runs at `point` (a character boundary), sharing
// their chunks, cutting the run that holds the point, and merges equal neighbours at the two
// seams. Empty runs at the point come after the pieces, where the merge drops them.
void Story::place_runs(size_t point, const RunList& pieces) {
    if (pieces.empty()) return;
    if (chars.size() == 1 && chars[0].len == 0) {
        chars = pieces;
        return;
    }
    auto [i, start] = run_after(point);
    if (i < chars.size() && start < point) {
        // The point is inside run i: the run keeps the bytes before it, and the bytes after
        // it go after the pieces. Both seams are joined on the pieces' side (a smaller list)
        // before the one splice, so the receiving list is written once along its path.
        const CharRun& cut = chars[i];
        const size_t head = point - start;
        const size_t tail = cut.len - head;
        RunList middle = pieces;
        if (middle.back().format == cut.format) middle.update(middle.size() - 1, [&](CharRun& r) { r.len += tail; });
        else middle.push_back(CharRun{tail, cut.format});
        const bool joins = middle.front().format == cut.format;
        const size_t grown = head + (joins ? middle.front().len : 0);
        chars.update(i, [&](CharRun& r) { r.len = grown; });
        if (joins) middle = middle.slice(1, middle.size());
        const size_t n = middle.size();
        chars.splice(i + 1, middle);
        // The run after the tail, as before the paste, still follows it.
        normalize_window(i + n + 1, i + n + 2);
        return;
    }
    while (i > 0 && start == point && chars[i - 1].len == 0) --i;
    const size_t n = pieces.size();
    chars.splice(i, pieces);
    normalize_window(i + n, i + n + 2);
    normalize_window(i, i + 1);
}

}  // namespace brivane::doc
