// Character styles by command: create, edit and apply. They follow the paragraph-style commands
// and their rules on names, renaming and parents (`check_style_name`, `check_style_parent`,
// `check_style_change`), except where told: there is no delete and "[None]" is not edited.

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/story.h"
#include "doc/styles/styles.h"
#include "engine/cmd/spec.h"
#include "engine/cmd/style.h"
#include "engine/cmd/style_handlers.h"
#include "engine/cmd/text.h"
#include "engine/session.h"

namespace brivane::engine::cmd::style {

namespace {

// These ids go to each reader and check below, so that a refusal names the command that was run.
constexpr std::string_view CREATE_CHAR = "style.character.create";
constexpr std::string_view EDIT_CHAR = "style.character.edit";
constexpr std::string_view APPLY_CHAR = "style.character.apply";

bool taken_character(const doc::Styles& styles, std::string_view name) {
    return styles.find_character(name) != nullptr;
}

}  // namespace

Result create_char(Session& session, const json::Value& params) {
    // The default name goes through the same check and the same search for a free name as a given
    // one.
    const std::string name = str_param(params, "name").value_or("Character Style 1");
    if (auto refused = check_style_name(CREATE_CHAR, name); !refused) return std::unexpected(refused.error());
    auto chars = read_char_attrs(CREATE_CHAR, params, "chars");
    if (!chars) return std::unexpected(chars.error());
    // The look of the selected text, under the attributes given.
    if (bool_or(params, "fromSelection", false)) {
        // The selection yields paragraph and character attributes together; a character style has
        // no place for the first, so they are dropped.
        doc::ParaAttrs unused;
        lay_selection_under(session, unused, *chars);
    }
    // Called just to refuse a `basedOn` that is neither text nor null; the parent's name itself is
    // read as text below.
    const auto parent = parent_param(CREATE_CHAR, params);
    if (!parent) return std::unexpected(parent.error());
    const auto based_on = str_param(params, "basedOn");

    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        const doc::Styles& current = *d.styles;
        std::string final_name =
            doc::Styles::unique_name(name, [&](std::string_view n) { return taken_character(current, n); });
        // The parent is checked against the free name, not the one asked for. With "Quote" taken,
        // a request for name "Quote" based on "Quote" makes a new style under another name, which
        // may well have the existing "Quote" as its parent.
        if (based_on)
            if (auto refused = check_style_parent(CREATE_CHAR, Kind::Character, current, final_name, *based_on); !refused)
                return std::unexpected(refused.error());
        doc::CharacterStyle style;
        style.name = final_name;
        style.basedOn = based_on;
        // The move empties the attributes read outside the edit, so this callback can do its work
        // only once.
        style.chars = std::move(*chars);
        d.styles_mut().character.push_back(std::move(style));
        json::Value out = json::Value::object();
        // The caller needs the name back, since it may differ from the one asked for.
        out["name"] = std::move(final_name);
        return out;
    });
}

Result edit_char(Session& session, const json::Value& params) {
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(EDIT_CHAR, "missing name"));
    auto chars = read_char_attrs(EDIT_CHAR, params, "chars");
    if (!chars) return std::unexpected(chars.error());
    const auto rename = str_param(params, "rename");
    // A parent given as null takes the style out of any parent.
    const auto parent = parent_param(EDIT_CHAR, params);
    if (!parent) return std::unexpected(parent.error());
    // Three cases from here on: a null pointer leaves the parent as it is, a JSON null removes it,
    // and a text sets it.
    const json::Value* based_on = *parent;
    // Removing a parent reaches the check as no new parent, because it can make neither a loop nor
    // a missing reference.
    const StyleChange change{*name, rename,
                             based_on && based_on->is_string() ? std::optional(based_on->get<std::string>()) : std::nullopt};

    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // Checked before `styles_mut()`, so a refused edit has changed no style.
        if (auto refused = check_style_change(EDIT_CHAR, Kind::Character, *d.styles, change); !refused)
            return std::unexpected(refused.error());
        std::vector<doc::CharacterStyle>& list = d.styles_mut().character;
        // The check above refuses a style that does not exist, so the result is used without
        // comparing it to `end()`.
        auto style = std::ranges::find(list, *name, &doc::CharacterStyle::name);
        style->chars.merge(*chars);
        if (based_on) {
            if (based_on->is_null()) style->basedOn.reset();
            else style->basedOn = based_on->get<std::string>();
        }
        // Comes last because the style is looked up by its old name. An unchanged name is skipped,
        // as `rename_style` would raise the revision of every text it visits for nothing.
        if (rename && *rename != *name) rename_style(d, Kind::Character, *name, *rename);
        return json::Value(nullptr);
    });
}

Result apply_char(Session& session, const json::Value& params) {
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(APPLY_CHAR, "missing name"));
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    if (!taken_character(*state->doc->styles, *name))
        return std::unexpected(bad(APPLY_CHAR, said("no character style `{}`", *name)));
    // Collected before the edit, since the callback is handed the document and not the session.
    const std::vector<text::FormatTarget> targets = text::format_targets(session);

    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // Sets just the style's name on each run; the callback clears none of the run's other
        // formatting.
        text::format_target_runs(d, targets, [&](doc::CharFormat& run) { run.style = *name; });
        return json::Value(nullptr);
    });
}

}  // namespace brivane::engine::cmd::style
