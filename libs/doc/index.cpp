#include "doc/index.h"

#include <array>

#include "json/record.h"

namespace brivane::doc {

bool operator==(const IndexRange& a, const IndexRange& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case IndexRange::Kind::NextParagraphs: return a.paragraphs == b.paragraphs;
        case IndexRange::Kind::See:
        case IndexRange::Kind::SeeAlso: return a.topic == b.topic;
        default: return true;
    }
}

}  // namespace brivane::doc

namespace brivane::json {

namespace {

using Kind = doc::IndexRange::Kind;

constexpr std::array<Variant, 6> range_variants{{
    {"currentPage"},
    {"toEndOfStory"},
    {"nextParagraphs", true},
    {"suppressPageRange"},
    {"see", true},
    {"seeAlso", true},
}};

constexpr Adjacent range_form{"IndexRange", "type", "value", range_variants};

}  // namespace

Status Codec<doc::IndexRange>::read(const Value& v, doc::IndexRange& out, ReadMode m) {
    return read_adjacent(v, range_form, m, [&](size_t index, const Value* data, ReadMode dm) -> Status {
        doc::IndexRange r;
        r.kind = static_cast<Kind>(index);
        if (r.kind == Kind::NextParagraphs) {
            if (auto st = Codec<uint32_t>::read(*data, r.paragraphs, dm); !st) return st;
        } else if (data) {
            if (auto st = Codec<std::string>::read(*data, r.topic, dm); !st) return st;
        }
        out = std::move(r);
        return {};
    });
}

void Codec<doc::IndexRange>::write(const doc::IndexRange& r, Sink& s) {
    write_adjacent(s, range_form, static_cast<size_t>(r.kind), [&](Sink& sink) {
        if (r.kind == Kind::NextParagraphs) sink.uinteger(r.paragraphs);
        else sink.string(r.topic);
    });
}

}  // namespace brivane::json
