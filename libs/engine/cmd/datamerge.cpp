// The `data.*` family: the data source of the active document, its fields, the merge options
// and the placeholders, with the hooks run after every edit, on save and on open.

#include "engine/cmd/datamerge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/selection.h"
#include "doc/story.h"
#include "engine/cmd/datamerge_fill.h"
#include "engine/cmd/families.h"
#include "engine/cmd/file.h"
#include "engine/prefixed.h"
#include "engine/said_value.h"
#include "engine/session.h"
#include "images/images.h"
#include "json/record.h"
#include "json/utf8.h"
#include "textimport/xlsx.h"

namespace brivane::engine::cmd::datamerge {

namespace fs = std::filesystem;

namespace {

using Result = EngineResult<json::Value>;

// A native path is plain bytes and need not be valid UTF-8, while the text made from it is stored
// in the document, so broken sequences are repaired.
std::string path_text(const fs::path& p) { return json::utf8::repair_subparts(p.native()); }

// A non-negative integer: nlohmann's unsigned kind, or its signed kind at 0 or above.
std::optional<std::uint64_t> natural(const json::Value* v) {
    // Negative numbers, text and floating-point numbers all give none, even 3.0, which nlohmann
    // keeps as a float.
    if (!v) return std::nullopt;
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v->is_number_integer()) {
        const std::int64_t n = v->get<std::int64_t>();
        if (n >= 0) return static_cast<std::uint64_t>(n);
    }
    return std::nullopt;
}

// stat follows symbolic links, so a link to a regular file counts as one. Any failure, such as a
// missing file or a closed folder, answers false.
bool is_regular(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The one spelling of a placeholder in text: insertion, removal and sync_placeholders all compare
// against it byte for byte. The field `Name` gives `<<Name>>`, 8 bytes.
std::string marker(std::string_view field) { return fmt::format("<<{}>>", field); }

// snap moves an offset to a permitted position, so an offset it leaves alone is already on one.
bool on_boundary(const doc::Story& story, std::uint64_t at) { return story.snap(at) == at; }

// The answer shared by selecting and updating a source: its fields, the number of records and the
// warnings.
json::Value summary(const parse::Table& table) {
    json::Value fields = json::Value::array();
    for (const doc::DataField& f : table.fields) fields.push_back(json::to_value(f));
    json::Value out{{"fields", std::move(fields)}, {"records", table.rows.size()}};
    put_warnings(out, table.warnings);
    return out;
}

// ---- source commands

constexpr std::string_view SELECT = "data.source.select";
// These ids repeat the ones in specs() and name the command in its errors, so the two places have
// to change together.
constexpr std::string_view UPDATE = "data.source.update";
constexpr std::string_view FIELDS = "data.fields";
constexpr std::string_view PLACE = "data.placeholder.add";
constexpr std::string_view UNPLACE = "data.placeholder.remove";
constexpr std::string_view OPTIONS = "data.options";

// Everything that can fail (delimiter, reading, parsing) runs before the edit starts, so a refused
// file leaves the present source as it was.
Result source_select(Session& session, const json::Value& params) {
    std::optional<std::string> sheet = str_param(params, "sheet");
    // An empty sheet name means none was chosen; passed on, it would be looked up as a sheet name.
    if (sheet && sheet->empty()) sheet.reset();
    auto delimiter = delim_param(params);
    if (!delimiter) return std::unexpected(bad(SELECT, delimiter.error()));
    auto taken = take_file(params);
    if (!taken) return std::unexpected(bad(SELECT, taken.error()));
    auto table = parse_file(taken->bytes, taken->name, *delimiter, sheet);
    if (!table) return std::unexpected(bad(SELECT, table.error()));
    // Data given as bytes has no file behind it, hence no fingerprint to compare later.
    const std::optional<doc::Fingerprint> fingerprint =
        taken->path ? parse::fingerprint_of(*taken->path) : std::optional<doc::Fingerprint>();
    // Built before the edit, because the edit moves the fields and rows out of the table.
    json::Value answer = summary(*table);
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        doc::DataSource source;
        auto& sources = d.dataMerge.mut().sources;
        // A source that replaces another takes over its id, so placeholders that recorded that id
        // still refer to the present source. Only a first source draws a new id.
        source.id = sources.empty() ? ++d.nextId : sources.front().id;
        source.name = taken->name;
        source.path = taken->path;
        source.delimiter = table->delimiter;
        source.sheet = sheet;
        source.fields = std::move(table->fields);
        source.rows = std::move(table->rows);
        source.warnings = texts_of(table->warnings);
        source.fingerprint = fingerprint;
        source.status = doc::SourceStatus::Ok;
        // The list is left with exactly this one source; the commands here read the front entry.
        sources.assign(1, std::move(source));
        return std::move(answer);
    });
}

Result source_update(Session& session, const json::Value&) {
    auto state = session.doc_mut();
    if (!state) return std::unexpected(state.error());
    const auto& sources = (*state)->doc->dataMerge->sources;
    if (sources.empty()) return std::unexpected(bad(UPDATE, "select a data source"));
    const doc::DataSource& source = sources.front();
    // A source selected from bytes has no path and ends here; its data changes only by selecting
    // again.
    if (!source.path) return std::unexpected(bad(UPDATE, "this source has no file to update"));
    const std::string path = *source.path;
    auto bytes = read_path(path);
    if (!bytes) return std::unexpected(bad(UPDATE, bytes.error()));
    // The stored name, delimiter and sheet are used again, so the file is read the way it was when
    // selected. The name matters because its extension picks the reader.
    auto table = parse_file(*bytes, source.name, source.delimiter, source.sheet);
    if (!table) return std::unexpected(bad(UPDATE, table.error()));
    const auto fingerprint = parse::fingerprint_of(path);
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // The check is repeated on the document the edit hands over, since front() on an empty
        // list is undefined.
        if (d.dataMerge->sources.empty()) return std::unexpected(bad(UPDATE, "select a data source"));
        doc::DataSource& s = d.dataMerge.mut().sources.front();
        // Copied, not moved, because the answer is still built from the table below. The id, name,
        // path and sheet of the source are left as they are.
        s.fields = table->fields;
        s.rows = table->rows;
        s.warnings = texts_of(table->warnings);
        s.delimiter = table->delimiter;
        s.fingerprint = fingerprint;
        s.status = doc::SourceStatus::Ok;
        return summary(*table);
    });
}

