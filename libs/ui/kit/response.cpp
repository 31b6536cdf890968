/*
 * Turns each frame's raw ImGui input into item events such as clicks, drags, lost focus and
 * tooltips. After a widget is submitted, response() samples it, fetches the ItemState remembered
 * under its id and pane, and hands both to next_response(), which holds the rules and touches no
 * ImGui state. Because the sample is read from ImGui's last item, response() has to run before
 * another item is submitted. Tooltips keep their hover start in the same memory under a separate
 * key. The drag functions pass a DragPayload through ImGui under one shared type name, and the
 * cursor functions draw images and hold the shape requested for the frame.
 */
#include "ui/kit/response.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "ui/kit/input.h"
#include "ui/kit/log.h"
#include "ui/kit/text_field.h"

namespace brivane::ui::kit {

namespace {

float response_distance(Vec2 a, Vec2 b) { return std::hypot(b.x - a.x, b.y - a.y); }

}  // namespace

// The steps run in the order press, drag, release, click, so a press and a release that arrive in
// the same frame still make a click. If the pointer has also moved past the threshold by then,
// drag_started, dragged and drag_stopped are all set in that one response.
Response next_response(ItemState& s, const PointerSample& in, const ResponseRules& rules) {
    Response r;
    r.hovered = in.hovered;
    r.modifiers = in.modifiers;
    // Presses count only when they begin on the item.
    if (in.pressed[0] && in.hovered) {
        s.primary_held = true;
        s.dragging = false;
        s.press_at = in.pointer;
    }
    if (in.pressed[1] && in.hovered) {
        s.secondary_held = true;
        s.secondary_at = in.pointer;
    }
    if (s.primary_held) {
        // The comparison is strict: with a threshold of 6, a press at (10, 10) and a pointer at
        // (16, 10) is still a click, while (17, 10) starts a drag. Once started, a drag lasts
        // until the release, even if the pointer returns to the press point.
        if (!s.dragging && response_distance(s.press_at, in.pointer) > rules.drag_threshold) {
            s.dragging = r.drag_started = true;
            // Starting from the press point makes the first delta include the distance covered
            // before the threshold was passed, (7, 0) in the case above, so the deltas of a drag
            // add up to the full movement.
            s.last_pointer = s.press_at;
        }
        if (s.dragging) {
            r.dragged = true;
            r.drag_delta = {in.pointer.x - s.last_pointer.x, in.pointer.y - s.last_pointer.y};
            s.last_pointer = in.pointer;
        }
        // The release counts wherever the pointer is, otherwise letting go outside the item would
        // leave it held. Only a click needs the pointer to be back over the item.
        if (in.released[0]) {
            if (s.dragging) r.drag_stopped = true;
            else if (in.hovered) r.clicked = true;
            s.primary_held = s.dragging = false;
        }
    }
    // The secondary button has no drag state. Only the distance at the release is compared, so a
    // pointer that wanders off and comes back still clicks.
    if (s.secondary_held && in.released[1]) {
        r.secondary_clicked = in.hovered && response_distance(s.secondary_at, in.pointer) <= rules.drag_threshold;
        s.secondary_held = false;
    }
    if (r.clicked) {
        // Before the first click last_click_time is minus infinity, which makes the elapsed time
        // infinite and the test false. Clicks at 1.00, 1.20 and 1.35 s in one place give single,
        // double, single: the second resets the time, and the third starts a new pair.
        r.double_clicked = in.time - s.last_click_time <= rules.double_click_time &&
                           response_distance(s.last_click_at, in.pointer) <= rules.double_click_distance;
        // The second click of a double click does not start another pair.
        s.last_click_time = r.double_clicked ? -std::numeric_limits<double>::infinity() : in.time;
        s.last_click_at = in.pointer;
    }
    // Keys are handled after the double click test, so an activation by Enter or Space is never a
    // double click and does not count as the first of a pair. When the pointer has clicked in the
    // same frame, key_activated stays false.
    if (in.focused && (in.enter || in.space) && !r.clicked) r.clicked = r.key_activated = true;
    // Compares with the previous frame's focus, so it must come before was_focused is overwritten;
    // it is true for one frame only.
    r.lost_focus = s.was_focused && !in.focused;
    s.was_focused = in.focused;
    return r;
}

PointerSample sample_pointer() {
    const ImGuiIO& io = ImGui::GetIO();
    PointerSample s;
    s.time = ImGui::GetTime();
    s.pointer = {io.MousePos.x, io.MousePos.y};
    for (int b = 0; b < 3; ++b) {
        s.pressed[static_cast<std::size_t>(b)] = io.MouseClicked[b];
        s.released[static_cast<std::size_t>(b)] = io.MouseReleased[b];
    }
    // Both flags follow ImGui's single control key state, so shortcuts that test either one behave
    // alike.
    s.modifiers.ctrl = s.modifiers.command = io.KeyCtrl;
    s.modifiers.shift = io.KeyShift;
    s.modifiers.alt = io.KeyAlt;
    return s;
}

PointerSample sample_last_item() {
    PointerSample s = sample_pointer();
    // The flag keeps the hover while another item is active. ImGui can also report an item reached
    // by keyboard navigation as hovered, so the rectangle test requires the pointer itself to be
    // there.
    s.hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                ImGui::IsMouseHoveringRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    // A focused button leaves Enter and Space to the text field that has the keyboard, and to
    // the canvas when this frame's keys are the canvas's (text typed after a click on a panel
    // button goes to the text, not to the button again).
    s.focused = ImGui::IsItemFocused() && !text_focus().any() && key_route() != KeyRoute::Canvas;
    // Key repeat is off, so holding Enter or Space down activates the item once.
    s.enter = ImGui::IsKeyPressed(imgui_key_index(input::Key::Enter), false);
    s.space = ImGui::IsKeyPressed(imgui_key_index(input::Key::Space), false);
    return s;
}

Response response(std::uint8_t pane) {
    const ImGuiID id = ImGui::GetItemID();
    // The state is keyed by id and pane, so the same widget drawn in two panes keeps two separate
    // press and focus histories.
    ItemState& state = memory().get_or(pane_key(id, pane), ItemState{});
    ResponseRules rules;
    // ImGui's own threshold replaces the default in ResponseRules, so our drags and ImGui's drag
    // sources begin at the same distance.
    rules.drag_threshold = ImGui::GetIO().MouseDragThreshold;
    Response r = next_response(state, sample_last_item(), rules);
    r.id = id;
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    r.rect = {a.x, a.y, b.x, b.y};
    return r;
}

// Must be called on unhovered frames too, because that is when the remembered start is removed. A
// hover first seen at 10.0 s with a delay of 0.5 stores 10.0 and is due from 10.5; leaving in
// between starts the wait afresh. With a delay of 0 it is due on the first hovered frame.
bool tooltip_due(IdMemory& memory, MemoryKey key, bool hovered, double now, double delay) {
    if (!hovered) {
        memory.remove(key);
        return false;
    }
    const double since = memory.get_or(key, now);
    return now - since >= delay;
}

namespace {

double& delay_setting() {
    static double delay = TOOLTIP_DELAY;
    return delay;
}

}  // namespace

double tooltip_delay() { return delay_setting(); }
void set_tooltip_delay(double seconds) {
    // Negative waits become 0, and NaN or an infinity restores the default.
    delay_setting() = std::isfinite(seconds) ? std::max(seconds, 0.0) : TOOLTIP_DELAY;
}

bool tooltip_shows(const Response& r, bool has_text, std::uint64_t salt, std::uint8_t pane) {
    // An item hovered without a text has none; one not hovered may (its text is made on hover).
    if (has_text || !r.hovered) log_tooltip(r.id, r.rect);
    // The hover start lives beside the item's state, under a key of its own.
    const MemoryKey key{pane_key(r.id, pane).value ^ (salt << 40)};
    // tooltip_due stands before has_text so that it runs either way and the hover start is kept up
    // to date for an item without a text. The salt must be non-zero in its low 24 bits: a salt of
    // 0 would leave the key equal to the one that holds the item's ItemState.
    return tooltip_due(memory(), key, r.hovered, ImGui::GetTime()) && has_text;
}

bool item_tooltip_shows() {
    log_tooltip();
    return ImGui::IsItemHovered();
}

void tooltip(const Response& r, std::string_view text, std::uint8_t pane) {
    if (!tooltip_shows(r, !text.empty(), 1, pane)) return;
    ImGui::BeginTooltip();
    // The end pointer is passed because a string_view need not end in a null character.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    log_item("tooltip", text, text);
    ImGui::EndTooltip();
}

namespace {

constexpr const char* PAYLOAD_TYPE = "brivane";

}  // namespace

bool drag_source(const DragPayload& payload) {
    if (!ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoPreviewTooltip)) return false;
    // ImGui copies these bytes into its own buffer, so the payload may be a temporary. DragPayload
    // has to stay plain data without pointers it owns, since the readers restore it with memcpy.
    ImGui::SetDragDropPayload(PAYLOAD_TYPE, &payload, sizeof payload);
    ImGui::EndDragDropSource();
    return true;
}

