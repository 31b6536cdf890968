#pragma once
// The command families' entry points that the table builder calls: each family's `specs()`
// (a new list of its rows, in the family's own order, every call), and the handlers of the rows
// the builder writes itself.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/cmd/spec.h"

namespace brivane::doc {
struct Document;
}

namespace brivane::engine::cmd {

using Rows = std::vector<CommandSpec>;

namespace file {
Rows specs();
}
namespace edit {
Rows specs();
}
namespace object {
Rows specs();
}
namespace layout {
Rows specs();
}
namespace liquid {
Rows specs();
}
namespace guides {
Rows specs();
}
namespace anchors {
Rows specs();
}
namespace paths {
Rows specs();
}
namespace book {
Rows specs();
}
namespace overrides {
EngineResult<json::Value> override_items(Session& session, const json::Value& params);
EngineResult<json::Value> remove_overrides(Session& session, const json::Value& params);
EngineResult<json::Value> detach_all(Session& session, const json::Value& params);
}  // namespace overrides
namespace export_ {
Rows specs();
}
namespace interchange {
Rows specs();
}
namespace style {
Rows specs();
}
namespace text {
Rows specs();
}
namespace table {
Rows specs();
}
namespace notes {
Rows specs();
}
namespace endnotes {
Rows specs();
}
namespace lists {
Rows specs();
}
namespace variables {
Rows specs();
}
namespace xref {
Rows specs();
}
namespace changes {
Rows specs();
}
namespace find {
Rows specs();
}
namespace spelling {
Rows specs();
}
namespace datamerge {
Rows specs();
}
namespace toc {
Rows specs();
}
namespace index {
Rows specs();
}
namespace xml {
Rows specs();
}

namespace prefs {
EngineResult<json::Value> transparency_blend_space(Session& session, const json::Value& params);
EngineResult<json::Value> set(Session& session, const json::Value& params);
EngineResult<json::Value> document_preferences(Session& session, const json::Value& params);
}  // namespace prefs

namespace colorsettings {
EngineResult<json::Value> settings(Session& session, const json::Value& params);
EngineResult<json::Value> load_profile(Session& session, const json::Value& params);
EngineResult<json::Value> convert(Session& session, const json::Value& params);
}  // namespace colorsettings

namespace strokes {
EngineResult<json::Value> list(Session& session, const json::Value& params);
EngineResult<json::Value> define(Session& session, const json::Value& params);
EngineResult<json::Value> remove(Session& session, const json::Value& params);
}  // namespace strokes

namespace select {
// The four stacking rows (mode 0 first above, 1 next above, 2 next below, 3 last below) and the
// two group rows (step +1 next, -1 previous).
EngineResult<json::Value> select_stacked(Session& session, int mode);
EngineResult<json::Value> select_sibling(Session& session, int step);
EngineResult<json::Value> first_above(Session& session, const json::Value& params);
EngineResult<json::Value> next_above(Session& session, const json::Value& params);
EngineResult<json::Value> next_below(Session& session, const json::Value& params);
EngineResult<json::Value> last_below(Session& session, const json::Value& params);
EngineResult<json::Value> next_in_group(Session& session, const json::Value& params);
EngineResult<json::Value> previous_in_group(Session& session, const json::Value& params);
EngineResult<json::Value> container(Session& session, const json::Value& params);
EngineResult<json::Value> content(Session& session, const json::Value& params);
EngineResult<json::Value> convert_shape(Session& session, const json::Value& params);
}  // namespace select

namespace scripts {
EngineResult<json::Value> run(Session& session, const json::Value& params);
}

namespace print {
// `file.printers` and `file.print`.
EngineResult<json::Value> list(Session& session, const json::Value& params);
EngineResult<json::Value> print(Session& session, const json::Value& params);
}  // namespace print

namespace package {
// `file.package` and `links.copyTo`.
EngineResult<json::Value> package(Session& session, const json::Value& params);
EngineResult<json::Value> copy_links(Session& session, const json::Value& params);
}  // namespace package

namespace preflight {
EngineResult<json::Value> run(Session& session, const json::Value& params);
}

namespace links {
Rows specs();
}

namespace media {
// A placed video or sound file: its name, MIME type, bytes and the path it was read from.
struct MediaFile {
    std::string name;
    std::string mime;
    std::vector<std::uint8_t> bytes;
    std::optional<std::string> path;
};
// A new frame for it: x and y default to the first page's margin corner, or (36, 36).
struct NewFrame {
    doc::SpreadRef spread;
    std::optional<double> x;
    std::optional<double> y;
    double width = 0.0;
    double height = 0.0;
    doc::LayerId layer;
    std::size_t page = 0;  // the page of the spread (from 0) whose margins the frame keeps to
};
// Puts the file into an existing frame (by id) or a new one, as one edit, and selects the frame:
// {"id", "asset", "media": true}.
EngineResult<json::Value> place_media(Session& session, MediaFile file, const std::variant<doc::ItemId, NewFrame>& target);
// Where a new frame goes by default: the top-left margin corner of the spread's page `page` (its
// first page when there is no such page; the outside margin on a left-hand page), or (36, 36)
// when the spread is missing or has no pages.
geom::Point default_corner(const doc::Document& d, doc::SpreadRef at, std::size_t page = 0);
EngineResult<json::Value> options(Session& session, const json::Value& params);
EngineResult<json::Value> get(Session& session, const json::Value& params);
}  // namespace media
namespace pdflayers {
// object.pdfLayers: the layers of one placed PDF with what shows of them.
EngineResult<json::Value> pdf_layers(Session& session, const json::Value& params);
// object.layerOptions: the layer names the target frames hide.
EngineResult<json::Value> layer_options(Session& session, const json::Value& params);
}  // namespace pdflayers
namespace anchored {
Rows specs();
}

namespace editorial {
Rows specs();
}
namespace articles {
Rows specs();
}
namespace buttons {
Rows specs();
}
namespace conditions {
Rows specs();
}

namespace transitions {
// `page.transition` and `page.transitions`.
EngineResult<json::Value> transition(Session& session, const json::Value& params);
EngineResult<json::Value> list(Session& session, const json::Value& params);
}  // namespace transitions

namespace interactive {
// The `hyperlink.*` and `bookmark.*` rows.
EngineResult<json::Value> create(Session& session, const json::Value& params);
EngineResult<json::Value> remove(Session& session, const json::Value& params);
EngineResult<json::Value> list(Session& session, const json::Value& params);
EngineResult<json::Value> edit(Session& session, const json::Value& params);
EngineResult<json::Value> go_to_source(Session& session, const json::Value& params);
EngineResult<json::Value> bookmark_rename(Session& session, const json::Value& params);
EngineResult<json::Value> bookmark_add(Session& session, const json::Value& params);
EngineResult<json::Value> bookmark_delete(Session& session, const json::Value& params);
EngineResult<json::Value> bookmark_list(Session& session, const json::Value& params);
}  // namespace interactive

namespace quendrel {
Rows specs();
}

namespace linked {
Rows specs();
}
namespace mathexpr {
// `math.insert`: typesets an expression inline at the insertion point, as a new frame, or again
// into the item "id" names.
EngineResult<json::Value> insert(Session& session, const json::Value& params);
Rows specs();
}  // namespace mathexpr
namespace states {
Rows specs();
}
namespace qr {
// `object.qrCode`.
EngineResult<json::Value> qr_code(Session& session, const json::Value& params);
Rows specs();
}  // namespace qr

namespace path_type {
EngineResult<json::Value> on_path(Session& session, const json::Value& params);
EngineResult<json::Value> path_options(Session& session, const json::Value& params);
}  // namespace path_type

}  // namespace brivane::engine::cmd
