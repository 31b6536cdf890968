#include "textimport/rtf.h"

#include <array>
#include <charconv>
#include <optional>
#include <vector>

#include "json/utf8.h"
#include "textimport/story_builder.h"

namespace brivane::textimport::rtf {

namespace utf8 = json::utf8;

namespace {

constexpr std::string_view PICTURES = "Pictures in the RTF file were not imported.";

// Windows code page 1252 for the bytes 80 to 9F (WHATWG's index: the five bytes the code page
// leaves undefined stand for the control characters of the same value).
constexpr std::array<char32_t, 32> CP1252_80 = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr std::array<std::string_view, 19> DESTINATIONS = {"info",
                                                           "pict",
                                                           "header",
                                                           "footer",
                                                           "object",
                                                           "fonttbl",
                                                           "rsidtbl",
                                                           "fldinst",
                                                           "colortbl",
                                                           "footnote",
                                                           "xmlnstbl",
                                                           "listtable",
                                                           "generator",
                                                           "themedata",
                                                           "datastore",
                                                           "stylesheet",
                                                           "latentstyles",
                                                           "listoverridetable",
                                                           "colorschememapping"};

// The story's own marks (page numbers, anchors, note references) cannot come from a file.
char32_t unmarked(char32_t c) { return (c >= 0xE000 && c <= 0xE1FF) ? utf8::REPLACEMENT : c; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte of "\'hh": two hexadecimal digits, or "+" and one digit.
std::optional<unsigned> hex_byte(std::string_view two) {
    if (two.size() != 2) return std::nullopt;
    if (two[0] == '+') {
        const int d = hex_digit(two[1]);
        return d < 0 ? std::nullopt : std::optional<unsigned>(static_cast<unsigned>(d));
    }
    const int hi = hex_digit(two[0]);
    const int lo = hex_digit(two[1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    return static_cast<unsigned>(hi * 16 + lo);
}

// The formatting in force in one group.
struct State {
    std::optional<double> size;
    uint64_t skipCount = 1;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool skip = false;

    doc::CharFormat format() const {
        doc::CharFormat f;
        doc::CharAttrs& a = f.over.mut();
        if (bold && italic) a.fontStyle = "Bold Italic";
        else if (bold) a.fontStyle = "Bold";
        else if (italic) a.fontStyle = "Italic";
        a.size = size;
        if (underline) a.underline = true;
        if (strike) a.strikethrough = true;
        if (a.is_empty()) f.over = {};
        return f;
    }
};

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) { stack_.push_back(Level{State{}, 1}); }

    Imported run() {
        while (i_ < text_.size()) step();
        emit();
        if (story_.text().ends_with('\n')) story_.drop_last_byte();
        return Imported{.story = std::move(story_).finish(),
                        .para_styles = {},
                        .char_styles = {},
                        .warnings = std::move(warnings_)};
    }

private:
    std::string_view text_;
    std::size_t i_ = 0;
    // The group stack, run-length coded: a group that changes nothing shares its parent's
    // entry, so a file of nothing but "{" costs no memory per group.
    struct Level {
        State state;
        uint64_t groups;
    };
    std::vector<Level> stack_;
    doc::CharFormat format_ = State{}.format();
    std::string pending_;
    uint64_t skipLeft_ = 0;
    bool firstGroup_ = true;
    std::vector<std::string> warnings_;
    StoryBuilder story_;

    const State& top() const { return stack_.back().state; }
    // The innermost group's state, to change: split from the groups that share it.
    State& top_mut() {
        if (stack_.back().groups > 1) {
            --stack_.back().groups;
            stack_.push_back(Level{stack_.back().state, 1});
        }
        return stack_.back().state;
    }
    void push() { ++stack_.back().groups; }
    void pop() {
        if (stack_.back().groups > 1) --stack_.back().groups;
        else if (stack_.size() > 1) stack_.pop_back();
    }

    void emit() {
        if (pending_.empty()) return;
        story_.append(pending_, format_);
        pending_.clear();
    }

    void add(char32_t c) { utf8::append(pending_, c); }

    // Formatting changes: the text so far keeps the old format.
    template <class F>
    void change(F&& f) {
        emit();
        f(top_mut());
        format_ = top().format();
    }

    void paragraph() {
        emit();
        story_.append("\n", format_);
    }

    void step() {
        const char c = text_[i_];
        if (c == '\n' || c == '\r') {
            ++i_;
        } else if (c == '{') {
            ++i_;
            emit();
            if (!firstGroup_) push();
            if (text_.substr(i_).starts_with("\\*")) top_mut().skip = true;
            firstGroup_ = false;
        } else if (c == '}') {
            ++i_;
            emit();
            pop();  // the base state is never removed
            format_ = top().format();
        } else if (c == '\\') {
            ++i_;
            if (i_ >= text_.size()) return;  // a final backslash does nothing
            const char n = text_[i_];
            if (is_letter(n)) control_word();
            else if (n == '\'') by_byte();
            else control_symbol();
        } else if (skipLeft_ > 0) {
            utf8::next(text_, i_);
            --skipLeft_;
        } else if (top().skip) {
            utf8::next(text_, i_);
        } else {
            // A stretch of ordinary characters at once.
            while (i_ < text_.size()) {
                const char b = text_[i_];
                if (b == '\\' || b == '{' || b == '}' || b == '\n' || b == '\r') break;
                if (static_cast<unsigned char>(b) < 0x80) {
                    pending_.push_back(b);
                    ++i_;
                    continue;
                }
                const std::size_t at = i_;
                const char32_t ch = utf8::next(text_, i_);
                if (unmarked(ch) != ch) add(utf8::REPLACEMENT);
                else pending_.append(text_.substr(at, i_ - at));
            }
        }
    }

    // Consumes one character (a whole UTF-8 sequence) and returns its bytes.
    std::string_view take_char() {
        const std::size_t start = i_;
        utf8::next(text_, i_);
        return text_.substr(start, i_ - start);
    }

    void by_byte() {
        ++i_;  // the apostrophe
        const std::size_t start = i_;
        std::size_t ascii = 0;
        for (int k = 0; k < 2 && i_ < text_.size(); ++k) {
            ascii += static_cast<unsigned char>(text_[i_]) < 0x80;
            take_char();
        }
        if (skipLeft_ > 0) {
            --skipLeft_;
            return;
        }
        const std::string_view two = text_.substr(start, i_ - start);
        if (auto b = ascii == 2 ? hex_byte(two) : std::nullopt; b && !top().skip)
            add(*b >= 0x80 && *b <= 0x9F ? CP1252_80[*b - 0x80] : static_cast<char32_t>(*b));
        skipLeft_ = 0;
    }

    void control_symbol() {
        const std::string_view sym = take_char();
        if (top().skip) return;
        if (sym.size() != 1) return;
        switch (sym[0]) {
            case '\\':
            case '{':
            case '}': add(static_cast<char32_t>(sym[0])); break;
            case '~': add(0x00A0); break;
            case '-': add(0x00AD); break;
            case '_': add(0x2011); break;
            case '\n':
            case '\r':
                emit();
                story_.append("\n", doc::CharFormat(story_.end_format()));
                break;
            default: break;
        }
    }

    void control_word() {
        const std::size_t start = i_;
        while (i_ < text_.size() && is_letter(text_[i_])) ++i_;
        const std::string_view word = text_.substr(start, i_ - start);
        std::optional<int64_t> param;
        if (i_ < text_.size() && (text_[i_] == '-' || is_digit(text_[i_]))) {
            const std::size_t p = i_;
            ++i_;
            while (i_ < text_.size() && is_digit(text_[i_])) ++i_;
            int64_t v = 0;
            const auto [end, ec] = std::from_chars(text_.data() + p, text_.data() + i_, v);
            if (ec == std::errc() && end == text_.data() + i_) param = v;
        }
        if (i_ < text_.size() && text_[i_] == ' ') ++i_;

        for (std::string_view d : DESTINATIONS) {
            if (word != d) continue;
            emit();
            top_mut().skip = true;
            if (word == "pict") {
                bool told = false;
                for (const auto& w : warnings_) told = told || w.starts_with("Pictures");
                if (!told) warnings_.emplace_back(PICTURES);
            }
            return;
        }
        if (top().skip) return;

        const bool on = !param || *param != 0;
        if (word == "b") change([&](State& s) { s.bold = on; });
        else if (word == "i") change([&](State& s) { s.italic = on; });
        else if (word == "ul") change([&](State& s) { s.underline = on; });
        else if (word == "ulnone") change([&](State& s) { s.underline = false; });
        else if (word == "strike") change([&](State& s) { s.strike = on; });
        else if (word == "fs")
            change([&](State& s) {
                s.size = param ? std::optional<double>(static_cast<double>(*param) / 2.0) : std::nullopt;
            });
        else if (word == "plain")
            change([&](State& s) {
                s.size.reset();
                s.bold = s.italic = s.underline = s.strike = false;
            });
        else if (word == "uc") {
            if (param) top_mut().skipCount = *param < 0 ? 0 : static_cast<uint64_t>(*param);
        } else if (word == "u") {
            if (!param) return;
            const int64_t n = *param < 0 ? *param + 65536 : *param;
            if (n >= 0 && n <= 0x10FFFF && !(n >= 0xD800 && n <= 0xDFFF)) add(unmarked(static_cast<char32_t>(n)));
            skipLeft_ = top().skipCount;
        } else if (word == "par" || word == "sect") paragraph();
        else if (word == "tab") add(U'\t');
        else if (word == "line") add(0x2028);
        else if (word == "page") add(0xE004);
        else if (word == "column") add(0xE002);
        else if (word == "emdash") add(0x2014);
        else if (word == "endash") add(0x2013);
        else if (word == "bullet") add(0x2022);
        else if (word == "lquote") add(0x2018);
        else if (word == "rquote") add(0x2019);
        else if (word == "ldblquote") add(0x201C);
        else if (word == "rdblquote") add(0x201D);
    }
};

}  // namespace

std::expected<Imported, ImportError> import(std::string_view bytes) {
    const std::string text = utf8::repair_subparts(bytes);
    std::size_t k = 0;
    while (k < text.size()) {
        std::size_t next = k;
        if (!utf8::is_white_space(utf8::next_or_replacement(text, next))) break;
        k = next;
    }
    if (!std::string_view(text).substr(k).starts_with("{\\rtf"))
        return std::unexpected(ImportError::read("not an RTF file"));
    return Reader(text).run();
}

}  // namespace brivane::textimport::rtf
