#include "window.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "headless.h"
#include "json/utf8.h"
#include "services.h"
#include "x11_keys.h"
#include "ui/brand.h"
#include "ui/canvas/worker.h"
#include "ui/panels/pages/thumbs.h"
#include "ui/kit/memory.h"
#include "ui/kit/frame.h"
#include "ui/kit/gl.h"
#include "ui/kit/input.h"
#include "ui/kit/platform.h"
#include "ui/kit/response.h"
#include "ui/kit/text.h"

namespace quendrel {

namespace kit = brivane::ui::kit;
namespace input = brivane::ui::input;

namespace {

std::string g_glfw_error;

void on_glfw_error(int, const char* description) { g_glfw_error = description ? description : "unknown error"; }

// The window as the frame loop drives it. GLFW's callbacks collect the input between frames;
// positions are kept in screen coordinates and turned into points when the frame takes them.
class Window : public kit::Platform {
public:
    explicit Window(GLFWwindow* window)
        : window_(window), layout_only_(std::getenv("BRIVANE_UI_TEST") && std::getenv("BRIVANE_UI_TEST_LAYOUT_ONLY")) {
        glfwSetWindowUserPointer(window_, this);
        glfwSetKeyCallback(window_, on_key);
        glfwSetCharCallback(window_, on_char);
        glfwSetCursorPosCallback(window_, on_cursor);
        glfwSetMouseButtonCallback(window_, on_button);
        glfwSetScrollCallback(window_, on_scroll);
        glfwSetDropCallback(window_, on_drop);
        glfwSetWindowCloseCallback(window_, on_close);
        // The window's sizes as the window system last reported them: asking the X server for them
        // costs a round trip, and a frame needs them several times.
        glfwGetFramebufferSize(window_, &framebuffer_[0], &framebuffer_[1]);
        glfwGetWindowSize(window_, &size_[0], &size_[1]);
        glfwSetFramebufferSizeCallback(window_, [](GLFWwindow* w, int width, int height) {
            of(w).framebuffer_ = {width, height};
        });
        glfwSetWindowSizeCallback(window_, [](GLFWwindow* w, int width, int height) { of(w).size_ = {width, height}; });
        // The system lost the window's pixels (uncovered, restored): the next frame draws them.
        glfwSetWindowRefreshCallback(window_, [](GLFWwindow*) { kit::gl::forget_drawn(); });
    }
    // What the window's close button asks for; the window stays open until the app quits.
    std::function<void()> on_close_request;
    ~Window() override {
        glfwDestroyWindow(window_);
        for (GLFWcursor* cursor : cursors_)
            if (cursor) glfwDestroyCursor(cursor);
    }

    void wait(std::optional<double> timeout) override {
        if (!timeout) glfwWaitEvents();
        else if (*timeout <= 0) glfwPollEvents();
        else glfwWaitEventsTimeout(*timeout);
    }

    void take_input(std::vector<input::Event>& events, std::vector<std::string>& dropped, input::Modifiers& held,
                    float ppp) override {
        const double scale = 1.0 / kit::screen_per_point(surface(), ppp);
        const auto point = [&](double v) { return static_cast<float>(v * scale); };
        for (Raw& raw : raw_) {
            if (auto* move = std::get_if<input::PointerMoved>(&raw)) {
                move->x = point(move->x);
                move->y = point(move->y);
            } else if (auto* button = std::get_if<input::PointerButton>(&raw)) {
                button->x = point(button->x);
                button->y = point(button->y);
            }
            events.push_back(std::move(raw));
        }
        raw_.clear();
        dropped.insert(dropped.end(), dropped_.begin(), dropped_.end());
        dropped_.clear();
        held = kit::modifiers_from_glfw(mods_);
    }