std::optional<DragPayload> payload_in_flight() {
    const ImGuiPayload* p = ImGui::GetDragDropPayload();
    if (!p || !p->IsDataType(PAYLOAD_TYPE) || p->DataSize != static_cast<int>(sizeof(DragPayload))) return std::nullopt;
    DragPayload d;
    std::memcpy(&d, p->Data, sizeof d);
    return d;
}

// All our drags share one payload type, so the kind is read before accepting; otherwise an item
// would be highlighted for drags it does not take. ImGui returns the accepted payload only on the
// frame the button is released, so until then the result is empty. Each path after a successful
// Begin reaches EndDragDropTarget.
std::optional<DragPayload> drop_target(std::uint32_t kind, bool own_mark) {
    if (!ImGui::BeginDragDropTarget()) return std::nullopt;
    std::optional<DragPayload> out;
    if (const ImGuiPayload* p = ImGui::GetDragDropPayload(); p && p->IsDataType(PAYLOAD_TYPE) &&
                                                             p->DataSize == static_cast<int>(sizeof(DragPayload))) {
        DragPayload d;
        std::memcpy(&d, p->Data, sizeof d);
        if (d.kind == kind) {
            const ImGuiDragDropFlags flags = own_mark ? ImGuiDragDropFlags_AcceptNoDrawDefaultRect : 0;
            if (const ImGuiPayload* accepted = ImGui::AcceptDragDropPayload(PAYLOAD_TYPE, flags)) {
                std::memcpy(&d, accepted->Data, sizeof d);
                out = d;
            }
        }
    }
    ImGui::EndDragDropTarget();
    return out;
}

