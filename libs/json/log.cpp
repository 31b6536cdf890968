/*
 * Finds or creates a logger by name; when two threads create the same one at once, the loser
 * returns the winner's logger.
 */
#include "json/log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace brivane::json {

std::shared_ptr<spdlog::logger> module_logger(const std::string& name) {
    if (auto lg = spdlog::get(name)) return lg;
    try {
        return spdlog::stderr_color_mt(name);
    } catch (const spdlog::spdlog_ex&) {  // registered meanwhile by another thread
        return spdlog::get(name);
    }
}

}  // namespace brivane::json
