/*
 * Turns the document's tilde-marked words into the map from lowered word to break positions. Each
 * entry is trimmed and walked once, the word and its positions growing together, and the Document
 * method passes its own list through the same function. Keys are lowered by the same
 * text::append_lower that exception_key uses, so the two must change together or lookups stop
 * matching.
 */
#include "doc/hyphenation.h"

#include "doc/document.h"
#include "doc/text.h"
#include "json/utf8.h"

namespace brivane::doc {

namespace utf8 = json::utf8;

namespace {

// Counts the bytes that do not continue a UTF-8 character (10xxxxxx), so the two bytes of é count
// as one.
size_t char_count(std::string_view s) {
    size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

}  // namespace

std::string exception_key(std::string_view word) {
    std::string out;
    out.reserve(word.size());
    for (size_t i = 0; i < word.size();) text::append_lower(out, utf8::next_or_replacement(word, i));
    return out;
}

HyphenationExceptionMap hyphenation_exception_map(std::span<const std::string> entries) {
    HyphenationExceptionMap map;
    map.reserve(entries.size());
    for (const std::string& entry : entries) {
        const std::string_view trimmed = utf8::trim(entry);
        std::string word;
        word.reserve(trimmed.size());
        uint32_t length = 0;  // characters in `word`
        std::vector<uint32_t> positions;
        for (size_t i = 0; i < trimmed.size();) {
            const char32_t c = utf8::next_or_replacement(trimmed, i);
            if (c == U'~') {
                // Not before the first character, and a repeated tilde counts once.
                if (length > 0 && (positions.empty() || positions.back() != length)) positions.push_back(length);
                continue;
            }
            // One character may lower to several (İ gives i and a combining dot), so length grows
            // by what was really appended and positions fit the lowered word, not the entry.
            const size_t was = word.size();
            text::append_lower(word, c);
            length += static_cast<uint32_t>(char_count(std::string_view(word).substr(was)));
        }
        // A tilde at the end gives no break.
        while (!positions.empty() && positions.back() >= length) positions.pop_back();
        // "Ex~am~ple" gives "example" with {2, 4}; a later "example" without tildes replaces that
        // with an empty list.
        map.insert_or_assign(std::move(word), std::move(positions));
    }
    return map;
}

}  // namespace brivane::doc

namespace brivane::doc {

HyphenationExceptionMap Document::hyphenation_exception_map() const {
    return doc::hyphenation_exception_map(hyphenationExceptions);
}

}  // namespace brivane::doc
