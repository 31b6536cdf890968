// Tagged text files: whatever is read must be a consistent story of valid UTF-8 without the
// story's own marks, and writing it as tagged text and reading that back must give the same
// text, paragraph styles and character styles (when its names survive the writer, which keeps
// them as they are).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/document.h"
#include "fuzz/check.h"
#include "json/utf8.h"
#include "textimport/tagged.h"

namespace fuzz_tagged {

using brivane::fuzz::check;
namespace tagged = brivane::textimport::tagged;
namespace utf8 = brivane::json::utf8;

namespace {

// A name the writer passes through unchanged and the reader reads back as it was.
bool plain_name(std::string_view name) {
    return name.find_first_of("<>:\\") == std::string_view::npos && utf8::trim(name) == name;
}

// The character style of each stretch of text, neighbours of one style joined. Paragraph
// separators are left out: the reader gives them the format of the text before them.
std::vector<std::pair<std::string, std::size_t>> char_styles(const brivane::doc::Story& s) {
    std::vector<std::pair<std::string, std::size_t>> out;
    std::size_t at = 0;
    for (const auto& run : s.chars) {
        std::size_t len = 0;
        for (std::size_t k = at; k < at + run.len; ++k) len += s.text[k] != '\n';
        at += run.len;
        if (len == 0) continue;
        if (!out.empty() && out.back().first == run.format.style) out.back().second += len;
        else out.emplace_back(run.format.style, len);
    }
    return out;
}

bool names_survive(const brivane::doc::Story& s) {
    for (const auto& p : s.paras)
        if (!plain_name(p.style)) return false;
    for (const auto& run : s.chars) {
        const auto& a = *run.format.over;
        if (!plain_name(run.format.style) || (a.fontFamily && !plain_name(*a.fontFamily)) ||
            (a.fontStyle && !plain_name(*a.fontStyle)))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check(utf8::valid(tagged::decode(bytes)), "decoded text that is not UTF-8");
    (void)tagged::is_tagged(bytes);
    const auto result = tagged::import(bytes);
    check(result.has_value(), "tagged text refused");
    const auto& story = result->story;
    const std::string story_text = story.text.str();
    check(utf8::valid(story_text), "story text that is not UTF-8", story_text);
    const auto consistent = story.check();
    check(consistent.has_value(), "an inconsistent story", consistent ? "" : consistent.error());
    for (std::size_t i = 0; i < story_text.size();) {
        const char32_t c = utf8::next(story_text, i);
        check(c < 0xE000 || c > 0xE1FF, "a story mark from a tagged file", story_text);
    }

    // A first paragraph left empty is not written back (the reader drops line ends before any
    // text), so only stories that begin with text make the round trip.
    if (story_text.starts_with('\n') || !names_survive(story)) return 0;
    const std::string written = tagged::tagged_text(brivane::doc::Document{}, story);
    const auto back = tagged::import(written);
    check(back.has_value(), "our own tagged text refused");
    check(back->story.text == story.text, "tagged text round trip changed the text", written);
    check(back->story.paras.size() == story.paras.size(), "tagged text round trip changed the paragraphs", written);
    for (std::size_t p = 0; p < story.paras.size(); ++p) {
        const std::string& was = story.paras[p].style;
        check(back->story.paras[p].style == was, "tagged text round trip changed a paragraph style", written);
    }
    check(char_styles(back->story) == char_styles(story), "tagged text round trip changed the character styles",
          written);
    return 0;
}

}  // namespace fuzz_tagged
