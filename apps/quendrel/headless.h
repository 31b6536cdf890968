#pragma once
// The program without a window: our own loop runs the app object's logic whenever something
// wakes it (a control request, a quit signal, the recovery deadline) and draws nothing.

#include "startup.h"

namespace quendrel {

// Creation, the loop, and the exit step; the process's exit status.
int run_headless(LaunchArgs launch);

}  // namespace quendrel
