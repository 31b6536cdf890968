#pragma once
// The program without a window: our own loop runs the app object's logic whenever something
// wakes it (a control request, a quit signal, the recovery deadline) and draws nothing.

#include <atomic>

#include "control_server.h"
#include "startup.h"
#include "ui/app.h"

namespace quendrel {

// Makes the app's logic step answer the requests of the control server.
void serve_requests(brivane::ui::BrivaneApp& app, ControlRequests& requests);

// Runs frames until the app asks to quit or `stop` is set: one frame whenever `waker` is woken,
// when the recovery timer is due, and while input or screenshots ask for more frames.
void run_loop(brivane::ui::BrivaneApp& app, Waker& waker, const std::atomic<bool>& stop);

// Creation, the loop, and the exit step; the process's exit status.
int run_headless(LaunchArgs launch);

}  // namespace quendrel
