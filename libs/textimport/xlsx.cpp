#include "textimport/xlsx.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <span>

#include <fmt/format.h>

#include "doc/language.h"
#include "doc/table.h"
#include "pkg/numtext.h"
#include "pkg/zip.h"

namespace brivane::textimport::xlsx {

namespace {

using docx::El;

template <class T>
using Result = std::expected<T, ImportError>;

std::string_view trim(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// Digits only after an optional "+", without overflow.
std::optional<std::uint64_t> unsigned_number(std::string_view s) {
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return n;
}

// The text of a stored number: whole numbers below 10^15 as integers, others rounded to ten
// decimals, never with an exponent.
std::string number_text(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    if (d == std::trunc(d) && std::fabs(d) < 1e15) return fmt::format("{}", static_cast<std::int64_t>(d));
    // Past 2^53 every value is whole, and scaling it might overflow.
    const double scaled = d * 1e10;
    const double rounded = std::isfinite(scaled) ? std::round(scaled) / 1e10 : d;
    return pkg::shortest_plain(rounded);
}

// The number text in the language's marks: the stored number's own text, its point made the
// language's decimal mark.
std::string general_text(double d, const doc::NumberMarks& marks) {
    std::string s = number_text(d);
    if (const std::size_t at = s.find('.'); at != std::string::npos && std::isfinite(d))
        s.replace(at, 1, marks.decimal);
    return s;
}

// A format code's sections (positive; negative; zero; text), split at the semicolons outside
// quoted text, escapes and brackets.
std::vector<std::string_view> sections(std::string_view code) {
    std::vector<std::string_view> out;
    std::size_t from = 0;
    bool quoted = false, bracket = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) quoted = c != '"';
        else if (bracket) bracket = c != ']';
        else if (c == '"') quoted = true;
        else if (c == '[') bracket = true;
        else if (c == '\\' || c == '_' || c == '*') ++i;
        else if (c == ';') {
            out.push_back(code.substr(from, i - from));
            from = i + 1;
        }
    }
    out.push_back(code.substr(std::min(from, code.size())));
    return out;
}

// One section of a number format read: the literal text before and after the number, and how
// the number is written.
struct NumberPattern {
    std::string before, after;
    bool number = false;           // holds a digit placeholder
    std::size_t int_zeros = 0;     // "0" placeholders before the decimal point: digits always shown
    std::size_t decimals = 0;      // placeholders after it
    std::size_t fixed_decimals = 0;  // up to the last "0" after it: decimals always shown
    bool grouped = false;          // a comma between integer placeholders
    int percent = 0;
    int thousands_scale = 0;       // commas after the last integer placeholder: ÷ 1000 each
    bool general = false;          // a date, time, fraction, exponent, text or General: no pattern
};

NumberPattern read_pattern(std::string_view section) {
    NumberPattern p;
    bool point = false;
    int pending_commas = 0;
    const auto literal = [&](std::string_view text) { (p.number ? p.after : p.before) += text; };
    for (std::size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (c == '"') {
            const std::size_t end = section.find('"', i + 1);
            literal(section.substr(i + 1, (end == std::string_view::npos ? section.size() : end) - i - 1));
            i = end == std::string_view::npos ? section.size() : end;
        } else if (c == '\\') {
            if (i + 1 < section.size()) literal(section.substr(++i, 1));
        } else if (c == '_' || c == '*') {
            ++i;  // padding and fill: no text of their own
        } else if (c == '[') {
            const std::size_t end = section.find(']', i);
            const std::string_view inside =
                section.substr(i + 1, (end == std::string_view::npos ? section.size() : end) - i - 1);
            // A currency symbol "[$€-40C]"; colours and conditions say nothing in text.
            if (inside.starts_with('$')) literal(inside.substr(1, inside.find('-') - 1));
            i = end == std::string_view::npos ? section.size() : end;
        } else if (c == '0' || c == '#' || c == '?') {
            if (!point && pending_commas > 0 && p.number) p.grouped = true;
            pending_commas = 0;
            p.number = true;
            if (point) {
                ++p.decimals;
                if (c == '0') p.fixed_decimals = p.decimals;
            } else if (c == '0') {
                ++p.int_zeros;
            }
        } else if (c == '.' && p.number && !point) {
            point = true;
        } else if (c == ',' && p.number && !point) {
            ++pending_commas;
        } else if (c == '%') {
            ++p.percent;
            literal("%");
        } else if (lower == 'e' && i + 1 < section.size() && (section[i + 1] == '+' || section[i + 1] == '-')) {
            p.general = true;
        } else if (c == '/' && p.number) {
            p.general = true;  // a fraction
        } else if (c == '@' || lower == 'y' || lower == 'm' || lower == 'd' || lower == 'h' || lower == 's' ||
                   lower == 'g') {
            p.general = true;  // text, dates and times, General
        } else {
            literal(section.substr(i, 1));
        }
    }
    p.thousands_scale = point ? 0 : pending_commas;
    return p;
}

// `digits` with the thousands mark between groups of three.
std::string grouped(const std::string& digits, std::string_view mark) {
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += mark;
        out.push_back(digits[i]);
    }
    return out;
}

}  // namespace

