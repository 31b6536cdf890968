#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quendrel {

inline constexpr std::string_view VERSION = "0.4.1";

// What the command line asks of one start of the program.
struct LaunchArgs {
    bool version = false;             // "--version" seen: print the version line and stop
    bool licenses = false;            // "--licenses" seen: print the third-party notices and stop
    bool help = false;                // "--help" or "-h" seen: print the usage and stop
    std::optional<std::string> unknown;  // an option the program does not know: refused, stop
    std::optional<uint16_t> control;  // port of the local control server, if any
    // "--control" without a port, or with a value that is none (what it was given): refused, stop
    std::optional<std::string> bad_control;
    std::vector<std::string> paths;   // every other argument: a document to open
};

// The one line that refuses a "--control" given no port (`given` empty) or a value that is none.
std::string bad_control_line(const std::string& given);

// What "--help" prints: the command line, its options and the documents it opens.
std::string usage();

// A control port as the environment or the command line gives it: an optional "+" and decimal
// digits (leading zeros allowed), 0 to 65535.
std::optional<uint16_t> parse_port(std::string_view text);

// Reads the arguments after the program's name, left to right. `env_port` is the value of
// BRIVANE_CONTROL_PORT when set. Scanning stops at "--version", "--licenses", "--help" (or
// "-h") and at an argument beginning with "-" that is no option (kept in `unknown`); after "--"
// every argument is a document, so that a file whose name begins with "-" opens. "-" alone is a
// document's name. A "--control" without a port, or with a value that is no port, stops the scan
// too (kept in `bad_control`).
LaunchArgs parse_launch_args(const std::vector<std::string>& args, const char* env_port);

// The settings folder, `${XDG_CONFIG_HOME:-$HOME/.config}/Quendrel`; none without either.
std::optional<std::filesystem::path> settings_dir();
// "ui.json" in the settings folder.
std::optional<std::filesystem::path> prefs_path();
// "Logs/startup.log" in the settings folder.
std::optional<std::filesystem::path> log_path();

// Sets the allocator up for composition, once, before any thread starts: large blocks come from
// the heap rather than from mappings of their own, and freed memory is kept rather than handed
// back to the system. A placing fills and frees hundreds of megabytes of paragraph and line
// buffers; handed back, each block is unmapped (a flush of every processor's address cache) and
// faulted in again, page by page, by the next composition.
void keep_heap();

// The heap's free pages handed back to the system while a person types. Under `keep_heap` no
// heap gives anything back, and each letter composes its paragraph again and then the text after
// it, wherever the new letter moved the lines: the pool threads shape and break those paragraphs,
// and the working arrays they free stay resident in their heaps, tens of megabytes over a few
// thousand letters of Japanese, where every letter is a break and a long paragraph's breaking
// fills megabytes. Typing calls for no bulk composition to keep memory for: after each frame that
// took typing, a thread of its own hands every heap's free pages back (`give_back`; by default the
// allocator's own policy is put back at the first request, so that the pool threads' heaps give
// their free tops back as blocks are freed, then `malloc_trim`), so that the frame never waits for
// it; requests made while it is at it, or in the pause after it (`HAND_BACK_PAUSE`: a letter
// typed faults in again the pages a hand-back gave), are served by one more hand-back. Placing, opening and
// exporting before anything is typed keep the start-up policy; once a person has typed, a later
// placing faults its memory in as it would without `keep_heap`.
class HeapTrimmer {
public:
    explicit HeapTrimmer(std::function<void()> give_back = {});
    HeapTrimmer(const HeapTrimmer&) = delete;
    HeapTrimmer& operator=(const HeapTrimmer&) = delete;
    // A request still waiting is dropped.
    ~HeapTrimmer();

    // Asks for a hand-back; returns at once.
    void request();

    // The least time between two hand-backs.
    static constexpr std::chrono::milliseconds HAND_BACK_PAUSE{250};

private:
    void run(std::stop_token stop);

    std::function<void()> give_back_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    bool requested_ = false;
    std::jthread thread_;  // last: it starts once the rest is made
};

// Appends one entry to the start-up log; never fails and never reports.
void record(std::string_view message);

// Records every fatal failure (uncaught exceptions, the engine's caught command failures, fatal
// signals) in the start-up log with a stack trace, then passes it on to the handler that was in
// place before. The log path is fixed here, so the signal handler need not compute it. The
// signal handler runs on a stack of its own, so that a stack overflow is recorded too.
void install_startup_panic_hook();

// What the fatal-signal handler runs once its log entry is written, when the signal arose on
// the thread that called this (the interface thread, which owns the documents): writing the
// unsaved documents for recovery. It is not async-signal-safe, so it runs under an alarm: a
// lock the failed code held ends the process instead of hanging it.
void set_fatal_signal_rescue(void (*rescue)());

// Writes the start-up error report "Quendrel-startup-error.txt" into the temporary folder
// ($TMPDIR or /tmp): never through a link, mode 0600, and only over a regular file of ours.
// The report's text, or the system's reason for not writing it.
std::expected<std::string, std::string> write_startup_report(std::string_view error);

// Replaces a settings file atomically (temporary file, flush, rename): a crash while writing
// leaves the old file whole.
bool write_settings_file(const std::filesystem::path& path, std::string_view text);

// A settings file that was refused on reading is kept as "NAME.bad" before exit writes it anew.
void keep_refused(const std::filesystem::path& path);

}  // namespace quendrel
