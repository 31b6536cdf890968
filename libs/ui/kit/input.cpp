/*
 * Turns GLFW's keys and buttons into the app's events and feeds events to ImGui at a pace at which
 * each change of a key or button is seen by some frame. `ImGuiFeed::apply` applies waiting events
 * in order until one would hide an earlier change, and keeps the rest for the next frame. The
 * applied events form the frame's list, which the key queries read and the take functions shorten,
 * so a taker must run before the readers it means to silence. That list, the key route and the
 * pointer position noted at an Escape are shared by the whole process.
 */
#include "ui/kit/input.h"

#include <imgui.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <array>
#include <utility>
#include <vector>

#include "json/utf8.h"

namespace brivane::ui::kit {

using input::Key;

namespace {

// Relies on the letters, the digits and the function keys each standing in an unbroken run in
// `Key`: a code two past `GLFW_KEY_A` gives the key two past `Key::A`.
Key offset(Key first, int i) { return static_cast<Key>(static_cast<int>(first) + i); }

// GLFW's keys by their position on a US keyboard, for keys whose layout gives no name.
std::optional<Key> key_by_code(int key) {
    if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) return offset(Key::A, key - GLFW_KEY_A);
    if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) return offset(Key::Num0, key - GLFW_KEY_0);
    // The keypad's digits become the same keys as the top row, so later code cannot tell them
    // apart.
    if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9) return offset(Key::Num0, key - GLFW_KEY_KP_0);
    if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F25) return offset(Key::F1, key - GLFW_KEY_F1);
    static constexpr std::pair<int, Key> NAMED[] = {
        {GLFW_KEY_UP, Key::ArrowUp},
        {GLFW_KEY_DOWN, Key::ArrowDown},
        {GLFW_KEY_LEFT, Key::ArrowLeft},
        {GLFW_KEY_RIGHT, Key::ArrowRight},
        {GLFW_KEY_ESCAPE, Key::Escape},
        {GLFW_KEY_TAB, Key::Tab},
        {GLFW_KEY_BACKSPACE, Key::Backspace},
        {GLFW_KEY_ENTER, Key::Enter},
        {GLFW_KEY_KP_ENTER, Key::Enter},
        {GLFW_KEY_SPACE, Key::Space},
        {GLFW_KEY_INSERT, Key::Insert},
        {GLFW_KEY_DELETE, Key::Delete},
        {GLFW_KEY_HOME, Key::Home},
        {GLFW_KEY_END, Key::End},
        {GLFW_KEY_PAGE_UP, Key::PageUp},
        {GLFW_KEY_PAGE_DOWN, Key::PageDown},
        {GLFW_KEY_APOSTROPHE, Key::Quote},
        {GLFW_KEY_COMMA, Key::Comma},
        {GLFW_KEY_MINUS, Key::Minus},
        {GLFW_KEY_PERIOD, Key::Period},
        {GLFW_KEY_SLASH, Key::Slash},
        {GLFW_KEY_SEMICOLON, Key::Semicolon},
        {GLFW_KEY_EQUAL, Key::Equals},
        {GLFW_KEY_LEFT_BRACKET, Key::OpenBracket},
        {GLFW_KEY_BACKSLASH, Key::Backslash},
        {GLFW_KEY_RIGHT_BRACKET, Key::CloseBracket},
        {GLFW_KEY_GRAVE_ACCENT, Key::Backtick},
        {GLFW_KEY_KP_DECIMAL, Key::Period},
        {GLFW_KEY_KP_DIVIDE, Key::Slash},
        {GLFW_KEY_KP_SUBTRACT, Key::Minus},
        {GLFW_KEY_KP_ADD, Key::Plus},
        {GLFW_KEY_KP_EQUAL, Key::Equals},
    };
    // A plain scan is enough for a short table. Several codes may share one key, as both Enters
    // do, but each code appears once.
    for (const auto& [code, k] : NAMED)
        if (code == key) return k;
    return std::nullopt;
}

}  // namespace

