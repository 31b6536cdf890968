// The preference commands: the application preferences, the document's view and typesetting
// settings, and the document's transparency blend space.

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/settings.h"
#include "engine/cmd/families.h"
#include "engine/session.h"
#include "json/record.h"

namespace brivane::engine::cmd::prefs {

namespace {

// The document settings `document.preferences` may change, in this order.
constexpr std::array<std::string_view, 13> DOCUMENT_KEYS{
    "horizontalUnits", "verticalUnits",  "keyboardIncrement", "baselineGrid", "grid",
    "pasteboard",      "marginColor",    "columnColor",       "bleedColor",   "slugColor",
    "advancedType",    "overprintBlack", "glyphFallback"};

}  // namespace

// Applies `changes` (members in byte order) to `current`: unknown or disallowed keys refuse the
// whole change; an object merges into an object one level deep; anything else replaces.
EngineResult<json::Value> merge(std::string_view id, json::Value current, const json::Value& changes,
                                std::optional<std::span<const std::string_view>> allowed) {
    if (!current.is_object() || !changes.is_object()) return current;
    for (const auto& [key, value] : changes.items()) {
        auto it = current.find(key);
        if (it == current.end() || (allowed && std::ranges::find(*allowed, key) == allowed->end()))
            return std::unexpected(bad(id, said("unknown preference {}", key)));
        if (it->is_object() && value.is_object()) {
            for (const auto& [inner, v] : value.items()) (*it)[inner] = v;
        } else {
            *it = value;
        }
    }
    return current;
}

namespace {

// The preferences as a value with every key, also those written only when they differ from
// their default, which are listed in `added`: each stays settable whatever it holds.
json::Value all_prefs(const Prefs& prefs, std::vector<std::string>& added) {
    json::Value v = prefs.to_value();
    json::for_each_field<Prefs>([&](const auto& field) {
        using Field = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_void_v<typename Field::CodecType>) {
            std::string key(field.key);
            if (v.is_object() && !v.contains(key)) {
                v[key] = json::to_value(field.get(prefs));
                added.push_back(std::move(key));
            }
        }
    });
    return v;
}

// A value given for a preference that holds `held`, of its kind, refused in the words every
// parameter is refused in rather than the reader's; a record's members as `merge` takes them, one
// level down. A list's entries are the reader's to say.
std::optional<EngineError> kind_refused(std::string_view id, const std::string& key, const json::Value& held,
                                        const json::Value& given) {
    const bool whole = given.is_number_unsigned() || (given.is_number_integer() && given.get<std::int64_t>() >= 0);
    if (held.is_boolean() && !given.is_boolean()) return bad(id, said("`{}` must be true or false", key));
    if (held.is_number_float() && !given.is_number()) return bad(id, said("`{}` must be a number", key));
    if ((held.is_number_unsigned() || held.is_number_integer()) && !whole)
        return bad(id, said("`{}` must be a whole number, 0 or more", key));
    if (held.is_string() && !given.is_string()) return bad(id, said("`{}` must be a text", key));
    if (held.is_array() && !given.is_array()) return bad(id, said("`{}` must be a list", key));
    if (held.is_object() && !given.is_object()) return bad(id, said("`{}` must be a record of named values", key));
    if (held.is_object())
        for (const auto& [inner, v] : given.items())
            if (auto it = held.find(inner); it != held.end())
                if (auto refused = kind_refused(id, key + "." + inner, *it, v)) return refused;
    return std::nullopt;
}

}  // namespace

EngineResult<json::Value> set(Session& session, const json::Value& params) {
    std::vector<std::string> added;
    const json::Value held = all_prefs(session.prefs, added);
    auto merged = merge("prefs.set", held, params, std::nullopt);
    if (!merged) return merged;
    if (params.is_object())
        for (const auto& [key, value] : params.items())
            if (auto it = held.find(key); it != held.end())
                if (auto refused = kind_refused("prefs.set", key, *it, value)) return std::unexpected(std::move(*refused));
    auto read = Prefs::from_value(*merged);
    if (!read) return std::unexpected(bad("prefs.set", read.error().message()));
    session.prefs = std::move(*read);
    // The answer names such a key only when it was set.
    for (const std::string& key : added)
        if (!(params.is_object() && params.contains(key))) merged->erase(key);
    return merged;
}

EngineResult<json::Value> document_preferences(Session& session, const json::Value& params) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const std::string_view id = "document.preferences";
    auto merged = merge(id, json::to_value(state->doc->settings), params, std::span(DOCUMENT_KEYS));
    if (!merged) return merged;
    auto read = json::from_value<doc::DocSettings>(*merged);
    if (!read) return std::unexpected(bad(id, read.error().message()));
    // Settings given as they stand change nothing: no edit, no undo step, the document clean.
    if (params.is_object() && !params.empty() && json::to_value(*read) != json::to_value(state->doc->settings)) {
        auto edited = session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<void> {
            d.settings = std::move(*read);
            return {};
        });
        if (!edited) return std::unexpected(edited.error());
    }
    json::Value out = json::Value::object();
    for (std::string_view key : DOCUMENT_KEYS)
        if (auto it = merged->find(key); it != merged->end()) out[std::string(key)] = *it;
    return out;
}

EngineResult<json::Value> transparency_blend_space(Session& session, const json::Value& params) {
    std::optional<doc::BlendSpace> space;
    if (params.is_object())
        if (auto it = params.find("space"); it != params.end())
            if (auto read = json::from_value<doc::BlendSpace>(*it)) space = *read;
    if (!space) return std::unexpected(bad("edit.transparencyBlendSpace", "`space`: cmyk or rgb"));
    auto edited = session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<void> {
        d.settings.mut().blendSpace = *space;
        return {};
    });
    if (!edited) return std::unexpected(edited.error());
    json::Value out = json::Value::object();
    out["space"] = std::string(json::enum_name(*space));
    return out;
}

}  // namespace brivane::engine::cmd::prefs
