#pragma once
// The program in its window: a GLFW window "Quendrel" with an OpenGL 3.3 core context, whose
// input becomes the frame's events and whose frames ImGui's OpenGL 3 renderer draws.

#include "startup.h"

namespace quendrel {

// Opens the window, runs the creation step, the frames and the exit step. When the window
// cannot be made (no display, no OpenGL 3.3), the start-up failure is reported and the result
// is the failure status 1.
int run_windowed(LaunchArgs launch);

// Reports a window loop that could not start: the start-up error report, standard error, the
// start-up log. The process's exit status, 1.
int startup_failed(const std::string& error);

}  // namespace quendrel
