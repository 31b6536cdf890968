#include "fonts/shape.h"

#include <hb.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

#include "fonts/bidi.h"
#include "fonts/fontdb.h"
#include "fonts/vertical.h"
#include "json/utf8.h"

namespace brivane::fonts {

char32_t identity_mapping(char32_t ch) { return ch; }

char32_t all_caps_mapping(char32_t ch) {
    if (ch < 0x80) return ch >= U'a' && ch <= U'z' ? ch - 0x20 : ch;
    UChar src[2];
    int32_t n = 0;
    U16_APPEND_UNSAFE(src, n, ch);
    UChar upper[8];
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = u_strToUpper(upper, 8, src, n, "", &err);
    if (U_FAILURE(err) || len <= 0) return ch;  // a longer mapping still gives its first character
    UChar32 first;
    int32_t i = 0;
    U16_NEXT(upper, i, len, first);
    return static_cast<char32_t>(first);
}

namespace {

struct BufferDeleter {
    void operator()(hb_buffer_t* b) const noexcept { hb_buffer_destroy(b); }
};

// One buffer per thread, cleared for each use.
hb_buffer_t* thread_buffer() {
    thread_local std::unique_ptr<hb_buffer_t, BufferDeleter> buffer(hb_buffer_create());
    hb_buffer_clear_contents(buffer.get());
    return buffer.get();
}

std::vector<hb_feature_t> engine_features(std::span<const FeatureSetting> features) {
    std::vector<hb_feature_t> out;
    out.reserve(features.size());
    for (const FeatureSetting& f : features) out.push_back({f.tag.u32(), f.value, f.start, f.end});
    return out;
}

// Fills `buf` with the mapped characters of `text` (clusters: byte offsets in `text`) between the
// context texts.
void fill(hb_buffer_t* buf, std::string_view text, CharMapping mapping, std::string_view before,
          std::string_view after) {
    hb_buffer_add_utf8(buf, before.data(), int(before.size()), unsigned(before.size()), 0);
    for (std::size_t i = 0; i < text.size();) {
        std::size_t at = i;
        char32_t ch = json::utf8::next_or_replacement(text, i);
        hb_buffer_add(buf, mapping(ch), unsigned(at));
    }
    hb_buffer_add_utf8(buf, after.data(), int(after.size()), 0, 0);
}

void set_language(hb_buffer_t* buf, const std::optional<std::string_view>& language) {
    if (language && !language->empty())
        hb_buffer_set_language(buf, hb_language_from_string(language->data(), int(language->size())));
}

// The engine gives no glyphs for a face it cannot read: `hb_face_create` never fails, so an
// unusable face shows as one without glyphs.
bool engine_can_open(const FontFace& face) {
    return face.shaper_data && hb_face_get_glyph_count(face.shaper_data.get()) > 0 && face.hb_font();
}

std::int32_t shape_saturating_add(std::int32_t a, std::int32_t b) {
    std::int64_t s = std::int64_t(a) + b;
    return std::int32_t(std::clamp<std::int64_t>(s, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

// Puts a right-to-left run's glyphs, which the engine returns in visual order, into logical order:
// groups of one cluster, stably sorted by cluster, each group in the engine's order.
void to_logical_order(std::span<ShapedGlyph> glyphs) {
    struct Group {
        std::size_t cluster, begin, end;
    };
    std::vector<Group> groups;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (groups.empty() || glyphs[i].cluster != glyphs[groups.back().begin].cluster)
            groups.push_back({glyphs[i].cluster, i, i + 1});
        else groups.back().end = i + 1;
    }
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.cluster < b.cluster; });
    std::vector<ShapedGlyph> ordered;
    ordered.reserve(glyphs.size());
    for (const Group& g : groups) ordered.insert(ordered.end(), glyphs.begin() + g.begin, glyphs.begin() + g.end);
    std::copy(ordered.begin(), ordered.end(), glyphs.begin());
}

void cmap_fallback(const FontFace& face, std::string_view text, std::size_t base, CharMapping mapping,
                   std::vector<ShapedGlyph>& out) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t at = i;
        GlyphId g = face.glyph_for(mapping(json::utf8::next_or_replacement(text, i)));
        out.push_back({.cluster = base + at, .glyph_id = g, .x_advance = vertical::engine_units(face.advance(g))});
    }
}

