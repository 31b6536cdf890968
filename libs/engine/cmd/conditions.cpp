// The `condition` family: the document's list of conditions and the condition names carried by
// text runs. Whether marked text shows is composition's business; these rows keep the list and
// the marks in step.

#include "engine/cmd/conditions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/notes.h"
#include "doc/story.h"
#include "doc/table.h"
#include "engine/cmd/families.h"
#include "engine/cmd/text.h"
#include "engine/session.h"
#include "json/record.h"
#include "json/utf8.h"

namespace brivane::engine::cmd::conditions {

namespace {

using Result = EngineResult<json::Value>;

// The colours of conditions made without one, by the number of conditions before them.
constexpr std::array<doc::Rgb8, 6> PALETTE{{
    {79, 153, 255},
    {255, 79, 79},
    {79, 255, 79},
    {255, 179, 79},
    {179, 79, 255},
    {79, 230, 230},
}};

// Names are compared whole and case-sensitively. A run without a list is skipped, since an unset
// list and a list lacking the name mean the same here.
bool runs_hold(const doc::Story& s, std::string_view name) {
    for (const doc::RunSpan r : s.runs()) {
        const auto& list = r.format->over->conditions;
        if (list && std::ranges::find(*list, name) != list->end()) return true;
    }
    return false;
}

// Whether the story's runs, or those of any cell or footnote text inside it, carry the name.
bool tree_holds(const doc::Story& s, std::string_view name) {
    // The story's own runs are tried before the recursion into cells and notes. Nothing is
    // written, so callers use this test to decide whether a shared text has to be made their own
    // at all.
    if (runs_hold(s, name)) return true;
    for (const auto& [id, table] : s.tables) {
        if (!table) continue;
        for (const doc::Cell& cell : table->cells)
            if (tree_holds(cell.text, name)) return true;
    }
    for (const auto& note : s.notes)
        if (note && tree_holds(note->text, name)) return true;
    return false;
}

// Rewrites the texts of the tree that carry the name; a story whose cells or notes changed
// counts as changed itself.
void rewrite(doc::Story& s, std::string_view from, std::optional<std::string_view> to) {
    // Taken before the runs are rewritten, because afterwards the name is gone; the revision step
    // at the end still needs the answer.
    const bool own = runs_hold(s, from);
    if (own) {
        // The callback is run over the formats of the whole text, so it has to test each one
        // again: runs_hold only said that at least one run carries the name.
        s.format_chars(0, s.text.size(), [&](doc::CharFormat& f) {
            const auto& list = f.over->conditions;
            if (!list || std::ranges::find(*list, from) == list->end()) return;
            std::vector<std::string> names;
            for (const std::string& n : *list) {
                // The new name takes the old one's place in the list. With `from` A, the list [A,
                // C] becomes [B, C] when `to` is B, and [C] when `to` is none.
                if (n != from) names.push_back(n);
                else if (to) names.emplace_back(*to);
            }
            // A list left empty is unset instead of stored empty, so the run ends up like one that
            // never had a condition.
            if (names.empty()) f.over.mut().conditions.reset();
            else f.over.mut().conditions = std::move(names);
        });
    }
    bool nested = s.tables.update_if(
                      [&](const doc::Shared<doc::Table>& table) {
                          return table && std::ranges::any_of(table->cells, [&](const doc::Cell& c) { return tree_holds(c.text, from); });
                      },
                      [&](doc::Shared<doc::Table>& table) {
                          // The test above only promised that some cell carries the name, so each
                          // cell is tested again and the others are not asked for a writable text.
                          for (doc::Cell& cell : doc::make_mut(table).cells)
                              if (tree_holds(cell.text, from)) rewrite(cell.text.mut(), from, to);
                      }) > 0;
    for (std::size_t k = 0; k < s.notes.size(); ++k) {
        // Tested through the read-only note first; asking for the writable one before the test
        // would detach notes that need no change.
        if (!s.notes[k] || !tree_holds(s.notes[k]->text, from)) continue;
        rewrite(doc::make_mut(s.notes.mut(k)).text, from, to);
        nested = true;
    }
    // With `own` set, format_chars has already worked on this story. When only a cell or a note
    // changed, nothing has touched the story's own runs, so its revision is raised here.
    if (nested && !own) ++s.rev;
}

// Looks the name up without writing and asks for the writable list only on a hit. The position is
// carried over as an index because mut() may hand out a different array, which would leave the
// iterator pointing into the old one. The pointer returned holds only until the list changes
// again.
doc::Condition* named(doc::Document& d, std::string_view name) {
    const auto it = std::ranges::find(d.conditions, name, &doc::Condition::name);
    if (it == d.conditions.end()) return nullptr;
    const auto at = static_cast<std::size_t>(it - d.conditions.begin());
    return &d.conditions.mut()[at];
}

EngineError no_condition(std::string_view id, std::string_view name) {
    return bad(id, said("no condition `{}`", name));
}

EngineError exists(std::string_view id, std::string_view name) {
    return bad(id, said("a condition named `{}` exists", name));
}

// A boolean member, or none.
std::optional<bool> flag(const json::Value& params, std::string_view key) {
    const json::Value* v = member(params, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

Result list(Session& session, const json::Value&) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    json::Value out = json::Value::array();
    for (const doc::Condition& c : state->doc->conditions) out.push_back(json::to_value(c));
    return out;
}

Result make(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "condition.new";
    const std::optional<std::string> given = str_param(params, "name");
    // Trimmed before the test, so a name of blanks is refused like a missing one. trim gives a
    // view into `given`, and the name is copied out of it.
    const std::string name(given ? json::utf8::trim(*given) : std::string_view());
    if (name.empty()) return std::unexpected(bad(ID, "`name` required"));
    const std::optional<doc::Rgb8> color = color_param(params);
    const bool visible = flag(params, "visible").value_or(true);
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // Runs refer to a condition by name alone, so two conditions of one name could not be told
        // apart.
        if (named(d, name)) return std::unexpected(exists(ID, name));
        // The size is read before the new entry is added: the first condition gets entry 0, the
        // seventh gets 6 % 6 = 0 and starts the palette again, the ninth gets 8 % 6 = 2.
        d.conditions.push_back(
            {.name = name, .color = color.value_or(PALETTE[d.conditions.size() % PALETTE.size()]), .visible = visible});
        return json::Value{{"name", name}};
    });
}

Result options(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "condition.options";
    const std::string name = str_param(params, "name").value_or(std::string());
    std::optional<std::string> to;
    if (const auto given = str_param(params, "to")) {
        // A blank new name counts as none given, so the other options still apply and the name
        // stays.
        if (const std::string_view t = json::utf8::trim(*given); !t.empty()) to = std::string(t);
    }
    const std::optional<doc::Rgb8> color = color_param(params);
    const std::optional<bool> visible = flag(params, "visible");
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // A new name equal to the old one is no rename; without this test the duplicate check
        // below would find the condition itself and refuse.
        const bool renames = to && *to != name;
        if (renames && named(d, *to)) return std::unexpected(exists(ID, *to));
        doc::Condition* c = named(d, name);
        if (!c) return std::unexpected(no_condition(ID, name));
        // Both refusals come before this point, so a refused command has changed neither the
        // colour nor the visibility.
        if (color) c->color = *color;
        if (visible) c->visible = *visible;
        if (renames) {
            c->name = *to;
            // The list entry and the marks in the text change within one edit, so no run is left
            // carrying a name the list has lost.
            rename_everywhere(d, name, *to);
        }
        return json::Value();
    });
}

