#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendrel {

inline constexpr std::string_view VERSION = "0.4.1";

// What the command line asks of one start of the program.
struct LaunchArgs {
    bool version = false;             // "--version" seen: print the version line and stop
    std::optional<uint16_t> control;  // port of the local control server, if any
    std::vector<std::string> paths;   // every other argument: a document to open
};

// A control port as the environment or the command line gives it: decimal digits only, 0 to 65535.
std::optional<uint16_t> parse_port(std::string_view text);

// Reads the arguments after the program's name, left to right. `env_port` is the value of
// BRIVANE_CONTROL_PORT when set. Scanning stops at "--version".
LaunchArgs parse_launch_args(const std::vector<std::string>& args, const char* env_port);

}  // namespace quendrel
