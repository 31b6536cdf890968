/*
 * Lays out styled text into galleys: rows of positioned glyphs measured in points. A TextJob
 * passes through TextContext::layout(), which reuses a cached galley or calls layout_now(); there
 * Builder::shape() picks a font for each character and runs HarfBuzz, rows are filled and wrapped
 * in 1/64 pixel, and the result is converted to points. HbFonts owns the HarfBuzz objects and is
 * rebuilt when the font definitions change. A generation number, raised when fonts or pixel
 * density change, marks older galleys as out of date. begin_frame() has to run once per frame,
 * since it installs pending fonts and drops galleys that were not requested during the last one.
 */
#include "ui/kit/text.h"

#include <hb.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "json/utf8.h"
#include "ui/kit/text_atlas.h"

extern "C" {
// Symbols at the two ends of font data linked into the program. The spans made from them stay
// valid as long as the process runs.
extern const std::uint8_t brivane_dejavu_sans_begin[];
extern const std::uint8_t brivane_dejavu_sans_end[];
extern const std::uint8_t brivane_dejavu_sans_mono_begin[];
extern const std::uint8_t brivane_dejavu_sans_mono_end[];
}

namespace brivane::ui::kit {

namespace utf8 = json::utf8;

std::span<const std::uint8_t> dejavu_sans() { return {brivane_dejavu_sans_begin, brivane_dejavu_sans_end}; }
std::span<const std::uint8_t> dejavu_sans_mono() {
    return {brivane_dejavu_sans_mono_begin, brivane_dejavu_sans_mono_end};
}

FontDefinitions FontDefinitions::defaults() {
    FontDefinitions d;
    d.font_data.emplace("dejavu-sans", dejavu_sans());
    d.font_data.emplace("dejavu-sans-mono", dejavu_sans_mono());
    d.families.emplace(std::string(PROPORTIONAL), std::vector<std::string>{"dejavu-sans"});
    // The second name is a fallback: characters the monospace font lacks are looked up in the
    // proportional one.
    d.families.emplace(std::string(MONOSPACE), std::vector<std::string>{"dejavu-sans-mono", "dejavu-sans"});
    return d;
}

// Font data is compared by address and length, not by content, which is cheap, but the same bytes
// loaded at another address count as a different font. The sizes are compared first, so walking
// both maps in step cannot run past the end of this one.
bool FontDefinitions::operator==(const FontDefinitions& o) const {
    if (families != o.families || font_data.size() != o.font_data.size()) return false;
    auto a = font_data.begin();
    for (auto b = o.font_data.begin(); b != o.font_data.end(); ++a, ++b)
        if (a->first != b->first || a->second.data() != b->second.data() || a->second.size() != b->second.size())
            return false;
    return true;
}

TextJob TextJob::single(std::string text, TextFormat format) {
    TextJob job;
    // The section is made before the text is moved away on the next line, as it needs the length.
    job.sections.push_back(Section{0, 0, text.size(), std::move(format)});
    job.text = std::move(text);
    return job;
}

// Sections are byte ranges of the joined text. Appending "cde" to "ab" adds the section 2 to 5,
// and earlier ranges stay valid because the text only grows at its end.
void TextJob::append(std::string_view more, float leading_space, TextFormat format) {
    const std::size_t start = text.size();
    text.append(more);
    sections.push_back(Section{leading_space, start, text.size(), std::move(format)});
}

// Rows made by wrapping are joined with a newline too, so for wrapped text the result differs from
// the job's text.
std::string Galley::text() const {
    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i) out += '\n';
        out += rows[i].text;
    }
    return out;
}

namespace text {

bool is_bidi_control(char32_t c) {
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Returns byte offsets that begin with 0 and end with the length of the text; an empty text gives
// the single offset 0.
std::vector<std::size_t> grapheme_boundaries(std::string_view s) {
    std::vector<std::size_t> out{0};
    if (s.empty()) return out;
    UErrorCode status = U_ZERO_ERROR;
    // A UText over UTF-8 counts in bytes, so the break positions need no conversion. The ICU calls
    // do nothing once status holds a failure, which lets one test below cover both opens and the
    // set.
    UText* ut = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status);
    UBreakIterator* bi = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    if (U_SUCCESS(status)) ubrk_setUText(bi, ut, &status);
    if (U_FAILURE(status)) {
        // Without ICU's break data every character is a cluster of its own.
        for (std::size_t i = 0; i < s.size();) {
            utf8::next(s, i);
            out.push_back(i);
        }
    } else {
        for (int32_t b = ubrk_next(bi); b != UBRK_DONE; b = ubrk_next(bi)) out.push_back(static_cast<std::size_t>(b));
    }
    // The iterator reads from the UText, so it is closed first.
    if (bi) ubrk_close(bi);
    if (ut) utext_close(ut);
    if (out.back() != s.size()) out.push_back(s.size());
    return out;
}

namespace {

// FNV-1a over 64 bits.
struct Hasher {
    std::uint64_t h = 0xcbf29ce484222325ull;
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 0x100000001b3ull;
        }
    }
    // Hashes the object's raw bytes, so T must be free of padding and pointers. That is why
    // job_hash feeds structures in field by field.
    template <class T>
    void value(const T& v) {
        bytes(&v, sizeof v);
    }
    // The length goes in first, so that "ab" followed by "c" does not hash like "a" followed by
    // "bc".
    void text(std::string_view s) {
        value(s.size());
        bytes(s.data(), s.size());
    }
};

}  // namespace

