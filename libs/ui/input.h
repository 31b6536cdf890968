#pragma once
// The interface's raw input events: what the window delivers each frame and what automation
// queues to be delivered like it. Key names follow the toolkit's spelling ("A", "F5",
// "ArrowLeft", "PageDown").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace brivane::ui::input {

enum class Key : std::uint8_t {
    ArrowDown,
    ArrowLeft,
    ArrowRight,
    ArrowUp,
    Escape,
    Tab,
    Backspace,
    Enter,
    Space,
    Insert,
    Delete,
    Home,
    End,
    PageUp,
    PageDown,
    Copy,
    Cut,
    Paste,
    Colon,
    Comma,
    Backslash,
    Slash,
    Pipe,
    Questionmark,
    OpenBracket,
    CloseBracket,
    Backtick,
    Minus,
    Period,
    Plus,
    Equals,
    Semicolon,
    Quote,
    Num0,
    Num1,
    Num2,
    Num3,
    Num4,
    Num5,
    Num6,
    Num7,
    Num8,
    Num9,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    F1,  // F1 to F35 follow in order
    F35 = F1 + 34,
};

// The toolkit's name of a key ("ArrowLeft", "A", "0", "F12").
std::string_view key_name(Key key);
// The key of a toolkit name: the names `key_name` gives, a letter in either case, "Num0" for
// "0" and the punctuation characters themselves (",", "-", "[" ...). Nothing for another name.
std::optional<Key> key_from_name(std::string_view name);
// A client's key name: a toolkit name, else the lower-case name among the aliases "up", "down",
// "left", "right", "esc", "escape", "tab", "backspace", "enter", "return", "space", "delete".
std::optional<Key> parse_key(std::string_view name);

struct Modifiers {
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool mac_cmd = false;
    bool command = false;  // the platform's command key
    bool operator==(const Modifiers&) const = default;
};

enum class Button : std::uint8_t { Primary, Secondary, Middle };

struct PointerMoved {
    float x = 0, y = 0;
    bool operator==(const PointerMoved&) const = default;
};
struct PointerButton {
    float x = 0, y = 0;
    Button button = Button::Primary;
    bool pressed = false;
    Modifiers modifiers;
    bool operator==(const PointerButton&) const = default;
};
struct KeyEvent {
    Key key = Key::A;
    bool pressed = false;  // never a repeat
    Modifiers modifiers;
    bool operator==(const KeyEvent&) const = default;
};
struct Text {
    std::string text;  // UTF-8
    bool operator==(const Text&) const = default;
};
// A wheel or touchpad scroll in points: positive `dy` scrolls up, positive `dx` left.
struct Scroll {
    float dx = 0, dy = 0;
    // The modifiers of a synthetic scroll; none: those held on the keyboard.
    std::optional<Modifiers> modifiers;
    bool operator==(const Scroll&) const = default;
};

using Event = std::variant<PointerMoved, PointerButton, KeyEvent, Text, Scroll>;

// The points one wheel notch scrolls.
inline constexpr float SCROLL_POINTS_PER_NOTCH = 50;

}  // namespace brivane::ui::input