// ---- cursors

std::string_view cursor_name(Cursor c) {
    // Indexed by the value of Cursor, so the names must stay in the order of the enum.
    static constexpr std::string_view NAMES[CURSOR_COUNT] = {
        "default", "text",  "crosshair", "hand",     "resize-horizontal", "resize-vertical", "move", "resize-nwse",
        "resize-nesw", "alias", "grab",  "grabbing", "zoom-in",           "zoom-out",        "copy", "not-allowed",
    };
    const auto i = static_cast<std::size_t>(c);
    return i < CURSOR_COUNT ? NAMES[i] : NAMES[0];
}

Cursor tool_cursor(std::uint8_t number) {
    static constexpr Cursor TABLE[19] = {
        Cursor::Default,      Cursor::Default,   Cursor::Move,       Cursor::Crosshair,      Cursor::ResizeHorizontal,
        Cursor::ResizeVertical, Cursor::ResizeNwSe, Cursor::ResizeNeSw, Cursor::Alias,       Cursor::Crosshair,
        Cursor::Text,         Cursor::Grab,      Cursor::Grabbing,   Cursor::ZoomIn,         Cursor::ZoomOut,
        Cursor::Crosshair,    Cursor::Copy,      Cursor::Copy,       Cursor::NotAllowed,
    };
    return number < 19 ? TABLE[number] : Cursor::Default;
}

namespace {

// A 24-point cursor drawn on the CPU: black shapes with a white outline.
struct Canvas {
    static constexpr int SIDE = 24;
    std::vector<std::uint8_t> rgba = std::vector<std::uint8_t>(SIDE * SIDE * 4, 0);
    std::vector<bool> ink = std::vector<bool>(SIDE * SIDE, false);
    // Clips to the square, which lets the shapes below run past its edge.
    void dot(int x, int y) {
        if (x >= 0 && y >= 0 && x < SIDE && y < SIDE) ink[static_cast<std::size_t>(y * SIDE + x)] = true;
    }
    void line(int x0, int y0, int x1, int y1) {
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= steps; ++i) {
            // A line of zero length has no steps; t is then 0 and one dot is drawn instead of
            // dividing by zero.
            const double t = steps ? static_cast<double>(i) / steps : 0;
            dot(static_cast<int>(std::lround(x0 + (x1 - x0) * t)), static_cast<int>(std::lround(y0 + (y1 - y0) * t)));
        }
    }
    void disc(int cx, int cy, int r) {
        for (int y = -r; y <= r; ++y)
            for (int x = -r; x <= r; ++x)
                if (x * x + y * y <= r * r) dot(cx + x, cy + y);
    }
    void ring(int cx, int cy, int r) {
        for (int y = -r; y <= r; ++y)
            for (int x = -r; x <= r; ++x) {
                const int d = x * x + y * y;
                // Keeps a band two pixels wide: for r = 7 the squared distance lies above 25 and
                // up to 49, which along an axis is 6 and 7.
                if (d <= r * r && d > (r - 2) * (r - 2)) dot(cx + x, cy + y);
            }
    }
    // Ink black, its neighbours white.
    std::vector<std::uint8_t> finish() {
        // The outline is tested against ink and not against rgba, so white pixels do not grow
        // outlines of their own. Diagonal neighbours count, and pixels away from the ink stay
        // transparent.
        for (int y = 0; y < SIDE; ++y)
            for (int x = 0; x < SIDE; ++x) {
                std::uint8_t* px = &rgba[static_cast<std::size_t>((y * SIDE + x) * 4)];
                if (ink[static_cast<std::size_t>(y * SIDE + x)]) {
                    px[0] = px[1] = px[2] = 0;
                    px[3] = 255;
                    continue;
                }
                bool near = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        near = near || (nx >= 0 && ny >= 0 && nx < SIDE && ny < SIDE &&
                                        ink[static_cast<std::size_t>(ny * SIDE + nx)]);
                    }
                if (near) px[0] = px[1] = px[2] = px[3] = 255;
            }
        return rgba;
    }
};

}  // namespace

