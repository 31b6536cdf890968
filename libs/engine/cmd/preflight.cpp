// The preflight check: a walk over the composed stories (overset, fonts, typography, missing
// glyphs), then over the spreads' items (graphics and empty frames), then the swatches.

#include "engine/cmd/preflight.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <tuple>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "compose/composed.h"
#include "doc/anchored.h"
#include "doc/arabic.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/page.h"
#include "doc/reading_order.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/xref.h"
#include "engine/cmd/datamerge_fill.h"
#include "engine/cmd/endnotes.h"
#include "engine/cmd/export.h"
#include "engine/cmd/links.h"
#include "engine/said_value.h"
#include "engine/session.h"
#include "fonts/fontdb.h"
#include "images/images.h"
#include "json/utf8.h"

namespace brivane::engine::cmd::preflight {

namespace {

constexpr int MAX_DEPTH = 16;
constexpr std::size_t GLYPHS_LISTED = 20;
constexpr double DEFAULT_PPI = 150.0;

Issue issue(std::string_view severity, std::string_view kind, Said reason) {
    std::string message = reason.text();
    return Issue{std::string(severity), std::string(kind), std::move(message),
                 std::move(reason),     std::nullopt,      std::nullopt};
}

bool right_to_left(char32_t c) {
    const auto dir = u_charDirection(static_cast<UChar32>(c));
    return dir == U_RIGHT_TO_LEFT || dir == U_RIGHT_TO_LEFT_ARABIC;
}

// Whether the bytes may hold a right-to-left letter: every such character (U+0590 and above)
// starts with a byte of at least 0xD6.
bool may_hold_rtl(std::string_view text) {
    return std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) >= 0xD6; });
}

bool has_rtl(std::string_view text) {
    if (!may_hold_rtl(text)) return false;
    for (std::size_t i = 0; i < text.size();)
        if (right_to_left(json::utf8::next_or_replacement(text, i))) return true;
    return false;
}

bool ignored_for_glyphs(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == ' ') return true;
    if (c >= 0xE000 && c <= 0xE1FF) return true;
    return json::utf8::is_white_space(c);
}

bool char_boundary(std::string_view text, std::size_t pos) {
    return pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
}

// Resolutions of the formats met so far in one check: neighbouring paragraphs and runs mostly
// share formats, so the last few are kept. Each resolution has a serial number, unique in the
// memo, that later keys may refer to.
template <class Key, class Value>
class Recent {
public:
    struct Entry {
        Key key;
        Value value;
        std::uint64_t serial = 0;
    };

    template <class Make>
    const Entry& get(const Key& key, Make&& make) {
        for (std::size_t k = 0; k < entries_.size(); ++k) {
            const std::size_t i = (next_ + entries_.size() - 1 - k) % entries_.size();
            if (entries_[i].key == key) return entries_[i];
        }
        Entry made{key, make(), ++serial_};
        if (entries_.size() < SIZE) {
            entries_.push_back(std::move(made));
            next_ = entries_.size() % SIZE;
            return entries_.back();
        }
        const std::size_t at = next_;
        entries_[at] = std::move(made);
        next_ = (next_ + 1) % SIZE;
        return entries_[at];
    }

private:
    static constexpr std::size_t SIZE = 16;
    std::vector<Entry> entries_;
    std::size_t next_ = 0;
    std::uint64_t serial_ = 0;
};

struct RunValues {
    std::string fontFamily;
    doc::DiacriticPosition diacriticPosition = doc::DiacriticPosition::Default;
    std::string positionalForm;
};

// What the text of one story asks of the fonts and of the composer: the families it uses
// (composite fonts resolved to their components; first-found order, each once) and the typography
// messages it raises.
struct StoryScan {
    std::vector<std::string> families;
    // Each message once, in the order of their English texts, with its template and values.
    std::map<std::string, Said> typography;
};

void raise(std::map<std::string, Said>& messages, Said message) {
    std::string text = message.text();
    messages.try_emplace(std::move(text), std::move(message));
}

// The working lists of one check.
struct Findings {
    std::vector<std::string> missing_families;
    // The first frame of the first story in which each missing family is asked for.
    std::vector<std::optional<doc::ItemId>> family_items;
    std::map<std::string, Said> typography;
    std::vector<FaceGlyphs> glyphs;
    std::unordered_map<std::string, bool> available;
};

// Reads the paragraphs and runs of stories of one document.
class Scanner {
public:
    explicit Scanner(const doc::Document& d) : d_(d) {}

