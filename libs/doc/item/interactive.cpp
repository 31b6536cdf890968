/*
 * Recognises media files by extension and converts button actions to and from tagged JSON. For a
 * button, read_internal finds the variant's index from the tag, read_button turns that index into
 * a payload type, and read_payload fills the payload. Writing goes the other way, from the
 * variant's index to the tag and then the payload's fields. The two directions share one table of
 * names.
 */
#include "doc/item/interactive.h"

#include <array>
#include <utility>

#include "json/record.h"
#include "json/utf8.h"

namespace brivane::doc {

std::optional<std::string_view> media_mime(std::string_view name) {
    const size_t dot = name.rfind('.');
    // A bare "mp3" counts as its own extension, while "clip." has an empty one and gives no type.
    const std::string_view ext = dot == std::string_view::npos ? name : name.substr(dot + 1);
    if (ext.empty()) return std::nullopt;
    const std::string lower = json::utf8::ascii_lower(ext);
    static constexpr std::pair<std::string_view, std::string_view> table[] = {
        {"mp4", "video/mp4"},  {"m4v", "video/mp4"},  {"mov", "video/quicktime"}, {"ogv", "video/ogg"},
        {"mp3", "audio/mpeg"}, {"m4a", "audio/mp4"},  {"wav", "audio/wav"},       {"ogg", "audio/ogg"},
        {"oga", "audio/ogg"},  {"aac", "audio/aac"},  {"webm", "video/webm"},
    };
    for (const auto& [e, mime] : table)
        if (lower == e) return mime;
    // The views returned above refer to string literals, so they stay valid after the caller's
    // name is gone.
    return std::nullopt;
}

}  // namespace brivane::doc

namespace brivane::json {

namespace {

// The entries must stand in the order of the alternatives in ButtonAction::Value: reading and
// writing both use the variant's index as the index here. A swapped pair would write one action
// under another's name.
constexpr Variant button_variants[] = {
    {"goToPage", true, "GoToPage"},         {"goToFirstPage", false, "GoToFirstPage"},
    {"goToLastPage", false, "GoToLastPage"}, {"goToNextPage", false, "GoToNextPage"},
    {"goToPreviousPage", false, "GoToPreviousPage"}, {"goToUrl", true, "GoToUrl"},
};
constexpr Internal button_spec{"ButtonAction", "kind", button_variants};

// The payload record of one variant; a unit variant takes nothing in the array form.
template <class T>
Status read_payload(const Value& body, T& out, ReadMode mode, std::string_view expecting) {
    if constexpr (RecordType<T>) {
        return read_record(body, out, mode, expecting);
    } else {
        (void)out;
        (void)expecting;
        // A body in object form passes whatever keys it has; only left-over array elements are an
        // error.
        if (body.is_array() && !body.empty())
            return std::unexpected(invalid_length(body.size(), "0 elements in sequence"));
        return {};
    }
}

// A type cannot be picked by a run-time number, so the fold below tests every alternative's index
// and runs the body just for the one that matches. Index 5, for example, reads a GoToUrl.
template <size_t... I>
Status read_button(size_t index, const Value& body, doc::ButtonAction& out, ReadMode mode,
                   std::index_sequence<I...>) {
    Status st;
    ((index == I ? (void)([&] {
         using T = std::variant_alternative_t<I, doc::ButtonAction::Value>;
         T payload{};
         // Each alternative has its own static text, built the first time that alternative is
         // read.
         static const std::string expecting =
             fmt::format("struct variant ButtonAction::{}", button_variants[I].label());
         st = read_payload(body, payload, mode, expecting);
         // The payload is read into a local and moved over only on success, so a failed read
         // leaves the action as it was.
         if (st) out.value = std::move(payload);
     }())
                  : void()),
     ...);
    return st;
}

}  // namespace

Status Codec<doc::ButtonAction>::read(const Value& v, doc::ButtonAction& out, ReadMode m) {
    return read_internal(v, button_spec, m, [&](size_t index, const Value& body, ReadMode mode) {
        return read_button(index, body, out, mode,
                           std::make_index_sequence<std::variant_size_v<doc::ButtonAction::Value>>{});
    });
}

void Codec<doc::ButtonAction>::write(const doc::ButtonAction& a, Sink& s) {
    s.begin_object();
    s.key(button_spec.tag);
    s.string(button_variants[a.value.index()].name);
    std::visit(
        [&](const auto& payload) {
            using T = std::remove_cvref_t<decltype(payload)>;
            // The payload's fields go beside the tag in the same object; an action without a
            // record, such as goToNextPage, writes the tag alone.
            if constexpr (RecordType<T>) RecordInfo<T>::write_fields(payload, s);
        },
        a.value);
    s.end_object();
}

}  // namespace brivane::json

namespace brivane::json {

// ButtonAction is missing from this list because its codec is a full specialization with the two
// functions above.
template struct Codec<doc::FormField>;
template struct Codec<doc::MediaOptions>;

}  // namespace brivane::json
