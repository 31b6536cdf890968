#include "doc/attrs/para_attrs.h"

#include "doc/attrs/ops.h"
#include "json/record.h"

namespace brivane::doc {

namespace {
constexpr std::string_view sides_expected = "an array of length 4";
}

json::Status SidesCodec::read(const json::Value& v, Sides& out, json::ReadMode mode) {
    if (!v.is_array()) return std::unexpected(json::invalid_type(v, sides_expected));
    // Elements are read in order, so a wrong element is reported before a wrong length.
    Sides read{};
    const std::size_t n = v.size();
    for (std::size_t i = 0; i < n && i < read.size(); ++i) {
        if (auto st = json::Codec<double>::read(v[i], read[i], mode); !st) return st;
    }
    if (n < read.size()) return std::unexpected(json::invalid_length(n, sides_expected));
    if (n > read.size()) return std::unexpected(json::invalid_length(n, "fewer elements in array"));
    out = read;
    return {};
}

json::Status SidesCodec::read(const json::Value& v, std::optional<Sides>& out, json::ReadMode mode) {
    if (v.is_null()) {
        out.reset();
        return {};
    }
    Sides read{};
    if (auto st = SidesCodec::read(v, read, mode); !st) return st;
    out = read;
    return {};
}

void SidesCodec::write(const Sides& x, json::Sink& s) {
    s.begin_array();
    for (double d : x) s.f64(d);
    s.end_array();
}

void SidesCodec::write(const std::optional<Sides>& x, json::Sink& s) {
    if (x) write(*x, s);
    else s.null();
}

std::size_t ParaAttrs::count() const { return ops::count(*this); }
bool ParaAttrs::is_empty() const { return ops::is_empty(*this); }
void ParaAttrs::merge(const ParaAttrs& other) { ops::merge(*this, other); }
json::Status ParaAttrs::set_json(std::string_view key, const json::Value& value) {
    return ops::set_json(*this, key, value);
}

void ParaProps::apply(const ParaAttrs& overrides) { ops::apply(*this, overrides); }
ParaAttrs ParaProps::delta(const ParaProps& other) const { return ops::delta<ParaAttrs>(*this, other); }
ParaAttrs ParaProps::common(std::span<const ParaProps> records) { return ops::common<ParaAttrs>(records); }

void write_json(json::Sink& out, const ParaAttrs& attrs) { json::write_to(attrs, out); }

json::Result<ParaAttrs> read_para_attrs(const json::Value& v) { return json::from_value<ParaAttrs>(v); }

json::Value to_json(const ParaProps& props) { return json::to_value(props); }

json::Result<ParaProps> read_para_props(const json::Value& v) { return json::from_value<ParaProps>(v); }

}  // namespace brivane::doc
