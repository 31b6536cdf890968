/*
 * Holds the out-of-line half of the two paragraph attribute records. The member operations hand
 * the whole record to the templates in `ops`, and the free functions hand it to those in `json`,
 * so no attribute is named here. A new attribute therefore needs no edit in these bodies.
 */
#include "doc/attrs/para_attrs.h"

#include "doc/attrs/ops.h"
#include "json/record.h"

namespace brivane::doc {

ParaAttrs::ParaAttrs() = default;
ParaAttrs::ParaAttrs(const ParaAttrs&) = default;
ParaAttrs::ParaAttrs(ParaAttrs&&) noexcept = default;
ParaAttrs& ParaAttrs::operator=(const ParaAttrs&) = default;
ParaAttrs& ParaAttrs::operator=(ParaAttrs&&) noexcept = default;
ParaAttrs::~ParaAttrs() = default;
bool ParaAttrs::operator==(const ParaAttrs&) const = default;

// The values come from the member initialisers that the attribute list generates, so hyphMinWord
// starts at 5 and autoLeading at 1.2.
ParaProps::ParaProps() = default;
ParaProps::ParaProps(const ParaProps&) = default;
ParaProps::ParaProps(ParaProps&&) noexcept = default;
ParaProps& ParaProps::operator=(const ParaProps&) = default;
ParaProps& ParaProps::operator=(ParaProps&&) noexcept = default;
ParaProps::~ParaProps() = default;

std::size_t ParaAttrs::count() const { return ops::count(*this); }
bool ParaAttrs::is_empty() const { return ops::is_empty(*this); }
void ParaAttrs::merge(const ParaAttrs& other) { ops::merge(*this, other); }
json::Status ParaAttrs::set_json(std::string_view key, const json::Value& value) {
    return ops::set_json(*this, key, value);
}

void ParaProps::apply(const ParaAttrs& overrides) { ops::apply(*this, overrides); }
// The result type is named explicitly because both arguments are ParaProps.
ParaAttrs ParaProps::delta(const ParaProps& other) const { return ops::delta<ParaAttrs>(*this, other); }
ParaAttrs ParaProps::common(std::span<const ParaProps> records) { return ops::common<ParaAttrs>(records); }

void write_json(json::Sink& out, const ParaAttrs& attrs) { json::write_to(attrs, out); }

json::Result<ParaAttrs> read_para_attrs(const json::Value& v) { return json::from_value<ParaAttrs>(v); }

json::Value to_json(const ParaProps& props) { return json::to_value(props); }

json::Result<ParaProps> read_para_props(const json::Value& v) { return json::from_value<ParaProps>(v); }

}  // namespace brivane::doc

namespace brivane::json {

// These definitions satisfy the header's extern template declarations; without them, users of the
// codecs would fail to link.
template struct Codec<doc::ParaAttrs>;
template struct Codec<doc::ParaProps>;

}  // namespace brivane::json
