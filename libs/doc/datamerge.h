#pragma once
// The data-merge model: data sources with their fields and cached records, the placeholders
// that mark where a field's value goes, and the merge options.
//
// Plain records with their JSON forms, defaults and equality; the data-merge engine gives them
// meaning. Reading checks nothing against the document: a placeholder may name a source, field,
// story, item or byte range that does not exist (take a text range through `text_range` of
// doc/resources.h before using it), the option strings are not checked, and a cached record
// may hold more or fewer cells than the source has fields, so whoever reads a cell checks the
// record's length and takes a missing cell as empty.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "doc/ids.h"
#include "json/fields.h"
#include "json/value.h"

namespace brivane::doc {

// ---------------------------------------------------------------------------------------------
// Sources

enum class Delimiter { Comma, Tab, Semicolon };
BV_ENUM_NAMES(Delimiter, "comma", "tab", "semicolon");

enum class DataFieldKind { Text, Image, Qr };
BV_ENUM_NAMES(DataFieldKind, "text", "image", "qr");

enum class SourceStatus { Ok, Missing, Modified };
BV_ENUM_NAMES(SourceStatus, "ok", "missing", "modified");

// One column of a source.
struct DataField {
    std::string name;
    DataFieldKind kind = DataFieldKind::Text;

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<DataField>("DataField", BV_FIELD(DataField, name, required),
                                       BV_FIELD(DataField, kind, required));
    }
    bool operator==(const DataField&) const = default;
};

// One state of a linked file: its length and its modification time in whole seconds since
// 1970 (0 before 1970). Two fingerprints match when both numbers are equal.
struct Fingerprint {
    std::uint64_t size = 0;
    std::int64_t mtime = 0;

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<Fingerprint>("Fingerprint", BV_FIELD(Fingerprint, size, required),
                                         BV_FIELD(Fingerprint, mtime, required));
    }
    bool operator==(const Fingerprint&) const = default;
};