    StoryScan story(const doc::Story& story) {
        StoryScan found;
        const std::vector<doc::ByteRange> paras = story.para_ranges();
        // The flat text only for a story that may hold right-to-left letters: the story's pieces
        // tell without a copy of its whole text (each piece holds whole characters).
        bool rtl_story = false;
        story.text.for_each_view([&](std::string_view v) { rtl_story = rtl_story || may_hold_rtl(v); });
        const std::string flat = rtl_story ? story.text.str() : std::string();
        const std::string_view text(flat);
        auto run = story.runs().begin();
        const auto runs_end = story.runs().end();
        for (std::size_t p = 0; p < paras.size() && p < story.paras.size(); ++p) {
            const doc::ByteRange range = paras[p];
            const doc::ParaFormat& format = story.paras[p];
            const auto& para = paras_.get(format, [&] { return d_.styles->resolve_para(format); });
            const doc::ResolvedPara& resolved = para.value;
            const bool rtl = rtl_story && has_rtl(text.substr(range.start, range.end - range.start));
            family(resolved.chars.fontFamily, found);
            paragraph_typography(resolved.para, rtl, found);
            // The runs that overlap the paragraph; the iterator stays on the first of them.
            while (run != runs_end && (*run).end <= range.start) ++run;
            for (auto r = run; r != runs_end && (*r).start < range.end; ++r) {
                const doc::RunSpan span = *r;
                if (span.end <= range.start) continue;
                const RunValues& values = runs_.get({para.serial, *span.format}, [&] {
                    const doc::CharProps props = d_.styles->resolve_char(resolved.chars, *span.format);
                    return RunValues{props.fontFamily, props.diacriticPosition, props.positionalForm};
                }).value;
                family(values.fontFamily, found);
                if (rtl) {
                    const std::size_t a = std::max(span.start, range.start);
                    const std::size_t b = std::min(span.end, range.end);
                    if (has_rtl(text.substr(a, b - a))) run_typography(values, found);
                }
            }
        }
        return found;
    }

private:
    void family(const std::string& name, StoryScan& found) {
        std::string_view rest = name;
        while (rest.starts_with(doc::COMPOSITE_FONT_PREFIX)) rest.remove_prefix(doc::COMPOSITE_FONT_PREFIX.size());
        for (const doc::CompositeFont& composite : d_.styles->compositeFonts) {
            if (composite.name != rest) continue;
            for (const doc::CompositeFontEntry& entry : composite.entries) checked(entry.family, found);
            return;
        }
        checked(std::string(rest), found);
    }

    static void checked(const std::string& name, StoryScan& found) {
        if (name.empty()) return;
        if (std::ranges::find(found.families, name) == found.families.end()) found.families.push_back(name);
    }

    static void paragraph_typography(const doc::ParaProps& para, bool rtl, StoryScan& found) {
        if (rtl) {
            if (!para.arabicJustification.empty() && para.arabicJustification != "DefaultJustification")
                raise(found.typography, said("Arabic justification policy `{}` is preserved; vendor-specific "
                                             "Naskh/Arabic algorithms are not implemented",
                                             para.arabicJustification));
            if (para.paragraphKashidaWidth && para.arabicJustification != "DefaultJustification")
                raise(
                    found.typography,
                    said("Paragraph Kashida width preset is preserved; automatic elongation uses the engine's bounded "
                         "allocation"));
        }
        if (!para.mojikumi.empty() && para.mojikumi != "None" && para.mojikumi != "Nothing")
            raise(found.typography,
                  said("Mojikumi `{}` is preserved, but its spacing table is not applied", para.mojikumi));
        if (!para.kinsokuType.empty())
            raise(found.typography,
                  said("Kinsoku priority `{}` is preserved, but push-in/push-out priority is not applied",
                       para.kinsokuType));
    }

    static void run_typography(const RunValues& run, StoryScan& found) {
        if (doc::is_unapplied_preset(run.diacriticPosition))
            raise(found.typography,
                  said("Diacritic preset `{}` is preserved; font OpenType anchors and explicit offsets are used",
                       std::string(doc::display_name(run.diacriticPosition))));
        static constexpr std::string_view KNOWN[] = {"", "None", "Initial", "Medial", "Final", "Isolated", "Calculate"};
        if (std::ranges::find(KNOWN, std::string_view(run.positionalForm)) == std::end(KNOWN))
            raise(found.typography,
                  said("Unknown positional form `{}` is preserved but not applied", run.positionalForm));
    }

