#pragma once
// The crash guard's pieces. Handlers report expected failures as `EngineError` values; anything
// thrown out of a handler is unexpected (an index out of range, a broken assumption) and is
// caught at the command boundary by `Session::execute`, which puts the document back and answers
// `EngineError::Internal`. `fail` raises such a failure on purpose, carrying where it arose.
//
// The panic hook is one process-wide slot: `install_panic_hook` (once per process) puts the
// engine's hook in front of the one installed before it. The engine's hook logs
// "panic at FILE:LINE: MESSAGE" at error level under the logger "brivane_engine::guard" and
// then calls the previous hook. The guard calls the hook for the failures it catches; a
// `std::terminate` handler calls it for those nobody catches. The logger has no sink until one
// is installed (the application adds its own; tests add one to read the lines).

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace spdlog {
class logger;
}

namespace brivane::engine::guard {

// How deep commands may run inside one another (a script whose step runs a script, a command
// that runs others): `Session::execute` refuses a command past this depth, so that a script that
// runs itself ends with an error instead of exhausting the stack.
inline constexpr std::size_t MAX_NESTING = 32;

// Reports of the same failure closer together than this are logged once.
inline constexpr std::chrono::milliseconds REPEAT_WINDOW{1000};

// An unexpected failure raised by `fail`.
class InternalFault : public std::runtime_error {
public:
    InternalFault(const std::string& message, std::source_location where)
        : std::runtime_error(message), where_(where) {}
    const std::source_location& where() const { return where_; }

private:
    std::source_location where_;
};

// Raises an unexpected failure here: for assumptions that must hold, never for bad input.
[[noreturn]] void fail(const std::string& message, std::source_location where = std::source_location::current());

// The text of a caught failure: what() of an exception, otherwise "unknown panic".
std::string panic_message(const std::exception_ptr& failure);
// Where a caught failure arose, when it says (a `fail` does).
std::optional<std::source_location> panic_location(const std::exception_ptr& failure);

// What a hook is told.
struct PanicInfo {
    std::string message;
    std::optional<std::source_location> location;
};
using PanicHook = std::function<void(const PanicInfo&)>;

// The process-wide slot. `take_panic_hook` gives the hook installed so far (the default one,
// which writes "panic{ at FILE:LINE}: MESSAGE" to standard error, when none was) and leaves the
// default in the slot; `set_panic_hook` installs one.
PanicHook take_panic_hook();
void set_panic_hook(PanicHook hook);
// Calls the hook in the slot.
void report_panic(const PanicInfo& info);

// Installs the engine's hook, and a terminate handler reporting uncaught failures, once per
// process; later calls do nothing.
void install_panic_hook();

// The logger "brivane_engine::guard" (no sink unless one is installed).
std::shared_ptr<spdlog::logger> logger();

}  // namespace brivane::engine::guard
