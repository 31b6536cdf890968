// Composed text: frames of composed stories, runs of glyphs as embedded-font text (or as
// outlines for a face that cannot be embedded), underlines and strike-throughs, labels.

#include "pdf/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <tuple>

#include <fmt/format.h>
#include <hb.h>
#include <unicode/uchar.h>

#include "compose/composed.h"
#include "compose/vars.h"
#include "doc/document.h"
#include "doc/item/graphic.h"
#include "fonts/fontdb.h"
#include "fonts/shape.h"
#include "json/utf8.h"
#include "pdf/export.h"
#include "pdf/writer/document.h"

namespace brivane::pdf {

using compose::PlacedGlyph;
using compose::RunStyle;

namespace {

bool on_boundary(std::string_view text, std::size_t pos) {
    return pos == text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
}

// Whether the bytes hold one of composition's mark characters (U+E000–U+E1FF), whose text is
// not what the glyph shows: in UTF-8 the lead byte EE followed by 80 to 87.
bool holds_mark(std::string_view bytes) {
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) == 0xEE && (static_cast<unsigned char>(bytes[i + 1]) & 0xF8) == 0x80)
            return true;
    return false;
}

// Puts back `story` and `sink` as they were when it was made.
struct TagState {
    Exporter& ex;
    std::optional<doc::StoryId> story;
    std::vector<writer::MarkedId>* sink;
    TagState(Exporter& e, std::vector<writer::MarkedId>* new_sink)
        : ex(e), story(std::exchange(e.story, std::nullopt)), sink(std::exchange(e.sink, new_sink)) {}
    TagState(const TagState&) = delete;
    TagState& operator=(const TagState&) = delete;
    ~TagState() {
        ex.story = story;
        ex.sink = sink;
    }
};

// Puts `story` and `sink` aside while `draw` runs, inside an artifact when either was set.
template <class F>
void untagged(Exporter& ex, writer::Surface& surface, F&& draw) {
    const TagState saved(ex, nullptr);
    const bool tagged = saved.story || saved.sink;
    if (tagged) surface.begin_artifact();
    draw();
    if (tagged) surface.end_marked();
}

// Draws with the tagged runs going into `kids` (see `Exporter::sink`), `story` put aside.
template <class F>
void tagged_into(Exporter& ex, std::vector<writer::MarkedId>& kids, F&& draw) {
    const TagState saved(ex, &kids);
    draw();
}

// The Table or Note element filed in `filed` under `key`; a new one of `role` at the
// paragraph's marked content so far when the key is new. The paragraph is listed even when
// nothing of its own is drawn (a table's paragraph).
std::pair<writer::StructElement&, Exporter::Filed&> filed_element(
    Exporter& ex, std::map<std::pair<doc::StoryId, std::uint64_t>, Exporter::Filed>& filed,
    std::pair<doc::StoryId, std::uint64_t> key, std::pair<doc::StoryId, std::size_t> paragraph, const char* role) {
    auto [at, fresh] = filed.try_emplace(key);
    if (fresh) {
        auto& children = ex.paragraph_children[paragraph];
        writer::StructElement e{role, std::nullopt, std::nullopt, {}};
        e.position = ex.paragraph_tags[paragraph].size();
        children.push_back(std::move(e));
        at->second.paragraph = paragraph;
        at->second.index = children.size() - 1;
    }
    return {ex.paragraph_children[at->second.paragraph][at->second.index], at->second};
}

// One underline or strike-through rectangle, with the rule it was made from.
struct RuleRect {
    geom::Rect rect;
    const std::string* swatch;
    double offset;
    double weight;
    float tint;
};

void add_rule(std::vector<RuleRect>& rects, const geom::Rect& r, const std::string& swatch, double offset,
              double weight, float tint) {
    if (!rects.empty()) {
        RuleRect& last = rects.back();
        if (last.offset == offset && last.weight == weight && last.tint == tint && *last.swatch == swatch &&
            std::abs(last.rect.y0 - r.y0) <= 1e-6 && std::abs(last.rect.x1 - r.x0) <= 0.5) {
            last.rect.x1 = r.x1;
            return;
        }
    }
    rects.push_back({r, &swatch, offset, weight, tint});
}

// Whether glyph `k` continues the run that `b` starts. Right-to-left glyphs of a horizontal
// line stay in one run whatever their height (a vowel mark stands above or below its letter),
// so that the run is said as one span: cut in two, its text would extract out of order.
bool joins(const PlacedGlyph& b, const PlacedGlyph& k, bool vertical) {
    const bool level = std::abs(k.y - b.y) <= 1e-6 || (!vertical && b.rtl && k.rtl);
    return k.drawn && k.glyph_id != 0 && (k.face == b.face || k.face->id == b.face->id) && k.style == b.style &&
           std::abs(k.scale_x - b.scale_x) <= 1e-9 && std::abs(k.scale_y - b.scale_y) <= 1e-9 && level &&
           !(vertical && (k.upright || k.tcy != 0));
}

writer::FillStyle fill_of(const writer::PdfColor& colour) {
    return writer::FillStyle{colour, 1.0f, writer::FillRule::NonZero};
}

