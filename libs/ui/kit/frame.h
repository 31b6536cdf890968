#pragma once
// The frame loop: each frame gathers the window's input, lets the app append its synthetic
// batch, hands the events to the toolkit, runs the app's logic, then its interface between
// ImGui's NewFrame and Render, and presents. Between frames it sleeps until something happens:
// input, a wake-up, the app's next deadline or a repaint a frame asked for.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/input.h"
#include "ui/kit/input.h"
#include "ui/kit/platform.h"

namespace brivane::ui::kit {

// What one frame hands to the app's logic, and what the logic asks of the loop.
struct Frame {
    double time = 0;                      // seconds since the loop started
    std::vector<input::Event> events;     // the window's input, then the app's synthetic batch
    std::vector<Capture> captures;        // screenshots delivered with this frame
    std::vector<std::string> dropped;     // paths of files dropped on the window
    std::array<double, 2> window = WINDOW_SIZE;  // the content area in points
    float zoom = 1;  // the interface zoom; the logic may change it, from this frame on
    // Input an earlier frame held back reaches the toolkit now, or some waits for the next frame.
    bool input_held = false;
    // Out: another frame at once; another frame after this many milliseconds; captures to take;
    // a new content size in points.
    bool repaint = false;
    std::optional<double> repaint_after_ms;
    std::vector<std::uint64_t> capture_requests;
    std::optional<std::array<double, 2>> resize;
};

// The app's hooks, called on the interface thread.
class App {
public:
    virtual ~App() = default;
    // First in a frame, before its input is taken; `input_held`: the toolkit still holds input
    // of the last frame back for this one.
    virtual void before_input(bool input_held) { (void)input_held; }
    // Appends the app's own events to the frame's input, before the toolkit sees it.
    virtual void raw_input_hook(std::vector<input::Event>& events) = 0;
    virtual void logic(Frame& frame) = 0;
    // Lays out the interface, between the toolkit's NewFrame and Render.
    virtual void ui() = 0;
    // True once the loop should end.
    virtual bool done() const = 0;
    // The latest frame time, in seconds, at which the app needs its next frame; none when only
    // input or a wake-up need one.
    virtual std::optional<double> wake_at() const { return std::nullopt; }
};

// Asks the loop for another frame within `ms` milliseconds (a blinking caret); the earliest ask
// of a frame's interface counts, and each frame starts without one.
void request_repaint_after(double ms);
// What the interface shows that no window's size tells (the spread in view), as a number that
// changes with it; the frame after one where it changed is drawn at once, like one where a
// window's content grew. Adds to this frame's value.
void note_shown(std::uint64_t value);
// Whether the layout of this frame is still settling: a window laid out unseen to be measured,
// or what is shown (the windows' sizes, the tables' columns, what was noted) changed since the
// last frame, so the next frame lays it out again. Asked once a frame, at the end of the
// interface after every window has ended; what a test judges of the layout is judged on a frame
// that has settled.
bool layout_settling();

class FrameLoop {
public:
    // Both must outlive the loop; the ImGui context must exist.
    FrameLoop(Platform& platform, App& app);

    // One frame at `time` seconds of frame time. An exception from the app's logic or interface
    // ends that step: it is logged, the toolkit's open windows and stacks are closed, and the
    // frame is drawn with what was laid out before it.
    void frame(double time);
    // Frames until the app or the window asks to stop.
    void run();

    // The last frame, as the app saw it.
    const Frame& last() const { return last_; }
    // Whether the next frame should come at once: input still waiting for the toolkit, captures
    // to deliver, or a frame's request.
    bool wants_frame() const { return repaint_; }
    // How many frames' steps ended in an exception.
    std::uint64_t failures() const { return failures_; }

    // The interface zoom (the toolkit's zoom factor).
    float zoom = 1;

private:
    Platform& platform_;
    App& app_;
    ImGuiFeed feed_;
    std::vector<Capture> captures_;  // taken at the last present, delivered with the next frame
    Frame last_;
    std::optional<double> last_time_;
    bool repaint_ = true;
    int unseen_frames_ = 0;  // frames in a row that laid a window out without showing it
    // The windows' content sizes and what the interface noted it shows, as one number, and how
    // many frames in a row it changed.
    std::uint64_t shown_ = 0;
    int changed_frames_ = 0;
    std::uint64_t failures_ = 0;
};

}  // namespace brivane::ui::kit
