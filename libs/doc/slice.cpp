// Copying a range of a story into a story of its own, and pasting a story into another.
//
// A copy shares its side entries and tables with its source. A paste renews what must be
// unique in the receiving story: footnote and anchor ids come from the marks' new entries,
// tables get ids above the receiver's. Endnote and editorial-note marks travel without their
// entries: pasted, they get new empty ones.

#include <algorithm>

#include "doc/anchored.h"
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
std::vector<Shared<Entry>> shared_slice(const std::vector<Shared<Entry>>& list, size_t from, size_t to) {
    to = std::min(to, list.size());
    if (from >= to) return {};
    return {list.begin() + static_cast<std::ptrdiff_t>(from), list.begin() + static_cast<std::ptrdiff_t>(to)};
}

}  // namespace

Story Story::extract(size_t start, size_t end) const {
    const size_t a = snap(start);
    const size_t b = std::max(a, snap(end));
    const std::string_view t(text);

    Story copy = Story::new_(StoryId{0});
    copy.direction = direction;
    copy.text = t.substr(a, b - a);

    // The formats of every paragraph the range touches, whole.
    const size_t w = count_line_feeds(t.substr(0, a));
    const size_t e = w + count_line_feeds(t.substr(a, b - a));
    copy.paras.clear();
    for (size_t k = w; k <= e; ++k)
        copy.paras.push_back(paras.empty() ? ParaFormat{} : paras[std::min(k, paras.size() - 1)]);

    copy.chars.clear();
    size_t s = 0;
    for (const CharRun& run : chars) {
        const size_t run_end = add_clamped(s, run.len);
        const size_t lo = std::max(s, a);
        const size_t hi = std::min(run_end, b);
        if (hi > lo) copy.chars.push_back(CharRun{hi - lo, run.format});
        s = run_end;
        if (s >= b) break;
    }
    if (copy.chars.empty()) copy.chars.push_back(CharRun{0, format_at(a)});

    const TextCounts before = detail::count_marks(t.substr(0, a));
    TextCounts through = before;
    through += detail::count_marks(t.substr(a, b - a));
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

size_t Story::insert_story(size_t pos, const Story& other) {
    const size_t point = snap(pos);
    if (other.text.empty()) return point;

    // Counted before the paste: the text before the point does not change.
    const size_t q = count_line_feeds(std::string_view(text).substr(0, point));
    const TextCounts before = detail::count_marks(std::string_view(text).substr(0, point));

    // Text and runs, run by run. Segment ends are kept on character boundaries, and text that
    // no run covers goes in with the last run's format, so every byte arrives whole.
    const std::string_view src(other.text);
    size_t c = point;
    size_t s = 0;
    const CharFormat* last_format = &NO_FORMAT();
    for (const CharRun& run : other.chars) {
        if (run.len == 0) continue;
        last_format = &run.format;
        if (s >= src.size()) break;
        const size_t e = snap_position(src, add_clamped(s, run.len));
        if (e <= s) continue;
        insert_with_raw(c, src.substr(s, e - s), run.format);
        fix_tables();
        c += e - s;
        s = e;
    }
    if (s < src.size()) {
        insert_with_raw(c, src.substr(s), *last_format);
        fix_tables();
        c += src.size() - s;
    }

    // The formats of the second and later pasted paragraphs. A receiving paragraph that still
    // names a table keeps it: after the repair above it holds that table's mark.
    for (size_t k = 1; k < other.paras.size() && q + k < paras.size(); ++k) {
        ParaFormat f = other.paras[k];
        f.table = paras[q + k].table;
        paras[q + k] = std::move(f);
    }

    // Side entries: the insertion made fresh entries for the pasted marks; fill them in.
    for (size_t k = 0; k < other.objects.size(); ++k)
        if (const size_t i = before.of(OBJECT_MARK) + k; i < objects.size()) objects[i] = other.objects[k];
    for (size_t k = 0; k < other.notes.size(); ++k) {
        const size_t i = before.of(FOOTNOTE_MARK) + k;
        if (i >= notes.size() || !other.notes[k]) continue;
        const uint64_t note_id = notes[i] ? notes[i]->id : next_note_id();
        notes[i] = make_shared_part<Footnote>(Footnote{note_id, other.notes[k]->text});
    }
    for (size_t k = 0; k < other.xrefs.size(); ++k)
        if (const size_t i = before.of(XREF_MARK) + k; i < xrefs.size()) xrefs[i] = other.xrefs[k];
    for (size_t k = 0; k < other.indexRefs.size(); ++k)
        if (const size_t i = before.of(INDEX_MARK) + k; i < indexRefs.size()) indexRefs[i] = other.indexRefs[k];
    for (size_t k = 0; k < other.anchors.size(); ++k) {
        const size_t i = before.of(ANCHOR_MARK) + k;
        if (i >= anchors.size() || !other.anchors[k]) continue;
        const uint64_t anchor_id = anchors[i] ? anchors[i]->id : next_anchor_id();
        anchors[i] = make_shared_part<TextAnchor>(TextAnchor{anchor_id, other.anchors[k]->name});
    }

    // Tables: full copies under ids above the receiver's. A receiving paragraph that already
    // anchors a table of its own keeps it.
    if (!other.tables.empty()) {
        std::vector<uint64_t> keys;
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
            tables.insert_or_assign(n, make_shared_part<Table>(std::move(copy)));
            if (q + k < paras.size() && !paras[q + k].table) paras[q + k].table = n;
        }
    }
    fix_tables();
    c = drop_extra_table_marks(c);
    changed();
    return c;
}

}  // namespace brivane::doc
