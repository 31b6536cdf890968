// Image reference lists: the captions of the illustrated image table exported as lines or as a
// tab-separated table, and read back from either form.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <deque>
#include <map>
#include <tuple>

#include <fmt/format.h>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "engine/cmd/quendrel.h"
#include "engine/cmd/spec.h"
#include "engine/quendrel/image_toc.h"
#include "engine/session.h"
#include "json/utf8.h"

namespace brivane::engine::cmd::quendrel {

namespace quendrel_refs {

using engine::quendrel::TOC_CAPTION_PREFIX;
using engine::quendrel::TOC_PREFIX;
using engine::quendrel::TOC_SEPARATOR;

constexpr std::string_view EXPORT_REFS = "quendrel.imageReferences";
constexpr std::string_view UPDATE_REFS = "quendrel.updateImageReferences";
// Written as the first line of an exported table and compared on the way back in, so that the
// header isn't taken for a row.
constexpr std::string_view HEADER = "Page\tFichier\tLégende";

using Record = std::tuple<std::uint64_t, std::uint64_t, doc::StoryId>;

// The whole of `s` must be a number: "12" and "+12" give 12, while "", "12a", "-1" and a value
// beyond 64 bits give nothing. The plus sign is removed by hand because from_chars doesn't accept
// one.
std::optional<std::uint64_t> unsigned_part(std::string_view s) {
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Collects the text items whose label is the caption prefix followed by two numbers, at any depth
// of grouping. The numbers become the sort key: a remainder of "3:7" or "3:7:x" gives (3, 7), and
// anything after a second colon is ignored. A label without two valid numbers is passed over.
void walk(const doc::Item& item, std::vector<Record>& out) {
    if (item.label.starts_with(TOC_CAPTION_PREFIX))
        if (const auto* t = item.content.text()) {
            const std::string_view rest = std::string_view(item.label).substr(TOC_CAPTION_PREFIX.size());
            const std::size_t colon = rest.find(':');
            if (colon != std::string_view::npos) {
                const std::size_t second_end = rest.find(':', colon + 1);
                const auto a = unsigned_part(rest.substr(0, colon));
                const auto b = unsigned_part(rest.substr(colon + 1, second_end == std::string_view::npos
                                                                         ? std::string_view::npos
                                                                         : second_end - colon - 1));
                if (a && b) out.emplace_back(*a, *b, t->story);
            }
        }
    if (const auto* g = item.content.group())
        for (const auto& m : g->items) walk(*m, out);
}

// Each story must fill exactly one line, since the plain form is matched back by line number. A
// "\r\n" inside a story becomes two spaces.
std::string reference_line(std::string_view text) {
    std::string line(text);
    std::ranges::replace(line, '\n', ' ');
    std::ranges::replace(line, '\r', ' ');
    return line;
}

// A final line feed ends the last line and doesn't start another: "a\n\nb\n" gives "a", "" and
// "b". Empty lines in between are kept, because they count as entries. A carriage return is
// dropped only in front of a line feed.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    return lines;
}

EngineResult<void> replace_text(doc::Document& d, doc::StoryId id, std::string_view text) {
    doc::Story* story = d.story_mut(id);
    if (!story) return std::unexpected(bad(UPDATE_REFS, "missing reference story"));
    story->replace(0, story->text.size(), text);
    return {};
}

}  // namespace quendrel_refs

using namespace quendrel_refs;

// Gives the stories in the one order that both export and update rely on, so that line i of the
// text belongs to story i in either direction. Changing the order or the filter here changes what
// an already exported text means.
std::vector<doc::StoryId> reference_stories(const doc::SpreadList& spreads) {
    std::vector<Record> records;
    std::uint64_t n = 0;
    for (const auto& spread : spreads)
        for (const auto& shared : spread->items) {
            const doc::Item& item = *shared;
            if (item.label.starts_with(TOC_PREFIX))
                if (const auto* g = item.content.group())
                    for (const auto& child : g->items)
                        if (const auto* t = child->content.text(); t && !child->label.starts_with(TOC_CAPTION_PREFIX))
                            records.emplace_back(0, n++, t->story);
            walk(item, records);
        }
    // The story id takes no part in the comparison, and the stable sort leaves captions with equal
    // numbers in document order.
    std::ranges::stable_sort(records, [](const Record& a, const Record& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    std::vector<doc::StoryId> out;
    out.reserve(records.size());
    for (const Record& r : records) out.push_back(std::get<2>(r));
    return out;
}

EngineResult<json::Value> image_references(Session& session, const json::Value&) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const doc::Document& d = *state->doc;
    // File names by story, for the table's second column. A row whose asset is gone gets an empty
    // name rather than an error.
    std::map<doc::StoryId, std::string> files;
    for (const engine::quendrel::TocRow& row : engine::quendrel::toc_rows(d)) {
        const auto asset = d.assets.find(row.asset);
        files[row.story] = asset == d.assets.end() ? std::string() : asset->second->name;
    }
    std::string text;
    std::string table = fmt::format("{}\n", HEADER);
    const std::vector<doc::StoryId> stories = reference_stories(d.spreads);
    for (const doc::StoryId id : stories) {
        const doc::Story* story = d.story(id);
        if (!story) return std::unexpected(bad(EXPORT_REFS, "missing reference story"));
        const std::string line = reference_line(story->text.str());
        text += line;
        text += '\n';
        const auto prefix = engine::quendrel::toc_page_prefix(line);
        std::string caption(engine::quendrel::toc_caption(line));
        // A tab in the caption would read back as another column.
        std::ranges::replace(caption, '\t', ' ');
        const auto file = files.find(id);
        // A story with no image row has an empty file column, and update_image_references skips
        // such a line.
        table += fmt::format("{}\t{}\t{}\n", prefix.value_or(""), file == files.end() ? "" : file->second, caption);
    }
    return json::Value{{"entries", stories.size()}, {"table", table}, {"text", text}};
}

// Takes either exported form. Plain lines are matched by position and must cover every story;
// table rows are matched by file name and may cover only some of them.
EngineResult<json::Value> update_image_references(Session& session, const json::Value& params) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const json::Value* given = member(params, "text");
    if (!given || !given->is_string()) return std::unexpected(bad(UPDATE_REFS, "missing text"));
    const std::string& text = given->get_ref<const std::string&>();
    if (text.size() > MAX_REFERENCE_TEXT) return std::unexpected(bad(UPDATE_REFS, "reference text is too large"));
    const std::vector<std::string> lines = split_lines(text);
    // A tab in any line makes the whole text a table.
    const bool table = std::ranges::any_of(lines, [](const std::string& l) { return l.find('\t') != std::string::npos; });
    if (!table) {
        const std::vector<doc::StoryId> stories = reference_stories(state->doc->spreads);
        // The counts are compared before the edit opens, because with a line missing or added each
        // later caption would land on the wrong story.
        if (stories.empty() || stories.size() != lines.size())
            return std::unexpected(bad(
                UPDATE_REFS, said("expected {} lines, received {}; document unchanged", stories.size(), lines.size())));
        return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
            for (std::size_t i = 0; i < stories.size(); ++i)
                if (auto st = replace_text(d, stories[i], lines[i]); !st) return std::unexpected(st.error());
            return json::Value{{"entries", stories.size()}};
        });
    }
    // Captions wait in a queue per file name, so an image placed twice takes its two rows in the
    // order they were written.
    std::map<std::string, std::deque<std::string>> queued;
    for (const std::string& line : lines) {
        // Trimmed only for the header test, so that trailing blanks don't hide it. The fields are
        // cut from the full line, where a trailing tab still marks an empty caption.
        std::string_view end_trimmed = line;
        while (!end_trimmed.empty() && std::isspace(static_cast<unsigned char>(end_trimmed.back()))) end_trimmed.remove_suffix(1);
        if (end_trimmed == HEADER) continue;
        std::vector<std::string_view> fields;
        std::string_view rest = line;
        for (std::size_t tab; (tab = rest.find('\t')) != std::string_view::npos; rest.remove_prefix(tab + 1))
            fields.push_back(rest.substr(0, tab));
        fields.push_back(rest);
        if (fields.size() < 2) continue;
        const std::string_view file = json::utf8::trim(fields[1]);
        if (file.empty()) continue;
        std::string caption;
        // Tabs typed inside a caption are joined again with spaces: "12\ta.jpg\tOne\tTwo" gives
        // "One Two". The page column, field 0, isn't used; the page comes from the document.
        for (std::size_t f = 2; f < fields.size(); ++f) {
            if (f > 2) caption += ' ';
            caption += fields[f];
        }
        queued[std::string(file)].emplace_back(json::utf8::trim(caption));
    }
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        std::uint64_t updated = 0;
        for (const engine::quendrel::TocRow& row : engine::quendrel::toc_rows(d)) {
            const auto asset = d.assets.find(row.asset);
            if (asset == d.assets.end()) continue;
            const auto q = queued.find(asset->second->name);
            // A row with no caption left in its queue keeps its text, which is what lets a partial
            // table update just the images it names.
            if (q == queued.end() || q->second.empty()) continue;
            const doc::Story* story = d.story(row.story);
            if (!story) return std::unexpected(bad(UPDATE_REFS, "missing reference story"));
            const std::string text = story->text.str();
            const auto prefix = engine::quendrel::toc_page_prefix(text);
            // The page shown in the present text is kept, and the name of the row's page serves
            // only when the text has no page prefix.
            const std::string page = prefix ? std::string(*prefix) : d.page_name(row.page);
            const std::string caption = fmt::format("{}{}{}", page, TOC_SEPARATOR, q->second.front());
            q->second.pop_front();
            if (auto st = replace_text(d, row.story, caption); !st) return std::unexpected(st.error());
            ++updated;
        }
        // Names that still have captions waiting: files not found in the document, and files
        // listed more often than they are placed. Each is reported once, and the other updates
        // stand.
        json::Value unknown = json::Value::array();
        for (const auto& [name, captions] : queued)
            if (!captions.empty()) unknown.push_back(name);
        return json::Value{{"entries", updated}, {"unknown", unknown}};
    });
}

}  // namespace brivane::engine::cmd::quendrel
