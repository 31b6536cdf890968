/*
 * Translates between `Key` values and their names in both directions. Punctuation and special keys
 * go through a table, while digits, letters and function keys are computed from their distance to
 * the first key of their run, which ties this code to the order of the enum. `parse_key` adds
 * forgiving aliases on top of the exact lookup in `key_from_name`.
 */
#include "ui/input.h"

#include <array>
#include <cctype>
#include <string>

namespace brivane::ui::input {

namespace {

struct Named {
    Key key;
    std::string_view name;  // as `key_name` gives it
    std::string_view word;  // the other accepted spelling, if any
};

// Holds a row for each key declared before `Num0`. A key added there without a row would get an
// empty name from `key_name`.
constexpr Named NAMED[] = {
    {Key::ArrowDown, "ArrowDown", ""},
    {Key::ArrowLeft, "ArrowLeft", ""},
    {Key::ArrowRight, "ArrowRight", ""},
    {Key::ArrowUp, "ArrowUp", ""},
    {Key::Escape, "Escape", ""},
    {Key::Tab, "Tab", ""},
    {Key::Backspace, "Backspace", ""},
    {Key::Enter, "Enter", ""},
    {Key::Space, "Space", ""},
    {Key::Insert, "Insert", ""},
    {Key::Delete, "Delete", ""},
    {Key::Home, "Home", ""},
    {Key::End, "End", ""},
    {Key::PageUp, "PageUp", ""},
    {Key::PageDown, "PageDown", ""},
    {Key::Copy, "Copy", ""},
    {Key::Cut, "Cut", ""},
    {Key::Paste, "Paste", ""},
    {Key::Colon, ":", "Colon"},
    {Key::Comma, ",", "Comma"},
    {Key::Backslash, "\\", "Backslash"},
    {Key::Slash, "/", "Slash"},
    {Key::Pipe, "|", "Pipe"},
    {Key::Questionmark, "?", "Questionmark"},
    {Key::OpenBracket, "[", "OpenBracket"},
    {Key::CloseBracket, "]", "CloseBracket"},
    {Key::Backtick, "`", "Backtick"},
    {Key::Minus, "-", "Minus"},
    {Key::Period, ".", "Period"},
    {Key::Plus, "+", "Plus"},
    {Key::Equals, "=", "Equals"},
    {Key::Semicolon, ";", "Semicolon"},
    {Key::Quote, "'", "Quote"},
};

constexpr std::string_view DIGITS[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
constexpr std::string_view LETTERS[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                        "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};

// Built once, on the first call, and kept for the program's life, because `key_name` returns views
// into these strings. Index 11 gives "12", then "F12".
const std::array<std::string, 35>& function_names() {
    static const auto names = [] {
        std::array<std::string, 35> out;
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::to_string(i + 1).insert(0, 1, 'F');
        return out;
    }();
    return names;
}

// No range check: the caller keeps `i` within the run that starts at `first`.
Key offset(Key first, std::size_t i) { return static_cast<Key>(static_cast<std::size_t>(first) + i); }

struct Alias {
    std::string_view name;
    Key key;
};

// Names must be lower case here, since `parse_key` lowers its input before comparing.
constexpr Alias ALIASES[] = {
    {"up", Key::ArrowUp},  {"down", Key::ArrowDown}, {"left", Key::ArrowLeft}, {"right", Key::ArrowRight},
    {"esc", Key::Escape},  {"escape", Key::Escape},  {"tab", Key::Tab},        {"backspace", Key::Backspace},
    {"enter", Key::Enter}, {"return", Key::Enter},   {"space", Key::Space},    {"delete", Key::Delete},
};

}  // namespace

// The runs are tested from the last to the first, as each test has only a lower bound: F12 is also
// above `A` and `Num0`. The key must not lie beyond `F35`, the end of the name array.
std::string_view key_name(Key key) {
    const auto k = static_cast<std::size_t>(key);
    if (key >= Key::F1) return function_names()[k - static_cast<std::size_t>(Key::F1)];
    if (key >= Key::A) return LETTERS[k - static_cast<std::size_t>(Key::A)];
    if (key >= Key::Num0) return DIGITS[k - static_cast<std::size_t>(Key::Num0)];
    for (const Named& n : NAMED)
        if (n.key == key) return n.name;
    return {};
}

// Case counts except for single letters: "a" and "A" both give `A`, but "escape" gives nothing.
// "Num7" is `Num0` plus 7.
std::optional<Key> key_from_name(std::string_view name) {
    for (const Named& n : NAMED)
        if (name == n.name || (!n.word.empty() && name == n.word)) return n.key;
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return offset(Key::Num0, name[0] - '0');
    if (name.size() == 4 && name.starts_with("Num") && name[3] >= '0' && name[3] <= '9')
        return offset(Key::Num0, name[3] - '0');
    // The cast keeps bytes above 127 from reaching the character functions as negative values,
    // which they don't accept.
    if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0])))
        return offset(Key::A, std::toupper(static_cast<unsigned char>(name[0])) - 'A');
    const auto& fn = function_names();
    for (std::size_t i = 0; i < fn.size(); ++i)
        if (name == fn[i]) return offset(Key::F1, i);
    return std::nullopt;
}

std::optional<Key> parse_key(std::string_view name) {
    // The exact name goes first; only when it fails is the case dropped, and then for the aliases
    // alone: "ESC" gives `Escape`, "PAGEUP" nothing.
    if (auto key = key_from_name(name)) return key;
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Alias& a : ALIASES)
        if (lower == a.name) return a.key;
    return std::nullopt;
}

}  // namespace brivane::ui::input