// Shapes `text`, one run of `script` in one direction between its context texts, into the
// thread's buffer, which it returns holding the engine's glyphs.
hb_buffer_t* shape_run(const FontFace& face, std::string_view text, CharMapping mapping, std::string_view before,
                       std::string_view after, Tag script, bool right_to_left,
                       const std::optional<std::string_view>& language, std::span<const hb_feature_t> feats) {
    hb_buffer_t* buf = thread_buffer();
    fill(buf, text, mapping, before, after);
    const hb_script_t hb_script = hb_script_from_iso15924_tag(script.u32());
    if (hb_script != HB_SCRIPT_UNKNOWN && hb_script != HB_SCRIPT_INVALID) hb_buffer_set_script(buf, hb_script);
    set_language(buf, language);
    hb_buffer_set_flags(buf, HB_BUFFER_FLAG_PRODUCE_SAFE_TO_INSERT_TATWEEL);
    hb_buffer_guess_segment_properties(buf);
    hb_buffer_set_direction(buf, right_to_left ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_shape(face.hb_font(), buf, feats.data(), unsigned(feats.size()));
    return buf;
}

// The engine's glyph `info` placed at `pos`, as a glyph of cluster `cluster`.
ShapedGlyph shaped_glyph(const hb_glyph_info_t& info, const hb_glyph_position_t& pos, std::size_t cluster,
                         bool right_to_left) {
    return {.cluster = cluster,
            .glyph_id = info.codepoint,
            .x_advance = pos.x_advance,
            .y_advance = 0,
            .x_offset = pos.x_offset,
            .y_offset = pos.y_offset,
            .safe_to_insert_tatweel = bool(hb_glyph_info_get_glyph_flags(&info) & HB_GLYPH_FLAG_SAFE_TO_INSERT_TATWEEL),
            .rtl = right_to_left};
}

}  // namespace

std::vector<ShapedGlyph> shape_with_context(const FontFace& face, std::string_view text,
                                            std::span<const FeatureSetting> features, CharMapping mapping,
                                            const ShapeContext& context) {
    std::vector<ShapedGlyph> out;
    if (text.empty() || face.data.bytes().empty()) return out;
    out.reserve(text.size());
    bool engine = engine_can_open(face);
    std::vector<hb_feature_t> feats = engine ? engine_features(features) : std::vector<hb_feature_t>{};
    for (const DirectionRun& run : direction_runs(text)) {
        std::string_view part = text.substr(run.start, run.end - run.start);
        if (!engine) {
            cmap_fallback(face, part, run.start, mapping, out);
            continue;
        }
        std::string_view before = run.start == 0 ? context.before : text.substr(0, run.start);
        std::string_view after = run.end == text.size() ? context.after : text.substr(run.end);
        hb_buffer_t* buf = shape_run(face, part, mapping, before, after, run.script, run.right_to_left,
                                     context.language, feats);
        unsigned n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
        std::size_t first = out.size();
        for (unsigned i = 0; i < n; ++i)
            out.push_back(shaped_glyph(info[i], pos[i], info[i].cluster + run.start, run.right_to_left));
        if (run.right_to_left) to_logical_order(std::span(out).subspan(first));
    }
    return out;
}

