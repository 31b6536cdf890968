#pragma once
// The program's shell around the app object: the creation step, the frame hooks and the exit
// step, shared by the window and the headless mode. Headless (BRIVANE_HEADLESS set), the same
// frames run with a toolkit context and a font atlas in memory, but no window and no GL: the
// loop runs whenever something wakes it (a control request, a quit signal, the recovery
// deadline) and draws nothing.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control_server.h"
#include "native_menu.h"
#include "startup.h"
#include "ui/app.h"
#include "ui/kit/frame.h"

namespace quendrel {

// Makes the app's logic step answer the requests of the control server.
void serve_requests(brivane::ui::BrivaneApp& app, ControlRequests& requests);

// The frame hooks over the app object; the loop ends when the app asks to quit or `stop` is set.
// With `ask` (a window, where someone can answer), a quit request of the system asks about
// unsaved documents as the Quit item does, once their recovery copies are written; a second
// request ends the program at once.
class Hooks : public brivane::ui::kit::App {
public:
    Hooks(brivane::ui::BrivaneApp& app, const std::atomic<bool>& stop, bool ask = false);
    void before_input(bool held) override { app_.before_input(held); }
    // The app's input, noting whether any of it is typing.
    void raw_input_hook(std::vector<brivane::ui::input::Event>& events) override;
    // The native menu bar's upkeep (installed on the first frame and again after a change of
    // language), then the app's logic; after typing, the heap's free pages are handed back.
    void logic(brivane::ui::kit::Frame& frame) override;
    void ui() override { app_.ui(); }
    bool done() const override { return app_.quit_requested || (stop_ && !ask_); }
    // The recovery timer fires once its interval has passed, not at the instant it ends.
    std::optional<double> wake_at() const override;

private:
    brivane::ui::BrivaneApp& app_;
    const std::atomic<bool>& stop_;
    const bool no_native_menu_;  // BRIVANE_NO_NATIVE_MENU set at start
    const bool ask_;
    unsigned quit_requests_seen_ = 0;
    std::optional<NativeMenu> menu_;
    std::optional<std::string> menu_language_;  // the language of the last install
    bool typed_ = false;                         // this frame's input holds typing
    HeapTrimmer heap_;
};

// Blocks the quit signals in the calling thread and the threads it starts later: a thread started
// before `watch_quit_signals` calls this first, or a quit request would end the process unsaved.
void block_quit_signals();
// SIGTERM, SIGINT and SIGHUP become quit requests: the flag returned is set and `waker` woken.
const std::atomic<bool>& watch_quit_signals(std::shared_ptr<Waker> waker);
// How many quit signals have come since `watch_quit_signals`.
unsigned quit_signal_count();

// The creation step: the engine session with its recovered documents, the app object with the
// host's services, the settings, the control server (its receiving end in `requests`) and the
// documents named on the command line.
std::unique_ptr<brivane::ui::BrivaneApp> create_app(const LaunchArgs& launch, std::shared_ptr<Waker> waker,
                                                    ControlRequests& requests, brivane::ui::Services services);

// The exit step: the replies already given go out, the settings are written, and the process
// ends with status 0.
[[noreturn]] void exit_app(brivane::ui::BrivaneApp& app, ControlRequests& requests);

// Runs headless frames until the app asks to quit or `stop` is set: one frame whenever `waker`
// is woken, when the recovery timer is due, and while input or screenshots ask for more frames.
void run_loop(brivane::ui::BrivaneApp& app, Waker& waker, const std::atomic<bool>& stop);

// Creation, the headless loop, and the exit step.
int run_headless(LaunchArgs launch);

}  // namespace quendrel
