#pragma once
// Footnotes and endnotes: one `Footnote` record each, an identifier and a story of its own.
// A story keeps them in its `notes` and `endnotes` lists as shared parts, copied on write.

#include <cstdint>

#include "doc/story.h"
#include "json/fields.h"

namespace brivane::doc {

struct Footnote {
    uint64_t id = 0;  // unique within its list of its story
    Story text;       // the note's text, a story with id 0

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<Footnote>("Footnote", BV_FIELD(Footnote, id, required),
                                      BV_FIELD(Footnote, text, required));
    }
};

}  // namespace brivane::doc

namespace brivane::json {

// {"id": n, "text": story}, or [id, story]; read and written in doc/story_json.cpp.
template <>
struct Codec<doc::Footnote> {
    static Status read(const Value& v, doc::Footnote& out, ReadMode m);
    static void write(const doc::Footnote& n, Sink& s);
};

}  // namespace brivane::json
