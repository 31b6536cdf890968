// Export tagging of paragraph and character styles, and the composite fonts of the style
// sheets: listed whole, and set one definition at a time after the definition check.

#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/cjk.h"
#include "doc/document.h"
#include "doc/styles/styles.h"
#include "engine/cmd/spec.h"
#include "engine/cmd/style_handlers.h"
#include "engine/session.h"
#include "json/record.h"

namespace brivane::engine::cmd::style {

namespace {

constexpr std::string_view EXPORT_TAG = "style.exportTag";
constexpr std::string_view SET_FONT = "style.compositeFont.set";
// The most entries a definition may have.
constexpr std::size_t MAX_ENTRIES = 1024;

json::Value tag_value(const doc::ExportTag& tag) {
    json::Value out = json::Value::object();
    out["class"] = tag.class_;
    out["tag"] = tag.tag;
    return out;
}

// The `entries` a definition gives, in the object form or the array form [name, entries].
const json::Value* entries_of(const json::Value& params) {
    if (params.is_object()) return member(params, "entries");
    if (params.is_array() && params.size() > 1) return &params[1];
    return nullptr;
}

}  // namespace

Result export_tag(Session& session, const json::Value& params) {
    const auto name = str_param(params, "style");
    if (!name) return std::unexpected(bad(EXPORT_TAG, "`style` required"));
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const json::Value* flag = member(params, "character");
    const bool character = flag && flag->is_boolean() && flag->get<bool>();
    const doc::Styles& styles = *state->doc->styles;
    const bool exists = character ? styles.find_character(*name) != nullptr : styles.find_paragraph(*name) != nullptr;
    if (!exists) return std::unexpected(bad(EXPORT_TAG, said("no style `{}`", *name)));
    const std::string key = fmt::format("{}:{}", character ? 'c' : 'p', *name);
    const auto tag = str_param(params, "tag");
    const auto class_ = str_param(params, "class");

    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        auto& tags = d.styles_mut().exportTags;
        doc::ExportTag& entry = tags[key];
        if (tag) entry.tag = *tag;
        if (class_) entry.class_ = *class_;
        json::Value out = tag_value(entry);
        // A style without tagging keeps no entry.
        if (entry.tag.empty() && entry.class_.empty()) tags.erase(key);
        return out;
    });
}

Result list_composite_fonts(Session& session, const json::Value&) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    // The tree writer cannot fail: the model's numbers are finite and its text valid.
    return json::to_value(state->doc->styles->compositeFonts);
}

Result set_composite_font(Session& session, const json::Value& params) {
    // Beyond the limit the definition is refused before its entries are read into records.
    if (const json::Value* entries = entries_of(params);
        entries && entries->is_array() && entries->size() > MAX_ENTRIES)
        return std::unexpected(
            bad(SET_FONT, doc::CjkError{doc::CjkError::Kind::InvalidCompositeFontDefinition, {}}.message()));
    auto font = json::from_value<doc::CompositeFont>(params);
    if (!font) return std::unexpected(bad(SET_FONT, font.error().message()));
    if (const auto refused = doc::validate_composite_font(*font))
        return std::unexpected(bad(SET_FONT, refused->message()));

    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        json::Value out = json::Value::object();
        out["name"] = font->name;
        doc::set_composite_font(d.styles_mut().compositeFonts, std::move(*font));
        return out;
    });
}

}  // namespace brivane::engine::cmd::style