// Ctrl also sets the command key, so shortcuts written for either one work. GLFW's Super bit is
// left out.
input::Modifiers modifiers_from_glfw(int mods) {
    input::Modifiers m;
    m.shift = (mods & GLFW_MOD_SHIFT) != 0;
    m.ctrl = (mods & GLFW_MOD_CONTROL) != 0;
    m.alt = (mods & GLFW_MOD_ALT) != 0;
    m.command = m.ctrl;
    return m;
}

// The left and right keys share one bit. Zero means that the key is no modifier.
int glfw_modifier_bit(int key) {
    switch (key) {
    case GLFW_KEY_LEFT_SHIFT:
    case GLFW_KEY_RIGHT_SHIFT: return GLFW_MOD_SHIFT;
    case GLFW_KEY_LEFT_CONTROL:
    case GLFW_KEY_RIGHT_CONTROL: return GLFW_MOD_CONTROL;
    case GLFW_KEY_LEFT_ALT:
    case GLFW_KEY_RIGHT_ALT: return GLFW_MOD_ALT;
    case GLFW_KEY_LEFT_SUPER:
    case GLFW_KEY_RIGHT_SUPER: return GLFW_MOD_SUPER;
    default: return 0;
    }
}

std::optional<input::KeyEvent> key_from_glfw(int key, int action, int mods, std::string_view layout_name) {
    if (action != GLFW_PRESS && action != GLFW_REPEAT && action != GLFW_RELEASE) return std::nullopt;
    std::optional<Key> k;
    // A one-character ASCII name is what the layout types: "a" on the key a US keyboard calls Q.
    if (layout_name.size() == 1 && static_cast<unsigned char>(layout_name[0]) > 0x20 &&
        static_cast<unsigned char>(layout_name[0]) < 0x7F)
        k = input::key_from_name(layout_name);
    // Falls back to the key's position when the layout's name is of no use. On a French layout the
    // key named "é" has a two-byte name, so it becomes `Num2` by its place.
    if (!k) k = key_by_code(key);
    if (!k) return std::nullopt;
    // A repeat counts as pressed, so a held key yields a series of presses before its one release.
    return input::KeyEvent{*k, action != GLFW_RELEASE, modifiers_from_glfw(mods)};
}

std::optional<input::Button> button_from_glfw(int button) {
    switch (button) {
    case GLFW_MOUSE_BUTTON_LEFT: return input::Button::Primary;
    case GLFW_MOUSE_BUTTON_RIGHT: return input::Button::Secondary;
    case GLFW_MOUSE_BUTTON_MIDDLE: return input::Button::Middle;
    // Further buttons, such as back and forward, give no event.
    default: return std::nullopt;
    }
}

// ImGui looks its own keys up in `KeysDown` through this map, so it must use the same index as
// `apply` writes to. Both of ImGui's Enter keys point at the one `Key::Enter`.
void map_imgui_keys(ImGuiIO& io) {
    static constexpr std::pair<int, Key> MAP[] = {
        {ImGuiKey_Tab, Key::Tab},          {ImGuiKey_LeftArrow, Key::ArrowLeft}, {ImGuiKey_RightArrow, Key::ArrowRight},
        {ImGuiKey_UpArrow, Key::ArrowUp},  {ImGuiKey_DownArrow, Key::ArrowDown}, {ImGuiKey_PageUp, Key::PageUp},
        {ImGuiKey_PageDown, Key::PageDown}, {ImGuiKey_Home, Key::Home},          {ImGuiKey_End, Key::End},
        {ImGuiKey_Insert, Key::Insert},    {ImGuiKey_Delete, Key::Delete},       {ImGuiKey_Backspace, Key::Backspace},
        {ImGuiKey_Space, Key::Space},      {ImGuiKey_Enter, Key::Enter},         {ImGuiKey_Escape, Key::Escape},
        {ImGuiKey_KeyPadEnter, Key::Enter}, {ImGuiKey_A, Key::A},                {ImGuiKey_C, Key::C},
        {ImGuiKey_V, Key::V},              {ImGuiKey_X, Key::X},                 {ImGuiKey_Y, Key::Y},
        {ImGuiKey_Z, Key::Z},
    };
    for (const auto& [imgui_key, key] : MAP) io.KeyMap[imgui_key] = imgui_key_index(key);
}