    kit::Surface surface() const override {
        kit::Surface s;
        s.framebuffer_width = framebuffer_[0];
        s.framebuffer_height = framebuffer_[1];
        s.window_width = size_[0];
        s.window_height = size_[1];
        float y_scale = 1;
        glfwGetWindowContentScale(window_, &s.content_scale, &y_scale);
        return s;
    }

    bool close_requested() const override { return glfwWindowShouldClose(window_); }

    void resize(double width, double height, float ppp) override {
        const double per_point = kit::screen_per_point(surface(), ppp);
        const auto screen = [&](double points) {
            const double v = std::round(points * per_point);
            return std::isfinite(v) && v >= 1 && v <= 32768 ? static_cast<int>(v) : 0;
        };
        const int w = screen(width), h = screen(height);
        if (w && h) glfwSetWindowSize(window_, w, h);
    }

    void new_frame() override { kit::gl::new_frame(); }

    void present(ImDrawData* data, std::span<const std::uint64_t> capture_requests,
                 std::vector<kit::Capture>& captures) override {
        // Test runs that judge only the widget log lay their frames out without rasterising them
        // (software OpenGL spends most of a frame there); a frame a screenshot asks for is drawn.
        if (layout_only_ && capture_requests.empty()) {
            apply_cursor(kit::requested_cursor());
            return;
        }
        const int w = framebuffer_[0], h = framebuffer_[1];
        // A frame that draws what the screen shows already (a control request answered, a key
        // taken before the frame that shows it) is not drawn again: software OpenGL spends a
        // millisecond a frame on the interface alone. A screenshot's frame is always drawn.
        if (kit::gl::same_as_drawn(data, w, h) && capture_requests.empty()) {
            apply_cursor(kit::requested_cursor());
            return;
        }
        kit::gl::draw(data, w, h);
        for (std::uint64_t request : capture_requests) captures.push_back(kit::gl::capture(request, w, h));
        glfwSwapBuffers(window_);
        apply_cursor(kit::requested_cursor());
    }

private:
    using Raw = input::Event;

    // The pointer shape the frame asked for: GLFW's standard ones, the others made once from
    // the kit's drawn images.
    void apply_cursor(kit::Cursor shape) {
        if (shape == shown_cursor_) return;
        shown_cursor_ = shape;
        GLFWcursor*& cursor = cursors_[static_cast<std::size_t>(shape)];
        if (!cursor) {
            static constexpr int STANDARD[] = {GLFW_ARROW_CURSOR,     GLFW_IBEAM_CURSOR,   GLFW_CROSSHAIR_CURSOR,
                                               GLFW_HAND_CURSOR,      GLFW_HRESIZE_CURSOR, GLFW_VRESIZE_CURSOR};
            const auto i = static_cast<std::size_t>(shape);
            if (i < std::size(STANDARD)) {
                cursor = glfwCreateStandardCursor(STANDARD[i]);
            } else {
                kit::CursorImage image = kit::cursor_image(shape);
                if (!image.rgba.empty()) {
                    const GLFWimage glfw{image.width, image.height, image.rgba.data()};
                    cursor = glfwCreateCursor(&glfw, image.hot_x, image.hot_y);
                }
            }
        }
        glfwSetCursor(window_, cursor);  // none: the system's default arrow
    }

    std::array<GLFWcursor*, kit::CURSOR_COUNT> cursors_{};
    kit::Cursor shown_cursor_ = kit::Cursor::Default;

    static Window& of(GLFWwindow* w) { return *static_cast<Window*>(glfwGetWindowUserPointer(w)); }

    static void on_key(GLFWwindow* w, int key, int scancode, int action, int mods) {
        Window& self = of(w);
        // GLFW reports the modifiers as they were before a modifier key's own change.
        self.mods_ = mods;
        if (const int bit = kit::glfw_modifier_bit(key)) {
            if (action == GLFW_RELEASE) self.mods_ &= ~bit;
            else self.mods_ |= bit;
        }
        const char* name = glfwGetKeyName(key, scancode);
        if (auto e = kit::key_from_glfw(key, action, mods, name ? name : "")) self.raw_.push_back(*e);
    }