// The hash only chooses the cache slot. layout() compares the whole job before reusing a galley,
// so two jobs with equal hashes cost a new layout and never show each other's text.
std::uint64_t job_hash(const TextJob& job) {
    Hasher h;
    h.text(job.text);
    h.value(job.sections.size());
    for (const Section& s : job.sections) {
        h.value(s.leading_space);
        h.value(s.start);
        h.value(s.end);
        h.text(s.format.font.family);
        h.value(s.format.font.size);
        h.value(s.format.colour.r);
        h.value(s.format.colour.g);
        h.value(s.format.colour.b);
        h.value(s.format.colour.a);
        h.value(s.format.variations.size());
        for (const Variation& v : s.format.variations) {
            h.value(v.tag);
            h.value(v.value);
        }
        h.value(s.format.extra_letter_spacing);
    }
    h.value(job.wrap.max_width);
    h.value(job.wrap.max_rows);
    h.value(job.wrap.break_anywhere);
    h.text(job.wrap.overflow_character);
    h.value(job.first_row_min_height);
    h.value(job.break_on_newline);
    h.value(job.halign);
    h.value(job.justify);
    h.value(job.round_output_to_pixels);
    return h.h;
}

}  // namespace text

// HarfBuzz faces of the context's fonts, and sized fonts made from them on demand.
struct HbFonts {
    struct Face {
        std::string name;
        std::span<const std::uint8_t> bytes;
        hb_face_t* face = nullptr;
        hb_font_t* base = nullptr;  // at units per em
        // The metrics here stand when the font gives no usable ones: a row is then exactly one em
        // high.
        unsigned upem = 1000;
        float ascender = 0.8f, descender = -0.2f;  // per em
    };
    std::vector<Face> faces;
    std::unordered_map<std::string, std::uint32_t> by_name;
    std::unordered_map<std::string, hb_font_t*> sized;

    explicit HbFonts(const FontDefinitions& defs) {
        for (const auto& [name, bytes] : defs.font_data) {
            Face f;
            f.name = name;
            f.bytes = bytes;
            // The blob refers to the bytes without copying them, so the font data must outlive
            // this object. Destroying the blob only drops our reference; the face keeps its own.
            hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr,
                                             nullptr);
            f.face = hb_face_create(blob, 0);
            hb_blob_destroy(blob);
            // At least 1, because the metrics are divided by it.
            f.upem = std::max(1u, hb_face_get_upem(f.face));
            f.base = hb_font_create(f.face);
            hb_font_extents_t ext{};
            // A new HarfBuzz font is scaled to its units per em, so the extents come in font
            // units: an ascender of 1900 at 2000 units per em becomes 0.95.
            if (hb_font_get_h_extents(f.base, &ext) && ext.ascender > ext.descender) {
                f.ascender = static_cast<float>(ext.ascender) / static_cast<float>(f.upem);
                f.descender = static_cast<float>(ext.descender) / static_cast<float>(f.upem);
            }
            // Taken before push_back, so the size is the index the face is about to get.
            by_name.emplace(name, static_cast<std::uint32_t>(faces.size()));
            faces.push_back(f);
        }
    }
    ~HbFonts() {
        for (auto& [key, font] : sized) hb_font_destroy(font);
        for (Face& f : faces) {
            hb_font_destroy(f.base);
            hb_face_destroy(f.face);
        }
    }
    // A copy would destroy the same HarfBuzz handles a second time.
    HbFonts(const HbFonts&) = delete;
    HbFonts& operator=(const HbFonts&) = delete;

    // The font at `scale64` (1/64 pixel units per em) with the variations.
    hb_font_t* at(std::uint32_t index, int scale64, const std::vector<Variation>& vars) {
        // The key is the raw bytes of the index, the scale and each variation, all parts of fixed
        // size, so different requests cannot run together. Variations in another order make
        // another entry. The font returned belongs to the map and must not be destroyed by the
        // caller; the index must be that of an existing face.
        std::string key(reinterpret_cast<const char*>(&index), sizeof index);
        key.append(reinterpret_cast<const char*>(&scale64), sizeof scale64);
        for (const Variation& v : vars) {
            key.append(reinterpret_cast<const char*>(&v.tag), sizeof v.tag);
            key.append(reinterpret_cast<const char*>(&v.value), sizeof v.value);
        }
        auto it = sized.find(key);
        if (it != sized.end()) return it->second;
        hb_font_t* font = hb_font_create(faces[index].face);
        hb_font_set_scale(font, scale64, scale64);
        if (!vars.empty()) {
            std::vector<hb_variation_t> hv;
            for (const Variation& v : vars) hv.push_back({v.tag, v.value});
            hb_font_set_variations(font, hv.data(), static_cast<unsigned>(hv.size()));
        }
        sized.emplace(std::move(key), font);
        return font;
    }
    bool covers(std::uint32_t index, char32_t c) const {
        hb_codepoint_t g = 0;
        return index < faces.size() && hb_font_get_nominal_glyph(faces[index].base, c, &g);
    }
    // Returns 0, the missing glyph, when the font lacks the character. Unlike covers(), it needs a
    // valid index.
    hb_codepoint_t nominal(std::uint32_t index, char32_t c) const {
        hb_codepoint_t g = 0;
        hb_font_get_nominal_glyph(faces[index].base, c, &g);
        return g;
    }
};