writer::StrokeStyle stroke_of(const writer::PdfColor& colour, double width) {
    return writer::StrokeStyle{
        colour, static_cast<float>(width), 10.0f, writer::LineCap::Butt, writer::LineJoin::Miter, 1.0f, std::nullopt};
}

void set_paints(writer::Surface& surface, const std::optional<writer::PdfColor>& fill,
                const std::optional<writer::PdfColor>& stroke, double stroke_width) {
    if (fill) surface.set_fill(fill_of(*fill));
    else surface.clear_fill();
    if (stroke) surface.set_stroke(stroke_of(*stroke, stroke_width));
    else surface.clear_stroke();
}

// The characters of `bytes` (whole characters) in reverse order.
void append_backwards(std::string& out, std::string_view bytes) {
    std::size_t end = bytes.size();
    while (end > 0) {
        std::size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80) --start;
        out.append(bytes.substr(start, end - start));
        end = start;
    }
}

// How poppler groups a character when it reads a line back: right-to-left letters, what reads
// left to right (letters and digits), and the rest.
enum class Reading { RightToLeft, Strong, Neutral };

Reading reading_of(char32_t c) {
    switch (u_charDirection(static_cast<UChar32>(c))) {
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC: return Reading::RightToLeft;
        case U_LEFT_TO_RIGHT:
        case U_EUROPEAN_NUMBER:
        case U_ARABIC_NUMBER: return Reading::Strong;
        default: return Reading::Neutral;
    }
}

// Whether `c` is a combining mark (a vowel mark, an accent).
bool is_mark(char32_t c) {
    const auto category = hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
    return category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

// The actual text of a right-to-left run, for text extraction that spreads it over the run from
// left to right and then reads the line backwards, numbers and left-to-right words forwards
// (poppler): its text in visual order, with a right-to-left mark (U+200F) wherever such a reader
// would misplace what stands before it. Before a combining mark that begins the text or one of
// the pieces it is said in (at the offsets `cuts`, each piece read on its own): a word's last
// vowel mark, standing leftmost, would otherwise stay in front of the words. And before a number
// or a left-to-right word whose left neighbour is a space, which would otherwise be read with the
// number and put after it ("25 في" coming out as "في25 "). The mark shows nothing; `marked` gets
// the offsets of `text` before which one went.
std::string rtl_actual(std::string_view text, std::span<const std::size_t> cuts, std::vector<std::size_t>& marked) {
    if (text.empty()) return {};
    std::string out;
    out.reserve(text.size() + 12);
    std::optional<Reading> strong;  // the last strong character's kind
    Reading previous = Reading::RightToLeft;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const char32_t ch = json::utf8::next(text, i);
        const Reading kind = reading_of(ch);
        const bool cut = at == 0 || std::ranges::binary_search(cuts, at);
        const bool number_after_space =
            kind == Reading::Strong && previous == Reading::Neutral && strong != Reading::Strong;
        if ((cut && is_mark(ch)) || number_after_space) {
            out += "\u200F";
            marked.push_back(at);
        }
        out.append(text.substr(at, i - at));
        previous = kind;
        if (kind != Reading::Neutral) strong = kind;
    }
    return out;
}

// The actual text of a right-to-left run on a page that poppler reads left to right: it spreads
// the text over the run from left to right, keeps what does not read right to left as it stands
// and says each stretch of right-to-left letters backwards. So the text is the run's stored
// text with each such stretch (from a right-to-left letter to the last one before a
// left-to-right letter or a digit, its marks with it) said backwards behind a right-to-left
// mark, and a left-to-right mark where what follows the stretch begins with a space, which
// would otherwise be read with the letters before it. Both of poppler's orders then read the
// line as written.
std::string ltr_page_actual(std::string_view stored) {
    auto kind_at = [&](std::size_t at) { return reading_of(json::utf8::next(stored, at)); };
    std::string out;
    out.reserve(stored.size() + 16);
    for (std::size_t i = 0; i < stored.size();) {
        if (kind_at(i) != Reading::RightToLeft) {
            // What reads left to right up to the next right-to-left letter, as it stands.
            std::size_t end = i;
            while (end < stored.size() && kind_at(end) != Reading::RightToLeft) json::utf8::next(stored, end);
            out.append(stored.substr(i, end - i));
            i = end;
            continue;
        }
        std::size_t end = i;
        for (std::size_t k = i; k < stored.size();) {
            const std::size_t from = k;
            const char32_t c = json::utf8::next(stored, k);
            const Reading kind = reading_of(c);
            if (kind == Reading::Strong) break;
            const bool its_mark = from == end && u_charDirection(static_cast<UChar32>(c)) == U_DIR_NON_SPACING_MARK;
            if (kind == Reading::RightToLeft || its_mark) end = k;
        }
        out += "\u200F";
        append_backwards(out, stored.substr(i, end - i));
        i = end;
        if (i < stored.size() && kind_at(i) == Reading::Neutral) out += "\u200E";
    }
    return out;
}

// Whether `c` is drawn by no glyph of its own and may stand between the clusters of one run:
// a direction mark, a joiner, composition's mark characters.
bool unseen(char32_t c) {
    return (c >= 0xE000 && c <= 0xE1FF) || u_charType(static_cast<UChar32>(c)) == U_FORMAT_CHAR;
}

}  // namespace

