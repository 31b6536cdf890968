#pragma once
// Child processes for the engine's system commands (printing) and the host's helpers (dialogs,
// the clipboard): a program found on PATH run with an argument list, never through a shell,
// its standard output and standard error captured.

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace brivane::engine::spawn {

struct Options {
    // NAME=VALUE entries set in the child's environment over the inherited one.
    std::vector<std::string> env;
    // A child still running after this long is killed and the run reports `timed_out`; none
    // waits without limit (a dialog waits for its user).
    std::optional<std::chrono::milliseconds> timeout;
    // Each captured stream keeps at most this many bytes; the rest is read and dropped, so the
    // child never blocks on a full pipe.
    std::size_t max_capture = std::size_t{1} << 20;
};

struct Outcome {
    std::string out;  // standard output, as written
    std::string err;  // standard error, as written
    int status = -1;  // the exit status; -1 when the child was ended by a signal or killed
    bool timed_out = false;

    bool succeeded() const { return status == 0 && !timed_out; }
};

// Runs `argv` (argv[0] looked up on PATH unless it holds a "/") with standard input from
// /dev/null and every signal unblocked in the child, draining both pipes as the child writes.
// The error is the system's error number when the child cannot be started.
std::expected<Outcome, int> run(const std::vector<std::string>& argv, const Options& options = {});

// Starts `argv` with every standard stream on /dev/null and no other descriptor, and returns at
// once; the child is reaped in the background (a browser opening a link, an image editor). The
// error is the system's error number.
std::expected<void, int> start_detached(const std::vector<std::string>& argv);

}  // namespace brivane::engine::spawn