Result source_remove(Session& session, const json::Value&) {
    return session.edit([](doc::Document& d, doc::Selection&) -> Result {
        // Only the sources go; the options and the placeholders with their text stay.
        d.dataMerge.mut().sources.clear();
        return nullptr;
    });
}

namespace {

// Whether column `column` of `rows` holds paths of pictures: every value given names a picture
// file by its extension, and there is one at least. Such a column of texts can fill a frame
// with a picture, as a column headed "@" does.
bool picture_column(const std::vector<std::vector<std::string>>& rows, std::size_t column) {
    // Starts false so that a column without a single value does not pass as pictures. Blank cells
    // and rows too short to reach the column are passed over, while one value of another kind
    // settles the answer as no.
    bool any = false;
    for (const std::vector<std::string>& row : rows) {
        if (column >= row.size()) continue;
        const std::string_view value = json::utf8::trim(row[column]);
        if (value.empty()) continue;
        if (!images::is_image_path(value)) return false;
        any = true;
    }
    return any;
}

// One field as `data.fields` answers it.
json::Value field_entry(const doc::DataField& f, std::int64_t uses, const std::vector<std::vector<std::string>>& rows,
                        std::size_t column) {
    json::Value out{{"name", f.name}, {"kind", json::to_value(f.kind)}, {"uses", uses}};
    // Asked of text columns only, since the kind of an image field already says it. The member is
    // left out when the answer is no, never written as false.
    if (f.kind == doc::DataFieldKind::Text && picture_column(rows, column)) out["pictures"] = true;
    return out;
}

}  // namespace

// Works in two modes: data in the params is parsed and described without touching the document,
// otherwise the source stored in the document is described from its stored rows, without opening
// its file.
Result fields_cmd(Session& session, const json::Value& params) {
    json::Value out = json::Value::array();
    if (params.is_object()) {
        for (const char* key : {"rows", "csv", "bytes", "base64", "path"}) {
            // Only the presence of a key matters here. The first one found hands the whole params
            // to load_inline, which applies its own order of preference, so the body runs once at
            // most.
            if (!params.contains(key)) continue;
            auto loaded = load_inline(params);
            if (!loaded) return std::unexpected(bad(FIELDS, loaded.error()));
            // The uses are 0 because data that is not attached has no placeholders.
            for (std::size_t i = 0; i < loaded->table.fields.size(); ++i)
                out.push_back(field_entry(loaded->table.fields[i], 0, loaded->table.rows, i));
            return out;
        }
    }
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const doc::DataMerge& merge = state->doc->dataMerge;
    // A document without a source answers an empty list, not an error.
    if (merge.sources.empty()) return out;
    const doc::DataSource& source = merge.sources.front();
    for (std::size_t i = 0; i < source.fields.size(); ++i) {
        const doc::DataField& f = source.fields[i];
        // Placeholders are matched to fields by name, so one whose field is no longer in the
        // source is counted nowhere.
        const auto uses = std::count_if(merge.placeholders.begin(), merge.placeholders.end(),
                                        [&](const doc::Placeholder& p) { return p.field == f.name; });
        out.push_back(field_entry(f, uses, source.rows, i));
    }
    return out;
}

// ---- placeholder and option commands

Result placeholder_add(Session& session, const json::Value& params) {
    const std::optional<std::string> field = str_param(params, "field");
    if (!field) return std::unexpected(bad(PLACE, "missing `field`"));
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> Result {
        auto added = add_placeholder(d, sel, params, *field);
        if (!added) return std::unexpected(bad(PLACE, added.error()));
        return std::move(*added);
    });
}

Result placeholder_remove(Session& session, const json::Value& params) {
    const std::optional<std::uint64_t> id = natural(member(params, "id"));
    if (!id) return std::unexpected(bad(UNPLACE, "missing `id`"));
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        auto& list = d.dataMerge.mut().placeholders;
        const auto found = std::find_if(list.begin(), list.end(), [&](const doc::Placeholder& p) { return p.id == *id; });
        if (found == list.end()) return std::unexpected(bad(UNPLACE, "no placeholder"));
        // Text is deleted only while the range still reads the marker exactly. A link or code
        // placed over other words keeps them, and a placeholder on a frame just leaves the list.
        if (const auto* t = std::get_if<doc::PlaceholderAnchor::Text>(&found->anchor.value)) {
            const std::string expected = marker(found->field);
            const doc::Story* story = d.story(t->story);
            // The order matters: the bounds are proved before the boundary tests and before
            // substr, which throws when its start lies past the end.
            if (story && t->start <= t->end && t->end <= story->text.size() && on_boundary(*story, t->start) &&
                on_boundary(*story, t->end) && story->text.substr(t->start, t->end - t->start) == expected) {
                const doc::StoryId sid = t->story;
                const std::uint64_t start = t->start, end = t->end;
                d.story_mut(sid)->replace(start, end, "");
            }
        }
        // Erased by id, so the iterator found earlier is not used after the story was edited.
        std::erase_if(list, [&](const doc::Placeholder& p) { return p.id == *id; });
        return nullptr;
    });
}