std::string stored_text(std::span<const PlacedGlyph> glyphs, std::span<const std::string> texts,
                        std::size_t line_start, std::string_view text) {
    // Each piece's story offset, its order among the run's glyphs and its text: a cluster's
    // bytes, or the text a glyph of generated text was shaped from.
    struct Piece {
        std::size_t pos;
        std::size_t order;
        std::string_view bytes;
        std::string generated;
    };
    std::vector<Piece> pieces;
    pieces.reserve(glyphs.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const PlacedGlyph& g = glyphs[i];
        const std::size_t pos = line_start + g.offset;
        const bool own = g.byte_len > 0 && pos <= text.size() && g.byte_len <= text.size() - pos &&
                         on_boundary(text, pos) && on_boundary(text, pos + g.byte_len) &&
                         !holds_mark(text.substr(pos, g.byte_len));
        if (own) {
            pieces.push_back({pos, i, text.substr(pos, g.byte_len), {}});
        } else if (std::string said = compose::shape::source_text(g.source, texts); !said.empty()) {
            // Generated text stands at its anchor's offset, its glyphs in visual order: read
            // backwards when they run right to left.
            pieces.push_back({pos, g.rtl ? glyphs.size() - i : i, {}, std::move(said)});
        }
    }
    // In story order; at one offset a cluster before the generated text anchored there.
    std::ranges::sort(pieces, [](const Piece& a, const Piece& b) {
        return std::tuple(a.pos, !a.generated.empty(), a.order) < std::tuple(b.pos, !b.generated.empty(), b.order);
    });
    std::string out;
    out.reserve(4 * glyphs.size());
    auto append = [&](std::string_view bytes) { out += compose::vars::clean(bytes); };
    std::optional<std::size_t> end;  // where the last cluster said ends
    for (const Piece& p : pieces) {
        if (!p.generated.empty()) {
            out += p.generated;
            continue;
        }
        if (end && p.pos < *end) continue;  // within a cluster already said
        if (end && p.pos > *end) {
            // What lies between two clusters of the run is said when no glyph draws it.
            const std::string_view gap = text.substr(*end, p.pos - *end);
            bool invisible = true;
            for (std::size_t i = 0; i < gap.size() && invisible;) invisible = unseen(json::utf8::next(gap, i));
            if (invisible) append(gap);
        }
        append(p.bytes);
        end = p.pos + p.bytes.size();
    }
    return out;
}

GlyphChars reverse_map(std::span<const std::pair<char32_t, std::uint32_t>> chars) {
    GlyphChars map;
    map.reserve(chars.size());
    for (const auto& [ch, glyph] : chars) map.emplace(glyph, ch);  // the first (lowest) character wins
    return map;
}

RunText run_text(std::span<const PlacedGlyph> glyphs, std::size_t line_start, std::string_view text,
                 const GlyphChars& reverse, std::span<const std::string> texts) {
    RunText out;
    run_text(out, glyphs, line_start, text, reverse, texts);
    return out;
}

