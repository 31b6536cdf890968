// Text variables: listing, defining, deleting and inserting them. An instance of a variable is
// the one character U+E100 + its index in the document's list, so positions bind: a redefined
// variable keeps its index, and deleting one renumbers the instances of those after it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/notes.h"
#include "doc/shared.h"
#include "doc/story.h"
#include "doc/table.h"
#include "doc/vars.h"
#include "engine/cmd/families.h"
#include "engine/session.h"
#include "json/record.h"
#include "json/utf8.h"

namespace brivane::engine::cmd::variables {

namespace {

constexpr std::string_view DEFINE = "variables.define";
constexpr std::string_view DELETE = "variables.delete";
constexpr std::string_view INSERT = "variables.insert";

constexpr char32_t FIRST_INSTANCE = 0xE100;
// The instance characters run from U+E100 to U+E1FF: variables past these have none.
constexpr std::size_t MAX_INSTANCES = 256;

// The index of the instance character starting at byte `i` of valid UTF-8, else none.
std::optional<std::size_t> instance_at(std::string_view text, std::size_t i) {
    if (static_cast<unsigned char>(text[i]) != 0xEE || i + 2 >= text.size()) return std::nullopt;
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    if (b1 < 0x84 || b1 > 0x87) return std::nullopt;
    const auto b2 = static_cast<unsigned char>(text[i + 2]);
    return ((std::size_t{b1} & 0x3F) << 6 | (b2 & 0x3F)) - 0x100;
}

// What deleting variable `index` of `count` does to the instance characters.
struct Deletion {
    std::size_t index = 0;
    std::size_t count = 0;
    std::string replacement;

    bool affects(std::size_t k) const { return k >= index && k < count; }
};

// The instances in `text` that the deletion rewrites, as (byte position, variable index).
std::vector<std::pair<std::size_t, std::size_t>> affected(std::string_view text, const Deletion& del) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (std::size_t i = text.find('\xEE'); i != std::string_view::npos; i = text.find('\xEE', i + 1))
        if (const auto k = instance_at(text, i); k && del.affects(*k)) out.emplace_back(i, *k);
    return out;
}

bool needs_rewrite(const doc::Story& story, const Deletion& del);

bool table_needs_rewrite(const doc::Table& table, const Deletion& del) {
    return std::ranges::any_of(table.cells, [&](const doc::Cell& c) { return needs_rewrite(c.text, del); });
}

bool notes_need_rewrite(const doc::SideList<doc::Footnote>& notes, const Deletion& del) {
    return std::ranges::any_of(notes, [&](const auto& n) { return n && needs_rewrite(n->text, del); });
}

bool needs_rewrite(const doc::Story& story, const Deletion& del) {
    if (!affected(story.text.str(), del).empty()) return true;
    for (const auto& [id, table] : story.tables)
        if (table && table_needs_rewrite(*table, del)) return true;
    return notes_need_rewrite(story.notes, del) || notes_need_rewrite(story.endnotes, del);
}

// Rewrites the instances of one text in a single pass from its end: the deleted variable's
// become its replacement text, each later one moves down by one. Text put in by the replacement
// is never visited again, and no other character changes.
void rewrite_text(doc::Story& story, const Deletion& del) {
    const auto found = affected(story.text.str(), del);
    bool renumbered = false;
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        const auto [pos, k] = *it;
        if (k == del.index) {
            story.replace(pos, pos + 3, del.replacement);
        } else {
            std::string moved;
            json::utf8::append(moved, FIRST_INSTANCE + static_cast<char32_t>(k - 1));
            story.text.replace(pos, 3, moved);
            renumbered = true;
        }
    }
    if (renumbered) ++story.rev;
}

// The story and every text nested in it (cells, footnotes, endnotes) that holds an affected
// instance, each taken for writing only then; the others stay shared.
void rewrite(doc::Story& story, const Deletion& del) {
    rewrite_text(story, del);
    bool nested = story.tables.update_if(
                      [&](const doc::Shared<doc::Table>& table) { return table && table_needs_rewrite(*table, del); },
                      [&](doc::Shared<doc::Table>& table) {
                          for (doc::Cell& cell : doc::make_mut(table).cells)
                              if (needs_rewrite(cell.text, del)) rewrite(cell.text.mut(), del);
                      }) > 0;
    for (auto* list : {&story.notes, &story.endnotes})
        for (std::size_t k = 0; k < list->size(); ++k) {
            const doc::Shared<doc::Footnote>& note = (*list)[k];
            if (!note || !needs_rewrite(note->text, del)) continue;
            rewrite(doc::make_mut(list->mut(k)).text, del);
            nested = true;
        }
    if (nested) ++story.rev;
}

std::optional<std::size_t> find_variable(const doc::Document& d, std::string_view name) {
    const auto it = std::ranges::find(d.textVariables, name, &doc::TextVariable::name);
    if (it == d.textVariables.end()) return std::nullopt;
    return static_cast<std::size_t>(it - d.textVariables.begin());
}

EngineResult<json::Value> list(Session& session, const json::Value&) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const doc::Document& d = *s->doc;
    json::Value out = json::Value::array();
    for (std::size_t i = 0; i < d.textVariables.size(); ++i) {
        json::Value v = json::to_value(d.textVariables[i]);
        v["index"] = i;
        const auto value = d.variable_value(i, 0);
        v["value"] = value ? json::Value(*value) : json::Value(nullptr);
        out.push_back(std::move(v));
    }
    return out;
}

