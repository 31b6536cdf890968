/*
 * Builds footnote labels, wraps note texts in shared records, and instantiates the JSON codecs
 * that the header declares extern.
 */
#include "doc/notes.h"

#include "doc/attrs/numbering.h"
#include "json/record.h"

namespace brivane::doc {

std::string FootnoteOptions::label(std::uint32_t number, bool in_note_text) const {
    std::string digits = format(style, number);
    // With `AffixIn::Reference`, prefix "(" and suffix ")", the digits "3" become "(3)" in the
    // body but stay "3" in the note's text.
    const bool affixed = affixIn == AffixIn::Both || (affixIn == AffixIn::Reference && !in_note_text) ||
                         (affixIn == AffixIn::Text && in_note_text);
    if (!affixed) return digits;
    std::string out;
    out.reserve(prefix.size() + digits.size() + suffix.size());
    out.append(prefix).append(digits).append(suffix);
    return out;
}

std::vector<Shared<Footnote>> numbered_notes(std::vector<Story> texts) {
    std::vector<Shared<Footnote>> notes;
    notes.reserve(texts.size());
    uint64_t id = 0;
    // Incrementing first makes the first id 1, never the default 0.
    for (Story& text : texts) notes.push_back(make_shared_part<Footnote>(Footnote{++id, std::move(text)}));
    return notes;
}

}  // namespace brivane::doc

namespace brivane::json {

template struct Codec<doc::NoteRule>;
template struct Codec<doc::FootnoteOptions>;

}  // namespace brivane::json
