#pragma once
// Filling data records into a document, previewing one record and merging records into a new
// document: the identifier maps that say where the template's items and stories went, the
// replacement of text placeholders and typed "<<field>>" marks, images, QR codes and
// hyperlinks made from cells, and the page building of a merge (one record per page set, or
// several records tiled on one page).
//
// Filling never fails as a whole: every problem becomes a warning and the fill goes on. Only
// copying an item can fail, with the document-model error of the insertion.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/datamerge.h"
#include "doc/ids.h"
#include "doc/resources.h"
#include "engine/cmd/object.h"
#include "engine/error.h"
#include "json/value.h"

namespace brivane::doc {
struct Document;
struct Page;
struct Spread;
}  // namespace brivane::doc

namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::datamerge {

// Where the template's things went: template item → item, template story → story in the
// filled document. A placeholder is filled only when its anchor is in these maps.
struct Maps {
    object::ItemTable items;
    object::StoryTable stories;
};

// One pending text replacement: bytes [start, end) of `story` (before any replacement) by
// `value`.
struct Rep {
    std::string value;
    doc::StoryId story;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::string field;  // the field whose value it is
};

// Where a record's field text stands once filled: its story and byte range there.
struct FieldText {
    std::uint32_t record = 0;
    std::string field;
    doc::StoryId story;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// A hyperlink still to be made: its anchor in the filled document, its destination and the
// field it came from (for messages).
struct PendingLink {
    doc::HyperlinkSource source;
    doc::HyperlinkDest dest;
    std::string field;
};

// An image cell that placed nothing.
struct MissingImage {
    std::string field;
    std::string path;  // the cell text
    std::uint32_t record = 0;
    doc::ItemId item{};  // the frame left empty, in the filled document
    // The same cell: the frame it left empty aside.
    bool operator==(const MissingImage& o) const {
        return field == o.field && path == o.path && record == o.record;
    }
};

// "Record {}, field {}: missing image {}.", as the merge says an image cell that placed nothing.
Said missing_image_said(const MissingImage& missing);

// What filling one record reports, in the order it arose.
struct FillReport {
    std::vector<MissingImage> missing;
    std::vector<Said> warnings;
    std::vector<FieldText> texts;
};

inline constexpr std::string_view PARENT_LEFT = "A parent-page placeholder was left unfilled.";
// A "<<name>>" marker (a placeholder's or one typed) that no field fills; said once a merge for
// each name.
inline constexpr std::string_view MARK_UNFILLED = "<<{}>> names no field of the data source and was left in the text.";

// Fills `record` (cells in the order of `fields`; a missing cell is empty) into `document`:
// text placeholders and typed marks, images, QR codes and hyperlinks whose anchors `maps` hold.
// Only `fitting`, `center` and `linkImages` of `options` are read; the folders are where image
// files are looked for.
FillReport fill_row(doc::Document& document, std::span<const doc::DataField> fields,
                    std::span<const std::string> record, std::uint32_t number, const doc::MergeOptions& options,
                    const Maps& maps, const std::optional<std::string>& data_dir,
                    const std::optional<std::string>& doc_dir);

// Every item of the document spreads (group members too) and the story of every such text
// frame, each mapped to itself.
Maps identity_map(const doc::Document& document);

// Copies `item` of `source` on top of spread `spread` of `target`, moved by (dx, dy), with its
// new identifiers recorded in `maps`.
EngineResult<void> copy_item(doc::Document& target, const doc::Document& source, const doc::Item& item,
                             doc::SpreadRef spread, double dx, double dy, Maps& maps);

// The destination a cell text stands for: a web address, an e-mail address or none.
std::optional<doc::HyperlinkDest> classify_link(std::string_view text);

// Whether the anchor lies on a parent spread (every frame of a story there).
bool anchor_is_parent(const doc::Document& document, const doc::PlaceholderAnchor& anchor);

// A typed mark "<<name>>" found in a text: bytes [start, end) and the name between.
struct TypedMark {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string_view name;
    bool operator==(const TypedMark&) const = default;
};
// The marks of `text`, in one pass: a name is not empty and holds no line feed, "<" or ">".
std::vector<TypedMark> typed_marks(std::string_view text);

// ---- merging

// One record's footprint and the page it is tiled on.
struct TileSpec {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;  // the footprint
    double width = 0.0, height = 0.0;               // the page
    std::array<double, 4> insets{0.0, 0.0, 0.0, 0.0};  // top, right, bottom, left, as the options hold them
    double columnSpacing = 0.0;
    double rowSpacing = 0.0;
    std::uint32_t records = 0;
    bool byRows = true;
};

struct TileCell {
    std::uint32_t record = 0;  // position in the selection
    std::uint32_t page = 0;
    double dx = 0.0, dy = 0.0;
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    bool operator==(const TileCell&) const = default;
};

struct TilePlan {
    std::vector<TileCell> cells;
    std::uint32_t pages = 0;
    bool onePerPage = false;
    std::uint32_t across = 1, down = 1;  // the records a full page holds side by side and one below another
};

// Where each record of a tiled merge goes. Pure.
TilePlan tile(const TileSpec& spec);

// Gives page `index` (over all of `spreads`) the size, margins, columns, guides and parent of
// `from`, laying its spread out again when the size changed. Nothing past the last page.
void assign_page(doc::SpreadList& spreads, std::size_t index, const doc::Page& from);

// The data a merge fills from.
struct MergeData {
    std::span<const doc::DataField> fields;
    std::span<const std::vector<std::string>> rows;
    // The template's placeholders: every record is filled from them, since the ranges the output
    // keeps follow the text each record writes.
    std::span<const doc::Placeholder> placeholders;
};

// What a merge gathers over all its records.
struct MergeReport {
    std::vector<Said> warnings;
    std::vector<MissingImage> missing;
    std::vector<FieldText> texts;
    bool parentWarned = false;  // "A parent-page placeholder…" given once a merge
};

// What a merge filled into the document it made, kept with that document (this session only):
// the document as the merge made it, where each record's field text stands and the image
// cells that placed nothing.
struct MergedRecords {
    std::shared_ptr<const doc::Document> made;
    std::vector<FieldText> texts;
    std::vector<MissingImage> missing;
};

// One thing of a record that will print wrong, as its warning says it, with the frame it is in
// (a field's text: the story's last frame when it oversets, else its first) and that frame's page.
struct RecordFinding {
    Said said;
    std::optional<doc::ItemId> frame;
    std::optional<std::uint64_t> page;
    bool overset = false;
    // For characters a face lacks: the face and the characters.
    std::string family, style;
    std::vector<char32_t> chars;
};

// What of the filled fields will print wrong, by record and field: a field's text that stands
// past the end of its story's last frame ("Record {}, field {}: the text oversets its frame."),
// characters its face lacks ("Record {}, field {}: {} {} has no glyph for {}."), in record order.
// Each story is composed once.
std::vector<RecordFinding> field_findings(const doc::Document& document, std::span<const FieldText> texts);
// Their warnings.
std::vector<Said> field_warnings(const doc::Document& document, std::span<const FieldText> texts);
// What of `merged` still prints wrong in `document`, a merge's document perhaps edited since:
// the findings of the field texts whose story reads as the merge wrote it, and each image cell
// whose frame is still empty; in record order.
std::vector<RecordFinding> record_findings(const doc::Document& document, const MergedRecords& merged);

// The folders image cells are looked for in.
struct Folders {
    std::optional<std::string> data;
    std::optional<std::string> document;
};

// Fills data row `row` (0-based; nothing past the end) with `fill_row` and merges its report.
void fill_at(doc::Document& document, const MergeData& data, std::size_t row, const doc::MergeOptions& options,
             const Maps& maps, const Folders& folders, MergeReport& report);

// The pages of a merge: the whole template once per record, or several records on one page.
EngineResult<void> copy_records(doc::Document& out, const doc::Document& tpl, const MergeData& data,
                                std::span<const std::uint32_t> selected, const doc::MergeOptions& options,
                                const Folders& folders, MergeReport& report);
EngineResult<void> tile_records(doc::Document& out, const doc::Document& tpl, const MergeData& data,
                                std::span<const std::uint32_t> selected, const doc::MergeOptions& options,
                                const Folders& folders, MergeReport& report);

// The number of stories whose composition leaves text over.
std::size_t overset_count(const doc::Document& document);

// The handlers of `data.preview` and `data.merge`.
EngineResult<json::Value> preview_cmd(Session& session, const json::Value& params);
EngineResult<json::Value> merge_cmd(Session& session, const json::Value& params);

}  // namespace brivane::engine::cmd::datamerge
