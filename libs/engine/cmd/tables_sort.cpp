// Sorting the body rows of a table by the text of one column: numbers by value, other texts
// by their lower-case form.

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/text.h"
#include "engine/cmd/tables.h"
#include "engine/prefixed.h"
#include "json/utf8.h"

namespace brivane::engine::cmd::table {
namespace {

// Reorders table rows by keys taken from one column. `sort_rows` runs inside `edit_table`: it
// builds a `SortKey` for each body row, lets `stable_sort_keys` arrange row indices by
// `SortKey::before`, and only then moves the cells and row records. A key holds the lower-case
// text and, when `sort_number` can read the cell, a number as well. Two numbers compare by value
// and any other pair by text, so the sort has to cope with an ordering that can run in circles.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Folds ASCII letters of `a` only, so `b` has to be given in lower case.
bool equal_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if ((a[i] >= 'A' && a[i] <= 'Z' ? a[i] - 'A' + 'a' : a[i]) != b[i]) return false;
    return true;
}

// The value of digits that overflowed or underflowed a double: ±infinity or ±0, by the decimal
// order of magnitude of the first significant digit.
double out_of_range(std::string_view mantissa, std::string_view exponent) {
    // `point` counts the digits before the decimal point and `first` is the index of the first
    // nonzero digit. For "1e400" the result is 1 - 0 - 1 + 400 = 400, so infinity; for
    // "0.001e-400" it is 1 - 3 - 1 - 400 = -403, so 0.
    long long point = 0, first = -1, seen = 0;
    for (char c : mantissa) {
        if (c == '.') {
            point = seen;
            continue;
        }
        if (first < 0 && c != '0') first = seen;
        ++seen;
    }
    if (mantissa.find('.') == std::string_view::npos) point = seen;
    if (first < 0) return 0.0;
    long long exp = 0;
    bool negative = false;
    for (char c : exponent) {
        if (c == '-') negative = true;
        // The cap keeps a very long exponent from overflowing `exp`.
        if (is_digit(c)) exp = std::min(exp * 10 + (c - '0'), 1'000'000'000LL);
    }
    if (negative) exp = -exp;
    return point - first - 1 + exp > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

}  // namespace

// Accepts the whole text or nothing: "5.", ".5" and "-1e3" are numbers, while "", "1e", "+-5" and
// "12 pt" are not. The words inf, infinity and nan count as numbers in any letter case.
std::optional<double> sort_number(std::string_view text) {
    std::string_view body = text;
    bool negative = false;
    // `std::from_chars` takes no leading plus, so the sign is removed here and applied to the
    // result at the end, which also gives -0.0 for "-0".
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    double value = 0.0;
    if (equal_folded(body, "inf") || equal_folded(body, "infinity")) {
        value = std::numeric_limits<double>::infinity();
    } else if (equal_folded(body, "nan")) {
        value = std::numeric_limits<double>::quiet_NaN();
    } else {
        // Digits with at most one point and at least one digit, then an optional exponent.
        std::size_t i = 0, digits = 0;
        while (i < body.size() && is_digit(body[i])) ++i, ++digits;
        if (i < body.size() && body[i] == '.') {
            ++i;
            while (i < body.size() && is_digit(body[i])) ++i, ++digits;
        }
        if (digits == 0) return std::nullopt;
        const std::size_t mantissa_end = i;
        if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
            ++i;
            if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
            const std::size_t exp_digits = i;
            while (i < body.size() && is_digit(body[i])) ++i;
            if (i == exp_digits) return std::nullopt;
        }
        if (i != body.size()) return std::nullopt;
        const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
        // `from_chars` leaves `value` unchanged when the number is out of range, so the limit is
        // worked out from the digits; the second part starts after the "e".
        if (ec == std::errc::result_out_of_range)
            value = out_of_range(body.substr(0, mantissa_end), body.substr(std::min(mantissa_end + 1, body.size())));
        else if (ec != std::errc() || end != body.data() + body.size())
            return std::nullopt;
    }
    return negative ? -value : value;
}

SortKey SortKey::of(std::string_view cell_text) {
    const std::string_view trimmed = json::utf8::trim(cell_text);
    SortKey key;
    if (trimmed.find(',') == std::string_view::npos) {
        key.number = sort_number(trimmed);
    } else {
        std::string digits;
        // Commas are dropped wherever they stand, so "1,234.5" reads as 1234.5 and "1,5" as 15.
        // The text key keeps them.
        for (char c : trimmed)
            if (c != ',') digits.push_back(c);
        key.number = sort_number(digits);
    }
    key.text = doc::text::lower(trimmed);
    return key;
}

bool SortKey::before(const SortKey& a, const SortKey& b) {
    if (a.number && b.number) {
        // IEEE 754 total order: the bits as a signed integer, negative ones mirrored.
        const auto order = [](double d) {
            const auto bits = std::bit_cast<std::int64_t>(d);
            // Flipping all bits but the sign makes a larger negative magnitude a smaller integer.
            // -0.0 becomes -1 and so sorts before 0.0, and a positive NaN sorts after infinity,
            // where a plain `<` would give NaN no place.
            return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
        };
        return order(*a.number) < order(*b.number);
    }
    // Mixed pairs can form a circle: 9 is before 10 by value, "10" before "1a" by text, and "1a"
    // before "9" by text.
    return a.text < b.text;
}

void stable_sort_keys(std::vector<std::size_t>& order, const std::vector<SortKey>& keys, bool descending) {
    // A bottom-up merge sort: it ends and keeps every index once even when the comparison is not
    // consistent, which a column mixing numbers and texts allows.
    const auto before = [&](std::size_t a, std::size_t b) {
        // Descending order swaps the operands instead of reversing the result, so rows with equal
        // keys keep their former order in both directions.
        return descending ? SortKey::before(keys[b], keys[a]) : SortKey::before(keys[a], keys[b]);
    };
    const std::size_t n = order.size();
    std::vector<std::size_t> buffer(n);
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            // Clamping to `n` handles a short last run: with 5 entries and width 2, the second
            // pair has `lo` 4 and `mid` and `hi` 5, so entry 4 is just copied.
            const std::size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) buffer[k++] = before(order[j], order[i]) ? order[j++] : order[i++];
            while (i < mid) buffer[k++] = order[i++];
            while (j < hi) buffer[k++] = order[j++];
        }
        order.swap(buffer);
    }
}

