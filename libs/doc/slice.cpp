// Copying a range of a story into a story of its own, and pasting a story into another.
//
// A copy shares its side entries and tables with its source. A paste renews what must be
// unique in the receiving story: footnote and anchor ids come from the marks' new entries,
// tables get ids above the receiver's. Endnote and editorial-note marks travel without their
// entries: pasted, they get new empty ones.

#include <algorithm>
#include <iterator>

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
    size_t s = 0;
    for (const CharRun& run : chars) {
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

// Inserts `n` entries made by make(k), k counting from 0, at `index` (lowered to the list's
// length), in one splice.
template <class Entry, class Make>
void insert_made(SideList<Entry>& list, size_t index, size_t n, Make make) {
    if (n == 0) return;
    std::vector<Shared<Entry>> made;
    made.reserve(n);
    for (size_t k = 0; k < n; ++k) made.push_back(make(k));
    list.insert(index, made);
}

// Entry k of `list`, or an empty handle beyond it.
template <class Entry>
Shared<Entry> entry_at(const SideList<Entry>& list, size_t k) {
    return k < list.size() ? list[k] : nullptr;
}

}  // namespace

// One pass: the pasted marks are counted once, the text and the runs are spliced once (the
// runs normalised at the two seams only), every side list takes its new entries in one
// splice, and the table anchoring is repaired once, so a paste costs the size of the two
// stories, not runs times text. The result is the one inserting the pasted runs one by one
// gives; `rev` rises as it would, once per pasted run and once more.
size_t Story::insert_story(size_t pos, const Story& other) {
    size_t point = snap(pos);
    if (other.text.empty()) return point;
    const std::string flat = other.text.str();
    const std::string_view src(flat);
    TextCounts pasted = detail::count_marks(src);
    pasted.line_feeds = count_line_feeds(src);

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
    const TextCounts before = detail::count_marks(text, 0, point);

    // The pasted runs clipped to the text. Ends are kept on character boundaries, and text
    // that no run covers goes in with the last run's format, so every byte arrives whole.
    std::vector<CharRun> pieces;
    pieces.reserve(other.chars.size() + 1);
    size_t s = 0;
    const CharFormat* last_format = &NO_FORMAT();
    bool past = false;
    detail::each_run(other.chars, [&](const CharRun& run) {
        if (past || run.len == 0) return;
        last_format = &run.format;
        if (s >= src.size()) {
            past = true;
            return;
        }
        const size_t e = snap_position(src, add_clamped(s, run.len));
        if (e <= s) return;
        pieces.push_back(CharRun{e - s, run.format});
        s = e;
    });
    if (s < src.size()) pieces.push_back(CharRun{src.size() - s, *last_format});
    const size_t piece_count = pieces.size();

    // Side entries for the pasted marks, filled from the pasted story's entries: only as many
    // as the pasted text has marks, so that the receiver's own entries are never written.
    // Cross-references, index markers and objects are shared with the pasted story; notes and
    // anchors are new records, and a copied note's text takes new anchor ids.
    {
        uint64_t id = pasted.of(ANCHOR_MARK) > 0 ? take_anchor_ids(pasted.of(ANCHOR_MARK)) : 0;
        insert_made(anchors, before.of(ANCHOR_MARK), pasted.of(ANCHOR_MARK), [&](size_t k) {
            TextAnchor a = detail::new_anchor(id++);
            if (const auto& from = entry_at(other.anchors, k)) a.name = from->name;
            return make_shared_part<TextAnchor>(std::move(a));
        });
    }
    {
        const uint64_t first = next_note_id();
        insert_made(notes, before.of(FOOTNOTE_MARK), pasted.of(FOOTNOTE_MARK), [&](size_t k) {
            const auto& from = entry_at(other.notes, k);
            auto note = make_shared_part<Footnote>(Footnote{add_clamped(first, k), from ? from->text : Story::new_(StoryId{0})});
            renew_anchor_ids(note->text);
            return note;
        });
    }
    {
        const uint64_t first = next_endnote_id();
        insert_made(endnotes, before.of(ENDNOTE_MARK), pasted.of(ENDNOTE_MARK), [&](size_t k) {
            const auto& from = entry_at(other.endnotes, k);
            auto note = make_shared_part<Footnote>(
                Footnote{add_clamped(first, k), from ? from->text : Story::new_(StoryId{0})});
            renew_anchor_ids(note->text);
            return note;
        });
    }
    {
        const uint64_t first = next_editorial_id();
        insert_made(editorial, before.of(EDITORIAL_MARK), pasted.of(EDITORIAL_MARK), [&](size_t k) {
            return make_shared_part<EditorialNote>(EditorialNote{add_clamped(first, k), "", ""});
        });
    }
    insert_made(xrefs, before.of(XREF_MARK), pasted.of(XREF_MARK), [&](size_t k) {
        const auto& from = entry_at(other.xrefs, k);
        return from ? from : make_shared_part<CrossRef>();
    });
    insert_made(indexRefs, before.of(INDEX_MARK), pasted.of(INDEX_MARK), [&](size_t k) {
        const auto& from = entry_at(other.indexRefs, k);
        return from ? from : make_shared_part<IndexRef>();
    });
    insert_made(objects, before.of(OBJECT_MARK), pasted.of(OBJECT_MARK), [&](size_t k) {
        const auto& from = entry_at(other.objects, k);
        return from ? from : make_shared_part<AnchoredObject>(AnchoredObject::default_());
    });

    // Paragraphs: each pasted line feed opens one, in the pasted story's format for it, or a
    // copy of the receiving paragraph's where it has none. The new paragraphs carry the
    // receiving paragraph's table until the repair below leaves it on the one holding its mark.
    const size_t lines = pasted.line_feeds;
    if (lines > 0) {
        if (paras.empty()) paras.push_back(ParaFormat{});
        const size_t from = std::min(q, paras.size() - 1);
        const ParaFormat receiving = paras[from];
        std::vector<ParaFormat> opened;
        opened.reserve(lines);
        for (size_t k = 1; k <= lines; ++k) {
            if (k >= other.paras.size()) {
                opened.push_back(receiving);
                continue;
            }
            opened.push_back(other.paras[k]);
            opened.back().table = receiving.table;
        }
        paras.insert(from + 1, opened);
    }

    text.insert(point, src);
    place_runs(point, std::move(pieces));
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
            Table copy = *found->second;
            copy.id = n;
            for (Cell& cell : copy.cells) renew_anchor_ids(cell.text);
            tables.insert_or_assign(n, make_shared_part<Table>(std::move(copy)));
            if (q + k < paras.size() && !paras[q + k].table) paras.update(q + k, [&](ParaFormat& f) { f.table = n; });
        }
    }
    if (tabled) fix_tables();
    const size_t after = drop_extra_table_marks(c);
    rev += piece_count + 1;
    return after;
}

// Splices `pieces` into the runs at `point` (a character boundary), cutting the run that holds
// it, and merges equal neighbours at the two seams. Empty runs at the point come after the
// pieces, where the merge drops them.
void Story::place_runs(size_t point, std::vector<CharRun> pieces) {
    if (pieces.empty()) return;
    if (chars.size() == 1 && chars[0].len == 0) {
        chars = pieces;
        normalize_window(0, chars.size());
        return;
    }
    auto [i, start] = run_after(point);
    if (i < chars.size() && start < point) {
        chars.edit(i, i + 1, [&](std::vector<CharRun>& w) {
            CharRun tail{w[0].len - (point - start), w[0].format};
            w[0].len = point - start;
            w.push_back(std::move(tail));
        });
        ++i;
        start = point;
    }
    while (i > 0 && start == point && chars[i - 1].len == 0) --i;
    // The pieces in normal form among themselves first, so that only the two seams are left to
    // mend in the list (a window over all the pieces would take them out and put them back).
    normalize_runs(pieces, 0);
    const size_t n = pieces.size();
    chars.insert(i, pieces);
    normalize_window(i + n, i + n + 2);
    normalize_window(i, i + 1);
}

}  // namespace brivane::doc
