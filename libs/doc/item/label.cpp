#include "doc/item/label.h"

#include <vector>

#include <fmt/format.h>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "json/utf8.h"

namespace brivane::doc {

namespace {

namespace utf8 = json::utf8;

// Whether a character of a story counts as a space in an excerpt: the story's marks and other
// private-use characters, control characters, and Unicode white space.
bool blank(char32_t c) {
    return (c >= 0xE000 && c <= 0xF8FF) || c < 0x20 || (c >= 0x7F && c <= 0x9F) || utf8::is_white_space(c);
}

// The words of a text, as code points.
std::vector<std::u32string> words_of(std::string_view text) {
    std::vector<std::u32string> words;
    std::u32string word;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = utf8::next(text, i);
        if (c == utf8::INVALID) c = utf8::REPLACEMENT;
        if (blank(c)) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// The excerpt's characters from the words: the first word always, each further one while the
// whole stays within the limit; cut to the limit. `whole` says whether it was all of the words.
std::u32string gathered(const std::vector<std::u32string>& words, bool& whole) {
    std::u32string out;
    std::size_t taken = 0;
    for (const std::u32string& w : words) {
        if (taken > 0 && out.size() + 1 + w.size() > EXCERPT_CHARS) break;
        if (taken > 0) out.push_back(U' ');
        out += w;
        ++taken;
    }
    whole = taken == words.size() && out.size() <= EXCERPT_CHARS;
    if (out.size() > EXCERPT_CHARS) out.resize(EXCERPT_CHARS);
    return out;
}

std::string encoded(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) utf8::append(out, c);
    return out;
}

}  // namespace

std::string excerpt(std::string_view text) {
    const std::vector<std::u32string> words = words_of(text);
    if (words.empty()) return {};
    bool whole = false;
    const std::u32string kept = gathered(words, whole);
    return "<" + encoded(kept) + (whole ? "" : "\xE2\x80\xA6") + ">";
}

std::string item_label(const doc::Document& document, const doc::Item& item) {
    if (!item.name.empty()) return item.name;
    if (const doc::TextFrame* frame = item.content.text()) {
        const doc::Story* story = document.story(frame->story);
        if (!story) return "<text frame>";
        // A long story is read a growing prefix at a time, until the words the excerpt keeps are
        // known: some word past them is whole in the prefix, or the prefix is the whole text.
        const std::size_t size = story->text.size();
        for (std::size_t n = 512;; n *= 2) {
            if (n >= size) {
                std::string label = excerpt(story->text.str());
                return label.empty() ? std::string("<text frame>") : label;
            }
            const std::string prefix = story->text.substr(0, n);
            std::vector<std::u32string> words = words_of(prefix);
            // The last word may go on past the prefix (or end in a character cut in two).
            std::size_t last = utf8::char_start(prefix, prefix.size() - 1);
            if (!words.empty() && !blank(utf8::next(prefix, last))) words.pop_back();
            bool whole = false;
            const std::u32string kept = gathered(words, whole);
            if (!whole) return "<" + encoded(kept) + "\xE2\x80\xA6>";
        }
    }
    if (item.content.graphic()) return "<image>";
    if (item.content.group()) return "<group>";
    switch (item.shape) {
        case doc::Shape::Rectangle: return "<rectangle>";
        case doc::Shape::Oval: return "<ellipse>";
        case doc::Shape::Polygon: return "<polygon>";
        case doc::Shape::GraphicLine: return "<line>";
        default: return "<path>";
    }
}

std::string item_on_page(const Document& document, const Item& item) {
    // A name in guillemets; a kind or an excerpt keeps its angle brackets.
    const std::string label = item.name.empty() ? item_label(document, item) : fmt::format("«{}»", item.name);
    const auto page = document.page_of_item(item.id);
    return page ? fmt::format("{} (page {})", label, document.page_name(*page)) : label;
}

}  // namespace brivane::doc
