/*
 * Turns data files, ready-made rows or JSON objects into a checked table of named fields and
 * equal-width rows, and holds the record-selection and path helpers that go with it. Delimited
 * text passes through the scanner, which splits it into numbered records and drops blank ones, and
 * then through the shared table step, which reads the first record as the header and pads or trims
 * the rest to its width. Grids join at that shared step, while JSON objects build their table
 * directly but check their field names with the same code. Problems that stop a read come back as
 * a message in the error side of the result; surplus cells or keys only add warnings to the table.
 * The path helpers work on the text of a path alone, and only the fingerprint functions ask the
 * file system.
 */
#include "engine/cmd/datamerge_parse.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/prefixed.h"
#include "json/utf8.h"
#include "json/write.h"

namespace brivane::engine::cmd::datamerge::parse {

namespace utf8 = json::utf8;

namespace {

Said too_many_columns(std::size_t count) { return said("the file has {} columns; the limit is {}", count, MAX_FIELDS); }
Said too_many_rows() { return said("the file has more than {} data rows", MAX_ROWS); }

// Whether the text is empty or Unicode White_Space alone; stops at the first other character
// (unlike a trim, which would read a whole field).
bool blank(std::string_view s) {
    // The loop has no step of its own: decoding a character moves `i` past it.
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // Settles ASCII without decoding: anything but a space or the controls 0x09 to 0x0D ends
        // the test at once, which is how most fields with text in them finish.
        if (b < 0x80 && b != ' ' && (b < 0x09 || b > 0x0D)) return false;
        if (!utf8::is_white_space(utf8::next(s, i))) return false;
    }
    return true;
}

// True for a record with no fields as well, so an empty record counts as blank.
bool all_blank(const std::vector<std::string>& fields) {
    return std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return blank(f); });
}

char delimiter_char(doc::Delimiter d) {
    switch (d) {
    case doc::Delimiter::Tab: return '\t';
    case doc::Delimiter::Semicolon: return ';';
    case doc::Delimiter::Comma: break;
    }
    return ',';
}

