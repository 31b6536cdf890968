// The program's entry: the window, or with BRIVANE_HEADLESS set (to any value) the same frames
// without one, driven through the control server.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "compose/pool.h"
#include "headless.h"
#include "startup.h"
#include "window.h"

namespace {

// Composition fills tens of megabytes of fresh heap, and touching it page by page costs the first
// placing a large part of its time. The allocator backs its heap with huge pages when told so in
// the environment, which it reads only as the process starts: the program starts itself once more
// with the setting when it is missing (and goes on as it is when that fails).
void use_huge_pages(char** argv) {
    constexpr std::string_view SETTING = "glibc.malloc.hugetlb=1";
    const char* now = std::getenv("GLIBC_TUNABLES");
    if (now && std::string_view(now).find("glibc.malloc.hugetlb") != std::string_view::npos) return;
    const std::string value = now && *now ? std::string(now) + ":" + std::string(SETTING) : std::string(SETTING);
    if (::setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0) return;
    ::execv("/proc/self/exe", argv);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 0) use_huge_pages(argv);
    quendrel::install_startup_panic_hook();
    quendrel::record("Starting application");
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    quendrel::LaunchArgs launch = quendrel::parse_launch_args(args, std::getenv("BRIVANE_CONTROL_PORT"));
    if (launch.version) {
        std::printf("Quendrel %.*s\n", static_cast<int>(quendrel::VERSION.size()), quendrel::VERSION.data());
        return 0;
    }
    // What every document needs, made while the program starts rather than on its first placing.
    std::jthread prepared(brivane::compose::prepare_process);
    if (std::getenv("BRIVANE_HEADLESS")) return quendrel::run_headless(std::move(launch));
    return quendrel::run_windowed(std::move(launch));
}
