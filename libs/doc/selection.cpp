/*
 * Converts a path point to and from a bare array of three integers, and instantiates the record
 * codecs that the header declares extern.
 */
#include "doc/selection.h"

#include <array>

#include "json/record.h"

namespace brivane::json {

Status Codec<doc::PathPointRef>::read(const Value& v, doc::PathPointRef& out, ReadMode m) {
    std::array<uint64_t, 3> parts{};
    if (auto st = Codec<std::array<uint64_t, 3>>::read(v, parts, m); !st) return st;
    // Position alone tells item, subpath and anchor apart, so `write` must emit them in this
    // order.
    out = {doc::ItemId{parts[0]}, parts[1], parts[2]};
    return {};
}

void Codec<doc::PathPointRef>::write(const doc::PathPointRef& p, Sink& s) {
    s.begin_array();
    s.uinteger(p.item.value);
    s.uinteger(p.subpath);
    s.uinteger(p.anchor);
    s.end_array();
}

}  // namespace brivane::json

namespace brivane::json {

template struct Codec<doc::CellAddr>;
template struct Codec<doc::TextSel>;
template struct Codec<doc::TableSel>;
template struct Codec<doc::Selection>;

}  // namespace brivane::json