namespace {

// ImGui's numbering of mouse buttons. `button_changed` in `apply` has room for just these three.
int button_index(input::Button b) {
    switch (b) {
    case input::Button::Primary: return 0;
    case input::Button::Secondary: return 1;
    case input::Button::Middle: return 2;
    }
    return 0;
}

// ImGui 1.86 knows Ctrl, Shift, Alt and Super; our command key is Ctrl here.
void set_modifiers(ImGuiIO& io, const input::Modifiers& m) {
    // Either flag is enough, so events that set only the command key still work as Ctrl in the
    // toolkit.
    io.KeyCtrl = m.ctrl || m.command;
    io.KeyShift = m.shift;
    io.KeyAlt = m.alt;
    io.KeySuper = false;
}

// The one list behind `frame_events`, holding the events applied in this frame less those taken
// since.
std::vector<input::Event>& taken() {
    static std::vector<input::Event> events;
    return events;
}

}  // namespace

// Looks at events rather than at the key's state, so it catches repeats and turns false once the
// presses have been taken.
bool key_pressed(input::Key key) {
    for (const input::Event& e : frame_events())
        if (const auto* k = std::get_if<input::KeyEvent>(&e); k && k->pressed && k->key == key) return true;
    return false;
}

namespace {

std::optional<ImVec2>& escape_pointer() {
    static std::optional<ImVec2> at;
    return at;
}

}  // namespace

void note_escape_closed_popup() { escape_pointer() = ImGui::GetIO().MousePos; }

bool pointer_rests_since_escape() {
    std::optional<ImVec2>& at = escape_pointer();
    const ImGuiIO& io = ImGui::GetIO();
    // Forgetting is final: a pointer that leaves and comes back to the same spot does not count as
    // resting again until another Escape notes it.
    if (at && (at->x != io.MousePos.x || at->y != io.MousePos.y || io.MouseClicked[0])) at.reset();
    return at.has_value();
}

// Removes presses and repeats but leaves releases. ImGui's own key state is untouched, so the
// toolkit may still act on the key.
void take_key_presses(input::Key key) {
    std::erase_if(taken(), [&](const input::Event& e) {
        const auto* k = std::get_if<input::KeyEvent>(&e);
        return k && k->pressed && k->key == key;
    });
}

void take_pointer_presses() {
    ImGuiIO& io = ImGui::GetIO();
    std::erase_if(taken(), [&](const input::Event& e) {
        const auto* b = std::get_if<input::PointerButton>(&e);
        if (!b || !b->pressed) return false;
        // Lifts the button in ImGui's state too, so a call ahead of its new frame hides the press
        // from the toolkit. The later release finds the button already up and changes nothing.
        io.MouseDown[button_index(b->button)] = false;
        return true;
    });
}

// The view is good until the list next changes, through a new frame's events or one of the take
// functions.
std::span<const input::Event> frame_events() { return taken(); }

namespace {

// A frame of -1 means that no route has been decided yet.
struct RouteRecord {
    KeyRoute route = KeyRoute::Interface;
    const void* context = nullptr;  // the toolkit context and frame it was decided for
    int frame = -1;
};

RouteRecord& route_record() {
    static RouteRecord r;
    return r;
}

// The frame being prepared or laid out: the logic runs before the toolkit's new frame, so a
// route decided there serves the frame whose count is one more.
int frame_count() { return ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0; }

}  // namespace

void route_keys(KeyRoute route) { route_record() = {route, ImGui::GetCurrentContext(), frame_count()}; }

std::optional<KeyRoute> key_route() {
    const RouteRecord& r = route_record();
    // A route decided under another toolkit context does not count, even if the frame numbers
    // happen to match.
    if (r.context != ImGui::GetCurrentContext() || r.frame < 0) return std::nullopt;
    const int now = frame_count();
    // A route set by the logic at count 41 still holds at 42, the frame laid out from it; at 43 it
    // is stale and there is none.
    if (now != r.frame && now != r.frame + 1) return std::nullopt;
    return r.route;
}

