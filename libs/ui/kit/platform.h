#pragma once
// What the interface stands on: the window (or its headless stand-in) as the frame loop sees it,
// and the process's one Dear ImGui context, set up once with our settings.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/input.h"

struct ImDrawData;

namespace brivane::ui::kit {

// The window's title and sizes in points.
inline constexpr const char* WINDOW_TITLE = "Quendrel";
inline constexpr std::array<double, 2> WINDOW_SIZE{1440, 900};
inline constexpr std::array<double, 2> WINDOW_MIN_SIZE{900, 560};

// What every frame is cleared to before the interface draws: opaque, RGBA.
inline constexpr std::array<std::uint8_t, 4> CLEAR_COLOUR{12, 12, 12, 255};

// A window capture delivered with a frame's input: the request's number and the pixels (RGBA,
// premultiplied alpha, rows top to bottom).
struct Capture {
    std::uint64_t request = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// The window's size now: its framebuffer in pixels, its size in the window system's screen
// coordinates (pointer positions come in these), and the content scale the system asks for.
struct Surface {
    int framebuffer_width = 0;
    int framebuffer_height = 0;
    int window_width = 0;
    int window_height = 0;
    float content_scale = 1;
};

// Pixels per point: the content scale times the interface zoom (never zero or negative).
float pixels_per_point(const Surface& surface, float zoom);
// The content area in points: the framebuffer over the pixels per point.
std::array<double, 2> size_in_points(const Surface& surface, float ppp);
// Screen coordinates per point, for pointer positions and window sizes.
double screen_per_point(const Surface& surface, float ppp);

// The window, or its stand-in without one, as the frame loop drives it.
class Platform {
public:
    virtual ~Platform() = default;
    // Waits for input or a wake-up, at most `timeout` seconds; none waits without limit and 0
    // only looks.
    virtual void wait(std::optional<double> timeout) = 0;
    // Moves the input gathered since the last call to the end of `events` (positions in points
    // at `ppp` pixels a point) and the paths of files dropped on the window to `dropped`; `held`
    // becomes the modifiers held now.
    virtual void take_input(std::vector<input::Event>& events, std::vector<std::string>& dropped,
                            input::Modifiers& held, float ppp) = 0;
    virtual Surface surface() const = 0;
    virtual bool close_requested() const = 0;
    // Asks for a content area of this many points.
    virtual void resize(double width, double height, float ppp) = 0;
    // Before the toolkit's frame: the renderer's own preparation.
    virtual void new_frame() = 0;
    // Draws the frame, reads the back buffer once for each capture asked for (appended to
    // `captures`), then presents it.
    virtual void present(ImDrawData* data, std::span<const std::uint64_t> capture_requests,
                         std::vector<Capture>& captures) = 0;
};

// The Dear ImGui context of the interface: checked against the installed library, no settings
// file, our key indices. One at a time per process.
class Context {
public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    // Builds the font atlas in memory, for frames that no renderer draws.
    void build_fonts_on_cpu();
    // The same for a program that never shows a frame: the glyphs are placed and measured as
    // for drawing, so that text lays out alike, but none is drawn.
    void build_fonts_without_pixels();
};

}  // namespace brivane::ui::kit