Result options_cmd(Session& session, const json::Value& params) {
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // Members are applied to a copy that is stored only after both steps succeed, so an error
        // in a later member does not leave the earlier ones in the document.
        doc::MergeOptions options = d.dataMerge->options;
        if (auto applied = apply_options(options, params); !applied) return std::unexpected(bad(OPTIONS, applied.error()));
        if (auto checked = validate(options); !checked) return std::unexpected(bad(OPTIONS, checked.error()));
        d.dataMerge.mut().options = std::move(options);
        return json::to_value(d.dataMerge->options);
    });
}

// Ending the preview is the engine's part: a logged command ends it before it runs.
Result preview_stop(Session&, const json::Value&) { return nullptr; }

}  // namespace

// ---- warnings

std::vector<std::string> texts_of(const std::vector<Said>& warnings) {
    std::vector<std::string> out;
    out.reserve(warnings.size());
    for (const Said& w : warnings) out.push_back(w.text());
    return out;
}

void put_warnings(json::Value& out, const std::vector<Said>& warnings) {
    // The texts are written even when there are none, so a caller can count on the member; the
    // structured reasons appear only when there is something to explain.
    out["warnings"] = texts_of(warnings);
    if (warnings.empty()) return;
    json::Value reasons = json::Value::array();
    for (const Said& w : warnings) reasons.push_back(said_value(w));
    out["warningReasons"] = std::move(reasons);
}

// ---- files and inline data

parse::Parsed<std::optional<doc::Delimiter>> delim_param(const json::Value& params) {
    const std::optional<std::string> name = str_param(params, "delimiter");
    // No delimiter given is a success holding no value, distinct from the error for an unknown
    // word; callers pass the empty value on to the table reader.
    if (!name) return std::optional<doc::Delimiter>();
    if (*name == "comma") return doc::Delimiter::Comma;
    if (*name == "tab") return doc::Delimiter::Tab;
    if (*name == "semicolon") return doc::Delimiter::Semicolon;
    return std::unexpected(said("unknown delimiter \"{}\"", *name));
}

std::expected<std::string, Said> read_path(const std::string& path) {
    // The error number comes in as an argument, so it is read straight after the failing call,
    // before anything else can overwrite errno.
    const auto failed = [&](int err) -> std::expected<std::string, Said> {
        if (err == ENOENT) return std::unexpected(said("{}: the data file is missing", path));
        return std::unexpected(file_failure(path, err));
    };
    // Opened without waiting, and checked on the descriptor itself: a FIFO or a device named as
    // a data file neither blocks the interface nor slips past the size bound.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return failed(errno);
    // Closes the descriptor on every way out, the error returns included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return failed(errno);
    if (!S_ISREG(st.st_mode)) return std::unexpected(said("{}: not a regular file", path));
    const auto too_large = [&] {
        return std::unexpected(said("{}: the data file is larger than {} MiB", path, MAX_FILE_BYTES >> 20));
    };
    // Compared before the buffer is allocated, so an oversized file costs no memory.
    if (static_cast<std::uint64_t>(st.st_size) > MAX_FILE_BYTES) return too_large();
    std::string bytes;
    // One byte more than the stated size leaves room for the read that finds the end. For a
    // 100-byte file the buffer has 101 bytes: the first read can take 100, and the next, with one
    // byte of room, answers 0 without the buffer growing.
    bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t have = 0;
    for (;;) {
        // A full buffer means the file is longer than it was at fstat. The buffer doubles up to
        // one byte over the limit; once that is full too, the limit is passed. Growing has to come
        // before the read, because a request for zero bytes also answers 0 and would look like the
        // end of the file.
        if (have == bytes.size()) {
            if (bytes.size() > MAX_FILE_BYTES) return too_large();  // the file grew while read
            bytes.resize(std::min<std::size_t>(bytes.size() * 2, MAX_FILE_BYTES + 1));
        }
        const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (got < 0) {
            // A signal interrupted the read before any byte arrived; it is simply tried again.
            if (errno == EINTR) continue;
            return failed(errno);
        }
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
    }
    if (have > MAX_FILE_BYTES) return too_large();
    // Cuts off the spare room, so the text holds just the bytes read.
    bytes.resize(have);
    return bytes;
}

std::expected<TakenFile, Said> take_file(const json::Value& params) {
    // A path wins over bytes given beside it, and an empty path counts as none.
    if (auto path = str_param(params, "path"); path && !path->empty()) {
        auto bytes = read_path(*path);
        if (!bytes) return std::unexpected(bytes.error());
        const std::string_view last = parse::file_name(*path);
        // A path without a last component is used whole as the name, so the name is not left
        // empty.
        std::string name = last.empty() ? *path : json::utf8::repair_subparts(last);
        return TakenFile{std::move(name), std::move(*bytes), *path};
    }
    // `bytes` and `base64` are two names for the same thing: either text is decoded as base64.
    std::optional<std::string> text = str_param(params, "bytes");
    if (!text) text = str_param(params, "base64");
    if (!text) return std::unexpected(Said{"pass path or bytes", {}});
    const std::optional<std::string> name = str_param(params, "name");
    // Bytes need a name of their own, since its extension decides in parse_file how they are read.
    if (!name || name->empty()) return std::unexpected(Said{"missing `name`", {}});
    const auto decoded = file::base64_decode(*text);
    return TakenFile{*name, std::string(decoded.begin(), decoded.end()), std::nullopt};
}

