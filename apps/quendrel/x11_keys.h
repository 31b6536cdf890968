#pragma once
// Every key press of the window reaches the program, also presses that come in the same
// millisecond. GLFW's X11 layer drops a key press whose server time is not later than the last
// press of the same key (its guard against input methods that hand a press back twice), so
// presses sent without delay (xdotool, a keyboard macro) lost repeats of one key: three BackSpace
// deleted two. The presses the X server sends are real presses; each is given a time one past the
// last press of its key when it is not later already, before GLFW reads it.

#include <cstdint>

namespace quendrel {

// The time a press of a key is given: its server time, or one past the key's last press when
// that is not earlier (X times are 32-bit milliseconds that wrap). `last` is the key's last
// press time, 0 before its first, and becomes the time given.
std::uint32_t distinct_press_time(std::uint32_t time, std::uint32_t& last);

// Installs that rule on the X display of GLFW's windows; nothing when GLFW runs on another window
// system. Called once, after glfwInit.
void keep_every_key_press();

}  // namespace quendrel