std::string_view builtin_format(std::uint32_t id) {
    switch (id) {
        case 0: return "General";
        case 1: return "0";
        case 2: return "0.00";
        case 3: return "#,##0";
        case 4: return "#,##0.00";
        case 9: return "0%";
        case 10: return "0.00%";
        case 11: return "0.00E+00";
        case 37: return "#,##0 ;(#,##0)";
        case 38: return "#,##0 ;[Red](#,##0)";
        case 39: return "#,##0.00;(#,##0.00)";
        case 40: return "#,##0.00;[Red](#,##0.00)";
        case 48: return "##0.0E+0";
        case 49: return "@";
        default: return {};
    }
}

std::string formatted(double value, std::string_view code, const doc::NumberMarks& marks) {
    if (!std::isfinite(value)) return number_text(value);
    const auto parts = sections(code);
    std::string_view section = parts[0];
    bool own_sign = false;  // the negative section writes its own sign
    if (value < 0 && parts.size() >= 2) {
        section = parts[1];
        own_sign = true;
    } else if (value == 0 && parts.size() >= 3) {
        section = parts[2];
    }
    const NumberPattern p = read_pattern(section);
    if (p.general) return general_text(value, marks);
    if (!p.number && !p.before.empty()) return p.before;  // a section of text alone
    if (!p.number) return general_text(value, marks);
    double v = std::fabs(value);
    for (int i = 0; i < p.percent; ++i) v *= 100;
    for (int i = 0; i < p.thousands_scale; ++i) v /= 1000;
    double scaled = v;
    for (std::size_t i = 0; i < p.decimals; ++i) scaled *= 10;
    if (!(scaled < 1e15) || p.decimals > 15) return general_text(value, marks);
    // Rounded half away from zero at the sheet's 15 significant digits, as the sheet shows it.
    const auto kept = pkg::parse_number(fmt::format("{:.15g}", scaled));
    const auto n = static_cast<std::uint64_t>(std::round(kept.value_or(scaled)));
    std::uint64_t unit = 1;
    for (std::size_t i = 0; i < p.decimals; ++i) unit *= 10;
    const std::uint64_t whole = n / unit;
    std::string fraction = p.decimals > 0 ? fmt::format("{:0{}}", n % unit, p.decimals) : std::string();
    while (fraction.size() > p.fixed_decimals && fraction.back() == '0') fraction.pop_back();
    std::string digits = whole == 0 ? std::string() : fmt::format("{}", whole);
    if (digits.size() < p.int_zeros) digits.insert(0, p.int_zeros - digits.size(), '0');
    std::string out;
    if (value < 0 && !own_sign && n != 0) out += '-';
    out += p.before;
    out += p.grouped ? grouped(digits, marks.thousands) : digits;
    if (!fraction.empty()) {
        out += marks.decimal;
        out += fraction;
    }
    out += p.after;
    return out;
}

namespace {

// The number format codes of a workbook's cell formats (styles.xml's cellXfs), by index.
struct Formats {
    std::vector<std::string> codes;
    doc::NumberMarks marks;

