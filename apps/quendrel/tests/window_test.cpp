// The program's frames driven through its control server: headless (BRIVANE_HEADLESS), and in
// its window on an Xvfb display of the test's own with Mesa's software OpenGL. The window tests
// fail, never skip, when Xvfb, Mesa, ImageMagick's import or xdotool is missing.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "images/images.h"
#include "images/png_out.h"
#include "program.h"
#include "walk.h"
#include "textimport/tests/package_fixtures.h"
#include "ui/app.h"
#include "ui/chrome/dock.h"
#include "ui/chrome/status_bar.h"
#include "ui/closing.h"
#include "ui/credits.h"
#include "ui/dialogs/file_dialog.h"
#include "ui/dialogs/print.h"
#include "ui/i18n.h"
#include "ui/kit/platform.h"
#include "ui/theme.h"

namespace {

namespace fs = std::filesystem;
using quendrel_test::eventually;
using quendrel_test::Home;
using quendrel_test::slurp;
using quendrel_test::spawn;
using quendrel_test::steady;
using quendrel_test::Value;

// The program with the test hooks of its frames.
class Program : public quendrel_test::Program {
public:
    Program(const fs::path& home, std::vector<std::string> env, std::vector<std::string> args = {})
        : quendrel_test::Program(home, with_test_hooks(std::move(env)), std::move(args)) {}

    // The input of the frames since the last look, looking again until `done` holds for it.
    Value frames_until(const std::function<bool(const Value&)>& done) {
        Value all = Value::array();
        eventually([&] {
            const Value reply = call("test.events");
            for (const Value& f : reply["result"]) all.push_back(f);
            return done(all);
        });
        return all;
    }

    // Waits until the frames have handled every queued input; whether they did.
    bool input_drained() {
        return eventually([&] { return ok("ui.inspect")["pendingInput"] == 0; });
    }

    // Waits for a few frames drawn after this request (a window image is taken from them): real
    // X input sent before it has been taken, and what it did drawn.
    void frames_drawn() { call("ui.screenshot"); }

private:
    static std::vector<std::string> with_test_hooks(std::vector<std::string> env) {
        env.push_back("BRIVANE_UI_TEST=1");
        return env;
    }
};

// The frames' events as one list, in order.
Value flat(const Value& frames) {
    Value out = Value::array();
    for (const Value& f : frames)
        for (const Value& e : f) out.push_back(e);
    return out;
}

bool has_release(const Value& frames) {
    for (const Value& e : flat(frames))
        if (e.contains("button") && e["pressed"] == false) return true;
    return false;
}

using Headless = Home;

// Synthetic keys, text and a click reach the frame's input exactly as sent, one batch a frame.
TEST_F(Headless, SyntheticInputReachesTheFrames) {
    Program app(home_, {"BRIVANE_HEADLESS=1"});
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    // Text queued behind a click would share its batch: the click goes once the text arrived.
    EXPECT_EQ(app.call("ui.key", {{"key", "A"}, {"cmd", true}})["ok"], true);
    EXPECT_EQ(app.call("ui.text", {{"text", "a\xF0\x9F\x98\x80" "b"}})["ok"], true);
    Value frames = app.frames_until([](const Value& f) { return f.size() >= 2; });
    EXPECT_EQ(app.call("ui.click", {{"x", 30}, {"y", 40.5}})["ok"], true);
    for (const Value& f : app.frames_until(has_release)) frames.push_back(f);
    const Value cmd = Value::array({"macCmd", "command"});
    const Value at = Value::array({30.0, 40.5});
    const Value want = Value::array({
        Value::array({{{"key", "A"}, {"mods", cmd}, {"pressed", true}}, {{"key", "A"}, {"mods", cmd}, {"pressed", false}}}),
        Value::array({{{"text", "a\xF0\x9F\x98\x80" "b"}}}),
        Value::array({{{"move", at}}, {{"move", at}}}),
        Value::array({{{"move", at}}, {{"at", at}, {"button", "primary"}, {"mods", Value::array()}, {"pressed", true}}}),
        Value::array({{{"move", at}}, {{"at", at}, {"button", "primary"}, {"mods", Value::array()}, {"pressed", false}}}),
    });
    EXPECT_EQ(frames, want) << frames.dump();
    const std::string text = frames[1][0]["text"];
    EXPECT_EQ(text, std::string("\x61\xF0\x9F\x98\x80\x62"));

    // Once a frame ran, the snapshot holds the interface state; a resize reaches the next frame.
    Value ui = app.call("ui.inspect")["result"];
    EXPECT_TRUE(ui["ui"].is_object()) << ui.dump();
    EXPECT_EQ(ui["ui"]["language"], "fr");
    EXPECT_EQ(app.call("ui.resize", {{"width", 1000}, {"height", 700}})["ok"], true);
    app.frames_until([&](const Value&) { return app.call("ui.inspect")["result"]["window"] == Value::array({1000.0, 700.0}); });
    EXPECT_EQ(app.call("ui.inspect")["result"]["window"], Value::array({1000.0, 700.0}));
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    const int status = app.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Without BRIVANE_HEADLESS and without a display there is no window: the start-up fails.
TEST_F(Headless, NoDisplayIsAStartupFailure) {
    const std::string err = (home_ / "stderr.txt").string();
    const pid_t pid = spawn({QUENDREL_PATH}, {"HOME=" + home_.string(), "TMPDIR=" + (home_ / "tmp").string(),
                                              "PATH=/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=0"},
                            err);
    ASSERT_GT(pid, 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string said = slurp(err);
    EXPECT_NE(said.find("Error: cannot open the window system: "), std::string::npos) << said;
    const std::string report = slurp(home_ / "tmp/Quendrel-startup-error.txt");
    EXPECT_NE(report.find("Startup error: cannot open the window system"), std::string::npos) << report;
    EXPECT_NE(slurp(home_ / ".config/Quendrel/Logs/startup.log").find("Startup error:"), std::string::npos);
}

// An X server of the test's own, on a display number it picks itself.
class Xvfb : public Home {
protected:
    void SetUp() override {
        Home::SetUp();
        std::tie(pid_, display_) = quendrel_test::start_xvfb(home_ / "xvfb.txt");
        ASSERT_GT(pid_, 0) << "Xvfb is missing: scripts/install-deps installs it (package xvfb)";
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start: " << slurp(home_ / "xvfb.txt");
    }
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        Home::TearDown();
    }
    // Runs a tool on the display; whether it exited with 0, and its standard output.
    std::pair<bool, std::string> tool(const std::string& command) {
        const std::string line = "DISPLAY=" + display_ + " PATH=/usr/bin:/bin " + command + " 2>&1";
        FILE* pipe = ::popen(line.c_str(), "r");
        if (!pipe) return {false, ""};
        std::string out;
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
        const int status = ::pclose(pipe);
        return {WIFEXITED(status) && WEXITSTATUS(status) == 0, out};
    }
    // The window as the tests drive it: its frames laid out and logged, and drawn only for a
    // screenshot (software OpenGL's rasterising is most of a frame's cost, and the widget log is
    // what most tests judge).
    std::vector<std::string> window_env() const {
        std::vector<std::string> env = screen_env();
        env.push_back("BRIVANE_UI_TEST_LAYOUT_ONLY=1");
        return env;
    }
    // The same with every frame drawn: for a test that reads the screen through the X server.
    std::vector<std::string> screen_env() const { return {"DISPLAY=" + display_, "LIBGL_ALWAYS_SOFTWARE=1"}; }

    pid_t pid_ = -1;
    std::string display_;
};

std::vector<std::uint8_t> bytes_of(const fs::path& path) {
    const std::string s = slurp(path);
    return {s.begin(), s.end()};
}

// The crop (RGBA, `w` × `h`) equals the golden NAME.png: each channel within 2, and at most
// 0.5 % of the pixels (40 at most), at anti-aliased edges, beyond that. A failure writes the
// image, the golden and their difference as PNGs; BRIVANE_REMAKE_GOLDENS=1 writes the golden.
void expect_golden(const std::vector<std::uint8_t>& crop, std::uint32_t w, std::uint32_t h, const std::string& name) {
    const fs::path golden = fs::path(QUENDREL_GOLDENS) / (name + ".png");
    const auto png = brivane::images::encode_png(crop, w, h);
    ASSERT_TRUE(png);
    if (std::getenv("BRIVANE_REMAKE_GOLDENS")) {
        std::ofstream(golden, std::ios::binary).write(reinterpret_cast<const char*>(png->data()),
                                                      static_cast<std::streamsize>(png->size()));
        GTEST_SKIP() << "golden written: " << golden;
    }
    ASSERT_TRUE(fs::exists(golden)) << golden << ": scripts/remake-goldens makes it";
    const auto want = brivane::images::decode_rgba(bytes_of(golden));
    ASSERT_TRUE(want);
    std::size_t off = 0;
    std::vector<std::uint8_t> diff(crop.size(), 0);
    const bool same_size = want->width == w && want->height == h;
    if (same_size)
        for (std::size_t i = 0; i < crop.size(); i += 4) {
            int worst = 0;
            for (std::size_t c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(crop[i + c]) - int(want->pixels[i + c])));
            if (worst > 2) ++off;
            diff[i] = diff[i + 1] = diff[i + 2] = static_cast<std::uint8_t>(std::min(255, worst * 8));
            diff[i + 3] = 255;
        }
    const std::size_t allowed = std::min<std::size_t>(40, std::size_t(w) * h / 200);
    if (!same_size || off > allowed) {
        const fs::path out = fs::temp_directory_path() / "quendrel-golden-diffs";
        fs::create_directories(out);
        auto write = [&](const std::string& file, const std::vector<std::uint8_t>& bytes) {
            std::ofstream(out / file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                             static_cast<std::streamsize>(bytes.size()));
        };
        write(name + ".got.png", *png);
        write(name + ".want.png", bytes_of(golden));
        if (same_size)
            if (auto d = brivane::images::encode_png(diff, w, h)) write(name + ".diff.png", *d);
        ADD_FAILURE() << "the image differs from " << golden << " ("
                      << (same_size ? std::to_string(off) + " pixels" : "size") << "); see " << out;
    }
}

// The window's image, written to `shot` and read back, then the program quit; none when the
// image was not written or does not read.
std::optional<brivane::images::RgbaImage> shot_then_quit(quendrel_test::Program& app, const fs::path& shot) {
    const bool taken = app.call("ui.screenshot", {{"path", shot.string()}})["ok"] == true;
    EXPECT_TRUE(taken) << slurp(app.stderr_path());
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
    if (!taken) return std::nullopt;
    return brivane::images::decode_rgba(bytes_of(shot));
}

// The `w` × `h` pixels at (x0, y0) of a window image, as RGBA rows.
std::vector<std::uint8_t> crop_area(const brivane::images::RgbaImage& image, std::uint32_t x0, std::uint32_t y0,
                                    std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> crop;
    for (std::uint32_t y = y0; y < y0 + h; ++y) {
        const auto row = image.pixels.begin() + static_cast<std::ptrdiff_t>((std::size_t(y) * image.width + x0) * 4);
        crop.insert(crop.end(), row, row + static_cast<std::ptrdiff_t>(w) * 4);
    }
    return crop;
}

// A widget's rectangle with two pixels around it, cut from a window image.
std::vector<std::uint8_t> crop_widget(const brivane::images::RgbaImage& image, const Value& widget, std::uint32_t& w,
                                      std::uint32_t& h) {
    const auto x0 = static_cast<std::uint32_t>(std::max(0.0, widget["rect"][0].get<double>() - 2));
    const auto y0 = static_cast<std::uint32_t>(std::max(0.0, widget["rect"][1].get<double>() - 2));
    w = std::min<std::uint32_t>(image.width - x0, static_cast<std::uint32_t>(widget["rect"][2].get<double>() + 5));
    h = std::min<std::uint32_t>(image.height - y0, static_cast<std::uint32_t>(widget["rect"][3].get<double>() + 5));
    return crop_area(image, x0, y0, w, h);
}

// How many pixels of the window image's central area (inside the bars, the tools panel and the
// expanded dock), away from every widget, differ from the start screen's fill of the theme `b`:
// the margins around its content, under its header band (96 points) and its 22 points of space.
std::size_t off_fill(const brivane::images::RgbaImage& image, const Value& widgets, brivane::ui::theme::Brightness b) {
    // The widgets' rectangles read from the reply once, not again for every pixel.
    std::vector<std::array<double, 4>> rects;
    for (const Value& w : widgets) rects.push_back({w["rect"][0], w["rect"][1], w["rect"][2], w["rect"][3]});
    const auto on_widget = [&](std::size_t x, std::size_t y) {
        for (const auto& [x0, y0, wd, ht] : rects)
            if (x + 1 >= x0 && x <= x0 + wd + 1 && y + 1 >= y0 && y <= y0 + ht + 1) return true;
        return false;
    };
    const auto tokens = brivane::ui::theme::Tokens::for_brightness(b);
    const brivane::ui::kit::Rgba fill = tokens.faint_bg;
    const std::array<std::uint8_t, 4> clear = {fill.r, fill.g, fill.b, fill.a};
    // Application bar 43, status bar 17, tools panel 40, icon column 37 and docked panel 253.
    const std::size_t x0 = 40, y0 = 43, x1 = image.width - 37 - 253, y1 = image.height - 17;
    std::size_t other = 0;
    const std::size_t band = y0 + 96, content_top = band + 22;
    for (std::size_t y = band; y < y1 - 12; ++y)
        for (std::size_t x = x0; x < x1; ++x) {
            // The start screen's content, and at its right its scroll bar and the cards' rows,
            // which run on to the edge of the central area.
            if (y >= content_top && x >= x0 + 40) continue;
            if (x >= 60 && x < 460 && y >= 90 && y < 280) continue;  // the test runs' own controls
            const auto at = image.pixels.begin() + static_cast<std::ptrdiff_t>((y * image.width + x) * 4);
            other += !std::equal(clear.begin(), clear.end(), at) && !on_widget(x, y);
        }
    return other;
}

// The window's frame, cleared and captured before the swap, is exactly what the X server shows.
TEST_F(Xvfb, ScreenshotIsWhatTheScreenShows) {
    Program app(home_, screen_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    const Value ui = app.call("ui.inspect")["result"];
    EXPECT_EQ(ui["window"], Value::array({1440.0, 900.0})) << ui.dump();
    const fs::path shot = home_ / "shot.png";
    const Value reply = app.call("ui.screenshot", {{"path", shot.string()}});
    ASSERT_EQ(reply, (Value{{"id", 2}, {"ok", true}, {"result", {{"height", 900}, {"path", shot.string()}, {"width", 1440}}}}))
        << slurp(app.stderr_path());
    const auto image = brivane::images::decode_rgba(bytes_of(shot));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 1440u);
    // The central area's fill (no document: the start screen's) everywhere but where the frame's
    // widgets are.
    EXPECT_EQ(off_fill(*image, app.call("test.widgets")["result"], brivane::ui::theme::Brightness::Dark), 0u);

    const auto [found, geometry] = tool("xdotool search --name '^Quendrel$' getwindowgeometry --shell");
    ASSERT_TRUE(found) << "xdotool: " << geometry;
    const auto field = [&](const char* key) {
        const std::size_t at = geometry.find(std::string(key) + "=");
        return at == std::string::npos ? -1 : std::stoi(geometry.substr(at + std::string(key).size() + 1));
    };
    const fs::path screen = home_ / "screen.png";
    const std::string crop = std::to_string(image->width) + "x" + std::to_string(image->height) + "+" +
                             std::to_string(field("X")) + "+" + std::to_string(field("Y"));
    // The start screen may still be drawing its first frames on a busy machine: the frame
    // captured and the screen read just after it are compared until both are of one frame.
    // (The steps inside are asserted, so the looking is bounded here rather than by `eventually`.)
    bool same = false;
    const auto end = std::chrono::steady_clock::now() + quendrel_test::PATIENCE;
    for (bool first = true; !same && std::chrono::steady_clock::now() < end; first = false) {
        if (!first) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ASSERT_EQ(app.call("ui.screenshot", {{"path", shot.string()}})["ok"], true);
        }
        const auto captured = brivane::images::decode_rgba(bytes_of(shot));
        ASSERT_TRUE(captured);
        const auto [imported, said] = tool("import -window root -crop " + crop + " +repage png:" + screen.string());
        ASSERT_TRUE(imported) << said;
        const auto shown = brivane::images::decode_rgba(bytes_of(screen));
        ASSERT_TRUE(shown);
        ASSERT_EQ(shown->width, captured->width);
        ASSERT_EQ(shown->height, captured->height);
        same = shown->pixels == captured->pixels;
    }
    EXPECT_TRUE(same);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// Each theme paints its own flat fill exactly, switched at run time through the control server.
TEST_F(Xvfb, EachThemeFillsExactly) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    using brivane::ui::theme::Brightness;
    for (Brightness b : {Brightness::Light, Brightness::MediumLight, Brightness::MediumDark,
                         Brightness::HighContrast, Brightness::Dark}) {
        const std::string name(json_names(b)[static_cast<std::size_t>(b)]);
        ASSERT_EQ(app.call("ui.set", {{"brightness", name}})["ok"], true) << name;
        const fs::path shot = home_ / (name + ".png");
        ASSERT_EQ(app.call("ui.screenshot", {{"path", shot.string()}})["ok"], true) << name;
        const auto image = brivane::images::decode_rgba(bytes_of(shot));
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(off_fill(*image, app.call("test.widgets")["result"], b), 0u) << name;
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// The right-to-left test label as drawn in the window equals its golden image: each channel
// within 2, and at most 0.5 % of the pixels (40 at most), at anti-aliased edges, beyond that. A
// failure writes the image, the golden and their difference as PNGs; scripts/remake-goldens
// writes the golden anew (BRIVANE_REMAKE_GOLDENS=1).
TEST_F(Xvfb, RightToLeftLabelMatchesItsGolden) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    Value label;
    eventually([&] {
        const Value reply = app.call("test.widgets");
        for (const Value& w : reply["result"])
            if (w["key"] == brivane::ui::TEST_RTL_LABEL) label = w;
        return !label.is_null();
    });
    ASSERT_TRUE(label.is_object()) << app.call("test.widgets").dump();
    const fs::path shot = home_ / "shot.png";
    ASSERT_EQ(app.call("ui.screenshot", {{"path", shot.string()}})["ok"], true) << slurp(app.stderr_path());
    const auto image = brivane::images::decode_rgba(bytes_of(shot));
    ASSERT_TRUE(image);
    // The label's rectangle with two pixels around it.
    const auto x0 = static_cast<std::uint32_t>(std::max(0.0, label["rect"][0].get<double>() - 2));
    const auto y0 = static_cast<std::uint32_t>(std::max(0.0, label["rect"][1].get<double>() - 2));
    const std::uint32_t w = std::min<std::uint32_t>(image->width - x0, static_cast<std::uint32_t>(label["rect"][2].get<double>() + 5));
    const std::uint32_t h = std::min<std::uint32_t>(image->height - y0, static_cast<std::uint32_t>(label["rect"][3].get<double>() + 5));
    std::vector<std::uint8_t> crop;
    for (std::uint32_t y = y0; y < y0 + h; ++y) {
        const auto row = image->pixels.begin() + static_cast<std::ptrdiff_t>((std::size_t(y) * image->width + x0) * 4);
        crop.insert(crop.end(), row, row + static_cast<std::ptrdiff_t>(w) * 4);
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);

    expect_golden(crop, w, h, "rtl_label");
}

// The test field holding Latin and Arabic with a selection across them, as drawn in the
// window, equals its golden image (the caret hides while a selection shows).
TEST_F(Xvfb, TextFieldSelectionMatchesItsGolden) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    const auto field = [&] { return app.test_widget(brivane::ui::TEST_FIELD); };
    Value w = app.drawn_widget(brivane::ui::TEST_FIELD);
    ASSERT_TRUE(w.is_object()) << app.call("test.widgets").dump();
    const double x = w["rect"][0].get<double>() + w["rect"][2].get<double>() / 2;
    const double y = w["rect"][1].get<double>() + w["rect"][3].get<double>() / 2;
    ASSERT_EQ(app.call("ui.click", {{"x", x}, {"y", y}})["ok"], true);
    // "Calque العربية 2", then "que " and four Arabic letters selected.
    const std::string text = "Calque \xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9 2";
    // Each step is drained before the next, so the frames see the same events however loaded the
    // machine is.
    ASSERT_EQ(app.call("ui.text", {{"text", text}})["ok"], true);
    app.input_drained();
    ASSERT_EQ(app.call("ui.key", {{"key", "Home"}})["ok"], true);
    app.input_drained();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(app.call("ui.key", {{"key", "ArrowRight"}})["ok"], true);
        app.input_drained();
    }
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(app.call("ui.key", {{"key", "ArrowRight"}, {"shift", true}})["ok"], true);
        app.input_drained();
    }
    w = field();
    ASSERT_EQ(w["text"], text);
    ASSERT_EQ(w["focused"], true);
    const fs::path shot = home_ / "shot.png";
    ASSERT_EQ(app.call("ui.screenshot", {{"path", shot.string()}})["ok"], true) << slurp(app.stderr_path());
    const auto image = brivane::images::decode_rgba(bytes_of(shot));
    ASSERT_TRUE(image);
    std::uint32_t cw = 0, ch = 0;
    const std::vector<std::uint8_t> crop = crop_widget(*image, w, cw, ch);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
    expect_golden(crop, cw, ch, "text_field");
}

// A real Ctrl+A from the X server and a synthetic one reach the frames as the same events.
TEST_F(Xvfb, RealAndSyntheticKeysAlike) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    const auto keys = [](const Value& frames) {
        Value out = Value::array();
        for (const Value& e : flat(frames))
            if (!e.contains("move")) out.push_back(e);  // the pointer does not take part
        return out;
    };
    const auto two_keys = [&](const Value& frames) { return keys(frames).size() >= 2; };
    app.frames_until([](const Value&) { return true; });  // what came before
    ASSERT_TRUE(app.call("ui.key", {{"key", "A"}, {"ctrl", true}})["ok"] == true);
    const Value synthetic = keys(app.frames_until(two_keys));
    // Ctrl held around the key: `xdotool key ctrl+a` lets go of Ctrl before A, so its release
    // would rightly carry no modifiers.
    const auto [sent, said] = tool("xdotool keydown ctrl key a keyup ctrl");
    ASSERT_TRUE(sent) << said;
    const Value real = keys(app.frames_until(two_keys));
    const Value ctrl = Value::array({"ctrl", "command"});
    EXPECT_EQ(synthetic, (Value::array({{{"key", "A"}, {"mods", ctrl}, {"pressed", true}},
                                        {{"key", "A"}, {"mods", ctrl}, {"pressed", false}}})));
    EXPECT_EQ(real, synthetic);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// The centre of the widget with this English key once frames lay it out at one place: a menu is
// measured in its first frame and may move before it takes clicks. With `within`, only a widget
// whose centre lies inside the widget of that key counts (a panel may show one of the same key).
std::optional<std::array<double, 2>> stable_centre(Program& app, const std::string& key, const std::string& kind = "",
                                                   const std::string& within = "") {
    const auto inside = [](const std::array<double, 2>& p, const Value& r) {
        return p[0] > r[0].get<double>() && p[0] < r[0].get<double>() + r[2].get<double>() &&
               p[1] > r[1].get<double>() && p[1] < r[1].get<double>() + r[3].get<double>();
    };
    const auto look = [&] {
        std::optional<std::array<double, 2>> now;
        const Value widgets = app.call("test.widgets")["result"];
        Value outer;
        if (!within.empty())
            for (const Value& w : widgets)
                if (w["key"] == within) outer = w["rect"];
        for (const Value& w : widgets) {
            const std::array<double, 2> centre{w["rect"][0].get<double>() + w["rect"][2].get<double>() / 2,
                                               w["rect"][1].get<double>() + w["rect"][3].get<double>() / 2};
            if (w["key"] == key && (kind.empty() || w["kind"] == kind) &&
                (within.empty() || (outer.is_array() && inside(centre, outer))))
                now = centre;
        }
        return now;
    };
    std::optional<std::array<double, 2>> at;
    const bool still = steady(at, look, [](const auto& seen, const auto& now) { return now && now == seen; },
                              std::chrono::milliseconds(40));
    return still ? at : std::nullopt;
}

// In the window: a real Ctrl+R flips the rulers, the menu bar's View menu flips them back, and a
// secondary click on the canvas opens the object menu.
TEST_F(Xvfb, MenuBarShortcutAndContextMenu) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    ASSERT_EQ(app.call("command", {{"command", "file.new"}})["ok"], true);
    // The value once it is `want` (its last after the test's patience).
    const auto rulers_become = [&](bool want) {
        Value got;
        eventually([&] { return (got = app.call("ui.inspect")["result"]["ui"]["rulers"]) == want; },
                   std::chrono::milliseconds(10));
        return got;
    };
    const auto centre = [&](const std::string& key) { return stable_centre(app, key); };
    const auto click = [&](const std::string& key, const char* button = "primary") {
        const auto at = centre(key);
        if (!at) return false;
        return app.call("ui.click", {{"x", (*at)[0]}, {"y", (*at)[1]}, {"button", button}})["ok"] == true;
    };
    ASSERT_EQ(rulers_become(true), true);
    const auto [sent, said] = tool("xdotool keydown ctrl key r keyup ctrl");
    ASSERT_TRUE(sent) << said;
    EXPECT_EQ(rulers_become(false), false);
    ASSERT_TRUE(click("View"));
    ASSERT_TRUE(click("Show/Hide Rulers"));
    EXPECT_EQ(rulers_become(true), true);

    // The object menu: the Edit part without a text cursor, then the Object menu.
    ASSERT_EQ(app.call("ui.click", {{"x", 700}, {"y", 500}, {"button", "right"}})["ok"], true);
    EXPECT_TRUE(centre("Cut"));
    EXPECT_TRUE(centre("Transform"));
    bool paste_plain = false;
    const Value widgets = app.call("test.widgets")["result"];
    for (const Value& w : widgets) paste_plain |= w["key"] == "Paste without Formatting";
    EXPECT_FALSE(paste_plain);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}
// The canvas at 100 % with a whole-point origin shows the page as the page renderer draws it:
// each channel within 2 (the page's edge pixels aside, and the test controls' column).
TEST_F(Xvfb, CanvasShowsThePageAsRendered) {
    std::vector<std::string> env = window_env();
    env.push_back("BRIVANE_SYNC_RENDER=");
    Program app(home_, env);
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    app.command("file.new");
    const std::uint64_t id = app.command("frame.create", {{"rect", {100, 100, 400, 300}}, {"content", "unassigned"}})["id"];
    app.command("object.fill", {{"ids", {id}}, {"swatch", "C=100 M=0 Y=0 K=0"}});
    // The page image alone: no guides, frame edges or selection over it.
    ASSERT_EQ(app.call("ui.set", {{"guides", false}, {"frameEdges", false}})["ok"], true);
    app.command("edit.deselectAll");
    const Value ui = quendrel_test::whole_point_view(app);
    ASSERT_EQ(ui["view"]["zoom"], 1.0) << ui.dump();
    EXPECT_EQ(ui["currentPage"], 0);
    const double ox = ui["view"]["origin"]["x"], oy = ui["view"]["origin"]["y"];
    ASSERT_EQ(ox, std::round(ox));
    ASSERT_EQ(oy, std::round(oy));
    const fs::path shot = home_ / "shot.png", page = home_ / "page.png";
    ASSERT_EQ(app.call("ui.screenshot", {{"path", shot.string()}})["ok"], true) << slurp(app.stderr_path());
    ASSERT_EQ(app.call("ui.render", {{"page", 0}, {"path", page.string()}})["ok"], true);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);

    const auto screen = brivane::images::decode_rgba(bytes_of(shot));
    const auto want = brivane::images::decode_rgba(bytes_of(page));
    ASSERT_TRUE(screen && want);
    // The page's top-left on screen: the canvas's corner plus the page's canvas corner less the
    // origin (the single page of a new document stands right of the spine at x = 0).
    const long px = static_cast<long>(ui["canvasRect"][0].get<double>() - ox);
    const long py = static_cast<long>(ui["canvasRect"][1].get<double>() - oy);
    const long cx0 = static_cast<long>(ui["canvasRect"][0].get<double>());
    const long cy0 = static_cast<long>(ui["canvasRect"][1].get<double>());
    const long cx1 = std::min(long(screen->width), cx0 + static_cast<long>(ui["canvasRect"][2].get<double>()));
    const long cy1 = std::min(long(screen->height), cy0 + static_cast<long>(ui["canvasRect"][3].get<double>()));
    std::size_t compared = 0, off = 0;
    std::array<long, 4> box = {cx1, cy1, cx0, cy0};  // where the pixels that differ lie
    for (long y = 2; y + 2 < long(want->height); ++y)
        for (long x = 2; x + 2 < long(want->width); ++x) {
            const long sx = px + x, sy = py + y;
            // Inside the canvas, clear of its scroll bars along the right and bottom edges, and right
            // of the test runs' controls.
            if (sx < std::max(470L, cx0) || sy < cy0 || sx >= cx1 - 12 || sy >= cy1 - 12) continue;
            const auto* a = &screen->pixels[(std::size_t(sy) * screen->width + std::size_t(sx)) * 4];
            const auto* b = &want->pixels[(std::size_t(y) * want->width + std::size_t(x)) * 4];
            ++compared;
            bool differs = false;
            for (int c = 0; c < 3; ++c) differs = differs || std::abs(int(a[c]) - int(b[c])) > 2;
            if (!differs) continue;
            ++off;
            box = {std::min(box[0], sx), std::min(box[1], sy), std::max(box[2], sx), std::max(box[3], sy)};
        }
    EXPECT_GT(compared, 100000u);
    EXPECT_EQ(off, 0u) << "within [" << box[0] << " " << box[1] << "] - [" << box[2] << " " << box[3] << "]";
}

// A screenshot of the window at `shot` (below).
bool window_shot(Program& app, const fs::path& shot);

// At 1366 × 768 in French, a placed CMYK TIFF (C 100, no profile of its own) shows on the
// canvas and in the page's PNG as the working CMYK profile converts its ink, as a swatch of the
// same ink does, and so does a placed PDF filled with the same ink in device CMYK; each new
// working profile (Ghostscript's default CMYK, then the uncalibrated device CMYK) redraws both in
// that profile's colour, and the profile it had at first brings it back.
TEST_F(Xvfb, CmykPictureFollowsTheWorkingProfile) {
    std::vector<std::string> env = window_env();
    env.push_back("BRIVANE_SYNC_RENDER=");
    Program app(home_, env);
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    ASSERT_EQ(app.call("ui.resize", {{"width", 1366}, {"height", 768}})["ok"], true);
    ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["window"] == Value::array({1366, 768}); }));
    ASSERT_EQ(app.call("ui.set", {{"language", "fr"}, {"guides", false}, {"frameEdges", false}})["ok"], true);
    const fs::path tif = home_ / "cyan.tif";
    ASSERT_TRUE(tool("convert -size 64x64 'xc:cmyk(100%,0%,0%,0%)' -colorspace CMYK -compress none '" + tif.string() +
                     "'")
                    .first);
    // A one-page PDF filled with C 100 in device CMYK, as a print shop's files carry it.
    const fs::path pdf = home_ / "cyan.pdf";
    {
        const std::string content = "1 0 0 0 k 0 0 64 64 re f";
        const std::string objects[] = {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                                       "<</Type/Page/Parent 2 0 R/MediaBox[0 0 64 64]/Contents 4 0 R>>",
                                       fmt::format("<</Length {}>>\nstream\n{}\nendstream", content.size(), content)};
        std::string file = "%PDF-1.6\n";
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < std::size(objects); ++i) {
            at.push_back(file.size());
            file += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
        }
        const std::size_t xref = file.size();
        file += fmt::format("xref\n0 {}\n0000000000 65535 f \n", std::size(objects) + 1);
        for (const std::size_t offset : at) file += fmt::format("{:010} 00000 n \n", offset);
        file += fmt::format("trailer\n<</Size {}/Root 1 0 R>>\nstartxref\n{}\n%%EOF\n", std::size(objects) + 1, xref);
        std::ofstream(pdf, std::ios::binary) << file;
    }
    app.command("file.new", {{"width", 600}, {"height", 400}, {"pages", 1}});
    app.command("file.place", {{"path", tif.string()}, {"rect", {300, 100, 560, 360}}});
    app.command("file.place", {{"path", pdf.string()}, {"rect", {300, 10, 560, 90}}});
    app.command("edit.deselectAll");
    const Value ui = quendrel_test::whole_point_view(app);
    ASSERT_EQ(ui["view"]["zoom"], 1.0) << ui.dump();
    const double ox = ui["view"]["origin"]["x"], oy = ui["view"]["origin"]["y"];
    const Value canvas = ui["canvasRect"];
    // The picture's part on the screen, right of the test runs' controls and clear of the scroll
    // bars: its middle is where the colour is read.
    const double cx0 = canvas[0].get<double>(), cy0 = canvas[1].get<double>();
    const double x0 = std::max({cx0 - ox + 300, cx0, 470.0}), x1 = std::min(cx0 - ox + 560, cx0 + canvas[2].get<double>() - 12);
    const double y0 = std::max(cy0 - oy + 100, cy0), y1 = std::min(cy0 - oy + 360, cy0 + canvas[3].get<double>() - 12);
    ASSERT_LT(x0 + 8, x1) << ui.dump();
    ASSERT_LT(y0 + 8, y1) << ui.dump();
    const auto mid = std::array<std::uint32_t, 2>{std::uint32_t((x0 + x1) / 2), std::uint32_t((y0 + y1) / 2)};
    // The placed PDF's part on the screen, the same way.
    const double py0 = std::max(cy0 - oy + 10, cy0), py1 = std::min(cy0 - oy + 90, cy0 + canvas[3].get<double>() - 12);
    ASSERT_LT(py0 + 8, py1) << ui.dump();
    const auto pdf_mid = std::array<std::uint32_t, 2>{mid[0], std::uint32_t((py0 + py1) / 2)};
    using Rgb = std::array<int, 3>;
    const auto colour_at = [](const brivane::images::RgbaImage& image, std::uint32_t x, std::uint32_t y) {
        const std::size_t i = (std::size_t(y) * image.width + x) * 4;
        return Rgb{image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]};
    };
    const auto on_screen = [&](const std::string& name,
                               std::array<std::uint32_t, 2> point = {0, 0}) -> std::optional<Rgb> {
        if (point == std::array<std::uint32_t, 2>{0, 0}) point = mid;
        const fs::path shot = home_ / name;
        if (!window_shot(app, shot)) return std::nullopt;
        const auto image = brivane::images::decode_rgba(bytes_of(shot));
        if (!image || image->width <= point[0] || image->height <= point[1]) return std::nullopt;
        return colour_at(*image, point[0], point[1]);
    };
    // The page's PNG through the window's export: the picture's middle at 2 pixels a point (the
    // placed PDF's at y 100).
    const auto in_png = [&](const std::string& name, std::uint32_t y = 460) -> std::optional<Rgb> {
        const fs::path png = home_ / name;
        if (app.run("app.exportPng", {{"path", png.string()}})["ok"] != true) return std::nullopt;
        const auto image = brivane::images::decode_rgba(bytes_of(png));
        if (!image || image->width != 1200) return std::nullopt;
        return colour_at(*image, 860, y);
    };
    // What the working profile makes of C 100 on screen, in 0–255.
    const auto converted = [&] {
        const Value rgb = app.command("color.convert", {{"color", {{"model", "cmyk"}, {"c", 1}, {"m", 0}, {"y", 0}, {"k", 0}}},
                                                        {"to", "rgb"}});
        return Rgb{int(std::lround(rgb["r"].get<double>() * 255)), int(std::lround(rgb["g"].get<double>() * 255)),
                   int(std::lround(rgb["b"].get<double>() * 255))};
    };
    const auto near = [](const std::optional<Rgb>& got, const Rgb& want) {
        return got && std::abs((*got)[0] - want[0]) <= 3 && std::abs((*got)[1] - want[1]) <= 3 &&
               std::abs((*got)[2] - want[2]) <= 3;
    };
    const auto shown = [](const std::optional<Rgb>& c) {
        return c ? fmt::format("({}, {}, {})", (*c)[0], (*c)[1], (*c)[2]) : std::string("nothing");
    };

    const Value defaults = app.command("color.settings");
    const Rgb before = converted();
    std::optional<Rgb> screen;
    EXPECT_TRUE(eventually([&] { return near(screen = on_screen("before.png"), before); }))
        << "the picture's middle shows " << shown(screen) << ", the profile gives " << shown(before);
    EXPECT_TRUE(near(in_png("before-page.png"), before)) << shown(in_png("before-page.png"));
    EXPECT_TRUE(eventually([&] { return near(screen = on_screen("before-pdf.png", pdf_mid), before); }))
        << "the placed PDF's middle shows " << shown(screen) << ", the profile gives " << shown(before);
    EXPECT_TRUE(near(in_png("before-pdf-page.png", 100), before)) << shown(in_png("before-pdf-page.png", 100));

    const Value profile = app.command("color.loadProfile", {{"path", "/usr/share/color/icc/ghostscript/default_cmyk.icc"}});
    ASSERT_EQ(profile["kind"], "cmyk") << profile.dump();
    Rgb last = before;
    for (const std::string& name : {profile["name"].get<std::string>(), std::string("Device CMYK (uncalibrated)")}) {
        SCOPED_TRACE(name);
        app.command("color.settings", {{"cmyk", name}});
        const Rgb after = converted();
        // Told apart beyond the tolerance on either side.
        ASSERT_GT(std::max({std::abs(after[0] - last[0]), std::abs(after[1] - last[1]), std::abs(after[2] - last[2])}), 6)
            << "the profiles should show C 100 apart: " << shown(last) << " " << shown(after);
        // The frame that applies the new profile redraws the picture.
        EXPECT_TRUE(eventually([&] { return near(screen = on_screen("after.png"), after); }))
            << "the picture's middle shows " << shown(screen) << ", the new profile gives " << shown(after);
        EXPECT_TRUE(near(in_png("after-page.png"), after)) << shown(in_png("after-page.png"));
        EXPECT_TRUE(eventually([&] { return near(screen = on_screen("after-pdf.png", pdf_mid), after); }))
            << "the placed PDF's middle shows " << shown(screen) << ", the new profile gives " << shown(after);
        EXPECT_TRUE(near(in_png("after-pdf-page.png", 100), after)) << shown(in_png("after-pdf-page.png", 100));
        last = after;
    }

    app.command("color.settings", {{"cmyk", defaults["cmyk"]}});
    EXPECT_TRUE(eventually([&] { return near(screen = on_screen("again.png"), before); })) << shown(screen);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// The application bar, the tools column and the status bar over a new document, as drawn in the
// window, equal their golden images: each channel within 2, and at most 0.5 % of the pixels (40
// at most), at anti-aliased edges, beyond that.
TEST_F(Xvfb, ChromeMatchesItsGoldens) {
    std::vector<std::string> env = window_env();
    env.push_back("BRIVANE_SYNC_RENDER=");
    Program app(home_, env);
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    ASSERT_EQ(app.call("command", {{"command", "file.new"}, {"params", {{"pages", 3}, {"facingPages", false}}}})["ok"],
              true);
    // Once the frame shows the document's tab: that frame also fitted the new document's view, so
    // the zoom set after it stays (set before, the first frame's fit could replace it).
    eventually([&] {
        bool tab = false;
        const Value reply = app.call("test.widgets");
        for (const Value& w : reply["result"]) tab = tab || w["kind"] == "docTab";
        return tab;
    });
    ASSERT_EQ(app.call("ui.set", {{"zoom", 0.5}})["ok"], true);
    const auto image = shot_then_quit(app, home_ / "shot.png");
    ASSERT_TRUE(image);
    const auto cut = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h) {
        return crop_area(*image, x0, y0, w, h);
    };
    const std::uint32_t W = image->width, H = image->height;
    expect_golden(cut(0, 0, W, 43), W, 43, "app_bar");
    expect_golden(cut(0, 43, 40, H - 43 - 17), 40, H - 43 - 17, "tools_column");
    expect_golden(cut(0, H - 17, W, 17), W, 17, "status_bar");
}

// The panel kit's pickers in the window, as test runs draw them beside the "Test size" field,
// bound to the text selection: the family picker's search and Enter set the selected run's
// font, a star click writes the favourites, which the next run reads back, and the swatch list's
// "[Paper]" sets the text fill. An empty font configuration leaves the system fonts out, so the
// search finds the compiled-in family alone.
TEST_F(Xvfb, PanelKitPickersSetTheTextAndKeepFavourites) {
    const fs::path fonts_conf = home_ / "fonts.conf";
    std::ofstream(fonts_conf) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    std::vector<std::string> env = window_env();
    env.push_back("FONTCONFIG_FILE=" + fonts_conf.string());
    Program app(home_, env);
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    app.command("file.new");
    const Value frame =
        app.command("frame.create", {{"rect", {36, 36, 360, 300}}, {"content", "text"}, {"text", "hello world"}});
    ASSERT_TRUE(frame["story"].is_number_unsigned()) << frame.dump();
    app.command("text.select", {{"story", frame["story"]}, {"anchor", 0}, {"focus", 5}});
    app.command("type.char", {{"attrs", {{"fontFamily", "Source Sans 3"}}}});
    const auto click = [&](const std::string& key) {
        const Value w = app.drawn_widget(key);
        if (!w.is_object()) return false;
        const double x = w["rect"][0].get<double>() + w["rect"][2].get<double>() / 2;
        const double y = w["rect"][1].get<double>() + w["rect"][3].get<double>() / 2;
        return app.call("ui.click", {{"x", x}, {"y", y}})["ok"] == true;
    };
    // A character attribute of the selection once it is `want` (its last after the test's patience).
    const auto char_becomes = [&](const char* key, const std::string& want) {
        Value got;
        eventually([&] { return (got = app.command("type.selectionAttrs")["chars"][key]) == want; });
        return got;
    };
    const auto favourites = [&] { return app.command("prefs.set")["favoriteFonts"]; };

    ASSERT_TRUE(click("font_family"));
    ASSERT_TRUE(app.drawn_widget("Search fonts").is_object());
    ASSERT_EQ(app.call("ui.text", {{"text", "Serif"}})["ok"], true);
    ASSERT_TRUE(app.drawn_widget("fav:Source Serif 4").is_object());
    ASSERT_EQ(app.call("ui.key", {{"key", "Enter"}})["ok"], true);
    EXPECT_EQ(char_becomes("fontFamily", "Source Serif 4"), "Source Serif 4");
    EXPECT_EQ(app.command("type.selectionAttrs")["chars"]["fontStyle"], "Regular");

    // The popup, closed by the choice, opens again with the search kept.
    ASSERT_TRUE(click("font_family"));
    ASSERT_TRUE(click("fav:Source Serif 4"));
    Value got;
    eventually([&] { return (got = favourites()) == Value::array({"Source Serif 4"}); });
    EXPECT_EQ(got, Value::array({"Source Serif 4"}));

    // The swatch list: the first click may only close the family popup. Each click is taken and
    // drawn before the list is looked for.
    for (int tries = 0; tries < 3 && !app.test_widget("[Paper]").is_object(); ++tries) {
        ASSERT_TRUE(click("tfill"));
        app.input_drained();
        app.frames_drawn();
    }
    ASSERT_TRUE(click("[Paper]"));
    EXPECT_EQ(char_becomes("fill", "[Paper]"), "[Paper]");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);

    Program again(home_, env);
    ASSERT_TRUE(again.start()) << slurp(again.stderr_path());
    EXPECT_EQ(again.command("prefs.set")["favoriteFonts"], Value::array({"Source Serif 4"}));
    EXPECT_EQ(again.call("app.quit")["ok"], true);
    EXPECT_EQ(again.wait(), 0);
}

// In the window: the About window opens above the New Document dialog, both modals' buttons laid
// out; Escape closes About only; a link row's address waits in the interface state for the next
// frame, which hands it to the browser. Then the story editor, opened on "a😀b", takes End and
// "x": the story's bytes are 61 F0 9F 98 80 62 78.
TEST_F(Xvfb, AboutAboveADialogAndTheStoryEditorKeepsItsBytes) {
    // The browser: a stand-in that writes down each address it is handed.
    const fs::path bin = home_ / "bin", opened = home_ / "opened.txt";
    fs::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\necho \"$1\" >> '" << opened.string() << "'\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    std::vector<std::string> env = window_env();
    env.push_back("PATH=" + bin.string() + ":/usr/bin:/bin");
    Program app(home_, env);
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    app.command("file.new");
    // The last frame's widgets once `done` holds for their keys (the last ones after the test's
    // patience).
    const auto keys_until = [&](const std::function<bool(const std::vector<std::string>&)>& done) {
        std::vector<std::string> keys;
        eventually([&] {
            keys.clear();
            for (const Value& w : app.ok("test.widgets")) keys.push_back(w["key"]);
            return done(keys);
        });
        return keys;
    };
    const auto has = [](const std::vector<std::string>& keys, const std::string& key) {
        return std::ranges::find(keys, key) != keys.end();
    };
    ASSERT_EQ(app.ok("ui.dialog.open", {{"id", "newDocument"}})["id"], "newDocument");
    app.ok("ui.menu.invoke", {{"command", "help.about"}});
    std::vector<std::string> keys = keys_until([&](const auto& k) { return has(k, "  Close  ") && has(k, "  OK  "); });
    EXPECT_TRUE(has(keys, "  Close  "));
    EXPECT_TRUE(has(keys, "  OK  "));
    EXPECT_TRUE(has(keys, "Cancel"));
    Value ui = app.ok("ui.inspect");
    EXPECT_EQ(ui["dialog"]["id"], "newDocument");
    EXPECT_EQ(ui["ui"]["about"], true);

    // Escape closes About only.
    app.ok("ui.key", {{"key", "Escape"}});
    keys = keys_until([&](const auto& k) { return !has(k, "  Close  "); });
    EXPECT_FALSE(has(keys, "  Close  "));
    EXPECT_TRUE(has(keys, "  OK  "));
    ui = app.ok("ui.inspect");
    EXPECT_EQ(ui["ui"]["about"], false);
    EXPECT_EQ(ui["dialog"]["id"], "newDocument");

    // A link row: its address is queued by the frame of the click and handed over by the next.
    app.ok("ui.menu.invoke", {{"command", "help.about"}});
    // Once the window has fitted its content and stopped moving.
    Value row;
    steady(
        row, [&] { return app.test_widget("Sarvelon"); },
        [](const Value& seen, const Value& now) {
            return now.is_object() && seen.is_object() && now["rect"] == seen["rect"];
        },
        std::chrono::milliseconds(40));
    ASSERT_TRUE(row.is_object()) << app.call("test.widgets").dump();
    app.ok("ui.click", {{"x", row["rect"][0].get<double>() + row["rect"][2].get<double>() / 2},
                        {"y", row["rect"][1].get<double>() + row["rect"][3].get<double>() / 2}});
    // Handed to the browser once, and no longer waiting.
    EXPECT_TRUE(eventually([&] { return slurp(opened) == "https://sarvelon.org\n"; })) << slurp(opened);
    EXPECT_EQ(app.ok("ui.inspect")["ui"]["pendingUrls"], Value::array());
    EXPECT_EQ(app.ok("ui.inspect")["ui"]["about"], true);  // the window stays open
    app.ok("ui.key", {{"key", "Escape"}});
    app.ok("ui.dialog.cancel");
    keys_until([&](const auto& k) { return !has(k, "  Close  ") && !has(k, "  OK  "); });

    // The story editor on "a😀b": the caret at the end, "x" typed.
    const Value frame = app.command("frame.create", {{"rect", {36, 36, 360, 300}}, {"content", "text"}});
    ASSERT_TRUE(frame["story"].is_number_unsigned()) << frame.dump();
    const std::uint64_t story = frame["story"];
    app.command("story.setText", {{"story", story}, {"text", "a\xF0\x9F\x98\x80" "b"}});
    app.command("app.storyEditor", {{"story", story}});
    Value field;
    eventually([&] {
        for (const Value& w : app.ok("test.widgets"))
            if (w["kind"] == "textEditMultiline" && w["text"] == "a\xF0\x9F\x98\x80" "b") field = w;
        return field.is_object();
    });
    ASSERT_TRUE(field.is_object()) << app.call("test.widgets").dump();
    app.ok("ui.click", {{"x", field["rect"][0].get<double>() + field["rect"][2].get<double>() / 2},
                        {"y", field["rect"][1].get<double>() + 10}});
    app.input_drained();
    app.ok("ui.key", {{"key", "End"}});
    app.input_drained();
    app.ok("ui.text", {{"text", "x"}});
    app.input_drained();
    std::string bytes;
    eventually([&] {
        const Value inspected = app.ok("document.inspect");
        for (const Value& s : inspected["stories"])
            if (s["id"] == story) bytes = s["preview"];
        return bytes.size() == 7;
    });
    EXPECT_EQ(bytes, std::string("\x61\xF0\x9F\x98\x80\x62\x78"));
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// Real pointer clicks on the window, through the X server: xdotool moves the pointer to a point
// of the window and clicks there.
class RealClicks {
public:
    RealClicks(Program& app, const std::function<std::pair<bool, std::string>(const std::string&)>& tool)
        : app_(app), tool_(tool) {}

    bool click(const std::string& key, int button = 1) { return press_on(key, "", 0, 0, button); }
    // A click at (x, y) points of the first page of a new document, viewed at 100 % with a
    // whole-point origin: the page (right of the spine at x = 0) stands at the canvas's corner
    // less the origin.
    bool click_on_page(double x, double y) {
        const Value ui = quendrel_test::whole_point_view(app_);
        return click_at(ui["canvasRect"][0].get<double>() - ui["view"]["origin"]["x"].get<double>() + x,
                        ui["canvasRect"][1].get<double>() - ui["view"]["origin"]["y"].get<double>() + y);
    }
    // `times` clicks at (dx, dy) points from the centre of the widget (of that kind, when given),
    // 0.1 seconds apart.
    bool click_at(const std::string& key, double dx, double dy, int times, const std::string& kind = "") {
        if (!press_on(key, kind, dx, dy, 1)) return false;
        for (int i = 1; i < times; ++i)
            if (!tool_("xdotool sleep 0.1 mousedown 1 sleep 0.05 mouseup 1").first) return false;
        return true;
    }
    // A click at (x, y) window points.
    bool click_at(double x, double y, int button = 1) {
        if (!find_window()) return false;
        // As a hand does it: the pointer rests, then the button goes down and up.
        return tool_("xdotool" + pointer_to({x, y}) + " sleep 0.15 mousedown " + std::to_string(button) +
                     " sleep 0.08 mouseup " + std::to_string(button))
            .first;
    }
    // A drag as a hand makes it through window points: the press at the first point, a move to
    // each further one with a short rest between, the release at the last after a rest; with
    // `release` false the button stays down (for a look at the drag under way, then `release`).
    bool drag(std::initializer_list<std::array<double, 2>> path, bool release = true) {
        if (path.size() < 2 || !find_window()) return false;
        std::string line = "xdotool" + pointer_to(*path.begin()) + " sleep 0.15 mousedown 1";
        for (auto p = path.begin() + 1; p != path.end(); ++p) line += " sleep 0.1" + pointer_to(*p);
        line += release ? " sleep 0.15 mouseup 1" : " sleep 0.3";
        return tool_(line).first;
    }
    bool release() { return tool_("xdotool sleep 0.1 mouseup 1").first; }
    // The pointer moved onto the widget's centre, and left there.
    bool move_to(const std::string& key, const std::string& kind = "") {
        const auto at = stable_centre(app_, key, kind);
        return at && move_to((*at)[0], (*at)[1]);
    }
    // The pointer moved to (x, y) window points, and left there a moment, as a hand rests it.
    bool move_to(double x, double y) { return find_window() && tool_("xdotool" + pointer_to({x, y}) + " sleep 0.15").first; }
    // A press at (dx, dy) points from the widget's centre, made only once the widget is still
    // there with the pointer resting on it: a layout that changes after the look (a panel's row
    // refreshed from the disk, a list grown by a row) would otherwise give the press to whatever
    // moved in under the pointer.
    bool press_on(const std::string& key, const std::string& kind, double dx, double dy, int button) {
        for (int tries = 0; tries < 5; ++tries) {
            const auto at = stable_centre(app_, key, kind);
            if (!at) return false;
            const std::array<double, 2> point{(*at)[0] + dx, (*at)[1] + dy};
            if (!move_to(point[0], point[1])) return false;
            if (under(key, kind, point))
                return tool_("xdotool mousedown " + std::to_string(button) + " sleep 0.08 mouseup " +
                             std::to_string(button))
                    .first;
        }
        return false;
    }
    // Whether a widget of this key (and kind) covers the point, in a layout that has settled (a
    // hover may add a tooltip of the same key elsewhere: any one under the point counts).
    bool under(const std::string& key, const std::string& kind, const std::array<double, 2>& point) {
        const Value widgets = app_.call("test.widgets")["result"];
        for (const Value& w : widgets) {
            if (w["key"] != key || (!kind.empty() && w["kind"] != kind) || !w["rect"].is_array()) continue;
            const Value& r = w["rect"];
            if (point[0] >= r[0].get<double>() && point[0] <= r[0].get<double>() + r[2].get<double>() &&
                point[1] >= r[1].get<double>() && point[1] <= r[1].get<double>() + r[3].get<double>())
                return true;
        }
        return false;
    }
    // File › the item: two real clicks.
    bool file_menu(const std::string& item) { return click("File") && click(item); }
    // File › Place…, then `file` and OK clicked in the in-window file dialog, which closes.
    bool place_picked(const std::string& file) {
        const auto picker = [&] { return app_.ok("ui.inspect")["picker"]; };
        return file_menu("Place\u2026") &&
               eventually([&] { return picker().is_object() && picker()["inWindow"] == true; }) && click(file) &&
               click("OK") && eventually([&] { return picker().is_null(); });
    }
    // Two clicks in quick succession at the widget's centre.
    bool double_click(const std::string& key) {
        if (!click(key)) return false;
        return tool_("xdotool sleep 0.05 mousedown 1 sleep 0.05 mouseup 1").first;
    }

private:
    bool find_window() {
        if (!window_.empty()) return true;
        const auto [found, id] = tool_("xdotool search --name '^Quendrel$'");
        if (found) window_ = id.substr(0, id.find('\n'));
        return found;
    }
    // The xdotool step that moves the pointer to a point of the window: widgets are laid out in
    // points, the pointer moves in the window's pixels.
    std::string pointer_to(const std::array<double, 2>& at) {
        const double pixels = pixels_per_point();
        return " mousemove --window " + window_ + " " + std::to_string(std::lround(at[0] * pixels)) + " " +
               std::to_string(std::lround(at[1] * pixels));
    }
    // The window's width in pixels over its width in points.
    double pixels_per_point() {
        const auto [found, geometry] = tool_("xdotool getwindowgeometry --shell " + window_);
        const std::size_t at = geometry.find("WIDTH=");
        const double points = app_.call("ui.inspect")["result"]["window"][0].get<double>();
        if (!found || at == std::string::npos || !(points > 0)) return 1;
        return std::stod(geometry.substr(at + 6)) / points;
    }

    Program& app_;
    std::function<std::pair<bool, std::string>(const std::string&)> tool_;
    std::string window_;
};

// A field typed into as a person does: a real click on the field of `key`, Ctrl+A, the text
// typed key by key, then Return; false when a step could not be made.
bool type_into_field(Program& app, RealClicks& real,
                     const std::function<std::pair<bool, std::string>(const std::string&)>& tool,
                     const std::string& key, const std::string& text) {
    const auto settled = [&] { app.call("ui.screenshot"); };
    if (!real.click(key)) return false;
    settled();
    if (!tool("xdotool keydown ctrl key a keyup ctrl").first) return false;
    settled();
    if (!tool("xdotool type --delay 40 -- '" + text + "'").first) return false;
    settled();
    return tool("xdotool key Return").first;
}

// Opening, placing, saving and exporting through the File menu with real clicks, each picker
// answered by the test; each judged by the file it wrote. Then File › Quit Quendrel ends the
// program.
TEST_F(Xvfb, FilesThroughTheMenusWithRealClicks) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    const fs::path doc = home_ / "Story.qdrl";
    const fs::path notes = home_ / "notes.txt";
    std::ofstream(notes) << "Placed through the window.\n";
    app.command("file.new", {{"width", 400}, {"height", 300}, {"pages", 1}, {"facingPages", false}});
    app.command("file.saveAs", {{"path", doc.string()}});
    app.command("file.close");
    const auto documents = [&] { return app.call("ui.inspect")["result"]["documents"].size(); };
    ASSERT_EQ(documents(), 0u);

    // File › Open…
    ASSERT_EQ(app.call("test.pick", {{"path", doc.string()}})["ok"], true);
    ASSERT_TRUE(real.file_menu("Open…"));
    ASSERT_TRUE(eventually([&] { return documents() == 1; })) << app.call("ui.inspect").dump();

    // File › Place… into a selected text frame.
    app.command("frame.create", {{"rect", {20, 20, 380, 280}}, {"content", "text"}, {"caret", false}});
    ASSERT_EQ(app.call("test.pick", {{"path", notes.string()}})["ok"], true);
    ASSERT_TRUE(real.file_menu("Place…"));
    ASSERT_TRUE(eventually([&] {
        return app.call("document.inspect")["result"].dump().find("Placed through the window.") != std::string::npos;
    }));

    // File › Save As…, Export PDF…, Export Page as PNG…
    const fs::path saved = home_ / "Saved.qdrl", pdf = home_ / "Out.pdf", png = home_ / "Out.png";
    ASSERT_EQ(app.call("test.pick", {{"path", saved.string()}})["ok"], true);
    ASSERT_TRUE(real.file_menu("Save As…"));
    ASSERT_TRUE(eventually([&] { return fs::exists(saved) && fs::file_size(saved) > 0; }))
        << app.call("ui.inspect")["result"].dump();
    // Export PDF… asks what the print shop needs first: PDF/X-4 with printer's marks.
    ASSERT_EQ(app.call("test.pick", {{"path", pdf.string()}})["ok"], true);
    ASSERT_TRUE(real.file_menu("Export PDF…"));
    ASSERT_TRUE(eventually([&] {
        const Value dialog = app.call("ui.inspect")["result"]["dialog"];
        return dialog.is_object() && dialog["id"] == "exportPdf";
    })) << app.call("ui.inspect").dump();
    ASSERT_EQ(app.call("ui.dialog.set", {{"field", "standard"}, {"value", "x4"}})["ok"], true);
    ASSERT_TRUE(real.click("Printer's Marks"));
    ASSERT_TRUE(tool("xdotool key Return").first);  // OK
    ASSERT_TRUE(eventually([&] { return fs::exists(pdf) && fs::file_size(pdf) > 0; }));
    EXPECT_TRUE(tool("qpdf --check '" + pdf.string() + "'").first);
    const std::vector<std::uint8_t> written = bytes_of(pdf);
    EXPECT_NE(std::string(written.begin(), written.end()).find("/GTS_PDFXVersion(PDF/X-4)"), std::string::npos);
    const std::string info = tool("pdfinfo '" + pdf.string() + "'").second;
    EXPECT_EQ(info.find("Page size:      400 x 300 pts"), std::string::npos) << info;  // the marks around it
    ASSERT_EQ(app.call("test.pick", {{"path", png.string()}})["ok"], true);
    ASSERT_TRUE(real.file_menu("Export Page as PNG…"));
    ASSERT_TRUE(eventually([&] { return fs::exists(png) && fs::file_size(png) > 0; }));
    const auto image = brivane::images::decode_rgba(bytes_of(png));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 800u);  // the page at twice its size
    EXPECT_EQ(image->height, 600u);

    // A cancelled save of a new document says so and saves nothing.
    app.command("file.new");
    ASSERT_EQ(app.call("test.pick", {{"cancel", true}})["ok"], true);
    const Value unsaved = app.run("app.save");
    EXPECT_EQ(unsaved["error"], "no file was chosen: the document was not saved") << unsaved.dump();
    // The status as the French window shows it.
    EXPECT_EQ(app.call("ui.inspect")["result"]["status"], "Enregistrement annulé : le document n'a pas été enregistré");

    // File › Quit Quendrel.
    ASSERT_TRUE(real.file_menu("Quit Quendrel"));
    const int status = app.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// BackSpace presses sent by the X server in one burst each delete a character: three, then ten
// (presses of one millisecond share a server time).
TEST_F(Xvfb, RepeatedKeysSentAtOnceAllCount) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    ASSERT_TRUE(app.drawn_widget(brivane::ui::TEST_FIELD).is_object());
    ASSERT_TRUE(real.click(std::string(brivane::ui::TEST_FIELD)));
    ASSERT_EQ(app.call("ui.text", {{"text", "abcdefghijklmnopqrstuvwxyz"}})["ok"], true);
    const auto text = [&] { return app.test_widget(brivane::ui::TEST_FIELD)["text"]; };
    ASSERT_TRUE(eventually([&] { return text() == "abcdefghijklmnopqrstuvwxyz"; })) << text();
    const auto backspaces = [&](int n) {
        std::string line = "xdotool key --delay 0";
        for (int i = 0; i < n; ++i) line += " BackSpace";
        return tool(line).first;
    };
    ASSERT_TRUE(backspaces(3));
    EXPECT_TRUE(eventually([&] { return text() == "abcdefghijklmnopqrstuvw"; })) << text();
    ASSERT_TRUE(backspaces(10));
    EXPECT_TRUE(eventually([&] { return text() == "abcdefghijklm"; })) << text();
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// While zenity's picker is open the window keeps drawing frames, the control server answers, and
// keys typed into the main window do nothing; the picker's answer then opens the file.
TEST_F(Xvfb, TheWindowGoesOnWhileAPickerIsOpen) {
    const fs::path bin = home_ / "bin";
    fs::create_directories(bin);
    const fs::path answer = home_ / "answer.txt";
    // A picker that waits until the test writes its answer.
    std::ofstream(bin / "zenity") << "#!/bin/sh\nwhile [ ! -f '" << answer.string() << "' ]; do sleep 0.05; done\n"
                                  << "cat '" << answer.string() << "'\n";
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    std::vector<std::string> env = window_env();
    env.push_back("PATH=" + bin.string() + ":/usr/bin:/bin");
    Program app(home_, env);
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    const fs::path doc = home_ / "Picked.qdrl";
    app.command("file.new", {{"width", 200}, {"height", 200}, {"pages", 1}});
    app.command("file.saveAs", {{"path", doc.string()}});
    app.command("file.close");

    ASSERT_EQ(app.call("ui.menu.invoke", {{"command", "app.openDialog"}})["ok"], true);
    const auto picker = [&] { return app.call("ui.inspect")["result"]["picker"]; };
    ASSERT_TRUE(eventually([&] { return picker().is_object(); }));
    EXPECT_EQ(
        picker(),
        (Value{{"inWindow", false}, {"kind", "open"}, {"mode", "open"}, {"replace", nullptr}, {"suggested", ""}}));
    // Frames go on: a screenshot is a frame drawn after the request.
    const fs::path shot = home_ / "shot.png";
    EXPECT_EQ(app.call("ui.screenshot", {{"path", shot.string()}})["ok"], true);
    // A real Ctrl+N typed meanwhile runs nothing.
    const auto [sent, said] = tool("xdotool keydown ctrl key n keyup ctrl");
    ASSERT_TRUE(sent) << said;
    app.frames_drawn();
    EXPECT_EQ(app.call("ui.inspect")["result"]["dialog"], nullptr);
    EXPECT_EQ(app.call("ui.inspect")["result"]["documents"].size(), 0u);

    std::ofstream(answer) << doc.string() << "\n";
    ASSERT_TRUE(eventually([&] { return app.call("ui.inspect")["result"]["documents"].size() == 1; }));
    EXPECT_EQ(picker(), nullptr);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// The window's image as the X server holds it (below).
std::optional<brivane::images::RgbaImage> screen_of(
    const std::function<std::pair<bool, std::string>(const std::string&)>& tool, const fs::path& png);

// How many pixels of the box (x0, y0, x1, y1, in points) two window images of one size differ in.
std::size_t pixels_changed(const brivane::images::RgbaImage& a, const brivane::images::RgbaImage& b,
                           std::array<double, 4> box, double ppp) {
    if (a.width != b.width || a.height != b.height) return std::size_t{a.width} * a.height;
    const auto at = [&](double v, std::uint32_t hi) {
        return static_cast<std::uint32_t>(std::clamp(v * ppp, 0.0, static_cast<double>(hi)));
    };
    std::size_t changed = 0;
    for (std::uint32_t y = at(box[1], a.height); y < at(box[3], a.height); ++y)
        for (std::uint32_t x = at(box[0], a.width); x < at(box[2], a.width); ++x) {
            const std::size_t i = (std::size_t(y) * a.width + x) * 4;
            changed += a.pixels[i] != b.pixels[i] || a.pixels[i + 1] != b.pixels[i + 1] ||
                       a.pixels[i + 2] != b.pixels[i + 2];
        }
    return changed;
}

// Every Preferences section is drawn whole after the one click that shows it: the frames after the
// click lay it out until it is still, and a pointer move after that changes nothing of it (a
// section whose grid settled only once the pointer moved was drawn squashed, "Cc", "D 1").
TEST_F(Xvfb, EveryPreferencesSectionIsDrawnWholeAfterOneClick) {
    // Every frame drawn to the screen: a window that lays out only (the tests' usual setting)
    // shows the X server nothing new between screenshots, so it would look settled whatever it did.
    Program app(home_, screen_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.command("file.new", {{"pages", 1}});
    ASSERT_EQ(app.call("ui.menu.invoke", {{"command", "app.preferences"}})["ok"], true);
    ASSERT_TRUE(eventually([&] { return app.call("ui.inspect")["result"]["dialog"].is_object(); }));
    const auto run_tool = [this](const std::string& c) { return tool(c); };
    const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
    fs::create_directories(shots);
    // The window as a person sees it a moment after the last input, asking the program nothing
    // (a question through the control server would draw a frame of its own).
    const auto seen = [&](const std::string& name) {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        return screen_of(run_tool, shots / name);
    };
    static constexpr const char* SECTIONS[] = {"General",  "Interface",   "Type",
                                               "Advanced Type", "Composition", "Units & Increments",
                                               "Grids",    "Guides & Pasteboard", "Dictionary",
                                               "Spelling", "Autocorrect"};
    for (const char* const& section : SECTIONS) {
        SCOPED_TRACE(section);
        ASSERT_TRUE(real.click(section));
        const std::string name = fmt::format("preferences-{}", std::distance(std::begin(SECTIONS), &section));
        const auto drawn = seen(name + ".png");
        ASSERT_TRUE(drawn);
        // The pointer moves a pixel and back, and rests on the same entry: nothing of the dialog
        // is drawn otherwise (a shortened entry's tooltip, which follows the pointer, comes back).
        ASSERT_TRUE(tool("xdotool mousemove_relative 1 0 sleep 0.3 mousemove_relative -- -1 0").first);
        const auto moved = seen(name + "-moved.png");
        ASSERT_TRUE(moved);
        const Value title = app.test_widget("Preferences"), ok = app.test_widget("  OK  ");
        ASSERT_TRUE(title.is_object() && ok.is_object());
        const Value t = title["rect"], o = ok["rect"];
        const std::array<double, 4> dialog{t[0].get<double>() - 8, t[1].get<double>() - 8,
                                           o[0].get<double>() + o[2].get<double>() + 8,
                                           o[1].get<double>() + o[3].get<double>() + 8};
        EXPECT_EQ(pixels_changed(*drawn, *moved, dialog, drawn->width / 1440.0), 0u)
            << "see " << (shots / name).string() << ".png";
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// Preferences in the window: the interface scale set to 150 % lays the next frames out at 1.5
// pixels a point; two lines typed into the dictionary (Enter makes a line, it does not confirm)
// become two words of the document's dictionary.
TEST_F(Xvfb, PreferencesScaleAndDictionary) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.command("file.new", {{"width", 400}, {"height", 300}, {"pages", 1}});
    const auto dialog = [&] { return app.call("ui.inspect")["result"]["dialog"]; };

    ASSERT_EQ(app.call("ui.menu.invoke", {{"command", "app.preferences"}})["ok"], true);
    ASSERT_EQ(app.call("ui.dialog.set", {{"field", "uiScale"}, {"value", 150}})["ok"], true);
    ASSERT_TRUE(real.click("  OK  "));
    ASSERT_TRUE(eventually([&] { return dialog().is_null(); }));
    EXPECT_EQ(app.call("ui.inspect")["result"]["ui"]["uiScale"], 1.5);
    // The 1440 × 900 pixel window is 960 × 600 points from the next frame on.
    EXPECT_TRUE(eventually([&] {
        return app.call("ui.inspect")["result"]["window"] == Value::array({960.0, 600.0});
    })) << app.call("ui.inspect")["result"]["window"];

    ASSERT_EQ(app.call("ui.menu.invoke", {{"command", "app.preferences"}})["ok"], true);
    ASSERT_TRUE(real.click("Dictionary"));
    ASSERT_TRUE(real.click("userWords"));
    ASSERT_EQ(app.call("ui.text", {{"text", "quendrel"}})["ok"], true);
    ASSERT_TRUE(app.input_drained());
    ASSERT_EQ(app.call("ui.key", {{"key", "Enter"}})["ok"], true);
    ASSERT_TRUE(app.input_drained());
    ASSERT_EQ(app.call("ui.text", {{"text", "brivane"}})["ok"], true);
    ASSERT_TRUE(app.input_drained());
    ASSERT_TRUE(dialog().is_object());  // Enter made a line
    ASSERT_TRUE(real.click("  OK  "));
    ASSERT_TRUE(eventually([&] { return dialog().is_null(); }));
    EXPECT_EQ(app.command("spelling.words"), Value::array({"brivane", "quendrel"}));
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// The print workflow's dialogs in the window: three dropped images open the import dialog and
// OK makes three pages; the image references go out and come back with one caption changed; the
// folded test print writes a PDF.
TEST_F(Xvfb, ImageImportReferencesAndFoldedTest) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    std::vector<std::string> paths;
    for (const char* name : {"b.png", "a.png", "c.png"}) {
        const std::vector<std::uint8_t> rgba(std::size_t{300} * 200 * 4, 90);
        const auto png = brivane::images::encode_png(rgba, 300, 200);
        ASSERT_TRUE(png);
        const fs::path p = home_ / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        paths.push_back(p.string());
    }
    const auto dialog = [&] { return app.call("ui.inspect")["result"]["dialog"]; };
    ASSERT_EQ(app.call("test.drop", {{"paths", paths}})["ok"], true);
    ASSERT_TRUE(eventually([&] { return dialog().is_object(); }));
    EXPECT_EQ(dialog()["id"], "qdImportImages") << dialog();
    ASSERT_EQ(app.call("ui.dialog.set", {{"field", "imageToc"}, {"value", true}})["ok"], true);
    ASSERT_TRUE(real.click("  OK  "));
    ASSERT_TRUE(eventually([&] { return dialog().is_null(); }));
    const Value doc = app.call("document.inspect")["result"];
    std::size_t pages = 0;
    for (const Value& s : doc["spreads"]) pages += s["pages"].size();
    EXPECT_GE(pages, 3u) << "one page an image, and their table";

    // The references out, one caption edited, and back in.
    const fs::path refs = home_ / "refs.tsv";
    ASSERT_EQ(app.call("test.pick", {{"path", refs.string()}})["ok"], true);
    const Value exported = app.run("app.exportImageReferences");
    ASSERT_EQ(exported["ok"], true) << exported.dump();
    std::string table = slurp(refs);
    const std::size_t at = table.find("\ta.png\ta.png");
    ASSERT_NE(at, std::string::npos) << table;
    table.replace(at, 12, "\ta.png\tHarbour at dawn");
    std::ofstream(refs, std::ios::binary) << "\xEF\xBB\xBF" << table;  // as a spreadsheet saves it
    ASSERT_EQ(app.call("test.pick", {{"path", refs.string()}})["ok"], true);
    const Value imported = app.run("app.importImageReferences");
    ASSERT_EQ(imported["ok"], true) << imported.dump();
    const std::string after = app.command("quendrel.imageReferences")["table"];
    EXPECT_NE(after.find("\ta.png\tHarbour at dawn\n"), std::string::npos) << after;
    EXPECT_NE(after.find("\tb.png\tb.png\n"), std::string::npos) << after;

    // The folded test print.
    const fs::path folded = home_ / "folded.pdf";
    ASSERT_EQ(app.call("ui.menu.invoke", {{"command", "app.foldedTest"}})["ok"], true);
    ASSERT_TRUE(eventually([&] { return dialog().is_object(); }));
    ASSERT_EQ(app.call("test.pick", {{"path", folded.string()}})["ok"], true);
    const Value confirmed = app.call("ui.dialog.confirm");
    ASSERT_EQ(confirmed["ok"], true) << confirmed.dump();
    EXPECT_TRUE(tool("qpdf --check '" + folded.string() + "'").first);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}


// Page › Table des matières… with real clicks, in French, while a frame holding a person's notes
// is selected: the notes stay, the contents go in a new frame, and the status names its page.
TEST_F(Xvfb, ContentsFromTheLayoutMenuKeepTheSelectedNotes) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    ASSERT_EQ(app.run("app.language", {{"lang", "fr"}})["ok"], true);
    app.command("file.new", {{"pages", 2}, {"facingPages", false}});
    app.command("style.paragraph.create", {{"name", "Titre 1"}});
    const std::uint64_t chapter = app.command("frame.create", {{"spread", 1},
                                                               {"rect", {36, 36, 300, 200}},
                                                               {"content", "text"},
                                                               {"text", "Chapitre un"}})["story"];
    app.command("text.select", {{"story", chapter}, {"anchor", 0}, {"focus", 0}});
    app.command("style.paragraph.apply", {{"name", "Titre 1"}});
    const Value notes = app.command(
        "frame.create", {{"rect", {36, 36, 400, 300}}, {"content", "text"}, {"text", "Mes notes, tapées à la main"}});
    app.command("selection.set", {{"ids", {notes["id"]}}});
    const auto dialog = [&] { return app.call("ui.inspect")["result"]["dialog"]; };
    ASSERT_TRUE(real.click("Layout"));
    ASSERT_TRUE(real.click("Table of Contents\u2026"));
    ASSERT_TRUE(eventually([&] { return dialog().is_object() && dialog()["id"] == "qdToc"; }));
    ASSERT_TRUE(real.click("  OK  "));
    ASSERT_TRUE(eventually([&] { return dialog().is_null(); }));
    const auto text_of = [&](const Value& story) {
        return app.command("story.get", {{"story", story}}).value("text", "(none)");
    };
    EXPECT_EQ(text_of(notes["story"]), "Mes notes, tapées à la main");
    const Value stories = app.call("document.inspect")["result"]["stories"];
    EXPECT_EQ(stories.size(), 3u) << stories.dump();
    EXPECT_EQ(app.call("ui.inspect")["result"]["status"], "Table des matières générée page 1 : 1 entrée");
    EXPECT_EQ(app.command("document.history")["undo"].back(), "Table of Contents\u2026");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// Paragraph Style Options in the window: the style opened by name, its size typed in the Basic
// Character Formats section and its name in General, with real clicks; OK renames it at 14 pt
// and tags it. Opened again under its new name, the dialog shows both.
TEST_F(Xvfb, ParagraphStyleOptionsRenameSizeAndTag) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.command("file.new", {{"width", 400}, {"height", 300}, {"pages", 1}});
    app.command("style.paragraph.create", {{"name", "Body"}});
    const auto dialog = [&] { return app.call("ui.inspect")["result"]["dialog"]; };
    const auto typed = [&](const std::string& key, const std::string& text) {
        ASSERT_TRUE(real.click(key)) << key;
        ASSERT_EQ(app.call("ui.key", {{"key", "A"}, {"cmd", true}})["ok"], true);
        ASSERT_TRUE(app.input_drained());
        ASSERT_EQ(app.call("ui.text", {{"text", text}})["ok"], true);
        ASSERT_TRUE(app.input_drained());
    };

    ASSERT_EQ(app.call("ui.dialog.open", {{"id", "paragraphStyleOptions"}, {"fields", {{"style", "Body"}}}})["ok"], true);
    ASSERT_TRUE(real.click("Basic Character Formats"));
    typed("pssize", "14");
    ASSERT_TRUE(real.click("General"));  // leaving the field sets the size
    typed("rename", "Body Large");
    ASSERT_TRUE(real.click("Export Tagging"));
    ASSERT_TRUE(eventually([&] { return dialog()["fields"]["x.tag"] == "[Automatic]"; })) << dialog().dump();
    ASSERT_EQ(app.call("ui.dialog.set", {{"field", "x.tag"}, {"value", "h2"}})["ok"], true);
    const Value fields = dialog()["fields"];
    EXPECT_EQ(fields["c.size"], 14.0) << fields.dump();
    EXPECT_EQ(fields["rename"], "Body Large") << fields.dump();
    ASSERT_TRUE(real.click("  OK  "));
    ASSERT_TRUE(eventually([&] { return dialog().is_null(); })) << dialog().dump();

    const Value names = app.command("style.list")["paragraph"];
    EXPECT_NE(std::find(names.begin(), names.end(), Value("Body Large")), names.end()) << names.dump();
    EXPECT_EQ(std::find(names.begin(), names.end(), Value("Body")), names.end()) << names.dump();
    ASSERT_EQ(app.call("ui.dialog.open", {{"id", "paragraphStyleOptions"}, {"fields", {{"name", "Body Large"}}}})["ok"],
              true);
    ASSERT_TRUE(real.click("Basic Character Formats"));
    EXPECT_TRUE(eventually([&] {
        const Value widgets = app.call("test.widgets")["result"];
        for (const Value& w : widgets)
            if (w["key"] == "pssize") return w["text"] == "14 pt";
        return false;
    }));
    ASSERT_TRUE(real.click("Export Tagging"));
    EXPECT_TRUE(eventually([&] { return dialog()["fields"]["x.tag"] == "h2"; })) << dialog().dump();
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// The Color and Gradient panels in the window. A frame with an RGB fill: the Color panel (the
// flyout of "openPanel") in RGB mode, R typed as 255: the fill's colour is named for red 255
// (the channel went as the fraction 1). Then the Gradient panel: a stop dragged along the ramp
// in 60 steps sends one command, one undo step, which one `edit.undo` takes back.
TEST_F(Xvfb, ColorChannelAndGradientStopDrag) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    app.command("file.new");
    const Value frame = app.command("frame.create", {{"rect", {36, 36, 200, 200}}});
    ASSERT_TRUE(frame["id"].is_number_unsigned()) << frame.dump();
    app.command("selection.set", {{"ids", {frame["id"]}}});
    app.command("object.color", {{"color", "#336699"}});
    const auto fill = [&] {
        const Value inspected = app.ok("document.inspect");
        for (const Value& spread : inspected["spreads"])
            for (const Value& item : spread["items"])
                if (item["id"] == frame["id"]) return item["fill"].get<std::string>();
        return std::string();
    };
    const auto centre = [](const Value& w) {
        return Value{{"x", w["rect"][0].get<double>() + w["rect"][2].get<double>() / 2},
                     {"y", w["rect"][1].get<double>() + w["rect"][3].get<double>() / 2}};
    };
    ASSERT_EQ(app.call("ui.set", {{"openPanel", "color"}})["ok"], true);
    const Value mode = app.drawn_widget("CMYK");
    ASSERT_TRUE(mode.is_object()) << app.call("test.widgets").dump();
    app.ok("ui.click", centre(mode));
    app.input_drained();
    const Value rgb = app.drawn_widget("RGB");
    ASSERT_TRUE(rgb.is_object()) << app.call("test.widgets").dump();
    app.ok("ui.click", centre(rgb));
    app.input_drained();
    const Value field = app.drawn_widget("ch_R");
    ASSERT_TRUE(field.is_object()) << app.call("test.widgets").dump();
    EXPECT_EQ(field["text"], "51");
    app.ok("ui.click", centre(field));
    app.input_drained();
    app.ok("ui.key", {{"key", "A"}, {"ctrl", true}});
    app.ok("ui.text", {{"text", "255"}});
    app.ok("ui.key", {{"key", "Enter"}});
    app.input_drained();
    // The name is made from the colour's whole channels: red 255, green and blue as they were.
    EXPECT_TRUE(eventually([&] { return fill().starts_with("R=255 G=10"); })) << fill();

    // The Gradient panel on a gradient fill.
    app.command("object.gradient");
    const std::string gradient = fill();
    ASSERT_EQ(app.call("ui.set", {{"openPanel", "gradient"}})["ok"], true);
    const Value ramp = app.drawn_widget("grad_ramp");
    ASSERT_TRUE(ramp.is_object()) << app.call("test.widgets").dump();
    const double left = ramp["rect"][0].get<double>() + 6, width = ramp["rect"][2].get<double>() - 12;
    const double y = ramp["rect"][1].get<double>() + 18 + 8;
    const bool could_undo = app.ok("document.inspect")["canUndo"];
    ASSERT_TRUE(could_undo);
    ASSERT_EQ(app.call("ui.drag", {{"x", left + width}, {"y", y}, {"toX", left + width * 0.6}, {"toY", y}, {"steps", 60}})["ok"],
              true);
    app.input_drained();
    ASSERT_TRUE(eventually([&] { return fill() != gradient; })) << fill();
    const std::string dragged = fill();
    app.command("edit.undo");
    EXPECT_EQ(fill(), gradient) << "one undo step takes the whole drag back";
    app.command("edit.redo");
    EXPECT_EQ(fill(), dragged);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}


// The bars in the window: a selected frame gets the task bar under its box, inside the canvas;
// with the control bar on, a rotation of 90 typed in it turns the frame, and with text selected
// its size field gives the text 14 points in one undo step; "Hide Bar" hides the task bar, and
// it stays hidden after a restart.
TEST_F(Xvfb, ControlBarAndTaskBar) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    app.command("file.new");
    const Value frame = app.command("frame.create", {{"rect", {72, 72, 300, 200}}, {"content", "text"},
                                                     {"text", "hello world"}, {"caret", false}});
    ASSERT_TRUE(frame["id"].is_number_unsigned()) << frame.dump();
    app.command("selection.set", {{"ids", {frame["id"]}}});
    const auto centre_click = [&](const std::string& key) {
        const Value w = app.drawn_widget(key);
        if (!w.is_object()) return false;
        const double x = w["rect"][0].get<double>() + w["rect"][2].get<double>() / 2;
        const double y = w["rect"][1].get<double>() + w["rect"][3].get<double>() / 2;
        return app.call("ui.click", {{"x", x}, {"y", y}})["ok"] == true && app.input_drained();
    };
    // Types `text` over the number field `key` and presses Enter.
    const auto enter = [&](const std::string& key, const std::string& text) {
        if (!centre_click(key)) return false;
        app.ok("ui.key", {{"key", "A"}, {"cmd", true}});
        app.ok("ui.text", {{"text", text}});
        app.ok("ui.key", {{"key", "Enter"}});
        return app.input_drained();
    };
    const auto bounds = [&] {
        const Value inspected = app.ok("document.inspect");
        for (const Value& spread : inspected["spreads"])
            for (const Value& item : spread["items"])
                if (item["id"] == frame["id"]) return item["bounds"];
        return Value();
    };

    // The task bar under the selection's box, inside the canvas.
    const Value bar = app.drawn_widget("task_bar");
    const Value box = app.drawn_widget("selection_box");
    ASSERT_TRUE(bar.is_object() && box.is_object()) << app.call("test.widgets").dump();
    const Value canvas = app.call("ui.inspect")["result"]["canvasRect"];
    ASSERT_EQ(canvas.size(), 4u) << canvas.dump();
    const auto at = [](const Value& r, int i) { return r[i].get<double>(); };
    EXPECT_NEAR(at(bar["rect"], 1), at(box["rect"], 1) + at(box["rect"], 3) + 14, 0.5) << bar.dump() << box.dump();
    EXPECT_NEAR(at(bar["rect"], 3), 36, 0.5);
    EXPECT_GE(at(bar["rect"], 0), at(canvas, 0) + 8 - 0.5);
    EXPECT_LE(at(bar["rect"], 0) + at(bar["rect"], 2), at(canvas, 0) + at(canvas, 2) - 8 + 0.5);
    EXPECT_LE(at(bar["rect"], 1) + at(bar["rect"], 3), at(canvas, 1) + at(canvas, 3) - 4 + 0.5);

    // The control bar's rotation field turns the frame: its bounds swap width and height.
    ASSERT_EQ(app.call("ui.set", {{"controlBar", true}})["ok"], true);
    ASSERT_EQ(app.call("ui.set", {{"controlBar", true}})["ok"], true);
    ASSERT_TRUE(app.drawn_widget("crot").is_object()) << app.call("test.widgets").dump();
    ASSERT_TRUE(enter("crot", "90"));
    Value b;
    ASSERT_TRUE(eventually([&] {
        b = bounds();
        return b.is_array() && std::abs(at(b, 2) - at(b, 0) - 128) < 0.01;
    })) << b.dump();
    EXPECT_NEAR(at(b, 3) - at(b, 1), 228, 0.01);

    // Text selected: the size field in one undo step.
    app.command("text.select", {{"story", frame["story"]}, {"anchor", 0}, {"focus", 5}});
    ASSERT_TRUE(app.drawn_widget("csize").is_object()) << app.call("test.widgets").dump();
    const std::size_t steps = app.command("document.history")["undo"].size();
    ASSERT_TRUE(enter("csize", "14"));
    ASSERT_TRUE(eventually([&] { return app.command("type.selectionAttrs")["chars"]["size"] == 14.0; }))
        << app.command("type.selectionAttrs").dump();
    EXPECT_EQ(app.command("document.history")["undo"].size(), steps + 1);

    // "Hide Bar", kept after a restart.
    // The Properties panel has a "More Options" of its own: the dock shows the Layers tab.
    ASSERT_TRUE(centre_click("layers"));
    ASSERT_TRUE(centre_click("More Options"));
    ASSERT_TRUE(centre_click("Hide Bar"));
    ASSERT_TRUE(eventually([&] { return app.call("ui.inspect")["result"]["ui"]["taskBar"] == false; }));
    ASSERT_TRUE(eventually([&] { return !app.test_widget("task_bar").is_object(); }));
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);

    Program again(home_, window_env());
    ASSERT_TRUE(again.start()) << slurp(again.stderr_path());
    EXPECT_EQ(again.call("ui.inspect")["result"]["ui"]["taskBar"], false);
    EXPECT_EQ(again.call("app.quit")["ok"], true);
    EXPECT_EQ(again.wait(), 0);
}

// The Pages panel in the window: a 12-page document, its tab clicked, page 2 clicked and page 4
// Shift-clicked, "Delete Page" from the page menu: 9 pages remain; quitting while the pictures
// of the changed document are still being rendered exits with 0.
TEST_F(Xvfb, PagesPanelRangeSelectionAndPageMenuDelete) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    app.command("file.new");
    app.command("layout.pages.insert", {{"count", 11}});
    const auto pages = [&] {
        std::size_t n = 0;
        const Value doc = app.call("document.inspect")["result"];
        for (const Value& s : doc["spreads"]) n += s["pages"].size();
        return n;
    };
    ASSERT_EQ(pages(), 12u);
    const auto click = [&](const std::string& key, const char* button = "primary", bool shift = false) {
        const auto at = stable_centre(app, key);
        if (!at) return false;
        return app.call("ui.click", {{"x", (*at)[0]}, {"y", (*at)[1]}, {"button", button}, {"shift", shift}})["ok"] == true;
    };
    const auto selected = [&] {
        std::vector<std::string> out;
        const Value widgets = app.call("test.widgets")["result"];
        for (const Value& w : widgets)
            if (w["kind"] == "page" && w["checked"] == true) out.push_back(w["key"]);
        return out;
    };
    ASSERT_TRUE(click("pages"));
    ASSERT_TRUE(click("page 2"));
    ASSERT_TRUE(eventually([&] { return selected() == std::vector<std::string>{"page 2"}; })) << app.call("test.widgets").dump();
    ASSERT_TRUE(click("page 4", "primary", true));
    const std::vector<std::string> range{"page 2", "page 3", "page 4"};
    ASSERT_TRUE(eventually([&] { return selected() == range; })) << app.call("test.widgets").dump();
    ASSERT_TRUE(click("page 3", "right"));
    ASSERT_TRUE(click("Delete Page"));
    EXPECT_TRUE(eventually([&] { return pages() == 9u; })) << pages();
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// The Layers tab and the Scripts panel in the window: the tab clicked, "Create New Layer" adds a
// layer; a new script edited to hold "😀" is in ui.json after quitting, and the next run writes
// it back byte for byte.
TEST_F(Xvfb, LayersTabAndAScriptThatSurvivesARestart) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    app.command("file.new");
    const auto click = [&](const Value& w) {
        if (!w.is_object()) return false;
        return app.call("ui.click", {{"x", w["rect"][0].get<double>() + w["rect"][2].get<double>() / 2},
                                     {"y", w["rect"][1].get<double>() + w["rect"][3].get<double>() / 2}})["ok"] == true;
    };
    const auto layer_count = [&] { return app.ok("document.inspect")["layers"].size(); };
    ASSERT_EQ(layer_count(), 1u);
    ASSERT_TRUE(click(app.drawn_widget("layers"))) << app.call("test.widgets").dump();
    ASSERT_TRUE(click(app.drawn_widget("Create New Layer"))) << app.call("test.widgets").dump();
    std::size_t layers = 0;
    eventually([&] { return (layers = layer_count()) == 2; });
    EXPECT_EQ(layers, 2u);

    app.ok("ui.set", {{"openPanel", "scripts"}});
    ASSERT_TRUE(click(app.drawn_widget("New"))) << app.call("test.widgets").dump();
    // The new script's editor, once it shows the starter text and stays in place (the list above
    // it grows by the new row a frame later).
    Value editor;
    steady(
        editor,
        [&] {
            Value found;
            for (const Value& w : app.ok("test.widgets"))
                if (w["key"] == "Script text" && w["text"] == "# command.id {json} per line\n") found = w;
            return found;
        },
        [](const Value& seen, const Value& now) {
            return now.is_object() && seen.is_object() && now["rect"] == seen["rect"];
        },
        std::chrono::milliseconds(40));
    ASSERT_TRUE(editor.is_object()) << app.call("test.widgets").dump();
    app.ok("ui.click", {{"x", editor["rect"][0].get<double>() + 30}, {"y", editor["rect"][1].get<double>() + 8}});
    app.input_drained();
    app.ok("ui.text", {{"text", "\xF0\x9F\x98\x80"}});
    app.input_drained();
    std::string typed;
    eventually([&] {
        for (const Value& w : app.ok("test.widgets"))
            if (w["key"] == "Script text") typed = w["text"];
        return typed.find("\xF0\x9F\x98\x80") != std::string::npos;
    });
    ASSERT_NE(typed.find("\xF0\x9F\x98\x80"), std::string::npos) << typed;
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);

    const fs::path ui_json = home_ / ".config/Quendrel/ui.json";
    const auto scripts = [&] { return Value::parse(slurp(ui_json), nullptr, false)["scripts"]; };
    const Value first = scripts();
    ASSERT_TRUE(first.is_array()) << slurp(ui_json);
    ASSERT_EQ(first.size(), 3u) << first.dump();
    EXPECT_EQ(first[2][0], "Script 3");
    EXPECT_EQ(first[2][1], typed);

    Program again(home_, window_env());
    ASSERT_TRUE(again.start()) << slurp(again.stderr_path());
    EXPECT_EQ(again.call("app.quit")["ok"], true);
    EXPECT_EQ(again.wait(), 0);
    EXPECT_EQ(scripts(), first);
}


// In the window, with "hello" selected: in the Character panel a size typed as 0 is held at the
// field's least, 0.1 pt, so no zero size reaches the engine. Then the Glyphs panel, opened
// through the interface state: the search "U+00E9" typed, a click on the cell of "é" inserts it
// in place of the selection.
TEST_F(Xvfb, GlyphsInsertAndCharacterSizeHeldToItsBounds) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    app.command("file.new");
    const Value frame =
        app.command("frame.create", {{"rect", {36, 36, 360, 300}}, {"content", "text"}, {"text", "hello world"}});
    ASSERT_TRUE(frame["story"].is_number_unsigned()) << frame.dump();
    app.command("text.select", {{"story", frame["story"]}, {"anchor", 0}, {"focus", 5}});
    const auto click = [&](const Value& w, double dx, double dy) {
        const double x = w["rect"][0].get<double>() + dx, y = w["rect"][1].get<double>() + dy;
        return app.call("ui.click", {{"x", x}, {"y", y}})["ok"] == true;
    };
    const auto centre = [&](const Value& w) {
        return click(w, w["rect"][2].get<double>() / 2, w["rect"][3].get<double>() / 2);
    };
    const auto preview = [&] {
        const Value stories = app.call("document.inspect")["result"]["stories"];
        for (const Value& s : stories)
            if (s["id"] == frame["story"]) return s["preview"].get<std::string>();
        return std::string();
    };

    // The Character panel's size field: "0" and Enter.
    const double before = app.command("type.selectionAttrs")["chars"]["size"].get<double>();
    ASSERT_EQ(app.call("ui.set", {{"openPanel", "character"}})["ok"], true);
    const Value size = app.drawn_widget("pcs");
    ASSERT_TRUE(size.is_object()) << app.call("test.widgets").dump();
    ASSERT_TRUE(centre(size));
    ASSERT_EQ(app.call("ui.key", {{"key", "A"}, {"ctrl", true}})["ok"], true);
    ASSERT_EQ(app.call("ui.text", {{"text", "0"}})["ok"], true);
    ASSERT_EQ(app.call("ui.key", {{"key", "Enter"}})["ok"], true);
    double after = before;
    eventually([&] { return (after = app.command("type.selectionAttrs")["chars"]["size"].get<double>()) != before; });
    EXPECT_NEAR(after, 0.1, 1e-9);

    // The Glyphs panel.
    ASSERT_EQ(app.call("ui.set", {{"openPanel", "glyphs"}})["ok"], true);
    const Value search = app.drawn_widget("Search: character or U+code");
    ASSERT_TRUE(search.is_object()) << app.call("test.widgets").dump();
    ASSERT_TRUE(centre(search));
    ASSERT_EQ(app.call("ui.text", {{"text", "U+00E9"}})["ok"], true);
    // "é" and the characters of the query itself ("+", "0", "9", "E", "U"), by code point: "é"
    // (U+00E9) is the sixth cell.
    Value grid;
    eventually([&] { return (grid = app.test_widget("glyph_grid")).is_object() && grid["text"] == "6"; });
    ASSERT_EQ(grid["text"], "6") << grid.dump();
    const int columns = std::max(1, static_cast<int>(grid["rect"][2].get<double>() / 30 + 0.5));
    ASSERT_TRUE(click(grid, (5 % columns) * 30 + 15, (5 / columns) * 30 + 15));
    std::string text;
    eventually([&] { return (text = preview()).rfind("\xC3\xA9", 0) == 0; });
    EXPECT_EQ(text, "\xC3\xA9 world");

    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// The general dialogs in the window: Go to Page with a page the document lacks keeps the dialog
// and says why in the status line; Find/Change, filled by real clicks and typed text, changes
// every match at once, and one undo brings the text back.
TEST_F(Xvfb, GoToPageAndFindChangeInTheWindow) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.command("file.new", {{"width", 400}, {"height", 300}, {"pages", 1}});
    const auto inspect = [&] { return app.call("ui.inspect")["result"]; };
    const auto dialog = [&] { return inspect()["dialog"]; };

    ASSERT_EQ(app.call("ui.menu.invoke", {{"command", "view.goToPage"}})["ok"], true);
    ASSERT_TRUE(eventually([&] { return dialog().is_object(); }));
    EXPECT_EQ(dialog()["id"], "goToPage");
    ASSERT_EQ(app.call("ui.dialog.set", {{"field", "page"}, {"value", "99"}})["ok"], true);
    ASSERT_TRUE(real.click("  OK  "));
    ASSERT_TRUE(eventually([&] { return inspect()["status"] == "Aucune page \u00ab 99 \u00bb"; })) << inspect()["status"];
    EXPECT_EQ(dialog()["id"], "goToPage");  // kept, with what was typed
    EXPECT_EQ(dialog()["fields"]["page"], "99");
    ASSERT_EQ(app.call("ui.dialog.cancel")["ok"], true);

    const Value frame = app.command("frame.create", {{"rect", {36, 36, 360, 260}}, {"content", "text"}});
    ASSERT_TRUE(frame["story"].is_number_unsigned()) << frame.dump();
    const std::uint64_t story = frame["story"];
    app.command("story.setText", {{"story", story}, {"text", "The colour of colour."}});
    const auto text = [&] {
        const Value inspected = app.ok("document.inspect");
        for (const Value& s : inspected["stories"])
            if (s["id"] == story) return s["preview"].get<std::string>();
        return std::string();
    };
    ASSERT_EQ(app.call("ui.menu.invoke", {{"command", "app.findChange"}})["ok"], true);
    ASSERT_TRUE(eventually([&] { return dialog().is_object() && dialog()["id"] == "findChange"; }));
    ASSERT_TRUE(real.click("find"));
    ASSERT_TRUE(app.input_drained());
    ASSERT_EQ(app.call("ui.text", {{"text", "colour"}})["ok"], true);
    ASSERT_TRUE(app.input_drained());
    ASSERT_TRUE(real.click("change"));
    ASSERT_TRUE(app.input_drained());
    ASSERT_EQ(app.call("ui.text", {{"text", "color"}})["ok"], true);
    ASSERT_TRUE(app.input_drained());
    EXPECT_TRUE(eventually([&] { return dialog()["fields"]["change"] == "color"; })) << dialog();
    ASSERT_TRUE(real.click("Change All"));
    EXPECT_TRUE(eventually([&] { return text() == "The color of color."; })) << text();
    EXPECT_EQ(dialog()["id"], "findChange");  // the button leaves the dialog open
    app.command("edit.undo");
    EXPECT_EQ(text(), "The colour of colour.");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// The Properties panel in the window: a selected frame's W typed as "100mm" sets its width; "nan"
// leaves the document as it was; with nothing selected, the page count 3 → 5 inserts two pages.
TEST_F(Xvfb, PropertiesPanelTransformAndPageCount) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    app.command("file.new", {{"pages", 3}, {"facingPages", false}});
    const Value made = app.command("frame.create", {{"rect", {72, 72, 172, 172}}});
    const std::uint64_t id = made["id"];
    app.command("selection.set", {{"ids", {id}}});
    // Click the field, select all, type, Enter.
    const auto type_into = [&](const std::string& key, const std::string& text) {
        const auto at = stable_centre(app, key);
        if (!at) return false;
        app.ok("ui.click", {{"x", (*at)[0]}, {"y", (*at)[1]}});
        app.input_drained();
        app.ok("ui.key", {{"key", "A"}, {"cmd", true}});
        app.input_drained();
        app.ok("ui.text", {{"text", text}});
        app.input_drained();
        app.ok("ui.key", {{"key", "Enter"}});
        app.input_drained();
        return true;
    };
    const auto width = [&] {
        const Value items = app.ok("document.inspect")["spreads"][0]["items"];
        for (const Value& item : items)
            if (item["id"] == id) return item["bounds"][2].get<double>() - item["bounds"][0].get<double>();
        return -1.0;
    };
    ASSERT_TRUE(type_into("width", "100mm")) << app.call("test.widgets").dump();
    ASSERT_TRUE(eventually([&] { return std::abs(width() - 283.46) < 0.01; })) << width();
    const Value before = app.ok("document.inspect");
    ASSERT_TRUE(type_into("width", "nan"));
    app.ok("ui.inspect");
    EXPECT_EQ(app.ok("document.inspect"), before);

    app.command("selection.set", {{"ids", Value::array()}});
    ASSERT_TRUE(type_into("pagecount", "5")) << app.call("test.widgets").dump();
    ASSERT_TRUE(eventually([&] { return app.ok("document.inspect")["pageCount"] == 5; }))
        << app.ok("document.inspect")["pageCount"];
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// The small panels in the window: "Align left" of the Align panel aligns two frames; an overset
// frame shows a red dot and one error in the Preflight panel and the status bar, and a click on
// the finding selects the frame (the status bar's count is the same memo's, tested with it).
TEST_F(Xvfb, AlignAndPreflightPanels) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    app.command("file.new", {{"pages", 1}, {"facingPages", false}});
    const std::uint64_t a = app.command("frame.create", {{"rect", {100, 100, 200, 150}}})["id"];
    const std::uint64_t b = app.command("frame.create", {{"rect", {300, 200, 400, 250}}})["id"];
    app.command("selection.set", {{"ids", {a, b}}});
    app.ok("ui.set", {{"openPanel", "align"}});
    const auto click = [&](const std::string& key) {
        const auto at = stable_centre(app, key);
        if (!at) return false;
        return app.call("ui.click", {{"x", (*at)[0]}, {"y", (*at)[1]}})["ok"] == true;
    };
    const auto left_of = [&](std::uint64_t id) {
        const Value items = app.ok("document.inspect")["spreads"][0]["items"];
        for (const Value& item : items)
            if (item["id"] == id) return item["bounds"][0].get<double>();
        return -1.0;
    };
    ASSERT_TRUE(click("Align left edges")) << app.call("test.widgets").dump();
    ASSERT_TRUE(eventually([&] { return left_of(b) == 100; })) << left_of(b);

    const std::uint64_t over = app.command(
        "frame.create", {{"rect", {36, 300, 60, 314}}, {"content", "text"}, {"text", std::string(400, 'x')}})["id"];
    app.command("selection.set", {{"ids", Value::array()}});
    app.ok("ui.set", {{"openPanel", "preflight"}});
    ASSERT_TRUE(eventually([&] {
        const Value dot = app.test_widget("preflight-dot");
        return dot.is_object() && dot["text"] == "red";
    })) << app.test_widget("preflight-dot");
    Value finding;
    ASSERT_TRUE(eventually([&] {
        for (const Value& w : app.ok("test.widgets"))
            // The finding in the interface language (French here).
            if (w["kind"] == "menuItem" && w["key"].get<std::string>().find("Texte en exc\u00E8s") != std::string::npos)
                finding = w;
        return finding.is_object();
    }));
    const bool counted = eventually([&] {
        for (const Value& w : app.ok("test.widgets"))
            // "1 errors, N warnings" in the interface language.
            if (w["kind"] == "label" && w["text"].is_string() && w["text"].get<std::string>().starts_with("1 ") &&
                w["text"].get<std::string>().find(", ") != std::string::npos)
                return true;
        return false;
    });
    EXPECT_TRUE(counted) << app.call("test.widgets").dump();
    ASSERT_TRUE(click(finding["key"]));
    ASSERT_TRUE(eventually([&] {
        const Value sel = app.ok("document.inspect")["selection"];
        return sel.is_object() && sel["items"] == Value::array({over});
    })) << app.ok("document.inspect")["selection"].dump();
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// The Styles panel and the Paragraph panel in the window: a click on a paragraph style applies
// it and keeps the paragraph's local override; the same click with Alt clears it; the right
// indent typed as "5mm" in the Paragraph panel is 14.17 points.
TEST_F(Xvfb, StylesPanelAppliesAndParagraphPanelIndents) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    app.command("file.new");
    const Value frame =
        app.command("frame.create", {{"rect", {36, 36, 360, 300}}, {"content", "text"}, {"text", "hello world"}});
    ASSERT_TRUE(frame["story"].is_number_unsigned()) << frame.dump();
    app.command("style.paragraph.create", {{"name", "Heading 1"}});
    app.command("text.select", {{"story", frame["story"]}, {"anchor", 0}, {"focus", 0}});
    app.command("type.para", {{"attrs", {{"spaceBefore", 3}}}});
    const auto attrs = [&] { return app.command("type.selectionAttrs"); };
    ASSERT_EQ(attrs()["paraOverrides"], 1);
    // A panel just opened lays its rows out over a frame or two: clicks wait for a still place.
    const auto click = [&](const std::string& key, bool alt) {
        const auto at = stable_centre(app, key);
        if (!at) return false;
        return app.call("ui.click", {{"x", (*at)[0]}, {"y", (*at)[1]}, {"alt", alt}})["ok"] == true;
    };

    ASSERT_EQ(app.call("ui.set", {{"openPanel", "paragraphStyles"}})["ok"], true);
    ASSERT_TRUE(click("Heading 1", false));
    EXPECT_TRUE(eventually([&] { return attrs()["paragraphStyle"] == "Heading 1"; })) << attrs().dump();
    EXPECT_EQ(attrs()["paraOverrides"], 1) << "a plain click keeps the override";
    // Far enough from the first click not to make a double click, which opens the options.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ASSERT_TRUE(click("Heading 1", true));
    EXPECT_TRUE(eventually([&] { return attrs()["paraOverrides"] == 0; })) << attrs().dump();
    EXPECT_EQ(attrs()["paragraphStyle"], "Heading 1");
    EXPECT_TRUE(app.call("ui.inspect")["result"]["dialog"].is_null());

    ASSERT_EQ(app.call("ui.set", {{"openPanel", "paragraph"}})["ok"], true);
    // Each step once the frames took the last one and drew a few more: keys sent at once could
    // reach the field before the click that focuses it.
    const auto settled = [&] {
        app.input_drained();
        app.frames_drawn();
    };
    ASSERT_TRUE(click("pp0b", false));
    settled();
    ASSERT_EQ(app.call("ui.key", {{"key", "A"}, {"cmd", true}})["ok"], true);
    settled();
    ASSERT_EQ(app.call("ui.text", {{"text", "5mm"}})["ok"], true);
    settled();
    // A press elsewhere ends the entry.
    ASSERT_TRUE(click("Direction", false));
    EXPECT_TRUE(eventually([&] {
        const Value v = attrs()["para"]["rightIndent"];
        return v.is_number() && std::abs(v.get<double>() - 14.17) < 0.01;
    })) << attrs()["para"].dump();
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// With no document open: a dropped InDesign file opens the guide with its refusal as the notice
// and Escape closes it; the start screen lists the seven template cards, and a double click on
// one makes a document of that template's page size.
TEST_F(Xvfb, StartScreenCardsAndTheInDesignGuide) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    const fs::path indd = home_ / "Book.indd";
    std::ofstream(indd) << "not a layout";
    ASSERT_EQ(app.call("test.drop", {{"paths", Value::array({indd.string()})}})["ok"], true);
    const Value notice = app.drawn_widget("notice");
    ASSERT_TRUE(notice.is_object()) << app.call("test.widgets").dump();
    EXPECT_NE(notice["text"].get<std::string>().find("Book.indd"), std::string::npos) << notice.dump();
    app.ok("ui.key", {{"key", "Escape"}});
    EXPECT_TRUE(eventually([&] { return !app.test_widget("notice").is_object(); }));

    // The last "card" widgets of the last frame once their places have settled: their keys,
    // and the last one of `key`.
    const auto settled_cards = [&](const std::string& key, std::size_t count) {
        std::pair<std::vector<std::string>, Value> cards;
        steady(
            cards,
            [&] {
                std::pair<std::vector<std::string>, Value> now;
                for (const Value& w : app.ok("test.widgets"))
                    if (w["kind"] == "card" && w["key"] != "indesign") {
                        now.first.push_back(w["key"]);
                        if (w["key"] == key) now.second = w;
                    }
                return now;
            },
            [&](const auto& seen, const auto& now) {
                return now.first.size() == count && seen.second.is_object() && now.second["rect"] == seen.second["rect"];
            },
            std::chrono::milliseconds(40));
        return cards;
    };
    const auto click = [&](const Value& w, int count) {
        app.ok("ui.click", {{"x", w["rect"][0].get<double>() + w["rect"][2].get<double>() / 2},
                            {"y", w["rect"][1].get<double>() + w["rect"][3].get<double>() / 2},
                            {"count", count}});
    };
    // The seven cards of the start screen; one opens the template dialog over it, whose own
    // card of the same template, double-clicked, makes the document at once.
    const auto [keys, start_card] = settled_cards("zine", 7);
    EXPECT_EQ(keys, (std::vector<std::string>{"carnet", "dossier", "livret", "zine", "portfolio", "affiche", "vierge"}));
    ASSERT_TRUE(start_card.is_object());
    click(start_card, 1);
    Value dialog;
    eventually([&] { return (dialog = app.call("ui.inspect")["result"]["dialog"]).is_object(); });
    ASSERT_TRUE(dialog.is_object());
    EXPECT_EQ(dialog["id"], "qdTemplate");
    EXPECT_EQ(dialog["fields"]["template"], "zine");
    const Value dialog_card = settled_cards("zine", 14).second;
    ASSERT_TRUE(dialog_card.is_object());
    click(dialog_card, 2);
    Value settings;
    eventually([&] {
        const Value doc = app.call("document.inspect");
        if (doc["ok"] == true) settings = doc["result"]["settings"];
        return settings.is_object();
    });
    ASSERT_TRUE(settings.is_object());
    EXPECT_NEAR(settings["pageWidth"].get<double>(), 105 * 72 / 25.4, 1e-6);
    EXPECT_NEAR(settings["pageHeight"].get<double>(), 148 * 72 / 25.4, 1e-6);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// The User Dictionary in the window: a word typed with spaces around it is added trimmed and
// listed, its Remove button takes it out again, and OK closes the dialog.
TEST_F(Xvfb, UserDictionaryAddAndRemove) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.command("file.new", {{"width", 400}, {"height", 300}, {"pages", 1}});
    const auto inspect = [&] { return app.call("ui.inspect")["result"]; };
    ASSERT_EQ(app.call("ui.menu.invoke", {{"command", "app.userDictionary"}})["ok"], true);
    ASSERT_TRUE(eventually([&] { return inspect()["dialog"]["id"] == "userDictionary"; }));
    ASSERT_TRUE(real.click("word"));
    ASSERT_TRUE(app.input_drained());
    ASSERT_EQ(app.call("ui.text", {{"text", "  ex~am~ple "}})["ok"], true);
    ASSERT_TRUE(app.input_drained());
    ASSERT_TRUE(real.click("Add"));
    EXPECT_TRUE(eventually([&] { return app.command("hyphenation.list") == Value::array({"ex~am~ple"}); }))
        << app.command("hyphenation.list");
    EXPECT_TRUE(eventually([&] { return inspect()["dialog"]["fields"]["word"] == ""; })) << inspect()["dialog"];
    ASSERT_TRUE(real.click("Remove"));
    EXPECT_TRUE(eventually([&] { return app.command("hyphenation.list") == Value::array(); }));
    ASSERT_TRUE(real.click("  OK  "));
    EXPECT_TRUE(eventually([&] { return inspect()["dialog"].is_null(); }));
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// The menus by real input at 1366 x 768: Escape closes an open submenu, then its menu; a click on
// the canvas while a menu is open only closes it (the selected frame stays selected); the Type
// menu, taller than the window, shows its down arrow and End brings its last item into view and
// takes the arrow away, in either language at 1366 x 768 and at 1440 x 900.
TEST_F(Xvfb, MenusCloseByEscapeAndAClickAndATallOneScrolls) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.ok("ui.set", {{"language", ""}});
    app.ok("ui.resize", {{"width", 1366}, {"height", 768}});
    ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["window"] == Value::array({1366, 768}); }));
    app.command("file.new", {{"width", 400}, {"height", 300}, {"pages", 1}});
    const Value frame = app.command("frame.create", {{"rect", {36, 36, 200, 120}}});
    app.command("selection.set", {{"ids", {frame["id"]}}});
    // Whether a menu's entry (or a scroll arrow) of that key is shown.
    const auto shown = [&](const std::string& key) {
        for (const Value& w : app.ok("test.widgets"))
            if (w["key"] == key && (w["kind"] == "menuItem" || w["kind"] == "menu" || w["kind"] == "menuScroll"))
                return true;
        return false;
    };
    const auto key = [&](const char* name) { return tool(fmt::format("xdotool key {}", name)).first; };
    // The menus' entries shown, for a failure's message.
    const auto entries = [&] {
        std::string out;
        for (const Value& w : app.ok("test.widgets"))
            if (w["kind"] == "menuItem" || w["kind"] == "menu") out += w["key"].get<std::string>() + " | ";
        return out;
    };

    ASSERT_TRUE(real.click_at("Object", 0, 0, 1, "menu"));
    ASSERT_TRUE(eventually([&] { return shown("Transform"); })) << entries();
    ASSERT_TRUE(real.move_to("Transform", "menu"));
    ASSERT_TRUE(eventually([&] { return shown("Move"); })) << entries();
    ASSERT_TRUE(key("Escape"));
    EXPECT_TRUE(eventually([&] { return !shown("Move") && shown("Transform"); }));  // the submenu only
    ASSERT_TRUE(key("Escape"));
    EXPECT_TRUE(eventually([&] { return !shown("Transform"); }));

    ASSERT_TRUE(real.click_at("File", 0, 0, 1, "menu"));
    ASSERT_TRUE(eventually([&] { return shown("Save As\u2026"); }));
    const Value ui = app.ok("ui.inspect");
    ASSERT_TRUE(real.click_at(ui["canvasRect"][0].get<double>() + ui["canvasRect"][2].get<double>() - 40,
                              ui["canvasRect"][1].get<double>() + ui["canvasRect"][3].get<double>() - 40));
    EXPECT_TRUE(eventually([&] { return !shown("Save As\u2026"); }));
    EXPECT_EQ(app.ok("document.inspect")["selection"]["items"], Value::array({frame["id"]}));
    EXPECT_TRUE(app.ok("ui.inspect")["picker"].is_null());

    // The Type menu in either language at either size: End shows its last item and no arrow down.
    const struct {
        const char* language;
        int width, height;
    } looks[] = {{"", 1366, 768}, {"fr", 1366, 768}, {"", 1440, 900}, {"fr", 1440, 900}};
    for (const auto& look : looks) {
        SCOPED_TRACE(fmt::format("{} {} x {}", look.language, look.width, look.height));
        app.ok("ui.set", {{"language", look.language}});
        app.ok("ui.resize", {{"width", look.width}, {"height", look.height}});
        ASSERT_TRUE(eventually([&] {
            return app.ok("ui.inspect")["window"] == Value::array({look.width, look.height});
        }));
        ASSERT_TRUE(real.click_at("Type", 0, 0, 1, "menu"));
        ASSERT_TRUE(eventually([&] { return shown("down"); })) << app.ok("test.widgets");
        EXPECT_FALSE(shown("up"));
        ASSERT_TRUE(key("End"));
        const auto last_inside = [&] {
            for (const Value& w : app.ok("test.widgets"))
                if (w["key"] == "Go to Footnote Reference")
                    return w["rect"][1].get<double>() + w["rect"][3].get<double>() <= look.height;
            return false;
        };
        EXPECT_TRUE(eventually([&] { return shown("up") && !shown("down") && last_inside(); }))
            << shown("up") << shown("down") << last_inside() << " " << entries();
        ASSERT_TRUE(key("Escape"));
        EXPECT_TRUE(eventually([&] { return !shown("up"); }));
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// Dialogs by real keys: Go to Page opens with its one field focused and its text selected, so
// "3" and Return typed at once go to the third page; New Page Reference opens with the selected
// word as its first level, and the topic typed there over it is the entry's topic; Insert
// Variable is a submenu of the defined variables. In French.
TEST_F(Xvfb, GoToPageAPageReferenceAndAVariableFromItsList) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    const auto inspect = [&] { return app.call("ui.inspect")["result"]; };
    const auto dialog = [&] { return inspect()["dialog"]; };
    app.ok("ui.set", {{"language", "fr"}});
    app.command("file.new", {{"width", 400}, {"height", 300}, {"pages", 3}});
    ASSERT_TRUE(app.drawn_widget(brivane::ui::TEST_FIELD).is_object());
    ASSERT_TRUE(tool("xdotool keydown ctrl key j keyup ctrl type --delay 30 3").first);
    ASSERT_TRUE(eventually([&] { return dialog()["fields"]["page"] == "3"; })) << dialog();
    ASSERT_TRUE(tool("xdotool key Return").first);
    EXPECT_TRUE(eventually([&] { return dialog().is_null() && inspect()["currentPage"] == 2; })) << inspect().dump();

    const Value frame = app.command("frame.create", {{"rect", {36, 36, 360, 260}},
                                                     {"content", "text"},
                                                     {"text", "Apples and pears."},
                                                     {"caret", false}});
    app.command("text.select", {{"story", frame["story"]}, {"anchor", 0}, {"focus", 6}});
    ASSERT_EQ(app.call("ui.menu.invoke", {{"command", "index.addReference"}})["ok"], true);
    ASSERT_TRUE(eventually([&] { return dialog()["id"] == "indexReference"; })) << dialog();
    EXPECT_EQ(dialog()["fields"]["level1"], "Apples");
    ASSERT_TRUE(real.click("level1"));
    ASSERT_TRUE(tool("xdotool keydown ctrl key a keyup ctrl type --delay 30 Fruit").first);
    ASSERT_TRUE(eventually([&] { return dialog()["fields"]["level1"] == "Fruit"; })) << dialog();
    ASSERT_TRUE(tool("xdotool key Return").first);
    ASSERT_TRUE(eventually([&] { return dialog().is_null(); })) << dialog();
    const Value refs = app.command("index.list");
    ASSERT_EQ(refs.size(), 1u) << refs;
    EXPECT_EQ(refs[0]["topics"], Value::array({"Fruit"}));
    EXPECT_EQ(inspect()["status"], "R\u00e9f\u00e9rence de page \u00e0 \u00ab Fruit \u00bb ajout\u00e9e");

    // Type › Text Variables › Insert Variable lists the defined variables; one chosen is inserted.
    app.command("variables.define", {{"name", "Chapter"}, {"type", "custom"}, {"text", "One"}});
    app.command("text.select", {{"story", frame["story"]}, {"anchor", 0}, {"focus", 0}});
    const std::size_t before = app.command("story.get", {{"story", frame["story"]}})["text"].get<std::string>().size();
    ASSERT_TRUE(real.click_at("Type", 0, 0, 1, "menu"));
    ASSERT_TRUE(real.move_to("Text Variables", "menu"));
    ASSERT_TRUE(real.move_to("Insert Variable", "menu"));
    ASSERT_TRUE(real.click_at("Chapter", 0, 0, 1, "menuItem"));
    EXPECT_TRUE(eventually([&] {
        return app.command("story.get", {{"story", frame["story"]}})["text"].get<std::string>().size() == before + 3;
    }));
    EXPECT_EQ(inspect()["status"], "Ins\u00e9rer une variable : fait");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// At 1366 × 768 in French, with the Paragraph Styles flyout open from its dock icon, Type › Text
// Variables › Insert Variable is chosen by real hovering: each level opens above the flyout
// (every popup lies above the dock, its flyouts and the bars) and takes the click meant for it.
TEST_F(Xvfb, AThirdLevelSubmenuOpensAboveAnOpenFlyout) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    const std::array<double, 2> size{1366, 768};
    ASSERT_EQ(app.call("ui.resize", {{"width", size[0]}, {"height", size[1]}})["ok"], true);
    ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["window"] == Value::array({size[0], size[1]}); }));
    ASSERT_EQ(app.call("ui.set", {{"language", "fr"}})["ok"], true);
    app.command("file.new");
    const Value frame = app.command("frame.create", {{"rect", {36, 36, 360, 260}},
                                                     {"content", "text"},
                                                     {"text", "Apples and pears."},
                                                     {"caret", false}});
    app.command("variables.define", {{"name", "Chapter"}, {"type", "custom"}, {"text", "One"}});
    app.command("text.select", {{"story", frame["story"]}, {"anchor", 0}, {"focus", 0}});
    const auto text = [&] { return app.command("story.get", {{"story", frame["story"]}})["text"].get<std::string>(); };
    const std::size_t before = text().size();

    ASSERT_TRUE(app.drawn_widget("paragraphStyles").is_object()) << app.call("test.widgets").dump();
    ASSERT_TRUE(real.click_at("paragraphStyles", 0, 0, 1, "panelIcon"));
    ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["ui"]["openPanel"] == "paragraphStyles"; }))
        << app.ok("ui.inspect").dump();
    ASSERT_TRUE(real.click_at("Type", 0, 0, 1, "menu"));
    ASSERT_TRUE(real.move_to("Text Variables", "menu"));
    ASSERT_TRUE(real.move_to("Insert Variable", "menu"));
    // The third level opens where the flyout is: over its rows, so that only the layering decides.
    const Value chapter = app.drawn_widget("Chapter");
    const Value row = app.drawn_widget("[Basic Paragraph]");
    ASSERT_TRUE(chapter.is_object() && row.is_object()) << app.call("test.widgets").dump();
    const auto x = [](const Value& w, int k) { return w["rect"][k].get<double>(); };  // [x, y, w, h]
    EXPECT_GT(x(chapter, 0) + x(chapter, 2), x(row, 0)) << chapter << row;
    EXPECT_LT(x(chapter, 0), x(row, 0) + x(row, 2)) << chapter << row;
    EXPECT_FALSE(chapter.value("covered", false)) << chapter;
    ASSERT_TRUE(real.click_at("Chapter", 0, 0, 1, "menuItem"));
    EXPECT_TRUE(eventually([&] { return text().size() == before + 3; })) << text();
    EXPECT_EQ(app.ok("ui.inspect")["status"], "Ins\u00e9rer une variable : fait");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// Check Spelling in the window, in French (opened by Ctrl+I) and English (from the menu): the two
// unknown words are shown in turn, each selected; Change puts the suggestion in the story, Add to
// Dictionary puts the other word into the user dictionary, and the dialog says none is left.
TEST_F(Xvfb, CheckSpellingChangesAndAddsTheUnknownWords) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    const auto inspect = [&] { return app.call("ui.inspect")["result"]; };
    const auto dialog = [&] { return inspect()["dialog"]; };
    for (const char* language : {"fr", ""}) {
        SCOPED_TRACE(language);
        app.ok("ui.set", {{"language", language}});
        app.command("file.new", {{"width", 400}, {"height", 300}, {"pages", 1}});
        const Value frame = app.command("frame.create", {{"rect", {36, 36, 360, 260}},
                                                         {"content", "text"},
                                                         {"text", "Teh qwzz end."},
                                                         {"caret", false}});
        const std::uint64_t story = frame["story"];
        app.command("text.select", {{"story", story}, {"anchor", 0}, {"focus", 0}});
        if (*language) {
            ASSERT_TRUE(app.drawn_widget(brivane::ui::TEST_FIELD).is_object());
            ASSERT_TRUE(tool("xdotool keydown ctrl key i keyup ctrl").first);
        } else {
            ASSERT_EQ(app.call("ui.menu.invoke", {{"command", "spelling.check"}})["ok"], true);
        }
        ASSERT_TRUE(eventually([&] { return dialog()["id"] == "checkSpelling"; })) << dialog();
        EXPECT_EQ(dialog()["fields"]["word"], "Teh");
        const Value text = app.ok("document.inspect")["selection"]["text"];
        EXPECT_TRUE(text["anchor"] == 0 && text["focus"] == 3) << text;  // the word, selected
        // "the" chosen among the suggestions, then Change.
        const Value hints = dialog()["fields"]["suggestions"];
        const auto the = std::find(hints.begin(), hints.end(), Value("the"));
        ASSERT_NE(the, hints.end()) << hints;
        ASSERT_TRUE(real.click(fmt::format("suggestion{}", the - hints.begin())));
        ASSERT_TRUE(eventually([&] { return dialog()["fields"]["to"] == "the"; })) << dialog();
        ASSERT_TRUE(real.click("Change"));
        EXPECT_TRUE(eventually([&] { return dialog()["fields"]["word"] == "qwzz"; })) << dialog();
        EXPECT_EQ(inspect()["status"], *language ? "« Teh » remplacé par « the »"
                                                 : "Changed “Teh” to “the”");
        ASSERT_TRUE(real.click("Add to Dictionary"));
        EXPECT_TRUE(eventually([&] { return dialog()["fields"]["done"] == true; })) << dialog();
        EXPECT_EQ(inspect()["status"], *language ? "Il ne reste aucun mot inconnu" : "No unknown word is left");
        EXPECT_EQ(app.command("spelling.words"), Value::array({"qwzz"}));
        EXPECT_EQ(app.command("story.get", {{"story", story}})["text"], "the qwzz end.");
        ASSERT_TRUE(real.click("  OK  "));
        EXPECT_TRUE(eventually([&] { return dialog().is_null(); }));
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// The Hyperlinks and Bookmarks panels in the window, by real clicks: with text selected,
// "mailto:a@b.c" typed in the URL field and New make an email hyperlink; with the third page
// shown, "New Bookmark for This Page" adds a bookmark at page index 2.
TEST_F(Xvfb, HyperlinkFromTheSelectionAndABookmarkForThePageShown) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.command("file.new", {{"pages", 3}, {"facingPages", false}});
    const Value frame =
        app.command("frame.create", {{"rect", {36, 36, 360, 300}}, {"content", "text"}, {"text", "hello world"}});
    ASSERT_TRUE(frame["story"].is_number_unsigned()) << frame.dump();
    app.command("text.select", {{"story", frame["story"]}, {"anchor", 0}, {"focus", 5}});
    // The Layers tab in the dock, so that the only "New" is the Hyperlinks panel's.
    ASSERT_TRUE(real.click("layers")) << app.call("test.widgets").dump();
    app.ok("ui.set", {{"openPanel", "hyperlinks"}});
    ASSERT_TRUE(real.click("new_hyperlink_url")) << app.call("test.widgets").dump();
    ASSERT_TRUE(app.input_drained());
    app.ok("ui.key", {{"key", "A"}, {"cmd", true}});
    ASSERT_TRUE(app.input_drained());
    app.ok("ui.text", {{"text", "mailto:a@b.c"}});
    ASSERT_TRUE(app.input_drained());
    ASSERT_TRUE(eventually([&] { return app.test_widget("new_hyperlink_url")["text"] == "mailto:a@b.c"; }))
        << app.test_widget("new_hyperlink_url");
    // The one entry of an engine list once it holds one; null if it never does.
    const auto sole = [&](const char* list) {
        Value got;
        eventually([&] {
            got = app.command(list);
            return got.is_array() && got.size() == 1;
        });
        return got.is_array() && got.size() == 1 ? got[0] : Value();
    };
    ASSERT_TRUE(real.click("New"));
    const Value link = sole("hyperlink.list");
    EXPECT_EQ(link["dest"], (Value{{"kind", "email"}, {"value", "a@b.c"}})) << app.command("hyperlink.list");

    app.command("view.goToPage", {{"page", 3}});
    ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["currentPage"] == 2; })) << app.ok("ui.inspect").dump();
    app.ok("ui.set", {{"openPanel", "bookmarks"}});
    ASSERT_TRUE(real.click("New Bookmark for This Page")) << app.call("test.widgets").dump();
    EXPECT_EQ(sole("bookmark.list")["page"], 2) << app.command("bookmark.list");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// The start screen, with its template previews, as drawn in the window's central area (inside
// the bars, the tools panel and the expanded dock; the test runs' own controls over it), equals
// its golden image: each channel within 2, and at most 0.5 % of the pixels (40 at most), at
// anti-aliased edges, beyond that.
TEST_F(Xvfb, StartScreenMatchesItsGolden) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    // The pointer rests on the start screen's bare left margin: nothing shows as hovered.
    const auto [moved, said] = tool("xdotool search --name '^Quendrel$' mousemove --window %1 50 600");
    ASSERT_TRUE(moved) << said;
    // Once the seven cards stay in place (their previews are made in the frames that first draw them).
    Value cards;
    const bool still = steady(
        cards,
        [&] {
            Value now = Value::array();
            for (const Value& w : app.ok("test.widgets"))
                if (w["kind"] == "card" && w["key"] != "indesign") now.push_back(w["rect"]);
            return now;
        },
        [](const Value& seen, const Value& now) { return now.size() == 7 && now == seen; },
        std::chrono::milliseconds(40));
    ASSERT_TRUE(still) << app.call("test.widgets").dump();
    const auto image = shot_then_quit(app, home_ / "shot.png");
    ASSERT_TRUE(image);
    // Application bar 43, status bar 17, tools panel 40, icon column 37 and docked panel 253.
    const std::uint32_t x0 = 40, y0 = 43, w = image->width - x0 - 37 - 253, h = image->height - y0 - 17;
    expect_golden(crop_area(*image, x0, y0, w, h), w, h, "start_screen");
}

// The Table panel in the window: with the insertion point in a table of three rows, a real click
// on Rows and the keys Ctrl+A, 5 and Return add two rows below the last; then "0" keeps one row,
// and the table; Header Rows, where the panel first drew it, "1e308" is refused and adds no row.
// The rows are counted by `table.get`: `document.inspect` lists no tables.
TEST_F(Xvfb, TablePanelRowsTypedInTheWindow) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.command("file.new");
    const Value frame =
        app.command("frame.create", {{"rect", {36, 36, 360, 300}}, {"content", "text"}, {"text", "hello"}});
    ASSERT_TRUE(frame["story"].is_number_unsigned()) << frame.dump();
    app.command("text.select", {{"story", frame["story"]}, {"anchor", 5}, {"focus", 5}});
    const Value made = app.command("table.insert", {{"rows", 3}, {"cols", 2}});
    ASSERT_TRUE(made["table"].is_number_unsigned()) << made.dump();
    const auto rows = [&] {
        const Value got = app.command("table.get", {{"story", made["story"]}, {"table", made["table"]}});
        return got["rows"].is_array() ? got["rows"].size() : std::size_t{0};
    };
    ASSERT_EQ(rows(), 3u);
    // Each step once the frames took the last one: a window image waits for frames drawn after it.
    const auto settled = [&] { app.call("ui.screenshot"); };
    const auto type_rows = [&](const std::string& key) {
        if (!real.click("tp_rows")) return false;
        settled();
        if (!tool("xdotool keydown ctrl key a keyup ctrl").first) return false;
        settled();
        return tool("xdotool key " + key + " Return").first;
    };

    ASSERT_EQ(app.call("ui.set", {{"openPanel", "table"}})["ok"], true);
    ASSERT_TRUE(app.drawn_widget("tp_rows").is_object()) << app.call("test.widgets").dump();
    // Header Rows stays where the panel's first frame drew it: a click there lands in it.
    const Value header_first = app.drawn_widget("tp_hdr")["rect"];
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(app.test_widget("tp_hdr")["rect"], header_first);
    ASSERT_TRUE(type_rows("5"));
    EXPECT_TRUE(eventually([&] { return rows() == 5; })) << rows();
    ASSERT_TRUE(type_rows("0"));
    EXPECT_TRUE(eventually([&] { return rows() == 1; })) << rows();
    EXPECT_EQ(app.test_widget("tp_rows")["text"], "1");
    // Header Rows "1e308" in a table of three rows: refused by the field's name, no row added.
    ASSERT_TRUE(type_rows("3"));
    EXPECT_TRUE(eventually([&] { return rows() == 3; })) << rows();
    ASSERT_TRUE(type_into_field(app, real, [this](const std::string& c) { return tool(c); }, "tp_hdr", "1e308"));
    EXPECT_TRUE(eventually([&] {
        return app.ok("ui.inspect")["status"] ==
               "Rang\u00e9es d'en-t\u00eate : \u00ab 1e308 \u00bb est trop grand : au plus 2";
    })) << app.ok("ui.inspect")["status"];
    EXPECT_EQ(rows(), 3u);
    EXPECT_EQ(app.command("table.get", {{"story", made["story"]}, {"table", made["table"]}})["headerRows"], 0);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// Words typed by real keys into a cell of a table in a small frame: the word that pushes the last
// row out of the frame says so in the status bar, in French, once; the words after it do not say
// it again.
TEST_F(Xvfb, TypingInACellThatPushesRowsOutSaysSoOnce) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    app.command("file.new");
    const Value frame = app.command("frame.create", {{"rect", {36, 36, 240, 160}}, {"content", "text"}, {"text", "Menu"}});
    ASSERT_TRUE(frame["story"].is_number_unsigned()) << frame.dump();
    app.command("text.select", {{"story", frame["story"]}, {"anchor", 4}, {"focus", 4}});
    const Value made = app.command("table.insert", {{"rows", 3}, {"cols", 1}});
    ASSERT_TRUE(made["table"].is_number_unsigned()) << made.dump();
    app.command("tool.select", {{"tool", "type"}});
    const auto status = [&] { return app.ok("ui.inspect")["status"].get<std::string>(); };
    std::vector<std::string> said;
    // A letter at a time: what a letter said shows until the next one.
    const std::string text = "Soupe du jour aux legumes de saison et croutons dores au four avec fromage rape et herbes "
                             "fraiches du jardin, salade verte, tomates, olives et pain grille";
    for (const char letter : text) {
        ASSERT_TRUE(tool(letter == ' ' ? std::string("xdotool key space") : fmt::format("xdotool type '{}'", letter)).first);
        ASSERT_TRUE(app.input_drained());
        if (const std::string now = status(); !now.empty() && (said.empty() || said.back() != now)) said.push_back(now);
    }
    EXPECT_EQ(said, std::vector<std::string>{"La rang\u00e9e 3 ne tient pas : le tableau est en exc\u00e8s"})
        << app.command("table.get", {{"story", made["story"]}, {"table", made["table"]}}).dump();
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// At 1366 × 768 in French, the Table flyout opened by a real click on its dock icon is drawn at
// its final size with no further input: the flyout on the screen is the same before and after the
// pointer moves and comes back. Scrolled with the wheel to Header Rows, the field stays where it
// is shown, so that a real click there lands in it ("1" typed is one header row, no row added).
TEST_F(Xvfb, TableFlyoutFromItsIconStaysAsItOpened) {
    Program app(home_, screen_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    const auto run_tool = [this](const std::string& c) { return tool(c); };
    const std::array<double, 2> size{1366, 768};
    ASSERT_EQ(app.call("ui.resize", {{"width", size[0]}, {"height", size[1]}})["ok"], true);
    ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["window"] == Value::array({size[0], size[1]}); }));
    ASSERT_EQ(app.call("ui.set", {{"language", "fr"}})["ok"], true);
    app.command("file.new");
    const Value frame =
        app.command("frame.create", {{"rect", {36, 36, 360, 300}}, {"content", "text"}, {"text", "hello"}});
    ASSERT_TRUE(frame["story"].is_number_unsigned()) << frame.dump();
    app.command("text.select", {{"story", frame["story"]}, {"anchor", 5}, {"focus", 5}});
    const Value made = app.command("table.insert", {{"rows", 3}, {"cols", 2}});
    ASSERT_TRUE(made["table"].is_number_unsigned()) << made.dump();
    const auto table = [&] { return app.command("table.get", {{"story", made["story"]}, {"table", made["table"]}}); };

    ASSERT_TRUE(app.drawn_widget("table").is_object()) << app.call("test.widgets").dump();
    ASSERT_TRUE(real.click_at("table", 0, 0, 1, "panelIcon"));
    // The screen as a person sees it a moment after the click, asking the program nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
    fs::create_directories(shots);
    const auto opened = screen_of(run_tool, shots / "table-flyout.png");
    ASSERT_TRUE(opened);
    ASSERT_TRUE(tool("xdotool mousemove_relative 1 0 sleep 0.3 mousemove_relative -- -1 0").first);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const auto moved = screen_of(run_tool, shots / "table-flyout-moved.png");
    ASSERT_TRUE(moved);
    // The flyout's part of the screen: from its left edge to the icon column, under the tool bars.
    const Value header = app.drawn_widget("tp_hdr");
    ASSERT_TRUE(header.is_object()) << app.call("test.widgets").dump();
    const Value icon = app.test_widget("table");
    const double ppp = opened->width / size[0];
    const std::array<double, 4> flyout{header["rect"][0].get<double>() - 16, brivane::ui::dock::FLYOUT_TOP,
                                       icon["rect"][0].get<double>() - 2, size[1]};
    EXPECT_EQ(pixels_changed(*opened, *moved, flyout, ppp), 0u)
        << "the flyout changed once the pointer moved; see " << (shots / "table-flyout.png");
    // Header Rows lies below the flyout's visible part at this height: the wheel over the flyout
    // brings it in, and it stays where it is then shown.
    const auto shown_whole = [&] {
        const Value w = app.test_widget("tp_hdr");
        if (!w.is_object()) return false;
        const Value r = w["rect"], c = w["clip"];
        return r[1].get<double>() >= c[1].get<double>() &&
               r[1].get<double>() + r[3].get<double>() <= c[1].get<double>() + c[3].get<double>();
    };
    ASSERT_TRUE(real.move_to("tp_rows"));
    for (int i = 0; i < 20 && !shown_whole(); ++i) {
        ASSERT_TRUE(tool("xdotool click 5").first);
        app.call("ui.screenshot");
    }
    ASSERT_TRUE(shown_whole()) << app.test_widget("tp_hdr").dump();
    const Value first = app.test_widget("tp_hdr")["rect"];
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(app.test_widget("tp_hdr")["rect"], first);
    ASSERT_TRUE(type_into_field(app, real, run_tool, "tp_hdr", "1"));
    EXPECT_TRUE(eventually([&] { return table()["headerRows"] == 1; })) << table().dump();
    EXPECT_EQ(table()["rows"].size(), 3u);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// A spot colour made in the Swatches panel's New Color Swatch form with real clicks and keys ("+"
// with Alt in French, the panel menu's item in English): its name typed, Spot chosen, its black
// typed, OK. The swatch is made as a spot colour and said so; the panel's Ink Manager lists it as
// an ink of its own, not turned to process; a frame filled with it prints it on its own plate
// (the exported PDF's separation of that name).
TEST_F(Xvfb, ANewColorSwatchFormMakesASpotColourOnItsOwnPlate) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.command("file.new");
    const Value frame = app.command("frame.create", {{"rect", {72, 72, 300, 200}}});
    ASSERT_TRUE(frame["id"].is_number_unsigned()) << frame.dump();
    ASSERT_EQ(app.call("ui.set", {{"openPanel", "swatches"}})["ok"], true);
    const auto dialog = [&] { return app.ok("ui.inspect")["dialog"]; };
    const auto typed = [&](const std::string& key, const std::string& text) {
        if (!real.click(key)) return false;
        if (!tool("xdotool keydown ctrl key a keyup ctrl type --delay 40 -- '" + text + "'").first) return false;
        // The field holds what was typed (a number field as typed, or as its number).
        return eventually([&] {
            const Value held = dialog()["fields"][key];
            return held == text || (held.is_number() && held.dump() == text);
        });
    };
    struct Round {
        const char* language;
        const char* name;
        bool with_alt;     // "+" with Alt, else the panel menu's New Color Swatch…
        const char* spot;  // the colour type's item as shown
        const char* status;
    };
    const Round rounds[] = {
        {"fr", "Vernis", true, "Ton direct", "Ton direct \u00ab Vernis \u00bb cr\u00e9\u00e9"},
        {"", "Varnish", false, "Spot", "Made the spot colour \u201cVarnish\u201d"},
    };
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(app.call("ui.set", {{"language", r.language}})["ok"], true);
        if (r.with_alt) {
            ASSERT_TRUE(real.move_to("plus", "iconButton"));
            ASSERT_TRUE(tool("xdotool keydown alt mousedown 1 sleep 0.08 mouseup 1 keyup alt").first);
        } else {
            ASSERT_TRUE(real.press_on("\u2630", "button", 0, 0, 1));
            ASSERT_TRUE(real.click("New Color Swatch\u2026"));
        }
        ASSERT_TRUE(eventually([&] { return dialog()["id"] == "newSwatch"; })) << dialog();
        ASSERT_TRUE(typed("name", r.name));
        ASSERT_TRUE(real.press_on(r.language[0] ? "Quadrichromie" : "Process", "dropdown", 0, 0, 1));
        ASSERT_TRUE(real.press_on(r.spot, "menuItem", 0, 0, 1));
        ASSERT_TRUE(typed("k", "20"));
        ASSERT_TRUE(eventually([&] { return dialog()["fields"]["spot"] == true; })) << dialog();
        EXPECT_EQ(dialog()["fields"]["name"], r.name);
        ASSERT_TRUE(real.click("  OK  "));
        ASSERT_TRUE(eventually([&] { return dialog().is_null(); })) << dialog();
        EXPECT_EQ(app.ok("ui.inspect")["status"], r.status);
        const Value inks = app.command("ink.list");
        bool listed = false;
        for (const Value& ink : inks["inks"]) listed = listed || (ink["name"] == r.name && ink["process"] == false);
        EXPECT_TRUE(listed) << inks.dump();

        // The panel's Ink Manager lists it as an ink, its box (turn to process) clear.
        ASSERT_TRUE(real.press_on("\u2630", "button", 0, 0, 1));
        ASSERT_TRUE(real.move_to("Ink Manager"));
        const auto ink_box = [&] {
            const Value widgets = app.call("test.widgets")["result"];
            for (const Value& w : widgets)
                if (w["key"] == r.name && w["kind"] == "checkbox") return w;
            return Value();
        };
        ASSERT_TRUE(eventually([&] { return ink_box().is_object(); })) << r.name;
        EXPECT_EQ(ink_box()["checked"], false);
        // The submenu, then the panel's menu, closed.
        ASSERT_TRUE(tool("xdotool key Escape sleep 0.3 key Escape").first);
        EXPECT_TRUE(eventually([&] { return !app.test_widget("Ink Manager").is_object(); }));

        app.command("selection.set", {{"ids", {frame["id"]}}});
        app.command("object.fill", {{"swatch", r.name}});
        const fs::path pdf = home_ / (std::string(r.name) + ".pdf");
        app.command("file.exportPdf", {{"path", pdf.string()}});
        const std::vector<std::uint8_t> bytes = bytes_of(pdf);
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_NE(text.find("/Separation/" + std::string(r.name)), std::string::npos) << "its own plate";
    }
    EXPECT_TRUE(shot_then_quit(app, home_ / "spot-swatch.png"));
}

// The generic command form in the window: New Color Swatch from the menu opens its form; the
// fields are clicked and typed, a colour the engine refuses puts the form back with its message
// and everything typed, a good one makes the swatch. Frame Fitting Options with the reference
// point typed as 300 holds the grid at 255 (no point filled); the engine keeps its own last point.
// The Shear form refuses a shear steeper than 85° by its field's name.
TEST_F(Xvfb, CommandFormAndFrameFittingOptions) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.command("file.new", {{"width", 400}, {"height", 300}, {"pages", 1}});
    app.ok("ui.set", {{"panel", "layers"}});
    const auto inspect = [&] { return app.call("ui.inspect")["result"]; };
    const auto dialog = [&] { return inspect()["dialog"]; };
    const auto type_into = [&](const std::string& key, const std::string& text, bool replace) {
        if (!real.click(key) || !app.input_drained()) return false;
        if (replace) {
            app.ok("ui.key", {{"key", "A"}, {"cmd", true}});
            if (!app.input_drained()) return false;
        }
        app.ok("ui.text", {{"text", text}});
        return app.input_drained();
    };
    const auto swatches = [&] { return app.ok("document.inspect")["swatches"]; };

    EXPECT_EQ(app.call("ui.menu.invoke", {{"command", "swatch.create"}})["result"]["dialog"], "cmd:swatch.create");
    ASSERT_TRUE(type_into("name", "Sea", false)) << app.call("test.widgets").dump();
    ASSERT_TRUE(type_into("color", "teal-ish", false));
    ASSERT_TRUE(real.click("spot"));
    ASSERT_TRUE(eventually([&] { return dialog()["fields"]["spot"] == true; })) << dialog();
    ASSERT_TRUE(real.click("  OK  "));
    ASSERT_TRUE(eventually([&] { return dialog()["fields"]["status"].is_string(); })) << dialog();
    EXPECT_EQ(dialog()["id"], "cmd:swatch.create");
    EXPECT_EQ(dialog()["fields"]["name"], "Sea");
    EXPECT_EQ(dialog()["fields"]["color"], "teal-ish");
    EXPECT_EQ(dialog()["fields"]["spot"], true);
    const Value before = swatches();
    EXPECT_EQ(std::count(before.begin(), before.end(), Value("Sea")), 0) << before;
    ASSERT_TRUE(type_into("color", "#336699", true));
    ASSERT_TRUE(eventually([&] { return dialog()["fields"]["color"] == "#336699"; })) << dialog();
    ASSERT_TRUE(real.click("  OK  "));
    ASSERT_TRUE(eventually([&] { return dialog().is_null(); })) << dialog();
    const Value after = swatches();
    EXPECT_EQ(std::count(after.begin(), after.end(), Value("Sea")), 1) << after;

    // A placed image, selected.
    const std::vector<std::uint8_t> rgba(std::size_t{40} * 30 * 4, 120);
    const auto png = brivane::images::encode_png(rgba, 40, 30);
    ASSERT_TRUE(png);
    const fs::path picture = home_ / "fit.png";
    std::ofstream(picture, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    app.command("file.place", {{"path", picture.string()}});
    std::optional<std::uint64_t> placed;
    const Value placing = app.ok("document.inspect");
    for (const Value& item : placing["spreads"][0]["items"])
        if (item.contains("asset")) placed = item["id"].get<std::uint64_t>();
    ASSERT_TRUE(placed) << app.ok("document.inspect");
    app.command("selection.set", {{"ids", {*placed}}});
    const auto open_fitting = [&] {
        return app.call("ui.menu.invoke", {{"command", "app.fittingOptions"}})["result"]["dialog"] == "fittingOptions";
    };
    const auto grid = [&] {
        std::string held;
        bool filled = false;
        const Value widgets = app.call("test.widgets");
        for (const Value& w : widgets["result"]) {
            if (w["key"] == "ff_align") held = w["text"];
            if (w["kind"] == "alignPoint" && w["checked"] == true) filled = true;
        }
        return std::pair<std::string, bool>(held, filled);
    };
    ASSERT_TRUE(open_fitting());
    EXPECT_TRUE(eventually([&] { return grid() == std::pair<std::string, bool>("4", true); }));
    ASSERT_EQ(app.call("ui.dialog.set", {{"field", "align"}, {"value", "300"}})["ok"], true);
    EXPECT_TRUE(eventually([&] { return grid() == std::pair<std::string, bool>("255", false); }))
        << grid().first;
    ASSERT_TRUE(real.click("  OK  "));
    // A point past the grid is refused by the engine, naming the field: the dialog stays open with
    // the reason under it, and the frame keeps its point.
    EXPECT_TRUE(eventually([&] {
        return dialog()["fields"].value("status", std::string()) == "Aligner doit être compris entre 0 et 8";
    })) << dialog();
    ASSERT_EQ(app.call("ui.dialog.set", {{"field", "align"}, {"value", "8"}})["ok"], true);
    ASSERT_TRUE(real.click("  OK  "));
    ASSERT_TRUE(eventually([&] { return dialog().is_null(); })) << dialog() << inspect()["status"];
    ASSERT_TRUE(open_fitting());
    EXPECT_EQ(dialog()["fields"]["align"], 8);  // the engine's last point, bottom right
    ASSERT_TRUE(real.click("Cancel"));
    ASSERT_TRUE(eventually([&] { return dialog().is_null(); })) << dialog();

    // Object › Transform › Shear holds the steepest shear itself: 89° typed is refused by the
    // field's name with the form kept and nothing sheared; 30° is taken.
    const auto shear = [&] { return app.command("transform.info", {{"ids", {*placed}}})["shear"]; };
    EXPECT_EQ(app.call("ui.menu.invoke", {{"command", "transform.shear"}})["result"]["dialog"], "cmd:transform.shear");
    ASSERT_TRUE(type_into("angle", "89", false)) << app.call("test.widgets").dump();
    ASSERT_TRUE(real.click("  OK  "));
    EXPECT_TRUE(eventually([&] {
        return dialog()["fields"].value("status", std::string()) ==
               "Angle : \u00ab 89 \u00bb est trop grand : au plus 85\u00b0";
    })) << dialog();
    EXPECT_EQ(dialog()["id"], "cmd:transform.shear");
    EXPECT_EQ(shear(), 0);
    ASSERT_TRUE(type_into("angle", "30", true));
    ASSERT_TRUE(real.click("  OK  "));
    ASSERT_TRUE(eventually([&] { return dialog().is_null(); })) << dialog() << inspect()["status"];
    EXPECT_NEAR(shear().get<double>(), 30.0, 1e-6);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// Values past the geometry bound in the window: a frame of 1e308 sent through the control
// server is refused and the window keeps drawing; Margins "1e308" or "-5" typed into Layout ›
// Margins and Columns… with real clicks is refused by the field's name and the margins stay as
// they were; "20" in a millimetre document is 20 mm.
TEST_F(Xvfb, HugeFrameAndMarginsKeepTheWindowDrawing) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.command("file.new", {{"width", 400}, {"height", 300}, {"pages", 1}});
    const auto inspect = [&] { return app.call("ui.inspect")["result"]; };
    const auto dialog = [&] { return inspect()["dialog"]; };
    const Value frame = app.run("frame.create", {{"rect", {0, 0, 1e308, 1e308}}});
    EXPECT_EQ(frame["error"],
              "invalid parameters for `frame.create`: `rect` out of range: coordinates and lengths lie "
              "within ±1e9 pt");
    std::size_t frames = 0;
    app.frames_until([&](const Value&) { return ++frames >= 3; });  // the window goes on drawing

    // Layout › Margins and Columns… in a millimetre document shows the page's margins in
    // millimetres; what no page takes (margins that leave it no room too) is refused by the
    // field's name, the form kept open and the page as it was; a bare "20" is 20 mm.
    app.command("document.preferences", {{"horizontalUnits", "millimeters"}});
    app.command("layout.marginsAndColumns", {{"margins", 36}});
    const Value before = app.ok("document.inspect");
    EXPECT_EQ(app.call("ui.menu.invoke", {{"command", "layout.marginsAndColumns"}})["result"]["dialog"],
              "cmd:layout.marginsAndColumns");
    EXPECT_EQ(dialog()["fields"]["margins"], 36) << dialog();
    const auto typed = [&](const std::string& text) {
        return type_into_field(app, real, [this](const std::string& c) { return tool(c); }, "margins", text);
    };
    const auto status = [&] { return inspect()["status"].get<std::string>(); };
    for (const auto& [text, said] :
         {std::pair{"1e308", "Marges : \u00ab 1e308 \u00bb est trop grand pour une longueur"},
          std::pair{"-5", "Marges : \u00ab -5 \u00bb est trop petit : au moins 0 mm"},
          // Margins that leave no room on the page, refused as New Document refuses them.
          std::pair{"200", "Marges : le haut et le bas ensemble (1133,86 pt) ne laissent aucune place sur une page "
                           "haute de 300 pt"}}) {
        ASSERT_TRUE(typed(text)) << app.call("test.widgets").dump();
        ASSERT_TRUE(eventually([&] { return status().starts_with(said); })) << status();
        EXPECT_EQ(dialog()["id"], "cmd:layout.marginsAndColumns");
        EXPECT_EQ(app.ok("document.inspect"), before);
    }
    ASSERT_TRUE(typed("20"));
    ASSERT_TRUE(eventually([&] { return dialog().is_null(); })) << dialog() << status();
    const Value margins = app.ok("document.inspect")["spreads"][0]["pages"][0]["margins"];
    EXPECT_NEAR(margins["top"].get<double>(), 20 * 72 / 25.4, 1e-6) << margins;
    frames = 0;
    app.frames_until([&](const Value&) { return ++frames >= 3; });
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// Track Changes in the window: with tracking on, a click of the Type tool in a text frame and a
// word typed with real keys list one change in the panel; a real click on "Accept All" keeps the
// word and empties the list.
TEST_F(Xvfb, TrackChangesPanelListsATypedWordAndAcceptsAll) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.command("file.new");
    const Value frame =
        app.command("frame.create", {{"rect", {36, 36, 360, 300}}, {"content", "text"}, {"text", "hello"}});
    ASSERT_TRUE(frame["story"].is_number_unsigned()) << frame.dump();
    app.command("changes.track", {{"on", true}});
    app.command("edit.deselectAll");
    app.command("tool.select", {{"tool", "type"}});
    app.ok("ui.set", {{"openPanel", "trackChanges"}});
    ASSERT_TRUE(app.drawn_widget("No changes.").is_object()) << app.call("test.widgets").dump();
    const auto changes = [&] { return app.command("changes.list"); };
    // The rows of the list as the panel last drew them.
    const auto rows = [&] {
        std::vector<std::string> keys;
        for (const Value& w : app.ok("test.widgets"))
            if (w["kind"] == "button" && (w["key"].get<std::string>().starts_with("Added \xE2\x80\x9C") ||
                                          w["key"].get<std::string>().starts_with("Deleted \xE2\x80\x9C")))
                keys.push_back(w["key"]);
        return keys;
    };

    // A real click inside the frame.
    ASSERT_TRUE(real.click_on_page(200, 150));
    ASSERT_TRUE(eventually([&] { return app.ok("document.inspect")["selection"]["text"].is_object(); }))
        << app.ok("document.inspect")["selection"].dump();
    const auto [typed, told] = tool("xdotool type --delay 60 word");
    ASSERT_TRUE(typed) << told;
    const std::string row = "Added \xE2\x80\x9Cword\xE2\x80\x9D";
    ASSERT_TRUE(eventually([&] { return rows() == std::vector<std::string>{row}; })) << app.call("test.widgets").dump();
    ASSERT_EQ(changes().size(), 1u) << changes().dump();
    EXPECT_EQ(changes()[0]["kind"], "inserted");

    ASSERT_TRUE(real.click("Accept All"));
    EXPECT_TRUE(eventually([&] { return app.test_widget("No changes.").is_object(); }))
        << app.call("test.widgets").dump();
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(changes().empty());
    std::string text;
    const Value inspected = app.ok("document.inspect");
    for (const Value& s : inspected["stories"])
        if (s["id"] == frame["story"]) text = s["preview"];
    EXPECT_NE(text.find("word"), std::string::npos) << text;
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// In the window: a long story selected whole with the keys Ctrl+A in its text, then a format
// change and more edits with the selection held. The program answers after each, and the frames
// in view show the selection in inverse (black bands over the text) on the first page and after
// a scroll onto later ones; a caret alone leaves the text black on white.
TEST_F(Xvfb, AWholeLongStorySelectedShowsInInverseWhereverTheViewIs) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    app.command("file.new", {{"width", 360}, {"height", 504}, {"primaryTextFrame", true}});
    const Value frame = app.ok("document.inspect")["spreads"][0]["items"][0];
    ASSERT_TRUE(frame["story"].is_number_unsigned()) << frame.dump();
    const fs::path text = home_ / "long.txt";
    {
        std::ofstream out(text);
        for (int i = 0; i < 40; ++i) {
            for (int k = 0; k < 12; ++k) out << "And the evening and the morning were the day " << i << ". ";
            out << "\n";
        }
    }
    const Value placed =
        app.command("file.place", {{"path", text.string()}, {"frame", frame["id"]}, {"autoflow", true}});
    ASSERT_GE(placed["pagesAdded"].get<int>(), 10) << placed.dump();
    const std::uint64_t story = frame["story"];
    const auto length = [&] {
        const Value inspected = app.ok("document.inspect");
        for (const Value& st : inspected["stories"])
            if (st["id"] == story) return st["length"].get<std::size_t>();
        return std::size_t{0};
    };
    app.command("tool.select", {{"tool", "type"}});
    app.command("text.select", {{"story", story}, {"anchor", 0}, {"focus", 0}});
    const Value ui = quendrel_test::whole_point_view(app);
    const auto [sent, said] = tool("xdotool keydown ctrl key a keyup ctrl");
    ASSERT_TRUE(sent) << said;
    const Value whole = {{"anchor", 0}, {"focus", length()}, {"story", story}};
    ASSERT_TRUE(eventually([&] { return app.ok("document.inspect")["selection"]["text"] == whole; }))
        << app.ok("document.inspect")["selection"].dump();

    // The share of the canvas's pixels that are black, in a window image taken after the last
    // request was handled.
    const auto black = [&] {
        const fs::path shot = home_ / "shot.png";
        if (app.call("ui.screenshot", {{"path", shot.string()}})["ok"] != true) return -1.0;
        const auto image = brivane::images::decode_rgba(bytes_of(shot));
        if (!image) return -1.0;
        const long x0 = long(ui["canvasRect"][0].get<double>()), y0 = long(ui["canvasRect"][1].get<double>());
        const long x1 = std::min(long(image->width), x0 + long(ui["canvasRect"][2].get<double>()) - 12);
        const long y1 = std::min(long(image->height), y0 + long(ui["canvasRect"][3].get<double>()) - 12);
        std::size_t all = 0, dark = 0;
        for (long y = y0; y < y1; ++y)
            for (long x = x0; x < x1; ++x) {
                const auto* p = &image->pixels[(std::size_t(y) * image->width + std::size_t(x)) * 4];
                ++all;
                dark += p[0] <= 24 && p[1] <= 24 && p[2] <= 24 ? 1 : 0;
            }
        return all ? double(dark) / double(all) : -1.0;
    };
    const struct {
        const char* name;
        std::string command;
        Value params;
    } edits[] = {
        {"a format change", "type.char", {{"attrs", {{"size", 11}}}}},
        {"tracking", "type.char", {{"attrs", {{"tracking", 40}}}}},
        {"a larger size", "type.char", {{"attrs", {{"size", 14}}}}},
    };
    std::vector<double> shares;
    for (const auto& e : edits) {
        const Value reply = app.call("command", {{"command", e.command}, {"params", e.params}});
        ASSERT_EQ(reply["ok"], true) << e.name << " " << reply.dump();
        EXPECT_EQ(app.ok("document.inspect")["selection"]["text"]["focus"], length()) << e.name;
        shares.push_back(black());
    }
    // Onto later pages.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(app.call("ui.scroll", {{"x", 700}, {"y", 500}, {"dy", -600}})["ok"], true);
        shares.push_back(black());
    }
    EXPECT_NE(app.ok("ui.inspect")["currentPage"], 0);
    app.command("text.select", {{"story", story}, {"anchor", 5}, {"focus", 5}});
    const double caret = black();
    ASSERT_GE(caret, 0.0);
    for (std::size_t i = 0; i < shares.size(); ++i) EXPECT_GT(shares[i], caret + 0.05) << i << " " << caret;
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// ---- keys that a text field of the interface holds

// In the window, with real X keys and clicks, in French and in English: the keys a field has
// stay in it whatever draws first. Return and Tab in the docked Character size field with words
// selected by the Type tool apply the size and leave the words, and so does Tab twice in the
// floating task bar's Size, its bar's only field, and in a dialog's only field (Preferences'
// Cursor Key, Paragraph Style Options' name); BackSpace after a click on the
// font picker's Favorites toggle keeps the selected frame; letters typed into the app bar's
// search leave the tool as it was.
TEST_F(Xvfb, KeysStayInTheFieldThatHasThem) {
    for (const char* lang : {"fr", ""}) {
        SCOPED_TRACE(*lang ? lang : "en");
        Program app(home_, window_env());
        ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
        RealClicks real(app, [this](const std::string& c) { return tool(c); });
        app.command("app.language", {{"lang", lang}});
        app.command("file.new");
        const Value frame = app.command(
            "frame.create", {{"rect", {36, 36, 360, 300}}, {"content", "text"}, {"text", "Heading\nbody text"}});
        ASSERT_TRUE(frame["story"].is_number_unsigned()) << frame.dump();
        const auto story_text = [&] { return app.command("story.get", {{"story", frame["story"]}})["text"]; };
        const auto size = [&] { return app.command("type.selectionAttrs")["chars"]["size"]; };
        // Each step once the frames took the last one: a window image waits for frames drawn after it.
        const auto settled = [&] { app.call("ui.screenshot"); };
        const auto keys = [&](const std::string& xdotool) {
            const bool sent = tool("xdotool " + xdotool).first;
            settled();
            return sent;
        };
        const fs::path shots = home_ / (std::string("keys-") + (*lang ? lang : "en"));
        fs::create_directories(shots);

        // Return, then Tab, in the docked size field with "Heading" selected.
        app.command("tool.select", {{"tool", "type"}});
        app.command("text.select", {{"story", frame["story"]}, {"anchor", 0}, {"focus", 7}});
        for (const auto& [typed, key, want] : {std::tuple{"30", "Return", 30}, std::tuple{"24", "Tab", 24}}) {
            ASSERT_TRUE(real.click("csize"));
            settled();
            ASSERT_TRUE(keys("keydown ctrl key a keyup ctrl"));
            ASSERT_TRUE(keys(std::string("type --delay 60 ") + typed));
            ASSERT_TRUE(keys(std::string("key ") + key));
            EXPECT_TRUE(eventually([&] { return size() == want; })) << key << ": " << size();
            EXPECT_EQ(story_text(), "Heading\nbody text") << key;
            EXPECT_EQ(app.ok("ui.inspect")["tool"], "type") << key;
        }
        EXPECT_EQ(app.call("ui.screenshot", {{"path", (shots / "size.png").string()}})["ok"], true);

        // The floating task bar's Size, the only field of its bar: Tab twice keeps the keyboard
        // there, so the selected words never become a tab.
        ASSERT_TRUE(real.click("tb_size")) << app.call("test.widgets").dump().substr(0, 2000);
        settled();
        ASSERT_TRUE(keys("keydown ctrl key a keyup ctrl"));
        ASSERT_TRUE(keys("type --delay 60 18"));
        ASSERT_TRUE(keys("key Tab"));
        ASSERT_TRUE(keys("key Tab"));
        EXPECT_TRUE(eventually([&] { return size() == 18; })) << size();
        EXPECT_EQ(story_text(), "Heading\nbody text");
        ASSERT_TRUE(keys("key Escape"));

        // A dialog's lone field, Preferences' Cursor Key (the one field of Units & Increments)
        // and Paragraph Style Options' name: Tab twice keeps the keyboard there with its text
        // selected again, so that what is typed next replaces it.
        app.command("style.paragraph.create", {{"name", "Zeta"}});
        struct Lone {
            Value open;  // the dialog and its fields
            const char* section;  // of Preferences, or none
            const char* key;
            const char* kind;
            const char* field;
        };
        const Lone lones[] = {
            {{{"id", "preferences"}}, "units", "keyboardIncrement", "numField", "keyboardIncrement"},
            {{{"id", "paragraphStyleOptions"}, {"fields", {{"style", "Zeta"}}}}, "", "rename", "textEdit", "rename"},
        };
        for (const Lone& lone : lones) {
            SCOPED_TRACE(lone.key);
            const Value opened = lone.open["id"] == "preferences"
                                     ? app.call("ui.menu.invoke", {{"command", "app.preferences"}})
                                     : app.call("ui.dialog.open", lone.open);
            ASSERT_EQ(opened["ok"], true) << opened.dump();
            if (*lone.section) {
                ASSERT_EQ(app.call("ui.dialog.set", {{"field", "section"}, {"value", lone.section}})["ok"], true);
            }
            ASSERT_TRUE(real.click_at(lone.key, 0, 0, 1, lone.kind)) << app.call("test.widgets").dump().substr(0, 2000);
            settled();
            ASSERT_TRUE(keys("keydown ctrl key a keyup ctrl"));
            ASSERT_TRUE(keys("type --delay 60 2"));
            ASSERT_TRUE(keys("key Tab"));
            ASSERT_TRUE(keys("key Tab"));
            ASSERT_TRUE(keys("type --delay 60 3"));
            const auto field = [&] { return app.ok("ui.inspect")["dialog"]["fields"][lone.field]; };
            EXPECT_TRUE(eventually([&] { return field() == "3"; })) << field();
            ASSERT_EQ(app.call("ui.dialog.cancel")["ok"], true);
        }
        EXPECT_EQ(story_text(), "Heading\nbody text");

        // BackSpace after a click on Favorites in the open family picker: the frame stays.
        app.command("tool.select", {{"tool", "selection"}});
        app.command("selection.set", {{"ids", {frame["id"]}}});
        ASSERT_TRUE(real.click("font_family"));
        ASSERT_TRUE(app.drawn_widget("Search fonts").is_object());
        ASSERT_TRUE(real.click("Favorites"));
        settled();
        ASSERT_TRUE(keys("key BackSpace"));
        ASSERT_TRUE(keys("key BackSpace"));
        EXPECT_EQ(app.call("ui.screenshot", {{"path", (shots / "favorites.png").string()}})["ok"], true);
        EXPECT_EQ(app.ok("document.inspect")["spreads"][0]["items"].size(), 1u);
        EXPECT_EQ(story_text(), "Heading\nbody text");
        ASSERT_TRUE(keys("key Escape"));

        // Letters typed into the app bar's search: the tool stays the selection tool. The first
        // click may only close the family list.
        for (int tries = 0; tries < 3 && app.test_widget("Search")["focused"] != true; ++tries) {
            ASSERT_TRUE(real.click("Search"));
            settled();
        }
        ASSERT_EQ(app.test_widget("Search")["focused"], true);
        ASSERT_TRUE(keys("type --delay 60 mflow"));
        EXPECT_TRUE(eventually([&] { return app.test_widget("Search")["text"] == "mflow"; }))
            << app.test_widget("Search").dump();
        EXPECT_EQ(app.ok("ui.inspect")["tool"], "selection");
        EXPECT_EQ(app.ok("document.inspect")["spreads"][0]["items"].size(), 1u);
        EXPECT_EQ(app.call("ui.screenshot", {{"path", (shots / "search.png").string()}})["ok"], true);
        EXPECT_EQ(app.call("app.quit")["ok"], true);
        EXPECT_EQ(app.wait(), 0);
    }
}

// ---- closing with unsaved work, and files through the in-window dialog

// A zenity that cannot open its window: the in-window dialog asks instead.
std::string failing_zenity(const fs::path& home) {
    const fs::path bin = home / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "zenity") << "#!/bin/sh\necho 'cannot open display' >&2\nexit 3\n";
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    return "PATH=" + bin.string() + ":/usr/bin:/bin";
}

// The window's image; whether it was taken and reads as a PNG of the window's size.
bool window_shot(Program& app, const fs::path& shot) {
    if (app.call("ui.screenshot", {{"path", shot.string()}})["ok"] != true) return false;
    const auto image = brivane::images::decode_rgba(bytes_of(shot));
    return image && image->width > 0 && image->height > 0;
}

// The recovery folder's lock files.
std::size_t lock_files(const fs::path& home) {
    std::size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(home / ".local/state/Brivane/Recovery", ec), end; !ec && it != end; it.increment(ec))
        n += it->path().extension() == ".lock";
    return n;
}

// A real Ctrl+Q with a changed document asks before anything is lost: Cancel keeps the program,
// Save of the untitled document goes through the picker (a bare name gets ".qdrl") and then the
// program ends, leaving no recovery lock; in another run Don't Save ends it without a file. The
// question in French, the default, and in English.
TEST_F(Xvfb, QuitWithUnsavedWorkAsksFirst) {
    for (const char* language : {"fr", ""}) {
        SCOPED_TRACE(language);
        for (const bool save : {true, false}) {
            fs::create_directories(home_ / ".local/state/Brivane/Recovery");  // the session locks it
            Program app(home_, window_env());
            ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
            ASSERT_TRUE(eventually([&] { return lock_files(home_) == 1; }));
            RealClicks real(app, [this](const std::string& c) { return tool(c); });
            app.ok("ui.set", {{"language", language}});
            app.command("file.new", {{"width", 300}, {"height", 200}, {"pages", 1}});
            app.command("frame.create", {{"rect", {20, 20, 200, 120}}, {"content", "text"}});
            const std::string title = app.ok("ui.inspect")["documents"][0]["title"];
            const auto question = [&] { return app.ok("ui.inspect")["closeQuestion"]; };
            const auto ctrl_q = [&] { return tool("xdotool keydown ctrl key q keyup ctrl").first; };
            const std::string want =
                *language ? "Enregistrer les modifications de \u00AB " + title + " \u00BB avant de fermer ?"
                          : "Save changes to \u201C" + title + "\u201D before closing?";
            ASSERT_TRUE(app.drawn_widget(brivane::ui::TEST_FIELD).is_object());
            ASSERT_TRUE(ctrl_q());
            ASSERT_TRUE(eventually([&] { return question().is_string(); }));
            EXPECT_EQ(question(), want);
            ASSERT_TRUE(app.drawn_widget(brivane::ui::closing::QUESTION).is_object());
            EXPECT_TRUE(window_shot(app, home_ / fmt::format("quit-{}-{}.png", *language ? language : "en", save)));
            if (save) {
                ASSERT_TRUE(tool("xdotool key Escape").first);  // Cancel
                ASSERT_TRUE(eventually([&] { return question().is_null(); }));
                EXPECT_EQ(app.ok("ui.inspect")["status"], *language ? "Fermeture du programme annulée : il reste ouvert"
                                                                    : "Quit cancelled: the program stays open");
                EXPECT_EQ(app.ok("ui.inspect")["documents"].size(), 1u);
                ASSERT_TRUE(ctrl_q());
                ASSERT_TRUE(eventually([&] { return question().is_string(); }));
                ASSERT_EQ(app.call("test.pick", {{"path", (home_ / "Kept").string()}})["ok"], true);
                ASSERT_TRUE(real.click("Save"));
            } else {
                ASSERT_TRUE(real.click(std::string(brivane::ui::closing::DONT_SAVE)));
            }
            const int status = app.wait();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(fs::exists(home_ / "Kept.qdrl"), save);
            EXPECT_EQ(lock_files(home_), 0u);
            fs::remove(home_ / "Kept.qdrl");
        }
    }
}

// A file that another running copy holds, named on the command line: the window asks, in French,
// and Open Read-Only opens it read-only, saying so; dropped on the window again, it is brought
// forward and the status says it is already open.
TEST_F(Xvfb, AFileHeldByAnotherCopyIsAskedAbout) {
    const fs::path file = home_ / "twice.qdrl";
    const fs::path other = home_ / "other";
    fs::create_directories(other / "tmp");
    quendrel_test::Program holder(other, {"BRIVANE_HEADLESS=1"});
    ASSERT_TRUE(holder.start()) << slurp(holder.stderr_path());
    holder.command("file.new", {{"width", 300}, {"height", 200}, {"pages", 1}});
    holder.command("file.saveAs", {{"path", file.string()}});

    Program app(home_, window_env(), {file.string()});
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    const auto question = [&] { return app.ok("ui.inspect")["openQuestion"]; };
    ASSERT_TRUE(eventually([&] { return question().is_string(); }));
    EXPECT_EQ(question().get<std::string>().rfind("twice.qdrl est ouvert dans une autre copie du programme (", 0), 0u)
        << question();
    EXPECT_EQ(app.ok("ui.inspect")["documents"].size(), 0u);
    ASSERT_TRUE(app.drawn_widget("openQuestion").is_object());
    EXPECT_TRUE(window_shot(app, home_ / "open-question.png"));
    ASSERT_TRUE(real.click(std::string(brivane::ui::opening::READ_ONLY)));
    ASSERT_TRUE(eventually([&] { return question().is_null(); }));
    Value ui = app.ok("ui.inspect");
    ASSERT_EQ(ui["documents"].size(), 1u) << ui.dump();
    EXPECT_EQ(ui["status"], "twice.qdrl ouvert en lecture seule : une autre copie du programme le tient ouvert");

    ASSERT_EQ(app.call("test.drop", {{"paths", Value::array({file.string()})}})["ok"], true);
    ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["status"] == "twice.qdrl est d\u00E9j\u00E0 ouvert"; }))
        << app.ok("ui.inspect")["status"];
    EXPECT_EQ(app.ok("ui.inspect")["documents"].size(), 1u);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// File › Save As… in the in-window dialog, the name "report" typed over the suggested one in a
// folder that holds report.qdrl: the question names report.qdrl, and Replace writes it.
TEST_F(Xvfb, SaveAsABareNameOverADocumentAsks) {
    std::vector<std::string> env = window_env();
    env.push_back(failing_zenity(home_));
    Program app(home_, env);
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    const fs::path report = home_ / "docs" / "report.qdrl";
    fs::create_directories(report.parent_path());
    app.command("file.new", {{"width", 300}, {"height", 200}, {"pages", 1}});
    app.command("file.saveAs", {{"path", report.string()}});
    const auto before = fs::file_size(report);
    app.command("frame.create", {{"rect", {20, 20, 200, 120}}, {"content", "text"}});
    const auto picker = [&] { return app.ok("ui.inspect")["picker"]; };

    ASSERT_TRUE(real.file_menu("Save As…"));
    ASSERT_TRUE(eventually([&] { return picker().is_object() && picker()["inWindow"] == true; })) << picker();
    EXPECT_EQ(picker()["suggested"], "report.qdrl");
    ASSERT_TRUE(real.click(std::string(brivane::ui::file_dialog::NAME_KEY)));
    ASSERT_TRUE(tool("xdotool keydown ctrl key a keyup ctrl").first);
    ASSERT_TRUE(tool("xdotool type --delay 30 report").first);
    ASSERT_TRUE(eventually([&] { return app.test_widget(brivane::ui::file_dialog::NAME_KEY)["text"] == "report"; }));
    ASSERT_TRUE(real.click("OK"));
    // The dialog starts in the document's folder; the question is about the file to be written.
    ASSERT_TRUE(eventually([&] { return picker().is_object() && picker()["replace"].is_string(); })) << picker();
    EXPECT_EQ(picker()["replace"], report.string());
    EXPECT_EQ(fs::file_size(report), before);
    EXPECT_TRUE(window_shot(app, home_ / "replace.png"));
    ASSERT_TRUE(real.click("Replace"));
    ASSERT_TRUE(eventually([&] { return picker().is_null(); }));
    EXPECT_NE(fs::file_size(report), before);
    EXPECT_FALSE(fs::exists(home_ / "docs" / "report"));
    EXPECT_EQ(app.ok("ui.inspect")["documents"][0]["dirty"], false);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// A camera's PHOTO.JPG is listed by the in-window Place dialog (which starts in the home folder
// for a document never saved) and placed with real clicks.
TEST_F(Xvfb, PlacesAPhotoWithACapitalExtension) {
    std::vector<std::string> env = window_env();
    env.push_back(failing_zenity(home_));
    Program app(home_, env);
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    ASSERT_TRUE(tool("convert -size 120x80 xc:red '" + (home_ / "PHOTO.JPG").string() + "'").first);
    app.command("file.new", {{"width", 300}, {"height", 200}, {"pages", 1}});
    const auto picker = [&] { return app.ok("ui.inspect")["picker"]; };
    ASSERT_TRUE(real.file_menu("Place…"));
    ASSERT_TRUE(eventually([&] { return picker().is_object() && picker()["inWindow"] == true; })) << picker();
    ASSERT_TRUE(app.drawn_widget("PHOTO.JPG").is_object());
    EXPECT_TRUE(window_shot(app, home_ / "place.png"));
    ASSERT_TRUE(real.click("PHOTO.JPG"));
    ASSERT_TRUE(real.click("OK"));
    ASSERT_TRUE(eventually([&] { return picker().is_null(); }));
    // The photo is the document's one link.
    EXPECT_TRUE(eventually([&] {
        return app.run("links.list")["result"].dump().find((home_ / "PHOTO.JPG").string()) != std::string::npos;
    })) << app.run("links.list")
        << app.ok("ui.inspect")["status"];
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// The About window's Licences and Contributors tabs reached with real clicks, in French (the
// default) and in English: the notices' table with its translated headers, drawn on screen, and
// the contributors the history holds.
TEST_F(Xvfb, AboutLicencesAndContributorsWithRealClicks) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    app.command("file.new");  // Help › About Quendrel asks for an open document
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    const auto shown = [&](const std::string& key) {
        const Value w = app.drawn_widget(key);
        return w.is_object() ? w["text"].get<std::string>() : std::string();
    };
    ASSERT_TRUE(real.click("Help"));
    ASSERT_TRUE(real.click("About Quendrel"));
    ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["ui"]["about"] == true; }));
    ASSERT_TRUE(real.click("Licences"));
    EXPECT_EQ(shown("Component"), "Composant");
    EXPECT_EQ(shown("Copyright"),
              "Droits d\xE2\x80\x99"
              "auteur");
    EXPECT_TRUE(app.drawn_widget("Dear ImGui").is_object());

    // The table is on screen: its region holds drawn text, not one flat fill.
    const fs::path shot = home_ / "licences.png";
    ASSERT_EQ(app.call("ui.screenshot", {{"path", shot.string()}})["ok"], true);
    const auto image = brivane::images::decode_rgba(bytes_of(shot));
    ASSERT_TRUE(image);
    std::uint32_t w = 0, h = 0;
    const std::vector<std::uint8_t> region = crop_widget(*image, app.drawn_widget("licences_region"), w, h);
    std::vector<std::array<std::uint8_t, 3>> colours;
    for (std::size_t i = 0; i + 3 < region.size() && colours.size() < 8; i += 4) {
        const std::array<std::uint8_t, 3> c{region[i], region[i + 1], region[i + 2]};
        if (std::ranges::find(colours, c) == colours.end()) colours.push_back(c);
    }
    EXPECT_GE(colours.size(), 8u);

    // In English, the same table; then the Contributors tab lists the history's people.
    app.command("app.language", {{"lang", ""}});
    EXPECT_TRUE(eventually([&] { return shown("Component") == "Component"; }));
    ASSERT_TRUE(real.click("Contributors"));
    const std::string login = "@" + std::string(brivane::ui::credits::contributors()[0].login);
    EXPECT_TRUE(app.drawn_widget(login).is_object()) << login;
    ASSERT_TRUE(real.click("  Close  "));
    EXPECT_TRUE(eventually([&] { return app.ok("ui.inspect")["ui"]["about"] == false; }));
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// A decimal comma typed in the window, in the control bar's rotation field: in French "1,5" is one
// and a half degrees; in English it is not a number: the field shows its value again and the
// status says why; "2.5" reads in both. Read back through the engine and the field as drawn.
TEST_F(Xvfb, DecimalCommaTypedInTheWindowByLanguage) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.command("file.new");
    const Value frame = app.command("frame.create", {{"rect", {72, 72, 216, 216}}});
    ASSERT_TRUE(frame["id"].is_number_unsigned()) << frame.dump();
    app.command("selection.set", {{"ids", {frame["id"]}}});
    const auto rotation = [&] { return std::abs(app.command("transform.info")["rotation"].get<double>()); };
    const auto status = [&] { return app.ok("ui.inspect")["status"]; };
    const auto settled = [&] { app.call("ui.screenshot"); };
    const auto type_into = [&](const std::string& key, const std::string& text) {
        return type_into_field(
            app, real, [this](const std::string& c) { return tool(c); }, key, text);
    };
    ASSERT_EQ(app.call("ui.set", {{"controlBar", true}})["ok"], true);
    ASSERT_TRUE(app.drawn_widget("crot").is_object()) << app.call("test.widgets").dump();

    ASSERT_EQ(app.ok("ui.inspect")["ui"]["language"], "fr");
    ASSERT_TRUE(type_into("crot", "1,5"));
    EXPECT_TRUE(eventually([&] { return std::abs(rotation() - 1.5) < 1e-9; })) << rotation();
    EXPECT_TRUE(eventually([&] { return app.test_widget("crot")["text"] == "1,5\xC2\xB0"; })) << app.test_widget("crot");

    ASSERT_EQ(app.call("ui.set", {{"language", ""}})["ok"], true);
    settled();
    ASSERT_TRUE(type_into("crot", "2,5"));
    EXPECT_TRUE(eventually([&] { return status() == "\u201c2,5\u201d is not a number"; })) << status();
    EXPECT_TRUE(eventually([&] { return app.test_widget("crot")["text"] == "1.5\xC2\xB0"; }))
        << app.test_widget("crot");
    EXPECT_DOUBLE_EQ(rotation(), 1.5);
    ASSERT_TRUE(type_into("crot", "2.5"));
    EXPECT_TRUE(eventually([&] { return std::abs(rotation() - 2.5) < 1e-9; })) << rotation();
    const auto image = shot_then_quit(app, home_ / "comma.png");
    ASSERT_TRUE(image);
}

// The Corner Options form opened from the Properties panel's Corner link, with real clicks and
// keys at 1366 × 768: in French "1,5" typed into its size gives corners of one and a half
// points and keeps their shape; in English "1,5" is not a number, the form stays open and the
// status says why, and "2.5" then gives 2.5 points. Read back from the document; the refused form's
// image is kept in the temporary directory's "quendrel-window-shots". The same form from the
// Object menu, confirmed untouched on a square frame, changes nothing in either language.
TEST_F(Xvfb, CornerOptionsFormReadsTheDecimalCommaInFrench) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    ASSERT_EQ(app.call("ui.resize", {{"width", 1366}, {"height", 768}})["ok"], true);
    app.command("file.new");
    const Value frame = app.command("frame.create", {{"rect", {72, 72, 216, 216}}, {"shape", "rectangle"}});
    ASSERT_TRUE(frame["id"].is_number_unsigned()) << frame.dump();
    app.command("selection.set", {{"ids", {frame["id"]}}});
    app.command("object.cornerOptions", {{"shape", "bevel"}, {"size", 5}});
    const auto corners = [&]() -> Value {
        const Value document = app.command("document.inspect");
        for (const Value& spread : document["spreads"])
            for (const Value& item : spread["items"])
                if (item["id"] == frame["id"] && item.contains("corners")) return item["corners"]["corners"][0];
        return Value();
    };
    const auto size_is = [&](double want) {
        return eventually([&] {
            const Value c = corners();
            return c.is_object() && c["shape"] == "bevel" && std::abs(c["size"].get<double>() - want) < 1e-9;
        });
    };
    const auto status = [&] { return app.ok("ui.inspect")["status"]; };
    const auto dialog = [&] { return app.ok("ui.inspect")["dialog"]; };
    const auto settled = [&] { app.call("ui.screenshot"); };
    const auto type_into = [&](const std::string& key, const std::string& text) {
        return type_into_field(
            app, real, [this](const std::string& c) { return tool(c); }, key, text);
    };
    const auto open_form = [&] {
        if (!real.click("Corner")) return false;
        return eventually([&] { return dialog().is_object() && dialog()["id"] == "cmd:object.cornerOptions"; });
    };

    ASSERT_EQ(app.ok("ui.inspect")["ui"]["language"], "fr");
    ASSERT_TRUE(open_form()) << app.call("test.widgets").dump();
    ASSERT_TRUE(type_into("size", "1,5"));
    EXPECT_TRUE(size_is(1.5)) << corners();
    EXPECT_TRUE(eventually([&] { return dialog().is_null(); })) << dialog();

    ASSERT_EQ(app.call("ui.set", {{"language", ""}})["ok"], true);
    settled();
    ASSERT_TRUE(open_form());
    ASSERT_TRUE(type_into("size", "1,5"));
    EXPECT_TRUE(eventually([&] { return status() == "Size: \u201c1,5\u201d is not a number"; })) << status();
    EXPECT_TRUE(dialog().is_object());
    EXPECT_TRUE(size_is(1.5)) << corners();
    // The form as refused, kept in the temporary directory's "quendrel-window-shots".
    const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
    fs::create_directories(shots);
    const auto image = app.call("ui.screenshot", {{"path", (shots / "corner-options-refused-en.png").string()}});
    EXPECT_EQ(image["ok"], true) << image.dump();
    ASSERT_TRUE(type_into("size", "2.5"));
    EXPECT_TRUE(size_is(2.5)) << corners();
    EXPECT_TRUE(eventually([&] { return dialog().is_null(); })) << dialog();

    // Object › Corner Options… on a square frame of a saved document, in English and in French:
    // the panel's dialog, filled from the frame; its untouched OK says nothing changed, adds no
    // step, leaves the frame square and the document clean.
    const auto dirty = [&] { return app.ok("ui.inspect")["documents"].back()["dirty"]; };
    for (const auto& [language, unchanged] : {std::pair{"", "Corner Options: nothing changed"},
                                              std::pair{"fr", "Options d'angle : rien n'a chang\u00e9"}}) {
        SCOPED_TRACE(language);
        ASSERT_EQ(app.call("ui.set", {{"language", language}})["ok"], true);
        const Value square = app.command("frame.create", {{"rect", {300, 72, 400, 172}}, {"shape", "rectangle"}});
        app.command("selection.set", {{"ids", {square["id"]}}});
        app.command("file.saveAs", {{"path", (home_ / fmt::format("corner-{}.qdrl", *language ? language : "en")).string()}});
        ASSERT_TRUE(eventually([&] { return dirty() == false; })) << app.ok("ui.inspect")["documents"];
        const std::size_t steps = app.command("document.history")["undo"].size();
        const Value before = app.ok("document.inspect");
        ASSERT_TRUE(real.click("Object"));
        ASSERT_TRUE(real.click_at("Corner Options\u2026", 0, 0, 1, "menuItem")) << app.call("test.widgets").dump();
        ASSERT_TRUE(eventually([&] { return dialog().is_object() && dialog()["fields"]["shape"] == "rounded"; }))
            << dialog();
        EXPECT_FALSE(dialog()["fields"].contains("ids"));
        ASSERT_TRUE(real.click("  OK  "));
        EXPECT_TRUE(eventually([&] { return dialog().is_null(); })) << dialog();
        EXPECT_TRUE(eventually([&] { return status() == unchanged; })) << status();
        EXPECT_EQ(app.command("document.history")["undo"].size(), steps);
        EXPECT_EQ(app.ok("document.inspect"), before);
        EXPECT_EQ(dirty(), false);
    }
    ASSERT_TRUE(shot_then_quit(app, home_ / "corner.png"));
}

// At 1366 × 768 and 1440 × 900, in French and in English: every panel of the dock's icon column
// can be reached inside the window (the icons that do not fit folded under "More Panels"), and
// the OpenType menu with its Stylistic Sets, the page menu and the corner-shape menu open inside
// it. Each is judged by the rectangles of the widgets its opening added; Escape closes each.
// The window's images are kept in the temporary directory's "quendrel-window-shots".
TEST_F(Xvfb, PopupsMenusAndDockIconsLieInsideTheWindow) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    app.command("file.new");
    const Value frame = app.command(
        "frame.create", {{"rect", {72, 72, 300, 200}}, {"content", "text"}, {"text", "hello world"}, {"caret", false}});
    ASSERT_TRUE(frame["id"].is_number_unsigned()) << frame.dump();
    app.command("selection.set", {{"ids", {frame["id"]}}});
    const auto widgets = [&] { return app.call("test.widgets")["result"]; };
    const auto click = [&](const std::string& key, const char* button = "primary") {
        const auto at = stable_centre(app, key);
        return at && app.call("ui.click", {{"x", (*at)[0]}, {"y", (*at)[1]}, {"button", button}})["ok"] == true;
    };
    const auto identity = [](const Value& w) {
        return w["kind"].get<std::string>() + " " + w["key"].get<std::string>();
    };
    // The widgets drawn now that were not drawn in `before`.
    const auto added = [&](const Value& before) {
        std::vector<Value> out;
        for (const Value& w : widgets())
            if (std::none_of(before.begin(), before.end(), [&](const Value& b) { return identity(b) == identity(w); }))
                out.push_back(w);
        return out;
    };
    // Those of `ws` not wholly inside the window `size`.
    const auto outside = [](const std::vector<Value>& ws, std::array<double, 2> size) {
        std::vector<std::string> out;
        for (const Value& w : ws) {
            const double x0 = w["rect"][0], y0 = w["rect"][1], x1 = x0 + w["rect"][2].get<double>(),
                         y1 = y0 + w["rect"][3].get<double>();
            if (x0 < -0.5 || y0 < -0.5 || x1 > size[0] + 0.5 || y1 > size[1] + 0.5)
                out.push_back(w["kind"].get<std::string>() + " " + w["key"].get<std::string>() + " " +
                              w["rect"].dump());
        }
        return out;
    };
    // The window's image, kept for a person to look at.
    const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
    fs::create_directories(shots);
    const auto shoot = [&](const std::string& name) {
        return app.call("ui.screenshot", {{"path", (shots / (name + ".png")).string()}})["ok"] == true;
    };
    // Clicks `key` and answers the widgets its popup added once they are laid out at one place
    // (`shows`, when given, among them); none when nothing opened.
    const auto open_popup = [&](const std::string& key, const char* button, const std::string& shows) {
        const Value before = widgets();
        if (!click(key, button)) return std::vector<Value>{};
        const auto opened = [&] {
            const std::vector<Value> now = added(before);
            return !now.empty() &&
                   (shows.empty() || std::ranges::any_of(now, [&](const Value& w) { return w["key"] == shows; }));
        };
        if (!eventually(opened) ||
            !stable_centre(app, shows.empty() ? added(before).front()["key"].get<std::string>() : shows))
            return std::vector<Value>{};
        return added(before);
    };
    const auto escape_until_gone = [&](const std::string& key) {
        app.call("ui.key", {{"key", "Escape"}});
        return eventually([&] { return !app.test_widget(key).is_object(); });
    };

    for (const std::array<double, 2> size : {std::array<double, 2>{1366, 768}, std::array<double, 2>{1440, 900}})
        for (const std::string language : {"fr", ""}) {  // French, then English
            const std::string name = language.empty() ? "en" : language;
            const std::string where = std::to_string(int(size[0])) + "x" + std::to_string(int(size[1])) + " " + name;
            const std::string tag = std::to_string(int(size[0])) + "x" + std::to_string(int(size[1])) + "-" + name;
            ASSERT_EQ(app.call("ui.resize", {{"width", size[0]}, {"height", size[1]}})["ok"], true);
            ASSERT_EQ(app.call("ui.set", {{"language", language}, {"openPanel", nullptr}})["ok"], true);
            ASSERT_TRUE(eventually([&] {
                return app.call("ui.inspect")["result"]["window"] == Value::array({size[0], size[1]});
            })) << where;
            // The dock lays its icon column out from the frame before: judged once it has settled.
            quendrel_test::walk::settled(app);

            // The icon column: each icon inside, the rest listed under "More Panels".
            std::vector<Value> icons;
            ASSERT_TRUE(eventually([&] {
                icons.clear();
                for (const Value& w : widgets())
                    if (w["kind"] == "panelIcon") icons.push_back(w);
                return !icons.empty();
            })) << where;
            EXPECT_EQ(outside(icons, size), std::vector<std::string>{}) << where;
            std::size_t reached = icons.size();
            if (reached < brivane::ui::dock::icon_panels().size()) {
                const Value more = app.drawn_widget("More Panels");
                ASSERT_TRUE(more.is_object()) << where;
                EXPECT_EQ(outside({more}, size), std::vector<std::string>{}) << where;
                const std::vector<Value> listed = open_popup("More Panels", "primary", "");
                ASSERT_FALSE(listed.empty()) << where;
                EXPECT_EQ(outside(listed, size), std::vector<std::string>{}) << where;
                EXPECT_TRUE(shoot("more-panels-" + tag)) << where;
                reached += std::ranges::count_if(listed, [](const Value& w) { return w["kind"] == "menuItem"; });
                EXPECT_TRUE(escape_until_gone(listed.front()["key"])) << where;
            }
            EXPECT_EQ(reached, brivane::ui::dock::icon_panels().size()) << where;

            app.command("selection.set", {{"ids", {frame["id"]}}});
            // The corner-shape menu of the Appearance section.
            ASSERT_TRUE(click("properties")) << where;
            ASSERT_TRUE(stable_centre(app, "corner_shape")) << where << widgets().dump();
            const std::vector<Value> shapes = open_popup("corner_shape", "primary", "");
            ASSERT_FALSE(shapes.empty()) << where;
            EXPECT_EQ(outside(shapes, size), std::vector<std::string>{}) << where;
            EXPECT_TRUE(shoot("corner-shape-" + tag)) << where;
            EXPECT_TRUE(escape_until_gone(shapes.front()["key"])) << where;

            // The page menu, with a screenshot of it.
            ASSERT_TRUE(click("pages")) << where;
            ASSERT_TRUE(stable_centre(app, "page 1")) << where;
            const std::vector<Value> page_menu = open_popup("page 1", "right", "Delete Page");
            ASSERT_FALSE(page_menu.empty()) << where;
            EXPECT_EQ(outside(page_menu, size), std::vector<std::string>{}) << where;
            EXPECT_TRUE(shoot("page-menu-" + tag)) << where;
            EXPECT_TRUE(escape_until_gone("Delete Page")) << where;

            // The OpenType menu of the Character panel, with text selected, then its Stylistic Sets.
            app.command("text.select", {{"story", frame["story"]}, {"anchor", 0}, {"focus", 5}});
            ASSERT_EQ(app.call("ui.set", {{"openPanel", "character"}})["ok"], true);
            ASSERT_TRUE(app.drawn_widget("OpenType").is_object()) << where;
            const std::vector<Value> features = open_popup("OpenType", "primary", "Stylistic Sets");
            ASSERT_FALSE(features.empty()) << where;
            EXPECT_EQ(outside(features, size), std::vector<std::string>{}) << where;
            const std::vector<Value> sets = open_popup("Stylistic Sets", "primary", "");
            ASSERT_FALSE(sets.empty()) << where;
            EXPECT_EQ(outside(sets, size), std::vector<std::string>{}) << where;
            EXPECT_TRUE(shoot("opentype-" + tag)) << where;
            // Escape on the keyboard, with the text still selected: the sets' list first, then the
            // menu; the text stays selected.
            const auto real_escape_until_gone = [&](const std::string& key) {
                if (!tool("xdotool search --name '^Quendrel$' mousemove --window %1 4 4 key Escape").first)
                    return false;
                return eventually([&] { return !app.test_widget(key).is_object(); });
            };
            EXPECT_TRUE(real_escape_until_gone(sets.front()["key"])) << where;
            EXPECT_TRUE(app.test_widget("Stylistic Sets").is_object()) << where;
            EXPECT_TRUE(real_escape_until_gone("Stylistic Sets")) << where;
            EXPECT_TRUE(app.test_widget("OpenType").is_object()) << where;
            const Value selected = app.call("document.inspect")["result"]["selection"];
            EXPECT_NE(selected.dump().find("\"focus\":5"), std::string::npos) << where << selected.dump();
            ASSERT_EQ(app.call("ui.set", {{"openPanel", nullptr}})["ok"], true);
        }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// ---- the status bar

// The status text as the window drew it, in the interface language; empty when none is drawn.
std::string shown_status(Program& app) {
    const Value w = app.test_widget(brivane::ui::chrome::STATUS_KEY);
    return w.is_object() ? w["text"].get<std::string>() : std::string();
}

// In the window, with real keys and clicks, in French (the default) and English, without a print
// server: Ctrl+Shift+Z with nothing to redo says so as a sentence, and a real Delete of the
// selected frame clears it; Object › Object Layer Options… on a rectangle says why it cannot
// open; File › Export PDF… says what it wrote; a PDF/A export counts its warnings and a click on
// the status text lists them; Ctrl+P opens Print, which says there is no printer, OK is refused in
// words, and the dialog's Export PDF… writes the PDF. No text the user reads names a command.
TEST_F(Xvfb, StatusBarTellsWhatHappened) {
    for (const std::string language : {"fr", ""}) {
        SCOPED_TRACE(language);
        const bool fr = !language.empty();
        std::vector<std::string> env = window_env();
        env.push_back("CUPS_SERVER=" + (home_ / "no-print-server.sock").string());
        Program app(home_, env);
        ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
        RealClicks real(app, [this](const std::string& c) { return tool(c); });
        app.ok("ui.set", {{"language", language}});
        app.command("file.new", {{"width", 300}, {"height", 200}, {"pages", 2}, {"facingPages", false}});
        const auto status = [&] { return app.ok("ui.inspect")["status"].get<std::string>(); };
        const auto shows = [&](const std::string& text) {
            return eventually([&] { return shown_status(app) == text; });
        };
        const auto no_command_names = [&] {
            EXPECT_EQ(status().find('`'), std::string::npos) << status();
            EXPECT_EQ(shown_status(app).find('`'), std::string::npos) << shown_status(app);
        };

        // A refusal of the engine, then a real edit that clears it.
        app.command("frame.create", {{"rect", {20, 20, 120, 120}}});
        ASSERT_TRUE(app.drawn_widget(brivane::ui::TEST_FIELD).is_object());
        ASSERT_TRUE(tool("xdotool keydown ctrl keydown shift key z keyup shift keyup ctrl").first);
        ASSERT_TRUE(shows(fr ? "Rien à rétablir" : "Nothing to redo")) << status() << " / " << shown_status(app);
        EXPECT_EQ(status(), fr ? "Rien à rétablir" : "Nothing to redo");
        no_command_names();
        ASSERT_TRUE(tool("xdotool key Delete").first);
        ASSERT_TRUE(eventually([&] { return status().empty(); })) << status();
        EXPECT_TRUE(shows(""));

        // A refusal of the interface's own, from the menu.
        app.command("frame.create", {{"rect", {20, 20, 120, 120}}});
        ASSERT_TRUE(real.click("Object"));
        ASSERT_TRUE(real.click("Object Layer Options\u2026"));
        ASSERT_TRUE(shows(fr ? "Ce n'est pas un PDF importé" : "Not a placed PDF")) << status();
        no_command_names();

        // File › Export PDF…, its options taken as they open, says what it wrote.
        const fs::path pdf = home_ / "booklet.pdf";
        ASSERT_EQ(app.call("test.pick", {{"path", pdf.string()}})["ok"], true);
        ASSERT_TRUE(real.file_menu("Export PDF\u2026"));
        ASSERT_TRUE(eventually([&] {
            const Value dialog = app.call("ui.inspect")["result"]["dialog"];
            return dialog.is_object() && dialog["id"] == "exportPdf";
        })) << status();
        ASSERT_TRUE(tool("xdotool key Return").first);  // OK
        ASSERT_TRUE(shows(fr ? "Exporté : booklet.pdf (2 pages)" : "Exported booklet.pdf (2 pages)")) << status();
        EXPECT_TRUE(fs::exists(pdf));

        // A PDF/A export's warnings: counted, and listed by a click on the status text.
        const Value exported = app.command("app.exportPdf", {{"path", pdf.string()}, {"standard", "a2b"}});
        ASSERT_TRUE(exported["warnings"].is_array() && !exported["warnings"].empty()) << exported.dump();
        const std::string first = exported["warnings"][0];
        ASSERT_TRUE(eventually([&] {
            const Value w = app.test_widget(brivane::ui::chrome::STATUS_KEY);
            return w.is_object() && w["kind"] == "statusButton";
        })) << app.call("test.widgets").dump();
        EXPECT_NE(shown_status(app).find(fr ? "cliquez pour les voir" : "click to see them"), std::string::npos)
            << shown_status(app);
        EXPECT_EQ(app.ok("ui.inspect")["statusDetails"].size(), exported["warnings"].size());
        ASSERT_TRUE(real.click(std::string(brivane::ui::chrome::STATUS_KEY)));
        ASSERT_TRUE(app.drawn_widget(first).is_object()) << app.call("test.widgets").dump();
        EXPECT_TRUE(window_shot(app, home_ / fmt::format("status-warnings-{}.png", fr ? "fr" : "en")));
        ASSERT_TRUE(tool("xdotool key Escape").first);

        // Print (a real Ctrl+P) without a print server: no printer, OK refused in words, Export PDF…
        // instead.
        ASSERT_TRUE(tool("xdotool keydown ctrl key p keyup ctrl").first);
        ASSERT_TRUE(app.drawn_widget(brivane::ui::dialogs::NO_PRINTER).is_object()) << app.call("test.widgets").dump();
        EXPECT_FALSE(app.test_widget("System default").is_object());
        EXPECT_TRUE(window_shot(app, home_ / fmt::format("print-no-printer-{}.png", fr ? "fr" : "en")));
        ASSERT_TRUE(real.click("  OK  "));
        ASSERT_TRUE(shows(fr ? "Il n'y a aucune imprimante : exportez plutôt un PDF"
                             : "There is no printer to print to: export a PDF instead"))
            << status();
        ASSERT_TRUE(app.ok("ui.inspect")["dialog"].is_object());
        const fs::path printed = home_ / "print.pdf";
        ASSERT_EQ(app.call("test.pick", {{"path", printed.string()}})["ok"], true);
        ASSERT_TRUE(real.click("Export PDF\u2026"));
        ASSERT_TRUE(shows(fr ? "Exporté : print.pdf (2 pages)" : "Exported print.pdf (2 pages)")) << status();
        EXPECT_TRUE(fs::exists(printed));
        EXPECT_TRUE(app.ok("ui.inspect")["dialog"].is_null());
        no_command_names();
        EXPECT_EQ(app.call("app.quit")["ok"], true);
        EXPECT_EQ(app.wait(), 0);
    }
}

namespace closed_values {

// The ink of the value a closed drop-down of `rect` (window points) shows on its face, left of the
// `arrow` points at its right end, in an image of the window: how many pixels high it is, and how
// many columns hold a hyphen (their only ink one thin run in the middle of the line).
struct Ink {
    int height = 0, hyphen_columns = 0;
};
Ink ink_of(const brivane::images::RgbaImage& image, const Value& rect, double arrow) {
    const auto luminance = [&](int x, int y) {
        const std::uint8_t* p = &image.pixels[(std::size_t(y) * image.width + std::size_t(x)) * 4];
        return (p[0] * 3 + p[1] * 6 + p[2]) / 10;
    };
    const double h = rect[3].get<double>();
    const int x0 = static_cast<int>(rect[0].get<double>()) + 3,
              x1 = std::min<int>(static_cast<int>(rect[0].get<double>() + rect[2].get<double>() - arrow),
                                 static_cast<int>(image.width) - 1),
              y0 = static_cast<int>(rect[1].get<double>()) + 2,
              y1 = std::min<int>(static_cast<int>(rect[1].get<double>() + h) - 2, static_cast<int>(image.height) - 1);
    if (x0 < 0 || y0 < 0 || x1 <= x0 || y1 <= y0) return {};
    const int ground = luminance(x0, (y0 + y1) / 2);
    const auto ink = [&](int x, int y) { return std::abs(luminance(x, y) - ground) > 60; };
    int top = y1, bottom = y0 - 1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (ink(x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    Ink out{std::max(0, bottom - top + 1), 0};
    for (int x = x0; x < x1; ++x) {
        std::vector<int> rows;
        for (int y = top; y <= bottom; ++y)
            if (ink(x, y)) rows.push_back(y);
        const bool thin = !rows.empty() && rows.back() - rows.front() <= 2 &&
                          static_cast<int>(rows.size()) == rows.back() - rows.front() + 1;
        const double middle = (rows.empty() ? 0 : rows.front() - top) / double(std::max(1, bottom - top));
        if (thin && middle > 0.3 && middle < 0.8) ++out.hyphen_columns;
    }
    return out;
}

// How many pixels the text drawn in `rect` stands above its baseline: from the baseline (where
// most columns' ink ends) to the top of the tallest glyph standing on it. Descenders are left out
// (their columns end below the baseline), so that a value and a label of other letters compare.
// `ground` is a point of the background around the text, in window pixels.
int standing_height(const brivane::images::RgbaImage& image, const Value& rect, double arrow,
                    std::array<int, 2> ground) {
    const auto luminance = [&](int x, int y) {
        const std::uint8_t* p = &image.pixels[(std::size_t(y) * image.width + std::size_t(x)) * 4];
        return (p[0] * 3 + p[1] * 6 + p[2]) / 10;
    };
    const int x0 = static_cast<int>(rect[0].get<double>()),
              x1 = std::min<int>(static_cast<int>(rect[0].get<double>() + rect[2].get<double>() - arrow),
                                 static_cast<int>(image.width) - 1),
              y0 = static_cast<int>(rect[1].get<double>()) + 2,
              y1 = std::min<int>(static_cast<int>(rect[1].get<double>() + rect[3].get<double>()) - 2,
                                 static_cast<int>(image.height) - 1);
    if (x0 < 0 || y0 < 0 || x1 <= x0 || y1 <= y0 || ground[0] < 0 || ground[1] < 0) return 0;
    const int around = luminance(ground[0], ground[1]);
    std::vector<std::pair<int, int>> columns;  // each inked column's top and bottom
    std::map<int, int> bottoms;
    for (int x = x0; x < x1; ++x) {
        int top = y1, bottom = y0 - 1;
        for (int y = y0; y < y1; ++y)
            if (std::abs(luminance(x, y) - around) > 60) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        if (bottom < top) continue;
        columns.emplace_back(top, bottom);
        ++bottoms[bottom];
    }
    if (columns.empty()) return 0;
    const int baseline = std::ranges::max_element(bottoms, {}, &std::pair<const int, int>::second)->first;
    int top = baseline;
    for (const auto& [t, b] : columns)
        if (b == baseline) top = std::min(top, t);
    return baseline - top + 1;
}

}  // namespace closed_values

// The interface's text keeps its size from the first frame: a real click and a character met
// later grow the atlas, not the text, so the menu titles stay where they were. In French and in
// English: a drop-down shows its value in the body font with its hyphens; each dialog takes its
// own size (Go to Page as wide after the wide template dialog as before it); a right click's
// menu is on the screen before any other input reaches the window. Judged by the widgets'
// rectangles and by the window's images (kept in the temporary directory's
// "quendrel-window-shots").
TEST_F(Xvfb, TextSettledDropDownsDialogsAndPopupsAtOnce) {
    Program app(home_, screen_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
    fs::create_directories(shots);
    const Value view = app.drawn_widget("View");
    ASSERT_TRUE(view.is_object());
    ASSERT_TRUE(real.click(std::string(brivane::ui::TEST_FIELD)));
    ASSERT_EQ(app.call("ui.text", {{"text", "\xCE\x9B\xCE\xA9"}})["ok"], true);  // Greek: new to the atlas
    app.input_drained();
    app.frames_drawn();
    EXPECT_EQ(app.drawn_widget("View")["rect"], view["rect"]);
    app.command("file.new", {{"pages", 2}});

    // The window's image through the X server, as a person sees it: no request reaches the
    // program to take it.
    const auto [found, geometry] = tool("xdotool search --name '^Quendrel$' getwindowgeometry --shell");
    ASSERT_TRUE(found) << geometry;
    const auto field = [&](const char* key) {
        const std::size_t at = geometry.find(std::string(key) + "=");
        return at == std::string::npos ? 0 : std::stoi(geometry.substr(at + std::string(key).size() + 1));
    };
    const auto screen = [&](const std::string& name) {
        const fs::path path = shots / (name + ".png");
        const std::string crop = std::to_string(field("WIDTH")) + "x" + std::to_string(field("HEIGHT")) + "+" +
                                 std::to_string(field("X")) + "+" + std::to_string(field("Y"));
        const bool taken = tool("import -window root -crop " + crop + " +repage png:" + path.string()).first;
        return taken ? brivane::images::decode_rgba(bytes_of(path)) : std::nullopt;
    };
    const auto luminance = [](const brivane::images::RgbaImage& im, int x, int y) {
        const std::uint8_t* p = &im.pixels[(std::size_t(y) * im.width + std::size_t(x)) * 4];
        return (p[0] * 3 + p[1] * 6 + p[2]) / 10;
    };
    const auto widget_where = [&](const std::function<bool(const Value&)>& match) {
        Value found_widget;
        eventually([&] {
            const Value widgets = app.call("test.widgets")["result"];
            for (const Value& w : widgets)
                if (match(w)) found_widget = w;
            return found_widget.is_object();
        });
        return found_widget;
    };
    const auto ok_right = [&] {
        const Value ok = widget_where([](const Value& w) { return w["kind"] == "button" && w["key"] == "  OK  "; });
        if (!ok.is_object() || !stable_centre(app, "  OK  ")) return -1.0;
        const Value settled = app.drawn_widget("  OK  ");
        return settled["rect"][0].get<double>() + settled["rect"][2].get<double>();
    };

    for (const std::string language : {"fr", ""}) {
        const std::string name = language.empty() ? "en" : language;
        ASSERT_EQ(app.call("ui.set", {{"language", language}, {"openPanel", nullptr}})["ok"], true);

        // The colour settings' working space: its closed value at the body's size, hyphens drawn.
        ASSERT_EQ(app.call("ui.menu.invoke", {{"command", "app.colorSettings"}})["ok"], true) << name;
        const Value dropdown = widget_where([](const Value& w) {
            return w["kind"] == "dropdown" && w["key"].get<std::string>().find("IEC61966-2.1") != std::string::npos;
        });
        ASSERT_TRUE(dropdown.is_object()) << name;
        ASSERT_TRUE(stable_centre(app, dropdown["key"])) << name;
        const auto image = screen("dropdown-" + name);
        ASSERT_TRUE(image) << name;
        const closed_values::Ink ink = closed_values::ink_of(*image, dropdown["rect"], 20);
        EXPECT_GE(ink.height, 7) << name << ": the value is " << ink.height << " px high";
        EXPECT_GE(ink.hyphen_columns, 2) << name << ": no hyphen drawn";
        ASSERT_EQ(app.call("ui.dialog.cancel")["ok"], true);

        // Go to Page, alone and after the template dialog.
        ASSERT_EQ(app.call("ui.dialog.open", {{"id", "goToPage"}})["ok"], true) << name;
        const double alone = ok_right();
        ASSERT_GT(alone, 0) << name;
        ASSERT_EQ(app.call("ui.dialog.cancel")["ok"], true);
        ASSERT_EQ(app.call("ui.dialog.open", {{"id", "qdTemplate"}})["ok"], true) << name;
        const double wide = ok_right();
        ASSERT_GT(wide, alone + 100) << name;
        ASSERT_EQ(app.call("ui.dialog.cancel")["ok"], true);
        ASSERT_EQ(app.call("ui.dialog.open", {{"id", "goToPage"}})["ok"], true) << name;
        EXPECT_NEAR(ok_right(), alone, 1.0) << name;
        ASSERT_EQ(app.call("ui.dialog.cancel")["ok"], true);

        // The page menu of a real right click, seen before anything else reaches the program.
        ASSERT_EQ(app.call("ui.set", {{"openPanel", "pages"}})["ok"], true);
        const auto page = stable_centre(app, "page 2");
        ASSERT_TRUE(page) << name;
        // The pointer rests on the page first, so that the image before the click shows it hovered.
        ASSERT_TRUE(tool("xdotool search --name '^Quendrel$' mousemove --window %1 " +
                         std::to_string(std::lround((*page)[0])) + " " + std::to_string(std::lround((*page)[1])))
                        .first);
        app.frames_drawn();
        const auto before = screen("before-page-menu-" + name);
        ASSERT_TRUE(before) << name;
        ASSERT_TRUE(tool("xdotool sleep 0.15 click 3").first);
        // From here on nothing is asked of the program until the screen shows something of a
        // menu's size that holds still: two images in a row alike but for a caret's blink.
        const auto apart = [&](const brivane::images::RgbaImage& a, const brivane::images::RgbaImage& b) {
            long n = 0;
            for (int y = 0; y < static_cast<int>(std::min(a.height, b.height)); ++y)
                for (int x = 0; x < static_cast<int>(std::min(a.width, b.width)); ++x)
                    n += luminance(a, x, y) != luminance(b, x, y);
            return n;
        };
        std::optional<brivane::images::RgbaImage> after;
        steady(
            after, [&] { return screen("page-menu-" + name); },
            [&](const auto& seen, const auto& now) {
                return now && seen && apart(*before, *now) > 2000 && apart(*seen, *now) < 100;
            },
            std::chrono::milliseconds(200));
        ASSERT_TRUE(after) << name;
        const Value item = app.drawn_widget("Delete Page");
        ASSERT_TRUE(item.is_object()) << name;
        long changed = 0, total = 0;
        for (int y = static_cast<int>(item["rect"][1].get<double>());
             y < static_cast<int>(item["rect"][1].get<double>() + item["rect"][3].get<double>()); ++y)
            for (int x = static_cast<int>(item["rect"][0].get<double>());
                 x < static_cast<int>(item["rect"][0].get<double>() + item["rect"][2].get<double>()); ++x, ++total)
                changed += luminance(*before, x, y) != luminance(*after, x, y);
        EXPECT_GT(changed * 10, total) << name << ": the menu was not on the screen";
        ASSERT_TRUE(tool("xdotool search --name '^Quendrel$' mousemove --window %1 4 4 key Escape").first);
        EXPECT_TRUE(eventually([&] { return !app.test_widget("Delete Page").is_object(); })) << name;
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// A swatch that a frame and its text use, deleted from the Swatches panel with real clicks (its
// row's menu, "Delete Swatch"), asks what takes its place: the dialog's drop-down lists the other
// swatches, and OK gives the frame and the text the one chosen. In French, then in English.
TEST_F(Xvfb, DeletingASwatchInUseAsksWhatTakesItsPlace) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.command("file.new");
    const Value frame = app.command(
        "frame.create", {{"rect", {72, 72, 300, 200}}, {"content", "text"}, {"text", "hello world"}, {"caret", false}});
    ASSERT_TRUE(frame["id"].is_number_unsigned()) << frame.dump();
    const auto fill = [&] {
        const Value inspected = app.ok("document.inspect");
        for (const Value& item : inspected["spreads"][0]["items"])
            if (item["id"] == frame["id"]) return item["fill"];
        return Value();
    };
    const auto listed = [&](const std::string& name) {
        return app.ok("document.inspect")["swatches"].dump().find(Value(name).dump()) != std::string::npos;
    };
    ASSERT_EQ(app.call("ui.set", {{"openPanel", "swatches"}})["ok"], true);
    struct Round {
        const char* language;
        const char* deleted;
        const char* replacement;
        const char* status;
    };
    const Round rounds[] = {
        {"fr", "Zinnia", "Teal",
         "Nuance \u00ab Zinnia \u00bb supprim\u00e9e : ce qui l'utilisait prend \u00ab Teal \u00bb"},
        {"", "Teal", "[Paper]", "Deleted the swatch \u201cTeal\u201d: what used it takes \u201c[Paper]\u201d"},
    };
    app.command("swatch.create", {{"color", "#00a0a0"}, {"name", "Zinnia"}});
    app.command("swatch.create", {{"color", "#a000a0"}, {"name", "Teal"}});
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.deleted);
        ASSERT_EQ(app.call("ui.set", {{"language", r.language}})["ok"], true);
        app.command("selection.set", {{"ids", {frame["id"]}}});
        app.command("object.fill", {{"swatch", r.deleted}});
        app.command("text.select", {{"story", frame["story"]}, {"anchor", 0}, {"focus", 5}});
        app.command("type.char", {{"attrs", {{"fill", r.deleted}}}});
        app.command("selection.set", {{"ids", {frame["id"]}}});
        ASSERT_TRUE(real.click(r.deleted, 3));
        ASSERT_TRUE(real.click("Delete Swatch"));
        ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["dialog"]["id"] == "deleteSwatch"; }))
            << app.ok("ui.inspect")["dialog"];
        EXPECT_TRUE(listed(r.deleted));  // nothing goes before the question is answered
        ASSERT_TRUE(real.click("[Black]"));
        ASSERT_TRUE(real.click(r.replacement));
        ASSERT_TRUE(eventually([&] {
            return app.ok("ui.inspect")["dialog"]["fields"]["replaceWith"] == r.replacement;
        })) << app.ok("ui.inspect")["dialog"];
        ASSERT_TRUE(real.click("  OK  "));
        ASSERT_TRUE(eventually([&] { return !listed(r.deleted); }));
        const Value painted = fill();
        EXPECT_EQ(painted.is_object() ? painted["swatch"] : painted, r.replacement) << painted;
        app.command("text.select", {{"story", frame["story"]}, {"anchor", 0}, {"focus", 5}});
        EXPECT_EQ(app.command("type.selectionAttrs")["chars"]["fill"], r.replacement);
        EXPECT_EQ(app.command("swatch.uses", {{"name", r.deleted}})["uses"], 0);
        EXPECT_EQ(app.ok("ui.inspect")["status"], r.status);
    }
    const auto image = shot_then_quit(app, home_ / "swatch-deleted.png");
    ASSERT_TRUE(image);
}

// File › New Document… with real clicks, eight facing pages: the view shows page 1, not the
// spread of pages 2 and 3. In French, then in English.
TEST_F(Xvfb, NewDocumentOpensOnPageOne) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    const auto settled = [&] { app.call("ui.screenshot"); };
    for (const char* language : {"fr", ""}) {
        SCOPED_TRACE(language);
        ASSERT_EQ(app.call("ui.set", {{"language", language}})["ok"], true);
        ASSERT_TRUE(real.file_menu("New Document\u2026"));
        ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["dialog"]["id"] == "newDocument"; }));
        ASSERT_TRUE(real.click("pages"));
        settled();
        ASSERT_TRUE(tool("xdotool keydown ctrl key a keyup ctrl").first);
        settled();
        ASSERT_TRUE(tool("xdotool type --delay 40 '8'").first);
        settled();
        ASSERT_TRUE(real.click("  OK  "));
        // The first pass has no document until OK is taken: asked, not required.
        ASSERT_TRUE(eventually([&] { return app.call("document.inspect")["result"]["pageCount"] == 8; }))
            << app.call("document.inspect").dump();
        ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["currentPage"] == 0; }))
            << app.ok("ui.inspect")["currentPage"];
    }
    const auto image = shot_then_quit(app, home_ / "new-document.png");
    ASSERT_TRUE(image);
}

// The page box names the parent spread while it is edited: the parent's row in the Pages panel
// double-clicked with real clicks shows "A-Parent" in the status bar's page box, and a page's row
// double-clicked brings back "1"; in French and in English.
TEST_F(Xvfb, TheParentBeingEditedIsNamedInThePageBox) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.command("file.new");
    const auto page_box = [&] { return app.test_widget("page")["text"]; };
    for (const char* language : {"fr", ""}) {
        ASSERT_EQ(app.call("ui.set", {{"language", language}})["ok"], true);
        app.ok("ui.set", {{"openPanel", "pages"}});
        ASSERT_TRUE(app.drawn_widget("A-Parent").is_object()) << app.call("test.widgets").dump();
        ASSERT_TRUE(eventually([&] { return page_box() == "1"; })) << page_box();
        ASSERT_TRUE(real.double_click("A-Parent"));
        EXPECT_TRUE(eventually([&] { return page_box() == "A-Parent"; })) << language << " " << page_box();
        const Value parents = app.ok("document.inspect")["parents"];
        ASSERT_EQ(parents.size(), 1u) << parents.dump();
        EXPECT_EQ(parents[0]["label"], "A-Parent");
        ASSERT_TRUE(real.double_click("page 1"));
        EXPECT_TRUE(eventually([&] { return page_box() == "1"; })) << language << " " << page_box();
    }
    const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
    fs::create_directories(shots);
    const auto image = shot_then_quit(app, shots / "page-box.png");
    ASSERT_TRUE(image);
}

// The parent double-clicked is the one edited, with real X input in the French window at
// 1366 × 768: B-Dossiers double-clicked in the Pages panel is named in the page box, a rectangle
// dragged in the middle of the canvas and its copy pasted with Ctrl+C and Ctrl+V both land on B,
// none on A or on the pages.
TEST_F(Xvfb, TheParentDoubleClickedHoldsWhatIsDrawnAndPasted) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    ASSERT_EQ(app.call("ui.resize", {{"width", 1366}, {"height", 768}})["ok"], true);
    ASSERT_EQ(app.call("ui.set", {{"language", "fr"}})["ok"], true);
    app.command("file.new", {{"pages", 2}});
    app.command("layout.parents.new", {{"prefix", "B"}, {"name", "Dossiers"}});
    app.ok("ui.set", {{"openPanel", "pages"}});
    ASSERT_TRUE(app.drawn_widget("B-Dossiers").is_object()) << app.call("test.widgets").dump();
    ASSERT_TRUE(real.double_click("B-Dossiers"));
    ASSERT_TRUE(eventually([&] { return app.test_widget("page")["text"] == "B-Dossiers"; }))
        << app.test_widget("page").dump();
    EXPECT_EQ(app.test_widget("B-Dossiers")["checked"], true);
    EXPECT_EQ(app.test_widget("A-Parent")["checked"], false);

    const auto items = [&](const char* list, int index) {
        return app.ok("document.inspect")[list][index]["items"];
    };
    ASSERT_TRUE(real.click("rectangle"));
    const Value ui = app.ok("ui.inspect");
    const double cx = ui["canvasRect"][0].get<double>() + ui["canvasRect"][2].get<double>() / 2;
    const double cy = ui["canvasRect"][1].get<double>() + ui["canvasRect"][3].get<double>() / 2;
    ASSERT_TRUE(real.drag({{cx - 40, cy - 30}, {cx, cy}, {cx + 40, cy + 30}}));
    ASSERT_TRUE(eventually([&] { return items("parents", 1) == 1; })) << app.ok("document.inspect")["parents"].dump();
    ASSERT_TRUE(tool("xdotool keydown ctrl key c keyup ctrl").first);
    ASSERT_TRUE(tool("xdotool keydown ctrl key v keyup ctrl").first);
    ASSERT_TRUE(eventually([&] { return items("parents", 1) == 2; })) << app.ok("document.inspect")["parents"].dump();
    EXPECT_EQ(items("parents", 0), 0);
    EXPECT_EQ(items("spreads", 0).size(), 0u);
    const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
    fs::create_directories(shots);
    EXPECT_TRUE(shot_then_quit(app, shots / "parent-b-pasted.png"));
}

// Data Merge in the window: a cancelled pick of a data source says what to do in the interface's
// language; Insert Field, clicked with a caret in the text, leaves the caret after the field, so
// the word typed next (real keys) follows it.
TEST_F(Xvfb, DataMergeSaysWhatToDoAndTypingFollowsTheInsertedField) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.command("file.new");
    app.ok("ui.set", {{"openPanel", "dataMerge"}});
    const auto status = [&] { return app.ok("ui.inspect")["status"]; };
    const struct {
        const char* language;
        const char* said;
    } languages[] = {
        {"fr",
         "Choisissez une source de donn\u00e9es : S\u00e9lectionner la source de donn\u00e9es\u2026 dans le "
         "panneau Fusion des donn\u00e9es, puis un fichier CSV, TSV, texte ou Excel."},
        {"",
         "Choose a data source: Select Data Source\u2026 in the Data Merge panel, then a CSV, TSV, text or Excel "
         "file."},
    };
    for (const auto& l : languages) {
        ASSERT_EQ(app.call("ui.set", {{"language", l.language}})["ok"], true);
        ASSERT_TRUE(app.drawn_widget("Select Data Source\u2026").is_object()) << app.call("test.widgets").dump();
        ASSERT_EQ(app.call("test.pick", {{"cancel", true}})["ok"], true);
        ASSERT_TRUE(real.click("Select Data Source\u2026"));
        EXPECT_TRUE(eventually([&] { return status() == l.said; })) << status();
    }

    const Value frame =
        app.command("frame.create", {{"rect", {36, 36, 360, 300}}, {"content", "text"}, {"text", "Dear"}});
    ASSERT_TRUE(frame["story"].is_number_unsigned()) << frame.dump();
    const fs::path csv = home_ / "people.csv";
    std::ofstream(csv) << "name\nAnn\n";
    app.command("data.source.select", {{"path", csv.string()}});
    app.command("edit.deselectAll");
    app.command("tool.select", {{"tool", "type"}});
    // A real click in the frame below its one line puts the caret after "Dear".
    ASSERT_TRUE(real.click_on_page(200, 150));
    ASSERT_TRUE(eventually([&] { return app.ok("document.inspect")["selection"]["text"].is_object(); }))
        << app.ok("document.inspect")["selection"].dump();
    ASSERT_TRUE(app.drawn_widget("Insert field").is_object()) << app.call("test.widgets").dump();
    ASSERT_TRUE(real.click("Insert field"));
    const auto text = [&] {
        const Value inspected = app.ok("document.inspect");
        for (const Value& st : inspected["stories"])
            if (st["id"] == frame["story"]) return st["preview"].get<std::string>();
        return std::string();
    };
    ASSERT_TRUE(eventually([&] { return text() == "Dear<<name>>"; })) << text();
    const auto [typed, told] = tool("xdotool type --delay 60 ' again'");
    ASSERT_TRUE(typed) << told;
    EXPECT_TRUE(eventually([&] { return text() == "Dear<<name>> again"; })) << text();
    const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
    fs::create_directories(shots);
    const auto image = shot_then_quit(app, shots / "data-merge.png");
    ASSERT_TRUE(image);
}

// Type › Insert Endnote with real clicks in the French window, then real keys: the caret is in
// the new endnote's text on the new last page, which is in view, so the letters typed are the
// note (read back from the document) and seen, and Undo takes the last of them back.
TEST_F(Xvfb, InsertEndnoteThenTypeTheNote) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    ASSERT_EQ(app.call("ui.set", {{"language", "fr"}})["ok"], true);
    app.command("file.new");
    const Value frame =
        app.command("frame.create", {{"rect", {36, 36, 360, 300}}, {"content", "text"}, {"text", "Le texte"}});
    ASSERT_TRUE(frame["story"].is_number_unsigned()) << frame.dump();
    app.command("edit.deselectAll");
    app.command("tool.select", {{"tool", "type"}});
    ASSERT_TRUE(real.click_on_page(200, 150));
    ASSERT_TRUE(eventually([&] { return app.ok("document.inspect")["selection"]["text"].is_object(); }))
        << app.ok("document.inspect")["selection"].dump();
    ASSERT_TRUE(real.click("Type"));
    ASSERT_TRUE(real.click_at("Insert Endnote", 0, 0, 1, "menuItem")) << app.call("test.widgets").dump();
    const auto notes = [&] { return app.command("endnote.list"); };
    ASSERT_TRUE(eventually([&] { return notes().size() == 1; })) << notes().dump();
    // The new last page, where the caret now is, is the page in view.
    const Value last = app.ok("document.inspect")["pageCount"].get<std::uint64_t>() - 1;
    EXPECT_TRUE(eventually([&] { return app.ok("ui.inspect")["currentPage"] == last; }))
        << app.ok("ui.inspect")["currentPage"];
    const auto [typed, told] = tool("xdotool type --delay 60 'eau chaude'");
    ASSERT_TRUE(typed) << told;
    EXPECT_TRUE(eventually([&] { return notes()[0]["text"] == "eau chaude"; })) << notes().dump();
    ASSERT_TRUE(tool("xdotool key ctrl+z").first);
    EXPECT_TRUE(eventually([&] { return notes()[0]["text"] == "eau chaud"; })) << notes().dump();
    ASSERT_TRUE(shot_then_quit(app, home_ / "endnote-typed.png"));
}

// Ctrl+B with the caret in a text frame of a millimetre document, in French at 1366 × 768:
// Text Frame Options opens on that frame's values, its gutter in millimetres, and OK (Enter)
// sets the frame's columns.
TEST_F(Xvfb, TextFrameOptionsFromTheCaret) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    ASSERT_EQ(app.call("ui.resize", {{"width", 1366}, {"height", 768}})["ok"], true);
    ASSERT_EQ(app.call("ui.set", {{"language", "fr"}})["ok"], true);
    app.command("file.new", {{"units", "millimeters"}});
    const Value frame =
        app.command("frame.create", {{"rect", {36, 36, 360, 300}}, {"content", "text"}, {"text", "Le texte"}});
    ASSERT_TRUE(frame["id"].is_number_unsigned()) << frame.dump();
    app.command("object.textFrameOptions", {{"ids", {frame["id"]}}, {"columns", 2}, {"gutter", 36}});
    app.command("edit.deselectAll");
    app.command("tool.select", {{"tool", "type"}});
    ASSERT_TRUE(real.click_on_page(200, 150));
    ASSERT_TRUE(eventually([&] { return app.ok("document.inspect")["selection"]["text"].is_object(); }))
        << app.ok("document.inspect")["selection"].dump();
    const auto dialog = [&] { return app.ok("ui.inspect")["dialog"]; };
    ASSERT_TRUE(tool("xdotool key ctrl+b").first);
    ASSERT_TRUE(eventually([&] { return dialog()["id"] == "textFrameOptions"; })) << dialog();
    EXPECT_EQ(dialog()["fields"]["columns"], 2) << dialog();
    EXPECT_EQ(dialog()["fields"]["gutter"], "12,7 mm") << dialog();
    ASSERT_TRUE(type_into_field(app, real, [this](const std::string& c) { return tool(c); }, "columns", "3"));
    const auto columns = [&] {
        const Value spreads = app.ok("document.inspect")["spreads"];
        for (const Value& item : spreads[0]["items"])
            if (item["id"] == frame["id"]) return item["columns"];
        return Value();
    };
    EXPECT_TRUE(eventually([&] { return dialog().is_null() && columns() == 3; }))
        << dialog() << " " << app.ok("ui.inspect")["status"];
    EXPECT_NE(app.ok("ui.inspect")["status"], "Aucune s\u00e9lection");
    ASSERT_TRUE(shot_then_quit(app, home_ / "frame-options-caret.png"));
}

// With the caret in a text frame (a real click with the type tool), in French at 1366 × 768:
// the Info panel shows that frame's place in millimetres; from the Object menu, clicked, Object
// Export Options opens on its alternative text, and Object Layer Options says the frame is not
// a placed PDF rather than that nothing is selected; the Effects panel's Drop Shadow acts on it.
TEST_F(Xvfb, InfoAndObjectDialogsFromTheCaret) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    ASSERT_EQ(app.call("ui.resize", {{"width", 1366}, {"height", 768}})["ok"], true);
    ASSERT_EQ(app.call("ui.set", {{"language", "fr"}})["ok"], true);
    app.command("file.new", {{"units", "millimeters"}});
    const Value frame =
        app.command("frame.create", {{"rect", {36, 72, 360, 300}}, {"content", "text"}, {"text", "Le texte"}});
    ASSERT_TRUE(frame["id"].is_number_unsigned()) << frame.dump();
    app.command("object.altText", {{"ids", {frame["id"]}}, {"text", "Carte"}});
    app.command("edit.deselectAll");
    app.command("tool.select", {{"tool", "type"}});
    ASSERT_TRUE(real.click_on_page(200, 150));
    ASSERT_TRUE(eventually([&] { return app.ok("document.inspect")["selection"]["text"].is_object(); }))
        << app.ok("document.inspect")["selection"].dump();
    ASSERT_EQ(app.call("ui.set", {{"openPanel", "info"}})["ok"], true);
    const auto info_shows = [&](std::string_view text) {
        const Value widgets = app.call("test.widgets")["result"];
        for (const Value& w : widgets)
            if (w.is_object() && w.value("text", "").find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(eventually([&] { return info_shows("X : 12,7 mm"); })) << app.call("test.widgets").dump();

    const auto dialog = [&] { return app.ok("ui.inspect")["dialog"]; };
    ASSERT_TRUE(real.click("Object"));
    ASSERT_TRUE(real.click("Object Export Options\u2026"));
    ASSERT_TRUE(eventually([&] { return dialog()["id"] == "cmd:object.exportOptions"; })) << dialog();
    EXPECT_EQ(dialog()["fields"]["altText"], "Carte") << dialog();
    ASSERT_TRUE(tool("xdotool key Escape").first);
    ASSERT_TRUE(eventually([&] { return dialog().is_null(); })) << dialog();

    ASSERT_TRUE(real.click("Object"));
    ASSERT_TRUE(real.click("Object Layer Options\u2026"));
    EXPECT_TRUE(eventually([&] { return app.ok("ui.inspect")["status"] == "Ce n'est pas un PDF import\u00e9"; }))
        << app.ok("ui.inspect")["status"];
    // The Effects panel's Drop Shadow, clicked, gives that frame its shadow; the caret stays.
    ASSERT_EQ(app.call("ui.set", {{"openPanel", "effects"}})["ok"], true);
    ASSERT_TRUE(real.click("Drop Shadow"));
    EXPECT_TRUE(eventually([&] { return app.ok("ui.inspect")["status"] == "Ombre port\u00e9e : fait"; }))
        << app.ok("ui.inspect")["status"];
    EXPECT_EQ(app.command("document.history")["undo"].back(), "Drop Shadow");
    EXPECT_TRUE(app.ok("document.inspect")["selection"]["text"].is_object());
    ASSERT_TRUE(shot_then_quit(app, home_ / "info-caret.png"));
}

// ---- what the panels do reaches the document

// How many pixels of two window images of one size differ, by more than 24 in a channel, inside a
// rectangle of points [x0, y0, x1, y1] (`pixels` to a point).
std::size_t pixels_changed(const brivane::images::RgbaImage& a, const brivane::images::RgbaImage& b, const Value& rect,
                           double pixels) {
    if (a.width != b.width || a.height != b.height || !rect.is_array() || rect.size() != 4) return 0;
    const auto px = [&](const Value& v, std::uint32_t limit) {
        return static_cast<std::uint32_t>(std::clamp(v.get<double>() * pixels, 0.0, double(limit)));
    };
    std::size_t n = 0;
    for (std::uint32_t y = px(rect[1], a.height); y < px(rect[3], a.height); ++y)
        for (std::uint32_t x = px(rect[0], a.width); x < px(rect[2], a.width); ++x) {
            const std::size_t at = (std::size_t(y) * a.width + x) * 4;
            for (std::size_t c = 0; c < 3; ++c)
                if (std::abs(int(a.pixels[at + c]) - int(b.pixels[at + c])) > 24) {
                    ++n;
                    break;
                }
        }
    return n;
}

// The links list's entry for a file name; null when there is none.
Value link_named(Program& app, const std::string& name) {
    const Value list = app.run("links.list")["result"];
    if (list.is_array())
        for (const Value& e : list)
            if (e.is_object() && e.value("name", "") == name) return e;
    return nullptr;
}

// Data Merge from the window with a column of picture files headed without "@": the panel says
// how a column becomes a picture field (in French and in English), a real click on Bind to frame
// with a picture frame selected makes the field a picture, and the merged document shows each
// record's picture.
TEST_F(Xvfb, DataMergeBindsAColumnOfPicturesToTheSelectedFrame) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.command("file.new");
    app.ok("ui.set", {{"openPanel", "dataMerge"}});
    for (const char* name : {"ann.png", "bob.png"}) {
        const std::vector<std::uint8_t> rgba(8 * 4 * 4, 0x60);
        const auto png = brivane::images::encode_png(rgba, 8, 4);
        ASSERT_TRUE(png);
        std::ofstream(home_ / name, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
    }
    const fs::path csv = home_ / "class.csv";
    std::ofstream(csv) << "name,photo\nAnn," << (home_ / "ann.png").string() << "\nBob," << (home_ / "bob.png").string()
                       << "\n";
    app.command("data.source.select", {{"path", csv.string()}});
    const Value fields = app.command("data.fields");
    ASSERT_EQ(fields[1]["pictures"], true) << fields.dump();
    app.command("frame.create", {{"rect", {72, 72, 272, 222}}});  // and selects it
    const struct {
        const char* language;
        const char* hint;
    } languages[] = {
        {"fr", "Une colonne dont l'en-tête commence par @ (comme @photo), ou dont les valeurs sont des fichiers "
               "d'images, remplit un bloc de son image : sélectionnez le bloc, puis Lier au bloc."},
        {"", "A column headed @ (as @photo), or whose values are picture files, fills a frame with its picture: select "
             "the frame, then Bind to frame."},
    };
    // The hint is found by its English text and shows in the interface's language.
    for (const auto& l : languages) {
        ASSERT_EQ(app.call("ui.set", {{"language", l.language}})["ok"], true);
        EXPECT_TRUE(eventually([&] {
            const Value w = app.drawn_widget(languages[1].hint);
            return w.is_object() && w.value("text", "") == l.hint;
        })) << app.drawn_widget(languages[1].hint).dump();
    }
    ASSERT_TRUE(app.drawn_widget("Bind to frame").is_object()) << app.call("test.widgets").dump();
    ASSERT_TRUE(real.click("Bind to frame"));
    ASSERT_TRUE(eventually([&] { return app.command("data.fields")[1]["uses"] == 1; }))
        << app.command("data.fields").dump();
    ASSERT_TRUE(app.drawn_widget("Create Merged Document…").is_object());
    ASSERT_TRUE(real.click("Create Merged Document…"));
    for (const char* name : {"ann.png", "bob.png"})
        EXPECT_TRUE(eventually([&] { return link_named(app, name).is_object(); })) << name << " "
                                                                                 << app.run("links.list").dump();
    const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
    fs::create_directories(shots);
    const auto image = shot_then_quit(app, shots / "data-merge-pictures.png");
    ASSERT_TRUE(image);
}

// A picture whose file was moved away shows as missing in the Links panel; Relink… opens the
// in-window dialog (the program's own picker road), a path typed there and OK relinks it, and
// the document reads back the new path. Then Relink to Folder… through the same road, answered
// by the test. In French and in English.
TEST_F(Xvfb, RelinkAMissingPictureThroughThePicker) {
    std::vector<std::string> env = screen_env();
    env.push_back(failing_zenity(home_));
    Program app(home_, env);
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    const auto picker = [&] { return app.ok("ui.inspect")["picker"]; };
    const auto status_of = [&](const std::string& name) {
        for (const Value& w : app.ok("test.widgets"))
            if (w["kind"] == "linkStatus" && w["key"] == name) return w["text"].get<std::string>();
        return std::string();
    };
    app.command("file.new", {{"width", 400}, {"height", 300}, {"pages", 1}});
    for (const std::string language : {"fr", ""}) {
        SCOPED_TRACE(language);
        const std::string name = "photo-" + (language.empty() ? std::string("en") : language) + ".png";
        const fs::path first = home_ / "pictures" / name, moved = home_ / "moved" / name;
        fs::create_directories(first.parent_path());
        fs::create_directories(moved.parent_path());
        ASSERT_TRUE(tool("convert -size 60x40 xc:red '" + first.string() + "'").first);
        app.command("file.place", {{"path", first.string()}, {"x", 20}, {"y", 20}});
        fs::rename(first, moved);
        ASSERT_EQ(app.call("ui.set", {{"language", language}, {"openPanel", "links"}})["ok"], true);
        ASSERT_TRUE(eventually([&] { return status_of(name) == (language.empty() ? "\xE2\x9A\xA0 Missing" : "\xE2\x9A\xA0 Manquant"); })) << status_of(name);

        // Relink…: the in-window dialog, the file's path typed in its folder field, Return.
        ASSERT_TRUE(real.click_at(name, 0, 0, 1, "menuItem"));
        ASSERT_TRUE(real.click("Relink\xE2\x80\xA6"));
        ASSERT_TRUE(eventually([&] { return picker().is_object() && picker()["inWindow"] == true; })) << picker();
        EXPECT_EQ(picker()["kind"], "relink");
        ASSERT_TRUE(real.click(std::string(brivane::ui::file_dialog::FOLDER_KEY)));
        ASSERT_TRUE(tool("xdotool keydown ctrl key a keyup ctrl").first);
        ASSERT_TRUE(tool("xdotool type --delay 20 '" + moved.string() + "'").first);
        ASSERT_TRUE(eventually(
            [&] { return app.test_widget(brivane::ui::file_dialog::FOLDER_KEY)["text"] == moved.string(); }));
        EXPECT_TRUE(window_shot(app, home_ / ("relink-dialog-" + name)));
        ASSERT_TRUE(tool("xdotool key Return").first);
        ASSERT_TRUE(eventually([&] { return picker().is_null(); }));
        EXPECT_TRUE(eventually([&] { return link_named(app, name).value("path", "") == moved.string(); }))
            << link_named(app, name) << app.ok("ui.inspect")["status"];
        EXPECT_TRUE(eventually([&] { return status_of(name) == "OK"; })) << status_of(name);
        EXPECT_EQ(app.ok("ui.inspect")["status"],
                  language.empty() ? "Relinked to " + moved.string() : "Lien r\xC3\xA9tabli vers " + moved.string());
        EXPECT_TRUE(window_shot(app, home_ / ("relinked-" + name)));

        // Relink to Folder…: the file moves again; the folder of the file picked relinks it.
        const fs::path again = home_ / "again" / name;
        fs::create_directories(again.parent_path());
        fs::rename(moved, again);
        ASSERT_EQ(app.call("test.pick", {{"path", again.string()}})["ok"], true);
        // The panel shows the link missing again (its row drawn anew, which may move the buttons
        // under it) before the click: the engine knows it first.
        ASSERT_TRUE(eventually([&] { return link_named(app, name).value("status", "") == "missing"; }));
        ASSERT_TRUE(eventually([&] { return status_of(name) == (language.empty() ? "\xE2\x9A\xA0 Missing" : "\xE2\x9A\xA0 Manquant"); }))
            << status_of(name);
        quendrel_test::walk::settled(app);
        ASSERT_TRUE(real.click("Relink to Folder\xE2\x80\xA6"));
        EXPECT_TRUE(eventually([&] { return link_named(app, name).value("path", "") == again.string(); }))
            << link_named(app, name) << app.ok("ui.inspect")["status"];
        // A cancelled pick says so and changes nothing.
        ASSERT_EQ(app.call("test.pick", {{"cancel", true}})["ok"], true);
        quendrel_test::walk::settled(app);
        ASSERT_TRUE(real.click("Relink\xE2\x80\xA6"));
        EXPECT_TRUE(eventually([&] {
            return app.ok("ui.inspect")["status"] == (language.empty() ? "Relink cancelled: no file was chosen"
                                                                       : "Nouvelle liaison annulée : aucun fichier choisi");
        })) << app.ok("ui.inspect")["status"];
        EXPECT_EQ(link_named(app, name).value("path", ""), again.string());
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// Hiding a condition with a real click on its eye in the Conditional Text panel takes its text
// off the canvas in the next frames, and showing it brings the text back: judged by the ink in
// the frame's area of a window image. In French and in English.
TEST_F(Xvfb, HidingAConditionShowsOnTheCanvasAtOnce) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.command("file.new", {{"width", 400}, {"height", 300}, {"pages", 1}, {"facingPages", false}});
    const Value frame = app.command(
        "frame.create", {{"rect", {40, 40, 360, 160}}, {"content", "text"}, {"text", "Hidden words in a frame"}});
    ASSERT_TRUE(frame["story"].is_number_unsigned()) << frame.dump();
    app.command("text.select", {{"story", frame["story"]}, {"anchor", 0}, {"focus", 23}});
    app.command("type.char", {{"attrs", {{"size", 36}}}});
    app.command("condition.new", {{"name", "Draft"}});
    app.command("condition.apply", {{"name", "Draft"}});
    app.command("edit.deselectAll");
    app.command("selection.set", {{"ids", Value::array()}});
    ASSERT_EQ(app.call("ui.set", {{"fit", "page"}, {"frameEdges", false}})["ok"], true);
    const auto shot = [&](const std::string& name) {
        const fs::path path = home_ / (name + ".png");
        EXPECT_TRUE(window_shot(app, path));
        return brivane::images::decode_rgba(bytes_of(path)).value_or(brivane::images::RgbaImage{});
    };
    const auto pixels = [&] {
        const Value ui = app.ok("ui.inspect");
        return double(shot("size").width) / ui["window"][0].get<double>();
    };
    const auto canvas = [&] { return app.ok("ui.inspect")["canvasRect"]; };
    // Window images until one differs from `before` by more (`more`) or less than `limit`
    // pixels in the canvas; that image.
    const auto until = [&](const brivane::images::RgbaImage& before, bool more, std::size_t limit,
                           const std::string& name) {
        brivane::images::RgbaImage now;
        eventually(
            [&] {
                now = shot(name);
                const std::size_t changed = pixels_changed(before, now, canvas(), pixels());
                return more ? changed > limit : changed < limit;
            },
            std::chrono::milliseconds(100));
        return now;
    };
    for (const std::string language : {"fr", ""}) {
        SCOPED_TRACE(language);
        ASSERT_EQ(app.call("ui.set", {{"language", language}, {"openPanel", "conditions"}})["ok"], true);
        ASSERT_TRUE(app.drawn_widget("cond_eye/Draft").is_object());
        ASSERT_TRUE(tool("xdotool mousemove 4 4").first);
        app.frames_drawn();
        const brivane::images::RgbaImage shown = shot("shown-" + language);
        ASSERT_TRUE(real.click("cond_eye/Draft"));
        // The pointer leaves the eye, whose tooltip would lie over the canvas.
        ASSERT_TRUE(tool("xdotool mousemove 4 4").first);
        ASSERT_TRUE(eventually([&] { return app.run("condition.list")["result"][0]["visible"] == false; }));
        const brivane::images::RgbaImage hidden = until(shown, true, 400, "hidden-" + language);
        const std::size_t gone = pixels_changed(shown, hidden, canvas(), pixels());
        EXPECT_GT(gone, 400u) << "the hidden text leaves the canvas";
        ASSERT_TRUE(real.click("cond_eye/Draft"));
        ASSERT_TRUE(tool("xdotool mousemove 4 4").first);
        ASSERT_TRUE(eventually([&] { return app.run("condition.list")["result"][0]["visible"] == true; }));
        const brivane::images::RgbaImage back = until(shown, false, gone / 20 + 1, "back-" + language);
        EXPECT_LT(pixels_changed(shown, back, canvas(), pixels()), gone / 20 + 1) << "and comes back";
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// A real double-click on the Body row of the Paragraph Styles panel opens Body's options and
// leaves "Heading line" in its own style; a single click then applies Body. In French and in
// English.
TEST_F(Xvfb, DoubleClickOnAStyleOpensItsOptionsWithoutApplyingIt) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.command("file.new");
    const Value frame =
        app.command("frame.create", {{"rect", {36, 36, 360, 200}}, {"content", "text"}, {"text", "Heading line"}});
    ASSERT_TRUE(frame["story"].is_number_unsigned()) << frame.dump();
    app.command("style.paragraph.create", {{"name", "Heading"}});
    app.command("style.paragraph.create", {{"name", "Body"}});
    const auto attrs = [&] { return app.command("type.selectionAttrs"); };
    const auto dialog = [&] { return app.ok("ui.inspect")["dialog"]; };
    for (const std::string language : {"fr", ""}) {
        SCOPED_TRACE(language);
        app.command("text.select", {{"story", frame["story"]}, {"anchor", 0}, {"focus", 0}});
        app.command("style.paragraph.apply", {{"name", "Heading"}});
        ASSERT_EQ(app.call("ui.set", {{"language", language}, {"openPanel", "paragraphStyles"}})["ok"], true);
        ASSERT_TRUE(app.drawn_widget("Body").is_object());
        ASSERT_TRUE(real.click_at("Body", 0, 0, 2));
        ASSERT_TRUE(eventually([&] { return dialog().is_object(); }));
        EXPECT_EQ(dialog()["id"], "paragraphStyleOptions");
        EXPECT_TRUE(window_shot(app, home_ / ("options-" + language + ".png")));
        // Well past the double-click time (a time the program reads from its clock), and once
        // frames ran after it, the style is still the text's own.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        app.frames_drawn();
        EXPECT_EQ(attrs()["paragraphStyle"], "Heading") << attrs().dump();
        ASSERT_TRUE(tool("xdotool key Escape").first);
        ASSERT_TRUE(eventually([&] { return dialog().is_null(); }));
        // One click applies.
        ASSERT_TRUE(real.click("Body"));
        EXPECT_TRUE(eventually([&] { return attrs()["paragraphStyle"] == "Body"; })) << attrs().dump();
        EXPECT_TRUE(dialog().is_null());
        // Far enough from this click for the next pass's first click not to make a double click with it.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// A real click on the tools panel's stroke chip makes the stroke the target: the Swatches panel
// says "Applies to stroke" and a swatch clicked there paints the stroke; the X key brings the
// fill back, and the next swatch paints the fill. In French and in English.
TEST_F(Xvfb, TheStrokeProxyAndXMakeTheStrokeTheSwatchesTarget) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.command("file.new", {{"width", 400}, {"height", 300}, {"pages", 1}});
    const Value made = app.command("frame.create", {{"rect", {40, 40, 200, 160}}, {"content", "graphic"}});
    ASSERT_TRUE(made["id"].is_number_unsigned()) << made.dump();
    app.command("swatch.create", {{"name", "Sky"}, {"color", "#3366cc"}});
    app.command("swatch.create", {{"name", "Leaf"}, {"color", "#33aa33"}});
    const auto item = [&] { return app.ok("document.inspect")["spreads"][0]["items"][0]; };
    const auto label_shown = [&](const std::string& key) { return app.test_widget(key).is_object(); };
    for (const std::string language : {"fr", ""}) {
        SCOPED_TRACE(language);
        app.command("selection.set", {{"ids", {made["id"]}}});
        ASSERT_EQ(app.call("ui.set", {{"language", language}, {"openPanel", "swatches"}})["ok"], true);
        ASSERT_TRUE(app.drawn_widget("Applies to fill").is_object());
        // The stroke chip's corner that the fill chip does not cover.
        ASSERT_TRUE(real.click_at("Stroke (X)", 6, 6, 1));
        ASSERT_TRUE(eventually([&] { return label_shown("Applies to stroke"); }));
        EXPECT_TRUE(window_shot(app, home_ / ("stroke-target-" + language + ".png")));
        const std::string stroke_swatch = language.empty() ? "Leaf" : "Sky";
        const std::string fill_swatch = language.empty() ? "Sky" : "Leaf";
        const Value fill_before = item()["fill"];
        ASSERT_TRUE(real.click(stroke_swatch));
        ASSERT_TRUE(eventually([&] { return item()["stroke"]["swatch"] == stroke_swatch; })) << item().dump();
        EXPECT_EQ(item()["fill"], fill_before) << "the fill keeps its paint";
        // X: the fill is the target again.
        ASSERT_TRUE(tool("xdotool key x").first);
        ASSERT_TRUE(eventually([&] { return label_shown("Applies to fill"); }));
        ASSERT_TRUE(real.click(fill_swatch));
        ASSERT_TRUE(eventually([&] { return item()["fill"] == fill_swatch; })) << item().dump();
        EXPECT_EQ(item()["stroke"]["swatch"], stroke_swatch);
        // X again targets the stroke, as the chip did.
        ASSERT_TRUE(tool("xdotool key x").first);
        ASSERT_TRUE(eventually([&] { return label_shown("Applies to stroke"); }));
        ASSERT_TRUE(tool("xdotool key x").first);
        ASSERT_TRUE(eventually([&] { return label_shown("Applies to fill"); }));
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// With pages 2–3 in view, File › Place… puts a picture larger than the page on that spread,
// scaled into the page's margins, and the view stays where it was; a real Ctrl+C and Ctrl+V
// then paste a copy on the same spread, its middle at the middle of the view. In French and in
// English.
TEST_F(Xvfb, PlaceAndPasteLandOnTheSpreadInView) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    const fs::path big = home_ / "big.png";
    ASSERT_TRUE(tool("convert -size 900x1200 xc:blue '" + big.string() + "'").first);
    app.command("file.new", {{"width", 300},
                             {"height", 400},
                             {"pages", 3},
                             {"facingPages", true},
                             {"margins", {{"top", 36}, {"bottom", 36}, {"inside", 36}, {"outside", 36}}}});
    const auto spread_items = [&](std::size_t spread) {
        return app.ok("document.inspect")["spreads"][spread]["items"];
    };
    const auto view = [&] { return app.ok("ui.inspect")["view"]; };
    // Go to Page centres a page in the canvas a frame has laid out.
    ASSERT_TRUE(quendrel_test::canvas_laid_out(app));
    for (const std::string language : {"fr", ""}) {
        SCOPED_TRACE(language);
        ASSERT_EQ(app.call("ui.set", {{"language", language}})["ok"], true);
        ASSERT_EQ(app.run("view.goToPage", {{"page", 2}})["ok"], true);
        ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["currentPage"] == 1; }));
        const Value before = view();
        const std::size_t had = spread_items(1).size();
        app.command("edit.deselectAll");  // a selected graphic frame would take the picture

        ASSERT_EQ(app.call("test.pick", {{"path", big.string()}})["ok"], true);
        ASSERT_TRUE(real.file_menu("Place…"));
        ASSERT_TRUE(eventually([&] { return spread_items(1).size() == had + 1; })) << app.ok("ui.inspect")["status"];
        EXPECT_TRUE(spread_items(0).empty()) << "nothing lands on page 1";
        const Value page = app.ok("document.inspect")["spreads"][1]["pages"][0];
        const double px0 = page["bounds"][0], px1 = page["bounds"][2], ph = page["bounds"][3];
        const Value placed = spread_items(1)[had]["bounds"];
        EXPECT_GE(placed[0].get<double>(), px0 + 36 - 0.01) << placed;
        EXPECT_LE(placed[2].get<double>(), px1 - 36 + 0.01) << placed;
        EXPECT_GE(placed[1].get<double>(), 36 - 0.01) << placed;
        EXPECT_LE(placed[3].get<double>(), ph - 36 + 0.01) << placed;
        EXPECT_NEAR(placed[2].get<double>() - placed[0].get<double>(), px1 - px0 - 72, 0.01) << "fitted to the margins";
        EXPECT_EQ(view(), before) << "the view stays";
        EXPECT_TRUE(window_shot(app, home_ / ("placed-" + language + ".png")));

        // Copy and paste with real keys: the copy's middle at the middle of the view, page 2's.
        ASSERT_TRUE(tool("xdotool keydown ctrl key c keyup ctrl").first);
        app.frames_drawn();
        ASSERT_TRUE(tool("xdotool keydown ctrl key v keyup ctrl").first);
        ASSERT_TRUE(eventually([&] { return spread_items(1).size() == had + 2; })) << app.ok("ui.inspect")["status"];
        const Value pasted = spread_items(1)[had + 1]["bounds"];
        EXPECT_NEAR((pasted[0].get<double>() + pasted[2].get<double>()) / 2, (px0 + px1) / 2, 1) << pasted;
        EXPECT_NEAR((pasted[1].get<double>() + pasted[3].get<double>()) / 2, ph / 2, 1) << pasted;
        EXPECT_TRUE(spread_items(0).empty());
        EXPECT_EQ(view(), before);
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// With no document open, the document commands are greyed in the File menu and in the palette,
// and a click on one runs nothing; New Document… stays. In French and in English.
TEST_F(Xvfb, DocumentCommandsAreGreyedWithoutADocument) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    ASSERT_EQ(app.ok("ui.inspect")["documents"].size(), 0u);
    const auto enabled = [&](const std::string& key, const std::string& kind) {
        for (const Value& w : app.ok("test.widgets"))
            if (w["key"] == key && w["kind"] == kind) return w["enabled"];
        return Value();
    };
    const std::vector<std::string> greyed = {"Save", "Save As…", "Place…", "Export PDF…", "Package…"};
    for (const std::string language : {"fr", ""}) {
        SCOPED_TRACE(language);
        ASSERT_EQ(app.call("ui.set", {{"language", language}})["ok"], true);
        ASSERT_TRUE(real.click("File"));
        ASSERT_TRUE(app.drawn_widget("Place…").is_object());
        for (const std::string& key : greyed) EXPECT_EQ(enabled(key, "menuItem"), false) << key;
        EXPECT_EQ(enabled("New Document…", "menuItem"), true);
        EXPECT_TRUE(window_shot(app, home_ / ("file-menu-" + language + ".png")));
        // A click on a greyed item runs nothing: no picker opens.
        ASSERT_TRUE(real.click("Save As…"));
        app.frames_drawn();
        EXPECT_TRUE(app.ok("ui.inspect")["picker"].is_null());
        ASSERT_TRUE(tool("xdotool key Escape").first);
        // The palette lists them greyed too.
        ASSERT_TRUE(tool("xdotool keydown ctrl key Return keyup ctrl").first);
        ASSERT_TRUE(app.drawn_widget("Quick Apply search").is_object());
        ASSERT_TRUE(tool("xdotool type --delay 20 'export pdf'").first);
        ASSERT_TRUE(eventually([&] { return enabled("Export PDF…", "button").is_boolean(); }));
        EXPECT_EQ(enabled("Export PDF…", "button"), false);
        ASSERT_TRUE(tool("xdotool key Return").first);
        app.frames_drawn();
        EXPECT_TRUE(app.ok("ui.inspect")["picker"].is_null()) << "Return chose nothing that cannot run";
        ASSERT_TRUE(tool("xdotool key Escape").first);
        ASSERT_TRUE(eventually([&] { return !app.test_widget("Quick Apply search").is_object(); }));
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// The image import dialog with several pictures and a table of images whose thumbnail size does
// not read: OK keeps the dialog open with every field as it was, says why in the status bar by
// the field's label and leaves the keyboard in the field, so that a size typed at once replaces
// it; that size then imports. In French and in English.
TEST_F(Xvfb, ImageImportKeepsItsFieldsWhenOkFails) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    std::vector<std::string> paths;
    for (int i = 1; i <= 3; ++i) {
        const fs::path p = home_ / fmt::format("img-{}.png", i);
        ASSERT_TRUE(tool(fmt::format("convert -size 80x60 xc:gray{} '{}'", 20 * i, p.string())).first);
        paths.push_back(p.string());
    }
    const auto dialog = [&] { return app.ok("ui.inspect")["dialog"]; };
    const auto page_count = [&] {
        std::size_t n = 0;
        const Value inspected = app.ok("document.inspect");
        for (const Value& spread : inspected["spreads"]) n += spread["pages"].size();
        return n;
    };
    for (const std::string language : {"fr", ""}) {
        SCOPED_TRACE(language);
        ASSERT_EQ(app.call("ui.set", {{"language", language}})["ok"], true);
        ASSERT_EQ(app.call("test.pick", {{"paths", paths}})["ok"], true);
        ASSERT_EQ(app.call("ui.menu.invoke", {{"command", "app.importImages"}})["ok"], true);
        ASSERT_TRUE(eventually([&] { return dialog().is_object(); }));
        ASSERT_EQ(dialog()["id"], "qdImportImages");
        const std::size_t pages_before = page_count();
        // A table of images, a thumbnail size that does not read, the last radio of "where".
        ASSERT_TRUE(real.click("Make a table of the images after the last page imported"));
        ASSERT_TRUE(real.click("After the current page"));
        ASSERT_TRUE(app.drawn_widget("thumbnailMm").is_object());
        ASSERT_TRUE(real.click("thumbnailMm"));
        ASSERT_TRUE(tool("xdotool keydown ctrl key a keyup ctrl").first);
        ASSERT_TRUE(tool("xdotool type --delay 30 12abc").first);
        ASSERT_TRUE(eventually([&] { return dialog()["fields"]["thumbnailMm"] == "12abc"; })) << dialog();
        const Value typed = dialog()["fields"];
        ASSERT_TRUE(real.click("  OK  "));
        const std::string said =
            language == "fr" ? "Taille des vignettes en mm (20 = 2 cm) : \u00ab 12abc \u00bb n'est pas un nombre"
                             : "Thumbnail size in mm (20 = 2 cm): \u201c12abc\u201d is not a number";
        ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["status"] == said; }))
            << app.ok("ui.inspect")["status"];
        ASSERT_TRUE(dialog().is_object());
        // Said in the dialog too when OK itself refused it.
        Value kept = dialog()["fields"];
        if (kept.contains("status")) {
            EXPECT_EQ(kept["status"], said);
            kept.erase("status");
        }
        EXPECT_EQ(kept, typed) << "every field as it was";
        EXPECT_EQ(kept["paths"].size(), 3u);
        EXPECT_EQ(page_count(), pages_before) << "nothing imported";
        EXPECT_TRUE(window_shot(app, home_ / ("import-kept-" + language + ".png")));
        // The keyboard is still in the field: a size that reads, typed over it, imports the three
        // pictures.
        ASSERT_TRUE(tool("xdotool keydown ctrl key a keyup ctrl").first);
        ASSERT_TRUE(tool("xdotool type --delay 30 25").first);
        ASSERT_TRUE(eventually([&] { return dialog()["fields"]["thumbnailMm"] == "25"; })) << dialog();
        ASSERT_TRUE(real.click("  OK  "));
        ASSERT_TRUE(eventually([&] { return dialog().is_null(); })) << app.ok("ui.inspect")["status"];
        EXPECT_GE(page_count(), pages_before + 3);
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// With the Attributes flyout open over the selection, the task bar stands beside the flyout, its
// More button reachable with a click; a click on the flyout's empty lower part stays with the
// flyout: the canvas under it does not take it (the selection is kept).
TEST_F(Xvfb, FlyoutsTakeThePointerAndTheTaskBarStandsBesideThem) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    ASSERT_EQ(app.call("ui.resize", {{"width", 1440}, {"height", 900}})["ok"], true);
    app.command("file.new");
    ASSERT_EQ(app.call("ui.set", {{"openPanel", "attributes"}, {"dockExpanded", true}})["ok"], true);
    // Page points to screen points, from two frames' selection boxes.
    const auto box_of = [&](const Value& rect) {
        const Value made = app.command("frame.create", {{"rect", rect}});
        app.command("selection.set", {{"ids", {made["id"]}}});
        app.call("ui.screenshot");
        const Value box = app.drawn_widget("selection_box");
        EXPECT_TRUE(box.is_object());
        app.command("edit.clear", {{"ids", {made["id"]}}});
        return box.is_object() ? box["rect"] : Value::array({0, 0, 0, 0});
    };
    const Value a = box_of({72, 72, 144, 144}), b = box_of({288, 288, 360, 360});
    const double sx = (b[0].get<double>() - a[0].get<double>()) / 216, ox = a[0].get<double>() - 72 * sx;
    const double sy = (b[1].get<double>() - a[1].get<double>()) / 216, oy = a[1].get<double>() - 72 * sy;
    ASSERT_GT(sx, 0);
    ASSERT_GT(sy, 0);
    const Value float_button = app.drawn_widget("Float panel");
    ASSERT_TRUE(float_button.is_object());
    const double flyout_x0 = float_button["rect"][0].get<double>() + 44 - 3 - brivane::ui::dock::FLYOUT_WIDTH;
    const double flyout_x1 = flyout_x0 + brivane::ui::dock::FLYOUT_WIDTH + 6;
    // A frame whose middle lies under the flyout.
    const double mid = (flyout_x0 + flyout_x1) / 2, top = 300;
    const double px = (mid - ox) / sx, py = (top - oy) / sy;
    const Value frame = app.command("frame.create", {{"rect", {px - 40, py, px + 40, py + 60}}});
    app.command("selection.set", {{"ids", {frame["id"]}}});
    const Value box = app.drawn_widget("selection_box");
    ASSERT_TRUE(box.is_object());
    ASSERT_GT(box["rect"][0].get<double>() + box["rect"][2].get<double>(), flyout_x0) << box.dump();

    // The bar lies left of the flyout, and its More button within it.
    std::optional<std::array<double, 2>> more;
    ASSERT_TRUE(eventually([&] {
        const Value ws = app.call("test.widgets")["result"];
        const auto bar = std::ranges::find_if(ws, [](const Value& w) { return w["key"] == "task_bar"; });
        if (bar == ws.end()) return false;
        const double x0 = (*bar)["rect"][0], x1 = x0 + (*bar)["rect"][2].get<double>();
        EXPECT_LE(x1, flyout_x0 + 0.5) << bar->dump();
        for (const Value& w : ws)
            if (w["kind"] == "button" && w["key"] == "More Options" && w["rect"][0].get<double>() >= x0 &&
                w["rect"][0].get<double>() + w["rect"][2].get<double>() <= x1 + 0.5)
                more = {w["rect"][0].get<double>() + w["rect"][2].get<double>() / 2,
                        w["rect"][1].get<double>() + w["rect"][3].get<double>() / 2};
        return more.has_value();
    }));
    app.call("ui.click", {{"x", (*more)[0]}, {"y", (*more)[1]}});
    EXPECT_TRUE(app.drawn_widget("Hide Bar").is_object()) << "the More menu opens";
    app.call("ui.key", {{"key", "Escape"}});
    EXPECT_TRUE(eventually([&] { return !app.test_widget("Hide Bar").is_object(); }));

    // A click low in the flyout, below the panel's controls, over the canvas.
    app.call("ui.click", {{"x", mid}, {"y", 900 - 40}});
    app.call("ui.screenshot");
    app.call("ui.screenshot");
    EXPECT_EQ(app.ok("document.inspect")["selection"]["items"], Value::array({frame["id"]}));
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// ---- the walks over the whole interface

// One pass of a walk: the window's size and the interface language ("" for English). Each pass
// is a test of its own, so that the passes run side by side.
struct WalkPass {
    std::array<double, 2> size;
    std::string language;
    bool french() const { return !language.empty(); }
    // "1366x768 fr", as the walks' messages name where a fault is.
    std::string where() const { return fmt::format("{}x{} {}", size[0], size[1], french() ? "fr" : "en"); }
};

class XvfbWalk : public Xvfb, public ::testing::WithParamInterface<WalkPass> {};

INSTANTIATE_TEST_SUITE_P(, XvfbWalk,
                         ::testing::Values(WalkPass{{1366, 768}, "fr"}, WalkPass{{1440, 900}, "fr"},
                                           WalkPass{{1366, 768}, ""}, WalkPass{{1440, 900}, ""}),
                         [](const ::testing::TestParamInfo<WalkPass>& info) {
                             return fmt::format("{}_{}x{}", info.param.french() ? "fr" : "en", info.param.size[0],
                                                info.param.size[1]);
                         });

// ---- every control fits its window

// Where a widget of the last frame's log breaks the layout rules, in words; empty when it keeps
// them. Inside the window `size`; inside the window or table cell holding it (its clip rectangle),
// up and down only where that window does not scroll; a text shortened only with "…".
std::string misfit(const Value& w, std::array<double, 2> size) {
    const auto box = [](const Value& r) {
        return std::array<double, 4>{r[0].get<double>(), r[1].get<double>(), r[0].get<double>() + r[2].get<double>(),
                                     r[1].get<double>() + r[3].get<double>()};
    };
    // Areas (the selection's box, a bar's frame) are no controls.
    if (w["kind"] == "area") return "";
    const auto [x0, y0, x1, y1] = box(w["rect"]);
    const auto [cx0, cy0, cx1, cy1] = box(w["clip"]);
    const bool scrolls = w["scrolls"] == true;
    // ImGui widens a selectable (a menu entry is one) over half the spacing around it, so that
    // rows of them leave no gap between their hit boxes.
    const double slack = w["kind"] == "selectable" || w["kind"] == "menuItem" ? 4.5 : 1.5;
    // A widget scrolled wholly out of its window's view is not shown.
    if (scrolls && (y1 <= cy0 || y0 >= cy1)) return "";
    const std::string what = w["kind"].get<std::string>() + " \"" + w["key"].get<std::string>() + "\" (\"" +
                             w["text"].get<std::string>() + "\") at " + w["rect"].dump();
    if (x0 < -slack || x1 > size[0] + slack || (!scrolls && (y0 < -slack || y1 > size[1] + slack)))
        return what + " lies outside the window";
    const bool known = cx1 > cx0 && cy1 > cy0;
    if (known && (x0 < cx0 - slack || x1 > cx1 + slack || (!scrolls && (y0 < cy0 - slack || y1 > cy1 + slack))))
        return what + " lies outside its panel or dialog " + w["clip"].dump();
    const std::string text = w["text"], full = w["full"];
    const std::string ellipsis = "\xE2\x80\xA6";
    if (w["cut"] == true && (text.find(ellipsis) == std::string::npos || text == full))
        return what + " is cut without \xE2\x80\xA6";
    return "";
}

// At 1366 × 768 and 1440 × 900, in French and in English (a pass each): every panel docked, as a
// flyout and floating, every dialog (each section of Preferences) and every menu of the menu bar,
// judged by the widget log of the frames that show it once it has settled (`misfit`). A text that
// does not fit its place is shortened with "…" and the log keeps its whole text.
TEST_P(XvfbWalk, EveryControlFitsItsWindow) {
    const WalkPass& pass = GetParam();
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    app.command("file.new");
    const Value frame = app.command(
        "frame.create", {{"rect", {72, 72, 300, 200}}, {"content", "text"}, {"text", "hello world"}, {"caret", false}});
    ASSERT_TRUE(frame["id"].is_number_unsigned()) << frame.dump();
    const auto select = [&] { app.command("selection.set", {{"ids", {frame["id"]}}}); };
    select();
    std::vector<std::string> faults;
    std::size_t judged = 0;
    // Images of the views the layout rules mended most, kept for a person to look at.
    const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
    fs::create_directories(shots);
    constexpr std::string_view SHOWN[] = {"flyout stroke", "flyout links", "flyout character", "preferences files",
                                          "dialog paragraphStyleOptions"};
    const auto judge = [&](const std::string& where, std::array<double, 2> size) {
        // What sizes itself from the last frame (scroll areas, popups) has settled.
        const Value ws = quendrel_test::walk::settled(app);
        for (const std::string_view view : SHOWN)
            if (where.ends_with(view)) {
                std::string name = where;
                std::ranges::replace(name, ' ', '-');
                app.call("ui.screenshot", {{"path", (shots / ("fit-" + name + ".png")).string()}});
            }
        judged += ws.size();
        for (const Value& w : ws)
            if (const std::string fault = misfit(w, size); !fault.empty()) {
                const std::string line = where + ": " + fault;
                if (std::ranges::find(faults, line) == faults.end()) faults.push_back(line);
            }
    };
    // clang-format off
    constexpr std::string_view DIALOGS[] = {
        "ruby", "menus", "print", "qdToc", "qrCode", "qdBleed", "goToPage", "findFont", "frameSize", "pdfImport",
        "findChange", "insertXref", "qdTemplate", "newDocument", "insertTable", "colorPicker", "newWorkspace",
        "layerOptions", "documentSetup", "importOptions", "colorSettings", "qdBleedReport", "userDictionary",
        "fittingOptions", "qdImportImages", "footnoteOptions", "polygonSettings", "textFrameOptions",
        "keyboardShortcuts", "paragraphStyleOptions", "qdFolded"};
    constexpr std::string_view PREFERENCES[] = {
        "general", "interface", "type", "advancedType", "composition", "units", "grids", "guides", "dictionary",
        "spelling", "autocorrect", "notes", "trackChanges", "storyEditor", "display", "black", "files"};
    // clang-format on
    const Value menus = app.ok("ui.menu.list");
    ASSERT_TRUE(menus.is_array() && !menus.empty()) << menus.dump();

    const auto size = pass.size;
    const std::string& language = pass.language;
    const std::string where = pass.where();
    ASSERT_EQ(app.call("ui.resize", {{"width", size[0]}, {"height", size[1]}})["ok"], true);
    ASSERT_EQ(app.call("ui.set", {{"language", language}, {"openPanel", nullptr}, {"dockExpanded", true}})["ok"], true);
    ASSERT_TRUE(eventually([&] {
        return app.call("ui.inspect")["result"]["window"] == Value::array({size[0], size[1]});
    })) << where;
    select();
    for (const auto& tab : brivane::ui::dock::tabs()) {
        ASSERT_EQ(app.call("ui.set", {{"panel", std::string(tab.id)}})["ok"], true) << tab.id;
        judge(where + " docked " + std::string(tab.id), size);
    }
    for (const auto& panel : brivane::ui::dock::icon_panels()) {
        const std::string id(panel.id);
        ASSERT_EQ(app.call("ui.set", {{"openPanel", id}})["ok"], true) << id;
        judge(where + " flyout " + id, size);
        ASSERT_EQ(app.call("ui.set", {{"openPanel", nullptr}})["ok"], true) << id;
        app.command("window.floatPanel", {{"panel", id}, {"x", 420}, {"y", 150}});
        judge(where + " floating " + id, size);
        app.command("window.dockPanel", {{"panel", id}});
    }
    for (const std::string_view id : DIALOGS) {
        ASSERT_EQ(app.call("ui.dialog.open", {{"id", std::string(id)}})["ok"], true) << id;
        judge(where + " dialog " + std::string(id), size);
        app.call("ui.dialog.cancel");
    }
    ASSERT_EQ(app.call("ui.menu.invoke", {{"command", "app.preferences"}})["ok"], true);
    for (const std::string_view section : PREFERENCES) {
        ASSERT_EQ(app.call("ui.dialog.set", {{"field", "section"}, {"value", std::string(section)}})["ok"], true);
        judge(where + " preferences " + std::string(section), size);
    }
    app.call("ui.dialog.cancel");
    // Each menu of the menu bar, opened by a click on its title.
    for (const Value& menu : menus) {
        const std::string title = menu[0];
        const auto at = stable_centre(app, title);
        ASSERT_TRUE(at) << where << " " << title;
        app.call("ui.click", {{"x", (*at)[0]}, {"y", (*at)[1]}});
        judge(where + " menu " + title, size);
        app.call("ui.key", {{"key", "Escape"}});
    }
    EXPECT_GT(judged, 2500u);
    std::string all;
    for (const std::string& f : faults) all += f + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << all;
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// ---- one language at a time

namespace one_language {

// Letters and marks French writes and English does not.
bool french_letters(std::string_view text) {
    static constexpr std::string_view MARKS[] = {"é", "è", "ê", "ë", "à", "â", "ç", "î", "ï", "ô",
                                                 "ù", "û", "œ", "É", "È", "À", "Ç", "«", "»"};
    return std::ranges::any_of(MARKS, [&](std::string_view m) { return text.find(m) != std::string_view::npos; });
}

bool has_letter(std::string_view text) {
    return std::ranges::any_of(text, [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// Whether `text` holds a number written with a decimal point: a digit, ".", a digit.
bool point_decimal(std::string_view text) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = 1; i + 1 < text.size(); ++i)
        if (text[i] == '.' && digit(text[i - 1]) && digit(text[i + 1])) return true;
    return false;
}

// Whether `text` is the template `pattern` filled: its words around the placeholders ("{}",
// "{count}"), in order, with something in each placeholder's place. A template whose words hold
// no letter ("{} ▾") fills any text and is never taken for one.
bool fills(std::string_view pattern, std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t from = 0, open = 0;
    while ((open = pattern.find('{', from)) != std::string_view::npos) {
        const std::size_t close = pattern.find('}', open);
        if (close == std::string_view::npos) break;
        words.push_back(pattern.substr(from, open - from));
        from = close + 1;
    }
    if (words.empty()) return false;
    words.push_back(pattern.substr(from));
    if (!std::ranges::any_of(words, has_letter)) return false;
    if (!text.starts_with(words.front()) || !text.ends_with(words.back()) ||
        text.size() < words.front().size() + words.back().size())
        return false;
    std::size_t at = words.front().size();
    const std::size_t end = text.size() - words.back().size();
    for (std::size_t i = 1; i + 1 < words.size(); ++i) {
        const std::size_t found = text.find(words[i], at + 1);
        if (found == std::string_view::npos || found + words[i].size() > end) return false;
        at = found + words[i].size();
    }
    return end > at;
}

// The English template of the table that `text` fills while its French reads otherwise: a text
// written in English where the French of that template belongs. Empty when there is none.
std::string english_template_filled(std::string_view text) {
    namespace i18n = brivane::ui::i18n;
    for (const auto& [english, french] : i18n::french::map())
        if (english != french && english.find('{') != std::string_view::npos && fills(english, text) &&
            !fills(french, text))
            return std::string(english);
    return {};
}

// Why a widget's text is of the other language; empty when it is not. The text of a field is the
// user's and a text marked as shown as it is (data, or already filled in the interface language)
// is judged by the miss log alone. In French a number the interface wrote takes a decimal comma.
std::string other_language(const Value& w, bool french) {
    namespace i18n = brivane::ui::i18n;
    if (!w["text"].is_string() || w["kind"].get<std::string>().starts_with("textEdit")) return {};
    const std::string text = w["text"], key = w["key"];
    if (french) {
        if (w.value("asIs", false)) return {};
        // A row's own French is the translator's: a version in a name ("SIL OFL 1.1") keeps its point.
        if (point_decimal(text) && !i18n::is_french_text(text))
            return "a decimal number written with a point";
        if (!has_letter(text)) return {};
        if (i18n::french_lookup(text) || i18n::is_french_text(text)) return {};
        if (text == key) return "English without a row of the table";
        // Shown other than its key: the key's French, or data under a key of its own, unless it is
        // an English template of the table filled.
        if (const std::string english = english_template_filled(text); !english.empty())
            return fmt::format("the English template \u201c{}\u201d filled", english);
        return {};
    }
    // The French interface's own name, in the language menu and its customization, is the same in both.
    if (text.find("Fran\u00E7ais") != std::string::npos) return {};
    if (french_letters(text)) return "French letters";
    if (i18n::is_french_text(text) && !i18n::french_lookup(text)) return "a French text of the table";
    return {};
}

// Why a widget's text names the Shift key of a shortcut in the other language ("Shift+" in
// French, where keyboards print "Maj", and "Maj+" in English); empty when it does not. A field's
// text is the user's.
std::string other_key_name(const Value& w, bool french) {
    if (!w["text"].is_string() || w["kind"].get<std::string>().starts_with("textEdit")) return {};
    const std::string text = w["text"];
    const std::string_view wrong = french ? "Shift+" : "Maj+";
    if (text.find(wrong) == std::string::npos) return {};
    return fmt::format("{} \u201C{}\u201D (the Shift key named \u201C{}\u201D)", w["kind"].get<std::string>(), text,
                       wrong.substr(0, wrong.size() - 1));
}

// The program's log of texts shown without a row of the table (QDRL_I18N_MISSES).
class MissLog {
public:
    explicit MissLog(fs::path path) : path_(std::move(path)) {}
    // The lines written since the last call.
    std::string added() {
        const std::string all = slurp(path_);
        std::string added = all.size() > read_ ? all.substr(read_) : std::string();
        read_ = all.size();
        return added;
    }

private:
    fs::path path_;
    std::size_t read_ = 0;
};

}  // namespace one_language

// Every docked tab, every panel as a flyout and every dialog (each section of those that have
// sections, and the menus' command forms), in French and in English at 1366 × 768 and 1440 × 900
// (a pass each):
// no widget shows a text of the other language, and in French the table misses nothing that is
// shown (the program's miss log stays empty). Data is shown as stored: the swatch "[Black]" and
// the layer's name read the same in both languages.
TEST_P(XvfbWalk, EveryPanelSpeaksOneLanguage) {
    const WalkPass& pass = GetParam();
    const fs::path misses = home_ / "misses.jsonl";
    std::vector<std::string> env = window_env();
    env.push_back("QDRL_I18N_MISSES=" + misses.string());
    env.push_back(failing_zenity(home_));
    Program app(home_, env);
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    quendrel_test::walk::fixture(app);
    one_language::MissLog missed_since(misses);
    const auto new_misses = [&] { return missed_since.added(); };
    const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
    fs::create_directories(shots);
    const bool french = pass.french();
    const std::string where = pass.where();
    quendrel_test::walk::every_stop(
        app, pass.size, pass.language, [&](const quendrel_test::walk::Stop& stop, const Value& widgets) {
            std::vector<std::string> wrong;
            for (const Value& w : widgets)
                if (const std::string why = one_language::other_language(w, french); !why.empty())
                    wrong.push_back(
                        fmt::format("{} “{}” ({})", w["kind"].get<std::string>(), w["text"].get<std::string>(), why));
            // Data as stored: the swatch "[Black]" is never shown as the French of the row that
            // names it in interface texts.
            for (const Value& w : widgets)
                if (w["text"] == "[Noir]")
                    wrong.push_back(
                        fmt::format("{} “[Noir]” (a swatch name translated)", w["kind"].get<std::string>()));
            if (stop.id == "swatches") {
                EXPECT_TRUE(std::ranges::any_of(widgets, [](const Value& w) {
                    return w["kind"] == "swatchRow" && w["text"] == "[Black]";
                })) << where;
            }
            const std::string missed = french ? new_misses() : std::string();
            EXPECT_TRUE(wrong.empty()) << where << " " << stop.name() << ":\n"
                                       << fmt::format("{}", fmt::join(wrong, "\n"));
            EXPECT_EQ(missed, "") << where << " " << stop.name() << ": shown without a translation";
            // The docked tabs always, any stop that failed too, for a person to look at.
            if (stop.kind == "tab" || !wrong.empty() || !missed.empty()) {
                const fs::path shot = shots / fmt::format("language-{}-{}-{}.png", where, stop.kind, stop.id);
                EXPECT_EQ(app.call("ui.screenshot", {{"path", shot.string()}})["ok"], true) << shot;
            }
        });
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// What is seen only on hover or once opened, in French and in English, each at 1366 × 768 and at
// 1440 × 900 (a pass each; a tooltip or a list placed near an edge at one size may leave the
// window at the other): at every stop of the walk, the tooltip of each control that has one (hovered by a
// pointer move) and the list of each closed drop-down (opened by a click, closed by Escape) lie
// inside the window and their own popup, cut no text without "…", and speak the walk's language
// (in French the table misses nothing they show; in English they show no French). Neither they
// nor the stop's own controls (the Keyboard Shortcuts dialog's keys) name the Shift key of the
// other language: "Maj" in French, "Shift" in English.
TEST_P(XvfbWalk, TooltipsAndOpenedListsFitAndSpeakOneLanguage) {
    const WalkPass& pass = GetParam();
    const fs::path misses = home_ / "misses.jsonl";
    std::vector<std::string> env = window_env();
    env.push_back("QDRL_I18N_MISSES=" + misses.string());
    env.push_back(failing_zenity(home_));
    Program app(home_, env);
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    quendrel_test::walk::fixture(app);
    std::size_t read = 0;
    const auto new_misses = [&] {
        const std::string all = slurp(misses);
        std::string added = all.size() > read ? all.substr(read) : std::string();
        read = all.size();
        return added;
    };
    const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
    fs::create_directories(shots);
    std::vector<std::string> faults;
    std::map<std::string, std::size_t> looked;
    const bool french = pass.french();
    const std::string where = pass.where();
    std::vector<std::string> seen;
    quendrel_test::walk::every_stop(
        app, pass.size, pass.language, [&](const quendrel_test::walk::Stop& stop, const Value& widgets) {
            new_misses();  // the stop's own texts are the other walks' to judge
            for (const Value& w : widgets)
                if (const std::string why = one_language::other_key_name(w, french); !why.empty())
                    faults.push_back(fmt::format("{} {}: {}", where, stop.name(), why));
            quendrel_test::walk::every_tooltip_and_list(
                app, widgets, seen, [&](const quendrel_test::walk::Shown& shown) {
                    ++looked[where + " " + shown.what];
                    std::vector<std::string> wrong;
                    if (!shown.fault.empty()) wrong.push_back(shown.fault);
                    for (const Value& w : shown.widgets) {
                        if (const std::string fault = misfit(w, pass.size); !fault.empty()) wrong.push_back(fault);
                        if (const std::string why = one_language::other_language(w, french); !why.empty())
                            wrong.push_back(fmt::format("{} “{}” ({})", w["kind"].get<std::string>(),
                                                        w["text"].get<std::string>(), why));
                        if (const std::string why = one_language::other_key_name(w, french); !why.empty())
                            wrong.push_back(why);
                    }
                    if (const std::string missed = french ? new_misses() : std::string(); !missed.empty())
                        wrong.push_back("shown without a translation: " + missed);
                    for (const std::string& fault : wrong)
                        faults.push_back(
                            fmt::format("{} {} › {} {}: {}", where, stop.name(), shown.what, shown.control, fault));
                    // The first of each kind, and any that failed, for a person to look at.
                    if (looked[where + " " + shown.what] == 1 || !wrong.empty()) {
                        std::string name = fmt::format("shown-{}-{}-{}", where, stop.id, shown.what);
                        std::ranges::replace(name, ' ', '-');
                        app.call("ui.screenshot", {{"path", (shots / (name + ".png")).string()}});
                    }
                });
        });
    for (const auto& [what, count] : looked) fmt::print("{}: {} looked at\n", what, count);
    // The pass hovers tooltips and opens lists.
    EXPECT_EQ(looked.size(), 2u);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << fmt::format("{}", fmt::join(faults, "\n"));
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// ---- the task bar takes real clicks

// A text frame made by `frame.create` as the document holds it now: {"overset": its story's, "bounds":
// its own}, each null when the document no longer has it.
Value frame_state(Program& app, const Value& frame) {
    const Value d = app.ok("document.inspect");
    Value out{{"overset", nullptr}, {"bounds", nullptr}};
    for (const Value& s : d["stories"])
        if (s["id"] == frame["story"]) out["overset"] = s["overset"];
    for (const Value& spread : d["spreads"])
        for (const Value& item : spread["items"])
            if (item["id"] == frame["id"]) out["bounds"] = item["bounds"];
    return out;
}

// An overset text frame selected as an object: a real click on the task bar's Fit Text gives the
// frame the height its text needs (no overset, its top kept, the selection kept) and the status
// says so; the window shows the text where the frame has grown. The Fit Text menu's Off, the
// alignment menu's Align Center and, for two rectangles, Group, clicked the same way, reach the
// document too. The bar stands where the test controls lie over the canvas: they stay below it.
// In French and in English.
TEST_F(Xvfb, FitTextFromTheTaskBarHoldsTheText) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.command("file.new");
    std::string words;
    for (int i = 0; i < 12; ++i) words += "The evening and the morning were the day. ";
    for (const std::string language : {"fr", ""}) {
        SCOPED_TRACE(language);
        const bool fr = !language.empty();
        ASSERT_EQ(app.call("ui.set", {{"language", language}})["ok"], true);
        const Value frame = app.command("frame.create", {{"rect", {72, 72, 272, 110}}, {"content", "text"},
                                                         {"text", words}, {"caret", false}});
        ASSERT_TRUE(frame["id"].is_number_unsigned()) << frame.dump();
        app.command("selection.set", {{"ids", {frame["id"]}}});
        const auto inspected = [&] { return frame_state(app, frame); };
        const auto click = [&](const std::string& key) {
            const auto at = stable_centre(app, key, "", "task_bar");
            return at && real.click_at((*at)[0], (*at)[1]);
        };
        const auto says = [&](const std::string& english, const std::string& french) {
            return eventually([&] { return shown_status(app) == (fr ? french : english); }) &&
                   app.ok("ui.inspect")["status"] == (fr ? french : english);
        };
        ASSERT_TRUE(eventually([&] { return inspected()["overset"] == true; })) << inspected().dump();
        const Value bar = app.drawn_widget("task_bar");
        ASSERT_TRUE(bar.is_object());
        const Value tests = app.drawn_widget(brivane::ui::TEST_SIZE_FIELD)["clip"];
        ASSERT_LT(bar["rect"][1].get<double>(), tests[1].get<double>() + tests[3].get<double>()) << bar.dump() << tests;
        ASSERT_GT(bar["rect"][1].get<double>() + bar["rect"][3].get<double>(), tests[1].get<double>()) << bar.dump() << tests;
        const fs::path before_shot = home_ / ("fit-text-before-" + language + ".png");
        ASSERT_TRUE(window_shot(app, before_shot));

        // Fit Text: the frame grows down to hold its text.
        ASSERT_TRUE(click("Fit Text"));
        ASSERT_TRUE(eventually([&] { return inspected()["overset"] == false; })) << inspected().dump();
        const Value fitted = inspected()["bounds"];
        EXPECT_NEAR(fitted[1].get<double>(), 72, 1e-6) << fitted.dump();
        EXPECT_GT(fitted[3].get<double>(), 110 + 100) << fitted.dump();
        EXPECT_EQ(app.ok("document.inspect")["selection"]["items"], Value::array({frame["id"]}))
            << "the click stays with the task bar";
        EXPECT_TRUE(says("The frame's height follows its text", "La hauteur du bloc suit son texte")) << shown_status(app);
        // Text where the bar stood and below it, down to the frame's new bottom edge.
        const fs::path after_shot = home_ / ("fit-text-after-" + language + ".png");
        ASSERT_TRUE(eventually([&] {
            const Value box = app.drawn_widget("selection_box");
            return box.is_object() && box["rect"][3].get<double>() > bar["rect"][3].get<double>() + 40;
        }));
        const Value box = app.drawn_widget("selection_box");
        ASSERT_TRUE(window_shot(app, after_shot));
        const auto before = brivane::images::decode_rgba(bytes_of(before_shot));
        const auto after = brivane::images::decode_rgba(bytes_of(after_shot));
        ASSERT_TRUE(before && after);
        const double pixels = after->width / app.ok("ui.inspect")["window"][0].get<double>();
        const double x0 = box["rect"][0].get<double>(), y0 = bar["rect"][1].get<double>() + bar["rect"][3].get<double>();
        const Value grown = Value::array({x0 + 2, y0 + 2, x0 + box["rect"][2].get<double>() - 2,
                                          box["rect"][1].get<double>() + box["rect"][3].get<double>() - 2});
        EXPECT_GT(pixels_changed(*before, *after, grown, pixels), 200u) << grown.dump() << " " << after_shot;

        // The menu's Off: the frame keeps its size as the text grows.
        ASSERT_TRUE(click("Fit Text menu"));
        ASSERT_TRUE(real.click("Off"));
        EXPECT_TRUE(says("Fit Text is off: the frame keeps its size", "Ajuster le texte est désactivé : le bloc garde sa taille"))
            << shown_status(app);
        app.command("story.setText", {{"story", frame["story"]}, {"text", words + words}});
        EXPECT_EQ(inspected()["bounds"], fitted);
        EXPECT_TRUE(eventually([&] { return inspected()["overset"] == true; })) << inspected().dump();

        // The alignment menu.
        ASSERT_TRUE(click("palign-left"));
        ASSERT_TRUE(real.click("Align Center"));
        EXPECT_TRUE(eventually([&] { return app.command("type.selectionAttrs")["para"]["align"] == "center"; }))
            << app.command("type.selectionAttrs").dump();
        app.command("edit.clear", {{"ids", {frame["id"]}}});

        // Two rectangles: the object controls' Group.
        const Value a = app.command("frame.create", {{"rect", {72, 72, 132, 110}}});
        const Value b = app.command("frame.create", {{"rect", {150, 72, 210, 110}}});
        app.command("selection.set", {{"ids", {a["id"], b["id"]}}});
        ASSERT_TRUE(click("Group"));
        Value items;
        EXPECT_TRUE(eventually([&] {
            items = app.ok("document.inspect")["spreads"][0]["items"];
            return items.size() == 1 && items[0]["kind"] == "<group>" && items[0]["children"].size() == 2;
        })) << items.dump();
        if (items.size() == 1) app.command("edit.clear", {{"ids", {items[0]["id"]}}});
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// ---- Fit Text's width modes from the task bar

// A narrow overset text frame selected as an object: the task bar's Fit Text menu, clicked as a
// person does, sets "Width Only" (the frame widens to its longest paragraph about its top centre,
// its height kept, the text no longer overset, the status says so, and the window shows the text where
// the frame has widened), then "Height and Width" (two more paragraphs: the frame keeps its
// width and takes the height that holds the four). In French and in English.
TEST_F(Xvfb, FitTextWidthModesFromTheTaskBarMenu) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.command("file.new");
    const std::string two = "Short.\nA somewhat longer second paragraph.";
    for (const std::string language : {"fr", ""}) {
        SCOPED_TRACE(language);
        const bool fr = !language.empty();
        ASSERT_EQ(app.call("ui.set", {{"language", language}})["ok"], true);
        const Value frame = app.command(
            "frame.create", {{"rect", {250, 300, 300, 340}}, {"content", "text"}, {"text", two}, {"caret", false}});
        ASSERT_TRUE(frame["id"].is_number_unsigned()) << frame.dump();
        app.command("selection.set", {{"ids", {frame["id"]}}});
        const auto inspected = [&] { return frame_state(app, frame); };
        const auto choose = [&](const std::string& entry) {
            const auto at = stable_centre(app, "Fit Text menu", "", "task_bar");
            return at && real.click_at((*at)[0], (*at)[1]) && real.click(entry);
        };
        const auto says = [&](const std::string& english, const std::string& french) {
            return eventually([&] { return shown_status(app) == (fr ? french : english); });
        };
        ASSERT_TRUE(eventually([&] { return inspected()["overset"] == true; })) << inspected().dump();
        ASSERT_TRUE(eventually([&] { return app.drawn_widget("selection_box").is_object(); }));
        const Value narrow = app.drawn_widget("selection_box");
        const fs::path before_shot = home_ / ("fit-width-before-" + language + ".png");
        ASSERT_TRUE(window_shot(app, before_shot));

        ASSERT_TRUE(choose("Width Only"));
        ASSERT_TRUE(eventually([&] { return inspected()["overset"] == false; })) << inspected().dump();
        const Value wide = inspected()["bounds"];
        // Widened about the reference point the Properties panel shows (its upper left corner).
        EXPECT_NEAR(wide[0].get<double>(), 250, 1e-6) << wide.dump();
        EXPECT_GT(wide[2].get<double>() - wide[0].get<double>(), 50 + 100) << wide.dump();
        EXPECT_NEAR(wide[3].get<double>() - wide[1].get<double>(), 40, 1e-6) << wide.dump();
        EXPECT_TRUE(says("The frame's width follows its text", "La largeur du bloc suit son texte"))
            << shown_status(app);
        // The text where the frame has widened, right of its old edge (in window points).
        const Value& r = narrow["rect"];
        const double grown = (wide[2].get<double>() - 300) * r[2].get<double>() / 50;
        ASSERT_TRUE(eventually([&] {
            const Value box = app.drawn_widget("selection_box");
            return box.is_object() && box["rect"][0].get<double>() + box["rect"][2].get<double>() >
                                          r[0].get<double>() + r[2].get<double>() + grown / 2;
        }));
        const fs::path after_shot = home_ / ("fit-width-after-" + language + ".png");
        ASSERT_TRUE(window_shot(app, after_shot));
        const auto before = brivane::images::decode_rgba(bytes_of(before_shot));
        const auto after = brivane::images::decode_rgba(bytes_of(after_shot));
        ASSERT_TRUE(before && after);
        const double pixels = after->width / app.ok("ui.inspect")["window"][0].get<double>();
        const double x0 = r[0].get<double>() + r[2].get<double>(), y0 = r[1].get<double>();
        const Value widened = Value::array({x0 + 2, y0 + 2, x0 + grown, y0 + r[3].get<double>() - 2});
        EXPECT_GT(pixels_changed(*before, *after, widened, pixels), 30u) << widened.dump() << " " << after_shot;

        // Height and Width: two more paragraphs, and the frame holds the four.
        ASSERT_TRUE(choose("Height and Width"));
        EXPECT_TRUE(
            says("The frame's height and width follow its text", "La hauteur et la largeur du bloc suivent son texte"))
            << shown_status(app);
        app.command("story.setText", {{"story", frame["story"]}, {"text", two + "\nAnd a third.\nAnd a fourth."}});
        EXPECT_TRUE(eventually([&] { return inspected()["overset"] == false; })) << inspected().dump();
        const Value both = inspected()["bounds"];
        EXPECT_NEAR(both[0].get<double>(), wide[0].get<double>(), 0.2) << both.dump();
        EXPECT_NEAR(both[2].get<double>(), wide[2].get<double>(), 0.2) << both.dump();
        EXPECT_GT(both[3].get<double>(), wide[3].get<double>()) << both.dump();
        app.command("edit.clear", {{"ids", {frame["id"]}}});
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

}  // namespace

namespace {

// With no document open, the real shortcuts of document commands (Save, Save As…, Save a Copy…,
// Place…, Place with Import Options…, Export Page as PNG…, Print…, Package…) run nothing: no
// dialog and no picker opens, and the status bar says why, in French and in English. The
// shortcut of New Document… still opens its dialog.
TEST_F(Xvfb, DocumentShortcutsRunNothingWithoutADocument) {
    std::vector<std::string> env = window_env();
    env.push_back(failing_zenity(home_));
    Program app(home_, env);
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    ASSERT_EQ(app.ok("ui.inspect")["documents"].size(), 0u);
    const auto inspect = [&] { return app.ok("ui.inspect"); };
    const struct {
        const char* keys;  // xdotool's names, held in this order and let go in reverse
        const char* key;   // the key as the frames see it
    } shortcuts[] = {
        {"ctrl s", "S"},       {"ctrl shift s", "S"}, {"ctrl alt s", "S"}, {"ctrl d", "D"},
        {"ctrl shift d", "D"}, {"ctrl e", "E"},       {"ctrl p", "P"},     {"ctrl alt shift p", "P"},
    };
    for (const std::string language : {"fr", ""}) {
        SCOPED_TRACE(language);
        ASSERT_EQ(app.call("ui.set", {{"language", language}})["ok"], true);
        const std::string why = language.empty() ? "No document open" : "Aucun document ouvert";
        for (const auto& s : shortcuts) {
            SCOPED_TRACE(s.keys);
            app.frames_until([](const Value&) { return true; });  // what came before
            std::vector<std::string> held;
            for (std::string_view rest = s.keys; !rest.empty();) {
                const std::size_t space = rest.find(' ');
                held.emplace_back(rest.substr(0, space));
                rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
            }
            std::string line = "xdotool";
            for (std::size_t i = 0; i + 1 < held.size(); ++i) line += " keydown " + held[i];
            line += " key " + held.back();
            for (std::size_t i = held.size() - 1; i-- > 0;) line += " keyup " + held[i];
            ASSERT_TRUE(tool(line).first) << line;
            const Value frames = app.frames_until([&](const Value& f) {
                return std::ranges::any_of(flat(f), [&](const Value& e) { return e["key"] == s.key; });
            });
            ASSERT_TRUE(std::ranges::any_of(flat(frames), [&](const Value& e) { return e["key"] == s.key; }));
            ASSERT_TRUE(eventually([&] {
                const Value w = app.test_widget("status text");
                return w.is_object() && w["text"] == why;
            })) << inspect()["status"];
            app.frames_drawn();
            const Value ui = inspect();
            EXPECT_EQ(ui["status"], why);
            EXPECT_TRUE(ui["dialog"].is_null()) << ui["dialog"];
            EXPECT_TRUE(ui["picker"].is_null()) << ui["picker"];
            EXPECT_EQ(ui["documents"].size(), 0u);
        }
        // For a person to look at: the status bar's sentence on the start screen.
        const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
        fs::create_directories(shots);
        EXPECT_TRUE(
            window_shot(app, shots / ("no-document-shortcut-" + (language.empty() ? "en" : language) + ".png")));
        // New Document… needs no document.
        ASSERT_TRUE(tool("xdotool keydown ctrl key n keyup ctrl").first);
        ASSERT_TRUE(eventually([&] { return inspect()["dialog"].is_object(); })) << inspect();
        EXPECT_EQ(inspect()["dialog"]["id"], "newDocument");
        ASSERT_TRUE(tool("xdotool key Escape").first);
        ASSERT_TRUE(eventually([&] { return inspect()["dialog"].is_null(); })) << inspect()["dialog"];
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// ---- the value of a closed drop-down, as a person sees it

// The drop-downs ImGui lays out (Preferences, the file dialog's file types, the image import's text
// colour), in French and in English with real clicks: each closed value is drawn at the body text's
// height with every character (the swatch "Lab-2" keeps its hyphen), a value wider than its face
// is shortened with "…", the open list's entries are legible, and an entry chosen shows on the face
// and reaches the dialog. Preferences' Increment Every refuses "zz" and "-5" by its name. New
// Document's preset, Preferences' baseline grid origin and ruler units show every value whole, at
// the size of the label beside them.
TEST_F(Xvfb, DialogDropDownsShowTheirValueInTheBodyFont) {
    std::vector<std::string> env = screen_env();
    env.push_back(failing_zenity(home_));  // the in-window file dialog
    Program app(home_, env);
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.command("file.new", {{"pages", 1}});
    app.command("swatch.create", {{"name", "Lab-2"}, {"color", "#336699"}});
    const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
    fs::create_directories(shots);
    // The window's image through the X server, as a person sees it.
    const auto screen = [&](const std::string& name) -> std::optional<brivane::images::RgbaImage> {
        const auto [found, geometry] = tool("xdotool search --name '^Quendrel$' getwindowgeometry --shell");
        if (!found) return std::nullopt;
        const auto field = [&](const std::string& key) {
            const std::size_t at = geometry.find(key + "=");
            return at == std::string::npos
                       ? std::string("0")
                       : geometry.substr(at + key.size() + 1, geometry.find('\n', at) - at - key.size() - 1);
        };
        std::string file = "closed-value-" + name + ".png";
        std::ranges::replace(file, ' ', '-');
        const fs::path path = shots / file;
        const std::string crop = field("WIDTH") + "x" + field("HEIGHT") + "+" + field("X") + "+" + field("Y");
        if (!tool("import -window root -crop " + crop + " +repage png:" + path.string()).first) return std::nullopt;
        return brivane::images::decode_rgba(bytes_of(path));
    };
    const auto dialog = [&] { return app.call("ui.inspect")["result"]["dialog"]; };
    // The widget of this kind and key, once it stands still.
    const auto settled = [&](const std::string& key, const std::string& kind) {
        if (!stable_centre(app, key, kind)) return Value();
        const Value widgets = app.call("test.widgets")["result"];
        for (const Value& w : widgets)
            if (w["key"] == key && w["kind"] == kind) return w;
        return Value();
    };
    // A closed drop-down's face as a person sees it: its text `want` (or, cut, the start of it and
    // "…"), at the body's height; its ink is kept in `seen`.
    closed_values::Ink seen;
    const auto face = [&](const std::string& where, const std::string& key, const std::string& want) {
        Value w;
        // Once it shows `want`: a frame after the change that set it.
        eventually([&] {
            w = settled(key, "combo");
            return w.is_object() && (w["cut"] == true ? w["full"] : w["text"]) == want;
        });
        ASSERT_TRUE(w.is_object()) << where << " " << key;
        const std::string text = w["text"];
        if (w["cut"] == true) {
            EXPECT_EQ(w["full"], want) << where;
            EXPECT_TRUE(text.ends_with("\xE2\x80\xA6")) << where << " " << text;
        } else {
            EXPECT_EQ(text, want) << where;
        }
        const auto image = screen(where + "-" + key);
        ASSERT_TRUE(image) << where;
        const closed_values::Ink ink = closed_values::ink_of(*image, w["rect"], w["rect"][3].get<double>() + 2);
        EXPECT_GE(ink.height, 7) << where << " " << key << ": the value is " << ink.height << " px high";
        EXPECT_LE(ink.height, w["rect"][3].get<double>()) << where << " " << key;
        seen = ink;
    };
    // An entry of an open list: shown, legible.
    const auto entry = [&](const std::string& where, const std::string& key) {
        const Value w = settled(key, "selectable");
        ASSERT_TRUE(w.is_object()) << where << " " << key;
        const auto image = screen(where + "-entry");
        ASSERT_TRUE(image) << where;
        EXPECT_GE(closed_values::ink_of(*image, w["rect"], 0).height, 7) << where << " " << key;
    };

    for (const std::string language : {"fr", ""}) {
        const std::string name = language.empty() ? "en" : language;
        const auto tr = [&](const std::string& english) {
            const auto french = brivane::ui::i18n::french_lookup(english);
            return !language.empty() && french ? std::string(*french) : english;
        };
        ASSERT_EQ(app.call("ui.set", {{"language", language}})["ok"], true);

        // Preferences › Display Performance (below the fold of the section list): the default view,
        // opened and chosen by clicks.
        ASSERT_EQ(app.call("ui.menu.invoke", {{"command", "app.preferences"}})["ok"], true);
        ASSERT_TRUE(eventually([&] { return dialog().is_object(); })) << name;
        ASSERT_EQ(app.call("ui.dialog.set", {{"field", "section"}, {"value", "display"}})["ok"], true);
        ASSERT_EQ(app.call("ui.dialog.set", {{"field", "displayQuality"}, {"value", "typical"}})["ok"], true);
        face(name + "-preferences", "displayQuality", tr("Typical"));
        ASSERT_TRUE(real.click("displayQuality")) << name;
        entry(name + "-preferences", "Fast");
        ASSERT_TRUE(real.click("Fast")) << name;
        EXPECT_TRUE(eventually([&] { return dialog()["fields"]["displayQuality"] == "fast"; })) << dialog().dump();
        face(name + "-preferences-fast", "displayQuality", tr("Fast"));
        // Appearance of Black: long values in a narrower face.
        ASSERT_EQ(app.call("ui.dialog.set", {{"field", "section"}, {"value", "black"}})["ok"], true);
        ASSERT_EQ(app.call("ui.dialog.set", {{"field", "richBlack"}, {"value", true}})["ok"], true);
        face(name + "-black", "richBlack", tr("Display All Blacks as Rich Black"));
        // Grids › Increment Every "zz" and "-5" typed with real keys: refused by the field's name,
        // the dialog kept open, no undo step.
        ASSERT_EQ(app.call("ui.dialog.set", {{"field", "section"}, {"value", "grids"}})["ok"], true);
        const std::size_t steps = app.command("document.history")["undo"].size();
        const std::string increment = language.empty() ? "Increment Every: " : "Incr\u00e9ment tous les : ";
        for (const auto& [typed, why] :
             {std::pair{"zz", language.empty() ? "\u201czz\u201d is not a number" : "\u00ab zz \u00bb n'est pas un nombre"},
              std::pair{"-5", language.empty() ? "\u201c-5\u201d is too small: at least "
                                               : "\u00ab -5 \u00bb est trop petit : au moins "}}) {
            ASSERT_TRUE(type_into_field(app, real, [this](const std::string& c) { return tool(c); }, "bg.increment",
                                        typed));
            ASSERT_TRUE(eventually([&] {
                return app.ok("ui.inspect")["status"].get<std::string>().starts_with(increment + why);
            })) << app.ok("ui.inspect")["status"];
            EXPECT_EQ(dialog()["id"], "preferences");
        }
        EXPECT_EQ(app.command("document.history")["undo"].size(), steps);
        ASSERT_EQ(app.call("ui.dialog.cancel")["ok"], true);

        // Drop-downs beside their labels: every value shown whole (none cut), the value standing
        // as high above its baseline as the labels' letters (within a pixel), each face judged
        // on the screen with a value of tall letters.
        struct Beside {
            const char* dialog;
            const char* section;  // of Preferences, or none
            const char* field;
            const char* kind;
            const char* label;  // the label's key
            std::vector<std::pair<const char*, const char*>> values;  // stored, shown in English
            std::size_t measured;  // the value whose ink is measured
        };
        const Beside besides[] = {
            {"newDocument", "", "preset", "dropdown", "Preset",
             {{"Letter", "Letter"}, {"Legal", "Legal"}, {"Tabloid", "Tabloid"}, {"Letter - Half", "Letter - Half"},
              {"A3", "A3"}, {"A4", "A4"}, {"A5", "A5"}, {"B5", "B5"}, {"Business Card", "Business Card"},
              {"Postcard", "Postcard"}, {"Web 1920 \u00D7 1080", "Web 1920 \u00D7 1080"},
              {"Web 1366 \u00D7 768", "Web 1366 \u00D7 768"}, {"Web 1024 \u00D7 768", "Web 1024 \u00D7 768"},
              {"Mobile 1080 \u00D7 1920", "Mobile 1080 \u00D7 1920"}, {"Mobile 390 \u00D7 844", "Mobile 390 \u00D7 844"},
              {"Tablet 1024 \u00D7 1366", "Tablet 1024 \u00D7 1366"}},
             2},
            {"preferences", "grids", "bg.relativeTo", "combo", "Relative To:",
             {{"topOfPage", "Top of Page"}, {"topMargin", "Top Margin"}}, 0},
            {"preferences", "units", "horizontalUnits", "combo", "Horizontal:",
             {{"points", "Points"}, {"picas", "Picas"}, {"inches", "Inches"}, {"inchesDecimal", "Inches Decimal"},
              {"millimeters", "Millimeters"}, {"centimeters", "Centimeters"}, {"ciceros", "Ciceros"},
              {"agates", "Agates"}, {"pixels", "Pixels"}, {"q", "Q"}, {"ha", "Ha"}},
             5},
        };
        for (const Beside& b : besides) {
            SCOPED_TRACE(b.field);
            if (std::string_view(b.dialog) == "preferences") {
                ASSERT_EQ(app.call("ui.menu.invoke", {{"command", "app.preferences"}})["ok"], true);
                ASSERT_EQ(app.call("ui.dialog.set", {{"field", "section"}, {"value", b.section}})["ok"], true);
            } else {
                ASSERT_EQ(app.call("ui.dialog.open", {{"id", b.dialog}})["ok"], true);
            }
            ASSERT_TRUE(eventually([&] { return dialog().is_object() && dialog()["id"] == b.dialog; })) << name;
            // The face on the label's row, right of it, once it shows `shown`.
            Value label, face;
            const auto shows = [&](const std::string& shown) {
                return eventually([&] {
                    label = face = Value();
                    const Value widgets = app.call("test.widgets")["result"];
                    for (const Value& w : widgets)
                        if (w["kind"] == "label" && w["key"] == b.label) label = w;
                    if (!label.is_object()) return false;
                    const double row = label["rect"][1].get<double>() + label["rect"][3].get<double>() / 2;
                    for (const Value& w : widgets)
                        if (w["kind"] == b.kind && w["rect"][0].get<double>() > label["rect"][0].get<double>() &&
                            std::abs(w["rect"][1].get<double>() + w["rect"][3].get<double>() / 2 - row) < 4)
                            face = w;
                    return face.is_object() && face["full"] == shown;
                });
            };
            for (std::size_t i = 0; i < b.values.size(); ++i) {
                const auto& [stored, english] = b.values[i];
                ASSERT_EQ(app.call("ui.dialog.set", {{"field", b.field}, {"value", stored}})["ok"], true);
                const std::string shown = std::string_view(b.kind) == "dropdown" ? std::string(english) : tr(english);
                ASSERT_TRUE(shows(shown)) << name << " " << stored << ": " << face.dump();
                EXPECT_NE(face["cut"], true) << name << " " << shown << " is cut at " << face["rect"][2];
                if (i != b.measured) continue;
                ASSERT_TRUE(stable_centre(app, face["key"].get<std::string>(), b.kind)) << name;
                const auto image = screen(name + "-" + b.field);
                ASSERT_TRUE(image) << name;
                // The labels of the column, the tallest of them: a label of short letters alone
                // ("Preset") stands lower than one with ascenders.
                int said = 0;
                const Value widgets = app.call("test.widgets")["result"];
                for (const Value& w : widgets) {
                    const Value l = w["rect"];
                    if (w["kind"] != "label" || std::abs(l[0].get<double>() - label["rect"][0].get<double>()) > 1) continue;
                    said = std::max(said, closed_values::standing_height(*image, l, 0,
                                                                         {static_cast<int>(l[0].get<double>()) - 3,
                                                                          static_cast<int>(l[1].get<double>() + 4)}));
                }
                const Value f = face["rect"];
                const int valued = closed_values::standing_height(
                    *image, f, 20, {static_cast<int>(f[0].get<double>()) + 2, static_cast<int>(f[1].get<double>() + 4)});
                EXPECT_GE(said, 7) << name;
                EXPECT_NEAR(valued, said, 1) << name << ": the value " << shown << " stands " << valued
                                             << " px high, the labels beside it " << said;
            }
            ASSERT_EQ(app.call("ui.dialog.cancel")["ok"], true);
        }

        // File › Place…: the file types.
        ASSERT_TRUE(real.file_menu("Place\xE2\x80\xA6")) << name;
        ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["picker"]["inWindow"] == true; })) << name;
        face(name + "-place", "File type", tr("Graphics and text"));
        ASSERT_TRUE(real.click("File type")) << name;
        const std::string text_files = "Text (Word, RTF, plain, Excel)";
        entry(name + "-place", text_files);
        ASSERT_TRUE(real.click(text_files)) << name;
        face(name + "-place-text", "File type", tr(text_files));
        ASSERT_TRUE(tool("xdotool key Escape").first);
        ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["picker"].is_null(); })) << name;

        // The image import's text colour: a swatch name, shown as stored.
        ASSERT_EQ(app.call("ui.dialog.open", {{"id", "qdImportImages"}})["ok"], true) << name;
        ASSERT_EQ(app.call("ui.dialog.set", {{"field", "imageToc"}, {"value", true}})["ok"], true);
        ASSERT_EQ(app.call("ui.dialog.set", {{"field", "textColor"}, {"value", "Lab-2"}})["ok"], true);
        face(name + "-import", "textColor", "Lab-2");
        const int hyphen_columns = seen.hyphen_columns;
        ASSERT_EQ(app.call("ui.dialog.set", {{"field", "textColor"}, {"value", "Lab2"}})["ok"], true);
        face(name + "-import-no-hyphen", "textColor", "Lab2");
        EXPECT_GE(hyphen_columns, seen.hyphen_columns + 2) << name << ": the hyphen of \"Lab-2\" is drawn";
        ASSERT_EQ(app.call("ui.dialog.cancel")["ok"], true);
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

}  // namespace

namespace {

// ---- context menus and submenus

// Every menu a user opens with the pointer, opened with real X input: the canvas's context menu
// on a text frame, a rectangle, an image, an empty page and the pasteboard, the row menus of the
// Pages, Layers, Swatches, style and condition panels, the Swatches panel's menu, the bars' and
// the tools panel's menus, the task bar's menus for a text frame, a rectangle, an image and a
// group (Fit Text, alignment, the fill and stroke swatches, More Options), and the menu bar's
// menus, with every submenu, nested ones too, opened by resting the pointer on its title. In
// French and in English at 1366 × 768 and 1440 × 900, a pass each (submenus at the smaller size in
// both languages and at both in French, the longer texts): no entry lies outside the window or its
// menu, none is cut without "…", none is of the other language, no shortcut names the Shift key
// of the other language ("Maj" in French), and in French the table misses nothing shown.
TEST_P(XvfbWalk, EveryContextMenuAndSubmenuFitsAndSpeaksOneLanguage) {
    const WalkPass& pass = GetParam();
    const fs::path misses = home_ / "misses.jsonl";
    std::vector<std::string> env = window_env();
    env.push_back("QDRL_I18N_MISSES=" + misses.string());
    Program app(home_, env);
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    quendrel_test::walk::fixture(app);
    quendrel_test::walk::menu_fixture(app, home_.string());
    one_language::MissLog missed_since(misses);
    const auto new_misses = [&] { return missed_since.added(); };
    const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
    fs::create_directories(shots);
    std::size_t looked = 0, shortcuts = 0;
    const bool french = pass.french();
    const std::string at = pass.where();
    new_misses();
    quendrel_test::walk::every_menu(
        app, [&](const std::string& line) { return tool(line); }, pass.size, pass.language,
        french || pass.size[0] < 1400,
        [&](const std::string& where, const Value& widgets) {
            ++looked;
            std::vector<std::string> wrong;
            for (const Value& w : widgets) {
                if (const std::string fault = misfit(w, pass.size); !fault.empty()) wrong.push_back(fault);
                if (const std::string why = one_language::other_language(w, french); !why.empty())
                    wrong.push_back(
                        fmt::format("{} “{}” ({})", w["kind"].get<std::string>(), w["text"].get<std::string>(), why));
                if (const std::string why = one_language::other_key_name(w, french); !why.empty()) wrong.push_back(why);
                if (w["kind"] == "shortcut") ++shortcuts;
            }
            const std::string missed = french ? new_misses() : std::string();
            if (!missed.empty()) wrong.push_back("shown without a translation: " + missed);
            EXPECT_TRUE(wrong.empty()) << at << " " << where << ":\n" << fmt::format("{}", fmt::join(wrong, "\n"));
            // A few menus always, and any that failed, for a person to look at.
            if (!wrong.empty() || where == "canvas rectangle" || where == "task bar text frame fit text" ||
                where == "task bar group fill" ||
                where == "menu Type \xE2\x80\xBA Insert Special Character \xE2\x80\xBA Symbols") {
                std::string name = fmt::format("menus-{}-{}", at, where);
                std::ranges::replace_if(
                    name, [](char c) { return c == ' ' || c == '/'; }, '-');
                app.call("ui.screenshot", {{"path", (shots / (name + ".png")).string()}});
            }
        });
    EXPECT_GT(looked, 50u);
    // The menus' shortcuts were among what was judged.
    EXPECT_GT(shortcuts, 25u);
    fmt::print("{}: {} menus looked at, {} shortcuts\n", at, looked, shortcuts);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// ---- the engine's reasons in the interface language

// File › Place… on a picture that is not one, chosen with real clicks in the in-window dialog,
// in French (the default) and in English: the refusal names the file as it is on disk and says
// the rest in the interface language, in the status bar and in what the window drew. The window's
// images are kept in the temporary directory's "quendrel-window-shots".
TEST_F(Xvfb, AnEngineRefusalWithAFileNameSpeaksTheInterfaceLanguage) {
    // Named like an interface text ("Swatches" is "Nuancier" in French): a name is never translated.
    std::ofstream(home_ / "Swatches.png") << "not a picture";
    for (const std::string language : {"fr", ""}) {
        SCOPED_TRACE(language);
        const bool fr = !language.empty();
        std::vector<std::string> env = window_env();
        env.push_back(failing_zenity(home_));
        Program app(home_, env);
        ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
        RealClicks real(app, [this](const std::string& c) { return tool(c); });
        app.ok("ui.set", {{"language", language}});
        app.command("file.new", {{"width", 300}, {"height", 200}, {"pages", 1}});
        ASSERT_TRUE(real.place_picked("Swatches.png")) << app.ok("ui.inspect")["picker"];
        const std::string want = fr ? "Swatches.png : image non prise en charge ou endommag\u00E9e"
                                    : "Swatches.png: unsupported or corrupt image";
        EXPECT_TRUE(eventually([&] { return shown_status(app) == want; })) << shown_status(app);
        EXPECT_EQ(app.ok("ui.inspect")["status"], want);
        const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
        fs::create_directories(shots);
        EXPECT_TRUE(window_shot(app, shots / fmt::format("place-refused-{}.png", fr ? "fr" : "en")));
        // Nothing was placed.
        EXPECT_EQ(app.run("links.list")["result"].dump().find("Swatches.png"), std::string::npos)
            << app.run("links.list");
        EXPECT_EQ(app.call("app.quit")["ok"], true);
        EXPECT_EQ(app.wait(), 0);
    }
}

// A document made with eight A5 pages and a primary text frame keeps them through an edit while
// its story is empty (a rectangle drawn with a real drag); File › Place… (a real Ctrl+D, the pick
// answered by the test) pours a long text into that story over the pages and adds only the pages
// it needs; undo gives the eight back. In French and in English.
TEST_F(Xvfb, PlacedTextFillsThePrimaryStoryAndTheDocumentKeepsItsPages) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.command("file.new", {{"width", 419.53}, {"height", 595.28}, {"pages", 8}, {"primaryTextFrame", true}});
    const fs::path text = home_ / "long.txt";
    {
        std::ofstream out(text);
        for (int i = 0; i < 3000; ++i) out << (i % 7 ? "evening " : "morning ") << ((i + 1) % 120 ? "" : "\n");
    }
    const auto pages = [&] { return app.ok("document.inspect")["pageCount"].get<std::uint64_t>(); };
    const auto primary = [&] {
        const Value d = app.ok("document.inspect");
        for (const Value& st : d["stories"])
            if (st["frames"].size() >= 8) return st;
        return Value();
    };
    const Value story = primary();
    ASSERT_TRUE(story.is_object()) << app.ok("document.inspect").dump();
    for (const std::string language : {"fr", ""}) {
        SCOPED_TRACE(language);
        ASSERT_EQ(app.call("ui.set", {{"language", language}})["ok"], true);
        // A rectangle dragged on the first page, below the test runs' own controls.
        ASSERT_TRUE(real.click("rectangle"));
        const Value ui = quendrel_test::whole_point_view(app);
        const double x = ui["canvasRect"][0].get<double>() - ui["view"]["origin"]["x"].get<double>();
        const double y = ui["canvasRect"][1].get<double>() - ui["view"]["origin"]["y"].get<double>();
        ASSERT_TRUE(real.drag({{x + 150, y + 350}, {x + 200, y + 380}, {x + 250, y + 420}}));
        ASSERT_TRUE(eventually([&] { return app.ok("document.inspect")["spreads"][0]["items"].size() == 2; }))
            << app.ok("document.inspect")["spreads"][0].dump();
        EXPECT_EQ(pages(), 8u);

        // Nothing selected (Deselect All's shortcut), File › Place… with its shortcut: the text
        // goes into the empty primary story.
        ASSERT_TRUE(tool("xdotool keydown ctrl keydown shift key a keyup shift keyup ctrl").first);
        ASSERT_TRUE(eventually([&] { return app.ok("document.inspect")["selection"]["items"].empty(); }));
        ASSERT_EQ(app.call("test.pick", {{"path", text.string()}})["ok"], true);
        ASSERT_TRUE(tool("xdotool keydown ctrl key d keyup ctrl").first);
        ASSERT_TRUE(eventually([&] { return primary()["length"].get<std::uint64_t>() > 0; })) << primary().dump();
        const Value filled = primary();
        EXPECT_EQ(filled["id"], story["id"]) << filled.dump();
        EXPECT_EQ(filled["overset"], false) << filled.dump();
        EXPECT_GT(pages(), 8u);
        EXPECT_EQ(filled["frames"].size(), pages()) << filled.dump();
        EXPECT_TRUE(
            window_shot(app, home_ / ("primary-story-" + (language.empty() ? std::string("en") : language) + ".png")));

        // Undo, twice: the place, then the rectangle; the document has its eight pages again.
        ASSERT_TRUE(tool("xdotool keydown ctrl key z keyup ctrl").first);
        ASSERT_TRUE(eventually([&] { return primary()["length"] == 0; })) << primary().dump();
        EXPECT_EQ(pages(), 8u);
        ASSERT_TRUE(tool("xdotool keydown ctrl key z keyup ctrl").first);
        ASSERT_TRUE(eventually([&] { return app.ok("document.inspect")["spreads"][0]["items"].size() == 1; }));
        EXPECT_EQ(pages(), 8u);
        app.command("tool.select", {{"tool", "selection"}});
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// A picture book of 16 square facing pages in French at 1366 × 768, with a picture across pages 4–5 and
// another across 6–7 and a mark on each of those pages: in the Pages panel pages 4 and 5 are
// clicked and Shift-clicked (real input), then dragged with a real drag to the gap above the
// spread of pages 10–11, where the drop mark shows. The spread lands whole as pages 8–9 with its
// picture and marks where they were on it, the spread after it moves back whole, and the status
// says where the pages went.
TEST_F(Xvfb, PagesPanelDragsASelectedSpreadWhole) {
    Program app(home_, screen_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.ok("ui.resize", {{"width", 1366}, {"height", 768}});
    ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["window"] == Value::array({1366, 768}); }));
    app.command("file.new", {{"width", 500}, {"height", 500}, {"pages", 16}});
    const auto frame = [&](int spread, double x0, double y0, double x1, double y1) -> std::uint64_t {
        return app.command("frame.create", {{"spread", spread}, {"rect", {x0, y0, x1, y1}}})["id"];
    };
    const std::vector<std::uint64_t> items = {frame(2, 40, 40, 960, 300),  frame(3, 20, 320, 980, 480),
                                              frame(2, 10, 10, 20, 20),    frame(2, 510, 10, 520, 20),
                                              frame(3, 10, 10, 20, 20),    frame(3, 510, 10, 520, 20)};
    // The position of the spread holding an item and the item's bounds there.
    const auto where = [&](std::uint64_t id) {
        const Value doc = app.ok("document.inspect");
        for (std::size_t s = 0; s < doc["spreads"].size(); ++s)
            for (const Value& item : doc["spreads"][s]["items"])
                if (item["id"] == id) return std::pair{Value(s), item["bounds"]};
        return std::pair{Value(), Value()};
    };
    std::vector<std::pair<Value, Value>> before;
    for (const std::uint64_t id : items) before.push_back(where(id));
    const auto selected = [&] {
        std::vector<std::string> out;
        for (const Value& w : app.ok("test.widgets"))
            if (w["kind"] == "page" && w["checked"] == true) out.push_back(w["key"]);
        return out;
    };

    ASSERT_TRUE(real.click("pages"));
    ASSERT_TRUE(real.click("page 4"));
    ASSERT_TRUE(eventually([&] { return selected() == std::vector<std::string>{"page 4"}; }));
    ASSERT_TRUE(tool("xdotool keydown shift").first);
    ASSERT_TRUE(real.click("page 5"));
    ASSERT_TRUE(tool("xdotool keyup shift").first);
    ASSERT_TRUE(eventually([&] { return selected() == std::vector<std::string>{"page 4", "page 5"}; }))
        << app.call("test.widgets").dump();

    // From page 4 to the gap above page 10's picture, as a hand drags: press, a first move past
    // the drag threshold, the way there, a rest, the release.
    const auto from = stable_centre(app, "page 4");
    ASSERT_TRUE(from);
    const Value ten = app.drawn_widget("page 10");
    ASSERT_TRUE(ten.is_object());
    const double gap_x = ten["rect"][0].get<double>() + ten["rect"][2].get<double>() / 2;
    const double gap_y = ten["rect"][1].get<double>() - 4;
    const auto [fx, fy] = *from;
    ASSERT_TRUE(real.drag({{fx, fy}, {fx + 8, fy + 12}, {gap_x, gap_y - 20}, {gap_x, gap_y}}, false));
    const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
    fs::create_directories(shots);
    EXPECT_TRUE(window_shot(app, shots / "pages-drop-mark.png"));
    ASSERT_TRUE(real.release());

    const std::string said = "Pages 4\u20135 d\u00e9plac\u00e9es : d\u00e9sormais pages 8\u20139";
    EXPECT_TRUE(eventually([&] { return shown_status(app) == said; })) << shown_status(app);
    // Pages 4–5 are the fifth spread now, pages 6–7 the third, each item where it was on its spread.
    const std::uint64_t spreads_after[] = {4, 2, 4, 4, 2, 2};
    for (std::size_t k = 0; k < items.size(); ++k)
        EXPECT_EQ(where(items[k]), (std::pair{Value(spreads_after[k]), before[k].second})) << "item " << items[k];
    EXPECT_TRUE(eventually([&] { return selected() == std::vector<std::string>{"page 8", "page 9"}; }))
        << "the selection went with its pages";
    EXPECT_TRUE(window_shot(app, shots / "pages-moved.png"));
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// ---- data merge warnings in the interface language

// Data Merge › Select Data Source… (a real click), a CSV whose second row has a cell past the
// header picked with real clicks in the in-window dialog, in French (the default) and English:
// the status bar says what was read and counts the warning, a click on it lists the warning in
// the interface language with the row number as given; automation gets the English text.
TEST_F(Xvfb, ADataSourceWarningSpeaksTheInterfaceLanguage) {
    std::ofstream(home_ / "extra.csv") << "name,city\nAnn,Lyon,42\n";
    for (const std::string language : {"fr", ""}) {
        SCOPED_TRACE(language);
        const bool fr = !language.empty();
        std::vector<std::string> env = window_env();
        env.push_back(failing_zenity(home_));
        Program app(home_, env);
        ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
        RealClicks real(app, [this](const std::string& c) { return tool(c); });
        app.ok("ui.set", {{"language", language}});
        app.command("file.new", {{"width", 300}, {"height", 200}, {"pages", 1}});
        ASSERT_EQ(app.call("ui.set", {{"openPanel", "dataMerge"}})["ok"], true);
        const auto picker = [&] { return app.ok("ui.inspect")["picker"]; };
        ASSERT_TRUE(real.click("Select Data Source\u2026")) << app.call("test.widgets").dump();
        ASSERT_TRUE(eventually([&] { return picker().is_object() && picker()["inWindow"] == true; })) << picker();
        ASSERT_TRUE(real.click("extra.csv"));
        ASSERT_TRUE(real.click("OK"));
        ASSERT_TRUE(eventually([&] { return picker().is_null(); }));
        const std::string want = fr ? "Source de donn\u00E9es extra.csv : 1 enregistrement \u00B7 1 avertissement : "
                                      "cliquez pour les voir"
                                    : "Data source extra.csv: 1 record \u00B7 1 warning: click to see them";
        EXPECT_TRUE(eventually([&] { return shown_status(app) == want; })) << shown_status(app);
        EXPECT_EQ(app.ok("ui.inspect")["status"], want);
        const std::string warning = fr ? "La ligne 2 a des cellules au-del\u00E0 de l'en-t\u00EAte. Ces cellules ont "
                                         "\u00E9t\u00E9 ignor\u00E9es."
                                       : "Row 2 has cells past the header. Those cells were ignored.";
        EXPECT_EQ(app.ok("ui.inspect")["statusDetails"], Value::array({warning}));
        ASSERT_TRUE(real.click(std::string(brivane::ui::chrome::STATUS_KEY)));
        EXPECT_TRUE(app.drawn_widget(warning).is_object()) << app.call("test.widgets").dump();
        const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
        fs::create_directories(shots);
        EXPECT_TRUE(window_shot(app, shots / fmt::format("data-source-warning-{}.png", fr ? "fr" : "en")));
        ASSERT_TRUE(tool("xdotool key Escape").first);
        // Automation reads the English text.
        EXPECT_EQ(app.run("data.source.update")["result"]["warnings"],
                  Value::array({"Row 2 has cells past the header. Those cells were ignored."}));
        EXPECT_EQ(app.call("app.quit")["ok"], true);
        EXPECT_EQ(app.wait(), 0);
    }
}

// ---- shortcuts named in the interface language

// A saved set of shortcuts (ui.json holding "Cmd+Shift+F7" for Show/Hide Rulers), in French and in
// English: View, opened by a real click, shows it beside its entry as the interface's keyboards
// print Shift ("Ctrl+Maj+F7" in French, "Ctrl+Shift+F7" in English), and the real chord runs it.
// In Keyboard Shortcuts, a real click on the entry's key and a real Ctrl+Shift+F8 record
// "Cmd+Shift+F8", the saved form (read back through the control server), shown there and in View
// in the interface language. The window's images are kept in the temporary directory's
// "quendrel-window-shots".
TEST_F(Xvfb, ShortcutsNameShiftInTheInterfaceLanguageAndKeepTheSavedForm) {
    fs::create_directories(home_ / ".config/Quendrel");
    std::ofstream(home_ / ".config/Quendrel/ui.json") << R"({"shortcuts": {"view.rulers": "Cmd+Shift+F7"}})";
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.command("file.new");
    const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
    fs::create_directories(shots);
    const auto ui = [&] { return app.ok("ui.inspect")["ui"]; };
    const auto shown = [&](const std::string& kind, const std::string& key) {
        const Value widgets = app.call("test.widgets")["result"];
        for (const Value& w : widgets)
            if (w["kind"] == kind && w["key"] == key) return w["text"];
        return Value();
    };
    ASSERT_EQ(ui()["shortcuts"]["view.rulers"], "Cmd+Shift+F7") << ui()["shortcuts"].dump();
    for (const std::string language : {"fr", ""}) {
        SCOPED_TRACE(language);
        const bool fr = !language.empty();
        const std::string name = fr ? "fr" : "en";
        ASSERT_EQ(app.call("ui.set", {{"language", language}})["ok"], true);
        const std::string saved = fr ? "Cmd+Shift+F7" : "Cmd+Shift+F8";
        const std::string saved_shown = fr ? "Ctrl+Maj+F7" : "Ctrl+Shift+F8";
        ASSERT_EQ(ui()["shortcuts"]["view.rulers"], saved);

        // View, by a real click: the saved chord beside Show/Hide Rulers, Shift named one way.
        ASSERT_TRUE(real.click("View")) << name;
        EXPECT_TRUE(eventually([&] { return shown("shortcut", saved) == saved_shown; })) << shown("shortcut", saved);
        const Value widgets = app.call("test.widgets")["result"];
        for (const Value& w : widgets)
            if (w["kind"] == "shortcut") {
                EXPECT_EQ(w["text"].get<std::string>().find(fr ? "Shift+" : "Maj+"), std::string::npos) << w.dump();
            }
        EXPECT_TRUE(window_shot(app, shots / fmt::format("shortcuts-view-{}.png", name)));
        ASSERT_TRUE(tool("xdotool key Escape").first);
        ASSERT_TRUE(eventually([&] { return shown("shortcut", saved).is_null(); }));

        // The real chord runs the entry.
        const bool rulers = ui()["rulers"] == true;
        const std::string chord = fr ? "F7" : "F8";
        ASSERT_TRUE(tool("xdotool keydown ctrl keydown shift key " + chord + " keyup shift keyup ctrl").first);
        EXPECT_TRUE(eventually([&] { return (ui()["rulers"] == true) != rulers; })) << name;

        // Keyboard Shortcuts: the key shown, then recorded anew by a real click and real keys.
        ASSERT_EQ(app.call("ui.menu.invoke", {{"command", "app.keyboardShortcuts"}})["ok"], true);
        ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["dialog"]["id"] == "keyboardShortcuts"; }));
        ASSERT_EQ(app.call("ui.dialog.set", {{"field", "query"}, {"value", "view.rulers"}})["ok"], true);
        EXPECT_TRUE(eventually([&] { return shown("button", "shortcut view.rulers") == saved_shown; }))
            << shown("button", "shortcut view.rulers");
        ASSERT_TRUE(real.click("shortcut view.rulers")) << name;
        ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["dialog"]["fields"]["recording"] == "view.rulers"; }));
        const std::string next = fr ? "F8" : "F7";
        ASSERT_TRUE(tool("xdotool keydown ctrl keydown shift key " + next + " keyup shift keyup ctrl").first);
        const std::string stored = fr ? "Cmd+Shift+F8" : "Cmd+Shift+F7";
        EXPECT_TRUE(eventually([&] { return ui()["shortcuts"]["view.rulers"] == stored; }))
            << ui()["shortcuts"].dump();
        const std::string stored_shown = fr ? "Ctrl+Maj+F8" : "Ctrl+Shift+F7";
        EXPECT_TRUE(eventually([&] { return shown("button", "shortcut view.rulers") == stored_shown; }))
            << shown("button", "shortcut view.rulers");
        EXPECT_TRUE(window_shot(app, shots / fmt::format("shortcuts-dialog-{}.png", name)));
        ASSERT_EQ(app.call("ui.dialog.cancel")["ok"], true);
        ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["dialog"].is_null(); }));
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}


// The Paragraph Styles panel deletes a style by real clicks: its row's menu asks what the
// paragraphs that use it take, the style goes only after OK, and the status says what was done.
// Then New Hyperlink and a Pathfinder operation each say what they did, and a stroke weight typed
// beyond its range says what it was set to, a width no length can hold that it is too large. In
// French, then English.
TEST_F(Xvfb, DeletingAStyleAndPanelCommandsSayWhatTheyDid) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    app.command("file.new");
    const Value frame = app.command(
        "frame.create", {{"rect", {72, 72, 300, 200}}, {"content", "text"}, {"text", "hello world"}, {"caret", false}});
    ASSERT_TRUE(frame["story"].is_number_unsigned()) << frame.dump();
    const auto styles = [&] {
        std::vector<std::string> out;
        const Value listed = app.command("style.list");
        for (const Value& s : listed["paragraph"]) out.push_back(s.get<std::string>());
        return out;
    };
    const auto listed = [&](const std::string& name) { return std::ranges::count(styles(), name) == 1; };
    const auto status = [&] { return app.ok("ui.inspect")["status"].get<std::string>(); };
    struct Round {
        const char* language;
        const char* style;
        const char* status;
        const char* url;
        const char* linked;
        const char* combined;
        const char* clamped;
        const char* too_large;
    };
    const Round rounds[] = {
        {"fr", "Corps", "Style \u00ab Corps \u00bb supprim\u00e9 : ses paragraphes prennent \u00ab [Paragraphe standard] \u00bb",
         "https://fr.example.org", "Hyperlien vers https://fr.example.org cr\u00e9\u00e9",
         "Ajouter : les formes ne font plus qu'un trac\u00e9",
         "\u00ab 1e308 \u00bb d\u00e9passe 800 pt : ramen\u00e9 \u00e0 800 pt",
         "\u00ab 1e308 \u00bb est trop grand pour une longueur"},
        {"", "Body", "Deleted style \u201cBody\u201d: its paragraphs take \u201c[Basic Paragraph]\u201d",
         "https://en.example.org", "Hyperlink to https://en.example.org made", "Add: the shapes are one path now",
         "\u201c1e308\u201d is more than 800 pt: set to 800 pt", "\u201c1e308\u201d is too large for a length"},
    };
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.style);
        ASSERT_EQ(app.call("ui.set", {{"language", r.language}, {"openPanel", "paragraphStyles"}})["ok"], true);
        app.command("style.paragraph.create", {{"name", r.style}});
        app.command("text.select", {{"story", frame["story"]}, {"anchor", 0}, {"focus", 0}});
        app.command("style.paragraph.apply", {{"name", r.style}});
        ASSERT_TRUE(real.click(r.style, 3)) << app.call("test.widgets").dump();
        ASSERT_TRUE(real.click("Delete Paragraph Style"));
        ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["dialog"]["id"] == "deleteParagraphStyle"; }))
            << app.ok("ui.inspect")["dialog"];
        EXPECT_TRUE(listed(r.style)) << "nothing goes before the question is answered";
        EXPECT_TRUE(window_shot(app, home_ / fmt::format("delete-style-{}.png", *r.language ? r.language : "en")));
        ASSERT_TRUE(real.click("  OK  "));
        ASSERT_TRUE(eventually([&] { return !listed(r.style); }));
        EXPECT_EQ(app.command("type.selectionAttrs")["paragraphStyle"], "[Basic Paragraph]");
        EXPECT_EQ(status(), r.status);

        // New Hyperlink on the selected word, its address typed by the keyboard.
        app.command("text.select", {{"story", frame["story"]}, {"anchor", 0}, {"focus", 5}});
        ASSERT_TRUE(real.click("layers"));
        ASSERT_EQ(app.call("ui.set", {{"openPanel", "hyperlinks"}})["ok"], true);
        ASSERT_TRUE(real.click("new_hyperlink_url")) << app.call("test.widgets").dump();
        ASSERT_TRUE(tool("xdotool keydown ctrl key a keyup ctrl").first);
        ASSERT_TRUE(tool(fmt::format("xdotool type --delay 30 '{}'", r.url)).first);
        ASSERT_TRUE(eventually([&] { return app.test_widget("new_hyperlink_url")["text"] == r.url; }))
            << app.test_widget("new_hyperlink_url");
        ASSERT_TRUE(real.click("New"));
        ASSERT_TRUE(eventually([&] { return status() == r.linked; })) << status();

        // Two overlapping rectangles added into one path.
        const Value a = app.command("frame.create", {{"rect", {72, 300, 172, 400}}});
        const Value b = app.command("frame.create", {{"rect", {122, 350, 222, 450}}});
        app.command("selection.set", {{"ids", {a["id"], b["id"]}}});
        ASSERT_EQ(app.call("ui.set", {{"openPanel", "pathfinder"}})["ok"], true);
        ASSERT_TRUE(real.click("Add")) << app.call("test.widgets").dump();
        ASSERT_TRUE(eventually([&] { return status() == r.combined; })) << status();
        EXPECT_EQ(app.ok("document.inspect")["selection"]["items"].size(), 1u);

        // A stroke weight beyond the field's range is set to its largest, and the status says so.
        ASSERT_EQ(app.call("ui.set", {{"openPanel", "stroke"}})["ok"], true);
        ASSERT_TRUE(type_into_field(app, real, [this](const std::string& c) { return tool(c); }, "sw", "1e308"));
        ASSERT_TRUE(eventually([&] { return status() == r.clamped; })) << status();
        EXPECT_EQ(app.test_widget("sw")["text"], "800 pt");
        // A width no length can hold is refused as too large, and the path keeps its size.
        const Value kept = app.ok("document.inspect")["spreads"][0]["items"];
        ASSERT_EQ(app.call("ui.set", {{"openPanel", "properties"}})["ok"], true);
        ASSERT_TRUE(type_into_field(app, real, [this](const std::string& c) { return tool(c); }, "width", "1e308"));
        ASSERT_TRUE(eventually([&] { return status() == r.too_large; })) << status();
        EXPECT_EQ(app.ok("document.inspect")["spreads"][0]["items"], kept);
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// A print document with a placed picture whose file is gone and an RGB swatch: the Preflight
// panel, opened with a real click on its icon in the dock (or in the list under "More Panels"),
// lists both findings in the interface language with the file and swatch names as stored, and
// the status bar counts the one error in words of that language; a real click on the missing
// link's row selects its frame. In French, then in English.
TEST_F(Xvfb, PreflightFindingsSpeakTheInterfaceLanguage) {
    const fs::path picture = home_ / "Swatches.png";  // named like an interface text
    const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
    fs::create_directories(shots);
    for (const std::string language : {"fr", ""}) {
        SCOPED_TRACE(language);
        const bool fr = !language.empty();
        {
            const std::vector<std::uint8_t> png =
                brivane::images::encode_png(std::vector<std::uint8_t>(4 * 4 * 4, 200), 4, 4).value();
            std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::ssize(png));
        }
        Program app(home_, window_env());
        ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
        RealClicks real(app, [this](const std::string& c) { return tool(c); });
        ASSERT_EQ(app.call("ui.set", {{"language", language}, {"openPanel", nullptr}, {"dockExpanded", true}})["ok"],
                  true);
        app.command("file.new", {{"width", 595}, {"height", 842}, {"pages", 1}});
        const Value placed = app.command("file.place", {{"path", picture.string()}});
        app.command("swatch.create", {{"name", "Rouge \u00E9cran"}, {"color", "#ff0000"}});
        app.command("selection.set", {{"ids", Value::array()}});
        fs::remove(picture);

        // The panel's icon, or its entry in the list of the icons that do not fit.
        if (app.test_widget("preflight").is_object() && stable_centre(app, "preflight", "panelIcon")) {
            const auto at = stable_centre(app, "preflight", "panelIcon");
            ASSERT_TRUE(at && real.click_at((*at)[0], (*at)[1]));
        } else {
            ASSERT_TRUE(real.click("More Panels"));
            ASSERT_TRUE(real.click("Preflight"));
        }
        const std::string link = (fr ? "\u2716  Lien manquant : " : "\u2716  Missing link: ") + picture.string();
        const std::string swatch = fr ? "\u26A0  Nuance RVB dans un document pour l'impression : Rouge \u00E9cran"
                                      : "\u26A0  RGB swatch in a print document: Rouge \u00E9cran";
        const auto rows = [&] {
            std::vector<std::string> out;
            const Value widgets = app.call("test.widgets")["result"];
            for (const Value& w : widgets)
                if (w["kind"] == "menuItem" && w["text"].is_string()) {
                    // The whole text of a row the panel's width cuts.
                    const std::string text = w["cut"] == true ? w["full"] : w["text"];
                    if (text.starts_with("\u2716") || text.starts_with("\u26A0")) out.push_back(text);
                }
            return out;
        };
        EXPECT_TRUE(window_shot(app, shots / fmt::format("preflight-{}.png", fr ? "fr" : "en")));
        EXPECT_TRUE(eventually([&] { return rows() == std::vector<std::string>{link, swatch}; }))
            << fmt::format("{}", fmt::join(rows(), "\n"));
        const auto state = [&] {
            const Value w = app.test_widget("preflightState");
            return w.is_object() ? w["text"].get<std::string>() : std::string();
        };
        EXPECT_TRUE(eventually([&] { return state() == (fr ? "1 erreur \u25BE" : "1 error \u25BE"); })) << state();
        // The panel's own count, each word in the singular for one.
        const std::string counted = fr ? "1 erreur, 1 avertissement" : "1 error, 1 warning";
        EXPECT_TRUE(eventually([&] {
            const Value widgets = app.call("test.widgets")["result"];
            return std::ranges::any_of(widgets, [&](const Value& w) { return w["text"] == counted; });
        })) << counted;

        // The missing link's row, clicked: its frame is selected. The panel may cut the row's text
        // (its whole text is in the log): the row is found by its key.
        ASSERT_TRUE(real.click(link));
        EXPECT_TRUE(eventually([&] {
            return app.ok("document.inspect")["selection"]["items"] == Value::array({placed["id"]});
        })) << app.ok("document.inspect")["selection"].dump() << " " << placed.dump();
        EXPECT_EQ(app.call("app.quit")["ok"], true);
        EXPECT_EQ(app.wait(), 0);
    }
}


// File › New Document… with "abc" typed into its width by real keys: OK keeps the dialog with
// what was typed, no document is made, and the status names the field; in French, then English.
TEST_F(Xvfb, NewDocumentWithAnUnreadableWidthSaysWhich) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    ASSERT_EQ(app.call("ui.resize", {{"width", 1366}, {"height", 768}})["ok"], true);
    const auto dialog = [&] { return app.ok("ui.inspect")["dialog"]; };
    const auto documents = [&] { return app.ok("ui.inspect")["documents"].size(); };
    for (const auto& [language, said] :
         {std::pair{"fr", "Largeur : \u00ab abc \u00bb n'est pas un nombre"},
          std::pair{"", "Width: \u201cabc\u201d is not a number"}}) {
        SCOPED_TRACE(language);
        ASSERT_EQ(app.call("ui.set", {{"language", language}})["ok"], true);
        const std::size_t before = documents();
        ASSERT_TRUE(real.file_menu("New Document\u2026"));
        ASSERT_TRUE(eventually([&] { return dialog()["id"] == "newDocument"; }));
        ASSERT_TRUE(type_into_field(app, real, [this](const std::string& c) { return tool(c); }, "width", "abc"));
        ASSERT_TRUE(eventually([&] { return dialog()["fields"]["width"] == "abc"; })) << dialog();
        ASSERT_TRUE(real.click("  OK  "));
        ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["status"] == said; }))
            << app.ok("ui.inspect")["status"];
        EXPECT_EQ(dialog()["id"], "newDocument");
        EXPECT_EQ(dialog()["fields"]["width"], "abc");
        EXPECT_EQ(documents(), before);
        EXPECT_TRUE(window_shot(app, home_ / fmt::format("unreadable-width-{}.png", *language ? language : "en")));
        app.ok("ui.dialog.cancel");
        ASSERT_TRUE(eventually([&] { return dialog().is_null(); }));
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// ---- what a placed text file left out, in the interface language

// File › Place… (a real click) on a tagged text file with two tags the reader does not keep,
// picked with real clicks in the in-window dialog, in French (the default) and English: the
// status bar says what was placed and counts the warning, a click on it lists the warning in the
// interface language with its count as given; the text is placed; automation gets the English text.
TEST_F(Xvfb, APlacedTextFileSaysWhatItLeftOutInTheInterfaceLanguage) {
    std::ofstream(home_ / "notes.txt") << "<ASCII-WIN><Foo:1><Bar>Hello";
    for (const std::string language : {"fr", ""}) {
        SCOPED_TRACE(language);
        const bool fr = !language.empty();
        std::vector<std::string> env = window_env();
        env.push_back(failing_zenity(home_));
        Program app(home_, env);
        ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
        RealClicks real(app, [this](const std::string& c) { return tool(c); });
        app.ok("ui.set", {{"language", language}});
        app.command("file.new", {{"width", 300}, {"height", 200}, {"pages", 1}});
        ASSERT_TRUE(real.place_picked("notes.txt")) << app.ok("ui.inspect")["picker"];
        const std::string want = fr ? "Import\u00E9 : notes.txt, page 1 \u00B7 1 avertissement : cliquez pour les voir"
                                    : "Placed notes.txt on page 1 \u00B7 1 warning: click to see them";
        EXPECT_TRUE(eventually([&] { return shown_status(app) == want; })) << shown_status(app);
        EXPECT_EQ(app.ok("ui.inspect")["status"], want);
        const std::string warning =
            fr ? "2 balise(s) de mise en forme non conserv\u00E9e(s)" : "2 formatting tag(s) not kept";
        EXPECT_EQ(app.ok("ui.inspect")["statusDetails"], Value::array({warning}));
        // The text itself was placed.
        const Value d = app.ok("document.inspect");
        ASSERT_EQ(d["stories"].size(), 1u) << d.dump();
        EXPECT_EQ(d["stories"][0]["length"], 5) << d.dump();
        ASSERT_TRUE(real.click(std::string(brivane::ui::chrome::STATUS_KEY)));
        EXPECT_TRUE(app.drawn_widget(warning).is_object()) << app.call("test.widgets").dump();
        const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
        fs::create_directories(shots);
        EXPECT_TRUE(window_shot(app, shots / fmt::format("place-warning-{}.png", fr ? "fr" : "en")));
        ASSERT_TRUE(tool("xdotool key Escape").first);
        // Automation reads the English text. (The placed frame, still selected, keeps its text:
        // the second copy goes in a new frame and says so.)
        EXPECT_EQ(app.run("file.place", {{"path", (home_ / "notes.txt").string()}})["result"]["warnings"],
                  Value::array({"2 formatting tag(s) not kept",
                                "the selected frame holds text: it was kept, and the text placed in a new frame"}));
        EXPECT_EQ(app.call("app.quit")["ok"], true);
        EXPECT_EQ(app.wait(), 0);
    }
}

// Object › Arrange › Bring to Front chosen with real clicks says it was done, and File › New
// Document… with "1e308" typed into Pages, then "1e308" and a fraction into Columns, by real keys
// makes no document: each is refused by the field's name with its bound and the dialog stays open;
// the refusal goes once Columns takes "2". The status read back, in French, then in English.
TEST_F(Xvfb, MenuCommandsSayWhatTheyDidAndCountsPastTheirBoundAreRefused) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    ASSERT_EQ(app.call("ui.resize", {{"width", 1366}, {"height", 768}})["ok"], true);
    const auto dialog = [&] { return app.ok("ui.inspect")["dialog"]; };
    const auto status = [&] { return app.ok("ui.inspect")["status"].get<std::string>(); };
    const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
    fs::create_directories(shots);
    struct Round {
        const char* language;
        const char* brought;
        const char* pages;    // the refusal of 1e308 pages
        const char* many;     // and of 1e308 columns
        const char* fraction;  // and of a fraction of columns
        const char* columns;
    };
    const Round rounds[] = {
        {"fr", "Premier plan : fait", "Pages : \u00ab 1e308 \u00bb est trop grand : au plus 9999",
         "Colonnes : \u00ab 1e308 \u00bb est trop grand : au plus 216", "2,7",
         "Colonnes : \u00ab 2,7 \u00bb n'est pas un nombre entier"},
        {"", "Bring to Front: done", "Pages: \u201c1e308\u201d is too large: at most 9999",
         "Columns: \u201c1e308\u201d is too large: at most 216", "2.7", "Columns: \u201c2.7\u201d is not a whole number"},
    };
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.language);
        const std::string name = *r.language ? r.language : "en";
        ASSERT_EQ(app.call("ui.set", {{"language", r.language}})["ok"], true);
        app.command("file.new");
        const Value a = app.command("frame.create", {{"rect", {72, 72, 172, 172}}});
        app.command("frame.create", {{"rect", {122, 122, 222, 222}}});
        app.command("selection.set", {{"ids", {a["id"]}}});
        ASSERT_EQ(app.call("ui.set", {{"status", ""}})["ok"], true);
        ASSERT_TRUE(real.click("Object"));
        // The submenu and its item, not the Properties panel's button of the same name.
        ASSERT_TRUE(real.click_at("Arrange", 0, 0, 1, "menu"));
        ASSERT_TRUE(real.click_at("Bring to Front", 0, 0, 1, "menuItem")) << app.call("test.widgets").dump();
        ASSERT_TRUE(eventually([&] { return status() == r.brought; })) << status();
        EXPECT_EQ(app.ok("document.inspect")["spreads"][0]["items"].back()["id"], a["id"]);
        EXPECT_TRUE(window_shot(app, shots / fmt::format("bring-to-front-{}.png", name)));

        const std::size_t before = app.ok("ui.inspect")["documents"].size();
        ASSERT_TRUE(real.file_menu("New Document\u2026"));
        ASSERT_TRUE(eventually([&] { return dialog()["id"] == "newDocument"; }));
        // A count past its bound, or with a fraction, is refused by the field's name: the dialog
        // stays open and no document is made.
        const auto typed = [&](const char* key, const char* text) {
            return type_into_field(app, real, [this](const std::string& c) { return tool(c); }, key, text);
        };
        ASSERT_TRUE(typed("pages", "1e308"));
        ASSERT_TRUE(eventually([&] { return status() == r.pages; })) << status();
        EXPECT_EQ(dialog()["id"], "newDocument");
        EXPECT_EQ(dialog()["fields"]["pages"], "1e308");
        app.ok("ui.dialog.set", {{"field", "pages"}, {"value", "2"}});
        for (const auto& [text, said] : {std::pair{"1e308", r.many}, std::pair{r.fraction, r.columns}}) {
            ASSERT_TRUE(typed("columns", text));
            ASSERT_TRUE(eventually([&] { return status() == said; })) << status();
            EXPECT_EQ(dialog()["id"], "newDocument");
            EXPECT_EQ(dialog()["fields"]["columns"], text);
            EXPECT_EQ(app.ok("ui.inspect")["documents"].size(), before);
        }
        EXPECT_TRUE(window_shot(app, shots / fmt::format("columns-refused-{}.png", name)));
        // The refusal goes once the field takes a value: "2" typed over it, then Tab.
        ASSERT_TRUE(real.click("columns"));
        app.call("ui.screenshot");
        ASSERT_TRUE(tool("xdotool keydown ctrl key a keyup ctrl type --delay 40 2").first);
        app.call("ui.screenshot");
        ASSERT_TRUE(tool("xdotool key Tab").first);
        EXPECT_TRUE(eventually([&] { return dialog()["fields"]["columns"] == "2"; })) << dialog();
        EXPECT_TRUE(eventually([&] { return status() != r.columns; })) << status();
        EXPECT_EQ(dialog()["id"], "newDocument");
        app.ok("ui.dialog.cancel");
        ASSERT_TRUE(eventually([&] { return dialog().is_null(); }));
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// ---- a merge gives the source's warnings again in the interface language

// A source read with a warning (a row with a cell past the header), then Create Merged Document…
// clicked for real in the Data Merge panel, in French (the default) and English: the status bar
// counts the warning the document kept with its source, a click on it lists the warning in the
// interface language, and the new document's tab is titled in it; automation gets the English
// texts and the English title.
TEST_F(Xvfb, AMergeGivesTheSourceWarningsInTheInterfaceLanguage) {
    std::ofstream(home_ / "extra.csv") << "name,city\nAnn,Lyon,42\n";
    const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
    fs::create_directories(shots);
    for (const std::string language : {"fr", ""}) {
        SCOPED_TRACE(language);
        const bool fr = !language.empty();
        Program app(home_, window_env());
        ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
        RealClicks real(app, [this](const std::string& c) { return tool(c); });
        app.ok("ui.set", {{"language", language}});
        app.command("file.new", {{"width", 300}, {"height", 200}, {"pages", 1}});
        const std::string title = app.ok("ui.inspect")["documents"][0]["title"];
        app.command("data.source.select", {{"path", (home_ / "extra.csv").string()}});
        ASSERT_EQ(app.call("ui.set", {{"openPanel", "dataMerge"}})["ok"], true);
        ASSERT_TRUE(eventually([&] { return app.drawn_widget("Create Merged Document\u2026").is_object(); }))
            << app.call("test.widgets").dump();
        ASSERT_TRUE(real.click("Create Merged Document\u2026"));
        const std::string want = fr ? "Fusion de 1 enregistrement dans un nouveau document \u00B7 1 avertissement : "
                                      "cliquez pour les voir"
                                    : "Merged 1 record into a new document \u00B7 1 warning: click to see them";
        EXPECT_TRUE(eventually([&] { return shown_status(app) == want; })) << shown_status(app);
        EXPECT_EQ(app.ok("ui.inspect")["status"], want);
        const std::string warning = fr ? "La ligne 2 a des cellules au-del\u00E0 de l'en-t\u00EAte. Ces cellules ont "
                                         "\u00E9t\u00E9 ignor\u00E9es."
                                       : "Row 2 has cells past the header. Those cells were ignored.";
        EXPECT_EQ(app.ok("ui.inspect")["statusDetails"], Value::array({warning}));
        const Value documents = app.ok("ui.inspect")["documents"];
        ASSERT_EQ(documents.size(), 2u) << documents.dump();
        EXPECT_EQ(documents[1]["title"], title + (fr ? " (fusion)" : " merged"));
        ASSERT_TRUE(real.click(std::string(brivane::ui::chrome::STATUS_KEY)));
        EXPECT_TRUE(app.drawn_widget(warning).is_object()) << app.call("test.widgets").dump();
        EXPECT_TRUE(window_shot(app, shots / fmt::format("merge-warning-{}.png", fr ? "fr" : "en")));
        ASSERT_TRUE(tool("xdotool key Escape").first);
        // Automation: the English texts, and the English title where none is given.
        app.command("file.activate", {{"index", 0}});
        const Value merged = app.run("data.merge")["result"];
        EXPECT_EQ(merged["warnings"], Value::array({"Row 2 has cells past the header. Those cells were ignored."}));
        EXPECT_EQ(app.ok("ui.inspect")["documents"].back()["title"], title + " merged");
        EXPECT_EQ(app.call("app.quit")["ok"], true);
        EXPECT_EQ(app.wait(), 0);
    }
}

// ---- numbers in the interface language

// In the Character panel, 11.5 typed into the size field by real keys (with the decimal sign of
// the interface language) sets 11.5 pt; the fields then show the size and the automatic leading
// (120 %: 13.8) with a decimal comma in French and a point in English, and so does the zoom of the
// status bar; read back through the widget log and a screenshot.
TEST_F(Xvfb, TheCharacterPanelWritesDecimalsInTheInterfaceLanguage) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    ASSERT_EQ(app.call("ui.resize", {{"width", 1366}, {"height", 768}})["ok"], true);
    const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
    fs::create_directories(shots);
    struct Round {
        const char* language;
        const char* typed;
        const char* size;
        const char* leading;
        char sign;
    };
    const Round rounds[] = {
        {"fr", "11,5", "11,5 pt", "13,8", ','},
        {"", "11.5", "11.5 pt", "13.8", '.'},
    };
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.language);
        ASSERT_EQ(app.call("ui.set", {{"language", r.language}, {"openPanel", nullptr}})["ok"], true);
        app.command("file.new", {{"width", 400}, {"height", 300}, {"pages", 1}});
        const Value frame = app.command(
            "frame.create", {{"rect", {36, 36, 360, 260}}, {"content", "text"}, {"text", "Decimal signs"}});
        ASSERT_TRUE(frame["story"].is_number_unsigned()) << frame.dump();
        app.command("text.select", {{"story", frame["story"]}, {"anchor", 0}, {"focus", 13}});
        ASSERT_EQ(app.call("ui.set", {{"openPanel", "character"}})["ok"], true);
        ASSERT_TRUE(app.drawn_widget("pcs").is_object()) << app.call("test.widgets").dump();
        ASSERT_TRUE(type_into_field(app, real, [this](const std::string& c) { return tool(c); }, "pcs", r.typed));
        const auto size = [&] { return app.command("type.selectionAttrs")["chars"]["size"].get<double>(); };
        ASSERT_TRUE(eventually([&] { return std::abs(size() - 11.5) < 1e-9; })) << size();
        // Return has committed: what the field shows is the interface's again, not what was typed.
        const auto text_of = [&](const std::string& key) {
            const Value w = app.test_widget(key);
            return w.is_object() ? w["text"].get<std::string>() : std::string();
        };
        EXPECT_TRUE(eventually([&] { return text_of("pcs") == r.size; })) << text_of("pcs");
        EXPECT_TRUE(eventually([&] { return text_of("pcl").starts_with(r.leading); })) << text_of("pcl");
        // The zoom that fits the page is a fraction of a percent: "…,..% ▾" in French.
        const std::string zoom = text_of("zoom");
        const std::size_t percent = zoom.find('%');
        ASSERT_NE(percent, std::string::npos) << zoom;
        ASSERT_GE(percent, 3u) << zoom;
        EXPECT_EQ(zoom[percent - 3], r.sign) << zoom;
        EXPECT_TRUE(window_shot(
            app, shots / fmt::format("character-decimals-{}.png", *r.language ? r.language : "en")));
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// File › Place… with real clicks on a Word file whose table has more cells than a table may
// have: the refusal names the limit in the interface language, the number as it is; the status
// read back, in French, then in English, and automation keeps the English text.
TEST_F(Xvfb, APlacedWordFileOverTheTableLimitIsRefusedInTheInterfaceLanguage) {
    std::string table = "<w:tbl><w:tr>";
    for (int i = 0; i < 2000; ++i) table += "<w:tc/>";
    table += "</w:tr>";
    for (int i = 0; i < 2000; ++i) table += "<w:tr/>";
    table += "</w:tbl>";
    std::ofstream(home_ / "big.docx", std::ios::binary) << package_fixtures::docx(table);
    const std::string english = "can't read the file: tables larger than 4000000 cells";
    for (const std::string language : {"fr", ""}) {
        SCOPED_TRACE(language);
        const bool fr = !language.empty();
        std::vector<std::string> env = window_env();
        env.push_back(failing_zenity(home_));
        Program app(home_, env);
        ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
        RealClicks real(app, [this](const std::string& c) { return tool(c); });
        app.ok("ui.set", {{"language", language}});
        app.command("file.new", {{"width", 300}, {"height", 200}, {"pages", 1}});
        const Value before = app.ok("document.inspect");
        ASSERT_TRUE(real.place_picked("big.docx")) << app.ok("ui.inspect")["picker"];
        const std::string want = fr ? "Impossible de lire le fichier : tableaux de plus de 4000000 cellules"
                                    : "Can't read the file: tables larger than 4000000 cells";
        EXPECT_TRUE(eventually([&] { return shown_status(app) == want; })) << shown_status(app);
        EXPECT_EQ(app.ok("ui.inspect")["status"], want);
        const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
        fs::create_directories(shots);
        EXPECT_TRUE(window_shot(app, shots / fmt::format("place-table-limit-{}.png", fr ? "fr" : "en")));
        // Nothing was placed, and automation reads the English text.
        EXPECT_EQ(app.ok("document.inspect")["stories"], before["stories"]);
        const Value again = app.run("file.place", {{"path", (home_ / "big.docx").string()}});
        EXPECT_EQ(again["ok"], false) << again.dump();
        EXPECT_EQ(again["error"], "invalid parameters for `file.place`: " + english) << again.dump();
        EXPECT_EQ(app.call("app.quit")["ok"], true);
        EXPECT_EQ(app.wait(), 0);
    }
}

// A drag value (Page Transitions' speed) in French and English with real X input: it shows the
// interface language's decimal sign, and a double-click on it types a value by the numeric fields'
// rule ("2,5" is two and a half in French, not 25); the document read back through the server.
TEST_F(Xvfb, ADragValueShowsAndTakesTheInterfaceLanguagesDecimals) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    ASSERT_EQ(app.call("ui.resize", {{"width", 1366}, {"height", 768}})["ok"], true);
    const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
    fs::create_directories(shots);
    struct Round {
        const char* language;
        const char* shown;
        const char* typed;
        const char* after;
    };
    const Round rounds[] = {{"fr", "1,5 s", "2,5", "2,5 s"}, {"", "1.5 s", "2.5", "2.5 s"}};
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.language);
        ASSERT_EQ(app.call("ui.set", {{"language", r.language}, {"openPanel", nullptr}})["ok"], true);
        app.command("file.new", {{"width", 400}, {"height", 300}, {"pages", 1}});
        app.command("page.transition", {{"spread", 0}, {"kind", "dissolve"}, {"duration", 1.5}});
        ASSERT_EQ(app.call("ui.set", {{"openPanel", "transitions"}})["ok"], true);
        const auto text_of = [&](const std::string& key) {
            const Value w = app.test_widget(key);
            return w.is_object() && w["text"].is_string() ? w["text"].get<std::string>() : std::string();
        };
        ASSERT_TRUE(eventually([&] { return text_of("transition_speed") == r.shown; })) << text_of("transition_speed");
        ASSERT_TRUE(real.double_click("transition_speed"));
        ASSERT_TRUE(eventually([&] { return app.drawn_widget("transition_speed")["kind"] == "numField"; }))
            << app.drawn_widget("transition_speed").dump();
        app.call("ui.screenshot");
        ASSERT_TRUE(tool("xdotool keydown ctrl key a keyup ctrl").first);
        app.call("ui.screenshot");
        ASSERT_TRUE(tool(std::string("xdotool type --delay 40 -- '") + r.typed + "'").first);
        app.call("ui.screenshot");
        ASSERT_TRUE(tool("xdotool key Return").first);
        const auto duration = [&] {
            const Value listed = app.command("page.transitions");
            return listed.is_array() && !listed.empty() ? listed[0]["duration"].get<double>() : 0.0;
        };
        EXPECT_TRUE(eventually([&] { return std::abs(duration() - 2.5) < 1e-9; })) << duration();
        EXPECT_TRUE(eventually([&] { return text_of("transition_speed") == r.after; })) << text_of("transition_speed");
        EXPECT_TRUE(window_shot(app, shots / fmt::format("drag-decimals-{}.png", *r.language ? r.language : "en")));
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// A damaged package opened by File › Open… and a Word file with damaged XML placed by File ›
// Place… (real clicks in the in-window file dialog) say why in the status bar in the interface
// language: the archive's and the XML reader's words translated, the entry's name and the offset
// as they are; automation reads the English text.
TEST_F(Xvfb, ADamagedPackageOpenedOrPlacedSaysWhyInTheInterfaceLanguage) {
    std::string spoilt = package_fixtures::package(
        {{"mimetype", "application/vnd.brivane+zip"}, {"meta.json", "{}"}, {"document.json", "{}"}},
        brivane::pkg::ZipWriter::Method::Store);
    spoilt[spoilt.find("application/vnd")] = 'b';  // its checksum no longer holds
    std::ofstream(home_ / "spoilt.brivane", std::ios::binary) << spoilt;
    std::ofstream(home_ / "torn.docx", std::ios::binary)
        << package_fixtures::package({{"word/document.xml", "<w:document><w:body></w:x>"}});
    for (const std::string language : {"fr", ""}) {
        SCOPED_TRACE(language);
        const bool fr = !language.empty();
        std::vector<std::string> env = window_env();
        env.push_back(failing_zenity(home_));
        Program app(home_, env);
        ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
        RealClicks real(app, [this](const std::string& c) { return tool(c); });
        app.ok("ui.set", {{"language", language}});
        const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
        fs::create_directories(shots);

        const auto picker = [&] { return app.ok("ui.inspect")["picker"]; };
        ASSERT_TRUE(real.file_menu("Open\u2026"));
        ASSERT_TRUE(eventually([&] { return picker().is_object() && picker()["inWindow"] == true; })) << picker();
        ASSERT_TRUE(real.click("spoilt.brivane") && real.click("OK")) << picker();
        const std::string opened = fr ? "Ce n'est pas un document Brivane : \u00ab mimetype \u00bb : Erreur de CRC"
                                      : "Not a Brivane document: \u201cmimetype\u201d: CRC error";
        EXPECT_TRUE(eventually([&] { return shown_status(app) == opened; })) << shown_status(app);
        EXPECT_EQ(app.ok("ui.inspect")["status"], opened);
        EXPECT_EQ(app.ok("ui.inspect")["documents"].size(), 0u);
        EXPECT_TRUE(window_shot(app, shots / fmt::format("open-damaged-{}.png", fr ? "fr" : "en")));

        app.command("file.new", {{"width", 300}, {"height", 200}, {"pages", 1}});
        const Value before = app.ok("document.inspect");
        ASSERT_TRUE(real.place_picked("torn.docx")) << picker();
        const std::string placed = fr ? "Impossible de lire le fichier : erreur XML \u00E0 22 : balise non appari\u00E9e"
                                      : "Can't read the file: XML error at 22: mismatched tag";
        EXPECT_TRUE(eventually([&] { return shown_status(app) == placed; })) << shown_status(app);
        EXPECT_EQ(app.ok("ui.inspect")["status"], placed);
        EXPECT_TRUE(window_shot(app, shots / fmt::format("place-damaged-{}.png", fr ? "fr" : "en")));
        EXPECT_EQ(app.ok("document.inspect")["stories"], before["stories"]);
        const Value again = app.run("file.place", {{"path", (home_ / "torn.docx").string()}});
        EXPECT_EQ(again["error"], "invalid parameters for `file.place`: can't read the file: XML error at 22: mismatched tag")
            << again.dump();
        EXPECT_EQ(app.call("app.quit")["ok"], true);
        EXPECT_EQ(app.wait(), 0);
    }
}

// ---- numbers the program writes into a dialog's fields

// File › Document Setup… (real clicks) on a document in millimetres with a 12.7 mm bleed: in
// French the bleed shows "12,7 mm", in the field as drawn and in the dialog's state; a height
// typed as "297,5 mm" and OK clicked gives that page height, while the width shown rounded and
// left alone keeps its stored value. In English the same bleed shows "12.7 mm".
TEST_F(Xvfb, DocumentSetupShowsItsLengthsInTheInterfaceLanguage) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    ASSERT_EQ(app.call("ui.resize", {{"width", 1366}, {"height", 768}})["ok"], true);
    const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
    fs::create_directories(shots);
    app.command("file.new",
                {{"width", 400.123456}, {"height", 600}, {"pages", 1}, {"bleed", 36}, {"units", "millimeters"}});
    const auto setup = [&] { return app.command("layout.documentSetup"); };
    ASSERT_NEAR(setup()["bleed"][0].get<double>(), 36, 1e-9) << setup().dump();
    const double width = setup()["width"].get<double>();
    const auto dialog = [&] { return app.ok("ui.inspect")["dialog"]; };
    const auto shown = [&](const std::string& key) {
        const Value w = app.test_widget(key);
        return w.is_object() && w["text"].is_string() ? w["text"].get<std::string>() : std::string();
    };
    const auto open_setup = [&] {
        return real.file_menu("Document Setup\u2026") &&
               eventually([&] { return dialog().is_object() && dialog()["id"] == "documentSetup"; });
    };

    ASSERT_EQ(app.ok("ui.inspect")["ui"]["language"], "fr");
    ASSERT_TRUE(open_setup()) << app.call("test.widgets").dump();
    EXPECT_EQ(dialog()["fields"]["bleedTop"], "12,7 mm") << dialog();
    EXPECT_TRUE(eventually([&] { return shown("bleedTop") == "12,7 mm"; })) << shown("bleedTop");
    EXPECT_EQ(dialog()["fields"]["width"], "141,155 mm") << dialog();
    EXPECT_TRUE(window_shot(app, shots / "document-setup-fr.png"));
    ASSERT_TRUE(type_into_field(
        app, real, [this](const std::string& c) { return tool(c); }, "height", "297,5 mm"));
    ASSERT_TRUE(eventually([&] { return dialog().is_null() || dialog()["fields"]["height"] == "297,5 mm"; }))
        << dialog();
    if (dialog().is_object()) {
        ASSERT_TRUE(real.click("  OK  "));
    }
    ASSERT_TRUE(eventually([&] { return dialog().is_null(); })) << dialog();
    EXPECT_TRUE(eventually([&] { return std::abs(setup()["height"].get<double>() - 297.5 * 72 / 25.4) < 1e-9; }))
        << setup().dump();
    EXPECT_EQ(setup()["width"].get<double>(), width) << "left as shown, the width keeps its stored value";
    EXPECT_NEAR(setup()["bleed"][0].get<double>(), 36, 1e-9) << setup().dump();

    ASSERT_EQ(app.call("ui.set", {{"language", ""}})["ok"], true);
    app.call("ui.screenshot");
    ASSERT_TRUE(open_setup()) << app.call("test.widgets").dump();
    EXPECT_EQ(dialog()["fields"]["bleedTop"], "12.7 mm") << dialog();
    EXPECT_TRUE(eventually([&] { return shown("bleedTop") == "12.7 mm"; })) << shown("bleedTop");
    EXPECT_EQ(dialog()["fields"]["height"], "297.5 mm") << dialog();
    EXPECT_TRUE(window_shot(app, shots / "document-setup-en.png"));
    app.ok("ui.dialog.cancel");
    ASSERT_TRUE(eventually([&] { return dialog().is_null(); }));
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

}  // namespace

namespace {

// A zenity on PATH that writes its arguments to `args`, one a line, and answers Cancel.
std::string recording_zenity(const fs::path& home, const fs::path& args) {
    const fs::path bin = home / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "zenity") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << args.string()
                                  << "'; done\nexit 1\n";
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    return "PATH=" + bin.string() + ":/usr/bin:/bin";
}

// The status bar's text as the last frame showed it.
std::string status_shown(Program& app) {
    const Value w = app.test_widget(brivane::ui::chrome::STATUS_KEY);
    return w.is_object() && w["text"].is_string() ? w["text"].get<std::string>() : std::string();
}

// In French, with zenity on PATH: File › Place… gives zenity the in-window dialog's title and
// filters, translated. Refusals and what undo did reach the status bar told in the interface
// language, in French and in English; after a real Ctrl+Z of a swatch's deletion the status says
// what undo did, not that the swatch was deleted.
TEST_F(Xvfb, PickerStatusAndUndoSpeakTheInterfaceLanguage) {
    const fs::path args = home_ / "zenity-args.txt";
    std::vector<std::string> env = window_env();
    env.push_back(recording_zenity(home_, args));
    Program app(home_, env);
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    app.command("file.new", {{"width", 300}, {"height", 200}, {"pages", 1}});
    ASSERT_EQ(app.call("ui.set", {{"language", "fr"}})["ok"], true);
    ASSERT_EQ(app.call("ui.menu.invoke", {{"command", "app.placeDialog"}})["ok"], true);
    ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["status"] == "Importation annulée : aucun fichier choisi"; }))
        << app.ok("ui.inspect")["status"];
    const std::string said = slurp(args);
    EXPECT_NE(said.find("--title=Importer\n"), std::string::npos) << said;
    EXPECT_NE(said.find("--file-filter=Images et texte | *.png"), std::string::npos) << said;
    EXPECT_NE(said.find("--file-filter=Vid\u00e9o et son | *.mp4"), std::string::npos) << said;
    EXPECT_NE(said.find("--file-filter=Tous les fichiers | *\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("Graphics"), std::string::npos) << said;

    const struct {
        const char* command;
        Value params;
        const char* french;
        const char* english;
    } refusals[] = {
        // Table › Create Table… without a caret: the row is the reason told inside a sentence.
        {"app.insertTableDialog", Value::object(),
         "Placez le point d'insertion dans un bloc de texte pour cr\u00e9er un tableau",
         "Place the insertion point in a text frame to create a table"},
        // No parameter's name in what people read.
        {"quendrel.importImages", {{"paths", {"/nowhere/a.png"}}, {"thumbnailMm", 4.9}},
         "La taille des vignettes doit \u00eatre comprise entre 5 et 80 mm",
         "The thumbnail size must be between 5 and 80 mm"},
    };
    for (const std::string language : {"fr", ""}) {
        SCOPED_TRACE(language);
        ASSERT_EQ(app.call("ui.set", {{"language", language}})["ok"], true);
        for (const auto& r : refusals) {
            EXPECT_NE(app.run(r.command, r.params)["ok"], true) << r.command;
            const std::string want = language.empty() ? r.english : r.french;
            EXPECT_TRUE(eventually([&] { return status_shown(app) == want; })) << status_shown(app);
        }
    }

    ASSERT_EQ(app.call("ui.set", {{"language", "fr"}})["ok"], true);
    app.command("swatch.create", {{"color", "#00a0a0"}, {"name", "Zinnia"}});
    app.command("swatch.delete", {{"name", "Zinnia"}});
    const std::string deleted = status_shown(app);
    ASSERT_TRUE(tool("xdotool keydown ctrl key z keyup ctrl").first);
    ASSERT_TRUE(eventually([&] { return status_shown(app) == "Annul\u00e9 : Supprimer la nuance"; }))
        << status_shown(app) << " (before: " << deleted << ")";
    EXPECT_EQ(app.command("swatch.uses", {{"name", "Zinnia"}})["uses"], 0);  // the swatch is back, unused
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// The window's image as the X server holds it, read without asking the program for a frame.
std::optional<brivane::images::RgbaImage> screen_of(
    const std::function<std::pair<bool, std::string>(const std::string&)>& tool, const fs::path& png) {
    const auto [found, id] = tool("xdotool search --name '^Quendrel$'");
    if (!found) return std::nullopt;
    // Taken into a file of this process's own and read back from it, then put in place: suites of
    // two clones run at once share the shots' folder.
    const fs::path own = png.string() + "." + std::to_string(::getpid());
    if (!tool("import -window " + id.substr(0, id.find('\n')) + " 'png:" + own.string() + "'").first)
        return std::nullopt;
    auto image = brivane::images::decode_rgba(bytes_of(own));
    std::error_code ignored;
    fs::rename(own, png, ignored);
    return image;
}

// Whether the box (x0, y0, x1, y1, in pixels) shows anything but one plain colour: drawn text.
bool marks_in(const brivane::images::RgbaImage& image, std::array<double, 4> box) {
    const auto at = [&](std::uint32_t x, std::uint32_t y) {
        const std::size_t i = (std::size_t(y) * image.width + x) * 4;
        return std::array<int, 3>{image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]};
    };
    const auto clamp = [](double v, std::uint32_t hi) { return std::uint32_t(std::clamp(v, 0.0, double(hi))); };
    const std::uint32_t x0 = clamp(box[0], image.width), x1 = clamp(box[2], image.width);
    const std::uint32_t y0 = clamp(box[1], image.height), y1 = clamp(box[3], image.height);
    if (x0 >= x1 || y0 >= y1) return false;
    const std::array<int, 3> plain = at(x0, y0);
    std::size_t other = 0;
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x) {
            const auto c = at(x, y);
            other += std::abs(c[0] - plain[0]) + std::abs(c[1] - plain[1]) + std::abs(c[2] - plain[2]) > 60;
        }
    return other >= 10;
}

// At 1366 × 768 in French. A real tick of Drop Shadow in the Effects flyout: its Distance row,
// which the widget log holds, is on the screen with no further input (the screen read from the X
// server, never through a frame the program is asked for). The Links flyout: a missing graphic's
// status and its page and resolution are shown whole, from the table.
TEST_F(Xvfb, GrownFlyoutIsDrawnAndLinksReadWhole) {
    Program app(home_, screen_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    const auto run_tool = [this](const std::string& c) { return tool(c); };
    const std::array<double, 2> size{1366, 768};
    ASSERT_EQ(app.call("ui.resize", {{"width", size[0]}, {"height", size[1]}})["ok"], true);
    ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["window"] == Value::array({size[0], size[1]}); }));
    app.command("file.new", {{"width", 400}, {"height", 300}, {"pages", 1}});
    const Value frame = app.command("frame.create", {{"rect", {20, 20, 200, 120}}});
    app.command("selection.set", {{"ids", {frame["id"]}}});
    ASSERT_EQ(app.call("ui.set", {{"language", "fr"}, {"openPanel", "effects"}})["ok"], true);
    const Value tick = app.drawn_widget("Drop Shadow");
    ASSERT_TRUE(tick.is_object()) << app.call("test.widgets").dump();
    const auto [found, geometry] = tool("xdotool getwindowgeometry --shell $(xdotool search --name '^Quendrel$')");
    const std::size_t w_at = geometry.find("WIDTH=");
    const double ppp = found && w_at != std::string::npos ? std::stod(geometry.substr(w_at + 6)) / size[0] : 1;
    const Value r = tick["rect"];
    // The row below the tick box, where Distance comes.
    const std::array<double, 4> below{r[0].get<double>() * ppp, (r[1].get<double>() + r[3].get<double>() + 3) * ppp,
                                      (r[0].get<double>() + 150) * ppp,
                                      (r[1].get<double>() + r[3].get<double>() + 22) * ppp};
    const auto unticked = screen_of(run_tool, home_ / "effects-before.png");
    ASSERT_TRUE(unticked);
    EXPECT_FALSE(marks_in(*unticked, below)) << "the row below the tick box is not empty before the tick";
    ASSERT_TRUE(real.click("Drop Shadow"));
    // From here on, nothing is asked of the program until the screen shows the row.
    const bool drawn = eventually(
        [&] {
            const auto screen = screen_of(run_tool, home_ / "effects.png");
            return screen && marks_in(*screen, below);
        },
        std::chrono::milliseconds(100));
    EXPECT_TRUE(drawn) << "the Distance row is not on the screen; see " << (home_ / "effects.png");
    const Value distance = app.test_widget("Distance");
    ASSERT_TRUE(distance.is_object());
    const double dy = distance["rect"][1].get<double>() * ppp;
    EXPECT_TRUE(dy >= below[1] - 4 && dy <= below[3]) << distance.dump();

    // The Links flyout with a graphic that went missing.
    ASSERT_TRUE(tool("convert -size 60x40 xc:red '" + (home_ / "photo.png").string() + "'").first);
    app.command("file.place", {{"path", (home_ / "photo.png").string()}, {"x", 220}, {"y", 20}});
    fs::rename(home_ / "photo.png", home_ / "gone.png");
    ASSERT_EQ(app.call("ui.set", {{"openPanel", "links"}})["ok"], true);
    const auto row = [&](const std::function<bool(const Value&)>& is) {
        for (const Value& w : app.ok("test.widgets"))
            if (w["kind"] == "label" && is(w)) return w;
        return Value();
    };
    Value status, uses;
    ASSERT_TRUE(eventually([&] {
        status = row([](const Value& w) { return w["key"] == "\xE2\x9A\xA0 Missing"; });
        uses = row([](const Value& w) { return w["text"].get<std::string>().starts_with("1 \xC2\xB7 "); });
        return status.is_object() && uses.is_object();
    })) << app.call("test.widgets").dump();
    EXPECT_EQ(status["text"], "\xE2\x9A\xA0 Manquant") << status.dump();
    EXPECT_NE(status["cut"], true) << status.dump();
    EXPECT_TRUE(uses["text"].get<std::string>().ends_with(" ppp")) << uses.dump();
    EXPECT_NE(uses["cut"], true) << uses.dump();
    EXPECT_EQ(misfit(status, size), "");
    EXPECT_EQ(misfit(uses, size), "");
    // Folded under the name, the page line is inside the name's band.
    Value name;
    for (const Value& w : app.ok("test.widgets"))
        if (w["kind"] == "menuItem" && w["key"].get<std::string>().ends_with(".png")) name = w;
    ASSERT_TRUE(name.is_object()) << app.call("test.widgets").dump();
    const auto edge = [](const Value& w, int i) { return w["rect"][i].get<double>(); };
    if (edge(uses, 1) >= edge(name, 1) + edge(name, 3) / 2) {
        EXPECT_LE(edge(uses, 1) + edge(uses, 3), edge(name, 1) + edge(name, 3) + 0.5) << uses.dump() << name.dump();
        EXPECT_GE(edge(uses, 0), edge(name, 0)) << uses.dump() << name.dump();
    }
    EXPECT_TRUE(window_shot(app, home_ / "links-flyout.png"));
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

}  // namespace

// ---- number fields take what was typed, in the unit they show

namespace {

// In French and in English, with real clicks and keys: in an inch document a click in X and Tab
// four times through X, W, Y and H with nothing typed leave the frame's bounds and the history as
// they were; Properties › Size "24" then Tab and Tab through Leading gives one undo step and
// leaves the leading automatic (the field Tab reached shows the new automatic value). In New
// Document, Tab goes from Width to Height, and "20" typed into Top, which shows millimetres, is a
// 20 mm margin. An untouched Paragraph Style Options OK leaves a saved document clean, with no
// undo step.
TEST_F(Xvfb, NumberFieldsTakeWhatWasTypedInTheUnitTheyShow) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    ASSERT_EQ(app.call("ui.resize", {{"width", 1366}, {"height", 768}})["ok"], true);
    const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
    fs::create_directories(shots);
    // A key as a hand presses it, then a frame drawn after it.
    const auto key = [&](const std::string& name) {
        const bool sent = tool("xdotool key " + name).first;
        app.call("ui.screenshot");
        return sent;
    };
    const auto type = [&](const std::string& text) {
        const bool sent = tool("xdotool type --delay 40 -- '" + text + "'").first;
        app.call("ui.screenshot");
        return sent;
    };
    // Ctrl held around the key, as `type_into_field` does.
    const auto select_all = [&] {
        const bool sent = tool("xdotool keydown ctrl key a keyup ctrl").first;
        app.call("ui.screenshot");
        return sent;
    };
    const auto history = [&] { return app.command("document.history")["undo"].size(); };
    const auto dialog = [&] { return app.ok("ui.inspect")["dialog"]; };
    const auto shown = [&](const std::string& k) {
        const Value w = app.test_widget(k);
        return w.is_object() && w["text"].is_string() ? w["text"].get<std::string>() : std::string();
    };
    constexpr double MM = 72 / 25.4;
    for (const std::string language : {"fr", ""}) {
        SCOPED_TRACE(language);
        const bool fr = !language.empty();
        ASSERT_EQ(app.call("ui.set", {{"language", language}})["ok"], true);

        app.command("file.new", {{"width", 612}, {"height", 792}, {"pages", 1}, {"units", "inches"}});
        const Value frame = app.command("frame.create", {{"rect", {72.12345, 72.4321, 216.98765, 216.5555}},
                                                         {"content", "text"}, {"text", "hello world"}, {"caret", false}});
        ASSERT_TRUE(frame["id"].is_number_unsigned()) << frame.dump();
        app.command("selection.set", {{"ids", {frame["id"]}}});
        const auto bounds = [&] {
            // Held: a loop over a part of the reply alone would outlive the reply.
            const Value document = app.ok("document.inspect");
            for (const Value& spread : document["spreads"])
                for (const Value& item : spread["items"])
                    if (item["id"] == frame["id"]) return item["bounds"];
            return Value();
        };
        const Value placed = bounds();
        const std::size_t steps = history();
        ASSERT_TRUE(app.drawn_widget("x").is_object()) << app.call("test.widgets").dump();
        ASSERT_TRUE(real.click("x"));
        app.call("ui.screenshot");
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(key("Tab"));
        ASSERT_TRUE(key("Escape"));
        EXPECT_EQ(bounds(), placed) << bounds().dump();
        EXPECT_EQ(history(), steps);

        // Size, then Leading, by Tab.
        app.command("text.select", {{"story", frame["story"]}, {"anchor", 0}, {"focus", 5}});
        ASSERT_TRUE(app.drawn_widget("csize").is_object()) << app.call("test.widgets").dump();
        ASSERT_TRUE(real.click("csize"));
        app.call("ui.screenshot");
        ASSERT_TRUE(select_all());
        ASSERT_TRUE(type("24"));
        ASSERT_TRUE(key("Tab"));
        ASSERT_TRUE(eventually([&] { return app.command("type.selectionAttrs")["chars"]["size"] == 24.0; }))
            << app.command("type.selectionAttrs").dump();
        const std::string automatic = fr ? "(28,8 pt)" : "(28.8 pt)";
        EXPECT_TRUE(eventually([&] { return shown("cleadauto") == automatic; })) << shown("cleadauto");
        EXPECT_TRUE(window_shot(app, shots / fmt::format("leading-reached-{}.png", fr ? "fr" : "en")));
        ASSERT_TRUE(key("Tab"));
        ASSERT_TRUE(key("Escape"));
        EXPECT_EQ(history(), steps + 1);
        EXPECT_TRUE(app.test_widget("cleadauto").is_object()) << "the leading stays automatic";
        EXPECT_FALSE(app.test_widget("clead").is_object());

        // New Document: Tab from Width to Height; a bare number is in the millimetres shown.
        ASSERT_EQ(app.ok("ui.dialog.open", {{"id", "newDocument"}})["id"], "newDocument");
        ASSERT_TRUE(eventually([&] { return shown("marginTop") == "15 mm"; })) << shown("marginTop");
        ASSERT_TRUE(real.click("width"));
        app.call("ui.screenshot");
        ASSERT_TRUE(key("Tab"));
        ASSERT_TRUE(type("100"));
        EXPECT_TRUE(eventually([&] { return dialog()["fields"]["height"] == "100"; })) << dialog();
        EXPECT_EQ(dialog()["fields"]["width"], "210 mm") << dialog();
        ASSERT_TRUE(real.click("marginTop"));
        app.call("ui.screenshot");
        ASSERT_TRUE(select_all());
        ASSERT_TRUE(type("20"));
        ASSERT_TRUE(eventually([&] { return dialog()["fields"]["marginTop"] == "20"; })) << dialog();
        ASSERT_TRUE(key("Return"));
        ASSERT_TRUE(eventually([&] { return dialog().is_null(); })) << dialog();
        const Value page = app.ok("document.inspect")["spreads"][0]["pages"][0];
        EXPECT_NEAR(page["margins"]["top"].get<double>(), 20 * MM, 1e-6) << page.dump();
        EXPECT_NEAR(page["bounds"][3].get<double>() - page["bounds"][1].get<double>(), 100 * MM, 1e-6)
            << page.dump();

        // Paragraph Style Options confirmed as it opened, on a saved document.
        app.command("file.saveAs", {{"path", (home_ / fmt::format("fields-{}.brivane", fr ? "fr" : "en")).string()}});
        const auto dirty = [&] { return app.ok("ui.inspect")["documents"].back()["dirty"]; };
        ASSERT_TRUE(eventually([&] { return dirty() == false; })) << app.ok("ui.inspect")["documents"];
        const std::size_t saved = history();
        const Value style = {{"id", "paragraphStyleOptions"}, {"fields", {{"name", "[Basic Paragraph]"}}}};
        ASSERT_EQ(app.call("ui.dialog.open", style)["ok"], true);
        ASSERT_TRUE(real.click("  OK  "));
        ASSERT_TRUE(eventually([&] { return dialog().is_null(); })) << dialog();
        EXPECT_EQ(dirty(), false);
        EXPECT_EQ(history(), saved);
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// In French and in English, with real keys: Tab from the first field of a command form reaches
// every field it shows in the order they are laid out, and the ring closes on the first; Shift+Tab
// goes back one. Edit › Step and Repeat (length fields and count fields), Layout › Margins and
// Columns (a text field, then number fields), and Object › Corner Options, whose one field keeps
// the keyboard. Escape then leaves the document as it was.
TEST_F(Xvfb, TabGoesThroughACommandFormInLayoutOrder) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    ASSERT_EQ(app.call("ui.resize", {{"width", 1366}, {"height", 768}})["ok"], true);
    const auto key = [&](const std::string& name) {
        const bool sent = tool("xdotool key " + name).first;
        app.call("ui.screenshot");
        return sent;
    };
    struct Form {
        const char* command;
        std::vector<std::string> order;  // its fields, top to bottom
    };
    const Form forms[] = {
        {"edit.stepAndRepeat", {"count", "dx", "dy", "rows", "columns"}},
        {"layout.marginsAndColumns", {"pages", "margins", "columns", "gutter"}},
        {"object.cornerOptions", {"size"}},
    };
    // The form field whose text field has the keyboard: its parameter, or "" for none.
    const auto focused = [&](const std::vector<std::string>& order) -> std::string {
        const Value widgets = app.ok("test.widgets");
        for (const Value& edit : widgets) {
            if (!edit["kind"].get<std::string>().starts_with("textEdit") || edit["focused"] != true) continue;
            const double x = edit["rect"][0].get<double>() + edit["rect"][2].get<double>() / 2;
            const double y = edit["rect"][1].get<double>() + edit["rect"][3].get<double>() / 2;
            for (const Value& w : widgets) {
                const std::string k = w["key"];
                const double x0 = w["rect"][0].get<double>(), y0 = w["rect"][1].get<double>();
                const bool inside =
                    x >= x0 && x <= x0 + w["rect"][2].get<double>() && y >= y0 && y <= y0 + w["rect"][3].get<double>();
                if (inside && std::ranges::find(order, k) != order.end()) return k;
            }
        }
        return {};
    };
    for (const std::string language : {"fr", ""}) {
        SCOPED_TRACE(language);
        ASSERT_EQ(app.call("ui.set", {{"language", language}})["ok"], true);
        app.command("file.new", {{"pages", 1}});
        const Value frame = app.command("frame.create", {{"rect", {72, 72, 144, 144}}, {"shape", "rectangle"}});
        ASSERT_TRUE(frame["id"].is_number_unsigned()) << frame.dump();
        app.command("selection.set", {{"ids", {frame["id"]}}});
        const Value before = app.ok("document.inspect");
        for (const Form& form : forms) {
            SCOPED_TRACE(form.command);
            const std::vector<std::string>& order = form.order;
            ASSERT_EQ(app.call("ui.menu.invoke", {{"command", form.command}})["ok"], true);
            ASSERT_TRUE(app.drawn_widget(order.back()).is_object()) << app.call("test.widgets").dump();
            // Laid out top to bottom in the order the form lists them.
            double above = -1;
            for (const std::string& k : order) {
                const Value w = app.test_widget(k);
                ASSERT_TRUE(w.is_object()) << k;
                EXPECT_GT(w["rect"][1].get<double>(), above) << k;
                above = w["rect"][1].get<double>();
            }
            ASSERT_TRUE(real.click(order.front()));
            app.call("ui.screenshot");
            ASSERT_TRUE(eventually([&] { return focused(order) == order.front(); })) << focused(order);
            // Twice round a lone field: the keyboard never leaves it.
            const std::size_t tabs = order.size() == 1 ? 2 : order.size();
            for (std::size_t i = 1; i <= tabs; ++i) {
                ASSERT_TRUE(key("Tab"));
                const std::string& want = order[i % order.size()];
                EXPECT_TRUE(eventually([&] { return focused(order) == want; }))
                    << "after " << i << " Tabs: " << focused(order);
            }
            ASSERT_TRUE(key("shift+Tab"));
            EXPECT_TRUE(eventually([&] { return focused(order) == order.back(); })) << focused(order);
            ASSERT_TRUE(key("Escape"));
            ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["dialog"].is_null(); }));
            EXPECT_EQ(app.ok("document.inspect"), before) << "nothing was made";
        }
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// In French and in English, with real clicks and keys in Edit › Step and Repeat: a count with a
// fraction, and rows without columns, are refused naming the field, the form kept with the
// reason and nothing made; whole rows and columns make their grid.
TEST_F(Xvfb, StepAndRepeatFormTakesWholeCountsOnly) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    ASSERT_EQ(app.call("ui.resize", {{"width", 1366}, {"height", 768}})["ok"], true);
    const auto dialog = [&] { return app.ok("ui.inspect")["dialog"]; };
    const auto items = [&] { return app.command("document.inspect")["spreads"][0]["items"].size(); };
    const auto type_in = [&](const std::string& field, const std::string& text) {
        if (!real.click(field)) return false;
        app.call("ui.screenshot");
        return tool("xdotool keydown ctrl key a keyup ctrl").first &&
               tool("xdotool type --delay 30 '" + text + "'").first;
    };
    for (const std::string language : {"fr", ""}) {
        SCOPED_TRACE(language);
        const bool fr = language == "fr";
        ASSERT_EQ(app.call("ui.set", {{"language", language}})["ok"], true);
        app.command("file.new", {{"pages", 1}});
        const Value frame = app.command("frame.create", {{"rect", {72, 72, 144, 144}}});
        app.command("selection.set", {{"ids", {frame["id"]}}});
        ASSERT_EQ(app.call("ui.menu.invoke", {{"command", "edit.stepAndRepeat"}})["ok"], true);
        ASSERT_TRUE(eventually([&] { return app.drawn_widget("count").is_object(); })) << dialog();

        ASSERT_TRUE(type_in("count", fr ? "2,5" : "2.5"));
        ASSERT_TRUE(real.click("  OK  "));
        ASSERT_TRUE(eventually([&] { return dialog().is_object() && dialog()["fields"].contains("status"); }))
            << dialog() << " items " << items() << " status " << app.ok("ui.inspect")["status"];
        const Value refused = dialog();
        ASSERT_TRUE(refused["fields"]["status"].is_string()) << refused;
        const std::string why = refused["fields"]["status"];
        EXPECT_NE(why.find(fr ? "nombre entier" : "whole number"), std::string::npos) << why;
        EXPECT_EQ(why.find('`'), std::string::npos) << "the field's label, not the key: " << why;
        EXPECT_EQ(items(), 1u) << "nothing was made";

        ASSERT_TRUE(type_in("count", "1"));
        ASSERT_TRUE(type_in("rows", "2"));
        ASSERT_TRUE(real.click("  OK  "));
        ASSERT_TRUE(eventually([&] {
            const Value d = dialog();
            const std::string status = d.is_object() ? d["fields"].value("status", std::string()) : std::string();
            return !status.empty() && status != why;
        })) << dialog();
        const std::string needs = dialog()["fields"]["status"];
        EXPECT_NE(needs.find(fr ? "Colonnes" : "Columns"), std::string::npos) << needs;
        EXPECT_EQ(items(), 1u) << "nothing was made";

        // Two rows of two: three copies (Return, as the reason's line goes and OK moves up).
        ASSERT_TRUE(type_in("columns", "2"));
        ASSERT_TRUE(tool("xdotool key Return").first);
        ASSERT_TRUE(eventually([&] { return dialog().is_null(); })) << dialog() << app.ok("ui.inspect")["status"];
        EXPECT_EQ(items(), 4u);
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

}  // namespace

// ---- a value the object holds already

namespace {

// In French and in English, with real clicks and keys in each opacity field (the control bar's,
// the Properties panel's, the Effects flyout's): "1e308" at 100 % is brought to the 100 % the
// frame has, and "30" at 30 % is the opacity it has: no command, no undo step. In French: a field
// emptied shows what it showed and sends nothing; "zz" is refused with its reason in the status
// bar, and the refusal goes when the same field takes "50", which is one undo step.
TEST_F(Xvfb, AValueTheObjectHoldsAddsNoUndoStep) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    // Keys as a hand presses them, each followed by a frame drawn after it.
    const auto keys = [&](const std::string& line) {
        const bool sent = tool("xdotool " + line).first;
        app.call("ui.screenshot");
        return sent;
    };
    const auto history = [&] { return app.command("document.history")["undo"].size(); };
    app.command("file.new", {{"width", 400}, {"height", 300}, {"pages", 1}});
    const Value frame = app.command("frame.create", {{"rect", {20, 20, 200, 120}}});
    ASSERT_TRUE(frame["id"].is_number_unsigned()) << frame.dump();
    app.command("selection.set", {{"ids", {frame["id"]}}});
    const auto field_text = [&](const std::string& key) {
        for (const Value& w : app.ok("test.widgets"))
            if (w["kind"] == "numField" && w["key"] == key) return w["text"].get<std::string>();
        return std::string();
    };
    // `text` typed over what the field shows (nothing: the field emptied), then Return.
    const auto enter = [&](const std::string& key, const std::string& text) {
        return real.click_at(key, 0, 0, 1, "numField") && keys("keydown ctrl key a keyup ctrl") &&
               (text.empty() ? keys("key BackSpace") : keys("type --delay 40 -- '" + text + "'")) &&
               keys("key Return");
    };
    for (const std::string language : {"fr", ""}) {
        SCOPED_TRACE(language);
        ASSERT_EQ(app.call("ui.set", {{"language", language}, {"controlBar", true}})["ok"], true);
        for (const std::string key : {"cop", "opacity", "eop"}) {
            SCOPED_TRACE(key);
            if (key == "eop") {
                ASSERT_EQ(app.call("ui.set", {{"openPanel", "effects"}})["ok"], true);
            }
            app.command("object.opacity", {{"opacity", 1}});
            ASSERT_TRUE(eventually([&] { return field_text(key).starts_with("100"); }))
                << field_text(key) << app.call("test.widgets").dump();
            const std::size_t steps = history();
            ASSERT_TRUE(enter(key, "1e308"));
            EXPECT_TRUE(eventually([&] { return field_text(key).starts_with("100"); })) << field_text(key);
            EXPECT_EQ(history(), steps);

            app.command("object.opacity", {{"opacity", 0.3}});
            ASSERT_TRUE(eventually([&] { return field_text(key).starts_with("30"); })) << field_text(key);
            const std::string shown = field_text(key);
            const std::size_t held = history();
            ASSERT_TRUE(enter(key, "30"));
            EXPECT_EQ(history(), held);
            // The rest once, in French.
            if (language.empty()) continue;
            ASSERT_TRUE(enter(key, ""));
            EXPECT_TRUE(eventually([&] { return field_text(key) == shown; })) << field_text(key);
            EXPECT_EQ(history(), held);

            ASSERT_TRUE(enter(key, "zz"));
            EXPECT_TRUE(eventually([&] { return status_shown(app).find("zz") != std::string::npos; }))
                << status_shown(app);
            EXPECT_EQ(history(), held);
            ASSERT_TRUE(enter(key, "50"));
            EXPECT_TRUE(eventually([&] { return history() == held + 1; })) << history();
            // The frame's opacity as the Properties panel shows it.
            EXPECT_TRUE(eventually([&] { return field_text("opacity").starts_with("50"); })) << field_text("opacity");
            EXPECT_TRUE(eventually([&] { return status_shown(app).find("zz") == std::string::npos; }))
                << status_shown(app);
        }
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

}  // namespace

// ---- what a click changes is drawn without further input

namespace {

// The share of the box (x0, y0, x1, y1, in pixels) of a `width` × `height` RGBA image whose
// pixels `counts` takes, each given by its byte offset.
template <class Counts>
double share_of(std::uint32_t width, std::uint32_t height, std::array<double, 4> box, Counts&& counts) {
    const auto clamp = [](double v, std::uint32_t hi) { return std::uint32_t(std::clamp(v, 0.0, double(hi))); };
    const std::uint32_t x0 = clamp(box[0], width), x1 = clamp(box[2], width);
    const std::uint32_t y0 = clamp(box[1], height), y1 = clamp(box[3], height);
    if (x0 >= x1 || y0 >= y1) return 0;
    std::size_t taken = 0;
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x) taken += counts((std::size_t(y) * width + x) * 4);
    return double(taken) / (double(x1 - x0) * double(y1 - y0));
}

// The share of the box of `image` whose pixels are red.
double red_share(const brivane::images::RgbaImage& image, std::array<double, 4> box) {
    return share_of(image.width, image.height, box, [&](std::size_t i) {
        return image.pixels[i] > 180 && image.pixels[i + 1] < 90 && image.pixels[i + 2] < 90;
    });
}

// The share of the box whose pixels differ between two images of one size.
double changed_share(const brivane::images::RgbaImage& a, const brivane::images::RgbaImage& b,
                     std::array<double, 4> box) {
    if (a.width != b.width || a.height != b.height) return 1;
    return share_of(a.width, a.height, box, [&](std::size_t i) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d += std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c]));
        return d > 60;
    });
}

// Real clicks, and then nothing asked of the program until the screen (read from the X server)
// shows what they changed: a Preferences section chosen replaces the body beside the section
// list; a double-click on A-Parent in the Pages panel shows the parent, without the red frame of
// page 1, and one on page 1 after an edit of the parent shows page 1 again.
TEST_F(Xvfb, AChosenSectionAndTheParentAreDrawnWithoutFurtherInput) {
    Program app(home_, screen_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    const auto run_tool = [this](const std::string& c) { return tool(c); };
    app.command("file.new", {{"width", 400}, {"height", 300}, {"pages", 1}});
    const Value frame = app.command("frame.create", {{"rect", {40, 40, 240, 160}}});
    app.command("selection.set", {{"ids", {frame["id"]}}});
    app.command("swatch.create", {{"color", "#ff0000"}, {"name", "Zinnia"}});
    app.command("object.fill", {{"swatch", "Zinnia"}});
    app.command("selection.set", {{"ids", Value::array()}});
    const auto [found, geometry] = tool("xdotool getwindowgeometry --shell $(xdotool search --name '^Quendrel$')");
    const std::size_t w_at = geometry.find("WIDTH=");
    const double window_width = app.ok("ui.inspect")["window"][0].get<double>();
    const double ppp = found && w_at != std::string::npos ? std::stod(geometry.substr(w_at + 6)) / window_width : 1;
    const auto pixels = [&](const Value& rect) {
        return std::array<double, 4>{rect[0].get<double>() * ppp, rect[1].get<double>() * ppp,
                                     (rect[0].get<double>() + rect[2].get<double>()) * ppp,
                                     (rect[1].get<double>() + rect[3].get<double>()) * ppp};
    };
    const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
    fs::create_directories(shots);
    // Polls the screen (at most 4 seconds) until `shows` holds for it.
    const auto screen_shows = [&](const std::string& name,
                                  const std::function<bool(const brivane::images::RgbaImage&)>& shows) {
        for (int tries = 0; tries < 40; ++tries) {
            const auto screen = screen_of(run_tool, shots / name);
            if (screen && shows(*screen)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };

    // Preferences: from General to Dictionary.
    ASSERT_EQ(app.call("ui.menu.invoke", {{"command", "app.preferences"}})["ok"], true);
    ASSERT_TRUE(stable_centre(app, "Dictionary"));
    const Value item = app.test_widget("Dictionary");
    const Value ok = app.test_widget("  OK  ");
    ASSERT_TRUE(item.is_object() && ok.is_object()) << app.call("test.widgets").dump();
    const std::array<double, 4> list = pixels(item["rect"]), button = pixels(ok["rect"]);
    // The body: right of the section list, above the buttons.
    const std::array<double, 4> body{list[2] + 12 * ppp, list[1] - 120 * ppp, button[2], button[1] - 12 * ppp};
    const auto general = screen_of(run_tool, home_ / "preferences-general.png");
    ASSERT_TRUE(general);
    ASSERT_TRUE(real.click("Dictionary"));
    EXPECT_TRUE(screen_shows("preferences-dictionary.png", [&](const brivane::images::RgbaImage& screen) {
        return changed_share(*general, screen, body) > 0.01;
    })) << "the General section stays on the screen; see " << (shots / "preferences-dictionary.png");
    app.ok("ui.dialog.cancel");
    ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["dialog"].is_null(); }));

    // A-Parent: page 1's red frame goes from the screen.
    const Value view = quendrel_test::whole_point_view(app);
    const double left = view["canvasRect"][0].get<double>() - view["view"]["origin"]["x"].get<double>();
    const double top = view["canvasRect"][1].get<double>() - view["view"]["origin"]["y"].get<double>();
    const std::array<double, 4> red{(left + 80) * ppp, (top + 70) * ppp, (left + 200) * ppp, (top + 130) * ppp};
    app.ok("ui.set", {{"openPanel", "pages"}});
    ASSERT_TRUE(stable_centre(app, "A-Parent"));
    ASSERT_TRUE(screen_shows("page-1.png", [&](const auto& screen) { return red_share(screen, red) > 0.8; }))
        << "page 1's frame is not on the screen; see " << (shots / "page-1.png");
    ASSERT_TRUE(real.double_click("A-Parent"));
    EXPECT_TRUE(screen_shows("a-parent.png", [&](const auto& screen) { return red_share(screen, red) < 0.1; }))
        << "page 1 stays on the screen; see " << (shots / "a-parent.png");
    EXPECT_EQ(app.test_widget("page")["text"], "A-Parent");
    // The parent edited, then page 1 again: page 1 is drawn whole, not the parent's image with
    // the edit patched into it.
    app.command("frame.create", {{"spread", {{"kind", "parent"}, {"index", 0}}}, {"rect", {300, 200, 380, 280}}});
    ASSERT_TRUE(real.double_click("page 1"));
    ASSERT_TRUE(eventually([&] { return app.test_widget("page")["text"] == "1"; }));
    // Where the red frame is now: going to the page may have moved the view.
    const Value back = app.ok("ui.inspect");
    const double z = back["view"]["zoom"].get<double>();
    const auto at = [&](int axis, double p) {
        return (back["canvasRect"][axis].get<double>() +
                (p - back["view"]["origin"][axis == 0 ? "x" : "y"].get<double>()) * z) *
               ppp;
    };
    const std::array<double, 4> red_again{at(0, 80), at(1, 70), at(0, 200), at(1, 130)};
    EXPECT_TRUE(screen_shows("page-1-again.png",
                             [&](const auto& screen) { return red_share(screen, red_again) > 0.8; }))
        << "the parent stays on the screen; see " << (shots / "page-1-again.png");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

}  // namespace

// Two menu items that once did nothing a person could see, chosen by real clicks in the French
// window at 1366 × 768: File › Export › Export Selection as Snippet with a frame selected asks
// where to write (the pick answered by the test), writes the snippet and says so; Window › Output ›
// Preflight Document opens the Preflight panel with its list and counts what it found.
TEST_F(Xvfb, SnippetExportAndPreflightDocumentByRealClicks) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    ASSERT_EQ(app.call("ui.resize", {{"width", 1366}, {"height", 768}})["ok"], true);
    app.command("file.new", {{"pages", 1}, {"facingPages", false}});
    app.command("frame.create", {{"rect", {36, 36, 136, 136}}});  // and selects it
    const fs::path snippet = home_ / "Cadre.idms";
    ASSERT_EQ(app.call("test.pick", {{"path", snippet.string()}})["ok"], true);
    ASSERT_TRUE(real.click("File"));
    ASSERT_TRUE(real.click("Export"));
    ASSERT_TRUE(real.click("Export Selection as Snippet"));
    ASSERT_TRUE(eventually([&] { return fs::exists(snippet) && fs::file_size(snippet) > 0; }))
        << app.ok("ui.inspect").dump();
    EXPECT_TRUE(eventually([&] { return shown_status(app) == "Export\u00E9 : Cadre.idms"; })) << shown_status(app);

    // An overset text frame for the list to show.
    app.command("frame.create",
                {{"rect", {36, 300, 60, 314}}, {"content", "text"}, {"text", std::string(400, 'x')}});
    ASSERT_TRUE(real.click("Window"));
    ASSERT_TRUE(real.click("Output"));
    ASSERT_TRUE(real.click("Preflight Document"));
    EXPECT_TRUE(eventually([&] { return app.ok("ui.inspect")["ui"]["openPanel"] == "preflight"; }))
        << app.ok("ui.inspect")["ui"].dump();
    EXPECT_TRUE(eventually([&] {
        for (const Value& w : app.ok("test.widgets"))
            if (w["kind"] == "menuItem" && w["key"].get<std::string>().find("Texte en exc\u00E8s") != std::string::npos)
                return true;
        return false;
    })) << app.call("test.widgets").dump();
    EXPECT_TRUE(eventually([&] { return shown_status(app) == "Contr\u00F4le en amont : 1 probl\u00E8me"; }))
        << shown_status(app);
    const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
    fs::create_directories(shots);
    EXPECT_TRUE(window_shot(app, shots / "preflight-document-fr.png"));
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// Find/Change in the French window at 1366 × 768, by real keys and clicks: Ctrl+F opens it, the
// words are typed, Find Next selects the first match, Change/Find changes it and selects the
// next. Find Next with the Find field emptied is refused by the field's name and the field keeps
// the keyboard: the next letters typed go into it.
TEST_F(Xvfb, FindChangeChangesTheFoundMatchAndAnEmptySearchKeepsTheKeyboard) {
    Program app(home_, window_env());
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    RealClicks real(app, [this](const std::string& c) { return tool(c); });
    ASSERT_EQ(app.call("ui.resize", {{"width", 1366}, {"height", 768}})["ok"], true);
    ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["window"] == Value::array({1366, 768}); }));
    ASSERT_EQ(app.call("ui.set", {{"language", "fr"}})["ok"], true);
    app.command("file.new", {{"pages", 1}, {"facingPages", false}});
    const Value frame = app.command("frame.create", {{"rect", {36, 36, 360, 260}},
                                                     {"content", "text"},
                                                     {"text", "The colour of colour and colour."},
                                                     {"caret", false}});
    const std::uint64_t story = frame["story"];
    app.command("text.select", {{"story", story}, {"anchor", 0}, {"focus", 0}});
    const auto text = [&] { return app.command("story.get", {{"story", story}})["text"].get<std::string>(); };
    const auto dialog = [&] { return app.ok("ui.inspect")["dialog"]; };
    const auto field = [&](const char* key) {
        const Value d = dialog();
        return d.is_object() && d["fields"].contains(key) ? d["fields"][key] : Value();
    };
    const auto selected = [&] {
        const Value t = app.ok("document.inspect")["selection"]["text"];
        return t.is_object() ? Value::array({t["anchor"], t["focus"]}) : Value();
    };
    ASSERT_TRUE(app.drawn_widget(brivane::ui::TEST_FIELD).is_object());
    ASSERT_TRUE(tool("xdotool keydown ctrl key f keyup ctrl").first);
    ASSERT_TRUE(eventually([&] { return dialog().is_object() && dialog()["id"] == "findChange"; })) << dialog();
    ASSERT_TRUE(real.click("find"));
    ASSERT_TRUE(tool("xdotool type --delay 40 -- 'colour'").first);
    ASSERT_TRUE(eventually([&] { return field("find") == "colour"; })) << dialog();
    ASSERT_TRUE(real.click("change"));
    ASSERT_TRUE(tool("xdotool type --delay 40 -- 'color'").first);
    ASSERT_TRUE(eventually([&] { return field("change") == "color"; })) << dialog();

    ASSERT_TRUE(real.click("Find Next"));
    ASSERT_TRUE(eventually([&] { return field("status") == "Trouv\u00e9 page 1"; })) << dialog();
    EXPECT_EQ(selected(), Value::array({4, 10}));
    ASSERT_TRUE(real.click("Change/Find"));
    EXPECT_TRUE(eventually([&] { return text() == "The color of colour and colour."; })) << text();
    EXPECT_TRUE(eventually([&] { return field("status") == "Correspondance remplac\u00e9e ; suivante trouv\u00e9e page 1"; }))
        << dialog();
    EXPECT_EQ(selected(), Value::array({13, 19}));  // the next "colour"

    // Emptied, the Find field is refused by its label and keeps the keyboard.
    ASSERT_TRUE(real.click("find"));
    ASSERT_TRUE(tool("xdotool keydown ctrl key a keyup ctrl key BackSpace").first);
    ASSERT_TRUE(eventually([&] { return field("find") == ""; })) << dialog();
    ASSERT_TRUE(real.click("Find Next"));
    EXPECT_TRUE(eventually([&] { return field("status") == "Rechercher est obligatoire"; })) << dialog();
    EXPECT_EQ(shown_status(app), "Rechercher est obligatoire");
    ASSERT_TRUE(tool("xdotool type --delay 40 -- 'of'").first);
    EXPECT_TRUE(eventually([&] { return field("find") == "of"; })) << dialog();
    EXPECT_EQ(text(), "The color of colour and colour.");
    const fs::path shots = fs::temp_directory_path() / "quendrel-window-shots";
    fs::create_directories(shots);
    EXPECT_TRUE(window_shot(app, shots / "find-change-fr.png"));
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}