// One data source: where its data came from, how it was split, its fields and a cached copy
// of every record, which merging uses even when the linked file has changed since.
struct DataSource {
    std::uint64_t id = 0;
    std::optional<std::string> path;          // none for inline data
    std::optional<std::string> relativePath;  // derived again at every save
    std::string name;
    Delimiter delimiter = Delimiter::Comma;
    std::optional<std::string> sheet;
    std::vector<DataField> fields;
    std::vector<std::vector<std::string>> rows;  // may be ragged
    std::optional<Fingerprint> fingerprint;
    SourceStatus status = SourceStatus::Ok;
    std::vector<std::string> warnings;

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = DataSource;
        return json::fields<S>("DataSource", BV_FIELD(S, id, required), BV_FIELD(S, path, skip_absent),
                               BV_FIELD(S, relativePath, skip_absent), BV_FIELD(S, name, required),
                               BV_FIELD(S, delimiter), BV_FIELD(S, sheet, skip_absent), BV_FIELD(S, fields, required),
                               BV_FIELD(S, rows, required), BV_FIELD(S, fingerprint, skip_absent), BV_FIELD(S, status),
                               BV_FIELD(S, warnings, skip_empty));
    }
    // Equal when all eleven fields are: saving keeps the document's state when the model
    // compares equal after its relative paths are derived again.
    bool operator==(const DataSource&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Placeholders

enum class PlaceholderRole { Text, Image, Qr, Hyperlink };
BV_ENUM_NAMES(PlaceholderRole, "text", "image", "qr", "hyperlink");

// Where a placeholder sits: bytes [start, end) of a story's text, or a frame.
struct PlaceholderAnchor {
    // Stored as given: `start` may lie after `end` or beyond the text; see `text_range`.
    // (No member initialisers: the variant's first alternative must be default-constructible
    // inside the enclosing class; `Text{}` is all zero.)
    struct Text {
        StoryId story;
        std::uint64_t start;
        std::uint64_t end;
        static constexpr auto json_fields() {
            using namespace json::opt;
            return json::fields<Text>("PlaceholderAnchor::Text", BV_FIELD(Text, story, required),
                                      BV_FIELD(Text, start, required), BV_FIELD(Text, end, required));
        }
        bool operator==(const Text&) const = default;
    };
    struct Item {
        ItemId id;
        static constexpr auto json_fields() {
            return json::fields<Item>("PlaceholderAnchor::Item", BV_FIELD(Item, id, json::opt::required));
        }
        bool operator==(const Item&) const = default;
    };
    std::variant<Text, Item> value;
    bool operator==(const PlaceholderAnchor&) const = default;
};

struct Placeholder {
    std::uint64_t id = 0;
    std::uint64_t sourceId = 0;
    std::string field;
    PlaceholderRole role = PlaceholderRole::Text;
    PlaceholderAnchor anchor;

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = Placeholder;
        return json::fields<S>("Placeholder", BV_FIELD(S, id, required), BV_FIELD(S, sourceId, required),
                               BV_FIELD(S, field, required), BV_FIELD(S, role, required),
                               BV_FIELD(S, anchor, required));
    }
    bool operator==(const Placeholder&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Options and model

// The defaults of the four string options.
std::string all_records();   // "all"
std::string single_page();   // "single"
std::string arrange_rows();  // "rows"
std::string fit_prop();      // "fitProportionally"

// The merge options. The four string options keep any text they are given; the data-merge
// engine checks them, and the numbers, when it applies them.
struct MergeOptions {
    std::string records = all_records();                   // "all", "one" or "range"
    std::uint32_t one = 1;                                 // the record merged for "one", from 1
    std::string range;                                     // "1-3, 7": record numbers and runs, from 1
    std::string perPage = single_page();                   // "single" or "multiple"
    std::string arrange = arrange_rows();                  // "rows" or "columns"
    std::array<double, 4> insets{36.0, 36.0, 36.0, 36.0};  // top, right, bottom, left
    double columnSpacing = 0.0;
    double rowSpacing = 0.0;
    std::string fitting = fit_prop();
    bool center = false;
    bool linkImages = true;
    std::optional<std::uint32_t> limit;  // at most this many records

    static MergeOptions default_() { return MergeOptions{}; }
    // True when every field equals the default's; numbers by value, so -0 is 0 and NaN is
    // never default.
    bool is_default() const;

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = MergeOptions;
        return json::fields<S>("MergeOptions", BV_FIELD(S, records), BV_FIELD(S, one), BV_FIELD(S, range),
                               BV_FIELD(S, perPage), BV_FIELD(S, arrange), BV_FIELD(S, insets),
                               BV_FIELD(S, columnSpacing), BV_FIELD(S, rowSpacing), BV_FIELD(S, fitting),
                               BV_FIELD(S, center), BV_FIELD(S, linkImages), BV_FIELD(S, limit, skip_absent));
    }
    bool operator==(const MergeOptions&) const = default;
};

// The whole model, held by value in the document.
struct DataMerge {
    std::vector<DataSource> sources;
    std::vector<Placeholder> placeholders;
    MergeOptions options;

    static DataMerge default_() { return DataMerge{}; }
    // No sources, no placeholders and default options: the document leaves it out.
    bool empty() const { return sources.empty() && placeholders.empty() && options.is_default(); }

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = DataMerge;
        return json::fields<S>("DataMerge", BV_FIELD(S, sources, skip_empty), BV_FIELD(S, placeholders, skip_empty),
                               BV_FIELD(S, options, none, options_default));
    }
    bool operator==(const DataMerge&) const = default;

    static bool options_default(const MergeOptions& o) { return o.is_default(); }
};

}  // namespace brivane::doc

namespace brivane::json {

class Sink;
struct ReadMode;

// {"kind": "text", "story", "start", "end"} or {"kind": "item", "id"}; the array forms
// ["text", story, start, end] and ["item", id].
template <>
struct Codec<doc::PlaceholderAnchor> {
    static Status read(const Value& v, doc::PlaceholderAnchor& out, ReadMode m);
    static void write(const doc::PlaceholderAnchor& x, Sink& s);
};

}  // namespace brivane::json

namespace brivane::json {

// Compiled once, in doc/datamerge.cpp.
extern template struct Codec<doc::DataField>;
extern template struct Codec<doc::Fingerprint>;
extern template struct Codec<doc::DataSource>;
extern template struct Codec<doc::Placeholder>;
extern template struct Codec<doc::MergeOptions>;
extern template struct Codec<doc::DataMerge>;

}  // namespace brivane::json