    static void on_char(GLFWwindow* w, unsigned int codepoint) {
        std::string text;
        brivane::json::utf8::append(text, static_cast<char32_t>(codepoint));
        of(w).raw_.push_back(input::Text{std::move(text)});
    }

    static void on_cursor(GLFWwindow* w, double x, double y) {
        of(w).raw_.push_back(input::PointerMoved{static_cast<float>(x), static_cast<float>(y)});
    }

    static void on_button(GLFWwindow* w, int button, int action, int mods) {
        Window& self = of(w);
        self.mods_ = mods;
        const auto b = kit::button_from_glfw(button);
        if (!b || (action != GLFW_PRESS && action != GLFW_RELEASE)) return;
        double x = 0, y = 0;
        glfwGetCursorPos(w, &x, &y);
        self.raw_.push_back(input::PointerButton{static_cast<float>(x), static_cast<float>(y), *b,
                                                 action == GLFW_PRESS, kit::modifiers_from_glfw(mods)});
    }

    static void on_scroll(GLFWwindow* w, double dx, double dy) {
        const float notch = input::SCROLL_POINTS_PER_NOTCH;
        of(w).raw_.push_back(input::Scroll{static_cast<float>(dx) * notch, static_cast<float>(dy) * notch, std::nullopt});
    }

    static void on_close(GLFWwindow* w) {
        Window& self = of(w);
        if (!self.on_close_request) return;
        glfwSetWindowShouldClose(w, GLFW_FALSE);
        self.on_close_request();
    }

    static void on_drop(GLFWwindow* w, int count, const char** paths) {
        Window& self = of(w);
        for (int i = 0; i < count; ++i)
            if (paths[i]) self.dropped_.push_back(brivane::json::utf8::repair(paths[i]));
    }

    GLFWwindow* window_;
    std::array<int, 2> framebuffer_{}, size_{};
    bool layout_only_;
    std::vector<Raw> raw_;
    std::vector<std::string> dropped_;
    int mods_ = 0;
};

// GLFW, the window and its GL context: the window loop's start. The error text when any of it
// cannot be had.
// The window's first size in points: the program's, made smaller where the primary monitor's
// work area (the screen less the desktop's panels) is smaller, so that no part of the window, the
// dock's right side and the search field among them, starts off the screen.
std::array<int, 2> first_window_size() {
    std::array<int, 2> size{static_cast<int>(kit::WINDOW_SIZE[0]), static_cast<int>(kit::WINDOW_SIZE[1])};
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (!monitor) return size;
    int x = 0, y = 0, width = 0, height = 0;
    glfwGetMonitorWorkarea(monitor, &x, &y, &width, &height);
    float x_scale = 1, y_scale = 1;
    glfwGetMonitorContentScale(monitor, &x_scale, &y_scale);
    if (width <= 0 || height <= 0 || !(x_scale > 0) || !(y_scale > 0)) return size;
    // The window is asked for in points: the monitor's scale turns them into pixels.
    size[0] = std::min(size[0], static_cast<int>(std::floor(width / x_scale)));
    size[1] = std::min(size[1], static_cast<int>(std::floor(height / y_scale)));
    return size;
}

std::expected<GLFWwindow*, std::string> open_window() {
    glfwSetErrorCallback(on_glfw_error);
    if (!glfwInit()) return std::unexpected("cannot open the window system: " + g_glfw_error);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);  // sizes in points, not pixels
    const std::array<int, 2> size = first_window_size();
    GLFWwindow* window = glfwCreateWindow(size[0], size[1], kit::WINDOW_TITLE, nullptr, nullptr);
    if (!window) {
        std::string error = "cannot create the window with OpenGL 3.3: " + g_glfw_error;
        glfwTerminate();
        return std::unexpected(std::move(error));
    }
    float scale = 1, y_scale = 1;
    glfwGetWindowContentScale(window, &scale, &y_scale);
    // A screen smaller than the least size keeps the window on it.
    glfwSetWindowSizeLimits(
        window, static_cast<int>(std::lround(std::min<double>(kit::WINDOW_MIN_SIZE[0], size[0]) * scale)),
        static_cast<int>(std::lround(std::min<double>(kit::WINDOW_MIN_SIZE[1], size[1]) * scale)), GLFW_DONT_CARE,
        GLFW_DONT_CARE);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    keep_every_key_press();
    return window;
}

}  // namespace