namespace {

// The words `group` (indexes into `words`, one left-to-right run of `script` each) shaped in one
// engine call, each word's glyphs put in `out` when both its ends are safe to break at.
void shape_group(const FontFace& face, std::span<const std::string_view> words, std::span<const std::size_t> group,
                 Tag script, std::span<const hb_feature_t> feats, CharMapping mapping,
                 const std::optional<std::string_view>& language, std::vector<std::vector<ShapedGlyph>>& out,
                 std::vector<bool>& shaped) {
    std::string joined;
    std::vector<std::size_t> starts;
    starts.reserve(group.size() + 1);
    for (const std::size_t k : group) {
        starts.push_back(joined.size());
        joined += words[k];
    }
    starts.push_back(joined.size());
    // Together they must still be one run of that script, as each is alone.
    const std::vector<DirectionRun> runs = direction_runs(joined);
    if (runs.size() != 1 || runs[0].right_to_left || runs[0].script != script) return;

    hb_buffer_t* buf = shape_run(face, joined, mapping, {}, {}, script, false, language, feats);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
    // Which word each glyph belongs to, and whether each word's ends are safe to break at.
    std::vector<std::size_t> ends(group.size(), 0);  // one past each word's last glyph
    std::vector<bool> whole(group.size(), true);
    std::size_t w = 0;
    for (unsigned i = 0; i < n; ++i) {
        const std::size_t c = info[i].cluster;
        if (i > 0 && c < info[i - 1].cluster) return;  // out of order: no word can be told apart
        while (w + 1 < group.size() && c >= starts[w + 1]) {
            ends[w] = i;
            ++w;
            // A word starts with a glyph of its first byte that the engine would give alone too.
            if (c != starts[w] || (hb_glyph_info_get_glyph_flags(&info[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK))
                whole[w - 1] = whole[w] = false;
        }
    }
    if (w + 1 < group.size()) whole[w] = false;  // the words after it gave no glyph: its end is unknown
    ends[w] = n;
    std::size_t from = 0;
    for (std::size_t j = 0; j < group.size(); from = std::max(from, ends[j]), ++j) {
        if (!whole[j] || ends[j] <= from) continue;
        std::vector<ShapedGlyph>& glyphs = out[group[j]];
        glyphs.reserve(ends[j] - from);
        for (std::size_t i = from; i < ends[j]; ++i)
            glyphs.push_back(shaped_glyph(info[i], pos[i], info[i].cluster - starts[j], false));
        shaped[group[j]] = true;
    }
}

}  // namespace

std::vector<std::vector<ShapedGlyph>> shape_words(const FontFace& face, std::span<const std::string_view> words,
                                                  std::span<const FeatureSetting> features, CharMapping mapping,
                                                  std::optional<std::string_view> language) {
    std::vector<std::vector<ShapedGlyph>> out(words.size());
    std::vector<bool> shaped(words.size(), false);
    const bool global = std::ranges::all_of(features, [](const FeatureSetting& f) {
        return f.start == 0 && f.end == std::numeric_limits<std::uint32_t>::max();
    });
    // Each engine call pays a set-up of its own (the plan, the buffer, every lookup's start),
    // which words shaped one by one pay once each.
    if (words.size() > 1 && global && !face.data.bytes().empty() && engine_can_open(face)) {
        std::vector<std::pair<std::uint32_t, std::size_t>> runs;  // the script of each word of one run
        runs.reserve(words.size());
        for (std::size_t k = 0; k < words.size(); ++k) {
            if (words[k].empty()) continue;
            const std::vector<DirectionRun> r = direction_runs(words[k]);
            if (r.size() == 1 && !r[0].right_to_left) runs.emplace_back(r[0].script.u32(), k);
        }
        std::ranges::stable_sort(runs, {}, &std::pair<std::uint32_t, std::size_t>::first);
        const std::vector<hb_feature_t> feats = engine_features(features);
        std::vector<std::size_t> group;
        for (std::size_t from = 0; from < runs.size();) {
            std::size_t to = from;
            group.clear();
            for (; to < runs.size() && runs[to].first == runs[from].first; ++to) group.push_back(runs[to].second);
            if (group.size() > 1)
                shape_group(face, words, group, Tag::from_u32(runs[from].first), feats, mapping, language, out, shaped);
            from = to;
        }
    }
    ShapeContext alone;
    alone.language = language;
    for (std::size_t k = 0; k < words.size(); ++k)
        if (!shaped[k]) out[k] = shape_with_context(face, words[k], features, mapping, alone);
    return out;
}

std::vector<ShapedGlyph> shape_vertical(const FontFace& face, std::string_view text,
                                        std::span<const FeatureSetting> features, CharMapping mapping,
                                        const ShapeContext& context) {
    std::vector<ShapedGlyph> out;
    if (text.empty() || face.data.bytes().empty()) return out;
    out.reserve(text.size());
    vertical::VerticalFuncs funcs(face);
    if (!engine_can_open(face)) {
        for (std::size_t i = 0; i < text.size();) {
            std::size_t at = i;
            GlyphId g = face.glyph_for(mapping(json::utf8::next_or_replacement(text, i)));
            auto [ox, oy] = funcs.origin(g);
            out.push_back({.cluster = at,
                           .glyph_id = g,
                           .x_advance = 0,
                           .y_advance = vertical::engine_units(-funcs.metrics.advance(g)),
                           .x_offset = vertical::engine_units(-double(ox)),
                           .y_offset = vertical::engine_units(-double(oy))});
        }
        return out;
    }
    hb_buffer_t* buf = thread_buffer();
    fill(buf, text, mapping, context.before, context.after);
    set_language(buf, context.language);
    hb_buffer_guess_segment_properties(buf);
    hb_buffer_set_direction(buf, HB_DIRECTION_TTB);
    std::vector<hb_feature_t> feats = engine_features(features);
    hb_shape(funcs.font(), buf, feats.data(), unsigned(feats.size()));

    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
    for (unsigned i = 0; i < n; ++i) {
        auto [ox, oy] = funcs.origin(info[i].codepoint);
        out.push_back({.cluster = info[i].cluster,
                       .glyph_id = info[i].codepoint,
                       .x_advance = pos[i].x_advance,
                       .y_advance = pos[i].y_advance,
                       .x_offset = shape_saturating_add(pos[i].x_offset, ox),
                       .y_offset = shape_saturating_add(pos[i].y_offset, oy)});
    }
    return out;
}

}  // namespace brivane::fonts
