/*
 * Reads tagged text into a story and writes a story back as tagged text. On import the bytes are
 * decoded to UTF-8, then `Reader` steps through them once, collecting paragraphs of formatted runs
 * and the style names it meets, and at the end replays them into a `StoryBuilder`. Export walks
 * the paragraphs and, within each, the character runs, and puts opening and closing tags around
 * the text of every run it keeps. The two sides agree on the escapes, the hexadecimal code tags
 * and the empty-valued tag that ends a setting, so a change to one of these has to be made in
 * both.
 */
#include "textimport/tagged.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "doc/document.h"

#include "json/utf8.h"
#include "textimport/story_builder.h"

namespace brivane::textimport::tagged {

namespace utf8 = json::utf8;

std::string decode(std::string_view bytes) {
    if (bytes.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(bytes[0]);
        const auto b1 = static_cast<unsigned char>(bytes[1]);
        if (b0 == 0xFE && b1 == 0xFF) return utf8::from_utf16be(bytes.substr(2));
        if (b0 == 0xFF && b1 == 0xFE) {
            // Little-endian: swap each pair and read as big-endian.
            std::string swapped(bytes.substr(2, (bytes.size() - 2) / 2 * 2));
            // The length was rounded down to an even number above, so a swap never reaches past
            // the end: 7 bytes after the mark leave 6, three pairs.
            for (std::size_t k = 0; k + 1 < swapped.size(); k += 2) std::swap(swapped[k], swapped[k + 1]);
            return utf8::from_utf16be(swapped);
        }
    }
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    // Repair comes before the marks are dropped, so the offset found below belongs to the repaired
    // string, whose length may differ from that of the input.
    std::string text = utf8::repair_subparts(bytes);
    std::size_t start = 0;
    while (std::string_view(text).substr(start).starts_with(BOM)) start += BOM.size();
    return text.substr(start);
}

bool is_tagged(std::string_view bytes) {
    // The cut at 64 bytes may split a character, which then decodes to a replacement. That can
    // change the answer only where the opening tag itself runs over the cut, as the prefixes
    // compared are plain ASCII.
    const std::string head = decode(bytes.substr(0, std::min<std::size_t>(bytes.size(), 64)));
    std::size_t i = 0;
    while (i < head.size()) {
        std::size_t next = i;
        if (!utf8::is_white_space(utf8::next_or_replacement(head, next))) break;
        i = next;
    }
    const std::string_view rest = std::string_view(head).substr(i);
    return rest.starts_with("<ASCII-") || rest.starts_with("<UNICODE-") || rest.starts_with("<ANSI-");
}

namespace {

// The story's own marks (page numbers, anchors, note references) cannot come from a file.
char32_t unmarked(char32_t c) { return (c >= 0xE000 && c <= 0xE1FF) ? utf8::REPLACEMENT : c; }

std::string trimmed(std::string_view s) { return std::string(utf8::trim(s)); }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code of a "<0x…>" tag (the name after "0x"): an unsigned 32-bit hexadecimal number, one
// leading "+" allowed.
std::optional<uint32_t> code_of(std::string_view digits) {
    // Only one sign is dropped: in "++41" the second one is no hexadecimal digit and gives none.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : digits) {
        const int d = hex_digit(c);
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<uint64_t>(d);
        // Testing after each digit keeps the sum from overflowing: `v` is at most FFFFFFFF before
        // the next digit, so sixteen times that plus 15 still fits in 64 bits. Leading zeros do no
        // harm, whatever their number.
        if (v > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<uint32_t>(v);
}

// A decimal number as a size; anything else (and infinities, NaN) none.
std::optional<double> size_of(std::string_view s) {
    // `std::from_chars` takes a minus but no plus, so the plus is removed here. Without the second
    // test "+-5" would then read as -5.
    if (s.starts_with('+')) {
        s.remove_prefix(1);
        if (s.starts_with('-')) return std::nullopt;
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end must be reached, so "12pt" gives none rather than 12.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Keeps the names in the order they are first met, without duplicates or empty ones. That order
// becomes the order of the imported style lists.
void add_name(std::vector<std::string>& list, const std::string& name) {
    if (!name.empty() && std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

struct Run {
    std::string text;
    doc::CharFormat format;
};
struct Para {
    std::string style;
    std::vector<Run> runs;
};

// A single-use reader: `run` moves `i_` from the start of the text to its end, and each `step`
// must advance it or the loop would not finish. It holds a view, so the text must outlive it.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    Imported run() {
        while (i_ < text_.size()) step();
        std::vector<Warning> warnings;
        if (notKept_ > 0) warnings.push_back(warning("{} formatting tag(s) not kept", notKept_));

        StoryBuilder story;
        for (std::size_t p = 0; p < paras_.size(); ++p) {
            // The format is copied because `end_format` returns a reference into the builder's run
            // list, which `append` changes. The line feed has to go in before the runs, so that
            // `last_para` below is the new paragraph.
            if (p > 0) story.append("\n", doc::CharFormat(story.end_format()));
            for (const Run& r : paras_[p].runs) story.append(r.text, r.format);
            if (!paras_[p].style.empty()) story.last_para().style = paras_[p].style;
        }
        Imported out{
            .story = std::move(story).finish(), .para_styles = {}, .char_styles = {}, .warnings = {}, .reasons = {}};
        out.warn(std::move(warnings));
        for (const auto& n : paraStyles_)
            out.para_styles.push_back(ImportedStyle{.name = n, .based_on = {}, .para = {}, .chars = {}});
        for (const auto& n : charStyles_)
            out.char_styles.push_back(ImportedStyle{.name = n, .based_on = {}, .para = {}, .chars = {}});
        return out;
    }

private:
    std::string_view text_;
    std::size_t i_ = 0;
    // Never empty, so `paras_.back()` can be used throughout.
    std::vector<Para> paras_{Para{}};
    // The character format in force. It carries over line ends, and changes when a tag sets or
    // resets part of it.
    doc::CharFormat format_;
    std::vector<std::string> paraStyles_;
    std::vector<std::string> charStyles_;
    int32_t notKept_ = 0;

    void add(std::string_view chars) {
        auto& runs = paras_.back().runs;
        // Text in an unchanged format extends the last run, so an escape or code tag in the middle
        // of a word does not split it.
        if (runs.empty() || !(runs.back().format == format_)) runs.push_back(Run{.text = {}, .format = format_});
        runs.back().text += chars;
    }
    void add(char32_t c) {
        std::string s;
        utf8::append(s, c);
        add(std::string_view(s));
    }

    void line_end() {
        // Line ends before any text make no paragraph. That is how the line breaks after the
        // heading tags disappear, while a style set by then stays with the first paragraph.
        if (paras_.size() == 1 && paras_.back().runs.empty()) return;
        paras_.push_back(Para{.style = paras_.back().style, .runs = {}});
    }

    void step() {
        const char c = text_[i_];
        if (c == '\r') {
            // A carriage return with a line feed is one line end, and either of them alone is one
            // too.
            i_ += (i_ + 1 < text_.size() && text_[i_ + 1] == '\n') ? 2 : 1;
            line_end();
        } else if (c == '\n') {
            ++i_;
            line_end();
        } else if (c == '\\') {
            ++i_;
            // A backslash that ends the file has nothing to escape and is kept as itself.
            if (i_ >= text_.size()) {
                add(std::string_view("\\"));
                return;
            }
            const std::size_t start = i_;
            const char32_t ch = utf8::next(text_, i_);
            // An escape does not let a private mark through: it becomes U+FFFD just as in ordinary
            // text.
            if (unmarked(ch) != ch) add(utf8::REPLACEMENT);
            else add(text_.substr(start, i_ - start));
        } else if (c == '<') {
            tag();
        } else {
            // A stretch of ordinary characters at once.
            const std::size_t start = i_;
            std::string out;
            while (i_ < text_.size()) {
                const char b = text_[i_];
                // These are the four characters `step` branches on. One added there must be added
                // here too, or it would be swallowed as ordinary text.
                if (b == '\r' || b == '\n' || b == '\\' || b == '<') break;
                if (static_cast<unsigned char>(b) < 0x80) {
                    out.push_back(b);
                    ++i_;
                    continue;
                }
                const std::size_t at = i_;
                const char32_t ch = utf8::next(text_, i_);
                if (unmarked(ch) != ch) utf8::append(out, utf8::REPLACEMENT);
                else out.append(text_.substr(at, i_ - at));
            }
            (void)start;
            add(std::string_view(out));
        }
    }

    // The content of the tag opening at `at` ("<"), and the position after its closing ">" (the
    // end of the text when it has none).
    std::pair<std::string_view, std::size_t> scan_tag(std::size_t at) const {
        // Tags may nest, as style definitions hold tags of their own: for "<a<b>c>" the depth goes
        // 1, 2, 1, 0 and the content is "a<b>c".
        int64_t depth = 1;
        std::size_t k = at + 1;
        while (k < text_.size()) {
            const char b = text_[k];
            if (b == '\\') {
                // An escaped bracket does not count towards the depth. A backslash as the last
                // character takes `k` one past the end, which just ends the loop.
                k += 2;
                continue;
            }
            if (b == '<') ++depth;
            else if (b == '>' && --depth == 0) return {text_.substr(at + 1, k - at - 1), k + 1};
            ++k;
        }
        return {text_.substr(at + 1), text_.size()};
    }

    static std::optional<uint32_t> code_tag(std::string_view content) {
        const std::string_view name = content.substr(0, content.find(':'));
        if (!name.starts_with("0x") || name.size() <= 2) return std::nullopt;
        return code_of(name.substr(2));
    }

    void tag() {
        const auto [content, after] = scan_tag(i_);
        i_ = std::min(after, text_.size());
        const std::size_t colon = content.find(':');
        const std::string_view name = content.substr(0, colon);
        const std::string_view value = colon == std::string_view::npos ? std::string_view() : content.substr(colon + 1);

        if (name.starts_with("0x") && name.size() > 2) {
            const auto code = code_of(name.substr(2));
            if (!code) return;
            // Codes D83D and DE00 give 10000 + (3D << 10) + 200 = 1F600. When the next tag is no
            // low surrogate, the high one is dropped and `i_` stays before that tag, so it is read
            // in its own step.
            if (*code >= 0xD800 && *code <= 0xDBFF && i_ < text_.size() && text_[i_] == '<') {
                // A surrogate pair written as two tags is one character.
                const auto [next, next_after] = scan_tag(i_);
                if (const auto low = code_tag(next); low && *low >= 0xDC00 && *low <= 0xDFFF) {
                    i_ = std::min(next_after, text_.size());
                    add(unmarked(0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00)));
                }
                return;
            }
            // A code above 10FFFF or a surrogate on its own adds nothing.
            if (*code <= 0x10FFFF && !(*code >= 0xD800 && *code <= 0xDFFF)) add(unmarked(static_cast<char32_t>(*code)));
            return;
        }
        if (name == "0x") return;
        if (name == "cFont") {
            if (value.empty()) format_.over.mut().fontFamily.reset();
            else format_.over.mut().fontFamily = std::string(value);
        } else if (name == "cTypeface") {
            if (value.empty()) format_.over.mut().fontStyle.reset();
            else format_.over.mut().fontStyle = std::string(value);
        } else if (name == "cSize") {
            // An empty or unreadable size gives none, which clears the size set before.
            format_.over.mut().size = size_of(utf8::trim(value));
        } else if (name == "ParaStyle") {
            const std::string style = trimmed(value);
            add_name(paraStyles_, style);
            // The style belongs to the whole paragraph wherever the tag stands in it, and a later
            // tag in the same paragraph replaces it.
            paras_.back().style = style;
        } else if (name == "CharStyle") {
            const std::string style = trimmed(value);
            if (style.empty()) {
                format_.style = "[None]";
            } else {
                format_.style = style;
                add_name(charStyles_, style);
            }
        } else if (name == "DefineParaStyle" || name == "DefineCharStyle") {
            // The name ends at the equals sign. The definition after it is not read, and a value
            // without the sign is taken whole.
            const std::string style = trimmed(value.substr(0, value.find('=')));
            add_name(name == "DefineParaStyle" ? paraStyles_ : charStyles_, style);
        } else if (name.starts_with("ASCII-") || name.starts_with("UNICODE-") || name.starts_with("ANSI-") ||
                   name == "Version") {
        } else if (notKept_ < std::numeric_limits<int32_t>::max()) {
            ++notKept_;
        }
        // When resets have removed the last override, the set goes back to the default one
        // `format_` began with.
        if (format_.over->is_empty()) format_.over = {};
    }
};

// Whether a run is left out: deleted, or every one of its conditions hidden by the document.
bool left_out(const doc::Document& document, const doc::CharAttrs& over) {
    if (over.change && *over.change == doc::ChangeMark::Deleted) return true;
    // A document that defines no conditions hides nothing, whatever names a run carries.
    if (!over.conditions || over.conditions->empty() || document.conditions.empty()) return false;
    for (const auto& name : *over.conditions) {
        const auto it = std::find_if(document.conditions.begin(), document.conditions.end(),
                                     [&](const doc::Condition& c) { return c.name == name; });
        // One visible condition is enough to show the run, and a name the document does not define
        // counts as visible.
        if (it == document.conditions.end() || it->visible) return false;
    }
    return true;
}

// Drops the characters that would end the name or the tag early: "A:B" is written as "AB".
std::string tag_name(std::string_view name) {
    std::string out;
    for (char c : name)
        if (c != '<' && c != '>' && c != ':') out.push_back(c);
    return out;
}

void write_text(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = utf8::next_or_replacement(text, i);
        if (c == '<') out += "\\<";
        else if (c == '>') out += "\\>";
        else if (c == '\\') out += "\\\\";
        else if ((c >= 0x20 && c <= 0x7E) || c == '\t') out.push_back(static_cast<char>(c));
        else if (c > 0xFFFF) {
            // The reverse of the pair read in `tag`: 1F600 less 10000 is F600, whose upper bits
            // give D83D and lower ten bits DE00.
            const char32_t v = c - 0x10000;
            fmt::format_to(std::back_inserter(out), "<0x{:04X}><0x{:04X}>", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
        } else {
            fmt::format_to(std::back_inserter(out), "<0x{:04X}>", static_cast<uint32_t>(c));
        }
    }
}

}  // namespace

// The decoded string is a temporary that lives until the end of this full expression, long enough
// for `run`. A `Reader` kept in a variable would be left with a dangling view.
std::expected<Imported, ImportError> import(std::string_view bytes) { return Reader(decode(bytes)).run(); }

std::string tagged_text(const doc::Document& document, const doc::Story& story) {
    std::string out = "<ASCII-WIN>\r\n<Version:7>\r\n";
    const auto ranges = story.para_ranges();
    for (std::size_t p = 0; p < ranges.size(); ++p) {
        if (p > 0) out += "\r\n";
        const doc::ParaFormat para = p < story.paras.size() ? story.paras[p] : doc::ParaFormat::default_();
        out += "<ParaStyle:" + tag_name(para.style) + ">";
        std::size_t at = 0;
        for (const auto& run : story.chars) {
            // `at` is the run's offset in the whole story. Cutting the run to the paragraph lets
            // one that spans several paragraphs be written in each of them with its own tags.
            const std::size_t start = std::max(at, ranges[p].start);
            const std::size_t end = std::min(at + run.len, ranges[p].end);
            at += run.len;
            if (start >= end) continue;
            const doc::CharAttrs& over = *run.format.over;
            if (left_out(document, over)) continue;
            std::vector<std::string_view> open;
            if (run.format.style != "[None]") {
                out += "<CharStyle:" + tag_name(run.format.style) + ">";
                open.push_back("CharStyle");
            }
            if (over.fontFamily) {
                out += "<cFont:" + *over.fontFamily + ">";
                open.push_back("cFont");
            }
            if (over.fontStyle) {
                out += "<cTypeface:" + *over.fontStyle + ">";
                open.push_back("cTypeface");
            }
            if (over.size) {
                fmt::format_to(std::back_inserter(out), "<cSize:{:.6f}>", *over.size);
                open.push_back("cSize");
            }
            write_text(out, story.text.substr(start, end - start));
            // Closes in reverse order of opening. The empty value is what `tag` reads as a reset,
            // so the next run starts from no overrides.
            for (auto it = open.rbegin(); it != open.rend(); ++it)
                fmt::format_to(std::back_inserter(out), "<{}:>", *it);
        }
    }
    return out;
}

}  // namespace brivane::textimport::tagged
