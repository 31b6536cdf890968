#include "x11_keys.h"

#include <array>

#include <X11/Xlibint.h>

// GLFW's X display, as glfw3native.h declares it (that header also wants XRandR's headers).
extern "C" Display* glfwGetX11Display(void);

namespace quendrel {

namespace {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);
WireToEvent g_previous = nullptr;
std::array<std::uint32_t, 256> g_last_press{};

// Xlib's converter of a key press off the wire, then the time rule.
Bool key_press_from_wire(Display* display, XEvent* event, xEvent* wire) {
    const Bool converted = g_previous(display, event, wire);
    if (converted && event->type == KeyPress) {
        std::uint32_t& last = g_last_press[event->xkey.keycode & 0xFF];
        event->xkey.time = distinct_press_time(static_cast<std::uint32_t>(event->xkey.time), last);
    }
    return converted;
}

}  // namespace

std::uint32_t distinct_press_time(std::uint32_t time, std::uint32_t& last) {
    if (last != 0 && static_cast<std::int32_t>(time - last) <= 0) time = last + 1;
    if (time == 0) time = 1;  // GLFW takes 0 for "no press yet"
    last = time;
    return time;
}

void keep_every_key_press() {
    Display* display = glfwGetX11Display();
    if (!display || g_previous) return;
    g_previous = XESetWireToEvent(display, KeyPress, key_press_from_wire);
}

}  // namespace quendrel