namespace {

// Keeps sizes within 1 to 512, so 0 becomes 1; NaN and the infinities become the default size.
float clamp_size(float size) { return std::isfinite(size) ? std::clamp(size, 1.0f, 512.0f) : DEFAULT_TEXT_SIZE; }

// A glyph while rows are filled: positions in 1/64 pixel.
struct Shaped {
    Glyph glyph;
    std::int64_t pen = 0;       // pen position before the glyph, on its row
    std::int64_t advance = 0;
    std::int32_t dx = 0, dy = 0;  // offsets
    std::size_t cluster_end = 0;
    bool space = false;           // a white-space cluster: a break may follow it
    bool cluster_start = true;    // the first glyph of its cluster in this run
};

// Spaces, digits and most punctuation belong to the common script, and combining marks largely to
// the inherited one. Neither tells which font to use, so shape() decides from their neighbours.
bool neutral(char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
    return script == USCRIPT_COMMON || script == USCRIPT_INHERITED;
}

// Joiners, variation selectors, emoji skin tones and combining marks. They change the character
// before them, and the shaper can only combine the two when both are in one font run.
bool sticks_to_previous(char32_t c) {
    if (c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x1F3FB && c <= 0x1F3FF))
        return true;
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0;
}

}  // namespace

TextContext::TextContext() : defs_(FontDefinitions::defaults()), hb_(std::make_unique<HbFonts>(defs_)) {
    // The pages and the atlas receive this context, so they are made after the definitions and
    // faces exist.
    pages_ = std::make_unique<GlyphPages>(*this);
    atlas_ = std::make_unique<FontAtlas>(*this);
}

// Defined here because HbFonts is incomplete in the header, and destroying its owner needs the
// full type.
TextContext::~TextContext() = default;

void TextContext::apply(FontDefinitions defs) {
    if (defs == defs_) {
        ++generation_;  // installed again: laid-out galleys go, the faces and atlas stay
        return;
    }
    defs_ = std::move(defs);
    // Faces are numbered by their place in the definitions, so the old glyph pages are cleared
    // along with the old faces. defs_serial_ counts only real changes of fonts, while generation_
    // also rises for a repeated install.
    hb_ = std::make_unique<HbFonts>(defs_);
    pages_->clear();
    ++generation_;
    ++defs_serial_;
}

void TextContext::set_definitions(FontDefinitions defs) {
    if (!started_) {
        apply(std::move(defs));
        return;
    }
    // Once frames have begun, new fonts wait for the next begin_frame(), so one frame does not mix
    // two sets. A second call before then replaces the first.
    pending_ = std::make_unique<FontDefinitions>(std::move(defs));
}

void TextContext::begin_frame(float pixels_per_point) {
    started_ = true;
    // Galleys no one asked for during the last frame go.
    std::erase_if(galleys_, [&](const auto& entry) { return entry.second.frame < frame_; });
    // Raised after the sweep above, which compares with the frame just finished: with frame_ at 5,
    // galleys stamped 5 stay and those stamped 4 go.
    ++frame_;
    if (pending_) {
        apply(std::move(*pending_));
        pending_.reset();
    }
    // Zero, negative and non-finite densities are replaced by 1, as later steps divide by this
    // value.
    const float ppp = std::isfinite(pixels_per_point) && pixels_per_point > 0 ? pixels_per_point : 1.0f;
    if (ppp != ppp_) {
        ppp_ = ppp;
        pages_->clear();
        ++generation_;
    }
    // ImGui's own atlas stays until interface fonts are installed.
    if (defs_serial_ > 1 && atlas_->rebuild_if_needed(ppp_, defs_serial_)) ++generation_;
}

