// The program's entry: the window, or with BRIVANE_HEADLESS set (to any value) the same frames
// without one, driven through the control server.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "compose/pool.h"
#include "headless.h"
#include "startup.h"
#include "ui/notices.h"
#include "window.h"

int main(int argc, char** argv) {
    quendrel::keep_heap();
    quendrel::install_startup_panic_hook();
    quendrel::record("Starting application");
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    quendrel::LaunchArgs launch = quendrel::parse_launch_args(args, std::getenv("BRIVANE_CONTROL_PORT"));
    if (launch.version) {
        // Exactly the name and version: scripts compare the line. `--licenses` tells the rest.
        std::printf("Quendrel %.*s\n", static_cast<int>(quendrel::VERSION.size()), quendrel::VERSION.data());
        return 0;
    }
    if (launch.help) {
        std::fputs(quendrel::usage().c_str(), stdout);
        return 0;
    }
    if (launch.unknown) {
        // One line, as command-line tools say it; the status 2 of a usage error.
        std::fprintf(stderr, "quendrel: unknown option \"%s\" (quendrel --help lists the options)\n",
                     launch.unknown->c_str());
        return 2;
    }
    if (launch.bad_control) {
        std::fprintf(stderr, "%s\n", quendrel::bad_control_line(*launch.bad_control).c_str());
        return 2;
    }
    if (launch.licenses) {
        std::fputs(brivane::ui::notices::text(quendrel::VERSION).c_str(), stdout);
        return 0;
    }
    // Quit signals are blocked before any thread starts, so every thread inherits the mask and a
    // quit request sent while the program starts waits for the thread that takes it, instead of
    // ending the process unsaved on a thread that has not blocked it yet.
    quendrel::block_quit_signals();
    // What every document needs, made while the program starts rather than on its first placing.
    std::jthread prepared([] { brivane::compose::prepare_process(); });
    if (std::getenv("BRIVANE_HEADLESS")) return quendrel::run_headless(std::move(launch));
    return quendrel::run_windowed(std::move(launch));
}
