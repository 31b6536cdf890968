#pragma once
// Drawing the toolkit's frames with OpenGL 3 (ImGui's own backend from the installed library)
// and reading a frame back for screenshots. All calls need the window's GL context current.

#include <cstdint>

#include "ui/kit/platform.h"

struct ImDrawData;

namespace brivane::ui::kit::gl {

// Sets up the renderer for the current context; false when it cannot draw.
bool init();
void shutdown();
// Before the toolkit's frame: makes the renderer's objects on first use.
void new_frame();
// Clears the framebuffer to CLEAR_COLOUR and draws the frame's lists.
void draw(ImDrawData* data, int framebuffer_width, int framebuffer_height);
// The back buffer as it is now, before the swap: RGBA rows top to bottom.
Capture capture(std::uint64_t request, int framebuffer_width, int framebuffer_height);

}  // namespace brivane::ui::kit::gl