    const doc::Document& d_;
    Recent<doc::ParaFormat, doc::ResolvedPara> paras_;
    Recent<std::pair<std::uint64_t, doc::CharFormat>, RunValues> runs_;
};

// Results derived from immutable parts (a story record with its style sheet, a composition),
// kept while those parts live: the interface asks after every change, and most stories did not
// change. An entry counts only while its parts are alive, so an address met again is the same
// part and the entry is exact.
template <class Value, class... Parts>
class Memo {
public:
    template <class Make>
    Value get(const std::shared_ptr<Parts>&... parts, Make&& make) {
        {
            const std::lock_guard guard(lock_);
            for (const Entry& e : entries_)
                if (e.keys == Keys{parts.get()...} && alive(e)) return e.value;
        }
        Value value = make();
        const std::lock_guard guard(lock_);
        if (entries_.size() >= LIMIT) std::erase_if(entries_, [](const Entry& e) { return !alive(e); });
        if (entries_.size() >= LIMIT) entries_.clear();
        entries_.push_back(Entry{Keys{parts.get()...}, {parts...}, value});
        return value;
    }

private:
    static constexpr std::size_t LIMIT = 1024;
    using Keys = std::array<const void*, sizeof...(Parts)>;
    struct Entry {
        Keys keys;
        std::tuple<std::weak_ptr<Parts>...> held;
        Value value;
    };
    static bool alive(const Entry& e) {
        return std::apply([](const auto&... w) { return (!w.expired() && ...); }, e.held);
    }
    std::mutex lock_;
    std::vector<Entry> entries_;
};

StoryScan scan(const doc::Document& d, const std::shared_ptr<doc::Story>& story) {
    static Memo<StoryScan, doc::Story, doc::Styles> memo;
    return memo.get(story, d.styles, [&] { return Scanner(d).story(*story); });
}

void frame_missing_glyphs(const compose::ComposedStory& composed, const compose::FrameText& frame,
                          std::string_view text, int depth, std::vector<FaceGlyphs>& list);

// What a story's last composition held, frame by frame: the missing glyphs found in each frame
// (as `frame_missing_glyphs` finds them in a list of its own) and the runs' missing-font marks
// they were found under.
struct FoundByFrame {
    std::weak_ptr<const compose::ComposedStory> composed;
    std::vector<bool> missing_fonts;
    std::vector<std::vector<FaceGlyphs>> frames;
};

std::vector<bool> missing_fonts(const compose::ComposedStory& composed) {
    std::vector<bool> out;
    out.reserve(composed.styles.size());
    for (const compose::RunStyle& r : composed.styles) out.push_back(r.missing_font);
    return out;
}

// The missing glyphs of the story's composition: `missing_glyphs` at depth 0, found frame by
// frame and joined in frame order. A letter typed changes a frame or two of a long story, and
// the composer shares the lines of the others with the composition before (their text only
// moved): such a frame, holding no table or note, keeps what was found in it then.
std::vector<FaceGlyphs> missing_glyphs_by_frame(const std::shared_ptr<const compose::ComposedStory>& composed,
                                                const doc::Story& story) {
    static std::mutex lock;
    static std::unordered_map<std::uint64_t, FoundByFrame> last;  // by story id
    FoundByFrame now{composed, missing_fonts(*composed), {}};
    std::shared_ptr<const compose::ComposedStory> before;
    std::vector<std::vector<FaceGlyphs>> found_before;
    {
        const std::lock_guard guard(lock);
        if (auto it = last.find(composed->story.value); it != last.end() && it->second.missing_fonts == now.missing_fonts)
            if ((before = it->second.composed.lock())) found_before = it->second.frames;
    }
    const auto own_lines = [](const compose::FrameText& f) {
        return f.tables.empty() && f.notes.empty() ? f.lines.identity() : nullptr;
    };
    // The frames of the composition before by their lines, which it keeps alive.
    std::unordered_map<const void*, std::size_t> shared;
    if (before && found_before.size() == before->frames.size())
        for (std::size_t k = 0; k < before->frames.size(); ++k)
            if (const void* id = own_lines(before->frames[k])) shared.emplace(id, k);
    // Only a frame drawing a missing glyph, or holding tables or notes, reads the text.
    const auto draws_missing = [](const compose::FrameText& f) {
        if (!f.tables.empty() || !f.notes.empty()) return true;
        for (const compose::Line& line : f.lines)
            if (line.glyphs.draws_missing()) return true;
        return false;
    };
    std::optional<std::string> text;
    now.frames.reserve(composed->frames.size());
    for (const compose::FrameText& frame : composed->frames) {
        const void* id = own_lines(frame);
        const auto was = id ? shared.find(id) : shared.end();
        if (was != shared.end() && before->frames[was->second].item == frame.item) {
            now.frames.push_back(found_before[was->second]);
            continue;
        }
        if (!draws_missing(frame)) {
            now.frames.emplace_back();
            continue;
        }
        if (!text) text = story.text.str();
        std::vector<FaceGlyphs> in_frame;
        frame_missing_glyphs(*composed, frame, *text, 0, in_frame);
        now.frames.push_back(std::move(in_frame));
    }
    std::vector<FaceGlyphs> list;
    for (const std::vector<FaceGlyphs>& in_frame : now.frames)
        for (const FaceGlyphs& entry : in_frame) {
            auto into = std::ranges::find(list, entry.face, &FaceGlyphs::face);
            if (into == list.end()) into = list.insert(list.end(), FaceGlyphs{entry.face, {}, entry.item});
            for (const char32_t c : entry.chars)
                if (std::ranges::find(into->chars, c) == into->chars.end()) into->chars.push_back(c);
        }
    const std::lock_guard guard(lock);
    // A long session's closed documents leave their stories' records: dropped now and then.
    if (last.size() >= 4096) last.clear();
    last.insert_or_assign(composed->story.value, std::move(now));
    return list;
}