Result remove(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "condition.delete";
    const std::string name = str_param(params, "name").value_or(std::string());
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        if (std::erase_if(d.conditions.mut(), [&](const doc::Condition& c) { return c.name == name; }) == 0)
            return std::unexpected(no_condition(ID, name));
        // Passing no new name drops the mark from the runs; the text itself stays.
        rename_everywhere(d, name, std::nullopt);
        return json::Value();
    });
}

// Without a name, `only` clears the conditions of the selected text, and without `only` nothing
// changes, because the list built below then equals the one the run had.
Result apply(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "condition.apply";
    const std::optional<std::string> name = str_param(params, "name");
    const bool on = flag(params, "on").value_or(true);
    const bool only = flag(params, "only").value_or(false);
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    if (name && std::ranges::find(state->doc->conditions, *name, &doc::Condition::name) == state->doc->conditions.end())
        return std::unexpected(no_condition(ID, *name));
    // The targets come from the session, so they are gathered before the edit, whose callback
    // works on the document alone.
    const std::vector<text::FormatTarget> targets = text::format_targets(session);
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        text::format_target_runs(d, targets, [&](doc::CharFormat& f) {
            // `had` refers into the format's overrides. The new list is built in a vector of its
            // own, and `had` is not read again once mut() has been called.
            const auto& had = f.over->conditions;
            std::vector<std::string> names;
            if (!only && had) names = *had;
            if (name) {
                // Erasing before adding keeps a name from appearing twice and moves a repeated one
                // to the end. Applying A to [A, B] gives [B, A], or [A] with `only`; with `on`
                // false it gives [B].
                std::erase(names, *name);
                if (on) names.push_back(*name);
            }
            // The overrides are written only when the list differs, so a run that already has the
            // wanted list is left alone.
            if (names.empty()) {
                if (had) f.over.mut().conditions.reset();
            } else if (names != had) {
                f.over.mut().conditions = std::move(names);
            }
        });
        return json::Value();
    });
}

}  // namespace