// The kind a define request describes, or its refusal.
EngineResult<doc::VarKind> kind_of(const json::Value& params) {
    const std::string type = str_param(params, "type").value_or("custom");
    const auto date_format = [&] { return str_param(params, "format").value_or("MM/dd/yy"); };
    const auto flag = [&](std::string_view key) { return bool_or(params, key, false); };
    using K = doc::VarKind;
    if (type == "custom") return K{K::Custom{str_param(params, "text").value_or("")}};
    if (type == "lastPageNumber") return K{K::LastPageNumber{flag("section")}};
    if (type == "chapterNumber") return K{K::ChapterNumber{}};
    if (type == "fileName") return K{K::FileName{flag("extension")}};
    if (type == "creationDate") return K{K::CreationDate{date_format()}};
    if (type == "modificationDate") return K{K::ModificationDate{date_format()}};
    if (type == "outputDate") return K{K::OutputDate{date_format()}};
    if (type == "runningHeader") {
        const auto style = str_param(params, "style");
        if (!style) return std::unexpected(bad(DEFINE, "runningHeader needs `style`"));
        const doc::Use use = str_param(params, "use") == "lastOnPage" ? doc::Use::LastOnPage : doc::Use::FirstOnPage;
        return K{K::RunningHeader{*style, use, flag("character")}};
    }
    return std::unexpected(bad(DEFINE, said("unknown type `{}`", type)));
}

EngineResult<json::Value> define(Session& session, const json::Value& params) {
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(DEFINE, "missing name"));
    auto kind = kind_of(params);
    if (!kind) return std::unexpected(std::move(kind.error()));
    doc::TextVariable var = doc::TextVariable::new_(*name, std::move(*kind));
    var.before = str_param(params, "before").value_or("");
    var.after = str_param(params, "after").value_or("");
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        std::size_t index = 0;
        if (const auto found = find_variable(d, *name)) {
            index = *found;
            d.textVariables.mut()[index] = std::move(var);
        } else {
            if (d.textVariables.size() >= MAX_INSTANCES) return std::unexpected(bad(DEFINE, "too many variables"));
            index = d.textVariables.size();
            d.textVariables.push_back(std::move(var));
        }
        json::Value out = json::Value::object();
        out["index"] = index;
        return out;
    });
}

// Instances of the variable become plain text of its value on the first page, everywhere text
// is kept: the stories, their table cells, footnotes and endnotes.
EngineResult<json::Value> delete_(Session& session, const json::Value& params) {
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(DELETE, "missing name"));
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        const auto index = find_variable(d, *name);
        if (!index) return std::unexpected(bad(DELETE, said("no variable `{}`", *name)));
        const Deletion del{*index, d.textVariables.size(), d.variable_value(*index, 0).value_or("")};
        d.stories.update_if([&](const doc::Shared<doc::Story>& story) { return story && needs_rewrite(*story, del); },
                            [&](doc::Shared<doc::Story>& story) {
                                doc::Story& s = doc::make_mut(story);
                                d.link_story_edits(s);  // the ranges in its text follow
                                rewrite(s, del);
                            });
        d.textVariables.mut().erase(d.textVariables.mut().begin() + static_cast<std::ptrdiff_t>(*index));
        return json::Value(nullptr);
    });
}

// An ordinary `text.insert` of the instance character, with its own check, log line and undo step.
EngineResult<json::Value> insert(Session& session, const json::Value& params) {
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(INSERT, "missing name"));
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const auto index = find_variable(*s->doc, *name);
    if (!index) return std::unexpected(bad(INSERT, said("no variable `{}`", *name)));
    if (*index >= MAX_INSTANCES) return std::unexpected(bad(INSERT, "too many variables"));
    std::string instance;
    json::utf8::append(instance, FIRST_INSTANCE + static_cast<char32_t>(*index));
    json::Value text = json::Value::object();
    text["text"] = std::move(instance);
    return session.execute("text.insert", text);
}

}  // namespace

Rows specs() {
    return {
        {.id = "variables.list",
         .label = "Text Variables",
         .params = "{} → [{index, name, type, …, value (page 1)}]",
         .enabled = has_doc,
         .run = list},
        {.id = DEFINE,
         .label = "Define Text Variable…",
         .menu = {"Type", "Text Variables"},
         .params = "{name: text, type: "
                   "custom|lastPageNumber|chapterNumber|fileName|creationDate|modificationDate|outputDate|runningHeader, "
                   "text?: text, format?: text, style?: text, use?: firstOnPage|lastOnPage, character?: bool, "
                   "section?: bool, extension?: bool, before?: text, after?: text} — creates or replaces by name",
         .enabled = has_doc,
         .run = define,
         .logged = true,
         .edits = true},
        {.id = DELETE,
         .label = "Delete Text Variable",
         .params = "{name: text} — instances become plain text of their current value",
         .enabled = has_doc,
         .run = delete_,
         .logged = true,
         .edits = true},
        {.id = INSERT,
         .label = "Insert Variable",
         .menu = {"Type", "Text Variables"},
         .params = "{name: text} — at the text insertion point",
         .enabled = has_text,
         .run = insert,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::variables