namespace {

// A run's text written through a pointer into its string, grown ahead of the writing: a call
// to append a byte or two for each glyph costs more than the bytes. The string's bytes and room
// are held here, not read from it again after every byte stored. `whole` gives the string at its
// written size to the rarer writers that append to it, `taken` takes what they added.
class TextOut {
public:
    TextOut(std::string& s, std::size_t room) : s_(s) {
        s_.clear();
        s_.resize(room);
        hold(0);
    }
    std::size_t size() const { return static_cast<std::size_t>(at_ - base_); }
    void add(std::string_view bytes) {
        if (bytes.size() > static_cast<std::size_t>(end_ - at_)) grow(bytes.size());
        if (bytes.size() <= 4) {  // a character: byte by byte, without a call
            for (const char c : bytes) *at_++ = c;
        } else {
            std::memcpy(at_, bytes.data(), bytes.size());
            at_ += bytes.size();
        }
    }
    // Room for `n` bytes more, at the pointer returned; `wrote` takes those written there.
    char* room(std::size_t n) {
        if (n > static_cast<std::size_t>(end_ - at_)) grow(n);
        return at_;
    }
    void wrote(std::size_t n) { at_ += n; }
    std::string& whole() {
        s_.resize(size());
        return s_;
    }
    void taken() { hold(s_.size()); }

private:
    // The string's bytes held, `written` of them written.
    void hold(std::size_t written) {
        base_ = s_.data();
        at_ = base_ + written;
        end_ = base_ + s_.size();
    }
    void grow(std::size_t more) {
        const std::size_t written = size();
        s_.resize(std::max(2 * s_.size(), written + more));
        hold(written);
    }
    std::string& s_;
    char* base_ = nullptr;
    char* at_ = nullptr;
    char* end_ = nullptr;
};

// Says a run's glyphs one after another into `into` (see `run_text`), handing each glyph's
// range of it to `put(i, range)` in order.
template <class Put>
void say_run(std::string& into, std::span<const PlacedGlyph> glyphs, std::size_t line_start, std::string_view text,
             const GlyphChars& reverse, std::span<const std::string> texts, Put&& put) {
    std::size_t bytes = 0;
    for (const auto& g : glyphs) bytes += g.byte_len;
    TextOut said_out(into, bytes + 8);  // a few more for characters from the reverse map
    // The rarer writers append to the string itself.
    const auto appended = [&](auto&& write) {
        write(said_out.whole());
        said_out.taken();
    };
    bool prev_mapped = false;                // the previous glyph got story text (first or further glyph)
    std::size_t cluster = 0;                 // then: the story offset of the last glyph that got its own bytes
    std::optional<std::size_t> prev_source;  // the story offset of the previous glyph of generated text
    std::pair<std::size_t, std::size_t> range{};  // the previous glyph's
    // A glyph of one ASCII character of its own, read left to right, as nearly every glyph is:
    // such glyphs are said in a loop of their own (below), as `range_of` would say them.
    const auto ascii = [&](const PlacedGlyph& g, std::size_t pos) {
        return g.byte_len == 1 && !g.rtl && pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80 &&
               on_boundary(text, pos + 1);
    };
    const auto range_of = [&](std::size_t i) -> std::pair<std::size_t, std::size_t> {
        const PlacedGlyph& g = glyphs[i];
        const std::size_t pos = line_start + g.offset;
        if (g.byte_len > 0 && pos <= text.size() && g.byte_len <= text.size() - pos && on_boundary(text, pos) &&
            on_boundary(text, pos + g.byte_len)) {
            const std::string_view bytes(text.data() + pos, g.byte_len);  // within `text`, as checked
            if (!holds_mark(bytes)) {
                const std::size_t start = said_out.size();
                // Right-to-left glyphs stand in visual order, and text extraction reads such a
                // line backwards to give it in logical order: a cluster of several characters
                // (a ligature, a letter with its vowel marks) is said backwards too, so that it
                // comes out as typed.
                if (g.rtl) appended([&](std::string& t) { append_backwards(t, bytes); });
                else said_out.add(bytes);
                prev_mapped = true;
                cluster = pos;
                prev_source.reset();
                return {start, said_out.size()};
            }
        }
        if (g.byte_len == 0 && prev_mapped && cluster == pos) return range;
        prev_mapped = false;
        // Generated text: the character or the cluster the glyph was shaped from, backwards for
        // a right-to-left glyph as the story's clusters are; a further glyph of its cluster
        // (left to right: it follows the first) says the same range.
        const bool generated = g.source != 0;
        if (const std::string said = generated ? compose::shape::source_text(g.source, texts) : std::string();
            !said.empty()) {
            const std::size_t start = said_out.size();
            if (g.rtl) appended([&](std::string& t) { append_backwards(t, said); });
            else said_out.add(said);
            prev_source = pos;
            return {start, said_out.size()};
        }
        if (!generated && g.byte_len == 0 && prev_source == pos) return range;
        prev_source = generated ? std::optional<std::size_t>(pos) : std::nullopt;
        const auto found = reverse.find(g.glyph_id);
        if (found == reverse.end() && i != 0) return range;
        const std::size_t start = said_out.size();
        appended([&](std::string& t) { json::utf8::append(t, found != reverse.end() ? found->second : U'\uFFFD'); });
        return {start, said_out.size()};
    };
    for (std::size_t i = 0; i < glyphs.size();) {
        const std::size_t start = said_out.size();
        char* const to = said_out.room(glyphs.size() - i);
        std::size_t k = 0;
        for (; i < glyphs.size(); ++i, ++k) {
            const std::size_t pos = line_start + glyphs[i].offset;
            if (!ascii(glyphs[i], pos)) break;
            to[k] = text[pos];
            cluster = pos;
            put(i, std::pair(start + k, start + k + 1));
        }
        said_out.wrote(k);
        if (k > 0) {
            prev_mapped = true;
            prev_source.reset();
            range = {start + k - 1, start + k};
        }
        if (i == glyphs.size()) break;
        range = range_of(i);
        put(i, range);
        ++i;
    }
    said_out.whole();
}

}  // namespace

void run_text(RunText& out, std::span<const PlacedGlyph> glyphs, std::size_t line_start, std::string_view text,
              const GlyphChars& reverse, std::span<const std::string> texts) {
    // Each glyph's range written in its place: what the ranges held before is overwritten.
    out.ranges.resize(glyphs.size());
    std::pair<std::size_t, std::size_t>* const ranges = out.ranges.data();
    say_run(out.text, glyphs, line_start, text, reverse, texts,
            [&](std::size_t i, std::pair<std::size_t, std::size_t> range) { ranges[i] = range; });
}

std::string_view Exporter::flat_text(const doc::Story& story) {
    auto [at, fresh] = flat_texts_.try_emplace(&story);
    if (fresh) at->second = std::make_shared<const std::string>(story.text.str());
    return *at->second;
}