std::optional<doc::Rgb8> color_param(const json::Value& params) {
    const json::Value* c = member(params, "color");
    if (!c || !c->is_array() || c->size() < 3) return std::nullopt;
    std::array<std::uint8_t, 3> parts{};
    for (std::size_t i = 0; i < 3; ++i) {
        const json::Value& v = (*c)[i];
        if (!v.is_number()) return std::nullopt;
        const double x = v.get<double>();
        // Tested before the clamp, because clamping leaves a NaN as it is and converting one to an
        // integer is undefined.
        if (!std::isfinite(x)) return std::nullopt;
        // Clamping first keeps the conversion within a byte: 300 gives 255, -5 gives 0, and 254.9
        // is cut to 254.
        parts[i] = static_cast<std::uint8_t>(std::clamp(x, 0.0, 255.0));
    }
    return doc::Rgb8{parts[0], parts[1], parts[2]};
}

void rename_everywhere(doc::Document& d, std::string_view from, std::optional<std::string_view> to) {
    // The first function only reads and picks the stories; make_mut runs just for those picked, so
    // the others stay shared.
    d.stories.update_if([&](const doc::Shared<doc::Story>& story) { return story && tree_holds(*story, from); },
                        [&](doc::Shared<doc::Story>& story) { rewrite(doc::make_mut(story), from, to); });
}

Rows specs() {
    // The rows whose handler calls session.edit are marked `logged` and `edits`; the list row only
    // reads and has neither. Applying needs a text target, so that row asks for has_text instead
    // of has_doc.
    return {
        {.id = "condition.list",
         .label = "Conditions",
         .params = "{} → [{name, color, visible}]",
         .enabled = has_doc,
         .run = list},
        {.id = "condition.new",
         .label = "New Condition…",
         .menu = {"Window", "Type & Tables", "Conditional Text"},
         .params = "{name: text, color?: [r, g, b], visible?: bool} → {name}",
         .enabled = has_doc,
         .run = make,
         .logged = true,
         .edits = true},
        {.id = "condition.options",
         .label = "Condition Options…",
         .params = "{name: text, to?: text (new name), color?: [r, g, b], visible?: bool}",
         .enabled = has_doc,
         .run = options,
         .logged = true,
         .edits = true},
        {.id = "condition.delete",
         .label = "Delete Condition",
         .params = "{name: text} — the text it was applied to stays (shown)",
         .enabled = has_doc,
         .run = remove,
         .logged = true,
         .edits = true},
        {.id = "condition.apply",
         .label = "Apply Condition",
         .params = "{name: text, on?: bool (default true), only?: bool (remove the others)} — to the selected text; "
                   "`name: null` with `only` removes all",
         .enabled = has_text,
         .run = apply,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::conditions
