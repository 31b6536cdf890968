/*
 * Makes the texts of identifiers, spread addresses and document errors, and reads and writes
 * SpreadRef as JSON. A DocError keeps its typed case and is put into words when message() is
 * called, except for a Message, whose text is settled when it is made. Both JSON directions share
 * one table, so they agree on the names.
 */
#include "doc/ids.h"

#include <fmt/format.h>

#include "json/record.h"
#include "json/template.h"

namespace brivane::doc {

std::string id_text(std::string_view prefix, uint64_t value) { return fmt::format("{}{}", prefix, value); }

std::string id_debug_text(std::string_view debug_name, uint64_t value) {
    return fmt::format("{}({})", debug_name, value);
}

std::string debug_string(SpreadRef r) {
    return fmt::format("{}({})", r.kind == SpreadRef::Kind::Doc ? "Doc" : "Parent", r.index);
}

DocError DocError::message(std::string key, std::vector<std::string> args) {
    // The text must be filled first, since the next line moves key and args away.
    std::string text = json::fill_template(key, args);
    return DocError(Message{std::move(text), std::move(key), std::move(args)});
}

std::string DocError::message() const {
    struct Visitor {
        std::string operator()(const NoSuchItem& e) const { return "no such item " + to_string(e.id); }
        std::string operator()(const NoSuchStory& e) const { return "no such story " + to_string(e.id); }
        std::string operator()(const NoSuchPage& e) const { return "no such page " + std::to_string(e.index); }
        std::string operator()(const NoSuchLayer& e) const { return "no such layer " + to_string(e.id); }
        std::string operator()(const Message& e) const { return e.text; }
    };
    return std::visit(Visitor{}, v_);
}

}  // namespace brivane::doc

namespace brivane::json {

namespace {
// The rows stand in the order of SpreadRef::Kind, because the row number is cast to the kind on
// reading and the kind to the row number on writing. Reordering one alone would swap document and
// parent spreads.
constexpr Variant spread_ref_variants[] = {{"doc", true, "Doc"}, {"parent", true, "Parent"}};
constexpr Adjacent spread_ref_form{"SpreadRef", "kind", "index", spread_ref_variants};
}  // namespace

Status Codec<doc::SpreadRef>::read(const Value& v, doc::SpreadRef& out, ReadMode mode) {
    return read_adjacent(v, spread_ref_form, mode, [&](size_t i, const Value* index, ReadMode m) -> Status {
        out.kind = static_cast<doc::SpreadRef::Kind>(i);
        // Both rows are marked as carrying a value, so index is used here without a test for null.
        return read_into(*index, out.index, m);
    });
}

void Codec<doc::SpreadRef>::write(const doc::SpreadRef& r, Sink& s) {
    write_adjacent(s, spread_ref_form, static_cast<size_t>(r.kind), [&](Sink& d) { d.uinteger(r.index); });
}

}  // namespace brivane::json
