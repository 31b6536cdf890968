#pragma once
// Editorial notes (comments) anchored in a story's text: the k-th editorial-note mark stands
// for the k-th entry of the story's `editorial` list.

#include <cstdint>
#include <string>

#include "json/fields.h"

namespace brivane::doc {

struct EditorialNote {
    uint64_t id = 0;  // unique within its story
    std::string author;
    std::string text;  // plain text, not a story

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<EditorialNote>("EditorialNote", BV_FIELD(EditorialNote, id, required),
                                           BV_FIELD(EditorialNote, author, required),
                                           BV_FIELD(EditorialNote, text, required));
    }

    bool operator==(const EditorialNote&) const = default;
};

}  // namespace brivane::doc
