/*
 * Reduces a caught exception to a message and an optional source location, and passes both to one
 * replaceable process-wide hook. A mutex guards each access to the hook's slot, but the hook
 * itself runs outside it. Installation chains a logging hook in front of the current one and
 * routes uncaught failures through the same reporting path.
 */
#include "engine/guard.h"

#include <cstdio>
#include <mutex>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace brivane::engine::guard {

namespace {

std::mutex& slot_mutex() {
    static std::mutex m;
    return m;
}

std::string location_text(const std::optional<std::source_location>& where) {
    return where ? fmt::format(" at {}:{}", where->file_name(), where->line()) : std::string();
}

void default_hook(const PanicInfo& info) {
    const std::string line = fmt::format("panic{}: {}\n", location_text(info.location), info.message);
    std::fputs(line.c_str(), stderr);
}

PanicHook& slot() {
    static PanicHook hook = default_hook;
    return hook;
}

std::terminate_handler previous_terminate = nullptr;

void on_terminate() {
    // Null when terminate was called with no exception being handled; then nothing is reported.
    if (auto failure = std::current_exception())
        report_panic({panic_message(failure), panic_location(failure)});
    if (previous_terminate) previous_terminate();
    // A terminate handler must not return, so this ends the process if the previous handler is
    // null or comes back.
    std::abort();
}

}  // namespace

void fail(const std::string& message, std::source_location where) { throw InternalFault(message, where); }

std::string panic_message(const std::exception_ptr& failure) {
    // Rethrowing a null exception_ptr is undefined behaviour.
    if (!failure) return "unknown panic";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown panic";
    }
}

std::optional<std::source_location> panic_location(const std::exception_ptr& failure) {
    if (!failure) return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const InternalFault& f) {
        return f.where();
    } catch (...) {
        return std::nullopt;
    }
}

PanicHook take_panic_hook() {
    std::lock_guard lock(slot_mutex());
    PanicHook hook = std::move(slot());
    // A moved-from std::function has an unspecified state, so the slot is refilled before the lock
    // is released.
    slot() = default_hook;
    return hook ? hook : PanicHook(default_hook);
}

void set_panic_hook(PanicHook hook) {
    std::lock_guard lock(slot_mutex());
    slot() = hook ? std::move(hook) : PanicHook(default_hook);
}

void report_panic(const PanicInfo& info) {
    PanicHook hook;
    {
        std::lock_guard lock(slot_mutex());
        // Copied so that the hook runs unlocked: the mutex is not recursive, and a hook that
        // changes the slot or reports again would otherwise deadlock.
        hook = slot();
    }
    hook(info);
}

std::shared_ptr<spdlog::logger> logger() {
    static const std::shared_ptr<spdlog::logger> lg = [] {
        if (auto existing = spdlog::get("brivane_engine::guard")) return existing;
        auto made = std::make_shared<spdlog::logger>("brivane_engine::guard");
        try {
            spdlog::register_logger(made);
        } catch (const spdlog::spdlog_ex&) {  // registered meanwhile by another thread
            return spdlog::get("brivane_engine::guard");
        }
        return made;
    }();
    return lg;
}

void install_panic_hook() {
    static std::once_flag once;
    std::call_once(once, [] {
        PanicHook previous = take_panic_hook();
        set_panic_hook([previous = std::move(previous)](const PanicInfo& info) {
            auto lg = logger();
            if (lg->should_log(spdlog::level::err))
                lg->error("panic{}: {}", location_text(info.location), info.message);
            previous(info);
        });
        previous_terminate = std::set_terminate(on_terminate);
    });
}

}  // namespace brivane::engine::guard
