#pragma once
// Private to the style module: the handlers its row list names, spread over style.cpp,
// style_char.cpp, style_object.cpp and composite_fonts.cpp, and what they share.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/cmd/style.h"
#include "engine/error.h"
#include "json/value.h"

namespace brivane::doc {
struct CharAttrs;
struct ParaAttrs;
struct Document;
struct Styles;
}  // namespace brivane::doc

namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::style {

using Result = EngineResult<json::Value>;

// The members of the attribute object under `key` set in key order onto empty overrides (the
// first refusal stops, naming the command `id` that read them, as every refusal names its
// command); a value that is not an object gives no overrides.
EngineResult<doc::ParaAttrs> read_para_attrs(std::string_view id, const json::Value& params, std::string_view key);
EngineResult<doc::CharAttrs> read_char_attrs(std::string_view id, const json::Value& params, std::string_view key);
// The attributes resolved at the selection, as full overrides under the ones given (`para`,
// `chars`); anything that cannot be read leaves the given ones alone.
void lay_selection_under(Session& session, doc::ParaAttrs& para, doc::CharAttrs& chars);

// What a style edit asks for beside attributes: the style, a new name and a new parent.
struct StyleChange {
    std::string name;
    std::optional<std::string> rename;
    std::optional<std::string> basedOn;
};
// The rules both kinds of text styles follow, in one place: a name is not empty (nor only
// spaces); a name beginning with "[" belongs to a built-in style; built-in styles keep their
// names; "[None]" (no character style) is not edited; a new name is free; a parent is a style of
// the same kind and makes no loop; the style exists.
EngineResult<void> check_style_name(std::string_view id, std::string_view name);
// A parent `parent` for the style `name` (which may not exist yet): a style of `kind` that is
// neither `name` nor based on it, directly or further up.
EngineResult<void> check_style_parent(std::string_view id, Kind kind, const doc::Styles& styles, std::string_view name,
                                      std::string_view parent);
// The parent a command gives: none when absent, null when it takes the style out of any parent;
// a value that is neither a text nor null is refused.
EngineResult<const json::Value*> parent_param(std::string_view id, const json::Value& params);
EngineResult<void> check_style_change(std::string_view id, Kind kind, const doc::Styles& styles, const StyleChange& change);

// Paragraph styles (style.cpp).
Result create_para(Session& session, const json::Value& params);
Result edit_para(Session& session, const json::Value& params);
Result delete_para(Session& session, const json::Value& params);
Result apply_para(Session& session, const json::Value& params);
// Style groups and the style list (style.cpp).
Result group_styles(Session& session, const json::Value& params);
Result list_styles(Session& session, const json::Value& params);

// Character styles (style_char.cpp).
Result create_char(Session& session, const json::Value& params);
Result edit_char(Session& session, const json::Value& params);
Result apply_char(Session& session, const json::Value& params);

// Object styles (style_object.cpp).
Result create_object(Session& session, const json::Value& params);
Result apply_object(Session& session, const json::Value& params);

// Export tags and composite fonts (composite_fonts.cpp).
Result export_tag(Session& session, const json::Value& params);
Result list_composite_fonts(Session& session, const json::Value& params);
Result set_composite_font(Session& session, const json::Value& params);

// Swatches and colour groups (swatches.cpp).
Result create_swatch(Session& session, const json::Value& params);
Result delete_swatch(Session& session, const json::Value& params);
Result swatch_uses(Session& session, const json::Value& params);
// How many times the document names the swatch: items, text, styles, cells, notes, options and
// the tints made from it.
std::size_t count_uses(const doc::Document& d, std::string_view name);
Result new_color_group(Session& session, const json::Value& params);
Result move_to_group(Session& session, const json::Value& params);
Result ungroup_color_group(Session& session, const json::Value& params);
Result rename_color_group(Session& session, const json::Value& params);
// Unnamed colours (unnamed_colors.cpp).
Result apply_color(Session& session, const json::Value& params);
Result add_to_swatches(Session& session, const json::Value& params);
Result add_unnamed(Session& session, const json::Value& params);
// Gradients (gradients.cpp).
Result apply_gradient(Session& session, const json::Value& params);
// Swatch-exchange files (swatch_files.cpp).
Result load_swatches(Session& session, const json::Value& params);
Result save_swatches(Session& session, const json::Value& params);
// `wanted` when no swatch of the document has that name, else the first free "{wanted} {n}"
// from 2 on; only the swatch list counts.
std::string unique_swatch_name(const doc::Document& document, std::string_view wanted);

}  // namespace brivane::engine::cmd::style
