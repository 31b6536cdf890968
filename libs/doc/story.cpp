#include "doc/story.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <unordered_set>

#include <fmt/format.h>

#include "doc/anchored.h"
#include "doc/endnotes.h"
#include "doc/index.h"
#include "doc/nesting.h"
#include "doc/notes.h"
#include "doc/table.h"
#include "doc/xref.h"
#include "doc/story_scan.h"
#include "json/utf8.h"

namespace brivane::doc {

namespace {

using detail::add_clamped;
using detail::one_above;

constexpr uint64_t ANCHOR_COUNTER_BITS = 24;

// The entries of a list of shared entries, in order, skipping empty handles.
template <class Entry, class F>
void each_entry(const SideList<Entry>& list, F&& f) {
    detail::each_handle(list, 0, list.size(), [&](const Shared<Entry>& entry) {
        if (entry) f(*entry);
    });
}

// One above the largest id of a list of shared entries (1 when empty); when the largest id
// is taken, the smallest one none of them uses.
template <class Entry, class Get>
uint64_t next_id_of(const SideList<Entry>& list, Get get) {
    uint64_t largest = 0;
    each_entry(list, [&](const Entry& e) { largest = std::max(largest, get(e)); });
    if (largest != std::numeric_limits<uint64_t>::max()) return largest + 1;
    std::vector<uint64_t> ids;
    ids.reserve(list.size());
    each_entry(list, [&](const Entry& e) { ids.push_back(get(e)); });
    return one_above(ids);
}

}  // namespace

std::string_view mark_text(char32_t mark) {
    static constexpr std::array<std::string_view, 8> texts{"\xEE\x80\x89", "\xEE\x80\x8A", "\xEE\x80\x8B",
                                                           "\xEE\x80\x8C", "\xEE\x80\x8D", "\xEE\x80\x8E",
                                                           "\xEE\x80\x8F", "\xEE\x80\x90"};
    if (mark < TABLE_MARK || mark > EDITORIAL_MARK) return {};
    return texts[mark - TABLE_MARK];
}

size_t snap_position(std::string_view text, size_t pos) {
    pos = std::min(pos, text.size());
    while (pos > 0 && pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
    return pos;
}

size_t count_char(std::string_view text, char32_t c) {
    std::string form;
    json::utf8::append(form, c);
    if (form.size() == 1) return detail::count_rare_byte(text, static_cast<unsigned char>(form[0]));
    // Search for the last byte, which is rare in most text, then compare the bytes before it.
    const size_t lead = form.size() - 1;
    const auto last = static_cast<unsigned char>(form.back());
    size_t n = 0;
    const char* const begin = text.data();
    const char* p = begin + lead;
    const char* const end = begin + text.size();
    while (p < end) {
        const void* hit = std::memchr(p, last, static_cast<size_t>(end - p));
        if (!hit) break;
        const char* at = static_cast<const char*>(hit);
        if (std::memcmp(at - lead, form.data(), lead) == 0) ++n;
        p = at + 1;
    }
    return n;
}

const CharFormat& NO_FORMAT() {
    static const CharFormat format = CharFormat::default_();
    return format;
}

Story Story::new_(StoryId id) {
    Story s;
    s.id = id;
    return s;
}

// ---------------------------------------------------------------------------------------------
// Runs and paragraphs

std::vector<ByteRange> Story::para_ranges() const {
    std::vector<ByteRange> out;
    size_t start = 0;
    size_t at = 0;  // where the view starts
    text.for_each_view([&](std::string_view v) {
        for (size_t k = v.find('\n'); k != std::string_view::npos; k = v.find('\n', k + 1)) {
            out.push_back({start, at + k});
            start = at + k + 1;
        }
        at += v.size();
    });
    out.push_back({start, text.size()});
    return out;
}

size_t Story::para_at(size_t pos) const { return detail::count_line_feeds(text, 0, snap(pos)); }

std::pair<size_t, size_t> Story::run_after(size_t point) const {
    const auto found = chars.chunks().first_past(point);
    return {found.index, found.before};
}

size_t Story::first_run_from(size_t point) const {
    if (point == 0) return 0;
    const size_t i = chars.chunks().first_past(point - 1).index;  // the first run ending at or after point
    return i < chars.size() ? i + 1 : i;
}

void Story::split_at(size_t pos) {
    const auto [i, start] = run_after(pos);
    if (i >= chars.size() || start >= pos) return;
    chars.edit(i, i + 1, [&](std::vector<CharRun>& w) {
        CharRun tail{w[0].len - (pos - start), w[0].format};
        w[0].len = pos - start;
        w.push_back(std::move(tail));
    });
}

void Story::normalize() { normalize_window(0, chars.size()); }

// Brings chars[first..last) into normal form against the runs before it, in place; the runs
// before `first` are taken as already in normal form. With the whole list this is normalize().
void Story::normalize_window(size_t first, size_t last) {
    if (chars.empty()) {
        chars.push_back(CharRun{});
        return;
    }
    last = std::min(last, chars.size());
    first = std::min(first, last);
    // Nothing to do when the window holds no empty run and no run equal to the one before it:
    // then the lists stay as they are, shared.
    {
        bool needed = false;
        const CharRun* prev = nullptr;
        auto it = chars.begin() + static_cast<std::ptrdiff_t>(first > 0 ? first - 1 : 0);
        for (size_t i = first > 0 ? first - 1 : 0; i < last && !needed; ++i, ++it) {
            const CharRun& run = *it;
            if (i >= first) needed = run.len == 0 || (prev && (prev->format == run.format || prev->len == 0));
            prev = &run;
        }
        if (!needed) return;
    }
    // The window with the run before it, which the window's runs may join.
    const size_t lo = first > 0 ? first - 1 : 0;
    chars.edit(lo, last, [&](std::vector<CharRun>& chars) { normalize_runs(chars, first - lo); });
    if (chars.empty()) chars.push_back(CharRun{});
}

void Story::normalize_runs(std::vector<CharRun>& chars, size_t first) {
    const size_t last = chars.size();
    size_t kept = std::min(first, last);  // chars[0..kept) is the new list so far
    for (size_t i = kept; i < last; ++i) {
        CharRun& run = chars[i];
        if (run.len == 0) {
            if (kept == 0) {  // the first run of all stays until a longer one replaces it
                if (i != 0) chars[0] = std::move(run);
                kept = 1;
            }
            continue;
        }
        if (kept > 0) {
            CharRun& prev = chars[kept - 1];
            if (prev.format == run.format) {
                prev.len = add_clamped(prev.len, run.len);
                continue;
            }
            if (prev.len == 0) {
                prev = std::move(run);
                continue;
            }
        }
        if (kept != i) chars[kept] = std::move(run);
        ++kept;
    }
    chars.erase(chars.begin() + static_cast<std::ptrdiff_t>(kept), chars.end());
}

void Story::remove_run_bytes(size_t start, size_t end) {
    // Without empty runs, only the runs the range overlaps change, found from the root.
    if (!chars.chunks().any_flag(EMPTY_RUN)) {
        if (start >= end) return;
        const auto first = chars.chunks().first_past(start);
        if (first.index >= chars.size() || first.before >= end) return;
        const size_t last = std::min(chars.chunks().first_past(end - 1).index + 1, chars.size());
        chars.edit(first.index, last, [&](std::vector<CharRun>& w) {
            size_t s = first.before;
            for (CharRun& run : w) {
                const size_t e = add_clamped(s, run.len);
                run.len -= std::min(end, e) - std::max(start, s);
                s = e;
            }
            std::erase_if(w, [](const CharRun& r) { return r.len == 0; });
        });
        return;
    }
    // An empty run lies somewhere (a story read from a file): the runs the range overlaps are
    // found in a walk, and the whole list is rebuilt, dropping every empty run.
    size_t first = chars.size();
    size_t last = 0;
    size_t first_start = 0;
    bool empty_outside = false;
    size_t s = 0;
    size_t i = 0;
    detail::each_run(chars, [&](const CharRun& run) {
        const size_t e = add_clamped(s, run.len);
        if (std::min(end, e) > std::max(start, s)) {
            if (first == chars.size()) first = i, first_start = s;
            last = i + 1;
        } else if (run.len == 0) {
            empty_outside = true;
        }
        s = e;
        ++i;
    });
    if (empty_outside || first == chars.size()) first = 0, first_start = 0, last = chars.size();
    chars.edit(first, last, [&](std::vector<CharRun>& w) {
        size_t s = first_start;
        for (CharRun& run : w) {
            const size_t e = add_clamped(s, run.len);
            const size_t lo = std::max(start, s);
            const size_t hi = std::min(end, e);
            if (hi > lo) run.len -= hi - lo;
            s = e;
        }
        std::erase_if(w, [](const CharRun& r) { return r.len == 0; });
    });
}

namespace {

// The run text placed at `pos` takes (see run_index_at), found from the root of the run list:
// the first run ending at or after `pos` unless it is an empty run standing at `pos`, else the
// first ending after `pos`, else the last run.
RunList::Chunks::Past run_taking(const RunList& chars, size_t pos) {
    const RunList::Chunks& runs = chars.chunks();
    if (pos > 0) {
        const auto reaching = runs.first_past(pos - 1);  // the first ending at or after pos
        if (reaching.item && !(reaching.before == pos && reaching.item->len == 0)) return reaching;
    }
    const auto past = runs.first_past(pos);
    if (past.item) return past;
    return {chars.size() - 1, 0, &chars.back()};
}

}  // namespace

std::optional<size_t> Story::run_index_at(size_t pos) const {
    if (chars.empty()) return std::nullopt;
    return run_taking(chars, pos).index;
}

const CharFormat& Story::format_at(size_t pos) const {
    if (chars.empty()) return NO_FORMAT();
    return run_taking(chars, pos).item->format;
}

// ---------------------------------------------------------------------------------------------
// Marks and numbering

size_t Story::past_breaks(size_t pos) const {
    pos = snap(pos);
    // Only at the start of a paragraph, where nothing but anchor and index marks comes before.
    // Breaks and marks take three bytes each; a long run of them is not looked through.
    const size_t back = std::min<size_t>(pos, 48);
    const std::string before = text.substr(pos - back, back);
    size_t end = before.size();
    while (end > 0 && before[end - 1] != '\n') {
        const std::string_view last = end >= 3 ? std::string_view(before).substr(end - 3, 3) : std::string_view();
        if (last != "\xEE\x80\x8B" && last != "\xEE\x80\x8D") return pos;  // anchor, index marks
        end -= 3;
    }
    if (end == 0 && pos > back) return pos;  // the paragraph's start lies beyond the look back
    const std::string window = text.substr(pos, std::min<size_t>(text.size() - pos, 96));
    size_t after = 0;
    for (size_t i = 0; i < window.size();) {
        const char32_t c = json::utf8::next(window, i);
        if (c >= 0xE002 && c <= 0xE004) after = i;
        else if (c != ANCHOR_MARK && c != INDEX_MARK) break;
    }
    return pos + after;
}

size_t Story::marks_before(char32_t mark, size_t pos) const {
    if (!mark_text(mark).empty()) return detail::count_marks(text, 0, snap(pos)).of(mark);
    size_t n = 0;  // any other character, counted in a scan
    text.for_each_view(0, snap(pos), [&](std::string_view v) { n += count_char(v, mark); });
    return n;
}

namespace {

// Calls f(anchor) for every anchor of the story and of the texts inside it: its tables' cells
// and its footnotes and endnotes, to any depth.
template <class F>
void each_anchor(const Story& s, F& f) {
    each_entry(s.anchors, f);
    for (const auto& [key, table] : s.tables)
        if (table)
            for (const Cell& cell : table->cells) each_anchor(cell.text, f);
    // The notes' records lie apart: the lists a note's text is asked for are fetched a few
    // notes ahead.
    auto in_notes = [&](const SideList<Footnote>& list) {
        list.for_each_span(0, list.size(), [&](std::span<const Shared<Footnote>> part) {
            for (size_t i = 0; i < part.size(); ++i) {
                if (i + 4 < part.size() && part[i + 4]) {
                    const Story& ahead = part[i + 4]->text;
                    __builtin_prefetch(&ahead.anchors);
                    __builtin_prefetch(&ahead.tables);
                    __builtin_prefetch(&ahead.notes);
                    __builtin_prefetch(&ahead.endnotes);
                }
                // Most notes hold plain text: nothing below them to visit.
                if (!part[i]) continue;
                const Story& text = part[i]->text;
                if (!text.anchors.empty() || !text.tables.empty() || !text.notes.empty() || !text.endnotes.empty())
                    each_anchor(text, f);
            }
        });
    };
    in_notes(s.notes);
    in_notes(s.endnotes);
}

// The same with write access to the anchors, each made private to its list first.
template <class F>
void each_anchor_mut(Story& s, F& f) {
    s.anchors.for_each_mut([&](Shared<TextAnchor>& a) {
        if (a) f(make_mut(a));
    });
    s.tables.for_each_mut([&](Shared<Table>& table) {
        if (table)
            for (Cell& cell : make_mut(table).cells) {
                // Only a story that may hold anchors is written (and so copied).
                if (cell.text->may_hold_anchors()) each_anchor_mut(cell.text.mut(), f);
            }
    });
    s.notes.for_each_mut([&](Shared<Footnote>& note) {
        if (note) each_anchor_mut(make_mut(note).text, f);
    });
    s.endnotes.for_each_mut([&](Shared<Footnote>& note) {
        if (note) each_anchor_mut(make_mut(note).text, f);
    });
}

// Raises `next` to at least `floor`.
void raise_to(std::atomic<uint64_t>& next, uint64_t floor) {
    uint64_t seen = next.load();
    while (seen < floor && !next.compare_exchange_weak(seen, floor)) {
    }
}

}  // namespace

uint64_t Story::anchor_scope() const {
    if (id.value != 0) return std::min(id.value, SHARED_ANCHOR_SCOPE);
    return anchorIds ? anchorIds->scope : 0;
}

AnchorIds& Story::anchor_ids() {
    if (!anchorIds) {
        anchorIds = std::make_shared<AnchorIds>();
        anchorIds->scope = anchor_scope();
    }
    return *anchorIds;
}

uint64_t Story::next_anchor_id() const {
    const uint64_t scope = anchor_scope();
    uint64_t candidate = (scope << ANCHOR_COUNTER_BITS) + 1;
    if (anchorIds && anchorIds->scope == scope) candidate = std::max(candidate, anchorIds->next.load());
    bool full = false;
    auto above = [&](const TextAnchor& a) {
        if ((a.id >> ANCHOR_COUNTER_BITS) != scope) return;
        if (a.id == std::numeric_limits<uint64_t>::max()) full = true;
        else candidate = std::max(candidate, a.id + 1);
    };
    each_anchor(*this, above);
    if (!full) return candidate;
    // The scope's last id is taken: the smallest id no anchor of the story uses.
    std::vector<uint64_t> used;
    auto collect = [&](const TextAnchor& a) { used.push_back(a.id); };
    each_anchor(*this, collect);
    return one_above(used);
}

uint64_t Story::take_anchor_ids(size_t n) {
    const uint64_t first = next_anchor_id();
    if (n == 0) return first;
    AnchorIds& source = anchor_ids();
    if (source.scope == anchor_scope()) raise_to(source.next, add_clamped(first, n));
    return first;
}

void Story::renew_anchor_ids(Story& nested) {
    size_t count = 0;
    auto tally = [&](const TextAnchor&) { ++count; };
    each_anchor(nested, tally);
    if (count == 0) return;
    uint64_t id = take_anchor_ids(count);
    auto renew = [&](TextAnchor& a) { a.id = id++; };
    each_anchor_mut(nested, renew);
}

void Story::share_anchor_ids(Table& table) {
    // The source starts above every anchor of the tree, which the nested stories cannot see.
    raise_to(anchor_ids().next, next_anchor_id());
    table.edit_stories([&](const Story& s) { return s.anchorIds != anchorIds; },
                       [&](Story& s) { s.anchorIds = anchorIds; });
}

void Story::share_anchor_ids(Story& nested) {
    raise_to(anchor_ids().next, next_anchor_id());
    nested.anchorIds = anchorIds;
}

uint64_t Story::next_note_id() const {
    return next_id_of(notes, [](const Footnote& n) { return n.id; });
}

uint64_t Story::next_endnote_id() const {
    return next_id_of(endnotes, [](const Footnote& n) { return n.id; });
}

uint64_t Story::next_editorial_id() const {
    return next_id_of(editorial, [](const EditorialNote& n) { return n.id; });
}

void Story::notes_inserted(size_t index, size_t count) {
    for (size_t j = 0; j < count; ++j) {
        auto note = make_shared_part<Footnote>(Footnote{next_note_id(), Story::new_(StoryId{0})});
        const size_t at = std::min(add_clamped(index, j), notes.size());
        notes.insert(at, std::move(note));
    }
}

// ---------------------------------------------------------------------------------------------
// Table anchoring

void Story::fix_tables() {
    if (tables.empty() && !paras.chunks().any_flag(TABLE_PARA)) return;
    const StoryText& t = text;
    const std::string_view mark = mark_text(TABLE_MARK);
    std::unordered_set<uint64_t> kept;
    std::vector<size_t> cleared;
    size_t start = 0;
    size_t k = 0;
    auto it = paras.begin();
    for (; k < paras.size() && start <= t.size(); ++k, ++it) {
        const std::optional<uint64_t>& table = it->table;
        if (table) {
            size_t end = t.find('\n', start);
            if (end == StoryText::npos) end = t.size();
            const bool has_mark = t.find(mark, start, end) != StoryText::npos;
            if (!has_mark || !tables.contains(*table) || !kept.insert(*table).second) cleared.push_back(k);
            start = end + 1;
        } else {
            const size_t end = t.find('\n', start);
            start = end == StoryText::npos ? t.size() + 1 : end + 1;
        }
    }
    // Formats beyond the last paragraph hold no text, so no mark either.
    for (; k < paras.size(); ++k, ++it)
        if (it->table) cleared.push_back(k);
    for (size_t c : cleared) paras.update(c, [](ParaFormat& f) { f.table.reset(); });
    tables.erase_if([&](const auto& entry) { return !kept.contains(entry.first); });
}

// ---------------------------------------------------------------------------------------------
// Consistency check

std::expected<void, std::string> Story::check() const {
    const uint64_t sid = id.value;
    const StoryText& t = text;
    auto fail = [](std::string message) { return std::unexpected(std::move(message)); };

    const size_t paragraphs = detail::count_line_feeds(t, 0, t.size()) + 1;
    if (paras.size() != paragraphs)
        return fail(fmt::format("story {}: {} paragraph formats for {} paragraphs", sid, paras.size(), paragraphs));

    // One walk over the runs serves tests 2 to 5. While the lengths add up to no more than the
    // text, every end lies in the text; the split reported is the first, once the sum is known
    // to be the text's length.
    size_t covered = 0;
    bool empty_run = false;
    size_t split = 0;
    for (const CharRun& run : chars) {
        covered = add_clamped(covered, run.len);
        empty_run |= run.len == 0;
        if (split == 0 && covered < t.size() && covered != 0 && (static_cast<unsigned char>(t[covered]) & 0xC0) == 0x80)
            split = covered;
    }
    if (covered != t.size()) return fail(fmt::format("story {}: runs cover {} bytes, text has {}", sid, covered, t.size()));
    if (chars.empty()) return fail("no char runs");
    if (!t.empty() && empty_run) return fail("empty run in non-empty story");
    if (split != 0) return fail(fmt::format("run boundary {} splits a character", split));

    // Table anchoring, paragraph by paragraph: only anchor paragraphs are looked at, reached by
    // skipping the line feeds before them.
    std::unordered_set<uint64_t> anchored;
    size_t para = 0;   // the paragraph starting at `start`
    size_t start = 0;
    size_t k = 0;
    for (auto it = paras.begin(); it != paras.end(); ++it, ++k) {
        const std::optional<uint64_t>& key = it->table;
        if (!key) continue;
        start = detail::skip_line_feeds(t, start, k - para);
        para = k;
        size_t stop = t.find('\n', start);
        if (stop == StoryText::npos) stop = t.size();
        const auto found = tables.find(*key);
        if (found == tables.end())
            return fail(fmt::format("story {}: paragraph {} points at missing table {}", sid, k, *key));
        const uint64_t own = found->second ? found->second->id : 0;
        if (own != *key) return fail(fmt::format("story {}: table key {} != id {}", sid, *key, own));
        if (detail::count_marks(t, start, stop).of(TABLE_MARK) != 1)
            return fail(fmt::format("story {}: table {} paragraph must hold exactly one anchor", sid, *key));
        if (!anchored.insert(*key).second) return fail(fmt::format("story {}: table {} anchored twice", sid, *key));
        if (found->second)
            if (auto st = found->second->check(); !st) return st;
    }
    if (anchored.size() != tables.size())
        return fail(fmt::format("story {}: {} tables but {} anchored", sid, tables.size(), anchored.size()));

    // One scan counts the marks of every kind.
    const detail::TextCounts marks = detail::count_marks(t, 0, t.size());
    if (marks.of(FOOTNOTE_MARK) != notes.size())
        return fail(fmt::format("story {}: {} footnote references, {} footnotes", sid, marks.of(FOOTNOTE_MARK), notes.size()));
    std::unordered_set<uint64_t> note_ids;
    for (const auto& note : notes) {
        if (!note) continue;
        if (!note_ids.insert(note->id).second) return fail(fmt::format("story {}: footnote id {} used twice", sid, note->id));
        if (auto st = note->text.check(); !st) return st;
    }
    if (marks.of(ENDNOTE_MARK) != endnotes.size())
        return fail(fmt::format("story {}: {} endnote references, {} endnotes", sid, marks.of(ENDNOTE_MARK), endnotes.size()));
    return detail::check_mark_lists(*this, marks);
}

// ---------------------------------------------------------------------------------------------
// Formatting services

void Story::format_chars(size_t start, size_t end, const std::function<void(CharFormat&)>& change) {
    const size_t a = snap(start);
    const size_t b = snap(end);
    if (a >= b) return;
    // The runs from the first one ending after a to the last one starting before b, changed as
    // one window: cut the run holding a, then the one holding b, changing the runs between.
    const auto [i0, s0] = run_after(a);
    // One past the last run starting before b.
    const size_t i1 = std::max(i0, first_run_from(b));
    std::optional<size_t> first;  // the first and last runs changed, as indexes after the cuts
    size_t last = 0;
    chars.edit(i0, i1, [&](std::vector<CharRun>& w) {
        size_t s = s0;
        for (size_t i = 0; i < w.size() && s < b; ++i) {
            size_t e = add_clamped(s, w[i].len);
            if (s < a && a < e) {  // the part before a stays a run of its own
                CharRun head{a - s, w[i].format};
                w[i].len = e - a;
                w.insert(w.begin() + static_cast<std::ptrdiff_t>(i), std::move(head));
                s = a;
                continue;  // the rest, now at index i + 1, comes next
            }
            if (b < e) {  // the part after b stays as it was
                CharRun tail{e - b, w[i].format};
                w[i].len = b - s;
                w.insert(w.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
                e = b;
            }
            if (s >= a && e > s) {
                change(w[i].format);
                if (!first) first = i0 + i;
                last = i0 + i;
            }
            s = e;
        }
    });
    // The changed runs may now equal each other or the runs on either side.
    if (first) normalize_window(*first, last + 2);
    changed();
}

void Story::format_paras(size_t start, size_t end, const std::function<void(ParaFormat&)>& change) {
    const size_t a = snap(std::min(start, text.size()));
    const size_t b = std::max(a, snap(std::min(std::max(start, end), text.size())));
    const size_t first = detail::count_line_feeds(text, 0, a);
    const size_t last = first + detail::count_line_feeds(text, a, b);
    if (first >= paras.size()) return;
    paras.edit(first, last + 1, [&](std::vector<ParaFormat>& w) {
        for (ParaFormat& f : w) change(f);
    });
    changed();
}

void Story::for_each_text_mut(const std::function<void(Story&)>& change) {
    change(*this);
    changed();
    tables.for_each_mut([&](Shared<Table>& table) {
        if (table)
            make_mut(table).edit_stories([](const Story&) { return true; },
                                         [&](Story& text) { text.for_each_text_mut(change); });
    });
    notes.for_each_mut([&](Shared<Footnote>& note) {
        if (note) make_mut(note).text.for_each_text_mut(change);
    });
}

std::size_t nesting_depth(const Story& story) {
    std::size_t deepest = 0;
    for (const auto& [id, table] : story.tables)
        if (table) {
            std::size_t inner = 0;
            for (const Cell& cell : table->cells) inner = std::max(inner, nesting_depth(cell.text));
            deepest = std::max(deepest, inner + 1);
        }
    for (const SideList<Footnote>* notes : {&story.notes, &story.endnotes})
        for (const auto& note : *notes)
            if (note) deepest = std::max(deepest, nesting_depth(note->text) + 1);
    for (const auto& object : story.objects)
        if (object) deepest = std::max(deepest, object->item.group_depth() + 1);
    return deepest;
}

size_t Story::unshared_bytes(const Story* other) const {
    auto of = [&](const auto& list, const auto member) { return list.unshared_bytes(other ? &(other->*member) : nullptr); };
    return sizeof(Story) + of(text, &Story::text) + of(paras, &Story::paras) + of(chars, &Story::chars) +
           of(notes, &Story::notes) + of(endnotes, &Story::endnotes) + of(anchors, &Story::anchors) +
           of(xrefs, &Story::xrefs) + of(indexRefs, &Story::indexRefs) + of(objects, &Story::objects) +
           of(editorial, &Story::editorial) + of(frames, &Story::frames) + of(tables, &Story::tables);
}

template Story& make_mut<Story>(Shared<Story>&);

Story::Story() = default;
Story::Story(const Story&) = default;
Story::Story(Story&&) noexcept = default;
Story& Story::operator=(const Story&) = default;
Story& Story::operator=(Story&&) noexcept = default;
Story::~Story() = default;

template class Chunked<char, TEXT_CHUNK>;
template class Chunked<ParaFormat, 8>;
template class Chunked<CharRun, 8>;
template class SharedList<ParaFormat, 8>;
template class SharedList<CharRun, 8>;
template class Chunked<Shared<Footnote>, 16>;
template class Chunked<Shared<TextAnchor>, 16>;
template class Chunked<Shared<CrossRef>, 16>;
template class Chunked<Shared<IndexRef>, 16>;
template class Chunked<Shared<AnchoredObject>, 16>;
template class Chunked<Shared<EditorialNote>, 16>;
template class SharedList<Shared<Footnote>, 16>;
template class SharedList<Shared<TextAnchor>, 16>;
template class SharedList<Shared<CrossRef>, 16>;
template class SharedList<Shared<IndexRef>, 16>;
template class SharedList<Shared<AnchoredObject>, 16>;
template class SharedList<Shared<EditorialNote>, 16>;

}  // namespace brivane::doc