EngineResult<json::Value> sort_rows(Session& session, const json::Value& params) {
    constexpr std::string_view NAME = "table.sortRows";
    auto t = target(session, params, NAME);
    if (!t) return std::unexpected(t.error());
    // Without a `column`, the left column of the targeted range is the sort column.
    const std::uint64_t column = id_param(params, "column").value_or(t->range.c0);
    const json::Value* desc = member(params, "descending");
    const bool descending = desc && desc->is_boolean() && desc->get<bool>();
    using Sorted = std::expected<json::Value, Said>;
    return edit_table(session, NAME, *t, [&](doc::Table& table, const TableTarget&) -> Sorted {
        const std::size_t cols = table.columns.size();
        if (column >= cols) return std::unexpected(said("no column {}", column));
        // Rows are moved one by one, so a cell reaching into the next row would be torn from the
        // rows it covers. Spans across columns stay within their row and are allowed.
        if (std::ranges::any_of(table.cells, [](const doc::Cell& c) { return c.rowSpan >= 2; }))
            return std::unexpected(said("unmerge cells that span rows first"));
        if (!table.complete()) {
            const doc::TableStatus fault = table.check();
            return std::unexpected(fault ? said("no table") : plain(fault.error()));
        }
        const std::size_t rows = table.rows.size(), head = table.head_rows(), foot = table.foot_rows();
        // The comparison comes first because the unsigned subtraction would wrap when head and
        // foot rows fill the table. With 6 rows, 1 head and 1 foot row, the body has 4.
        const std::size_t body = head + foot >= rows ? 0 : rows - head - foot;
        json::Value out = json::Value::object();
        out["sorted"] = body;
        if (body == 0) return out;

        std::vector<SortKey> keys;
        keys.reserve(body);
        // `keys[i]` belongs to table row `head + i`. All keys are read before any cell moves.
        for (std::size_t r = head; r < head + body; ++r) keys.push_back(SortKey::of(table.cells[r * cols + column].text->text.str()));
        std::vector<std::size_t> order(body);
        for (std::size_t i = 0; i < body; ++i) order[i] = i;
        stable_sort_keys(order, keys, descending);

        // Body row i takes the former body row order[i]: each cycle of the permutation is walked
        // once, holding only its first row aside, so every cell moves once.
        const auto cell = [&](std::size_t body_row, std::size_t c) -> doc::Cell& {
            return table.cells[(head + body_row) * cols + c];
        };
        std::vector<bool> placed(body, false);
        std::vector<doc::Cell> held(cols);
        for (std::size_t start = 0; start < body; ++start) {
            // With `order` {2, 0, 1}, row 0 is held, row 2 moves to 0, row 1 moves to 2, and the
            // held row goes to 1, where the cycle closes. Starts 1 and 2 are then already placed
            // and skipped.
            if (placed[start] || order[start] == start) continue;
            const doc::Row held_row = table.rows[head + start];
            for (std::size_t c = 0; c < cols; ++c) held[c] = std::move(cell(start, c));
            for (std::size_t i = start;;) {
                placed[i] = true;
                const std::size_t from = order[i];
                if (from == start) {
                    table.rows[head + i] = held_row;
                    for (std::size_t c = 0; c < cols; ++c) cell(i, c) = std::move(held[c]);
                    break;
                }
                table.rows[head + i] = table.rows[head + from];
                for (std::size_t c = 0; c < cols; ++c) cell(i, c) = std::move(cell(from, c));
                i = from;
            }
        }
        return out;
    });
}

}  // namespace brivane::engine::cmd::table