    std::string_view code(std::optional<std::string_view> style) const {
        const auto index = style ? unsigned_number(*style) : std::optional<std::uint64_t>(0);
        if (!index || *index >= codes.size()) return "General";
        return codes[*index];
    }
};

std::string value_of(std::optional<std::string_view> t, std::optional<std::string_view> v,
                     std::optional<std::string_view> inline_string, const std::vector<std::string>& shared,
                     const Formats* formats = nullptr, std::optional<std::string_view> style = std::nullopt) {
    const std::string_view raw = v.value_or("");
    if (t == "b") return trim(raw) == "1" ? "TRUE" : "FALSE";
    if (t == "s") {
        const auto index = unsigned_number(trim(raw));
        if (!index || *index >= shared.size()) return "";
        return shared[*index];
    }
    if (t == "inlineStr") return std::string(inline_string.value_or(""));
    const auto d = pkg::parse_number(trim(raw));
    if (!d) return std::string(raw);
    if (formats && (!t || t == "n")) return formatted(*d, formats->code(style), formats->marks);
    return number_text(*d);
}

// A relationship target as a part name: leading slashes dropped, under "xl/".
std::string part_name(std::string_view target) {
    while (target.starts_with('/')) target.remove_prefix(1);
    if (target.starts_with("xl/")) return std::string(target);
    return "xl/" + std::string(target);
}

const El* relationship(const El* rels, std::string_view id) {
    if (!rels) return nullptr;
    for (const El* e : rels->els())
        if (e->attr("Id") == id) return e;
    return nullptr;
}

struct Cell {
    std::uint64_t row = 0;
    std::uint64_t col = 0;
    std::string text;
};

// A part read as events: knows whether an element is still open when the text ends.
class Streamed : public pkg::xml::Handler {
public:
    bool open() const { return depth_ > 0; }

protected:
    std::uint32_t depth_ = 0;
};

// The cells of a worksheet, read as events so that a large sheet is never held as a tree.
class SheetReader final : public Streamed {
public:
    SheetReader(const std::vector<std::string>& shared, bool keep_empty, const Formats* formats)
        : shared_(shared), keep_empty_(keep_empty), formats_(formats) {}

    void start(std::string_view name, const pkg::xml::Attributes& attributes) override {
        ++depth_;
        const std::string local = docx::local(name);
        if (capture_) return;
        if (depth_ == 2 && local == "sheetData" && !sheet_seen_) {
            sheet_seen_ = in_sheet_ = true;
        } else if (depth_ == 2 && local == "mergeCells") {
            in_merges_ = true;
        } else if (in_merges_ && depth_ == 3 && local == "mergeCell") {
            attributes.each([&](std::string_view k, std::string_view v) {
                if (docx::local(k) != "ref") return;
                if (merges.size() >= MERGE_LIMIT) {
                    ++merges_left_out;
                    return;
                }
                const std::size_t colon = v.find(':');
                if (colon == std::string_view::npos) return;
                const auto a = cell_ref(v.substr(0, colon));
                const auto b = cell_ref(v.substr(colon + 1));
                if (a && b) merges.push_back({*a, *b});
            });
        } else if (in_sheet_ && depth_ == 3 && local == "row") {
            in_row_ = true;
            cells_in_row_ = 0;
        } else if (in_row_ && depth_ == 4 && local == "c") {
            in_cell_ = true;
            r_.reset();
            t_.reset();
            s_.reset();
            v_.reset();
            is_.reset();
            attributes.each([&](std::string_view k, std::string_view v) {
                const std::string key = docx::local(k);
                if (key == "r" && !r_) r_ = std::string(v);
                if (key == "t" && !t_) t_ = std::string(v);
                if (key == "s" && !s_) s_ = std::string(v);
            });
        } else if (in_cell_ && depth_ == 5 && local == "v" && !v_) {
            v_.emplace();
            capture_ = &*v_;
            capture_depth_ = depth_;
        } else if (in_cell_ && depth_ == 5 && local == "is" && !is_) {
            is_.emplace();
            capture_ = &*is_;
            capture_depth_ = depth_;
        }
    }
    void end(std::string_view) override {
        if (capture_ && depth_ == capture_depth_) capture_ = nullptr;
        if (!capture_) {
            if (in_cell_ && depth_ == 4) finish_cell();
            else if (in_row_ && depth_ == 3) {
                in_row_ = false;
                ++rows_;
            } else if (in_sheet_ && depth_ == 2) in_sheet_ = false;
            else if (in_merges_ && depth_ == 2) in_merges_ = false;
        }
        --depth_;
    }
    void text(std::string_view text) override {
        if (capture_) capture_->append(text);
    }
    void instruction(std::string_view, std::string_view) override {}