void Exporter::frame_text(writer::Surface& surface, const compose::ComposedStory& composed,
                          const compose::FrameText& frame, std::string_view text) {
    // Underlay: decorations, then table cells and rules. In a tagged story a table's text is
    // its Table element's, cell by cell (a repeated head row is decoration); inside a cell or a
    // note it joins theirs.
    const doc::Story* tagged_story = nullptr;
    if (story)
        if (const auto found = document->stories.find(*story); found != document->stories.end())
            tagged_story = found->second.get();
    const bool cells_tagged = tagged_story || sink;
    const auto decos = [&] {
        for (const auto& d : frame.decos)
            if (const auto colour = swatch_color(d.color, d.tint))
                fill_rect(surface, {d.x0, d.y0, d.x1, d.y1}, *colour);
    };
    const auto fills = [&](const compose::TableFrag& frag) {
        for (const auto& cell : frag.cells) {
            if (!cell.fill) continue;
            if (const auto colour = swatch_color(*cell.fill, cell.fill_tint)) fill_rect(surface, cell.rect, *colour);
        }
    };
    const auto content = [&](const compose::PlacedCell& cell) {
        if (cell.graphic) {
            // Clipped to the content rectangle, its origin at the rectangle's top left; a
            // rectangle the writer refuses draws nothing rather than an unclipped graphic.
            const auto& r = cell.content;
            const auto clip = writer::Path::rect(static_cast<float>(r.x0), static_cast<float>(r.y0),
                                                 static_cast<float>(r.x1), static_cast<float>(r.y1));
            if (!clip) return;
            surface.push_clip(*clip, writer::FillRule::NonZero);
            surface.push_transform(geom::Affine::translate({r.x0, r.y0}));
            graphic(surface, *cell.graphic);
            surface.pop();
            surface.pop();
            return;
        }
        if (!cell.composed || cell.composed->frames.empty() || !cell.text) return;
        surface.push_transform(geom::Affine::translate({cell.origin.x, cell.origin.y}));
        frame_text(surface, *cell.composed, cell.composed->frames.front(), *cell.text);
        surface.pop();
    };
    const auto rules_of = [&](const compose::TableFrag& frag) {
        for (const auto& seg : frag.strokes) {
            const auto colour = swatch_color(seg.color, seg.tint);
            if (!colour) continue;
            auto dash = dash_of(seg.kind, seg.weight);
            const bool dotted = seg.kind.is<doc::StrokeType::Dotted>();
            writer::StrokeStyle style = stroke_of(*colour, seg.weight);
            style.cap = dotted ? writer::LineCap::Round : dash ? writer::LineCap::Butt : writer::LineCap::Square;
            style.dash = std::move(dash);
            writer::PathBuilder b;
            b.move_to({static_cast<float>(seg.x0), static_cast<float>(seg.y0)});
            b.line_to({static_cast<float>(seg.x1), static_cast<float>(seg.y1)});
            const auto path = b.finish();
            if (!path) continue;
            surface.clear_fill();
            surface.set_stroke(std::move(style));
            surface.draw_path(*path);
            surface.clear_stroke();
        }
    };
    if (!cells_tagged) {
        untagged(*this, surface, [&] {
            decos();
            for (const auto& frag : frame.tables) {
                fills(frag);
                for (const auto& cell : frag.cells) content(cell);
                rules_of(frag);
            }
        });
    } else {
        untagged(*this, surface, decos);
    }
    for (const auto& frag : frame.tables) {
        if (!cells_tagged) break;
        untagged(*this, surface, [&] { fills(frag); });
        std::size_t head_rows = 0;
        if (tagged_story)
            if (const auto t = tagged_story->tables.find(frag.table); t != tagged_story->tables.end() && t->second)
                head_rows = t->second->head_rows();
        for (const auto& cell : frag.cells) {
            if (cell.repeated) {
                untagged(*this, surface, [&] { content(cell); });
                continue;
            }
            if (!tagged_story) {
                // Inside a cell or a note: a picture is marked content of theirs, text goes on.
                if (cell.graphic) {
                    sink->push_back(surface.begin_span());
                    content(cell);
                    surface.end_marked();
                } else {
                    content(cell);
                }
                continue;
            }
            std::vector<writer::MarkedId> kids;
            std::optional<writer::StructElement> figure;
            if (cell.graphic) {
                figure = writer::StructElement{"Figure", std::nullopt, std::nullopt, {surface.begin_span()}};
                content(cell);
                surface.end_marked();
            } else {
                tagged_into(*this, kids, [&] { content(cell); });
                if (kids.empty()) continue;
            }
            auto [t, filed] =
                filed_element(*this, tables_filed, {*story, frag.table}, {*story, tagged_story->para_at(frag.mark)}, "Table");
            auto [row, fresh_row] = filed.rows.try_emplace(cell.row, t.children.size());
            if (fresh_row) t.children.push_back({"TR", std::nullopt, std::nullopt, {}});
            writer::StructElement& tr = t.children[row->second];
            auto [at, fresh_cell] = filed.cells.try_emplace({cell.row, cell.col}, tr.children.size());
            if (fresh_cell) tr.children.push_back({cell.row < head_rows ? "TH" : "TD", std::nullopt, std::nullopt, {}});
            writer::StructElement& td = tr.children[at->second];
            if (figure) {
                figure->position = td.kids.size();
                td.children.push_back(std::move(*figure));
            }
            td.kids.insert(td.kids.end(), kids.begin(), kids.end());
        }
        untagged(*this, surface, [&] { rules_of(frag); });
    }

    // The lines in runs, and their underlines and strike-throughs.
    const std::span<const RunStyle> styles = composed.styles;
    std::vector<RuleRect> rules;
    std::vector<PlacedGlyph> whole;
    for (const auto& line : frame.lines) {
        const std::span<const PlacedGlyph> glyphs = line.glyphs.expand(whole);
        const std::size_t n = glyphs.size();
        // The underlines and strike-throughs of glyphs [b, e), which share a style: met in the
        // glyphs' order, each glyph once, so that neighbouring rules join as they are made.
        const auto rules_of = [&](std::size_t b, std::size_t e) {
            const PlacedGlyph& first = glyphs[b];
            if (first.style >= styles.size()) return;
            const RunStyle& st = styles[first.style];
            if (!st.underline && !st.strikethrough) return;
            for (const PlacedGlyph& g : glyphs.subspan(b, e - b)) {
                const double x0 = g.x, x1 = g.x + g.advance;
                if (st.underline) {
                    const double y0 = line.baseline + st.underline_offset;
                    add_rule(rules, {x0, y0, x1, y0 + st.underline_weight}, st.underline_color, st.underline_offset,
                             st.underline_weight, st.underline_tint);
                }
                if (st.strikethrough) {
                    const double y0 = line.baseline + st.strike_offset;
                    add_rule(rules, {x0, y0, x1, y0 + st.strike_weight}, st.strike_color, st.strike_offset,
                             st.strike_weight, st.strike_tint);
                }
            }
        };
        for (std::size_t b = 0; b < n;) {
            const PlacedGlyph& g = glyphs[b];
            if (!g.drawn || !(g.scale_x > 0) || !(g.scale_y > 0)) {
                if (g.drawn) rules_of(b, b + 1);
                ++b;
                continue;
            }
            if (frame.vertical) {
                if (const auto xf = line.vertical_xf(g)) {
                    surface.push_transform(*xf);
                    tagged_run(surface, styles, glyphs.subspan(b, 1), line.glyphs.texts(), line.baseline,
                               frame.lines.first_byte(line), text);
                    surface.pop();
                    rules_of(b, b + 1);
                    ++b;
                    continue;
                }
            }
            // The glyphs that share the placement of one that joins differ from it only in
            // their glyph ids: only those are compared.
            std::size_t e = b + 1;
            if (g.glyph_id != 0) {
                for (std::size_t alike = line.glyphs.alike_until(b);;) {
                    while (e < alike && glyphs[e].glyph_id != 0) ++e;
                    if (e < alike || e == n || !joins(g, glyphs[e], frame.vertical)) break;
                    alike = line.glyphs.alike_until(e++);
                }
            }
            tagged_run(surface, styles, glyphs.subspan(b, e - b), line.glyphs.texts(), line.baseline,
                       frame.lines.first_byte(line), text);
            rules_of(b, e);
            b = e;
        }
    }

    // Overlay: the rules, then the notes placed in the frame. In a tagged story a note's text is
    // a Note element in the paragraph of its reference.
    const auto underlines = [&] {
        for (const auto& r : rules)
            if (const auto colour = swatch_color(*r.swatch, r.tint)) fill_rect(surface, r.rect, *colour);
    };
    const auto draw_note = [&](const compose::PlacedNote& note) {
        if (!note.composed || note.composed->frames.empty() || !note.text) return;
        surface.push_transform(geom::Affine::translate({note.origin.x, note.origin.y}));
        frame_text(surface, *note.composed, note.composed->frames.front(), *note.text);
        surface.pop();
    };
    if (!cells_tagged) {
        untagged(*this, surface, [&] {
            underlines();
            for (const auto& note : frame.notes) draw_note(note);
        });
        return;
    }
    untagged(*this, surface, underlines);
    for (const auto& note : frame.notes) {
        if (sink) {
            draw_note(note);
            continue;
        }
        const auto anchor = tagged_story->note_anchor(note.id);
        if (!anchor) {
            untagged(*this, surface, [&] { draw_note(note); });
            continue;
        }
        std::vector<writer::MarkedId> kids;
        tagged_into(*this, kids, [&] { draw_note(note); });
        if (kids.empty()) continue;
        writer::StructElement& e =
            filed_element(*this, notes_filed, {*story, note.id}, {*story, tagged_story->para_at(*anchor)}, "Note").first;
        e.kids.insert(e.kids.end(), kids.begin(), kids.end());
    }
}