// A known extension wins over the content. Otherwise the first line decides: a tab anywhere in it
// means tab, and a semicolon counts only when there is no comma, so "a;b" is split at semicolons
// but "a;b,c" at commas.
doc::Delimiter choose_delimiter(std::string_view text, std::string_view name) {
    const std::string ext = extension(name);
    if (ext == "tsv" || ext == "tab") return doc::Delimiter::Tab;
    if (ext == "csv") return doc::Delimiter::Comma;
    // Without a line feed, find gives npos and the whole text is the first line.
    std::string_view first = text.substr(0, text.find('\n'));
    while (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    if (first.find('\t') != std::string_view::npos) return doc::Delimiter::Tab;
    if (first.find(';') != std::string_view::npos && first.find(',') == std::string_view::npos)
        return doc::Delimiter::Semicolon;
    return doc::Delimiter::Comma;
}

// The records of delimited text, blank ones dropped, the header first.
class Scanner {
public:
    // Bytes from 0x80 up stay plain, so multi-byte characters are copied whole; the cast keeps
    // such bytes from becoming negative indexes.
    Scanner(std::string_view text, char delimiter) : text_(text), delim_(delimiter) {
        plain_.fill(true);
        for (char c : {'\r', '"', '\n', delimiter}) plain_[static_cast<unsigned char>(c)] = false;
    }

    // One pass over the text, in three modes: inside quotes, copying a plain run, or acting on a
    // single special byte. It can be called once per scanner, since the result is moved out and
    // the state is not reset.
    Parsed<std::vector<RawRow>> run() {
        const std::size_t n = text_.size();
        std::size_t i = 0;
        while (i < n) {
            if (quoted_) {
                // Inside quotes only a quote matters, so delimiters, carriage returns and line
                // feeds up to the next one go into the field unchanged.
                const void* hit = std::memchr(text_.data() + i, '"', n - i);
                const std::size_t q = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data()) : n;
                const std::string_view run = text_.substr(i, q - i);
                // Line feeds inside a quoted field do not end the record but still count as lines,
                // which keeps the line numbers of later records right.
                line_ += static_cast<std::uint64_t>(std::count(run.begin(), run.end(), '\n'));
                field_.append(run);
                i = q;
                // A quote still open at the end of the text is no error; what was read so far
                // becomes the last field below.
                if (i == n) break;
                // A doubled quote stands for one quote and leaves the field open: the text "a""b"
                // with its outer quotes gives a"b.
                if (i + 1 < n && text_[i + 1] == '"') {
                    field_.push_back('"');
                    i += 2;
                } else {
                    quoted_ = false;
                    ++i;
                }
                continue;
            }
            const char c = text_[i];
            if (plain_[static_cast<unsigned char>(c)]) {
                std::size_t j = i + 1;
                while (j < n && plain_[static_cast<unsigned char>(text_[j])]) ++j;
                if (!discarding_) field_.append(text_.substr(i, j - i));
                i = j;
                continue;
            }
            ++i;
            // Carriage returns outside quotes are dropped, so CRLF and LF files read the same.
            if (c == '\r') continue;
            if (c == '"') {
                if (discarding_) continue;
                // A quote opens a quoted field only where the field has no text yet; later on it
                // is an ordinary character, as in 5"x7.
                if (field_.empty()) quoted_ = true;
                else field_.push_back('"');
                continue;
            }
            if (c == delim_) {
                if (discarding_) {
                    field_.clear();
                    continue;
                }
                // A moved-from string has no promised content, hence the clear that follows.
                record_.push_back(std::move(field_));
                field_.clear();
                if (!header_) {
                    // Checked at each delimiter, so an overlong header stops the scan before the
                    // rest of it is stored.
                    if (record_.size() > MAX_FIELDS) return std::unexpected(too_many_columns(record_.size()));
                } else if (record_.size() > columns_ + 1) {
                    // Past the header's width one surplus cell is kept, because the table step
                    // needs it to see that the row was too long. With 2 columns, a fourth cell
                    // followed by a delimiter is taken back off, leaving 3, and the rest of the
                    // record is skipped without being stored.
                    record_.pop_back();
                    discarding_ = true;
                }
                continue;
            }
            // A line feed.
            if (auto ended = end_record(); !ended) return std::unexpected(ended.error());
            // Moves on only after the record has ended, since `end_record` stamps the row with the
            // line it started on.
            ++line_;
            start_ = line_;
        }
        // The last record may lack a line feed. A text ending in a delimiter gets here through
        // `record_` and gains its empty last cell.
        if (!field_.empty() || !record_.empty() || discarding_) {
            if (auto ended = end_record(); !ended) return std::unexpected(ended.error());
        }
        // The explicit move matters: returning a member would otherwise copy all the rows.
        return std::move(rows_);
    }

private:
    // Closes the current record, resets the state for the next one and stores the record unless it
    // is blank. The first record that is not blank becomes the header and fixes `columns_`.
    std::expected<void, Said> end_record() {
        // While discarding, the record already holds its one surplus cell, so nothing more is
        // added.
        if (!discarding_) record_.push_back(std::move(field_));
        field_.clear();
        discarding_ = false;
        quoted_ = false;
        std::vector<std::string> record = std::move(record_);
        record_.clear();
        // A data record holds at most the header's fields plus one: one allocation each.
        if (header_) record_.reserve(columns_ + 1);
        // Leaves before the counting, so blank records use up none of the row limit and blank
        // lines above the header are passed over.
        if (all_blank(record)) return {};
        if (!header_) {
            // The check at the delimiters misses the last cell, which has none after it; this one
            // includes it.
            if (record.size() > MAX_FIELDS) return std::unexpected(too_many_columns(record.size()));
            header_ = true;
            columns_ = record.size();
        } else {
            if (++data_rows_ > MAX_ROWS) return std::unexpected(too_many_rows());
            // Catches a surplus cell that no delimiter followed: under 2 columns, "1,2,3,4"
            // arrives here with 4 cells and keeps 3.
            if (record.size() > columns_ + 1) record.resize(columns_ + 1);
        }
        rows_.push_back(RawRow{std::move(record), start_});
        return {};
    }

    std::string_view text_;
    char delim_;
    // Indexed by byte value: true for bytes that can be copied without a decision.
    std::array<bool, 256> plain_{};
    std::string field_;
    std::vector<std::string> record_;
    bool quoted_ = false;
    // Set once a data record has its one surplus cell, until that record ends.
    bool discarding_ = false;
    bool header_ = false;
    // The header's cell count, meaningful once `header_` is set.
    std::size_t columns_ = 0;
    std::size_t data_rows_ = 0;
    // The line being read, from 1; `start_` is the line the current record began on. They differ
    // when a quoted field spans lines.
    std::uint64_t line_ = 1;
    std::uint64_t start_ = 1;
    std::vector<RawRow> rows_;
};