std::vector<FaceGlyphs> glyphs_of(const std::shared_ptr<const compose::ComposedStory>& composed,
                                  const doc::Story& story) {
    static Memo<std::vector<FaceGlyphs>, const compose::ComposedStory> memo;
    return memo.get(composed, [&] { return missing_glyphs_by_frame(composed, story); });
}

// The rows of the story's tables that no frame shows: every row of a table anchored past the
// overset point, and the rows after the last one shown of a table its frames cut off.
std::uint64_t overset_rows(const doc::Story& story, const compose::ComposedStory& composed) {
    std::uint64_t rows = 0;
    for (const auto& [id, table] : story.tables)
        if (const auto first = first_row_left_out(story, composed, id)) rows += table->rows.size() - *first;
    return rows;
}

std::uint64_t char_count(std::string_view text, std::size_t from) {
    std::uint64_t n = 0;
    for (std::size_t i = std::min(from, text.size()); i < text.size(); ++i)
        n += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    return n;
}

Said glyph_message(const FaceGlyphs& entry) {
    std::string listed;
    for (std::size_t i = 0; i < entry.chars.size() && i < GLYPHS_LISTED; ++i) {
        if (i > 0) listed += ' ';
        json::utf8::append(listed, entry.chars[i]);
    }
    const std::string family = entry.face ? entry.face->family : std::string();
    const std::string style = entry.face ? entry.face->style : std::string();
    if (entry.chars.size() > GLYPHS_LISTED)
        return said("Missing glyphs in {} {}: {} and {} more", family, style, listed,
                    entry.chars.size() - GLYPHS_LISTED);
    return said("Missing glyphs in {} {}: {}", family, style, listed);
}

bool is_pdf_or_svg(const doc::Asset& asset) {
    const std::span<const std::uint8_t> data = asset.data();
    static constexpr std::uint8_t PDF[] = {'%', 'P', 'D', 'F'};
    if (data.size() >= 4 && std::equal(PDF, PDF + 4, data.begin())) return true;
    return asset.mime == "image/svg+xml" || images::mime(data) == "image/svg+xml";
}

// The graphic's effective resolution across, in pixels per inch; none when it has no pixel width.
std::optional<double> effective_ppi(const doc::Item& item, const doc::Graphic& g, const doc::Asset& asset) {
    if (!asset.pixels) return std::nullopt;
    const auto& x = item.xf.m;
    const auto& c = g.xf.m;
    const double scale = std::hypot(x[0] * c[0] + x[2] * c[1], x[1] * c[0] + x[3] * c[1]);
    const double inches = std::max(g.size[0] * scale / 72.0, 0.000001);
    return (*asset.pixels)[0] / inches;
}

}  // namespace

