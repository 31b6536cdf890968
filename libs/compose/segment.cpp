// Segment shaping and the shaped-word cache (declared in shape.h).

#include "compose/shape.h"
#include "compose/lang_cache.h"
#include "compose/word_memo.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "doc/attrs/char_attrs.h"
#include "doc/attrs/lang.h"
#include "json/utf8.h"

namespace brivane::compose::shape {

WordCache WORD_CACHE;

namespace {

using fonts::ShapedGlyph;

// The feature list as key text: tag, value, start and end of every setting, in order, as raw
// bytes (a fixed width per setting, so different lists never give the same text).
std::string feature_text(std::span<const fonts::FeatureSetting> features) {
    std::string out;
    out.reserve(features.size() * 16);
    for (const fonts::FeatureSetting& f : features) {
        const std::uint32_t parts[] = {f.tag.u32(), f.value, f.start, f.end};
        out.append(reinterpret_cast<const char*>(parts), sizeof parts);
    }
    return out;
}

// Whether a run must be shaped as a whole: too short, one word, or holding right-to-left letters
// (whose shaping needs the whole run).
bool bypasses_cache(std::string_view text) {
    if (text.size() < 2 || text.find(' ') == std::string_view::npos) return true;
    // Below U+0590 no character is R or AL: only characters led by a byte from 0xD6 are decoded.
    // Such a byte is never a continuation byte, so it always starts a character.
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0xD6) {
            ++i;
            continue;
        }
        const char32_t ch = json::utf8::next_or_replacement(text, i);
        const auto dir = u_charDirection(UChar32(ch));
        if (dir == U_RIGHT_TO_LEFT || dir == U_RIGHT_TO_LEFT_ARABIC) return true;
    }
    return false;
}

std::vector<ShapedGlyph> shape_direct(const fonts::FontFace& face, std::string_view text,
                                      std::span<const fonts::FeatureSetting> features, bool upright, bool all_caps,
                                      const fonts::ShapeContext& context) {
    fonts::CharMapping mapping = all_caps ? fonts::all_caps_mapping : fonts::identity_mapping;
    return upright ? fonts::shape_vertical(face, text, features, mapping, context)
                   : fonts::shape_with_context(face, text, features, mapping, context);
}

bool segment_on_boundary(std::string_view text, std::size_t at) {
    return at <= text.size() && json::utf8::char_start(text, at) == at;
}

}  // namespace

struct WordCache::Key {
    std::uint32_t face_id = 0;
    bool upright = false;
    bool all_caps = false;
    std::string features;
    std::optional<std::string> language;
    friend bool operator==(const Key&, const Key&) = default;
};

struct WordCache::Table : WordMemo<std::vector<ShapedGlyph>> {
    // The new words threads are shaping for this table at the moment, each with the thread that
    // shapes it. A thread meeting a word another is shaping shapes its own words first and then
    // takes that one from the table, added meanwhile, rather than shape it too: threads starting
    // at once meet the same new words. Reading the table takes no lock; this one is taken once
    // a run with new words, and once more when it is done.
    BriefLock shaping_mutex;
    std::unordered_map<std::string_view, const void*> shaping;
};

struct WordCache::Entry {
    Key key;
    std::shared_ptr<Table> table;
};

WordCache::WordCache() = default;
WordCache::WordCache(Limits limits) : limits_(limits) {}
WordCache::~WordCache() = default;

std::shared_ptr<WordCache::Table> WordCache::table_for(const Key& key) {
    {
        std::shared_lock lock(mutex_);
        for (const auto& e : entries_)
            if (e->key == key) return e->table;
    }
    std::unique_lock lock(mutex_);
    for (const auto& e : entries_)  // another thread may have added it meanwhile
        if (e->key == key) return e->table;
    if (entries_.size() > limits_.tables) entries_.clear();
    entries_.push_back(std::make_unique<Entry>(Entry{key, std::make_shared<Table>()}));
    return entries_.back()->table;
}

std::size_t WordCache::bytes_held() const {
    std::size_t held = 0;
    for (const auto& e : entries_) held += e->table->bytes();
    return held;
}