parse::Parsed<parse::Table> parse_file(std::string_view bytes, std::string_view name,
                                       std::optional<doc::Delimiter> delimiter, std::optional<std::string> sheet) {
    // The format is chosen by the name's extension, not by looking at the bytes.
    const std::string ext = parse::extension(name);
    if (ext == "xlsx") {
        auto rows = sheet ? textimport::xlsx::records(bytes, *sheet) : textimport::xlsx::records(bytes);
        if (!rows) return std::unexpected(said_from(rows.error().reason()));
        // A workbook has no delimiter, so the one asked for is not used here and the table is
        // recorded with the comma.
        return parse::table_from_grid(std::move(*rows), doc::Delimiter::Comma);
    }
    // Refused by extension, because the line below would take the workbook's binary content for
    // delimited text.
    if (ext == "xlsm" || ext == "xls") return std::unexpected(said("{} workbooks are not supported", ext));
    return parse::table_from_bytes(bytes, name, delimiter);
}

parse::Parsed<Inline> load_inline(const json::Value& params) {
    // `rows` comes before `csv`, and `csv` before a path or bytes. A member that is present with
    // the wrong type is an error; the next form is not tried.
    if (const json::Value* rows = member(params, "rows")) {
        if (!rows->is_array()) return std::unexpected(said("rows must be an array"));
        // Taken by reference to spare a copy of the data. get_ref throws on another type, so the
        // array test has to come first.
        const auto& elements = rows->get_ref<const json::Value::array_t&>();
        auto table = parse::table_from_objects(elements);
        if (!table) return std::unexpected(table.error());
        return Inline{std::move(*table), std::nullopt};
    }
    if (const json::Value* csv = member(params, "csv")) {
        if (!csv->is_string()) return std::unexpected(said("csv must be a string"));
        const std::string name = str_param(params, "name").value_or("data.csv");
        auto delimiter = delim_param(params);
        if (!delimiter) return std::unexpected(delimiter.error());
        auto table = parse::table_from_bytes(csv->get_ref<const std::string&>(), name, *delimiter);
        if (!table) return std::unexpected(table.error());
        return Inline{std::move(*table), std::nullopt};
    }
    std::optional<std::string> sheet = str_param(params, "sheet");
    if (sheet && sheet->empty()) sheet.reset();
    auto delimiter = delim_param(params);
    if (!delimiter) return std::unexpected(delimiter.error());
    auto taken = take_file(params);
    if (!taken) return std::unexpected(taken.error());
    auto table = parse_file(taken->bytes, taken->name, *delimiter, sheet);
    if (!table) return std::unexpected(table.error());
    // Only data read from a path has a folder to go with it; rows, csv text and bytes answer none.
    return Inline{std::move(*table), taken->path ? parse::parent_dir(*taken->path) : std::nullopt};
}

// ---- options

std::expected<void, Said> apply_options(doc::MergeOptions& o, const json::Value& params) {
    // Params that are no object change nothing. When a later member is refused, the earlier ones
    // have already been written to `o`, so a caller that must keep its options passes a copy, as
    // options_cmd does.
    if (!params.is_object()) return {};
    const auto text = [&](const char* key, std::string& out) {
        // A member that is not text is passed over and the old value stays. Whether the word is a
        // known one is left to validate().
        if (const json::Value* v = member(params, key); v && v->is_string()) out = v->get<std::string>();
    };
    // A record number or limit: the value, "too large", or not a number at all.
    enum class Count { Absent, Ok, Large, Bad };
    // `out` is written only for Ok. 4294967296 is one above the 32-bit maximum and gives Large;
    // -1, 2.5 and null give Bad.
    const auto count = [&](const json::Value* v, std::uint32_t& out) {
        if (!v) return Count::Absent;
        const auto n = natural(v);
        if (!n) return Count::Bad;
        if (*n > std::numeric_limits<std::uint32_t>::max()) return Count::Large;
        out = static_cast<std::uint32_t>(*n);
        return Count::Ok;
    };
    text("records", o.records);
    switch (count(member(params, "one"), o.one)) {
    case Count::Large: return std::unexpected(said("one is too large"));
    case Count::Bad: return std::unexpected(said("one must be a record number"));
    // Absent and Ok both go on: the first kept the old number, the second has stored the new one.
    default: break;
    }
    text("range", o.range);
    text("perPage", o.perPage);
    text("arrange", o.arrange);
    if (const json::Value* v = member(params, "insets")) {
        // All four values are checked before the first is stored, so the insets change together or
        // not at all.
        if (!v->is_array() || v->size() != 4 ||
            !std::all_of(v->begin(), v->end(), [](const json::Value& x) { return x.is_number(); }))
            return std::unexpected(said("insets need four numbers"));
        for (std::size_t i = 0; i < 4; ++i) o.insets[i] = (*v)[i].get<double>();
    }
    for (const auto& [key, slot] : {std::pair{"columnSpacing", &o.columnSpacing}, std::pair{"rowSpacing", &o.rowSpacing}}) {
        if (const json::Value* v = member(params, key)) {
            if (!v->is_number()) return std::unexpected(said("{} must be a number", key));
            *slot = v->get<double>();
        }
    }
    text("fitting", o.fitting);
    if (const json::Value* v = member(params, "center"); v && v->is_boolean()) o.center = v->get<bool>();
    if (const json::Value* v = member(params, "linkImages"); v && v->is_boolean()) o.linkImages = v->get<bool>();
    if (const json::Value* v = member(params, "limit")) {
        std::uint32_t limit = 0;
        // Null has a meaning of its own here, removing the limit, and is caught before count(),
        // which would call it Bad.
        if (v->is_null()) {
            o.limit.reset();
        } else {
            switch (count(v, limit)) {
            case Count::Large: return std::unexpected(said("limit is too large"));
            case Count::Bad: return std::unexpected(said("limit must be a number"));
            // `v` is known to exist here, so Absent cannot occur and the default stands for Ok
            // alone.
            default: o.limit = limit;
            }
        }
    }
    return {};
}