// The header's fields, checked.
Parsed<std::vector<doc::DataField>> header_fields(std::span<const std::string> cells) {
    if (cells.size() > MAX_FIELDS) return std::unexpected(too_many_columns(cells.size()));
    if (cells.empty()) return std::unexpected(said("a field name is empty"));
    std::vector<doc::DataField> fields;
    // Holds views into the names in `fields`, so it is filled only after that vector is complete
    // and its strings no longer move.
    std::set<std::string_view> seen;
    fields.reserve(cells.size());
    for (const std::string& cell : cells) {
        auto field = classify_header(cell);
        if (!field) return std::unexpected(field.error());
        fields.push_back(std::move(*field));
    }
    // Names are compared after their marks are stripped, so "@photo" and "photo" clash.
    for (const doc::DataField& f : fields)
        if (!seen.insert(f.name).second) return std::unexpected(said("duplicate field name \"{}\"", f.name));
    return fields;
}

// A JSON cell as text.
Parsed<std::string> cell_text(const json::Value& v) {
    // Null reads as an empty cell, while arrays and objects are refused at the end. Numbers keep
    // their compact JSON spelling.
    if (v.is_null()) return std::string();
    if (v.is_boolean()) return std::string(v.get<bool>() ? "true" : "false");
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number()) return json::to_compact(v);
    return std::unexpected(said("a cell must be a string, number, bool, or null"));
}


// Joins components with single slashes. A "/" component starts over from the root, so "..", "/",
// "y", "z" gives "/y/z"; it also keeps a leading "/" from being doubled.
std::string joined(std::span<const std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts) {
        if (p == "/") {
            out.assign(1, '/');
            continue;
        }
        if (!out.empty() && out.back() != '/') out.push_back('/');
        out.append(p);
    }
    return out;
}

// The records as a table; `screened` when blank records are already gone (delimited text drops
// them as it reads), which saves a second pass over every row's memory.
Parsed<Table> to_table(std::vector<RawRow> records, bool screened) {
    // Only a list without records fails here; a blank first record of unscreened input is still
    // taken as the header and fails on its empty field name.
    if (records.empty()) return std::unexpected(said("the file has no header"));
    auto fields = header_fields(records.front().fields);
    if (!fields) return std::unexpected(fields.error());
    Table table;
    table.fields = std::move(*fields);
    const std::size_t width = table.fields.size();
    table.rows.reserve(records.size() - 1);
    for (std::size_t r = 1; r < records.size(); ++r) {
        RawRow& row = records[r];
        if (!screened && (row.fields.empty() || all_blank(row.fields))) continue;
        // Must come before the resize, which cuts the surplus and so removes the evidence. Short
        // rows are filled with empty cells without a warning.
        if (row.fields.size() > width) {
            table.warnings.push_back(said(CELLS_PAST_HEADER, row.line));
        }
        row.fields.resize(width);
        // Tested before the push and after blank rows are skipped, so exactly MAX_ROWS rows with
        // content are accepted.
        if (table.rows.size() == MAX_ROWS) return std::unexpected(too_many_rows());
        table.rows.push_back(std::move(row.fields));
    }
    return table;
}

}  // namespace

// ---- readers

Parsed<Table> table_from_bytes(std::string_view bytes, std::string_view name, std::optional<doc::Delimiter> delimiter) {
    std::string_view text = bytes;
    // A byte-order mark left in place would become part of the first field name and would keep a
    // quote after it from opening a quoted field.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // Must precede the scan, which decodes characters to find blank cells. In valid UTF-8 the
    // ASCII delimiters and quotes cannot occur inside a longer character, so splitting by bytes is
    // sound.
    if (!utf8::valid(text)) return std::unexpected(said("{} is not UTF-8", name));
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const doc::Delimiter used = delimiter ? *delimiter : choose_delimiter(text, name);
    auto records = Scanner(text, delimiter_char(used)).run();
    if (!records) return std::unexpected(records.error());
    auto table = to_table(std::move(*records), true);
    if (!table) return table;
    // Records the delimiter really used, so the caller learns the outcome when it was chosen here.
    table->delimiter = used;
    return table;
}

