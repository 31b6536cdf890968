#pragma once
// The named logger of a module ("brivane_fonts", "brivane_compose::hyphen"): the one registered
// under that name (a test may register its own), else a new one writing to standard error.

#include <memory>
#include <string>

namespace spdlog {
class logger;
}

namespace brivane::json {

std::shared_ptr<spdlog::logger> module_logger(const std::string& name);

}  // namespace brivane::json