int startup_failed(const std::string& error) {
    auto report = write_startup_report(error);
    if (!report) std::fprintf(stderr, "Cannot write startup diagnostics: %s\n", report.error().c_str());
    const std::string text = report ? *report : error;
    std::fprintf(stderr, "%s\n", text.c_str());
    record(text);
    // The native alert needs the display whose absence is the usual failure here: the report
    // and standard error carry the message.
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    return 1;
}

int run_windowed(LaunchArgs launch) {
    auto waker = std::make_shared<Waker>();
    const std::atomic<bool>& quit = watch_quit_signals(waker);
    auto opened = open_window();
    if (!opened) return startup_failed(opened.error());
    auto window = std::make_unique<Window>(*opened);
    kit::Context context;
    if (!kit::gl::init()) {
        window.reset();
        glfwTerminate();
        return startup_failed("cannot set up the OpenGL 3 renderer");
    }
    waker->also_call([] { glfwPostEmptyEvent(); });
    // The pages of shaped interface glyphs live in the window's GL context.
    kit::GlTextureStore glyph_textures;
    kit::text_context().set_texture_store(&glyph_textures);

    // The clipboard is the window system's, through GLFW: the toolkit's copy and paste, and the
    // host's clipboard text. GLFW answers requests for a selection the window owns itself, where a
    // helper program run from this thread would wait for an answer this thread cannot give.
    ImGuiIO& io = ImGui::GetIO();
    io.ClipboardUserData = *opened;
    io.SetClipboardTextFn = [](void* w, const char* text) { glfwSetClipboardString(static_cast<GLFWwindow*>(w), text); };
    io.GetClipboardTextFn = [](void* w) { return glfwGetClipboardString(static_cast<GLFWwindow*>(w)); };
    brivane::ui::Services services = make_services(false);
    services.clipboard_text = [w = *opened]() -> std::optional<std::string> {
        const char* text = glfwGetClipboardString(w);
        if (!text) return std::nullopt;
        return brivane::json::utf8::repair(text);
    };

    ControlRequests requests;
    std::unique_ptr<brivane::ui::BrivaneApp> app = create_app(launch, waker, requests, std::move(services));
    app->textures = &glyph_textures;  // the canvas's page images live in the same context
    // Closing the window is quitting: unsaved documents are asked about first.
    window->on_close_request = [&app = *app] { brivane::ui::closing::quit(app); };
    Hooks hooks(*app, quit, true);
    kit::FrameLoop loop(*window, hooks);
    loop.run();

    waker->also_call(nullptr);
    // The page images go before their store.
    app->canvas_cache.reset();
    app->other_canvas_cache.reset();
    // A render still running ends before the caller goes on to tear down what it uses.
    brivane::ui::canvas::join_workers();
    // The page pictures' thread is joined and their textures released while the store stands.
    brivane::ui::panels::pages::shutdown_thumbs();
    app->textures = nullptr;
    // Textures cached in the interface memory (the brand images) belong to the window's store:
    // they go before it does.
    kit::memory().evict_all<brivane::ui::brand::Texture>();
    kit::text_context().set_texture_store(nullptr);
    glyph_textures.collect();
    kit::gl::shutdown();
    window.reset();
    glfwTerminate();
    exit_app(*app, requests);
}

}  // namespace quendrel