std::optional<std::size_t> first_row_left_out(const doc::Story& story, const compose::ComposedStory& composed,
                                              std::uint64_t table) {
    if (!composed.overset) return std::nullopt;
    const auto it = story.tables.find(table);
    if (it == story.tables.end() || !it->second) return std::nullopt;
    const std::size_t total = it->second->rows.size();
    std::optional<std::size_t> shown;  // rows up to the last one shown
    for (const compose::FrameText& frame : composed.frames)
        for (const compose::TableFrag& t : frame.tables) {
            if (t.table != table) continue;
            if (t.last_fragment) return std::nullopt;
            for (const compose::PlacedCell& cell : t.cells)
                if (!cell.repeated) shown = std::max(shown.value_or(0), cell.row + 1);
        }
    if (shown) return *shown < total ? std::optional(*shown) : std::nullopt;
    if (const auto anchor = story.table_anchor(table); anchor && *anchor >= *composed.overset && total > 0)
        return std::size_t{0};
    return std::nullopt;
}

json::Value Issue::to_value() const {
    json::Value out = json::Value::object();
    out["severity"] = severity;
    out["kind"] = kind;
    out["message"] = message;
    add_said(out, reason);
    if (item) out["item"] = item->value;
    if (page) out["page"] = *page;
    return out;
}

namespace {

// The missing glyphs of one frame's own lines whose text lies between bytes `from` and `to`.
void frame_glyphs(const compose::ComposedStory& composed, const compose::FrameText& frame, std::string_view text,
                  std::size_t from, std::size_t to, std::vector<FaceGlyphs>& list) {
    for (const compose::Line& line : frame.lines) {
        for (const compose::PlacedGlyph& g : line.glyphs) {
            if (g.glyph_id != 0 || g.byte_len == 0) continue;
            if (g.style < composed.styles.size() && composed.styles[g.style].missing_font) continue;
            std::size_t at = frame.lines.byte_pos(line, g);
            if (at < from || at >= to || !char_boundary(text, at)) continue;
            const char32_t c = json::utf8::next_or_replacement(text, at);
            if (ignored_for_glyphs(c)) continue;
            const fonts::FontFace* face = g.face.get();
            auto entry = std::ranges::find(list, face, &FaceGlyphs::face);
            if (entry == list.end()) entry = list.insert(list.end(), FaceGlyphs{face, {}, std::nullopt});
            if (std::ranges::find(entry->chars, c) == entry->chars.end()) entry->chars.push_back(c);
        }
    }
}

}  // namespace

void missing_glyphs(const compose::ComposedStory& composed, std::string_view text, std::size_t from, std::size_t to,
                    std::vector<FaceGlyphs>& list) {
    for (const compose::FrameText& frame : composed.frames) frame_glyphs(composed, frame, text, from, to, list);
}

void missing_glyphs(const compose::ComposedStory& composed, std::string_view text, int depth,
                    std::vector<FaceGlyphs>& list) {
    for (const compose::FrameText& frame : composed.frames) frame_missing_glyphs(composed, frame, text, depth, list);
}

namespace {

// One frame's part of `missing_glyphs`: its lines, then its cells' and notes' compositions.
void frame_missing_glyphs(const compose::ComposedStory& composed, const compose::FrameText& frame,
                          std::string_view text, int depth, std::vector<FaceGlyphs>& list) {
    frame_glyphs(composed, frame, text, 0, text.size(), list);
    if (depth < MAX_DEPTH) {
        for (const compose::TableFrag& table : frame.tables)
            for (const compose::PlacedCell& cell : table.cells)
                if (cell.composed && cell.text) missing_glyphs(*cell.composed, *cell.text, depth + 1, list);
        for (const compose::PlacedNote& note : frame.notes)
            if (note.composed && note.text) missing_glyphs(*note.composed, *note.text, depth + 1, list);
    }
    // A cell's or a note's characters stand in the frame that holds them.
    if (depth == 0)
        for (FaceGlyphs& entry : list)
            if (!entry.item) entry.item = frame.item;
}

}  // namespace

// Whether an inline object placed in `frame` reaches into the text of a line above its own in
// the same column: a fixed leading keeps its value, so nothing moves out of its way. The first
// line of a column has no text above it to cover.
bool covers_lines_above(const compose::FrameText& frame, const compose::PlacedObject& o) {
    const compose::Line& line = frame.lines[o.line];
    if (!(o.y < line.baseline - line.leading - compose::FIT_TOLERANCE)) return false;
    for (std::size_t k = 0; k < o.line; ++k) {
        const compose::Line& above = frame.lines[k];
        if (above.column != line.column || above.glyphs.empty()) continue;
        if (above.baseline < line.baseline && o.y < above.baseline + above.descent - compose::FIT_TOLERANCE) return true;
    }
    return false;
}

