#pragma once
// Find and change: text searches (plain text with caret codes, or GREP with tilde codes) and
// the object search. One compiled pattern serves a command; nothing survives between commands.
// A pattern that is refused, or a search that passes its limits or the command's deadline,
// fails "bad GREP: {}" and changes nothing. What survives is where a walk stands (`Walk`): the
// match it last stopped at and the scope it began with, for the next step of the same walk.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/ids.h"
#include "doc/selection.h"
#include "engine/error.h"
#include "json/value.h"

namespace brivane::compose::regex {
class Pattern;
struct Limits;
}  // namespace brivane::compose::regex

namespace brivane::doc {
struct Document;
}

namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::find {

// The bounds of every search a find command makes (the interface thread's; tests shrink them).
compose::regex::Limits& limits();

// One step from a story into a text inside it: a footnote or an endnote by id, or the cell at
// `row`, `col` of the table `id`.
struct Step {
    enum class Kind : std::uint8_t { Footnote, Endnote, Cell };
    Kind kind = Kind::Footnote;
    std::uint64_t id = 0;
    std::uint64_t row = 0;
    std::uint64_t col = 0;
    bool operator==(const Step&) const = default;
};

// A byte range of one text, end exclusive: the story's own, or the one `path` leads to inside it.
struct Range {
    doc::StoryId story;
    std::size_t start = 0;
    std::size_t end = 0;
    std::vector<Step> path;
    bool operator==(const Range&) const = default;
};

// Where Find Next, Change or Change/Find last stopped: the match, and for the Search choice
// "selection" the text selected when the walk began, which the walk keeps searching though the
// selection is now the match. It holds while the document is `doc` and the selection `left`.
struct Walk {
    std::weak_ptr<const doc::Document> doc;
    doc::Selection left;
    Range match;
    std::optional<Range> scope;
};

// `text` with every code of the plain group ("^p", "^t", …, "^^") or of the GREP group ("~b",
// "\r", "~#", …) replaced, pair by pair in table order.
std::string metachars(std::string_view text, bool grep);

// The pattern of {find, grep?, wholeWord?, caseSensitive?}: "missing `find`", "empty search"
// or "bad GREP: {}", each naming "find".
EngineResult<std::shared_ptr<const compose::regex::Pattern>> build(const json::Value& params);

// The ranges a text search covers: {story} alone, else scope "story" or "selection" from the
// text selection (for "selection", the scope of the walk standing at the selection, if any), else the whole document: every story in ascending id, each followed by its
// footnotes, endnotes and table cells (and the texts inside those). The endnote story is left
// out: it is made again from the endnotes after every edit. A selection in a table cell or
// footnote has no range in the story's own text: scope "selection" then fails "no text selected".
EngineResult<std::vector<Range>> scope(const Session& session, const json::Value& params);

// The handlers of `find.find`, `find.change` and `find.next`. Count lists, and Find Next visits,
// the matches in reading order: a note's text right after its reference, a table's cells (row by
// row) where the table stands.
EngineResult<json::Value> find(Session& session, const json::Value& params);
EngineResult<json::Value> change(Session& session, const json::Value& params);
EngineResult<json::Value> find_next(Session& session, const json::Value& params);
// The handlers of `find.changeFound` (Change: the match the selection holds, which stays
// selected as changed) and `find.changeNext` (Change/Find: the same, then Find Next from there).
// Without a match selected, "no match is selected: Find Next selects one".
EngineResult<json::Value> change_found(Session& session, const json::Value& params);
EngineResult<json::Value> change_next(Session& session, const json::Value& params);

// The items meeting {fill?, stroke?, strokeWeight?, opacity?, kind?, layer?, label?}, spreads
// then parent spreads, each item before its group's members.
std::vector<doc::ItemId> find_objects(const doc::Document& document, const json::Value& params);

}  // namespace brivane::engine::cmd::find