CursorImage cursor_image(Cursor c) {
    Canvas k;
    constexpr int S = Canvas::SIDE, M = S / 2;
    // The hot spot is the centre, (12, 12), unless a shape moves it: arrow() puts it on the tip
    // and the zoom shapes on the middle of the lens.
    int hx = M, hy = M;
    const auto arrow = [&] {  // a small pointer at the top left
        for (int i = 0; i < 9; ++i) k.line(1, 1 + i, 1 + i / 2 + 1, 1 + i);
        k.line(1, 1, 1, 11);
        k.line(1, 1, 8, 8);
        hx = hy = 1;
    };
    switch (c) {
    case Cursor::Default:
    case Cursor::Text:
    case Cursor::Crosshair:
    case Cursor::Hand:
    case Cursor::ResizeHorizontal:
    case Cursor::ResizeVertical: return {};
    case Cursor::Move:
        k.line(M, 3, M, S - 4);
        k.line(3, M, S - 4, M);
        // Four arrowheads that widen away from their tips: 1, 3 and 5 pixels for i = 0, 1 and 2.
        for (int i = 0; i < 3; ++i) {
            k.line(M - i, 3 + i, M + i, 3 + i);
            k.line(M - i, S - 4 - i, M + i, S - 4 - i);
            k.line(3 + i, M - i, 3 + i, M + i);
            k.line(S - 4 - i, M - i, S - 4 - i, M + i);
        }
        break;
    case Cursor::ResizeNwSe:
        k.line(4, 4, S - 5, S - 5);
        k.line(4, 4, 9, 4), k.line(4, 4, 4, 9), k.line(S - 5, S - 5, S - 10, S - 5), k.line(S - 5, S - 5, S - 5, S - 10);
        break;
    case Cursor::ResizeNeSw:
        k.line(S - 5, 4, 4, S - 5);
        k.line(S - 5, 4, S - 10, 4), k.line(S - 5, 4, S - 5, 9), k.line(4, S - 5, 9, S - 5), k.line(4, S - 5, 4, S - 10);
        break;
    case Cursor::Alias:
        arrow();
        k.line(13, 18, 20, 11), k.line(20, 11, 16, 11), k.line(20, 11, 20, 15);
        break;
    case Cursor::Grab:
    case Cursor::Grabbing:
        k.disc(M, M + 3, 6);
        // Four fingers at x = 7, 10, 13 and 16 reach down to y = 12. They start at y = 4 for the
        // open hand and at y = 9 for the closed one.
        for (int f = 0; f < 4; ++f) k.line(M - 5 + f * 3, M - (c == Cursor::Grab ? 8 : 3), M - 5 + f * 3, M);
        break;
    case Cursor::ZoomIn:
    case Cursor::ZoomOut:
        k.ring(10, 10, 7);
        k.line(15, 15, S - 3, S - 3), k.line(16, 15, S - 2, S - 3);
        k.line(7, 10, 13, 10);
        if (c == Cursor::ZoomIn) k.line(10, 7, 10, 13);
        hx = hy = 10;
        break;
    case Cursor::Copy:
        arrow();
        k.line(14, 17, 20, 17), k.line(17, 14, 17, 20);
        break;
    case Cursor::NotAllowed:
        k.ring(M, M, 9);
        k.line(M - 6, M - 6, M + 6, M + 6), k.line(M - 5, M - 6, M + 6, M + 5);
        break;
    }
    return {S, S, hx, hy, k.finish()};
}

namespace {

Cursor& frame_cursor() {
    static Cursor c = Cursor::Default;
    return c;
}

}  // namespace

// The last call in a frame wins.
void set_cursor(Cursor c) { frame_cursor() = c; }
Cursor requested_cursor() { return frame_cursor(); }
void reset_cursor() { frame_cursor() = Cursor::Default; }

}  // namespace brivane::ui::kit