// Inline objects taller than their line's leading holds, drawn over the lines above them. One
// issue for each, naming its page and the opening words of its paragraph.
void inline_objects(const doc::Document& d, const doc::Story& story, const compose::ComposedStory& composed,
                    std::vector<Issue>& issues) {
    std::vector<doc::ByteRange> ranges;
    for (const compose::FrameText& frame : composed.frames) {
        for (const compose::PlacedObject& o : frame.objects) {
            if (o.line >= frame.lines.size() || o.object >= story.objects.size() || !story.objects[o.object]) continue;
            if (!std::holds_alternative<doc::AnchorPosition::Inline>(story.objects[o.object]->position.value)) continue;
            if (!covers_lines_above(frame, o)) continue;
            const compose::Line& line = frame.lines[o.line];
            if (ranges.empty()) ranges = story.para_ranges();
            const std::size_t para = frame.lines.para_of(line);
            std::string words;
            if (para < ranges.size()) {
                const std::string text = doc::xref::clean(story.text.substr(ranges[para].start, ranges[para].end - ranges[para].start));
                const std::string_view trimmed = json::utf8::trim(text);
                std::size_t cut = 0, chars = 0;
                while (cut < trimmed.size() && chars < 40) {
                    json::utf8::next(trimmed, cut);
                    ++chars;
                }
                words = std::string(trimmed.substr(0, cut));
                if (cut < trimmed.size()) words += "…";
            }
            Issue covers = issue("warning", "inlineCoversText", [&] {
                const std::optional<std::uint64_t> page = d.page_of_item(frame.item);
                const std::string name = page ? d.page_name(*page) : std::string("?");
                // A paragraph of nothing but the graphic has no words to quote.
                if (words.empty()) return said("An inline graphic on page {} covers the lines above it", name);
                return said("An inline graphic on page {} covers the lines above it: “{}”", name, words);
            }());
            covers.item = frame.item;
            covers.page = d.page_of_item(frame.item);
            issues.push_back(std::move(covers));
        }
    }
}

std::vector<Issue> check(const Session& session, double min_ppi) {
    const DocState* state = session.active_state();
    if (!state || !state->doc) return {};
    const DocPtr snapshot = state->doc;
    std::unique_ptr<compose::Cache> own;
    return check(*snapshot, export_::session_cache(session, own), min_ppi);
}