Parsed<Table> table_from_raw(std::vector<RawRow> records) { return to_table(std::move(records), false); }

Parsed<Table> table_from_grid(std::vector<std::vector<std::string>> rows, doc::Delimiter delimiter) {
    // One more than the row limit, for the header. Blank rows count here, unlike in the table
    // step.
    if (rows.size() > MAX_ROWS + 1) return std::unexpected(too_many_rows());
    std::vector<RawRow> records;
    records.reserve(rows.size());
    // Rows are numbered from 1 with the header included, so a warning about the first data row
    // says 2.
    for (std::size_t i = 0; i < rows.size(); ++i) records.push_back(RawRow{std::move(rows[i]), i + 1});
    auto table = table_from_raw(std::move(records));
    if (table) table->delimiter = delimiter;
    return table;
}

// The first object's keys are the header. Later objects may lack some of them, which gives empty
// cells, or have others, which gives one warning for each such key.
Parsed<Table> table_from_objects(std::span<const json::Value> elements) {
    if (elements.empty()) return std::unexpected(said("no records"));
    if (elements.size() > MAX_ROWS) return std::unexpected(too_many_rows());
    const json::Value& first = elements.front();
    if (!first.is_object()) return std::unexpected(said("each row must be an object"));
    if (first.size() > MAX_FIELDS) return std::unexpected(too_many_columns(first.size()));
    std::vector<std::string> keys;  // ascending byte order: the object's own order
    for (const auto& [key, value] : first.items()) keys.push_back(key);
    auto fields = header_fields(keys);
    if (!fields) return std::unexpected(fields.error());
    Table table;
    table.fields = std::move(*fields);
    for (std::size_t e = 0; e < elements.size(); ++e) {
        const json::Value& element = elements[e];
        if (!element.is_object()) return std::unexpected(said("each row must be an object"));
        std::vector<std::string> row;
        row.reserve(keys.size());
        bool empty = true;
        // Looks cells up by the raw key, not the cleaned field name: a key "@photo" names the
        // field "photo" but must still be found as "@photo".
        for (const std::string& key : keys) {
            const auto found = element.find(key);
            // A default-made result is a success holding an empty string, which is what a missing
            // key means.
            auto text = found == element.end() ? Parsed<std::string>() : cell_text(*found);
            if (!text) return std::unexpected(text.error());
            empty = empty && text->empty();
            row.push_back(std::move(*text));
        }
        for (const auto& [key, value] : element.items()) {
            // Numbered by position in the input, so rows dropped as empty still count.
            if (!first.contains(key))
                table.warnings.push_back(said(EXTRA_FIELD, e + 1, key));
        }
        // Drops a row only when its cells are all empty strings; one holding just a space is kept.
        if (!empty) table.rows.push_back(std::move(row));
    }
    return table;
}

// Strips one leading apostrophe, then reads one mark: "@" makes an image field and "#" a QR field.
// So "'@ photo" becomes the image field "photo", and "@#x" an image field named "#x". Nothing left
// after either step is an error.
Parsed<doc::DataField> classify_header(std::string_view cell) {
    std::string_view name = utf8::trim(cell);
    if (name.starts_with('\'')) name = utf8::trim(name.substr(1));
    if (name.empty()) return std::unexpected(said("a field name is empty"));
    doc::DataFieldKind kind = doc::DataFieldKind::Text;
    if (name.front() == '@' || name.front() == '#') {
        kind = name.front() == '@' ? doc::DataFieldKind::Image : doc::DataFieldKind::Qr;
        name = utf8::trim(name.substr(1));
        if (name.empty()) return std::unexpected(said("a field name is empty"));
    }
    return doc::DataField{std::string(name), kind};
}

// ---- records

Parsed<std::uint32_t> parse_record_no(std::string_view text) {
    std::string_view digits = text;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    const auto bad = [&] { return std::unexpected(said("bad record \"{}\"", text)); };
    if (digits.empty()) return bad();
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return bad();
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after every digit, so the 64-bit value cannot overflow before the test:
        // 4294967295 is accepted and 4294967296 is refused.
        if (value > std::numeric_limits<std::uint32_t>::max()) return bad();
    }
    return static_cast<std::uint32_t>(value);
}

