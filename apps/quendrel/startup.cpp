#include "startup.h"

namespace quendrel {

std::optional<uint16_t> parse_port(std::string_view text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value > 65535) return std::nullopt;
    return static_cast<uint16_t>(value);
}

LaunchArgs parse_launch_args(const std::vector<std::string>& args, const char* env_port) {
    LaunchArgs out;
    if (env_port) out.control = parse_port(env_port);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--control") {
            // The next argument is consumed whatever it is; a bad or missing value means no server.
            out.control = i + 1 < args.size() ? parse_port(args[i + 1]) : std::nullopt;
            ++i;
        } else if (arg == "--version") {
            out.version = true;
            return out;
        } else {
            out.paths.push_back(arg);
        }
    }
    return out;
}

}  // namespace quendrel