// Fonts in order of preference. An unknown family falls back to the proportional one, names
// without font data are skipped, and if nothing is left the first face is used, so the list is
// empty only when no face is loaded at all.
std::vector<std::uint32_t> TextContext::family_fonts(std::string_view family) const {
    auto it = defs_.families.find(family);
    if (it == defs_.families.end()) it = defs_.families.find(PROPORTIONAL);
    std::vector<std::uint32_t> out;
    if (it != defs_.families.end())
        for (const std::string& name : it->second)
            if (auto f = hb_->by_name.find(name); f != hb_->by_name.end()) out.push_back(f->second);
    if (out.empty() && !hb_->faces.empty()) out.push_back(0);
    return out;
}

// The view points into the current faces and ends with them when new fonts are applied.
std::string_view TextContext::font_name(std::uint32_t index) const {
    return index < hb_->faces.size() ? std::string_view(hb_->faces[index].name) : std::string_view();
}
std::span<const std::uint8_t> TextContext::font_bytes(std::uint32_t index) const {
    return index < hb_->faces.size() ? hb_->faces[index].bytes : std::span<const std::uint8_t>();
}
std::uint32_t TextContext::font_count() const { return static_cast<std::uint32_t>(hb_->faces.size()); }
bool TextContext::covers(std::uint32_t font, char32_t c) const { return hb_->covers(font, c); }

float TextContext::row_height(const FontSelection& font) {
    const auto fonts = family_fonts(font.family);
    if (fonts.empty()) return clamp_size(font.size);
    // Only the family's first font sets the height, so a fallback glyph does not make a row
    // taller. layout_now() measures rows by the same rule.
    const HbFonts::Face& f = hb_->faces[fonts.front()];
    return (f.ascender - f.descender) * clamp_size(font.size);
}

GlyphPages& TextContext::pages() { return *pages_; }
FontAtlas& TextContext::atlas() { return *atlas_; }
void TextContext::set_texture_store(TextureStore* store) { pages_->set_store(store); }

TextContext& text_context() {
    // Never destroyed: a loop thread may still draw while the process exits.
    static TextContext* const ctx = new TextContext;
    return *ctx;
}

namespace {

// Holds references only: the job and the buffer must outlive it, and the offsets given to shape()
// are offsets into this job's text.
struct Builder {
    TextContext& ctx;
    HbFonts& hb;
    const TextJob& job;
    float ppp;
    hb_buffer_t* buffer;