void Exporter::tagged_run(writer::Surface& surface, std::span<const RunStyle> styles,
                          std::span<const PlacedGlyph> glyphs, std::span<const std::string> texts, double baseline,
                          std::size_t line_start, std::string_view text) {
    if (sink) {
        sink->push_back(surface.begin_span());
        run(surface, styles, glyphs, texts, baseline, line_start, text);
        surface.end_marked();
        return;
    }
    if (!story) return run(surface, styles, glyphs, texts, baseline, line_start, text);
    std::size_t para = 0;
    const auto found = document->stories.find(*story);
    if (found != document->stories.end() && found->second)
        para = found->second->para_at(line_start + glyphs.front().offset);
    const writer::MarkedId id = surface.begin_span();
    run(surface, styles, glyphs, texts, baseline, line_start, text);
    surface.end_marked();
    paragraph_tags[{*story, para}].push_back(id);
    // What the story's marks of generated text were drawn as (a line-end hyphen or ruby stands at
    // a character of the story's own, not at a mark).
    bool rtl = false;
    for (const PlacedGlyph& g : glyphs) {
        rtl |= g.rtl;
        if (g.source == 0) continue;
        const std::size_t pos = line_start + g.offset;
        if (pos < text.size() && holds_mark(text.substr(pos, 3)))
            generated_texts[{*story, pos}] += compose::shape::source_text(g.source, texts);
    }
    if (rtl) rtl_paragraphs.insert({*story, para});
}