// Takes record numbers from 1 and returns positions from 0, without repeats and in the order asked
// for. For "3,1-4" over 5 rows the result is 2, 0, 1, 3.
Parsed<std::vector<std::uint32_t>> select_records(std::size_t rows, std::string_view mode, std::uint32_t one,
                                                  std::string_view range, std::optional<std::uint32_t> limit) {
    const auto out_of_range = [](std::uint64_t n) { return said("record {} is out of range", n); };
    std::vector<std::uint32_t> picked;
    if (mode == "all") {
        picked.reserve(rows);
        for (std::size_t i = 0; i < rows; ++i) picked.push_back(static_cast<std::uint32_t>(i));
    } else if (mode == "one") {
        if (one < 1 || one > rows) return std::unexpected(out_of_range(one));
        picked.push_back(one - 1);
    } else if (mode == "range") {
        const std::string_view all = utf8::trim(range);
        if (all.empty()) return std::unexpected(said("no records"));
        // next[k]: the smallest record at or after k not yet taken (k from 1 to rows + 1), so
        // that a range repeated many times costs nothing once taken.
        std::vector<std::uint32_t> next(rows + 2);
        for (std::size_t k = 0; k < next.size(); ++k) next[k] = static_cast<std::uint32_t>(k);
        // Follows the links to the first free record, then points the visited entries straight at
        // it so later searches are short. The entry rows + 1 is never taken, so a search always
        // ends.
        const auto untaken = [&](std::uint32_t k) {
            std::uint32_t root = k;
            while (next[root] != root) root = next[root];
            while (next[k] != root) k = std::exchange(next[k], root);
            return root;
        };
        for (const std::string_view part : utf8::pieces(all, ',')) {
            std::uint32_t lo = 0, hi = 0;
            // The first dash splits the part, so "-5" fails on its empty start and "1-2-3" on
            // "2-3".
            if (const std::size_t dash = part.find('-'); dash != std::string_view::npos) {
                auto a = parse_record_no(utf8::trim(part.substr(0, dash)));
                if (!a) return std::unexpected(a.error());
                auto b = parse_record_no(utf8::trim(part.substr(dash + 1)));
                if (!b) return std::unexpected(b.error());
                if (*b < *a) return std::unexpected(said("range {}-{} is reversed", *a, *b));
                lo = *a;
                hi = *b;
            } else {
                auto a = parse_record_no(part);
                if (!a) return std::unexpected(a.error());
                lo = hi = *a;
            }
            if (lo < 1 || lo > rows) return std::unexpected(out_of_range(lo));
            // Names the first record that does not exist: "3-9" over 5 rows reports record 6.
            if (hi > rows) return std::unexpected(out_of_range(std::uint64_t{rows} + 1));
            // Taking a record links it to the next number, so the search from `k` moves on past
            // what earlier parts took. After "3", the range "1-4" goes 1, 2, 4.
            for (std::uint32_t k = untaken(lo); k <= hi; k = untaken(k)) {
                picked.push_back(k - 1);
                next[k] = k + 1;
            }
        }
    } else {
        return std::unexpected(said("unknown records value \"{}\"", mode));
    }
    if (limit) {
        // The limit is applied after the whole selection is checked, so a bad part is an error
        // even when the limit would have cut it off.
        if (*limit == 0) return std::unexpected(said("limit must be at least 1"));
        if (picked.size() > *limit) picked.resize(*limit);
    }
    // Reached with "all" over a table without rows.
    if (picked.empty()) return std::unexpected(said("no records"));
    return picked;
}

// The paths to try, in order of preference: the cell itself when absolute, then under each folder.
// Blank cells and web addresses give none.
std::vector<std::string> image_candidates(std::string_view cell, const std::optional<std::string>& first,
                                          const std::optional<std::string>& second) {
    std::vector<std::string> out;
    const std::string_view text = utf8::trim(cell);
    if (text.empty() || json::utf8::starts_with_ascii_nocase(text, "http://") || json::utf8::starts_with_ascii_nocase(text, "https://")) return out;
    const auto add = [&](std::string candidate) {
        for (const std::string& had : out)
            if (same_path(had, candidate)) return;
        out.push_back(std::move(candidate));
    };
    if (text.starts_with('/')) add(std::string(text));
    // For an absolute cell `join` returns the cell unchanged, and `add` drops the repeat; two
    // equal folders likewise give one candidate.
    if (first) add(join(*first, text));
    if (second) add(join(*second, text));
    return out;
}