    // Shapes [a, b) of the text (no "\n" inside unless it lays out as a space) in the format.
    void shape(std::size_t a, std::size_t b, const TextFormat& format, std::uint16_t section,
               std::vector<Shaped>& out) {
        const float size = clamp_size(format.font.size);
        // A size of 14 at 1.5 pixels per point gives 14 * 1.5 * 64 = 1344, which makes HarfBuzz
        // return positions in 1/64 pixel.
        const int scale64 = static_cast<int>(std::lround(size * ppp * 64));
        const auto fonts = ctx.family_fonts(format.font.family);
        if (fonts.empty()) return;
        const std::string_view s(job.text);
        // Characters with their font, bidi controls left out.
        struct Ch {
            char32_t c;
            std::size_t at, end;
            std::uint32_t font;
        };
        std::vector<Ch> chars;
        constexpr std::uint32_t PENDING = std::numeric_limits<std::uint32_t>::max();
        // Takes the character by reference and turns it into a box, U+25A1, when no font of the
        // family has it. The byte range stored with it stays that of the original, so the row's
        // text is unchanged. If there is no box either, the first font draws its missing glyph.
        auto first_covering = [&](char32_t& c) {
            for (std::uint32_t f : fonts)
                if (hb.covers(f, c)) return f;
            // No font of the family has it: a box from the first font that has one.
            for (std::uint32_t f : fonts)
                if (hb.covers(f, 0x25A1)) {
                    c = 0x25A1;
                    return f;
                }
            return fonts.front();
        };
        for (std::size_t i = a; i < b;) {
            const std::size_t at = i;
            char32_t c = utf8::next_or_replacement(s, i);
            if (text::is_bidi_control(c)) continue;
            if (c == '\n' || c == '\r') c = ' ';
            std::uint32_t font = PENDING;
            // A mark stays in its base character's font only if that font has it; otherwise it is
            // treated like any other character.
            if (!chars.empty() && chars.back().font != PENDING && sticks_to_previous(c) &&
                hb.covers(chars.back().font, c))
                font = chars.back().font;
            else if (!neutral(c))
                font = first_covering(c);
            chars.push_back({c, at, i, font});
        }
        // Neutral characters (spaces, punctuation, digits) join the font of the characters
        // around them when it has them, so that a run is shaped whole.
        for (std::size_t k = 0; k < chars.size(); ++k) {
            if (chars[k].font != PENDING) continue;
            std::uint32_t font = PENDING;
            // Everything before k has been settled by now, so this looks at the character directly
            // before it. Only neutrals with nothing before them, or whose left neighbour's font
            // lacks them, look to the right: an opening bracket at the start takes the font of the
            // word it encloses.
            for (std::size_t j = k; j-- > 0;)
                if (chars[j].font != PENDING) {
                    if (hb.covers(chars[j].font, chars[k].c)) font = chars[j].font;
                    break;
                }
            if (font == PENDING)
                for (std::size_t j = k + 1; j < chars.size(); ++j)
                    if (chars[j].font != PENDING) {
                        if (hb.covers(chars[j].font, chars[k].c)) font = chars[j].font;
                        break;
                    }
            chars[k].font = font != PENDING ? font : first_covering(chars[k].c);
        }
        // The piece's direction: that of its first strong character.
        bool rtl = false;
        // Digits, spaces and punctuation are not strong and are passed over; a piece made of them
        // alone runs left to right. The whole piece is shaped in the one direction found here.
        for (const Ch& ch : chars) {
            const UCharDirection d = u_charDirection(static_cast<UChar32>(ch.c));
            if (d == U_LEFT_TO_RIGHT) break;
            if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC) {
                rtl = true;
                break;
            }
        }
        // Font runs, right to left in a right-to-left piece.
        std::vector<std::pair<std::size_t, std::size_t>> runs;
        for (std::size_t r = 0; r < chars.size();) {
            std::size_t e = r + 1;
            while (e < chars.size() && chars[e].font == chars[r].font) ++e;
            runs.emplace_back(r, e);
            r = e;
        }
        // HarfBuzz returns each run's glyphs from left to right as seen. Reversing the runs puts
        // the whole piece in that order, which the pens in layout_now() rely on.
        if (rtl) std::reverse(runs.begin(), runs.end());
        const std::int64_t spacing = std::llround(format.extra_letter_spacing * ppp * 64);
        for (const auto& [r, e] : runs) {
            const std::uint32_t font = chars[r].font;
            hb_buffer_clear_contents(buffer);
            hb_buffer_set_flags(buffer, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
            hb_buffer_set_content_type(buffer, HB_BUFFER_CONTENT_TYPE_UNICODE);
            // The cluster value is the character's byte offset, which is how glyphs are traced
            // back to the text.
            for (std::size_t k = r; k < e; ++k) hb_buffer_add(buffer, chars[k].c, static_cast<unsigned>(chars[k].at));
            hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
            // Fills in the script and language; the direction set above is kept.
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(hb.at(font, scale64, format.variations), buffer, nullptr, 0);
            unsigned n = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
            // A cluster ends where the next larger cluster value begins, or at the run's end.
            std::vector<std::size_t> clusters;
            for (unsigned g = 0; g < n; ++g) clusters.push_back(info[g].cluster);
            std::sort(clusters.begin(), clusters.end());
            clusters.erase(std::unique(clusters.begin(), clusters.end()), clusters.end());
            const std::size_t run_end = chars[e - 1].end;
            // With clusters 0, 2 and 3 and a run ending at 4, cluster 0 ends at 2, as for an "fi"
            // ligature, and cluster 3 ends at 4. The list is sorted because right-to-left runs
            // return their clusters in descending order.
            auto cluster_end = [&](std::size_t cluster) {
                auto it = std::upper_bound(clusters.begin(), clusters.end(), cluster);
                return it == clusters.end() ? run_end : *it;
            };
            auto char_at = [&](std::size_t at) {
                auto it = std::lower_bound(chars.begin() + static_cast<std::ptrdiff_t>(r),
                                           chars.begin() + static_cast<std::ptrdiff_t>(e), at,
                                           [](const Ch& ch, std::size_t v) { return ch.at < v; });
                return static_cast<std::size_t>(it - chars.begin());
            };
            for (unsigned g = 0; g < n; ++g) {
                Shaped sh;
                // Spacing is added for each glyph, so a ligature gets it once.
                sh.advance = pos[g].x_advance + spacing;
                sh.dx = pos[g].x_offset;
                sh.dy = pos[g].y_offset;
                sh.glyph.font = font;
                sh.glyph.id = info[g].codepoint;
                sh.glyph.size = size;
                sh.glyph.cluster = info[g].cluster;
                sh.glyph.section = section;
                sh.glyph.colour = format.colour;
                // layout_now() wraps only before such a glyph, which keeps a base and its marks on
                // one row.
                sh.cluster_start = g == 0 || info[g - 1].cluster != info[g].cluster;
                sh.cluster_end = cluster_end(info[g].cluster);
                // The cluster's characters.
                const std::size_t first = char_at(info[g].cluster);
                std::size_t count = 0;
                bool all_space = true;
                for (std::size_t k = first; k < e && chars[k].at < sh.cluster_end; ++k) {
                    ++count;
                    all_space = all_space && utf8::is_white_space(chars[k].c);
                }
                sh.space = count > 0 && all_space;
                const bool alone = (g == 0 || info[g - 1].cluster != info[g].cluster) &&
                                   (g + 1 == n || info[g + 1].cluster != info[g].cluster);
                // Set only when one character gave one glyph and it is the font's plain glyph for
                // that character. Ligatures, substituted forms, right-to-left text and characters
                // above U+FFFF leave it unset, since the character alone would not name the right
                // glyph.
                if (!rtl && alone && count == 1 && first < e && chars[first].c <= 0xFFFF &&
                    info[g].codepoint == hb.nominal(font, chars[first].c))
                    sh.glyph.atlas_char = static_cast<std::uint16_t>(chars[first].c);
                out.push_back(sh);
            }
        }
    }
};

struct RowBuild {
    std::vector<Shaped> glyphs;
    std::int64_t width = 0;  // 1/64 px
    std::vector<std::uint16_t> sections;  // sections touched, for the height
    std::uint16_t empty_section = 0;      // the section an empty row takes its height from
    bool newline = false;
    bool overflow = false;
};

// Moves the glyphs' pens so that the row starts at 0 and ends at `width`.
void repen(RowBuild& row) {
    // Needed whenever glyphs are taken from a row or moved to another, because pens and width are
    // running sums of the advances.
    std::int64_t pen = 0;
    for (Shaped& s : row.glyphs) {
        s.pen = pen;
        pen += s.advance;
    }
    row.width = pen;
}

}  // namespace

