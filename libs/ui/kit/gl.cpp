#include "ui/kit/gl.h"

#include <GL/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cstring>

namespace brivane::ui::kit::gl {

bool init() { return ImGui_ImplOpenGL3_Init("#version 330 core"); }

void shutdown() { ImGui_ImplOpenGL3_Shutdown(); }

void new_frame() { ImGui_ImplOpenGL3_NewFrame(); }

void draw(ImDrawData* data, int framebuffer_width, int framebuffer_height) {
    glViewport(0, 0, framebuffer_width, framebuffer_height);
    const auto channel = [](std::uint8_t c) { return c / 255.0f; };
    glClearColor(channel(CLEAR_COLOUR[0]), channel(CLEAR_COLOUR[1]), channel(CLEAR_COLOUR[2]),
                 channel(CLEAR_COLOUR[3]));
    glClear(GL_COLOR_BUFFER_BIT);
    if (data) ImGui_ImplOpenGL3_RenderDrawData(data);
}

Capture capture(std::uint64_t request, int framebuffer_width, int framebuffer_height) {
    Capture out;
    out.request = request;
    if (framebuffer_width <= 0 || framebuffer_height <= 0) return out;
    out.width = static_cast<std::uint32_t>(framebuffer_width);
    out.height = static_cast<std::uint32_t>(framebuffer_height);
    const std::size_t row = std::size_t{out.width} * 4;
    out.rgba.resize(row * out.height);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, framebuffer_width, framebuffer_height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    // OpenGL's rows run bottom to top.
    for (std::uint32_t y = 0; y < out.height / 2; ++y)
        std::swap_ranges(out.rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
                         out.rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                         out.rgba.begin() + static_cast<std::ptrdiff_t>((out.height - 1 - y) * row));
    return out;
}

}  // namespace brivane::ui::kit::gl