    bool has_sheet_data() const { return sheet_seen_; }
    std::vector<Cell> cells;
    // Merged ranges, (row, column) of two opposite corners, as "mergeCell" elements give them.
    std::vector<std::pair<std::pair<std::uint64_t, std::uint64_t>, std::pair<std::uint64_t, std::uint64_t>>> merges;
    std::uint64_t merges_left_out = 0;
    static constexpr std::size_t MERGE_LIMIT = 100'000;

private:
    void finish_cell() {
        in_cell_ = false;
        const std::uint64_t index = cells_in_row_++;
        std::string text = value_of(t_, v_, is_, shared_, formats_, s_);
        if (text.empty() && !keep_empty_) return;
        auto at = r_ ? cell_ref(*r_) : std::nullopt;
        if (!at) at = std::pair{rows_, index};
        cells.push_back(Cell{at->first, at->second, std::move(text)});
    }

    const std::vector<std::string>& shared_;
    bool keep_empty_;
    const Formats* formats_;
    bool sheet_seen_ = false, in_sheet_ = false, in_row_ = false, in_cell_ = false, in_merges_ = false;
    std::uint64_t rows_ = 0;
    std::uint64_t cells_in_row_ = 0;
    std::optional<std::string> r_, t_, s_, v_, is_;
    std::string* capture_ = nullptr;
    std::uint32_t capture_depth_ = 0;
};

// The text of every "si" child of the root of the shared-strings part.
class SharedReader final : public Streamed {
public:
    void start(std::string_view name, const pkg::xml::Attributes&) override {
        ++depth_;
        if (depth_ == 2 && docx::local(name) == "si") {
            strings.emplace_back();
            in_si_ = true;
        }
    }
    void end(std::string_view) override {
        if (depth_ == 2) in_si_ = false;
        --depth_;
    }
    void text(std::string_view text) override {
        if (in_si_) strings.back().append(text);
    }
    void instruction(std::string_view, std::string_view) override {}

    std::vector<std::string> strings;

private:
    bool in_si_ = false;
};

// A streamed part holds no tree: its node count is bounded by its size, not by the tree budget.
Result<void> stream(std::string_view text, Streamed& handler) {
    pkg::xml::NodeBudget budget;
    pkg::xml::Limits limits;
    limits.nodes = std::numeric_limits<std::uint64_t>::max();
    auto outcome = pkg::xml::read(text, handler, limits, budget);
    if (!outcome) return std::unexpected(ImportError::read(std::move(outcome.error())));
    if (!outcome->root_closed && handler.open())
        return std::unexpected(
            ImportError::read(pkg::warning("XML error at {}: the text ends inside an element", text.size())));
    return {};
}

Result<pkg::ZipReader> open(std::string_view bytes) {
    auto archive = pkg::ZipReader::open(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!archive) return std::unexpected(ImportError::read(archive.error().archive_reason()));
    return std::move(*archive);
}

// A part parsed as a tree; none when it is absent.
Result<std::optional<El>> tree(pkg::ZipReader& archive, std::string_view name) {
    auto text = docx::part(archive, name);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text) return std::optional<El>();
    auto el = docx::parse(**text);
    if (!el) return std::unexpected(std::move(el.error()));
    return std::optional<El>(std::move(*el));
}

struct Sheet {
    bool has_sheet_data = false;
    std::vector<Cell> cells;
    std::vector<std::pair<std::pair<std::uint64_t, std::uint64_t>, std::pair<std::uint64_t, std::uint64_t>>> merges;
    std::uint64_t merges_left_out = 0;
    std::uint64_t row0 = 0, col0 = 0;  // where the placed grid starts
};

