// Data-merge sources: the first byte picks the reader (JSON rows, or delimited text with an
// automatic or given delimiter under one of a few names), the rest is the input. Whatever reads
// must be a sound table: 1 to 200 uniquely named fields, at most 100,000 rows of exactly one
// UTF-8 text per field; failures say what went wrong.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/cmd/datamerge_parse.h"
#include "fuzz/check.h"
#include "json/parse.h"
#include "json/utf8.h"

namespace fuzz_data_source {

using brivane::fuzz::check;
namespace parse = brivane::engine::cmd::datamerge::parse;
namespace doc = brivane::doc;

namespace {

void sound(const parse::Parsed<parse::Table>& table) {
    if (!table) {
        check(!table.error().text().empty(), "an error without a message");
        return;
    }
    check(!table->fields.empty() && table->fields.size() <= parse::MAX_FIELDS, "fields outside the bounds");
    check(table->rows.size() <= parse::MAX_ROWS, "more rows than the bound");
    std::set<std::string> names;
    for (const doc::DataField& f : table->fields) {
        check(!f.name.empty(), "an empty field name");
        check(names.insert(f.name).second, "a duplicate field name", f.name);
    }
    for (const auto& row : table->rows) {
        check(row.size() == table->fields.size(), "a row that does not match the fields");
        for (const std::string& cell : row) check(brivane::json::utf8::valid(cell), "a cell that is not UTF-8", cell);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const unsigned pick = data[0] % 8;
    if (pick == 7) {
        const auto value = brivane::json::parse(input);
        if (value && value->is_array()) sound(parse::table_from_objects(value->get_ref<const nlohmann::json::array_t&>()));
        return 0;
    }
    static constexpr std::string_view NAMES[] = {"data.csv", "list.txt", "sheet.TSV"};
    static constexpr std::optional<doc::Delimiter> GIVEN[] = {std::nullopt, doc::Delimiter::Comma, doc::Delimiter::Tab,
                                                              doc::Delimiter::Semicolon};
    sound(parse::table_from_bytes(input, NAMES[pick % 3], GIVEN[pick % 4]));
    return 0;
}

}  // namespace fuzz_data_source