std::shared_ptr<WordCache::Table> WordCache::room_for(const Key& key, const std::shared_ptr<Table>& table,
                                                      std::size_t adding) {
    {
        std::shared_lock lock(mutex_);
        if (bytes_held() + adding <= limits_.bytes) return table;
    }
    std::unique_lock lock(mutex_);
    if (bytes_held() + adding <= limits_.bytes) return table;  // emptied by another thread meanwhile
    entries_.clear();
    entries_.push_back(std::make_unique<Entry>(Entry{key, std::make_shared<Table>()}));
    return entries_.back()->table;
}

std::vector<ShapedGlyph> WordCache::shape(const fonts::FontFace& face, std::string_view text,
                                          std::span<const fonts::FeatureSetting> features, bool upright, bool all_caps,
                                          const fonts::ShapeContext& context) {
    std::vector<ShapedGlyph> out;
    shape_append(face, text, features, upright, all_caps, context, 0, out);
    return out;
}

void WordCache::shape_append(const fonts::FontFace& face, std::string_view text,
                             std::span<const fonts::FeatureSetting> features, bool upright, bool all_caps,
                             const fonts::ShapeContext& context, std::size_t offset, std::vector<ShapedGlyph>& out) {
    const auto append = [&out](std::span<const ShapedGlyph> glyphs, std::size_t at) {
        const std::size_t from = out.size();
        out.insert(out.end(), glyphs.begin(), glyphs.end());
        for (std::size_t i = from; i < out.size(); ++i) out[i].cluster += at;
    };
    if (bypasses_cache(text)) {
        append(shape_direct(face, text, features, upright, all_caps, context), offset);
        return;
    }

    Key key{face.id, upright, all_caps, feature_text(features), {}};
    if (context.language) key.language.emplace(*context.language);
    std::shared_ptr<Table> table = table_for(key);

    // Words with their trailing space.
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t space = text.find(' ', at);
        std::size_t end = space == std::string_view::npos ? text.size() : space + 1;
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    // The words' glyphs as the tables keep them; a table replaced meanwhile stays alive in `held`.
    std::vector<std::shared_ptr<Table>> held;
    std::vector<const std::vector<ShapedGlyph>*> slices(words.size());
    table->find_all(words, slices);
    std::vector<std::size_t> fresh;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (slices[i]) __builtin_prefetch(slices[i]->data());
        else fresh.push_back(i);
    }
    // A new word met more than once in the run is shaped once: its later places take the glyphs
    // of its first (a paragraph early in a story repeats many of its new words).
    std::vector<std::pair<std::size_t, std::size_t>> again;  // a place and the first of its word
    if (fresh.size() > 1) {
        std::unordered_map<std::string_view, std::size_t> first;
        first.reserve(fresh.size());
        std::size_t n = 0;
        for (std::size_t i : fresh) {
            const auto [at, added] = first.try_emplace(words[i], i);
            if (added) fresh[n++] = i;
            else again.emplace_back(i, at->second);
        }
        fresh.resize(n);
    }
    std::deque<std::vector<ShapedGlyph>> unkept;  // the glyphs of words too long to keep

    // Shapes the words `which` (indexes into `words`) and keeps those short enough in the table.
    fonts::ShapeContext alone;
    alone.language = context.language;
    std::vector<std::vector<ShapedGlyph>> made;
    const auto shape_and_keep = [&](std::span<const std::size_t> which) {
        if (which.empty()) return;
        shaped_.fetch_add(which.size(), std::memory_order_relaxed);
        std::size_t adding = 0, kept = 0;
        if (upright) {
            made.clear();
            made.resize(which.size());
            for (std::size_t k = 0; k < which.size(); ++k)
                made[k] = shape_direct(face, words[which[k]], features, upright, all_caps, alone);
        } else {
            std::vector<std::string_view> texts(which.size());
            for (std::size_t k = 0; k < which.size(); ++k) texts[k] = words[which[k]];
            made = fonts::shape_words(face, texts, features,
                                      all_caps ? fonts::all_caps_mapping : fonts::identity_mapping, alone.language);
        }
        for (std::size_t k = 0; k < which.size(); ++k) {
            const std::string_view word = words[which[k]];
            if (!memo_keeps(word)) continue;
            adding += Table::bytes_of(word.size(), made[k]);
            ++kept;
        }
        if (kept) {
            adding += table->slot_bytes_for(kept);
            if (adding > limits_.bytes) kept = 0;  // more than a whole cache: none is kept
            else if (std::shared_ptr<Table> room = room_for(key, table, adding); room != table) {
                held.push_back(std::move(table));
                table = std::move(room);
            }
        }
        table->insert_all([&](auto&& insert) {
            for (std::size_t k = 0; k < which.size(); ++k) {
                const std::string_view word = words[which[k]];
                slices[which[k]] = kept && memo_keeps(word) ? &insert(word, std::move(made[k]))
                                                            : &unkept.emplace_back(std::move(made[k]));
            }
        });
    };

    if (!fresh.empty()) {
        // The new words this thread shapes and those another thread is shaping already.
        thread_local const char self = 0;
        const std::shared_ptr<Table> shared = table;
        std::vector<std::size_t> mine, theirs;
        {
            std::lock_guard lock(shared->shaping_mutex);
            for (std::size_t i : fresh) {
                if (memo_keeps(words[i])) {
                    const auto [at, added] = shared->shaping.try_emplace(words[i], &self);
                    if (!added && at->second != &self) {
                        theirs.push_back(i);
                        continue;
                    }
                }
                mine.push_back(i);
            }
        }
        struct Done {
            Table& table;
            std::span<const std::string_view> words;
            std::span<const std::size_t> mine;
            ~Done() {
                std::lock_guard lock(table.shaping_mutex);
                for (std::size_t i : mine)
                    if (auto at = table.shaping.find(words[i]); at != table.shaping.end() && at->second == &self)
                        table.shaping.erase(at);
            }
        } done{*shared, words, mine};
        // Kept in batches, so that the words reach the other threads early.
        constexpr std::size_t BATCH = 16;
        for (std::size_t from = 0; from < mine.size(); from += BATCH)
            shape_and_keep(std::span(mine).subspan(from, std::min(BATCH, mine.size() - from)));
        std::vector<std::size_t> missing;
        for (std::size_t i : theirs) {
            if (const std::vector<ShapedGlyph>* kept = table->find(words[i])) slices[i] = kept;
            else missing.push_back(i);
        }
        shape_and_keep(missing);
    }

    for (const auto& [i, from] : again) slices[i] = slices[from];
    for (std::size_t i = 0; i < words.size(); ++i) {
        append(*slices[i], offset);
        offset += words[i].size();
    }
}

