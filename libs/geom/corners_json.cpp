// JSON form of the corner effects.
#include "geom/corners.h"
#include "json/record.h"

namespace brivane::json {

Status Codec<geom::corners::CornerOptions>::read(const Value& v, geom::corners::CornerOptions& out, ReadMode mode) {
    return read_record(v, out, mode, "struct CornerOptions");
}

// The object is opened here and the fields go inside it, so output takes the keyed form, not the
// bare array form.
void Codec<geom::corners::CornerOptions>::write(const geom::corners::CornerOptions& o, Sink& s) {
    s.begin_object();
    RecordInfo<geom::corners::CornerOptions>::write_fields(o, s);
    s.end_object();
}

}  // namespace brivane::json
