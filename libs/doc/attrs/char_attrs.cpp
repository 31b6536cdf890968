/*
 * Holds the compiled bodies of the sparse and the resolved character record: copying, comparison,
 * override operations and JSON conversion. The operations pass the whole record to generic
 * templates driven by its field list, so no attribute is named here. Data flows both ways between
 * the records: apply lays overrides onto resolved values, while delta and common derive overrides
 * from them.
 */
#include "doc/attrs/char_attrs.h"

#include "doc/attrs/ops.h"
#include "json/record.h"

namespace brivane::doc {

CharAttrs::CharAttrs() = default;
CharAttrs::CharAttrs(const CharAttrs&) = default;
CharAttrs::CharAttrs(CharAttrs&&) noexcept = default;
CharAttrs& CharAttrs::operator=(const CharAttrs&) = default;
CharAttrs& CharAttrs::operator=(CharAttrs&&) noexcept = default;
CharAttrs::~CharAttrs() = default;
bool CharAttrs::operator==(const CharAttrs&) const = default;

CharProps::CharProps() = default;
CharProps::CharProps(const CharProps&) = default;
CharProps::CharProps(CharProps&&) noexcept = default;
CharProps& CharProps::operator=(const CharProps&) = default;
CharProps& CharProps::operator=(CharProps&&) noexcept = default;
CharProps::~CharProps() = default;

std::size_t CharAttrs::count() const { return ops::count(*this); }
bool CharAttrs::is_empty() const { return ops::is_empty(*this); }
void CharAttrs::merge(const CharAttrs& other) { ops::merge(*this, other); }
json::Status CharAttrs::set_json(std::string_view key, const json::Value& value) {
    return ops::set_json(*this, key, value);
}

void CharProps::apply(const CharAttrs& overrides) { ops::apply(*this, overrides); }
// The result type is named because the resolved arguments cannot supply it. Order matters: with
// size 12 here and 14 in `other`, the override is size 14.
CharAttrs CharProps::delta(const CharProps& other) const { return ops::delta<CharAttrs>(*this, other); }
CharAttrs CharProps::common(std::span<const CharProps> records) { return ops::common<CharAttrs>(records); }

void write_json(json::Sink& out, const CharAttrs& attrs) { json::write_to(attrs, out); }

json::Result<CharAttrs> read_char_attrs(const json::Value& v, json::ReadMode mode) {
    return json::from_value<CharAttrs>(v, mode);
}

json::Value to_json(const CharProps& props) { return json::to_value(props); }

json::Result<CharProps> read_char_props(const json::Value& v) { return json::from_value<CharProps>(v); }

}  // namespace brivane::doc

namespace brivane::json {

// These definitions match the extern template declarations in the header, which keep including
// files from instantiating the codecs themselves; without them, uses of the codecs could fail to
// link.
template struct Codec<doc::CharAttrs>;
template struct Codec<doc::CharProps>;

}  // namespace brivane::json