// The number formats of the workbook's cell formats: styles.xml's own codes (numFmts) and the
// built-in ones, by cellXfs index. Missing or unreadable styles leave every cell General.
Result<Formats> read_formats(pkg::ZipReader& archive, const doc::NumberMarks& marks) {
    Formats out{{}, marks};
    auto text = docx::part(archive, "xl/styles.xml");
    if (!text) return std::unexpected(std::move(text.error()));  // past the size bound
    if (!*text) return out;
    auto styles = docx::parse(**text);
    if (!styles) return out;
    std::map<std::uint64_t, std::string> own;
    if (const El* list = styles->child("numFmts"))
        for (const El* f : list->els()) {
            const auto id = f->attr("numFmtId");
            const auto code = f->attr("formatCode");
            const auto n = id ? unsigned_number(*id) : std::nullopt;
            if (f->name == "numFmt" && n && code) own[*n] = std::string(*code);
        }
    if (const El* xfs = styles->child("cellXfs"))
        for (const El* xf : xfs->els()) {
            if (xf->name != "xf") continue;
            const auto id = xf->attr("numFmtId");
            const auto n = id ? unsigned_number(*id) : std::optional<std::uint64_t>(0);
            std::string code = "General";
            if (n) {
                if (const auto found = own.find(*n); found != own.end()) code = found->second;
                else if (*n <= UINT32_MAX && !builtin_format(static_cast<std::uint32_t>(*n)).empty())
                    code = builtin_format(static_cast<std::uint32_t>(*n));
            }
            out.codes.push_back(std::move(code));
        }
    return out;
}

Result<Sheet> read_sheet(pkg::ZipReader& archive, const std::string& name, bool keep_empty,
                         const Formats* formats = nullptr) {
    auto text = docx::part(archive, name);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text) return std::unexpected(ImportError::read(pkg::warning("no {} (not an Excel workbook)", name)));
    std::vector<std::string> shared;
    auto shared_text = docx::part(archive, "xl/sharedStrings.xml");
    if (!shared_text) return std::unexpected(std::move(shared_text.error()));
    if (*shared_text) {
        SharedReader reader;
        if (auto ok = stream(**shared_text, reader); !ok) return std::unexpected(std::move(ok.error()));
        shared = std::move(reader.strings);
    }
    SheetReader reader(shared, keep_empty, formats);
    if (auto ok = stream(**text, reader); !ok) return std::unexpected(std::move(ok.error()));
    return Sheet{reader.has_sheet_data(), std::move(reader.cells), std::move(reader.merges), reader.merges_left_out};
}

// The sheet's merged ranges as merged cells of the placed grid: each range clipped to the
// grid; a range overlapping an earlier one is left out, and so are those past the reader's
// bound, with a warning. The merged-away cells keep their text (Excel shows only the first's),
// counted in a warning when they have any.
// The cells merged ranges have taken, counted over rectangles by a two-dimensional Fenwick tree:
// a range is tested in logarithmic time whatever its size, so many large ranges that each meet a
// taken cell cost their number, never their areas.
class TakenCells {
public:
    TakenCells(std::size_t rows, std::size_t cols) : rows_(rows), cols_(cols), tree_((rows + 1) * (cols + 1), 0) {}

    void take(std::size_t r, std::size_t c) {
        for (std::size_t i = r + 1; i <= rows_; i += i & (~i + 1))
            for (std::size_t j = c + 1; j <= cols_; j += j & (~j + 1)) ++tree_[i * (cols_ + 1) + j];
    }
    // Whether any cell of rows r0..r1 and columns c0..c1 (inclusive) is taken.
    bool any(std::size_t r0, std::size_t c0, std::size_t r1, std::size_t c1) const {
        return below(r1 + 1, c1 + 1) + below(r0, c0) != below(r0, c1 + 1) + below(r1 + 1, c0);
    }

private:
    // The taken cells of rows [0, r) and columns [0, c).
    std::uint64_t below(std::size_t r, std::size_t c) const {
        std::uint64_t sum = 0;
        for (std::size_t i = r; i > 0; i -= i & (~i + 1))
            for (std::size_t j = c; j > 0; j -= j & (~j + 1)) sum += tree_[i * (cols_ + 1) + j];
        return sum;
    }
    std::size_t rows_;
    std::size_t cols_;
    std::vector<std::uint32_t> tree_;
};