std::expected<void, Said> validate(const doc::MergeOptions& o) {
    // Words are compared exactly, so `All` or `all ` is refused.
    const auto one_of = [](const std::string& v, std::initializer_list<std::string_view> allowed) {
        return std::find(allowed.begin(), allowed.end(), v) != allowed.end();
    };
    if (!one_of(o.records, {"all", "one", "range"}))
        return std::unexpected(said("unknown records value \"{}\"", o.records));
    if (!one_of(o.perPage, {"single", "multiple"}))
        return std::unexpected(said("unknown perPage value \"{}\"", o.perPage));
    if (!one_of(o.arrange, {"rows", "columns"}))
        return std::unexpected(said("unknown arrange value \"{}\"", o.arrange));
    if (!one_of(o.fitting, {"none", "fitProportionally", "fillProportionally", "fitContentToFrame"}))
        return std::unexpected(said("unknown fitting \"{}\"", o.fitting));
    // Only infinity and NaN are refused; negative distances pass.
    const bool finite = std::all_of(o.insets.begin(), o.insets.end(), [](double x) { return std::isfinite(x); }) &&
                        std::isfinite(o.columnSpacing) && std::isfinite(o.rowSpacing);
    if (!finite) return std::unexpected(said("spacing and insets must be finite numbers"));
    return {};
}

// ---- placeholders

parse::Parsed<json::Value> add_placeholder(doc::Document& d, doc::Selection& sel, const json::Value& params,
                                           const std::string& field) {
    // The field is looked up in the first source and the placeholder records its id, so without a
    // source there is nothing to bind to.
    if (d.dataMerge->sources.empty()) return std::unexpected(said("select a data source"));
    const doc::DataSource& source = d.dataMerge->sources.front();
    const auto found = std::find_if(source.fields.begin(), source.fields.end(),
                                    [&](const doc::DataField& f) { return f.name == field; });
    if (found == source.fields.end()) return std::unexpected(said("unknown field \"{}\"", field));
    // Kind and source id are copied because `source` and `found` point into the merge record, and
    // the mut() at the end may replace its storage.
    const doc::DataFieldKind kind = found->kind;
    const std::uint64_t source_id = source.id;

    const std::optional<std::string> role_param = str_param(params, "role");
    const std::optional<std::uint64_t> item_param = natural(member(params, "item"));
    const bool has_story = member(params, "story") != nullptr;

    // Frame or text, and where the frame comes from.
    bool frame = false;
    bool from_selection = false;
    // What decides, in this order: an explicit item, an explicit story, the role, and last the
    // selection. A conflict between the choice and the role, such as `qr` together with a story,
    // is refused further down.
    if (item_param) {
        frame = true;
    } else if (has_story) {
        frame = false;
    } else if (role_param == "image" || role_param == "qr") {
        frame = from_selection = true;
    } else if (role_param == "text") {
        frame = false;
    } else {
        // A text cursor or text selection wins over selected items. With nothing selected this
        // falls to text, and the error comes when a place in a story is looked for.
        frame = from_selection = !sel.text && !sel.items.empty();
    }

    doc::PlaceholderRole role = doc::PlaceholderRole::Text;
    if (!role_param) {
        // A text column on a frame could mean a picture path or a code, so the caller has to say
        // which. An image column is taken as a picture and any other kind as a code; inside a
        // story the role is text whatever the kind.
        if (frame && kind == doc::DataFieldKind::Text)
            return std::unexpected(said("say which role to use on this frame"));
        role = !frame ? doc::PlaceholderRole::Text
               : kind == doc::DataFieldKind::Image ? doc::PlaceholderRole::Image
                                                   : doc::PlaceholderRole::Qr;
    } else if (*role_param == "text") {
        if (frame) return std::unexpected(said("text placeholders go in a story"));
        role = doc::PlaceholderRole::Text;
    } else if (*role_param == "image" || *role_param == "qr") {
        if (!frame) return std::unexpected(said("image and qr placeholders bind to a frame"));
        role = *role_param == "image" ? doc::PlaceholderRole::Image : doc::PlaceholderRole::Qr;
    } else if (*role_param == "hyperlink") {
        // The one role that is accepted both on a frame and on text.
        role = doc::PlaceholderRole::Hyperlink;
    } else {
        return std::unexpected(said("unknown role \"{}\"", *role_param));
    }

    doc::PlaceholderAnchor anchor;
    if (frame) {
        doc::ItemId id;
        if (from_selection) {
            if (sel.items.empty()) return std::unexpected(said("select text or a frame"));
            id = sel.items.front();
        } else {
            id = doc::ItemId{*item_param};
        }
        // The object is looked up before item_mut, whose result is used without a test.
        if (!d.item(id)) return std::unexpected(said("no object with id {}", id.value));
        // Picture and code frames show the field through their label, whose former content is
        // replaced. A hyperlink leaves the label alone.
        if (role == doc::PlaceholderRole::Image || role == doc::PlaceholderRole::Qr) d.item_mut(id)->label = marker(field);
        anchor.value = doc::PlaceholderAnchor::Item{id};
    } else {
        doc::StoryId story_id;
        std::uint64_t start = 0, end = 0;
        if (const auto story = natural(member(params, "story"))) {
            story_id = doc::StoryId{*story};
            start = natural(member(params, "at")).value_or(0);
            const auto given_end = natural(member(params, "end"));
            // An end that is missing or lies before the start collapses to an empty range at the
            // start.
            end = given_end && *given_end >= start ? *given_end : start;
        } else if (sel.text) {
            story_id = sel.text->story;
            // A selection made backwards has its focus before its anchor, so the two are put in
            // order.
            start = std::min(sel.text->anchor, sel.text->focus);
            end = std::max(sel.text->anchor, sel.text->focus);
        } else if (!sel.items.empty()) {
            // A text frame selected takes the field at the end of its text; any other frame
            // takes a picture or a code, never text.
            const doc::Item* item = d.item(sel.items.front());
            const doc::TextFrame* text_frame = item ? item->content.text() : nullptr;
            const doc::Story* shown = text_frame ? d.story(text_frame->story) : nullptr;
            if (!shown)
                return std::unexpected(said("a text field goes into text: click in a text frame or select one; "
                                            "a frame takes a picture field (a column headed @, or of picture files)"));
            story_id = text_frame->story;
            start = end = shown->text.size();
        } else {
            return std::unexpected(said("select text or a frame"));
        }
        doc::Story* story = d.story_mut(story_id);
        if (!story) return std::unexpected(said("no story"));
        // The position may come straight from the params, so it is moved to a permitted one before
        // anything is inserted there.
        start = story->snap(start);
        if (role == doc::PlaceholderRole::Text) {
            const std::string text = marker(field);
            // The marker is inserted at the start and replaces nothing, so selected text stays
            // behind it and any `end` given is not used. With the field `Name` at 5, the
            // placeholder covers 5..13.
            story->replace(start, start, text);
            end = start + text.size();
            if (sel.text && sel.text->story == story_id) {
                // The selection follows the insertion. In the same example a caret at 5 moves to
                // 13, right behind the marker, and one at 3 stays.
                const auto past = [&](std::uint64_t at) { return at >= start ? at + text.size() : at; };
                sel.text->anchor = past(sel.text->anchor);
                sel.text->focus = past(sel.text->focus);
            }
        } else {
            // The other roles insert nothing and bind to the text already there. The maximum keeps
            // the range in order should snapping carry the end below the start.
            end = std::max<std::uint64_t>(story->snap(end), start);
        }
        anchor.value = doc::PlaceholderAnchor::Text{story_id, start, end};
    }
    // Drawn from the same counter as the ids of sources, so the two do not collide.
    const std::uint64_t id = ++d.nextId;
    d.dataMerge.mut().placeholders.push_back(doc::Placeholder{id, source_id, field, role, std::move(anchor)});
    return json::Value{{"id", id}};
}