// Size and modification time in whole seconds, with times before 1970 stored as 0. Any failure of
// stat gives no fingerprint, which `status_of` reports as missing.
std::optional<doc::Fingerprint> fingerprint_of(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    const std::int64_t mtime = st.st_mtim.tv_sec < 0 ? 0 : static_cast<std::int64_t>(st.st_mtim.tv_sec);
    return doc::Fingerprint{static_cast<std::uint64_t>(st.st_size), mtime};
}

doc::SourceStatus status_of(const std::filesystem::path& path, const std::optional<doc::Fingerprint>& stored) {
    const auto now = fingerprint_of(path);
    if (!now) return doc::SourceStatus::Missing;
    // Without a stored fingerprint there is nothing to compare, so a file that exists is Ok.
    if (stored && *stored != *now) return doc::SourceStatus::Modified;
    return doc::SourceStatus::Ok;
}

// ---- paths

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    if (path.starts_with('/')) out.emplace_back("/");
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        const std::string_view part = path.substr(i, j - i);
        if (!part.empty() && part != ".") out.push_back(part);
        i = j + 1;
    }
    return out;
}

// Compares spelling only: "/a/b/" equals "/a//b", but "/a/../b" does not equal "/b".
bool same_path(std::string_view a, std::string_view b) { return components(a) == components(b); }

// Empty when the path ends in no name: "", "/" or a final "..". A trailing slash is ignored. The
// view points into `path`.
std::string_view file_name(std::string_view path) {
    const auto parts = components(path);
    if (parts.empty() || parts.back() == "/" || parts.back() == "..") return {};
    return parts.back();
}

std::string extension(std::string_view path) {
    const std::string_view name = file_name(path);
    const std::size_t dot = name.rfind('.');
    // A dot in first place marks a hidden file, not an extension, so ".csv" has none.
    if (dot == std::string_view::npos || dot == 0) return {};
    return json::utf8::ascii_lower(name.substr(dot + 1));
}

// Reads `base` as a folder: one ".." for each of its components past the shared start, then the
// rest of `target`. From "/a/b/c" to "/a/d/e.csv" the shared part is "/" and "a", giving
// "../../d/e.csv".
std::string relative_between(std::string_view base, std::string_view target) {
    const auto b = components(base);
    const auto t = components(target);
    std::size_t common = 0;
    while (common < b.size() && common < t.size() && b[common] == t[common]) ++common;
    std::vector<std::string_view> parts(b.size() - common, "..");
    parts.insert(parts.end(), t.begin() + static_cast<std::ptrdiff_t>(common), t.end());
    std::string out = joined(parts);
    // Equal paths leave no components, so the target's own name stands in for an empty result.
    if (out.empty()) return std::string(file_name(target));
    return out;
}

std::optional<std::string> parent_dir(std::string_view path) {
    auto parts = components(path);
    // A leading "." stays a component: the parent of "./a" is ".".
    if ((path == "." || path.starts_with("./"))) parts.insert(parts.begin(), ".");
    // The root has no parent. "/a" gives "/", while a bare "a" leaves nothing after the pop and
    // also gives none.
    if (parts.empty() || parts.back() == "/") return std::nullopt;
    parts.pop_back();
    std::string out = joined(parts);
    if (out.empty()) return std::nullopt;
    return out;
}

// An absolute `rest` replaces the folder, and an empty folder adds no slash, which would turn a
// relative path into an absolute one.
std::string join(std::string_view folder, std::string_view rest) {
    if (rest.starts_with('/') || folder.empty()) return std::string(rest);
    std::string out(folder);
    if (out.back() != '/') out.push_back('/');
    out.append(rest);
    return out;
}

// Tries to turn a warning's text back into the message it was formatted from, for the two warnings
// that reading a table can raise; text that fits neither is carried as it stands.
Said stored_warning(std::string_view text) {
    for (const std::string_view key : {CELLS_PAST_HEADER, EXTRA_FIELD})
        if (auto back = said_back(text, key)) return std::move(*back);
    return plain(std::string(text));
}

}  // namespace brivane::engine::cmd::datamerge::parse