std::vector<Issue> check(const doc::Document& d, const compose::Cache& cache, double min_ppi) {
    std::vector<Issue> issues;
    Findings found;
    const fonts::ScopedFonts fonts = fonts::FontDb::global().scoped(d.fontScope);
    for (const auto& [id, story] : d.stories) {
        if (!story) continue;
        const auto composed = cache.get(d, id);
        if (composed && composed->overset) {
            const std::uint64_t chars = char_count(story->text.str(), *composed->overset);
            const std::uint64_t rows = overset_rows(*story, *composed);
            Issue over = issue("error", "overset",
                               rows > 0 ? said("Overset text: {} characters and {} table rows", chars, rows)
                                        : said("Overset text: {} characters", chars));
            if (!story->frames.empty()) {
                over.item = story->frames.back();
                over.page = d.page_of_item(*over.item);
            }
            issues.push_back(std::move(over));
        }
        const StoryScan scanned = scan(d, story);
        for (const std::string& family : scanned.families) {
            auto known = found.available.find(family);
            if (known == found.available.end()) known = found.available.emplace(family, fonts.has_family(family)).first;
            if (!known->second && std::ranges::find(found.missing_families, family) == found.missing_families.end()) {
                found.missing_families.push_back(family);
                found.family_items.push_back(story->frames.empty() ? std::nullopt
                                                                   : std::optional(story->frames.front()));
            }
        }
        found.typography.insert(scanned.typography.begin(), scanned.typography.end());
        if (!composed) continue;
        inline_objects(d, *story, *composed, issues);
        for (const FaceGlyphs& entry : glyphs_of(composed, *story)) {
            auto into = std::ranges::find(found.glyphs, entry.face, &FaceGlyphs::face);
            if (into == found.glyphs.end())
                into = found.glyphs.insert(found.glyphs.end(), FaceGlyphs{entry.face, {}, entry.item});
            for (const char32_t c : entry.chars)
                if (std::ranges::find(into->chars, c) == into->chars.end()) into->chars.push_back(c);
        }
    }
    // Where a missing font or glyph is first met: a frame of the story, and its page.
    const auto at = [&](Issue found_at, std::optional<doc::ItemId> item) {
        if (item) {
            found_at.item = item;
            found_at.page = d.page_of_item(*item);
        }
        issues.push_back(std::move(found_at));
    };
    for (std::size_t i = 0; i < found.missing_families.size(); ++i)
        at(issue("error", "missingFont", said("Missing font: {}", found.missing_families[i])), found.family_items[i]);
    for (const auto& [text, message] : found.typography)
        issues.push_back(issue("warning", "unsupportedTypography", message));
    for (const FaceGlyphs& entry : found.glyphs) at(issue("error", "missingGlyphs", glyph_message(entry)), entry.item);
    // Endnotes show only in the endnote frame: without one (a file made before it was made for
    // every road, its frame's story gone) none of them prints.
    const doc::Story* endnote_story = d.endnoteStory ? d.story(*d.endnoteStory) : nullptr;
    if (!endnote_story || endnote_story->frames.empty())
        if (const std::uint64_t notes = endnotes::count(d); notes > 0)
            issues.push_back(issue("error", "unshownEndnotes",
                                   notes == 1 ? said("1 endnote has no endnote frame and does not print")
                                              : said("{} endnotes have no endnote frame and do not print", notes)));

    // An asset whose bytes the document lacks is missing; a linked one's state is otherwise the
    // Links panel's (`links::status`), found once per asset.
    std::unordered_map<std::uint64_t, std::string_view> states;
    const auto link_state = [&](const doc::Asset& asset) -> std::string_view {
        if (asset.data().empty()) return "missing";
        if (!asset.link) return "embedded";
        auto [at, added] = states.try_emplace(asset.id.value);
        if (added) at->second = links::status(asset);
        return at->second;
    };

    // Items of the document spreads, a group before its members; their pages are found at once.
    const bool print = d.settings->intent == doc::Intent::Print;
    const std::size_t first_item_issue = issues.size();
    for (const auto& spread : d.spreads) {
        if (!spread) continue;
        for (const auto& top : spread->items) {
            if (!top) continue;
            top->walk([&](const doc::Item& item) {
                if (const doc::Graphic* g = item.content.graphic()) {
                    const auto at = d.assets.find(g->asset);
                    if (at == d.assets.end() || !at->second) {
                        issues.push_back(issue("error", "missingLink", said("Missing graphic")));
                    } else if (const doc::Asset& asset = *at->second; link_state(asset) == "missing") {
                        issues.push_back(
                            issue("error", "missingLink", said("Missing link: {}", asset.link.value_or(asset.name))));
                    } else if (link_state(asset) == "modified") {
                        issues.push_back(issue("warning", "modifiedLink", said("Modified link: {}", *asset.link)));
                    } else if (print && !is_pdf_or_svg(asset)) {
                        if (auto ppi = effective_ppi(item, *g, asset); ppi && *ppi < min_ppi)
                            issues.push_back(issue("warning", "lowResolution",
                                                   said("{}: effective {} ppi (< {})", asset.name, decimal(*ppi, 0),
                                                        decimal(min_ppi, 0))));
                        else return;
                    } else {
                        return;
                    }
                    issues.back().item = item.id;
                } else if (const doc::TextFrame* frame = item.content.text()) {
                    const doc::Story* story = d.story(frame->story);
                    if (!story || !story->text.empty()) return;
                    issues.push_back(issue("warning", "emptyText", said("Empty text frame")));
                    issues.back().item = item.id;
                }
            });
        }
    }
    std::vector<doc::ItemId> located;
    for (std::size_t i = first_item_issue; i < issues.size(); ++i) located.push_back(*issues[i].item);
    const std::vector<std::uint64_t> pages = doc::item_pages(d.spreads, located);
    for (std::size_t i = 0; i < located.size(); ++i)
        if (pages[i] != doc::NO_PAGE) issues[first_item_issue + i].page = pages[i];

    if (print)
        for (const color::Swatch& swatch : d.swatches) {
            const auto* value = swatch.value.get<color::SwatchValue::Color>();
            if (value && value->color.model() == color::Color::Model::Rgb)
                issues.push_back(issue("warning", "rgbColor", said("RGB swatch in a print document: {}", swatch.name)));
        }
    return issues;
}

EngineResult<json::Value> run(Session& session, const json::Value& params) {
    const double min_ppi = number_param(params, "minPpi").value_or(DEFAULT_PPI);
    const std::vector<Issue> issues = check(session, min_ppi);
    json::Value list = json::Value::array();
    std::uint64_t errors = 0;
    for (const Issue& i : issues) {
        errors += i.severity == "error";
        list.push_back(i.to_value());
    }
    json::Value out = json::Value::object();
    out["errors"] = errors;
    out["warnings"] = issues.size() - errors;
    out["issues"] = std::move(list);
    return out;
}