// Moves a position and stops at the ends of the type instead of wrapping round.
std::uint64_t moved_by(std::uint64_t x, std::int64_t delta) {
    if (delta >= 0) {
        const auto up = static_cast<std::uint64_t>(delta);
        // The room above `x` is compared before adding, as the sum itself could overflow: 5 added
        // to the maximum less 2 gives the maximum.
        return x > std::numeric_limits<std::uint64_t>::max() - up ? std::numeric_limits<std::uint64_t>::max() : x + up;
    }
    // Negating the smallest 64-bit integer would overflow, so one is added before the sign change
    // and again after it. For -3 this is -(-2) + 1 = 3, and a position of 2 then stops at 0.
    const std::uint64_t down = static_cast<std::uint64_t>(-(delta + 1)) + 1;
    return x < down ? 0 : x - down;
}

void shift_after(doc::Document& d, doc::StoryId story, std::uint64_t at, std::int64_t delta) {
    // Returns before mut() is called, so a shift by nothing does not make the records the edit's
    // own.
    if (delta == 0) return;
    const auto moved = [&](std::uint64_t x) { return moved_by(x, delta); };
    for (doc::Placeholder& p : d.dataMerge.mut().placeholders) {
        auto* t = std::get_if<doc::PlaceholderAnchor::Text>(&p.anchor.value);
        // Only ranges that start at or after `at` move, judged by their position before the shift.
        // One that starts earlier keeps both ends, even when it reaches across `at`.
        if (!t || t->story != story || t->start < at) continue;
        t->start = moved(t->start);
        t->end = moved(t->end);
    }
    // Hyperlinks anchored in text hold the same kind of offsets and follow the same rule.
    for (doc::Hyperlink& h : d.hyperlinks.mut()) {
        auto* t = std::get_if<doc::HyperlinkSource::Text>(&h.source.value);
        if (!t || t->story != story || t->start < at) continue;
        t->start = moved(t->start);
        t->end = moved(t->end);
    }
}

