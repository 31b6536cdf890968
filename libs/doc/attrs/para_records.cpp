/*
 * Reads and writes the two tagged values among the paragraph records, NestedUntil and SpanColumns.
 * For each, a variant table and a form describe the JSON shape, and both directions use them.
 * Reading goes through read_tagged, which finds the kind's index and passes it with any data to a
 * callback that builds the value. Writing starts from the same index, taken from the enumerator,
 * so table order and enum order must agree.
 */
#include "doc/attrs/para_records.h"

#include "json/record.h"

namespace brivane::doc {

std::string_view to_string(NestedUntil::Kind k) {
    return json::name_at(nested_until_names, static_cast<std::size_t>(k));
}

std::string_view to_string(SpanColumns::Kind k) {
    return json::name_at(span_columns_names, static_cast<std::size_t>(k));
}

namespace {

using json::Variant;

// The row order must be that of NestedUntil::Kind, because a row's index is cast straight to the
// enumerator. The flag marks the kinds that carry data: here only chars, at index 9.
constexpr std::array<Variant, 10> nested_until_variants{{
    {"sentences", false, "Sentences"},
    {"words", false, "Words"},
    {"characters", false, "Characters"},
    {"letters", false, "Letters"},
    {"digits", false, "Digits"},
    {"tab", false, "Tab"},
    {"forcedLineBreak", false, "ForcedLineBreak"},
    {"emSpace", false, "EmSpace"},
    {"enSpace", false, "EnSpace"},
    {"chars", true, "Chars"},
}};

constexpr std::array<Variant, 3> span_columns_variants{{
    {"single", false, "Single"},
    {"span", true, "Span"},
    {"split", true, "Split"},
}};

constexpr json::Adjacent nested_until_form{"NestedUntil", "kind", "chars", nested_until_variants};
constexpr json::Adjacent span_columns_form{"SpanColumns", "kind", "columns", span_columns_variants};

// Reads an adjacently tagged value whose object form also takes the kind in the one-entry
// object form ({"kind": {"span": null}}), which the array form does not. `on_variant(index,
// data or nullptr, mode)` receives the kind and its data.
template <class F>
json::Status read_tagged(const json::Value& v, const json::Adjacent& form, json::ReadMode mode, F&& on_variant) {
    // Anything but an object, such as the array ["span", 2], takes the general reader with the
    // same callback.
    if (!v.is_object()) return json::read_adjacent(v, form, mode, on_variant);
    auto tag_it = v.find(std::string(form.tag));
    if (tag_it == v.end()) return std::unexpected(json::missing_field(form.tag));
    // Ten entries fit the longer of the two variant tables; a form with more variants needs a
    // larger array.
    std::array<std::string_view, 10> names{};
    for (std::size_t i = 0; i < form.variants.size(); ++i) names[i] = form.variants[i].name;
    // The span covers only the filled entries, 3 of 10 for SpanColumns, so the unused empty names
    // cannot match.
    auto index = json::read_unit_enum(*tag_it, std::span(names.data(), form.variants.size()), mode);
    if (!index) return std::unexpected(std::move(index.error()));
    const Variant& variant = form.variants[*index];
    auto content_it = v.find(std::string(form.content));
    // A kind with data must have its content key: {"kind": "span"} alone fails with a missing
    // "columns" field.
    if (variant.has_data) {
        if (content_it == v.end()) return std::unexpected(json::missing_field(form.content));
        return on_variant(*index, &*content_it, mode);
    }
    // For a kind without data the content key may be absent; when present, its value still has to
    // pass this check.
    if (content_it != v.end()) {
        if (auto st = json::detail::check_unit_content(*content_it, form.type_name, variant); !st) return st;
    }
    return on_variant(*index, static_cast<const json::Value*>(nullptr), mode);
}

}  // namespace

}  // namespace brivane::doc

namespace brivane::json {

Status Codec<doc::NestedUntil>::read(const Value& v, doc::NestedUntil& out, ReadMode mode) {
    return doc::read_tagged(v, doc::nested_until_form, mode,
                            [&](std::size_t index, const Value* data, ReadMode m) -> Status {
                                // Built in a local value so that a failed read of the text leaves
                                // `out` untouched. Without data, `chars` stays empty.
                                doc::NestedUntil result;
                                result.kind = static_cast<doc::NestedUntil::Kind>(index);
                                if (data) {
                                    if (auto st = Codec<std::string>::read(*data, result.chars, m); !st) return st;
                                }
                                out = std::move(result);
                                return {};
                            });
}

void Codec<doc::NestedUntil>::write(const doc::NestedUntil& x, Sink& s) {
    write_adjacent(s, doc::nested_until_form, static_cast<std::size_t>(x.kind),
                   [&](Sink& sink) { sink.string(x.chars); });
}

Status Codec<doc::SpanColumns>::read(const Value& v, doc::SpanColumns& out, ReadMode mode) {
    return doc::read_tagged(v, doc::span_columns_form, mode,
                            [&](std::size_t index, const Value* data, ReadMode m) -> Status {
                                doc::SpanColumns result;
                                result.kind = static_cast<doc::SpanColumns::Kind>(index);
                                if (data) {
                                    // {"kind": "span", "columns": 2} arrives as index 1 and ends
                                    // as Kind::Span with 2 columns. For "single" there is no data,
                                    // so the count stays 0.
                                    if (auto st = Codec<std::uint32_t>::read(*data, result.columns, m); !st) return st;
                                }
                                out = result;
                                return {};
                            });
}

void Codec<doc::SpanColumns>::write(const doc::SpanColumns& x, Sink& s) {
    write_adjacent(s, doc::span_columns_form, static_cast<std::size_t>(x.kind),
                   [&](Sink& sink) { sink.uinteger(x.columns); });
}

}  // namespace brivane::json

namespace brivane::json {

// NestedUntil and SpanColumns need no line here: their codecs are full specialisations whose
// members are defined above.
template struct Codec<doc::Rule>;
template struct Codec<doc::NestedStyle>;
template struct Codec<doc::NestedLineStyle>;
template struct Codec<doc::GrepStyle>;

}  // namespace brivane::json
