// The program's entry: reads the command line and, for now, answers "--version".
#include <cstdio>
#include <cstdlib>

#include "startup.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const quendrel::LaunchArgs launch = quendrel::parse_launch_args(args, std::getenv("BRIVANE_CONTROL_PORT"));
    if (launch.version) {
        std::printf("Quendrel %.*s\n", static_cast<int>(quendrel::VERSION.size()), quendrel::VERSION.data());
        return 0;
    }
    std::printf("Quendrel %.*s: the window and the document engine are not built yet.\n",
                static_cast<int>(quendrel::VERSION.size()), quendrel::VERSION.data());
    return 0;
}