void sync_placeholders(doc::Document& d) {
    // Run after every edit: the record is copied only when a placeholder changed.
    const auto& list = d.dataMerge->placeholders;
    if (list.empty()) return;
    using Range = std::pair<std::uint64_t, std::uint64_t>;
    // The text ranges already held, by story: a placeholder found again never takes one of them,
    // so that no two placeholders ever cover one text.
    std::map<doc::StoryId, std::vector<Range>> held;
    // Ranges are half-open, so neighbours do not clash: with 5..13 held, 13..21 is free and 12..15
    // is not.
    const auto is_held = [&](doc::StoryId story, std::uint64_t start, std::uint64_t end) {
        const auto it = held.find(story);
        return it != held.end() &&
               std::ranges::any_of(it->second, [&](const Range& r) { return start < r.second && r.first < end; });
    };
    // First pass: the placeholders whose range still reads their marker keep it.
    std::vector<std::optional<doc::Placeholder>> kept(list.size());
    std::vector<std::size_t> stale;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const doc::Placeholder& p = list[i];
        if (const auto* item = std::get_if<doc::PlaceholderAnchor::Item>(&p.anchor.value)) {
            // A placeholder on a frame lives as long as its object does, whatever the label says.
            if (d.item(item->id)) kept[i] = p;
            continue;
        }
        const auto& t = std::get<doc::PlaceholderAnchor::Text>(p.anchor.value);
        const doc::Story* story = d.story(t.story);
        const std::uint64_t length = story ? story->text.size() : 0;
        // Links, pictures and codes may cover any words, so there is no marker to look for; only a
        // range that no longer fits the story drops them.
        if (p.role != doc::PlaceholderRole::Text) {
            if (t.start <= t.end && t.end <= length) kept[i] = p;
            continue;
        }
        // With no text left the marker cannot be found again, so the placeholder is dropped here.
        // This also means that every stale entry has a story, on which the second pass relies.
        if (!story || length == 0) continue;
        const std::string expected = marker(p.field);
        // The length and the bounds are settled before the text is compared. When two placeholders
        // claim one range, the first in the list holds it and the other becomes stale.
        if (t.start <= t.end && t.end <= length && t.end - t.start == expected.size() && !is_held(t.story, t.start, t.end) &&
            story->text.substr(t.start, t.end - t.start) == expected) {
            held[t.story].emplace_back(t.start, t.end);
            kept[i] = p;
            continue;
        }
        stale.push_back(i);
    }
    // Second pass, in list order. The ranges follow the edits of their text, so a placeholder
    // typed into has grown: while its range still reads one marker "<<name>>" naming its field or
    // another of the source, it keeps the range (a merge fills it whole) and that field; a range
    // that opens a marker naming no field is plain text now. Any other stale placeholder is
    // found again when its marker occurs exactly once in the text no other placeholder holds.
    const auto names_field = [&](std::string_view name) {
        if (name == std::string_view()) return false;
        if (d.dataMerge->sources.empty()) return false;
        const auto& fields = d.dataMerge->sources.front().fields;
        return std::ranges::any_of(fields, [&](const doc::DataField& f) { return f.name == name; });
    };
    // The text of a story is copied once, however many stale placeholders it has. The views below
    // stay valid because a map does not move its entries when others are added.
    std::map<doc::StoryId, std::string> texts;
    for (const std::size_t i : stale) {
        doc::Placeholder p = list[i];
        auto& t = std::get<doc::PlaceholderAnchor::Text>(p.anchor.value);
        const doc::Story* story = d.story(t.story);
        auto text_it = texts.find(t.story);
        if (text_it == texts.end()) text_it = texts.emplace(t.story, story->text.str()).first;
        const std::string_view text = text_it->second;
        // The first test also keeps compare() within the text, as it throws for a start past the
        // end.
        if (t.start + 1 < text.size() && text.compare(t.start, 2, "<<") == 0) {
            // The marker that opens there: a name up to the next ">>", without a line feed, "<" or ">".
            const std::size_t close = text.find(">>", t.start + 2);
            const std::size_t bad = text.find_first_of("\n<>", t.start + 2);
            // `bad` is npos, the largest value, when no such character follows. In `<<City>>` at 0
            // both searches stop at 6, and the name is the 4 bytes from 2. In `<<Ci<ty>>` the
            // stray `<` at 4 comes before the close at 7, so no marker opens there; `<<>>` fails
            // because its name is empty.
            if (close != std::string_view::npos && close > t.start + 2 && bad >= close &&
                !is_held(t.story, t.start, close + 2)) {
                const std::string_view name = text.substr(t.start + 2, close - t.start - 2);
                // The range has to end with the marker. If `<<Name>>` was retyped as `<<City>>`
                // and its range is still 0..8, the placeholder now stands for City, provided the
                // source has that field.
                if (t.end == close + 2 && (name == p.field || names_field(name))) {
                    p.field = std::string(name);
                    held[t.story].emplace_back(t.start, t.end);
                    kept[i] = std::move(p);
                }
                // A marker that opens here settles the matter either way: if the placeholder was
                // not kept, it is dropped and not searched for elsewhere in the story.
                continue;
            }
        }
        const std::string expected = marker(p.field);
        std::size_t count = 0, first = 0;
        // Counting stops at two, since a second free occurrence already makes the place ambiguous.
        // Each step jumps over a whole marker.
        for (std::size_t at = text.find(expected); at != std::string::npos && count < 2;
             at = text.find(expected, at + expected.size())) {
            // Markers held by other placeholders do not count. Two equal markers, one of them
            // held, therefore still leave exactly one candidate.
            if (is_held(t.story, at, at + expected.size())) continue;
            if (count++ == 0) first = at;
        }
        // None or several: there is no telling which text was meant, so the placeholder is
        // dropped.
        if (count != 1) continue;
        t.start = first;
        t.end = first + expected.size();
        held[t.story].emplace_back(t.start, t.end);
        kept[i] = std::move(p);
    }
    std::vector<doc::Placeholder> out;
    out.reserve(list.size());
    // `kept` runs parallel to the list, so the survivors stay in their old order and an untouched
    // list compares equal below.
    for (auto& p : kept)
        if (p) out.push_back(std::move(*p));
    if (out != list) d.dataMerge.mut().placeholders = std::move(out);
}

// ---- path hooks

void refresh_relative_paths(doc::Document& d, const fs::path& saved_to) {
    const auto folder = parse::parent_dir(path_text(saved_to));
    if (!folder) return;
    // Checked before mut(), so saving a document without a data source does not detach the merge
    // record.
    if (d.dataMerge->sources.empty()) return;
    // Stored so that resolve_sources_on_open can find the data after the document and its file
    // have moved together. Sources without a path have nothing to relate.
    for (doc::DataSource& s : d.dataMerge.mut().sources)
        if (s.path) s.relativePath = parse::relative_between(*folder, *s.path);
}

