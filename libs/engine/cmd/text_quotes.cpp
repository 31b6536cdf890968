// The typographer's quotation marks: each language's marks and the straight quotes of typed text
// turned into them.

#include <algorithm>

#include "doc/attrs/lang.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/text.h"
#include "engine/cmd/text_common.h"
#include "engine/session.h"

namespace brivane::engine::cmd::text {

namespace {

// The language tag at `pos` of the addressed text: its paragraph's attributes with the run
// chosen by format_before laid over them.
std::optional<std::string_view> language_at(const doc::Document& d, const doc::Story& story, std::size_t pos) {
    const std::size_t para = story.para_at(pos);
    // A story with no paragraph entries falls back to the default format. Otherwise the index is
    // held to the last entry, so a paragraph number past the list reads the last one instead of
    // running off the end.
    const doc::ParaFormat paragraph =
        story.paras.empty() ? doc::ParaFormat{} : story.paras[std::min(para, story.paras.size() - 1)];
    const doc::ResolvedPara resolved = d.styles->resolve_para(paragraph);
    const doc::CharProps chars = d.styles->resolve_char(resolved.chars, format_before(story, pos));
    return doc::language_tag(chars.language);
}

// The character before a quote decides its direction. After white space, an opening bracket, an en
// dash or an em dash the quote opens; after anything else it closes.
bool opens_quote(char32_t p) {
    return u8::is_white_space(p) || p == U'(' || p == U'[' || p == U'{' || p == 0x2013 || p == 0x2014;
}

}  // namespace

std::string convert_quotes(const Session& session, std::string_view typed) {
    // Starting from a space makes a leading quote open when there is no text selection or when the
    // selection starts at offset 0.
    char32_t p = U' ';
    std::array<char32_t, 4> marks = quote_marks(std::nullopt);
    if (const DocState* s = session.active_state(); s && s->selection.text) {
        const doc::TextSel& t = *s->selection.text;
        if (const doc::Story* story = s->doc->text_story(t.story, t.cell)) {
            const doc::StoryText& text = text_of(*story);
            // The lower end counts whichever way the selection was made, so the character before
            // it and the language there are the ones that apply.
            const std::size_t lo = limit_offset(text, std::min(t.anchor, t.focus));
            if (lo > 0) p = char_before(text, lo);
            marks = quote_marks(language_at(*s->doc, *story, lo));
        }
    }
    std::string out;
    // A straight quote takes one byte and its mark two or three, so the result can outgrow the
    // input. Eight spare bytes cover four three-byte marks before the string has to grow.
    out.reserve(typed.size() + 8);
    for (std::size_t i = 0; i < typed.size();) {
        const char32_t c = u8::next(typed, i);
        char32_t put = c;
        if (c == U'"') put = opens_quote(p) ? marks[0] : marks[1];
        else if (c == U'\'') put = opens_quote(p) ? marks[2] : doc::text::is_alphanumeric(p) ? 0x2019 : marks[3];
        u8::append(out, put);
        p = c;
    }
    return out;
}

// The four marks come in the order double open, double close, single open, single close, and
// convert_quotes relies on those positions.
std::array<char32_t, 4> quote_marks(std::optional<std::string_view> tag) {
    using Marks = std::array<char32_t, 4>;
    constexpr Marks ENGLISH{0x201C, 0x201D, 0x2018, 0x2019};
    constexpr Marks GUILLEMETS{0x00AB, 0x00BB, 0x2039, 0x203A};
    constexpr Marks CORNERS{0x300C, 0x300D, 0x300E, 0x300F};
    if (!tag) return ENGLISH;
    // The whole-tag tests must come before the primary subtag is looked at: "de-CH" gets
    // guillemets here, while plain "de" gets 0x201E and 0x201C further down.
    if (tag->ends_with("-CH")) return GUILLEMETS;
    if (*tag == "zh" || *tag == "zh-Hant") return CORNERS;
    if (*tag == "zh-Hans") return ENGLISH;
    const std::string_view primary = doc::language_subtag(*tag);
    if (primary.size() != 2) return ENGLISH;
    const auto in = [&](std::initializer_list<std::string_view> list) {
        return std::ranges::find(list, primary) != list.end();
    };
    if (in({"de", "cs", "sk", "bg", "lt"})) return {0x201E, 0x201C, 0x201A, 0x2018};
    if (in({"fr", "ru", "uk", "no", "nb", "nn", "el"})) return GUILLEMETS;
    if (in({"es", "it", "pt", "ca"})) return {0x00AB, 0x00BB, 0x201C, 0x201D};
    if (in({"nl", "pl", "ro", "hu", "hr"})) return {0x201E, 0x201D, 0x201A, 0x2019};
    if (in({"sv", "fi"})) return {0x201D, 0x201D, 0x2019, 0x2019};
    if (primary == "da") return {0x00BB, 0x00AB, 0x203A, 0x2039};
    if (primary == "ja") return CORNERS;
    return ENGLISH;
}

}  // namespace brivane::engine::cmd::text