std::vector<std::size_t> WordCache::table_sizes() const {
    std::vector<std::shared_ptr<Table>> tables;
    {
        std::shared_lock lock(mutex_);
        for (const auto& e : entries_) tables.push_back(e->table);
    }
    std::vector<std::size_t> out;
    for (const auto& t : tables) out.push_back(t->size());
    return out;
}

std::size_t WordCache::bytes() const {
    std::shared_lock lock(mutex_);
    return bytes_held();
}

std::size_t WordCache::words_shaped() const { return shaped_.load(std::memory_order_relaxed); }

void WordCache::clear() {
    std::unique_lock lock(mutex_);
    entries_.clear();
}

namespace {

// Arrays below this many glyphs come cheaply from the allocator; above the other bound they are
// rare and too big to keep.
constexpr std::size_t REUSED_GLYPHS_MIN = 256;
constexpr std::size_t REUSED_GLYPHS_MAX = 1 << 12;
constexpr std::size_t KEPT_GLYPH_ARRAYS = 8;

struct GlyphArrays {
    std::mutex mutex;
    std::vector<std::vector<Glyph>> kept;
};

// Never destroyed: paragraphs held by other statics may give their arrays back at exit.
GlyphArrays& glyph_arrays() {
    static GlyphArrays* arrays = new GlyphArrays;
    return *arrays;
}

}  // namespace

std::vector<Glyph> reuse_glyphs(std::size_t n) {
    std::vector<Glyph> out;
    if (n >= REUSED_GLYPHS_MIN && n <= REUSED_GLYPHS_MAX) {
        GlyphArrays& a = glyph_arrays();
        std::lock_guard lock(a.mutex);
        // The smallest kept array with room enough.
        auto best = a.kept.end();
        for (auto it = a.kept.begin(); it != a.kept.end(); ++it)
            if (it->capacity() >= n && (best == a.kept.end() || it->capacity() < best->capacity())) best = it;
        if (best != a.kept.end()) {
            out = std::move(*best);
            a.kept.erase(best);
        }
    }
    out.clear();
    out.reserve(n);
    return out;
}