GalleyRef TextContext::layout(const TextJob& job) {
    if (!cache_galleys) return layout_now(job);
    // The limit bounds the cache within a single frame, as begin_frame() clears out unused entries
    // only between frames. Callers that still hold a galley keep it alive through their own
    // reference.
    if (galleys_generation_ != generation_ || galleys_.size() > 8192) {
        galleys_.clear();
        galleys_generation_ = generation_;
    }
    const std::uint64_t hash = text::job_hash(job);
    auto it = galleys_.find(hash);
    if (it != galleys_.end() && it->second.galley->job == job) {
        // Marks the galley as used, so that the next begin_frame() keeps it.
        it->second.frame = frame_;
        return it->second.galley;
    }
    GalleyRef g = layout_now(job);
    galleys_[hash] = {g, frame_};
    return g;
}

GalleyRef TextContext::layout_now(const TextJob& in) {
    auto galley = std::make_shared<Galley>();
    galley->job = in;
    galley->pixels_per_point = ppp_;
    galley->fonts_generation = generation_;
    // From here on the galley's own copy is used, so the views into the text do not depend on the
    // caller's job.
    const TextJob& job = galley->job;
    const std::string_view text(job.text);

    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_set_flags(buffer, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
    Builder b{*this, *hb_, job, ppp_, buffer};

    // -1 stands for no limit and is also used for an infinite or NaN width. A negative width
    // counts as 0, which puts each cluster on a row of its own. 100 points at 2 pixels per point
    // give 12800.
    const double max_width64 = std::isfinite(job.wrap.max_width) ? std::max(0.0f, job.wrap.max_width) * ppp_ * 64.0 : -1;
    // There is a row from the start, so an empty text still gives one row.
    std::vector<RowBuild> rows(1);
    auto add_glyphs = [&](std::vector<Shaped>& glyphs) {
        // A glyph starts a new row only if the current one has something in it, so a cluster wider
        // than the limit is still placed. White space never wraps; it hangs over the edge.
        for (Shaped& s : glyphs) {
            RowBuild* row = &rows.back();
            if (max_width64 >= 0 && !row->glyphs.empty() && s.cluster_start &&
                static_cast<double>(row->width + s.advance) > max_width64 && !s.space) {
                // Break after the last white space when there is one, else before this cluster.
                std::size_t cut = row->glyphs.size();
                if (!job.wrap.break_anywhere)
                    for (std::size_t k = row->glyphs.size(); k > 0; --k)
                        if (row->glyphs[k - 1].space) {
                            // With room for four equal glyphs, "aa bb" overflows at its last "b":
                            // the cut is 3, the first "b" moves to the new row and the last one
                            // follows it. The space stays behind on the first row.
                            cut = k;
                            break;
                        }
                if (cut == row->glyphs.size() || cut == 0) cut = row->glyphs.size();
                RowBuild next;
                next.glyphs.assign(row->glyphs.begin() + static_cast<std::ptrdiff_t>(cut), row->glyphs.end());
                row->glyphs.resize(cut);
                repen(*row);
                repen(next);
                next.empty_section = s.glyph.section;
                rows.push_back(std::move(next));
                // push_back may have moved the rows, so the pointer is taken again.
                row = &rows.back();
            }
            s.pen = row->width;
            row->width += s.advance;
            row->glyphs.push_back(s);
        }
    };

    std::vector<Shaped> shaped;
    for (std::size_t si = 0; si < job.sections.size(); ++si) {
        const Section& sec = job.sections[si];
        // Ranges beyond the text are cut to it, ends inside a character are moved to a character
        // start, and a reversed range becomes empty.
        std::size_t a = std::min(sec.start, text.size()), e = std::min(sec.end, text.size());
        a = utf8::char_start(text, a);
        e = utf8::char_start(text, e);
        if (e < a) e = a;
        const auto section = static_cast<std::uint16_t>(std::min<std::size_t>(si, 0xFFFF));
        // A row still empty here takes its height from the latest section to reach it.
        if (rows.back().glyphs.empty()) rows.back().empty_section = section;
        if (sec.leading_space > 0) {
            // Leading space is a glyph without size. It moves the pens of what follows and allows
            // a break after it, but the geometry step below leaves it out of the row's glyphs.
            Shaped gap;
            gap.advance = std::llround(sec.leading_space * ppp_ * 64);
            gap.glyph.section = section;
            gap.glyph.cluster = static_cast<std::uint32_t>(a);
            gap.glyph.id = 0;
            gap.glyph.size = 0;  // draws nothing
            gap.cluster_end = a;
            gap.space = true;
            std::vector<Shaped> one{gap};
            add_glyphs(one);
        }
        std::size_t from = a;
        // The end is included so that a section ending in a newline runs once more with nothing to
        // shape: "a\n" gives two rows, the second one empty.
        while (from <= e) {
            std::size_t nl = job.break_on_newline ? text.find('\n', from) : std::string_view::npos;
            const std::size_t to = nl == std::string_view::npos || nl >= e ? e : nl;
            shaped.clear();
            b.shape(from, to, sec.format, section, shaped);
            add_glyphs(shaped);
            if (to == e) break;
            rows.back().newline = true;
            rows.emplace_back();
            rows.back().empty_section = section;
            from = to + 1;
        }
    }

    // Rows beyond the maximum are cut; the last one kept ends with the overflow character.
    if (rows.size() > job.wrap.max_rows) {
        // A maximum of 0 leaves no rows, and then there is nowhere to put the overflow character.
        rows.resize(std::max<std::size_t>(job.wrap.max_rows, 0));
        galley->elided = true;
        if (!rows.empty() && !job.wrap.overflow_character.empty()) {
            RowBuild& last = rows.back();
            std::uint16_t sec = last.glyphs.empty() ? last.empty_section : last.glyphs.back().glyph.section;
            TextFormat format = job.sections.empty() ? TextFormat{} : job.sections[std::min<std::size_t>(sec, job.sections.size() - 1)].format;
            TextJob tail = TextJob::single(job.wrap.overflow_character, format);
            // The overflow character needs a builder over its own text, since shape() reads from
            // its builder's job. The HarfBuzz buffer can be shared because each run empties it
            // first.
            Builder tb{*this, *hb_, tail, ppp_, buffer};
            std::vector<Shaped> ell;
            tb.shape(0, tail.text.size(), format, sec, ell);
            std::int64_t ell_width = 0;
            for (const Shaped& s : ell) ell_width += s.advance;
            // Drops glyphs from the end until the overflow character fits. If it is wider than the
            // limit by itself, it ends up alone on the row.
            if (max_width64 >= 0)
                while (!last.glyphs.empty() && static_cast<double>(last.width + ell_width) > max_width64) {
                    last.glyphs.pop_back();
                    repen(last);
                }
            for (Shaped& s : ell) {
                // This value keeps the glyph out of the byte range that the row's text is cut
                // from; the character is appended to that text separately.
                s.glyph.cluster = std::numeric_limits<std::uint32_t>::max();  // not of the text
                s.pen = last.width;
                last.width += s.advance;
                last.glyphs.push_back(s);
            }
            last.overflow = true;
        }
    }
    hb_buffer_destroy(buffer);

    // Geometry.
    const float to_pt = 1.0f / (64.0f * ppp_);
    float y = 0, widest = 0;
    std::vector<float> widths;
    for (const RowBuild& rb : rows) widths.push_back(static_cast<float>(rb.width) * to_pt);
    for (float w : widths) widest = std::max(widest, w);
    // Rows are aligned within the wrap width if there is one, else within the widest row. In a
    // width of 100, a row of 40 starts at 30 when centred and at 60 for Max.
    const float box = max_width64 >= 0 && job.halign != TextAlign::Min ? job.wrap.max_width : widest;
    for (std::size_t ri = 0; ri < rows.size(); ++ri) {
        const RowBuild& rb = rows[ri];
        Row row;
        float ascent = 0, descent = 0;
        auto measure = [&](std::uint16_t si) {
            if (job.sections.empty()) return;
            const FontSelection& f = job.sections[std::min<std::size_t>(si, job.sections.size() - 1)].format.font;
            const auto fonts = family_fonts(f.family);
            if (fonts.empty()) return;
            const HbFonts::Face& face = hb_->faces[fonts.front()];
            // Ascent and descent are maximised separately, so sections of different sizes share
            // one baseline. Descenders are negative, hence the sign on the next line.
            ascent = std::max(ascent, face.ascender * clamp_size(f.size));
            descent = std::max(descent, -face.descender * clamp_size(f.size));
        };
        if (rb.glyphs.empty()) measure(rb.empty_section);
        for (const Shaped& s : rb.glyphs) measure(s.glyph.section);
        float height = ascent + descent;
        // Extra height goes below the first row's text, as the baseline stays at the ascent.
        if (ri == 0 && job.first_row_min_height > height) height = job.first_row_min_height;
        const float w = widths[ri];
        float x0 = 0;
        if (job.halign == TextAlign::Centre) x0 = (box - w) / 2;
        if (job.halign == TextAlign::Max) x0 = box - w;
        row.rect = {x0, y, x0 + w, y + height};
        row.baseline = ascent;
        row.ends_with_newline = rb.newline;
        // An empty range to begin with. It grows to the smallest cluster and the largest cluster
        // end, which also works when right-to-left glyphs come in descending order.
        std::size_t tstart = text.size(), tend = 0;
        for (const Shaped& s : rb.glyphs) {
            if (s.glyph.size <= 0) continue;
            Glyph g = s.glyph;
            g.x = static_cast<float>(s.pen + s.dx) * to_pt;
            // HarfBuzz counts offsets upwards while y grows downwards here.
            g.y = static_cast<float>(-s.dy) * to_pt;
            g.advance = static_cast<float>(s.advance) * to_pt;
            row.glyphs.push_back(g);
            if (s.glyph.cluster != std::numeric_limits<std::uint32_t>::max()) {
                tstart = std::min<std::size_t>(tstart, s.glyph.cluster);
                tend = std::max(tend, s.cluster_end);
            }
        }
        if (tstart < tend) row.text = std::string(text.substr(tstart, tend - tstart));
        if (rb.overflow) row.text += job.wrap.overflow_character;
        y += height;
        galley->rows.push_back(std::move(row));
    }
    float x0 = 0, x1 = 0;
    for (std::size_t i = 0; i < galley->rows.size(); ++i) {
        const Rect& r = galley->rows[i].rect;
        // The first row sets the bounds instead of being merged with 0, so a block of centred rows
        // does not stretch to the left edge.
        x0 = i ? std::min(x0, r.x0) : r.x0;
        x1 = i ? std::max(x1, r.x1) : r.x1;
    }
    if (job.round_output_to_pixels) {
        // Rounds up to whole pixels. The small amount taken off first keeps float noise from
        // adding one: 30.0004 pixels stay 30, while 30.2 become 31.
        x1 = std::ceil(x1 * ppp_ - 1e-3f) / ppp_;
        y = std::ceil(y * ppp_ - 1e-3f) / ppp_;
    }
    galley->rect = {x0, 0, x1, y};
    galley->mesh_bounds = galley->rect;
    return galley;
}

// Stacks galleys downwards and skips null ones. Only the row rectangles are shifted, because glyph
// positions are relative to their row. Glyph clusters and section numbers still count in the job
// they came from, while the result carries the first galley's job.
std::shared_ptr<Galley> TextContext::concat(std::span<const GalleyRef> galleys) {
    auto out = std::make_shared<Galley>();
    out->pixels_per_point = ppp_;
    out->fonts_generation = generation_;
    float y = 0;
    bool first = true;
    for (const GalleyRef& g : galleys) {
        if (!g) continue;
        if (first) out->job = g->job;
        for (Row row : g->rows) {
            row.rect.y0 += y;
            row.rect.y1 += y;
            out->rows.push_back(std::move(row));
        }
        const Rect r{g->rect.x0, g->rect.y0 + y, g->rect.x1, g->rect.y1 + y};
        out->rect = first ? r : Rect{std::min(out->rect.x0, r.x0), 0, std::max(out->rect.x1, r.x1), r.y1};
        y += g->rect.height();
        out->elided = out->elided || g->elided;
        first = false;
    }
    out->mesh_bounds = out->rect;
    return out;
}

}  // namespace brivane::ui::kit