void resolve_sources_on_open(doc::Document& d, const std::optional<fs::path>& opened_from) {
    const std::optional<std::string> folder = opened_from ? parse::parent_dir(path_text(*opened_from)) : std::nullopt;
    if (d.dataMerge->sources.empty()) return;
    for (doc::DataSource& s : d.dataMerge.mut().sources) {
        // The full path is tried first; the relative one serves only when no regular file is found
        // there.
        if (s.path && is_regular(*s.path)) {
            const auto now = parse::fingerprint_of(*s.path);
            // The file can vanish between the two looks, hence Missing even here. Without a stored
            // fingerprint there is nothing to compare and the source counts as Ok. A changed file
            // is only reported: the rows and the old fingerprint stay until the source is updated.
            s.status = !now                                      ? doc::SourceStatus::Missing
                       : s.fingerprint && *s.fingerprint != *now ? doc::SourceStatus::Modified
                                                                 : doc::SourceStatus::Ok;
            continue;
        }
        if (s.relativePath && folder) {
            const std::string joined = parse::join(*folder, *s.relativePath);
            if (is_regular(joined)) {
                // The source now points at the file found beside the document, and the fingerprint
                // and relative path are taken anew from it, so later checks compare against this
                // file.
                s.path = json::utf8::repair_subparts(joined);
                s.fingerprint = parse::fingerprint_of(joined);
                s.status = doc::SourceStatus::Ok;
                s.relativePath = parse::relative_between(*folder, *s.path);
                continue;
            }
        }
        // A source given as bytes has no path and keeps its status.
        if (s.path) s.status = doc::SourceStatus::Missing;
    }
}

void remember_source_status(Session& session, doc::SourceStatus status) {
    DocState* state = session.active_state();
    if (!state || state->doc->dataMerge->sources.empty()) return;
    // Returns before the document is cloned when the status is already the one wanted.
    if (state->doc->dataMerge->sources.front().status == status) return;
    // The state holds its document as a shared constant, so the change is made on a clone that
    // then takes its place; whoever still holds the old pointer goes on seeing the old status.
    // This does not pass through session.edit.
    doc::Document copy = state->doc->clone();
    copy.dataMerge.mut().sources.front().status = status;
    state->doc = std::make_shared<const doc::Document>(std::move(copy));
    // Raised after the swap, so the new count goes with the new document.
    state->bump();
}

// ---- rows

Rows specs() {
    // Reading the fields and previewing a record are neither logged nor edits. Stopping the
    // preview is logged although its handler does nothing, because being logged is what ends the
    // preview.
    return {
        {.id = "data.source.select",
         .label = "Select Data Source…",
         .params = "{path: text | bytes: text | base64: text, name: text, delimiter?: comma|tab|semicolon, sheet?: "
                   "text} → {fields, records, warnings}",
         .enabled = has_doc,
         .run = source_select,
         .logged = true,
         .edits = true},
        {.id = "data.source.update",
         .label = "Update Data Source",
         .params = "{} → re-read the linked file",
         .enabled = has_doc,
         .run = source_update,
         .logged = true,
         .edits = true},
        {.id = "data.source.remove",
         .label = "Remove Data Source",
         .params = "{} → drop the source; placeholders stay",
         .enabled = has_doc,
         .run = source_remove,
         .logged = true,
         .edits = true},
        {.id = "data.fields",
         .label = "Data Fields",
         .params = "{csv?: text | rows?: [{…}] | path?: text | bytes?: text, name?: text} → [{name, kind, uses, "
                   "pictures?}] (pictures: a text column whose values are picture files, which binds to a frame as "
                   "an image); no params reads the linked source and does not attach one",
         .enabled = has_doc,
         .run = fields_cmd},
        {.id = "data.placeholder.add",
         .label = "Insert Field",
         .params = "{field: text, role?: text|image|qr|hyperlink, story?: id, at?: index, end?: index, item?: id} → "
                   "{id}",
         .enabled = has_doc,
         .run = placeholder_add,
         .logged = true,
         .edits = true},
        {.id = "data.placeholder.remove",
         .label = "Remove Field",
         .params = "{id: id}",
         .enabled = has_doc,
         .run = placeholder_remove,
         .logged = true,
         .edits = true},
        {.id = "data.options",
         .label = "Data Merge Options",
         .params = "{records?: text, one?: 0–4294967295 (whole), range?: text, perPage?: text, arrange?: text, "
                   "insets?: [top, right, bottom, left], columnSpacing?: number, rowSpacing?: number, fitting?: text, "
                   "center?: bool, linkImages?: bool, limit?: 0–4294967295 (whole) | null}",
         .enabled = has_doc,
         .run = options_cmd,
         .logged = true,
         .edits = true},
        {.id = "data.preview",
         .label = "Preview Record",
         .params = "{record?: n (1-based; clamped to the records, and the answer says so)} → fill the template with "
                   "that record (session only)",
         .enabled = has_doc,
         .run = preview_cmd},
        {.id = "data.preview.stop",
         .label = "Stop Preview",
         .params = "{} → restore the unfilled template",
         .enabled = has_doc,
         .run = preview_stop,
         .logged = true},
        {.id = "data.merge",
         .label = "Create Merged Document…",
         .params = "{csv?: text | rows?: [{…}] | path?: text | bytes?: text, name?: text, records?: text, one?: "
                   "0–4294967295 (whole), range?: text, perPage?: text, arrange?: text, insets?: [top, right, bottom, "
                   "left], columnSpacing?: number, rowSpacing?: number, fitting?: text, center?: bool, linkImages?: "
                   "bool, limit?: 0–4294967295 (whole) | null, "
                   "title?: \"{} merged\"} → {records, pages, missingImages, oversetStories, warnings}",
         .enabled = has_doc,
         .run = merge_cmd,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::datamerge