void recycle_glyphs(std::vector<Glyph>&& glyphs) {
    const std::size_t room = glyphs.capacity();
    if (room < REUSED_GLYPHS_MIN || room > REUSED_GLYPHS_MAX) return;
    std::vector<Glyph> taken = std::move(glyphs);
    taken.clear();
    GlyphArrays& a = glyph_arrays();
    std::lock_guard lock(a.mutex);
    if (a.kept.size() < KEPT_GLYPH_ARRAYS) a.kept.push_back(std::move(taken));
}

std::vector<ShapedGlyph> shape_cached(const fonts::FontFace& face, std::string_view text,
                                      std::span<const fonts::FeatureSetting> features, bool upright, bool all_caps,
                                      const fonts::ShapeContext& context, WordCache& cache) {
    return cache.shape(face, text, features, upright, all_caps, context);
}

void shape_segment(std::string_view text, std::size_t start, std::size_t end,
                   std::optional<std::string_view> replacement, const doc::CharProps& props,
                   const std::shared_ptr<fonts::FontFace>& face_ptr, const ShapeMetrics& metrics, std::uint32_t style,
                   std::vector<Glyph>& out, bool vertical, WordCache& cache, std::vector<std::string>* texts) {
    if (start > end || !segment_on_boundary(text, start) || !segment_on_boundary(text, end))
        throw BoundaryError(fmt::format("segment {}..{} is off the character boundaries of a text of {} bytes", start,
                                        end, text.size()));
    std::string_view shaped = replacement ? *replacement : text.substr(start, end - start);
    if (shaped.empty()) return;
    const fonts::FontFace& face = *face_ptr;

    SegmentSizes sizes = segment_sizes(props, metrics);
    double scale = sizes.size / face.units_per_em;
    double xf = scale * props.hScale;
    double yf = scale * props.vScale;
    std::vector<fonts::FeatureSetting> features = feature_list(props);
    std::vector<fonts::FeatureSetting> upright_features;
    std::optional<std::string_view> lang = language_tag_cached(props.language);
    bool all_caps = props.capitalization == doc::Capitalization::AllCaps;

    // The engine's glyphs of every run, clusters relative to the shaped text, and where each run
    // ends among them.
    struct RunEnd {
        std::size_t end;
        bool upright;
    };
    // The engine's glyphs and the cluster ends are working arrays, kept per thread from segment
    // to segment; `busy` hands a nested call (none today) arrays of its own.
    struct Work {
        std::vector<ShapedGlyph> glyphs;
        std::vector<std::size_t> cluster_end;
        bool busy = false;
    };
    thread_local Work kept;
    Work fresh;
    Work& work = kept.busy ? fresh : kept;
    work.busy = true;
    struct Release {
        Work& w;
        ~Release() {
            w.busy = false;
            // A very long segment's arrays are given back rather than kept.
            if (w.glyphs.capacity() > (1u << 16)) w.glyphs = {};
            if (w.cluster_end.capacity() > (1u << 16)) w.cluster_end = {};
        }
    } release{work};
    std::vector<ShapedGlyph>& glyphs = work.glyphs;
    glyphs.clear();
    std::vector<RunEnd> run_ends;
    glyphs.reserve(shaped.size());
    for (const SegmentRun& run : segment_runs(shaped, vertical && !props.tateChuYoko)) {
        fonts::ShapeContext context;
        context.language = lang;
        if (!replacement) {
            std::size_t from = start + run.start, to = start + run.end;
            if (segment_on_boundary(text, from)) context.before = text.substr(0, from);
            if (segment_on_boundary(text, to)) context.after = text.substr(to);
        }
        if (run.upright && upright_features.empty()) upright_features = vertical_feature_list(features, props, vertical);
        std::span<const fonts::FeatureSetting> list = run.upright ? upright_features : features;
        cache.shape_append(face, shaped.substr(run.start, run.end - run.start), list, run.upright, all_caps, context,
                           run.start, glyphs);
        run_ends.push_back({glyphs.size(), run.upright});
    }

    // For each glyph, the cluster of the first later glyph with a greater one (the end of its
    // cluster's bytes), by a stack of the clusters seen from the back.
    // The stack lives in the front of `cluster_end`'s second half: it never holds more than the
    // glyphs seen.
    std::size_t n = glyphs.size();
    std::vector<std::size_t>& cluster_end = work.cluster_end;
    cluster_end.resize(2 * n);
    {
        std::size_t* const stack = cluster_end.data() + n;
        std::size_t top = 0;
        for (std::size_t i = n; i-- > 0;) {
            std::size_t c = glyphs[i].cluster;
            while (top > 0 && stack[top - 1] <= c) --top;
            cluster_end[i] = top == 0 ? SIZE_MAX : stack[top - 1];
            stack[top++] = c;
        }
    }

    auto [em_top, em_bottom] = face.em_box();
    double diacritic_along = std::clamp(props.diacriticXOffset, -1000.0, 1000.0) / 1000 * props.size * props.hScale;
    double diacritic_across = std::clamp(props.diacriticYOffset, -1000.0, 1000.0) / 1000 * props.size * props.vScale;
    fonts::FaceRef face_ref = fonts::FaceRef::of(face_ptr);
    bool has_replacement_text = replacement && !replacement->empty();
    char32_t replacement_ch = 0;
    if (has_replacement_text) {
        std::size_t i = 0;
        replacement_ch = json::utf8::next_or_replacement(*replacement, i);
    }

    // What every glyph of the segment shares, set once; each glyph starts as a copy of it. Upright
    // glyphs stand in the em box, sideways ones on the face's ascent and descent: each kind has
    // its look.
    GlyphLook look = segment_look(props, sizes, face, xf, yf);
    const LookRef sideways_look = LookRef::of(look);
    LookRef upright_look = sideways_look;
    if (std::any_of(run_ends.begin(), run_ends.end(), [](const RunEnd& r) { return r.upright; })) {
        look.ascent = em_top * yf;
        look.descent = -em_bottom * yf;
        upright_look = LookRef::of(look);
    }
    Glyph common{.face = face_ref};
    common.has_tcy = props.tateChuYoko;
    common.look = sideways_look;
    common.scale_x = xf;
    common.style = style;
    common.break_class = BREAK_NORMAL;

    if (out.capacity() < out.size() + n) out.reserve(std::max(out.size() + n, out.capacity() * 2));
    std::size_t run = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const ShapedGlyph& s = glyphs[i];
        while (run_ends[run].end <= i) ++run;
        const bool upright = run_ends[run].upright;
        bool continues_cluster = i > 0 && glyphs[i - 1].cluster == s.cluster;
        bool ends_cluster = i + 1 == n || glyphs[i + 1].cluster != s.cluster;
        Glyph& g = out.emplace_back(common);
        if (replacement) {
            g.byte_pos = start;
            g.byte_len = i == 0 ? end - start : 0;
            // The story holds a mark here: the glyph keeps the character it was shaped from.
            if (!continues_cluster)
                g.source =
                    source_of(shaped, s.cluster, cluster_end[i] == SIZE_MAX ? shaped.size() : cluster_end[i], texts);
        } else {
            g.byte_pos = start + s.cluster;
            std::size_t to = cluster_end[i] == SIZE_MAX ? end : start + cluster_end[i];
            g.byte_len = continues_cluster || to < g.byte_pos ? 0 : to - g.byte_pos;
        }
        if (g.byte_pos >= text.size()) {
            g.ch = U' ';
        } else if (const auto b = static_cast<unsigned char>(text[g.byte_pos]); b < 0x80) {
            g.ch = b;
        } else {
            std::size_t at = g.byte_pos;
            g.ch = json::utf8::next_or_replacement(text, at);
        }
        const auto digit = [](char32_t c) {
            return (c >= U'0' && c <= U'9') || (c >= 0x660 && c <= 0x669) || (c >= 0x6F0 && c <= 0x6F9);
        };
        g.text_ch = has_replacement_text && digit(g.ch) ? replacement_ch : g.ch;
        if (upright) {
            g.advance = -s.y_advance * yf;
            g.offset_along = -s.y_offset * yf;
            g.offset_across = -s.x_offset * xf;
            g.look = upright_look;
        } else {
            g.advance = s.x_advance * xf;
            g.offset_along = s.x_offset * xf;
            g.offset_across = -s.y_offset * yf;
        }
        if (ends_cluster) g.advance += sizes.extra_advance;
        if (g.ch == 0xAD) g.advance = 0;
        if ((diacritic_along != 0 || diacritic_across != 0) && face.glyph_is_mark(s.glyph_id)) {
            g.offset_along += diacritic_along;
            g.offset_across -= diacritic_across;
        }
        g.glyph_id = s.glyph_id;
        g.safe_to_insert_tatweel = s.safe_to_insert_tatweel;
        g.rtl = s.rtl;
        g.upright = upright;
    }
}

}  // namespace brivane::compose::shape
