/*
 * Supplies the merge options' string defaults and compiles the records' JSON codecs once; the
 * anchor's codec hands its variant to the tagged-record helpers.
 */
#include "doc/datamerge.h"

#include "doc/defaults.h"
#include "json/record.h"
#include "json/tagged.h"

namespace brivane::doc {

std::string all_records() { return "all"; }
std::string single_page() { return "single"; }
std::string arrange_rows() { return "rows"; }
std::string fit_prop() { return "fitProportionally"; }

// The qualifier reaches the free function; unqualified, this member would hide it and the call
// would not compile.
bool MergeOptions::is_default() const { return doc::is_default(*this); }

}  // namespace brivane::doc

namespace brivane::json {

namespace {

using doc::PlaceholderAnchor;

// Listed in the order of the alternatives of `PlaceholderAnchor::value`.
constexpr Variant ANCHOR_VARIANTS[] = {{"text", true, "Text"}, {"item", true, "Item"}};
constexpr Internal ANCHOR_FORM{"PlaceholderAnchor", "kind", ANCHOR_VARIANTS};

}  // namespace

Status Codec<PlaceholderAnchor>::read(const Value& v, PlaceholderAnchor& out, ReadMode mode) {
    return read_tagged_records(v, ANCHOR_FORM, mode, out.value);
}

void Codec<PlaceholderAnchor>::write(const PlaceholderAnchor& x, Sink& s) {
    write_tagged_records(s, ANCHOR_FORM, x.value);
}

}  // namespace brivane::json

namespace brivane::json {

// These pair with the header's extern declarations; dropping one can leave other units with
// unresolved symbols.
template struct Codec<doc::DataField>;
template struct Codec<doc::Fingerprint>;
template struct Codec<doc::DataSource>;
template struct Codec<doc::Placeholder>;
template struct Codec<doc::MergeOptions>;
template struct Codec<doc::DataMerge>;

}  // namespace brivane::json
