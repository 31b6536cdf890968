#include "ui/kit/platform.h"

#include <imgui.h>

#include <cmath>

#include "ui/kit/input.h"
#include "ui/kit/text.h"
#include "ui/kit/text_atlas.h"

namespace brivane::ui::kit {

float pixels_per_point(const Surface& surface, float zoom) {
    const float ppp = surface.content_scale * zoom;
    return std::isfinite(ppp) && ppp > 0 ? ppp : 1.0f;
}

std::array<double, 2> size_in_points(const Surface& surface, float ppp) {
    return {surface.framebuffer_width / static_cast<double>(ppp), surface.framebuffer_height / static_cast<double>(ppp)};
}

double screen_per_point(const Surface& surface, float ppp) {
    // Where the system scales the framebuffer (a Retina screen), screen coordinates are larger
    // than pixels; elsewhere they are pixels.
    const double fb_per_screen = surface.window_width > 0 && surface.framebuffer_width > 0
                                     ? surface.framebuffer_width / static_cast<double>(surface.window_width)
                                     : 1.0;
    return ppp / fb_per_screen;
}

Context::Context() {
    IMGUI_CHECKVERSION();
    use_c_heap();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing of the toolkit's own is written to disk
    io.LogFilename = nullptr;
    io.BackendPlatformName = "brivane";
    map_imgui_keys(io);
}

Context::~Context() {
    text_context().atlas().forget_context();
    ImGui::DestroyContext();
}

void Context::build_fonts_on_cpu() {
    // No renderer draws this context's lists, so a long one may pass 65,536 vertices with vertex
    // offsets, as it may under the OpenGL renderer (which says so itself when it starts).
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    // Built as coverage only: no texture is made from it, and a renderer that comes later asks for
    // the colour pixels itself (four times the memory).
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
}

void Context::build_fonts_without_pixels() {
    ImGui::GetIO().Fonts->FontBuilderIO = builder_without_pixels();
    build_fonts_on_cpu();
}

}  // namespace brivane::ui::kit