void merge_cells(doc::Table& table, const Sheet& sheet, std::vector<Warning>& warnings) {
    const std::size_t rows = table.rows.size();
    const std::size_t cols = table.columns.size();
    TakenCells taken(rows, cols);
    std::vector<doc::Region> regions;
    std::uint64_t left_out = sheet.merges_left_out;
    std::uint64_t hidden = 0;
    for (const auto& [a, b] : sheet.merges) {
        std::uint64_t r0 = std::min(a.first, b.first), r1 = std::max(a.first, b.first);
        std::uint64_t c0 = std::min(a.second, b.second), c1 = std::max(a.second, b.second);
        if (r1 < sheet.row0 || c1 < sheet.col0) continue;
        r0 = std::max(r0, sheet.row0) - sheet.row0;
        c0 = std::max(c0, sheet.col0) - sheet.col0;
        r1 = std::min<std::uint64_t>(r1 - sheet.row0, rows - 1);
        c1 = std::min<std::uint64_t>(c1 - sheet.col0, cols - 1);
        if (r0 >= rows || c0 >= cols || (r0 == r1 && c0 == c1)) continue;
        if (taken.any(r0, c0, r1, c1)) {
            ++left_out;
            continue;
        }
        for (std::uint64_t r = r0; r <= r1; ++r)
            for (std::uint64_t c = c0; c <= c1; ++c) {
                taken.take(r, c);
                if ((r != r0 || c != c0) && !table.cells[r * cols + c].text->text.empty()) ++hidden;
            }
        regions.push_back(doc::Region{r0, c0, r1 - r0 + 1, c1 - c0 + 1});
    }
    if (!regions.empty()) table.apply_regions(regions);
    if (left_out > 0) warnings.push_back(warning("{} merged range(s) of the worksheet were not kept", left_out));
    if (hidden > 0)
        warnings.push_back(
            warning("{} cell(s) hidden by a merged range hold text, kept out of sight in the merge", hidden));
}

}  // namespace

