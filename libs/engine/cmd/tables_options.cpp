// The table-wide options of one table: direction, border, space around it, header and footer
// rows, their repeating, and alternating fills.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/cmd/tables.h"
#include "engine/prefixed.h"
#include "json/record.h"

namespace brivane::engine::cmd::table {
namespace {

// A number that a 32-bit float holds; past its range it counts as absent.
std::optional<float> f32_param(const json::Value& params, std::string_view key) {
    const auto n = number_param(params, key);
    if (!n || std::abs(*n) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(*n);
}

// A count `alt_counts_error` let through (a whole number, 1.0e1 included, within 32 bits).
std::optional<std::uint32_t> low32_param(const json::Value& params, std::string_view key) {
    const auto n = number_param(params, key);
    if (!n || *n < 0 || *n != std::floor(*n) || *n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

}  // namespace

std::optional<Said> alt_counts_error(const json::Value* value) {
    if (!value || !value->is_object()) return std::nullopt;
    // A count is refused when it is no count, rather than dropped: -1, 2.5 or 1e20 would
    // otherwise leave the fills as they were without a word.
    for (const char* key : {"first", "next", "skipFirst", "skipLast"}) {
        const auto n = number_param(*value, key);
        if (!n) continue;
        if (*n < 0 || *n != std::floor(*n)) return said("`{}` must be a whole number from 0 to 4294967295", key);
        if (*n > std::numeric_limits<std::uint32_t>::max()) return said("`{}` must be at most 4294967295", key);
    }
    return std::nullopt;
}

std::optional<doc::AltFills> parse_alt(const json::Value& value) {
    if (value.is_null()) return std::nullopt;
    doc::AltFills out;
    if (auto n = low32_param(value, "first")) out.first = *n;
    if (auto s = str_param(value, "firstColor")) out.firstColor = std::move(*s);
    if (auto t = f32_param(value, "firstTint")) out.firstTint = *t;
    if (auto n = low32_param(value, "next")) out.next = *n;
    if (auto s = str_param(value, "nextColor")) out.nextColor = std::move(*s);
    if (auto t = f32_param(value, "nextTint")) out.nextTint = *t;
    if (auto n = low32_param(value, "skipFirst")) out.skipFirst = *n;
    if (auto n = low32_param(value, "skipLast")) out.skipLast = *n;
    return out;
}

EngineResult<json::Value> options(Session& session, const json::Value& params) {
    constexpr std::string_view NAME = "table.options";
    auto t = target(session, params, NAME);
    if (!t) return std::unexpected(t.error());
    for (const char* key : {"altRows", "altCols"})
        if (auto refused = alt_counts_error(member(params, key)))
            return std::unexpected(bad(NAME, prefixed(said("`{}`: ", key), *refused)));
    using Change = std::expected<json::Value, Said>;
    auto done = edit_table(session, NAME, *t, [&](doc::Table& table, const TableTarget&) -> Change {
        doc::TableOptions& o = table.options;
        if (const json::Value* v = member(params, "direction")) {
            auto direction = json::from_value<doc::TextDirection>(*v);
            if (!direction) return std::unexpected(direction.error().message());
            o.direction = *direction;
        }
        if (const json::Value* v = member(params, "border")) o.border = parse_stroke(*v, o.border);
        if (auto n = number_param(params, "spaceBefore")) o.spaceBefore = *n;
        if (auto n = number_param(params, "spaceAfter")) o.spaceAfter = *n;
        if (const json::Value* v = member(params, "repeatHeader"); v && v->is_boolean()) o.repeatHeader = v->get<bool>();
        if (const json::Value* v = member(params, "repeatFooter"); v && v->is_boolean()) o.repeatFooter = v->get<bool>();
        if (const json::Value* v = member(params, "altRows")) o.altRows = parse_alt(*v);
        if (const json::Value* v = member(params, "altCols")) o.altCols = parse_alt(*v);
        // A dashed border of a huge weight has a pattern past the largest number.
        if (!std::isfinite(o.border.weight)) return std::unexpected(std::string("result out of range"));
        if (const auto* dashed = o.border.kind.get<doc::StrokeType::Dashed>())
            for (double d : dashed->pattern)
                if (!std::isfinite(d)) return std::unexpected(std::string("result out of range"));

        // Header and footer rows are rows the table has: a count that leaves no body row is
        // refused, never made by adding rows (only Insert Rows adds them).
        const auto header = id_param(params, "headerRows");
        const auto footer = id_param(params, "footerRows");
        if ((header || footer) && !table.rows.empty()) {
            const std::size_t n = table.rows.size();
            const std::uint64_t h = header ? *header : table.head_rows();
            const std::uint64_t f = footer ? *footer : table.foot_rows();
            if (h > n - 1 || f > n - 1 || h + f > n - 1)
                return std::unexpected(said("header and footer rows leave no body row: at most {} of the table's {} rows",
                                            static_cast<std::uint64_t>(n - 1), static_cast<std::uint64_t>(n)));
            for (std::size_t i = 0; i < n; ++i)
                table.rows[i].kind = i < h ? doc::RowKind::Header : i >= n - f ? doc::RowKind::Footer : doc::RowKind::Body;
        }
        json::Value out = json::Value::object();
        out["options"] = json::to_value(o);
        return out;
    });
    return tints_said(std::move(done), params, {"border.tint"});
}

}  // namespace brivane::engine::cmd::table