void Exporter::run(writer::Surface& surface, std::span<const RunStyle> styles, std::span<const PlacedGlyph> glyphs,
                   std::span<const std::string> texts, double baseline, std::size_t line_start, std::string_view text) {
    if (glyphs.empty()) return;
    const PlacedGlyph& first = glyphs.front();
    if (first.style >= styles.size()) return;  // composition never hands such a glyph over
    const RunStyle& st = styles[first.style];
    const auto fill = swatch_color(st.fill, st.fill_tint);
    const auto stroke =
        st.stroke == "[None]" || !(st.stroke_weight > 0) ? std::nullopt : swatch_color(st.stroke, st.stroke_tint);
    if (!fill && !stroke) return;

    const fonts::FontFace& face = *first.face;
    const double size = first.scale_y * face.units_per_em;
    const double h = first.scale_x / first.scale_y;
    const double skew = st.skew == 0 ? 0.0 : -std::tan(st.skew * std::numbers::pi / 180.0);
    const geom::Affine xf(h, 0, skew, 1, first.x, baseline + first.y);
    if (first.glyph_id == 0) return outline_run(surface, glyphs, xf, fill, stroke, size, st.stroke_weight);
    // The font by reference: a run asks for it again and again.
    const auto known = fonts.find(face.id);
    const std::optional<writer::Font>& font = known != fonts.end() ? known->second : (this->font(face), fonts.at(face.id));
    if (!font) {
        warn(warning("font `{} {}` could not be embedded; its text was drawn as outlines", face.family, face.style));
        return outline_run(surface, glyphs, xf, fill, stroke, size, st.stroke_weight);
    }

    auto& reverse = glyph_chars[face.id];
    if (!reverse) {
        const auto chars = face.chars();
        reverse = std::make_shared<const GlyphChars>(reverse_map(chars));
    }
    // Scratch kept from run to run: a run's glyphs are drawn before the next run is read. Each
    // glyph's record is made as its text is said.
    std::string& said = run_scratch.text;
    std::vector<writer::GlyphRecord>& records = run_scratch.records;
    records.resize(glyphs.size());
    writer::GlyphRecord* const record = records.data();
    const double em = h * size;
    // Dividing a zero by a positive size leaves it as it is, sign and all: a glyph on the run's
    // height, as nearly every glyph is, is spared two divisions.
    const bool sized = em > 0 && size > 0;
    bool rtl = false;
    const auto make_record = [&](std::size_t i, std::pair<std::size_t, std::size_t> range) {
        const PlacedGlyph& g = glyphs[i];
        rtl |= g.rtl;
        const double advance = i + 1 < glyphs.size() ? glyphs[i + 1].x - g.x : g.advance;
        // A glyph off the run's height (a mark of a right-to-left run) rises by the difference, up
        // positive in ems of the font's size, and is moved back by what the skew adds for it, so
        // that it stands where it was composed.
        const double dy = g.y - first.y;
        const bool level = dy == 0 && sized;
        record[i] = {g.glyph_id,
                     range.first,
                     range.second,
                     static_cast<float>(advance / em),
                     static_cast<float>(level ? -skew * dy : -skew * dy / em),
                     static_cast<float>(level ? -dy : -dy / size),
                     0};
    };
    say_run(said, glyphs, line_start, text, *reverse, texts, make_record);
    surface.push_transform(xf);
    set_paints(surface, fill, stroke, st.stroke_weight);
    if (!rtl) {
        surface.draw_glyphs({0, 0}, records, *font, said, static_cast<float>(size));
    } else {
        // A right-to-left run says its text as the story stores it, which replaces its glyphs
        // for readers that take the outermost actual text. Poppler takes the innermost, which
        // is said in the order it reads back into the order typed.
        const std::string stored = stored_text(glyphs, texts, line_start, text);
        surface.begin_actual_text(stored);
        if (reads_left_to_right()) {
            // One span, one word to poppler.
            surface.draw_glyphs({0, 0}, records, *font, said, static_cast<float>(size), ltr_page_actual(stored));
        } else {
            // On a page read right to left poppler orders a line's words by where they stand,
            // and its raw order follows the drawing: each stretch of one direction is a span of
            // its own, in the order they are read, holding its part of the text in the order its
            // glyphs stand.
            struct Stretch {
                std::size_t from, to, pos;  // glyphs [from, to), the first story offset
            };
            std::vector<Stretch> stretches;
            std::vector<std::size_t> cuts;  // where each stretch's text begins
            for (std::size_t i = 0; i < glyphs.size(); ++i) {
                const std::size_t pos = line_start + glyphs[i].offset;
                if (i == 0 || glyphs[i].rtl != glyphs[i - 1].rtl) {
                    stretches.push_back({i, i + 1, pos});
                    cuts.push_back(records[i].start);
                } else {
                    stretches.back() = {stretches.back().from, i + 1, std::min(stretches.back().pos, pos)};
                }
            }
            std::vector<std::size_t> marked;
            const std::string actual = rtl_actual(said, cuts, marked);
            // Where offset `at` of the run's text lands in `actual`, past the marks put before it.
            constexpr std::size_t mark_bytes = std::string_view("\u200F").size();
            auto out_at = [&](std::size_t at) {
                return at + mark_bytes * static_cast<std::size_t>(std::ranges::lower_bound(marked, at) - marked.begin());
            };
            std::ranges::stable_sort(stretches, {}, &Stretch::pos);
            for (const Stretch& s : stretches) {
                const std::size_t a = out_at(records[s.from].start);
                const std::size_t b = s.to < glyphs.size() ? out_at(records[s.to].start) : actual.size();
                const float x = static_cast<float>((glyphs[s.from].x - first.x) / h);
                surface.draw_glyphs({x, 0}, std::span(records).subspan(s.from, s.to - s.from), *font, said,
                                    static_cast<float>(size), std::string_view(actual).substr(a, b - a));
            }
        }
        surface.end_marked();
    }
    surface.clear_fill();
    surface.clear_stroke();
    surface.pop();
}