std::string value(const El& c, const std::vector<std::string>& shared) {
    const El* v = c.child("v");
    const El* is = c.child("is");
    return value_of(c.attr("t"), v ? std::optional<std::string>(v->text()) : std::nullopt,
                    is ? std::optional<std::string>(is->text()) : std::nullopt, shared);
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> cell_ref(std::string_view text) {
    std::size_t letters = 0;
    const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    while (letters < text.size() && alpha(text[letters])) ++letters;
    const auto row = unsigned_number(text.substr(letters));
    if (!row) return std::nullopt;
    std::uint64_t col = 0;
    for (std::size_t i = 0; i < letters; ++i) {
        const char c = text[i];
        const std::uint64_t digit = static_cast<std::uint64_t>((c >= 'a' ? c - 'a' : c - 'A') + 1);
        if (col > (std::numeric_limits<std::uint64_t>::max() - digit) / 26) return std::nullopt;
        col = col * 26 + digit;
    }
    if (*row < 1 || col < 1) return std::nullopt;
    return std::pair{*row - 1, col - 1};
}

std::optional<std::string> sheet_target(const El* workbook, const El* relationships, std::optional<std::string_view> sheet) {
    if (!workbook) return std::nullopt;
    const El* sheets = workbook->child("sheets");
    if (!sheets) return std::nullopt;
    const El* chosen = nullptr;
    if (!sheet) {
        chosen = sheets->child("sheet");
    } else {
        for (const El* s : sheets->els())
            if (s->name == "sheet" && s->attr("id") && s->attr("name") == *sheet) {
                chosen = s;
                break;
            }
    }
    if (!chosen) return std::nullopt;
    const auto id = chosen->attr("id");
    if (!id) return std::nullopt;
    const El* rel = relationship(relationships, *id);
    if (!rel) return std::nullopt;
    const auto target = rel->attr("Target");
    if (!target) return std::nullopt;
    return part_name(*target);
}

std::expected<Imported, ImportError> import(std::string_view bytes, const doc::NumberMarks& marks) {
    auto archive = open(bytes);
    if (!archive) return std::unexpected(std::move(archive.error()));

    // Missing or malformed metadata falls back to the usual first sheet; a part past the size
    // bound is still an error.
    const auto metadata = [&](std::string_view name) -> Result<std::optional<El>> {
        auto text = docx::part(*archive, name);
        if (!text) return std::unexpected(std::move(text.error()));
        if (!*text) return std::optional<El>();
        auto el = docx::parse(**text);
        return el ? std::optional<El>(std::move(*el)) : std::nullopt;
    };
    std::optional<std::string> target;
    auto workbook = metadata("xl/workbook.xml");
    if (!workbook) return std::unexpected(std::move(workbook.error()));
    std::uint64_t other_sheets = 0;
    if (*workbook)
        if (const El* sheets = (*workbook)->child("sheets"))
            other_sheets = static_cast<std::uint64_t>(
                std::ranges::count_if(sheets->els(), [](const El* s) { return s->name == "sheet"; }));
    if (other_sheets > 0) --other_sheets;
    if (*workbook) {
        auto rels = metadata("xl/_rels/workbook.xml.rels");
        if (!rels) return std::unexpected(std::move(rels.error()));
        if (*rels) target = sheet_target(&**workbook, &**rels);
    }
    auto formats = read_formats(*archive, marks);
    if (!formats) return std::unexpected(std::move(formats.error()));
    auto sheet = read_sheet(*archive, target.value_or("xl/worksheets/sheet1.xml"), false, &*formats);
    if (!sheet) return std::unexpected(std::move(sheet.error()));

    std::vector<Warning> warnings;
    std::vector<std::vector<std::string>> grid;
    std::uint64_t placed_columns = 1;
    if (sheet->cells.empty()) {
        warnings.push_back(warning("the worksheet is empty"));
        grid.assign(1, std::vector<std::string>(1));
    } else {
        std::uint64_t row0 = UINT64_MAX, row1 = 0, col0 = UINT64_MAX, col1 = 0;
        for (const Cell& c : sheet->cells) {
            row0 = std::min(row0, c.row);
            row1 = std::max(row1, c.row);
            col0 = std::min(col0, c.col);
            col1 = std::max(col1, c.col);
        }
        sheet->row0 = row0;
        sheet->col0 = col0;
        const std::uint64_t rows = row1 - row0 + 1;
        const std::uint64_t columns = col1 - col0 + 1;
        placed_columns = std::min(columns, PLACED_COLUMNS);
        if (columns > PLACED_COLUMNS)
            warnings.push_back(warning("only the first {} columns were placed", PLACED_COLUMNS));
        const std::uint64_t row_limit = std::max<std::uint64_t>(1, PLACED_CELLS / placed_columns);
        std::uint64_t placed_rows = rows;
        if (rows > row_limit) {
            warnings.push_back(warning("only the first {} rows were placed", row_limit));
            placed_rows = row_limit;
        }
        grid.assign(placed_rows, std::vector<std::string>(placed_columns));
        for (Cell& c : sheet->cells) {
            const std::uint64_t r = c.row - row0;
            const std::uint64_t k = c.col - col0;
            if (r < placed_rows && k < placed_columns) grid[r][k] = std::move(c.text);
        }
    }
    doc::Table table = doc::Table::from_strings(1, grid, doc::ParaFormat::default_(), doc::CharFormat::default_(),
                                                static_cast<double>(placed_columns) * 72.0);
    merge_cells(table, *sheet, warnings);
    if (other_sheets > 0)
        warnings.push_back(
            warning("only the first worksheet was placed: {} other worksheet(s) were not", other_sheets));
    Imported out{.story = doc::Story::new_(doc::StoryId(0)),
                 .para_styles = {},
                 .char_styles = {},
                 .warnings = {},
                 .reasons = {}};
    out.story.insert_table(0, std::move(table));
    out.warn(std::move(warnings));
    return out;
}

std::expected<std::vector<std::vector<std::string>>, ImportError> records(std::string_view bytes,
                                                                           std::optional<std::string_view> sheet) {
    auto archive = open(bytes);
    if (!archive) return std::unexpected(std::move(archive.error()));
    auto workbook = tree(*archive, "xl/workbook.xml");
    if (!workbook) return std::unexpected(std::move(workbook.error()));
    if (!*workbook)
        return std::unexpected(ImportError::read(pkg::warning("no {} (not an Excel workbook)", "xl/workbook.xml")));

    std::vector<std::pair<std::string, std::string>> sheets;  // name, relationship id
    if (const El* list = (*workbook)->child("sheets"))
        for (const El* s : list->els()) {
            if (s->name != "sheet") continue;
            const auto name = s->attr("name");
            const auto id = s->attr("id");
            if (name && id) sheets.emplace_back(*name, *id);
        }
    const std::pair<std::string, std::string>* chosen = nullptr;
    if (!sheet) {
        if (sheets.empty()) return std::unexpected(ImportError::read("the workbook has no sheets"));
        chosen = &sheets.front();
    } else {
        for (const auto& s : sheets)
            if (s.first == *sheet) {
                chosen = &s;
                break;
            }
        if (!chosen) return std::unexpected(ImportError::read(pkg::warning("no worksheet \"{}\"", *sheet)));
    }
    auto rels = tree(*archive, "xl/_rels/workbook.xml.rels");
    if (!rels) return std::unexpected(std::move(rels.error()));
    if (!*rels) return std::unexpected(ImportError::read("no workbook relationships"));
    const El* rel = relationship(&**rels, chosen->second);
    const auto target = rel ? rel->attr("Target") : std::nullopt;
    if (!target) return std::unexpected(ImportError::read(pkg::warning("worksheet \"{}\" has no file", chosen->first)));

    auto read = read_sheet(*archive, part_name(*target), true);
    if (!read) return std::unexpected(std::move(read.error()));
    const std::vector<Cell>& cells = read->cells;
    if (cells.empty()) return std::unexpected(ImportError::read("the worksheet is empty"));

    std::uint64_t header = UINT64_MAX;
    for (const Cell& c : cells) header = std::min(header, c.row);
    std::uint64_t col0 = UINT64_MAX, col1 = 0;
    for (const Cell& c : cells)
        if (c.row == header) {
            col0 = std::min(col0, c.col);
            col1 = std::max(col1, c.col);
        }
    if (col0 > col1) return std::unexpected(ImportError::read("the worksheet has no header"));
    const std::uint64_t width = col1 - col0 + 1;
    if (width > RECORD_FIELDS)
        return std::unexpected(
            ImportError::read(pkg::warning("the sheet has {} columns; the limit is {}", width, RECORD_FIELDS)));

    std::map<std::uint64_t, std::vector<const Cell*>> by_row;
    for (const Cell& c : cells) by_row[c.row].push_back(&c);
    std::uint64_t data_rows = 0;
    for (const auto& [row, list] : by_row)
        if (row != header && std::any_of(list.begin(), list.end(), [](const Cell* c) { return !c->text.empty(); }))
            ++data_rows;
    if (data_rows > RECORD_ROWS)
        return std::unexpected(
            ImportError::read(pkg::warning("the sheet has {} data rows; the limit is {}", data_rows, RECORD_ROWS)));

    std::vector<std::vector<std::string>> out;
    for (const auto& [row, list] : by_row) {
        std::vector<std::string> record(width);
        std::vector<std::string> extras;
        for (const Cell* c : list) {
            if (c->col < col0 || c->col - col0 >= width) {
                if (!c->text.empty()) extras.push_back(c->text);
            } else {
                record[c->col - col0] = c->text;
            }
        }
        const bool blank = std::all_of(record.begin(), record.end(), [](const std::string& s) { return s.empty(); });
        if (row != header && blank && extras.empty()) continue;
        record.insert(record.end(), std::make_move_iterator(extras.begin()), std::make_move_iterator(extras.end()));
        out.push_back(std::move(record));
    }
    return out;
}

}  // namespace brivane::textimport::xlsx
