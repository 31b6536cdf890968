/*
 * Numbers a story's footnote references, composes the notes and places them at the foot of their
 * columns. References are found once as byte offsets, and their index ties together the number,
 * the note record and the placed result. Numbering runs over text ranges and carries its counter
 * from call to call, so ranges must come in reading order. A note's label is part of its
 * composition, so its number must be settled before it is composed. `finish` turns the collected
 * placements into positioned notes, which the caret and hit functions then search.
 */
#include "compose/notes.h"

#include <algorithm>
#include <set>

#include "compose/shape.h"
#include "doc/document.h"

namespace brivane::compose::notes {

namespace {

// Must stay the same character that `refs_in` looks for in the glyphs.
constexpr std::string_view NOTE_MARK = "\uE00A";

// The restart key of `page` under `rule`: the page, its spread, or the start page of its
// section; none for "never" and for a page beyond the spreads.
std::optional<std::size_t> restart_key(const doc::Document& d, doc::NoteRestart rule, std::size_t page) {
    switch (rule) {
    case doc::NoteRestart::Never: return std::nullopt;
    case doc::NoteRestart::Page: return page;
    // Counts pages spread by spread: with spreads of 1, 2 and 2 pages, page 3 is past the first
    // three pages and gives key 2.
    case doc::NoteRestart::Spread: {
        std::size_t first = 0;
        for (std::size_t s = 0; s < d.spreads.size(); ++s) {
            const std::size_t count = d.spreads[s]->pages.size();
            if (page < first + count) return s;
            first += count;
        }
        return std::nullopt;
    }
    case doc::NoteRestart::Section: {
        std::optional<std::size_t> best;
        // The latest start not after the page wins, whatever the order of the sections: starts 0,
        // 8 and 20 give key 8 for page 12. Without a match the key is 0.
        for (const doc::Section& sec : d.sections)
            if (sec.start <= page && (!best || sec.start > *best)) best = static_cast<std::size_t>(sec.start);
        return best.value_or(0);
    }
    }
    return std::nullopt;
}

}  // namespace

// The story text is fetched just for stories that have notes, as the other overload does not read
// it otherwise.
Notes Notes::new_(const doc::Document& document, const doc::Story& story) {
    return story.notes.empty() ? new_(document, story, std::string_view()) : new_(document, story, story.text.str());
}

Notes Notes::new_(const doc::Document& document, const doc::Story& story, std::string_view text) {
    Notes n;
    n.notes = story.notes.to_vector();
    if (story.notes.empty()) return n;
    // Searching forwards leaves `refs` in ascending order, which the binary searches in
    // `number_refs` and `refs_in` depend on.
    for (std::size_t at = text.find(NOTE_MARK); at != std::string_view::npos;
         at = text.find(NOTE_MARK, at + NOTE_MARK.size()))
        n.refs.push_back(at);
    if (n.refs.empty()) return n;
    n.next_number = document.footnote_start(story.id);
    // Gives each reference a provisional number until `number_refs` reaches it.
    n.numbers.assign(n.refs.size(), n.next_number);
    return n;
}

// Numbers the references in [start, end) and passes their labels to shaping, keyed by byte
// position. Each call advances `next_number`, so going over the same range again without restoring
// the state gives higher numbers unless a restart sets in.
void Notes::number_refs(const doc::Document& document, std::size_t start, std::size_t end,
                        std::optional<std::size_t> page, shape::SubstCtx& ctx) {
    const doc::FootnoteOptions& o = document.footnoteOptions;
    const auto first = std::lower_bound(refs.begin(), refs.end(), start);
    const auto last = std::lower_bound(first, refs.end(), end);
    // A range without references leaves the restart key as it was, so the key changes at the next
    // reference found.
    if (first == last) return;
    if (o.restart != doc::NoteRestart::Never) {
        const auto k = page ? restart_key(document, o.restart, *page) : std::nullopt;
        // With restart per page and startAt 1, two references on page 4 get 1 and 2, and the next
        // one on page 5 gets 1 again.
        if (k && (!keyed || *k != key)) {
            keyed = true;
            key = *k;
            next_number = o.startAt;
        } else if (!k && keyed) {
            keyed = false;
            next_number = o.startAt;
        }
    }
    for (auto it = first; it != last; ++it) {
        const auto i = static_cast<std::size_t>(it - refs.begin());
        numbers[i] = next_number++;
        ctx.note_numbers[*it] = o.label(numbers[i], false);
    }
    ctx.note_ref_position = o.refPosition;
    // The style is cleared explicitly, since `ctx` may still hold one from an earlier range.
    if (o.refCharStyle == "[None]") ctx.note_ref_style.reset();
    else ctx.note_ref_style = o.refCharStyle;
}

// Returns indices into `refs` in glyph order without repeats. A glyph counts if it covers bytes
// and starts exactly at a known reference.
std::vector<std::size_t> Notes::refs_in(std::span<const shape::Glyph> glyphs) const {
    std::vector<std::size_t> out;
    for (const shape::Glyph& g : glyphs) {
        if (g.ch != 0xE00A || g.byte_len == 0) continue;
        auto it = std::lower_bound(refs.begin(), refs.end(), g.byte_pos);
        if (it == refs.end() || *it != g.byte_pos) continue;
        const auto i = static_cast<std::size_t>(it - refs.begin());
        if (std::find(out.begin(), out.end(), i) == out.end()) out.push_back(i);
    }
    return out;
}

// Composes note k in one very tall frame, so the text is not cut by height here; `cut_note`
// divides it later if needed. Results are cached under label, index and width, so a note whose
// number changes is composed again.
std::pair<std::shared_ptr<const ComposedStory>, double> Notes::compose(const doc::Document& document, std::size_t k,
                                                                      const FrameSpec& host,
                                                                      const ComposeOptions& options, double width,
                                                                      const ComposeNote& compose_note) {
    const doc::FootnoteOptions& o = document.footnoteOptions;
    // An index beyond the numbered references takes the number that would come next.
    const std::uint32_t number = k < numbers.size() ? numbers[k] : next_number;
    std::string label = o.label(number, true) + o.separator;
    auto cache_key = std::make_tuple(label, k, width);
    if (auto it = cache.find(cache_key); it != cache.end()) return it->second;
    FrameSpec f;
    f.options = doc::TextFrameOptions::default_();
    f.options.firstBaseline = o.firstBaseline;
    f.options.firstBaselineMin = o.firstBaselineMin;
    f.page_index = host.page_index;
    f.page_name = host.page_name;
    f.rect = {0, 0, std::max(width, 1.0), 1'000'000.0};
    f.left_page = host.left_page;
    ComposeOptions co;
    co.page = options.page;
    co.page_name = options.page_name;
    co.running = options.running;
    co.xrefs = options.xrefs;
    // The cache key already holds its own copy of the label; from here on the text must be read
    // through `co.label`.
    co.label = std::move(label);
    const bool known = k < notes.size() && notes[k];
    if (known && earlier) {
        // The same note record composed for the same label, width and page before.
        for (const Made& m : *earlier)
            if (m.note == notes[k] && m.label == *co.label && m.width == width && m.page_index == f.page_index &&
                m.page_name == f.page_name && m.left_page == f.left_page) {
                // A reused entry is listed in `made` too, so that list also covers notes that were
                // not composed anew.
                made.push_back(m);
                return cache.emplace(std::move(cache_key), std::make_pair(m.composed, m.height)).first->second;
            }
    }
    std::shared_ptr<const ComposedStory> composed;
    if (known) composed = compose_note(notes[k]->text, f, co);
    // A reference without a note record, or a null result, becomes an empty story of height 0, so
    // callers get a non-null pointer.
    if (!composed) composed = std::make_shared<const ComposedStory>();
    double height = 0;
    if (!composed->frames.empty() && !composed->frames.front().lines.empty()) {
        const Line& last = composed->frames.front().lines.back();
        // The height is the bottom of the last line, not that of the tall frame.
        height = last.baseline + last.descent;
    }
    // `composed` is copied here before the next line moves it into the cache.
    if (known) made.push_back({notes[k], *co.label, width, f.page_index, f.page_name, f.left_page, composed, height});
    return cache.emplace(std::move(cache_key), std::make_pair(std::move(composed), height)).first->second;
}

// Height the note area takes from a column, with `extra` counting as further notes. Heights 20 and
// 30 with spaceBetween 6 and spaceBefore 12 give 50 + 6 + 12 = 68; without notes even spaceBefore
// is not taken.
double Notes::room(const doc::FootnoteOptions& options, std::size_t frame, std::size_t column,
                   std::span<const double> extra) const {
    double sum = 0;
    std::size_t count = 0;
    for (const Placed& p : placed) {
        if (p.frame != frame || p.column != column) continue;
        sum += p.height;
        ++count;
    }
    for (double h : extra) sum += h;
    count += extra.size();
    if (count == 0) return 0;
    return sum + static_cast<double>(count - 1) * options.spaceBetween + options.spaceBefore;
}

// Stacks the notes of each column in the order they have in `placed`. It appends to the frames, so
// a second call on the same frames would add the notes and rules again.
void Notes::finish(const doc::FootnoteOptions& o, std::span<const std::vector<geom::Rect>> columns,
                   std::vector<FrameText>& frames) const {
    // The set yields each column once, so its rule is drawn once however many notes it holds.
    std::set<std::pair<std::size_t, std::size_t>> places;
    for (const Placed& p : placed) places.emplace(p.frame, p.column);
    for (const auto& [f, c] : places) {
        if (f >= frames.size() || f >= columns.size() || c >= columns[f].size()) continue;
        const geom::Rect& col = columns[f][c];
        double total = 0;
        std::size_t n = 0;
        for (const Placed& p : placed)
            if (p.frame == f && p.column == c) {
                total += p.height;
                ++n;
            }
        // The last note ends on the column's foot; the space before stays above the area.
        double y = col.y1 - (total + static_cast<double>(n - 1) * o.spaceBetween);
        FrameText& ft = frames[f];
        if (o.rule.on && o.rule.weight > 0) {
            const double x0 = col.x0 + o.rule.leftIndent;
            // The offset gives the rule's lower edge relative to the top of the first note, and
            // the weight extends upwards from there. Its right end is clipped to the column.
            ft.decos.push_back(Deco{o.rule.color, x0, y + o.rule.offset - o.rule.weight,
                                    std::min(x0 + o.rule.width, col.x1), y + o.rule.offset, o.rule.tint});
        }
        for (const Placed& p : placed) {
            if (p.frame != f || p.column != c) continue;
            PlacedNote pn;
            const std::uint32_t number = p.note < numbers.size() ? numbers[p.note] : next_number;
            // The label is stored without the separator that `compose` adds to the text it sets.
            pn.label = o.label(number, true);
            pn.composed = p.composed;
            pn.note = p.note;
            if (p.note < notes.size() && notes[p.note]) {
                pn.id = notes[p.note]->id;
                // Parts of a continued note carry the same id and the full text; `composed` tells
                // which lines each part shows.
                pn.text = std::make_shared<const std::string>(notes[p.note]->text.text.str());
            } else {
                pn.text = std::make_shared<const std::string>();
            }
            pn.origin = {col.x0, y};
            pn.rect = {col.x0, y, col.x1, y + p.height};
            pn.column = static_cast<std::uint32_t>(c);
            ft.notes.push_back(std::move(pn));
            y += p.height + o.spaceBetween;
        }
    }
}

// Splits a composed note into the lines that fit the room and a rest that starts again at the top.
// Line bottoms at 12, 24 and 36 with room 25 cut at 24; the third line then ends at 12, and
// rest_height is 12. If not even the first line fits, the head has no lines and its height is 0.
Cut cut_note(const std::shared_ptr<const ComposedStory>& whole, double height, double room) {
    Cut out;
    if (!whole || whole->frames.empty() || whole->frames.front().lines.empty() || height <= room + FIT_TOLERANCE) {
        out.head = whole;
        out.head_height = height;
        out.rest = std::make_shared<const ComposedStory>();
        return out;
    }
    const FrameText& frame = whole->frames.front();
    std::size_t n = 0;  // lines that end within the room
    while (n < frame.lines.size() && frame.lines[n].baseline + frame.lines[n].descent <= room + FIT_TOLERANCE) ++n;
    const double cut = n > 0 ? frame.lines[n - 1].baseline + frame.lines[n - 1].descent : 0.0;
    const auto part = [&](std::size_t from, std::size_t to, double shift) {
        // Works on a copy, because the whole story is shared, for example with the cache in
        // `Notes`.
        auto c = std::make_shared<ComposedStory>(*whole);
        c->frames.resize(1);
        FrameText& f = c->frames.front();
        f.lines = FrameLines();
        f.lines.append(frame.lines, from, to);
        if (!f.lines.empty())
            for (Line& l : f.lines.edit()) l.baseline -= shift;
        // Decorations go with the part they begin in.
        std::erase_if(f.decos, [&](const Deco& d) { return (d.y0 < cut) != (from == 0); });
        for (Deco& d : f.decos) d.y0 -= shift, d.y1 -= shift;
        // Tables, objects and nested notes stay with the head, so a part that starts further down
        // must not repeat them.
        if (from > 0) f.tables.clear(), f.objects.clear(), f.notes.clear();
        if (!f.lines.empty()) {
            // The byte range has to match the lines kept, as it was copied from the whole note.
            f.start = f.lines.first_byte(f.lines.front());
            f.end = f.lines.end_byte(f.lines.back());
            f.depth = f.lines.back().baseline + f.lines.back().descent;
        } else {
            f.depth = 0;
        }
        return std::shared_ptr<const ComposedStory>(std::move(c));
    };
    out.head = part(0, n, 0);
    out.head_height = cut;
    out.rest = part(n, frame.lines.size(), cut);
    out.rest_height = std::max(height - cut, 0.0);
    return out;
}

// Finds the caret in the part that holds offset o. Both ends count as inside, so an offset shared
// by two parts goes to the earlier one; if no part holds it, the first part found is used.
std::optional<CaretPos> note_caret(const ComposedStory& composed, std::uint64_t note, std::size_t o) {
    std::optional<CaretPos> first;
    for (std::size_t f = 0; f < composed.frames.size(); ++f)
        for (const PlacedNote& n : composed.frames[f].notes) {
            if (n.id != note || !n.composed) continue;
            // A note continued over several columns: the part whose lines hold the offset.
            const auto& parts = n.composed->frames;
            const bool holds = !parts.empty() && !parts.front().lines.empty() &&
                               parts.front().lines.first_byte(parts.front().lines.front()) <= o &&
                               o <= parts.front().lines.end_byte(parts.front().lines.back());
            if (holds) return nested_caret(*n.composed, o, n.origin, f);
            if (!first) first = nested_caret(*n.composed, o, n.origin, f);
        }
    return first;
}

// Tests the rectangles set by `finish`, which span the column's width, so a point beside a short
// line still hits the note. A note without composed text gives offset 0.
std::optional<NoteHit> hit_note(const ComposedStory& composed, std::size_t frame, double x, double y) {
    if (frame >= composed.frames.size()) return std::nullopt;
    for (const PlacedNote& n : composed.frames[frame].notes) {
        if (!n.rect.contains({x, y})) continue;
        return NoteHit{n.id, n.composed ? nested_hit(*n.composed, n.origin, x, y) : 0};
    }
    return std::nullopt;
}

}  // namespace brivane::compose::notes
