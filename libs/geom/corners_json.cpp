// JSON form of the corner effects.
#include "geom/corners.h"
#include "json/record.h"

namespace brivane::json {

Status Codec<geom::corners::CornerOptions>::read(const Value& v, geom::corners::CornerOptions& out, ReadMode mode) {
    // The record layer words the empty short form "with 1 elements"; the record has one field.
    if (v.is_array() && v.empty()) return std::unexpected(invalid_length(0, "struct CornerOptions with 1 element"));
    return read_record(v, out, mode, "struct CornerOptions");
}

void Codec<geom::corners::CornerOptions>::write(const geom::corners::CornerOptions& o, Sink& s) {
    s.begin_object();
    RecordInfo<geom::corners::CornerOptions>::write_fields(o, s);
    s.end_object();
}

}  // namespace brivane::json