// Sets the list directly, without touching ImGui's state or the events waiting in a feed.
void set_frame_events(std::span<const input::Event> events) { taken().assign(events.begin(), events.end()); }

// New events join behind those held back earlier, so order is kept across frames. `held` gives the
// modifiers until an applied event brings its own.
void ImGuiFeed::apply(ImGuiIO& io, std::span<const input::Event> events, const input::Modifiers& held) {
    waiting_.insert(waiting_.end(), events.begin(), events.end());
    // One flag for each place in ImGui's `KeysDown`. They start clear on each call, so a key or
    // button may change once a frame.
    std::array<bool, 512> key_changed{};
    std::array<bool, 3> button_changed{};
    bool any_button_changed = false;
    input::Modifiers mods = held;
    std::vector<input::Event>& applied = taken();
    applied.clear();
    while (!waiting_.empty()) {
        const input::Event& e = waiting_.front();
        if (const auto* key = std::get_if<input::KeyEvent>(&e)) {
            const int i = imgui_key_index(key->key);
            if (io.KeysDown[i] != key->pressed) {
                // A second change of the same key waits, or a quick tap would cancel itself out
                // unseen. From press A, release A, press B, this frame gets the first and the next
                // frame gets the other two.
                if (key_changed[i]) break;
                key_changed[i] = true;
                io.KeysDown[i] = key->pressed;
            }
            mods = key->modifiers;
        } else if (const auto* button = std::get_if<input::PointerButton>(&e)) {
            const int i = button_index(button->button);
            const bool moves = io.MousePos.x != button->x || io.MousePos.y != button->y;
            // Once a button has changed, the pointer must stay put, so that ImGui sees the click
            // where it happened. After a press at (10, 10), a move to (50, 10) waits a frame.
            if (any_button_changed && moves) break;
            if (io.MouseDown[i] != button->pressed) {
                // A double click at one spot thus spreads over four frames: press, release, press,
                // release.
                if (button_changed[i]) break;
                button_changed[i] = any_button_changed = true;
                io.MouseDown[i] = button->pressed;
            }
            // The pointer that moved or pressed since an Escape closed a popup no longer rests:
            // a submenu it comes back to opens again.
            if (moves || button->pressed) escape_pointer().reset();
            io.MousePos = ImVec2(button->x, button->y);
            mods = button->modifiers;
        } else if (const auto* move = std::get_if<input::PointerMoved>(&e)) {
            const bool moves = io.MousePos.x != move->x || io.MousePos.y != move->y;
            if (any_button_changed && moves) break;
            if (moves) escape_pointer().reset();
            io.MousePos = ImVec2(move->x, move->y);
        } else if (const auto* scroll = std::get_if<input::Scroll>(&e)) {
            // Scrolls add up within a frame and never wait, as no earlier one is lost by merging.
            io.MouseWheel += scroll->dy / input::SCROLL_POINTS_PER_NOTCH;
            io.MouseWheelH += scroll->dx / input::SCROLL_POINTS_PER_NOTCH;
            if (scroll->modifiers) mods = *scroll->modifiers;
        } else if (const auto* text = std::get_if<input::Text>(&e)) {
            // Characters beyond 16 bits would arrive as U+FFFD: the app has them from the event.
            std::size_t at = 0;
            while (at < text->text.size()) {
                const char32_t c = json::utf8::next_or_replacement(text->text, at);
                // Skips the null character and surrogates, which are not characters to type.
                if (c > 0 && c <= 0xFFFF && (c < 0xD800 || c > 0xDFFF)) io.AddInputCharacter(c);
            }
        }
        // Reached only by events that were applied; a `break` leaves its event at the front for
        // the next frame. The move comes last because `e` refers to that same element.
        applied.push_back(std::move(waiting_.front()));
        waiting_.pop_front();
    }
    // Set once, from the last applied event that carried modifiers; those of events still waiting
    // do not count yet.
    set_modifiers(io, mods);
}

}  // namespace brivane::ui::kit
