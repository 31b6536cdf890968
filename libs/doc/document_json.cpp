// The document's JSON form: the generic record reader and writer over the field list of
// `Document` (doc/document.h).

#include "doc/document.h"

#include "doc/item/item.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "json/record.h"

namespace brivane::json {

Status Codec<doc::Document>::read(const Value& v, doc::Document& out, ReadMode m) {
    Status st = read_record(v, out, m, "struct Document");
    // Older files may hold ranges their text no longer has; the model keeps them inside it.
    if (st) out.fit_text_ranges();
    return st;
}

void Codec<doc::Document>::write(const doc::Document& d, Sink& s) {
    s.begin_object();
    RecordInfo<doc::Document>::write_fields(d, s);
    s.end_object();
}

}  // namespace brivane::json
