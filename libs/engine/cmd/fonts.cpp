// Fonts in the document: which (family, style) pairs the text resolves to, counted in characters,
// and replacing one family (or one family and style) by another in local formatting and styles.

#include "engine/cmd/fonts.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/cjk.h"
#include "doc/document.h"
#include "doc/notes.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/styles/text_styles.h"
#include "doc/table.h"
#include "engine/session.h"
#include "fonts/fontdb.h"
#include "json/utf8.h"

namespace brivane::engine::cmd::fonts {

namespace {

using Usage = std::map<std::pair<std::string, std::string>, std::uint64_t>;

// Works in two separate passes over a document. Listing resolves each run through its paragraph's
// base properties into a map keyed by family and style, then asks the document's scoped font
// database which of those pairs it can supply. Replacing packs the parameters into one Request,
// whose match and swap rule is applied first to the style sheet, if wanted, and then to the local
// formatting of the stories. A read-only search for matches comes before each request for mutable
// access to a story, table, cell or note, so parts without a match are left alone.
std::uint64_t scalar_count(std::string_view bytes) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so each character is
    // counted once by its lead byte: the two bytes C3 A9 give 1. The slice must begin and end on
    // character boundaries for the count to be exact.
    return static_cast<std::uint64_t>(
        std::ranges::count_if(bytes, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

const char* source_name(brivane::fonts::FontSource::Kind kind) {
    switch (kind) {
        case brivane::fonts::FontSource::Kind::Builtin: return "bundled";
        case brivane::fonts::FontSource::Kind::System: return "installed";
        case brivane::fonts::FontSource::Kind::Document: return "document";
    }
    // Reached only with a value outside the enumerators, since each case above returns.
    return "bundled";
}

// Adds the characters of one story (not its tables or notes) to the usage map.
void count_story(const doc::Document& d, const doc::Story& story, Usage& usage) {
    // Copied into a vector so that the loops below can index the runs and resume from a remembered
    // position.
    std::vector<doc::RunSpan> runs;
    for (const doc::RunSpan r : story.runs()) runs.push_back(r);
    const std::vector<doc::ByteRange> paras = story.para_ranges();
    // The string has to stay alive as long as the view on the next line, which the loops slice and
    // decode.
    const std::string flat = story.text.str();
    const std::string_view text = flat;
    // Index of the first run that can still touch the current paragraph. It only moves forward,
    // which relies on runs and paragraphs both ascending in the text. A run that ends after the
    // paragraph's start is kept, because one run may span several paragraphs.
    std::size_t first_run = 0;
    for (std::size_t i = 0; i < paras.size(); ++i) {
        const doc::ByteRange p = paras[i];
        // A paragraph beyond the stored formats resolves as one with default formatting, so the
        // index never leaves the vector.
        const doc::CharProps base = d.styles->resolve_para(i < story.paras.size() ? story.paras[i] : doc::ParaFormat{}).chars;
        while (first_run < runs.size() && runs[first_run].end <= p.start) ++first_run;
        for (std::size_t k = first_run; k < runs.size() && runs[k].start <= p.end; ++k) {
            const doc::RunSpan run = runs[k];
            // The overlap of run and paragraph: a run over bytes 0 to 10 and a paragraph over 6 to
            // 20 give 6 to 10. Without overlap hi is not above lo, and the count below stays 0
            // instead of wrapping in the unsigned subtraction.
            const std::size_t lo = std::max(run.start, p.start);
            const std::size_t hi = std::min(run.end, p.end);
            const std::uint64_t n = hi > lo ? scalar_count(text.substr(lo, hi - lo)) : 0;
            // An empty paragraph has no characters to count, but the run covering its position
            // still sets its font. Letting it through adds 0 to the map, which creates the pair,
            // so the font is listed with a count of 0.
            const bool empty_start = p.start == p.end && run.start <= p.start && run.end > p.start;
            if (n == 0 && !empty_start) continue;
            const doc::CharProps props = d.styles->resolve_char(base, *run.format);
            // A composite font is a name for several real fonts chosen by character, so its text
            // is counted one character at a time under the entry that serves it. The composite's
            // own name never becomes a key here, and a character without an entry is not counted.
            if (const doc::CompositeFont* composite = doc::find_composite_font(d.styles->compositeFonts, props.fontFamily)) {
                for (std::size_t j = lo; j < hi;) {
                    // Decoding also advances j past the character, which is what moves this loop
                    // on.
                    const doc::CompositeFontEntry* entry = composite->entry_for(json::utf8::next(text, j));
                    if (entry) ++usage[{entry->family, entry->style}];
                }
                continue;
            }
            usage[{props.fontFamily, props.fontStyle}] += n;
        }
    }
}

// Whether the rule matches these attributes.
bool matches(const doc::CharAttrs& a, std::string_view family, std::optional<std::string_view> style) {
    // Only attributes set here can match. An unset family or style is inherited from elsewhere and
    // is left to the place that sets it.
    if (!a.fontFamily || !json::utf8::equal_ascii_nocase(*a.fontFamily, family)) return false;
    return !style || (a.fontStyle && json::utf8::equal_ascii_nocase(*a.fontStyle, *style));
}

// The parsed parameters of one replacement. An absent style matches any style of the family, and
// an absent to_style keeps the style that was there.
struct Request {
    std::string family;
    std::optional<std::string> style;
    std::string to_family;
    std::optional<std::string> to_style;

    // The view points into this request's own string, so it must not outlive the request.
    std::optional<std::string_view> style_view() const { return style ? std::optional<std::string_view>(*style) : std::nullopt; }
    std::optional<std::string_view> to_style_view() const {
        return to_style ? std::optional<std::string_view>(*to_style) : std::nullopt;
    }
    // The qualified name is needed because the member of the same name hides the free function.
    bool matches(const doc::CharAttrs& a) const { return fonts::matches(a, family, style_view()); }
    bool apply(doc::CharAttrs& a) const { return swap(a, family, style_view(), to_family, to_style_view()); }
};

// Whether any run of the story, its tables' cells or its footnotes matches.
bool story_matches(const doc::Story& story, const Request& r) {
    if (std::ranges::any_of(story.chars, [&](const doc::CharRun& run) { return r.matches(*run.format.over); }))
        return true;
    for (const auto& [id, table] : story.tables)
        for (const doc::Cell& cell : table->cells)
            if (story_matches(cell.text, r)) return true;
    return std::ranges::any_of(story.notes, [&](const auto& note) { return story_matches(note->text, r); });
}

// True when a run of the story itself matches.
bool runs_match(const doc::Story& story, const Request& r) {
    return std::ranges::any_of(story.chars, [&](const doc::CharRun& run) { return r.matches(*run.format.over); });
}

// Replaces in the runs of one story (raising `rev` once when any matched); the count.
std::uint64_t replace_runs(doc::Story& story, const Request& r) {
    std::uint64_t changed = 0;
    // Tested first so that mutable access to the runs is requested only when something will
    // change.
    if (!runs_match(story, r)) return 0;
    story.chars.for_each_mut([&](doc::CharRun& run) {
        if (r.matches(*run.format.over)) changed += r.apply(run.format.over.mut());
    });
    if (changed) ++story.rev;
    return changed;
}

// The runs of the story, then of its tables' cells in grid order, then of its footnotes.
std::uint64_t replace_story(doc::Story& story, const Request& r) {
    std::uint64_t changed = replace_runs(story, r);
    // Ids are gathered before any change, so table_mut is not called while the loop is still
    // walking story.tables. The notes below are handled the same way.
    std::vector<std::uint64_t> tables;
    for (const auto& [id, table] : story.tables)
        if (std::ranges::any_of(table->cells, [&](const doc::Cell& c) { return story_matches(c.text, r); }))
            tables.push_back(id);
    for (const std::uint64_t id : tables)
        for (doc::Cell& cell : story.table_mut(id)->cells)
            if (runs_match(cell.text, r)) changed += replace_runs(cell.text.mut(), r);
    std::vector<std::uint64_t> notes;
    for (const auto& note : story.notes)
        if (story_matches(note->text, r)) notes.push_back(note->id);
    for (const std::uint64_t id : notes) changed += replace_runs(story.note_mut(id)->text, r);
    return changed;
}

}  // namespace

bool swap(doc::CharAttrs& attrs, std::string_view family, std::optional<std::string_view> style,
          std::string_view to_family, std::optional<std::string_view> to_style) {
    if (!matches(attrs, family, style)) return false;
    attrs.fontFamily = std::string(to_family);
    // Without a new style the old one stays, even if the new family has no such style. The result
    // reports a match and not a difference, so replacing a font by itself still returns true.
    if (to_style) attrs.fontStyle = std::string(*to_style);
    return true;
}

EngineResult<json::Value> list(Session& session, const json::Value&) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const doc::Document& d = *s->doc;
    // Spelled from the outer namespace because plain fonts names the command namespace here.
    const brivane::fonts::ScopedFonts db = brivane::fonts::FontDb::global().scoped(d.fontScope);
    Usage usage;
    for (const auto& [id, story] : d.stories) {
        count_story(d, *story, usage);
        for (const auto& [table_id, table] : story->tables)
            for (const doc::Cell& cell : table->cells) count_story(d, cell.text, usage);
        for (const auto& note : story->notes) count_story(d, note->text, usage);
    }
    json::Value known = json::Value::array();
    json::Value missing = json::Value::array();
    // The map is ordered by family and then style, so both arrays come out sorted that way.
    for (const auto& [key, characters] : usage) {
        const auto& [family, style] = key;
        json::Value v = json::Value::object();
        v["family"] = family;
        v["style"] = style;
        v["characters"] = characters;
        // The two flags exclude each other: an unknown family reports missing alone, while a known
        // family without the wanted style reports styleMissing alone.
        const bool gone = !db.has_family(family);
        bool style_gone = false;
        // Stays null when the family is unknown or the database returns no face for the pair.
        v["source"] = nullptr;
        if (!gone) {
            const std::vector<std::string> styles = db.styles(family);
            style_gone = std::ranges::none_of(styles, [&](const std::string& n) { return json::utf8::equal_ascii_nocase(n, style); });
            if (const auto face = db.face(family, style)) v["source"] = source_name(face->source.kind);
        }
        v["missing"] = gone;
        v["styleMissing"] = style_gone;
        (gone || style_gone ? missing : known).push_back(std::move(v));
    }
    for (json::Value& v : known) missing.push_back(std::move(v));
    return missing;
}

EngineResult<json::Value> replace(Session& session, const json::Value& params) {
    Request r;
    const auto family = str_param(params, "family");
    if (!family) return std::unexpected(bad("font.replace", "missing family"));
    r.family = *family;
    r.style = str_param(params, "style");
    const auto to_family = str_param(params, "toFamily");
    if (!to_family) return std::unexpected(bad("font.replace", "missing toFamily"));
    r.to_family = *to_family;
    r.to_style = str_param(params, "toStyle");
    const json::Value* redefine = member(params, "redefineStyles");
    // Styles are included unless the member is exactly the boolean false; an absent or non-boolean
    // value counts as true.
    const bool styles = !(redefine && redefine->is_boolean() && !redefine->get<bool>());
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        std::uint64_t changed = 0;
        if (styles) {
            doc::Styles& sheet = d.styles_mut();
            // The boolean result adds 1 for each style that matched.
            for (doc::ParagraphStyle& p : sheet.paragraph) changed += r.apply(p.chars);
            for (doc::CharacterStyle& c : sheet.character) changed += r.apply(c.chars);
            for (doc::CompositeFont& font : sheet.compositeFonts)
                for (doc::CompositeFontEntry& e : font.entries)
                    if (json::utf8::equal_ascii_nocase(e.family, r.family) && (!r.style || json::utf8::equal_ascii_nocase(e.style, *r.style))) {
                        // Entries hold plain strings rather than optional attributes, so the
                        // shared swap does not fit and its rule is repeated here. The two must be
                        // kept in step.
                        e.family = r.to_family;
                        if (r.to_style) e.style = *r.to_style;
                        ++changed;
                    }
        }
        std::vector<doc::StoryId> ids;
        for (const auto& [id, story] : d.stories)
            if (story_matches(*story, r)) ids.push_back(id);
        for (const doc::StoryId id : ids) changed += replace_story(*d.story_mut(id), r);
        json::Value out = json::Value::object();
        out["changed"] = changed;
        return out;
    });
}

}  // namespace brivane::engine::cmd::fonts
