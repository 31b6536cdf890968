#include "textimport/import.h"

#include <fmt/format.h>

#include "json/utf8.h"
#include "textimport/rtf.h"
#include "textimport/tagged.h"

namespace brivane::textimport {

namespace utf8 = json::utf8;

std::string ImportError::message() const {
    switch (kind) {
        case Kind::Unsupported: return fmt::format("unsupported text file: {}", text);
        case Kind::Read: return fmt::format("can't read the file: {}", text);
    }
    return text;
}

Warning ImportError::reason() const {
    // Without values the message itself is the template: braces in the text stay text.
    if (said.args.empty()) return {message(), {}};
    const std::string_view opening = kind == Kind::Unsupported ? "unsupported text file: " : "can't read the file: ";
    return {std::string(opening) + said.key, said.args};
}

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The story's own marks: page numbers, breaks, anchors of tables, notes and objects, and the
// text variables. Each stands for an entry of a side list, so text from a file must not carry them.
bool is_story_mark(char32_t c) { return c >= 0xE000 && c <= 0xE1FF; }

// The bytes that belong to no well-formed UTF-8 sequence.
std::size_t ill_formed_bytes(std::string_view bytes) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < bytes.size();) n += utf8::next(bytes, i) == utf8::INVALID;
    return n;
}

bool utf16_mark(std::string_view bytes) { return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"); }

}  // namespace

std::expected<Imported, ImportError> import(std::string_view name, std::string_view bytes,
                                            const doc::NumberMarks& marks) {
    const std::string lower = json::utf8::ascii_lower(name);
    if (ends_with(lower, ".xlsx")) return xlsx::import(bytes, marks);
    if (ends_with(lower, ".docx")) return docx::import(bytes);
    if (bytes.size() >= 4 && bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4)) return docx::import(bytes);
    if (ends_with(lower, ".rtf") || bytes.starts_with("{\\rtf")) return rtf::import(bytes);
    if (tagged::is_tagged(bytes)) return tagged::import(bytes);
    if (ends_with(lower, ".doc"))
        return std::unexpected(ImportError::unsupported("legacy Word .doc (save it as .docx)"));
    // Plain text: UTF-16 when a byte-order mark says so (as tagged text is read); otherwise
    // UTF-8, whose ill-formed bytes become U+FFFD, and the user is told how many there were.
    if (utf16_mark(bytes)) return plain(tagged::decode(bytes));
    if (utf8::valid(bytes)) return plain(bytes);
    Imported out = plain(utf8::repair_subparts(bytes));
    if (const std::size_t bad = ill_formed_bytes(bytes))
        out.warn(warning("{} bytes were not UTF-8 and became U+FFFD", bad));
    return out;
}

void Imported::warn(Warning w) {
    warnings.push_back(w.text());
    reasons.push_back(std::move(w));
}

void Imported::warn(std::vector<Warning> list) {
    for (Warning& w : list) warn(std::move(w));
}

bool is_text_file(std::string_view name) {
    const std::string lower = json::utf8::ascii_lower(name);
    for (std::string_view suffix : {".txt", ".text", ".md", ".docx", ".rtf", ".xlsx"}) {
        if (ends_with(lower, suffix)) return true;
    }
    return false;
}

Imported plain(std::string_view text) {
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    while (text.starts_with(BOM)) text.remove_prefix(BOM.size());

    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // A run of ASCII up to the next carriage return goes over as it is.
        std::size_t run = i;
        while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80 && text[run] != '\r') ++run;
        if (run > i) {
            out.append(text.substr(i, run - i));
            i = run;
            continue;
        }
        if (text[i] == '\r') {
            out.push_back('\n');
            i += (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            continue;
        }
        const std::size_t start = i;
        const char32_t c = utf8::next_or_replacement(text, i);
        if (is_story_mark(c)) {
            utf8::append(out, utf8::REPLACEMENT);
        } else if (c == utf8::REPLACEMENT) {
            utf8::append(out, c);  // also covers callers that hand over ill-formed text
        } else {
            out.append(text.substr(start, i - start));
        }
    }
    Imported result{.story = doc::Story::with_text(doc::StoryId(0), out, doc::ParaFormat::default_()),
                    .para_styles = {},
                    .char_styles = {},
                    .warnings = {},
                    .reasons = {}};
    return result;
}

}  // namespace brivane::textimport