void add_to_export(const Session& session, json::Value& answer) {
    const DocState* state = session.active_state();
    if (!state || !state->doc) return;
    const DocPtr snapshot = state->doc;
    std::unique_ptr<compose::Cache> own;
    add_to_export(*snapshot, export_::session_cache(session, own), answer, {}, state->merged.get());
}

namespace {

// `w` said of page `name`: " (page {})" before a closing full stop, else after it all.
Said on_page(Said w, std::string name) {
    const bool sentence = w.key.ends_with('.');
    if (sentence) w.key.pop_back();
    w.key += sentence ? " (page {})." : " (page {})";
    w.args.push_back(std::move(name));
    if (!w.forms.empty()) w.forms.push_back(Said::Form::Data);
    return w;
}

// Whether the merge's findings say all of `issue` by record and field: an overset story whose
// field oversets, characters a face lacks that fields of that face lack.
bool said_by_records(const Issue& issue, std::span<const datamerge::RecordFinding> records) {
    if (issue.kind == "overset")
        return issue.item && std::ranges::any_of(records, [&](const datamerge::RecordFinding& r) {
                   return r.overset && r.frame == issue.item;
               });
    // The finding's characters are listed whole only without "and {} more".
    if (issue.kind != "missingGlyphs" || issue.reason.args.size() != 3 || issue.reason.key.find("more") != std::string::npos)
        return false;
    std::vector<char32_t> lacked;
    for (const datamerge::RecordFinding& r : records)
        if (r.family == issue.reason.args[0] && r.style == issue.reason.args[1])
            lacked.insert(lacked.end(), r.chars.begin(), r.chars.end());
    const std::string& listed = issue.reason.args[2];
    for (std::size_t at = 0; at < listed.size();) {
        const char32_t c = json::utf8::next_or_replacement(listed, at);
        if (c != U' ' && std::ranges::find(lacked, c) == lacked.end()) return false;
    }
    return true;
}

}  // namespace

void add_to_export(const doc::Document& d, const compose::Cache& cache, json::Value& answer, std::string_view member,
                   const datamerge::MergedRecords* merged) {
    if (!answer.is_object()) return;
    const std::vector<Issue> issues = check(d, cache, DEFAULT_PPI);
    const std::vector<datamerge::RecordFinding> records =
        merged ? datamerge::record_findings(d, *merged) : std::vector<datamerge::RecordFinding>{};
    json::Value reasons = answer.contains("warningReasons") && answer["warningReasons"].is_array()
                              ? answer["warningReasons"]
                              : json::Value::array();
    const auto warn = [&](Said w) {
        if (!member.empty()) {
            // A book's member: its file named first, as the book's other warnings are.
            w.key = "{}: " + w.key;
            w.args.insert(w.args.begin(), std::string(member));
            if (!w.forms.empty()) w.forms.insert(w.forms.begin(), Said::Form::Data);
        }
        if (!answer.contains("warnings") || !answer["warnings"].is_array()) answer["warnings"] = json::Value::array();
        answer["warnings"].push_back(w.text());
        if (!w.args.empty()) reasons.push_back(said_value(w));
    };
    std::uint64_t errors = 0;
    for (const Issue& issue : issues) {
        errors += issue.severity == "error";
        // A merged document names what its records print wrong by record and field, below.
        if (said_by_records(issue, records)) continue;
        if (issue.kind == "overset")
            warn(issue.page ? said("the story ending on page {} is overset", d.page_name(*issue.page))
                            : said("a story without a frame on a page is overset"));
        else if (issue.page)
            // The finding as preflight words it, with the page it is on.
            warn(on_page(issue.reason, d.page_name(*issue.page)));
        else
            warn(issue.reason);
    }
    for (const datamerge::RecordFinding& r : records) warn(r.page ? on_page(r.said, d.page_name(*r.page)) : r.said);
    if (!reasons.empty()) answer["warningReasons"] = std::move(reasons);
    if (errors > 0) {
        const json::Value* before = answer.contains("preflightErrors") ? &answer["preflightErrors"] : nullptr;
        answer["preflightErrors"] = errors + (before && before->is_number_unsigned() ? before->get<std::uint64_t>() : 0);
    }
}

}  // namespace brivane::engine::cmd::preflight
