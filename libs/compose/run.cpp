// Run shaping: faces per character, digit substitution, special characters, aki, tsume and jidori
// (declared in shape.h).

#include "compose/shape.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "compose/glyph_bounds.h"
#include "compose/lang_cache.h"
#include "doc/attrs/char_attrs.h"
#include "doc/attrs/lang.h"
#include "doc/cjk.h"
#include "json/utf8.h"

namespace brivane::compose::shape {

namespace {

// Script context for digits: after a strong left-to-right or Hebrew letter, after an Arabic
// letter, or before any strong letter.
enum class Context { Strong, Arabic, None };

bool is_control_range(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Tab, the line separator and two private-use ranges that serve as marks in the text: shape_run
// handles each alone, as its replacement text or as a control glyph.
bool is_special(char32_t c) {
    return c == U'\t' || c == 0x2028 || (c >= 0xE000 && c <= 0xE010) || (c >= 0xE100 && c <= 0xE1FF);
}

// u_charDirection, its answers for the ASCII characters asked once: a run asks for each of its
// characters, and most are ASCII.
UCharDirection direction_of(char32_t c) {
    static const auto ascii = [] {
        std::array<UCharDirection, 0x80> out{};
        for (char32_t a = 0; a < 0x80; ++a) out[a] = u_charDirection(UChar32(a));
        return out;
    }();
    return c < 0x80 ? ascii[c] : u_charDirection(UChar32(c));
}

bool on_boundary(std::string_view text, std::size_t at) {
    return at <= text.size() && json::utf8::char_start(text, at) == at;
}

// Scans back from the run's start to the nearest strong letter, passing over digits, spaces and
// punctuation, and gives up at a line break. A run "12" that follows an Arabic letter and a space
// so starts in the Arabic context although it holds no letter itself.
Context initial_context(std::string_view text, std::size_t start) {
    for (std::size_t i = start; i > 0;) {
        i = json::utf8::char_start(text, i - 1);
        std::size_t j = i;
        char32_t c = json::utf8::next_or_replacement(text, j);
        if (c == U'\n' || c == U'\r') break;
        auto dir = u_charDirection(UChar32(c));
        if (dir == U_RIGHT_TO_LEFT_ARABIC) return Context::Arabic;
        if (dir == U_LEFT_TO_RIGHT || dir == U_RIGHT_TO_LEFT) return Context::Strong;
    }
    return Context::None;
}

// The text a special character stands for, or none for a control glyph.
std::optional<std::string_view> special_text(char32_t c, std::size_t at, const SubstCtx& subst) {
    // A text that is missing or empty counts as absent.
    auto given = [](const std::optional<std::string>& t) -> std::optional<std::string_view> {
        if (!t || t->empty()) return std::nullopt;
        return std::string_view(*t);
    };
    // Keyed by the mark's byte offset, so two marks with the same code can stand for different
    // texts.
    auto at_offset = [&](const std::map<std::size_t, std::string>& m) -> std::optional<std::string_view> {
        auto it = m.find(at);
        if (it == m.end() || it->second.empty()) return std::nullopt;
        return std::string_view(it->second);
    };
    switch (c) {
        case 0xE000:
        case 0xE007:
        case 0xE008: return given(subst.page_number).value_or("#");
        case 0xE001: return given(subst.section).value_or("Section");
        case 0xE00A:
        case 0xE00F: return at_offset(subst.note_numbers).value_or("#");
        case 0xE00C: return at_offset(subst.xref_texts);
        default: break;
    }
    if (c >= 0xE100 && c <= 0xE1FF && subst.variables) {
        // U+E100 is variable 0, so U+E105 takes entry 5. An index past the list or an empty entry
        // leaves a control glyph.
        std::size_t i = c - 0xE100;
        if (i < subst.variables->size() && !(*subst.variables)[i].empty()) return (*subst.variables)[i];
    }
    return std::nullopt;
}

// An inline object stands on the baseline shifted by its offset and takes its width in the line;
// the other kind adds only height above the text. Height 30 with offset -5 asks for an ascent of
// at least 25 and a descent of at least 5. Custom objects leave the glyph as it is.
void size_object(Glyph& g, const ObjectSpec& o, const doc::CharProps& props) {
    if (o.custom) return;
    if (o.inline_) {
        g.advance = o.width;
        g.look = g.look.with([&](GlyphLook& l) {
            l.ascent = std::max(l.ascent, o.height + o.inline_offset);
            l.descent = std::max(l.descent, -o.inline_offset);
            // Leading given in points stays fixed; other kinds grow to hold the object.
            if (props.leading.kind != doc::Leading::Kind::Points) l.leading = std::max(l.leading, l.ascent + l.descent);
        });
    } else {
        g.look = g.look.with([&](GlyphLook& l) {
            l.ascent += o.height + o.space;
            l.leading = std::max(l.leading, l.descent + l.ascent);
        });
    }
}

// Aki widens each printable glyph; tsume takes back a share of its side bearings.
void aki_and_tsume(std::span<Glyph> glyphs, const doc::CharProps& props) {
    double em = props.size * props.hScale;
    double lead = std::clamp(props.leadingAki.value_or(0), 0.0, 100.0) * em;
    double total = lead + std::clamp(props.trailingAki.value_or(0), 0.0, 100.0) * em;
    double t = std::clamp(props.tsume, 0.0, 1.0);
    if (lead == 0 && total == 0 && t == 0) return;
    for (Glyph& g : glyphs) {
        // Glyphs without width, such as marks stacked on a base, and controls such as tabs take no
        // aki.
        if (!(g.advance > 0) || is_control_range(g.ch)) continue;
        double left = 0, right = 0;
        if (props.tsume > 0 && !json::utf8::is_white_space(g.ch)) {
            // The bearings are the blank space either side of the ink; glyphs without an outline
            // keep 0. Together they never exceed the advance, so full tsume cannot make it
            // negative.
            if (auto box = outline_box(*fonts::FontDb::global().outline(*g.face, g.glyph_id))) {
                left = std::min(g.advance, std::max(0.0, box->x0 * g.scale_x + g.offset_along));
                right = std::min(g.advance - left, std::max(0.0, g.advance - g.offset_along - box->x1 * g.scale_x));
            }
        }
        // Without aki, an advance of 10, ink from 2 to 7 and tsume 0.5 give bearings 2 and 3: the
        // glyph moves back 1 and its advance becomes 7.5.
        g.offset_along += lead - t * left;
        g.advance += total - t * (left + right);
    }
}

// Jidori fits the run to a whole number of ems, spread between its clusters; no break inside.
void jidori(std::span<Glyph> glyphs, const doc::CharProps& props) {
    if (props.jidori == 0 || glyphs.empty()) return;
    if (std::any_of(glyphs.begin(), glyphs.end(), [](const Glyph& g) { return is_control_range(g.ch); })) return;
    double em = props.size * props.hScale;
    double sum = 0;
    for (const Glyph& g : glyphs) sum += g.advance;
    // Negative when the run is wider than asked, which draws the clusters together.
    double extra = em * std::min<std::uint32_t>(props.jidori, 10'000) - sum;
    std::vector<std::size_t> starts;
    // A glyph with bytes begins a cluster; those after it with none belong to it.
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        if (glyphs[i].byte_len > 0) starts.push_back(i);
    if (starts.size() == 1) {
        glyphs[starts[0]].advance += extra;
        glyphs[starts[0]].offset_along += extra / 2;
    } else if (starts.size() > 1) {
        // Three clusters of 8 fitted to 3 ems of 10 have 6 to spare, so 3 after the first and 3
        // after the second. The share goes to the last glyph of a cluster, keeping marks with
        // their base.
        double share = extra / double(starts.size() - 1);
        for (std::size_t k = 1; k < starts.size(); ++k)
            if (starts[k] > 0) glyphs[starts[k] - 1].advance += share;
    }
    // The last glyph keeps its class, so the run is not tied to what follows.
    if (glyphs.size() > 1)
        for (std::size_t i = 0; i + 1 < glyphs.size(); ++i) glyphs[i].break_class = BREAK_NEVER;
}

}  // namespace

Glyph control_glyph(const std::shared_ptr<fonts::FontFace>& face_ptr, const doc::CharProps& props,
                    const ShapeMetrics& metrics, std::uint32_t style, std::size_t byte_pos, char32_t ch) {
    SegmentSizes sizes = segment_sizes(props, metrics);
    double scale = sizes.size / face_ptr->units_per_em;
    const fonts::FontFace& face = *face_ptr;
    Glyph g{.face = fonts::FaceRef::of(face_ptr)};
    g.has_tcy = props.tateChuYoko;
    g.scale_x = scale * props.hScale;
    g.glyph_id = face.glyph_for(U' ');
    g.look = LookRef::of(segment_look(props, sizes, face, g.scale_x, scale * props.vScale));
    g.ch = g.text_ch = ch;
    g.byte_pos = byte_pos;
    std::string bytes;
    // Encoding the character again gives its length in the text: 1 for a tab, 3 for U+E00E.
    json::utf8::append(bytes, ch);
    g.byte_len = bytes.size();
    g.style = style;
    return g;
}

// Without a part the properties come back unchanged. Otherwise apply_entry does the work and asks
// the callback for the ascent and descent of a face it names.
doc::CharProps composite_props(const fonts::ScopedFonts& fonts, const doc::CharProps& props,
                               const doc::CompositeFontEntry* part) {
    doc::CharProps out = props;
    if (!part) return out;
    doc::apply_entry(*part, out, [&](std::string_view family, std::string_view style) {
        auto face = fonts.face(family, style);
        return doc::FaceExtent{face->ascent, face->descent};
    });
    return out;
}

fonts::GlyphId hyphen_glyph(const fonts::FontFace& face) {
    const fonts::GlyphId id = face.glyph_for(U'-');
    // Glyph 0 means missing; it is still the answer when the face has neither hyphen.
    return id != 0 ? id : face.glyph_for(U'\u2010');
}

// The copy keeps the face, scale, look and style of the last glyph, so the hyphen matches the text
// it ends. It stands after that glyph's bytes and covers none: a glyph at 10 with 3 bytes gives
// position 13, length 0.
std::pair<Glyph, double> hyphen_after(const Glyph& last) {
    const fonts::FontFace& face = *last.face;
    const fonts::GlyphId id = hyphen_glyph(face);
    Glyph g = last;
    g.glyph_id = id;
    g.advance = face.advance(id) * last.scale_x;
    g.offset_along = g.offset_across = 0;
    g.byte_pos = last.byte_pos + last.byte_len;
    g.byte_len = 0;
    g.ch = U'-';
    // When both are missing, both ids are 0 and the source is "-".
    g.source = id == face.glyph_for(U'-') ? U'-' : U'\u2010';
    return {g, g.advance};
}

// Keeps one open segment, from `seg_start` to `p` in the face `current`, and shapes it when a
// mapped digit, a special character or a change of face ends it. Glyphs are appended in text
// order, and offsets off a boundary throw before any is added.
void shape_run(const fonts::ScopedFonts& fonts, std::string_view text, std::size_t start, std::size_t end,
               const doc::CharProps& props, const ShapeMetrics& metrics, std::uint32_t style, const SubstCtx& subst,
               std::vector<Glyph>& glyphs, std::vector<std::string>* texts) {
    if (start > end || !on_boundary(text, start) || !on_boundary(text, end))
        throw BoundaryError(fmt::format("run {}..{} is off the character boundaries of the text", start, end));
    std::shared_ptr<fonts::FontFace> run_face = fonts.face(props.fontFamily, props.fontStyle);
    std::optional<std::string_view> lang = language_tag_cached(props.language);
    const bool fallback = metrics.fallback;
    const std::size_t first_new = glyphs.size();
    // A zero that maps to itself tells that the language has no digits of its own; `Hindi` then
    // serves after Arabic letters.
    const bool native_digits = doc::digits_map(doc::Digits::Native, U'0', props.language) != U'0';
    const doc::Digits arabic_default = native_digits ? doc::Digits::Native : doc::Digits::Hindi;

    std::shared_ptr<fonts::FontFace> current = run_face;
    std::size_t seg_start = start;
    Context context = initial_context(text, start);
    auto segment = [&](std::size_t from, std::size_t to, std::optional<std::string_view> replacement,
                       const std::shared_ptr<fonts::FontFace>& face) {
        shape_segment(text, from, to, replacement, props, face, metrics, style, glyphs, subst.vertical, WORD_CACHE, texts);
    };
    auto close = [&](std::size_t p) {
        if (seg_start < p) segment(seg_start, p, std::nullopt, current);
    };
    // Whether the run's face covers an ASCII character, asked of the face once per character.
    std::array<std::uint8_t, 0x80> ascii_covered{};  // 0: not asked yet, 1: no, 2: yes
    const auto run_face_covers = [&](char32_t c) {
        if (c >= 0x80) return run_face->covers(c);
        if (ascii_covered[c] == 0) ascii_covered[c] = run_face->covers(c) ? 2 : 1;
        return ascii_covered[c] == 2;
    };
    auto face_with = [&](char32_t c) {
        // With fallback off, or no other face found, the run's face is used even though it lacks
        // the character.
        if (!fallback) return run_face;
        auto other = fonts.fallback_for(c, run_face->id, lang);
        return other ? other : run_face;
    };

    for (std::size_t p = start; p < end;) {
        std::size_t next = p + 1;
        char32_t c = static_cast<unsigned char>(text[p]);
        if (c >= 0x80) {
            next = p;
            c = json::utf8::next_or_replacement(text, next);
        }
        const UCharDirection dir = direction_of(c);
        // An explicit digit setting wins over the context. Digits are not strong, so in the
        // default setting they follow the last letter: `Arabic` after a Latin one,
        // `arabic_default` after an Arabic one, `Native` before any letter.
        doc::Digits mode = props.digits;
        if (dir == U_RIGHT_TO_LEFT_ARABIC) {
            context = Context::Arabic;
            if (mode == doc::Digits::Default) mode = arabic_default;
        } else if (dir == U_LEFT_TO_RIGHT || dir == U_RIGHT_TO_LEFT) {
            context = Context::Strong;
            if (mode == doc::Digits::Default) mode = doc::Digits::Arabic;
        } else if (mode == doc::Digits::Default) {
            mode = context == Context::Strong ? doc::Digits::Arabic
                   : context == Context::None ? doc::Digits::Native
                                              : arabic_default;
        }
        // Only digits are mapped: the call is skipped for every other character.
        const bool is_digit = (c >= U'0' && c <= U'9') || (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9);
        char32_t m = is_digit ? doc::digits_map(mode, c, props.language) : c;
        if (m != c) {
            close(p);
            std::string digit;
            json::utf8::append(digit, m);
            // Shaped alone, because its text differs from the story's; the glyph still covers the
            // bytes from `p` to `next`.
            segment(p, next, digit, run_face->covers(m) || !fallback ? run_face : face_with(m));
            seg_start = next;
        } else if (is_special(c)) {
            close(p);
            if (auto replacement = special_text(c, p, subst)) {
                segment(p, next, *replacement, run_face);
            } else {
                Glyph g = control_glyph(run_face, props, metrics, style, p, c);
                if (c == 0xE00E)
                    if (auto it = subst.objects.find(p); it != subst.objects.end()) size_object(g, it->second, props);
                glyphs.push_back(g);
            }
            seg_start = next;
        } else if (c == 0x200C || c == 0x200D || dir == U_DIR_NON_SPACING_MARK) {
            // stays with the face before it
        } else {
            // The face is only looked at here; a new segment takes its own reference.
            const bool own = c <= 0x20 || (c >= 0x7F && (c <= 0x9F || c == 0xAD || json::utf8::is_white_space(c))) ||
                             run_face_covers(c);
            // Spaces and controls count as the run's own, so a space after a fallback word returns
            // to the run's face: if that face lacks only あ, "aあ b" gives the segments "a", "あ" and
            // " b".
            if (!own || run_face->id != current->id) {
                std::shared_ptr<fonts::FontFace> face = own ? run_face : face_with(c);
                if (face->id != current->id) {
                    close(p);
                    current = std::move(face);
                    seg_start = p;
                }
            }
        }
        p = next;
    }
    close(end);

    // Taken after the last append, which may have moved the vector's storage, and over this run's
    // glyphs only. Jidori comes second because it measures the advances that aki and tsume leave.
    std::span<Glyph> fresh(glyphs.data() + first_new, glyphs.size() - first_new);
    aki_and_tsume(fresh, props);
    jidori(fresh, props);
}

}  // namespace brivane::compose::shape