void Exporter::outline_run(writer::Surface& surface, std::span<const PlacedGlyph> glyphs, const geom::Affine& transform,
                           const std::optional<writer::PdfColor>& fill, const std::optional<writer::PdfColor>& stroke,
                           double font_size, double stroke_width) {
    if (glyphs.empty()) return;
    const PlacedGlyph& first = glyphs.front();
    const double s = font_size / first.face->units_per_em;
    const double h = first.scale_x / first.scale_y;
    writer::PathBuilder b;
    auto& db = fonts::FontDb::global();
    for (const auto& g : glyphs) {
        const auto outline = db.outline(*g.face, g.glyph_id);
        if (!outline) continue;
        const double dy = g.y - first.y, dx = (g.x - first.x - transform.as_coeffs()[2] * dy) / h;
        auto pt = [&](const fonts::Point& p) {
            return writer::PointF{static_cast<float>(p.x * s + dx), static_cast<float>(p.y * s + dy)};
        };
        for (const auto& el : outline->elements) {
            switch (el.kind) {
                case fonts::PathEl::Kind::MoveTo: b.move_to(pt(el.pts[0])); break;
                case fonts::PathEl::Kind::LineTo: b.line_to(pt(el.pts[0])); break;
                case fonts::PathEl::Kind::QuadTo: b.quad_to(pt(el.pts[0]), pt(el.pts[1])); break;
                case fonts::PathEl::Kind::CurveTo: b.cubic_to(pt(el.pts[0]), pt(el.pts[1]), pt(el.pts[2])); break;
                case fonts::PathEl::Kind::ClosePath: b.close(); break;
            }
        }
    }
    const auto path = b.finish();
    if (!path) return;
    surface.push_transform(transform);
    set_paints(surface, fill, stroke, stroke_width);
    surface.draw_path(*path);
    surface.clear_fill();
    surface.clear_stroke();
    surface.pop();
}

std::optional<writer::Font> Exporter::font(const fonts::FontFace& face) {
    if (const auto found = fonts.find(face.id); found != fonts.end()) return found->second;
    std::optional<writer::Font> made;
    if (!face.restricted_licence()) {
        writer::FontProgram program{face.data.bytes(), nullptr, face.index, {}};
        for (const auto& v : face.variations) program.variations.emplace_back(v.tag.u32(), v.value);
        if (auto f = pdf.fonts().make(std::move(program))) made = *f;
    }
    fonts.emplace(face.id, made);
    return made;
}

void Exporter::plain_text(writer::Surface& surface, std::string_view text, const writer::PdfColor& colour, double x,
                          double y, double size) {
    const auto face = fonts::FontDb::global().scoped(0).face("Source Sans 3", "Regular");
    const auto font = this->font(*face);
    if (!font) return;
    const auto shaped = fonts::shape_with_context(*face, text);
    if (shaped.empty()) return;
    const double upem = face->units_per_em;
    std::vector<writer::GlyphRecord> records(shaped.size());
    for (std::size_t i = 0; i < shaped.size(); ++i) {
        const auto& g = shaped[i];
        std::size_t end = text.size();
        for (std::size_t k = i + 1; k < shaped.size(); ++k) {
            if (shaped[k].cluster == g.cluster) continue;
            if (shaped[k].cluster > g.cluster) end = shaped[k].cluster;
            break;
        }
        records[i] = {g.glyph_id,
                      std::min(g.cluster, text.size()),
                      end,
                      static_cast<float>(g.x_advance / upem),
                      static_cast<float>(g.x_offset / upem),
                      static_cast<float>(g.y_offset / upem),
                      0};
    }
    surface.clear_stroke();
    surface.set_fill(fill_of(colour));
    surface.draw_glyphs({static_cast<float>(x), static_cast<float>(y)}, records, *font, text, static_cast<float>(size));
    surface.clear_fill();
}

}  // namespace brivane::pdf
