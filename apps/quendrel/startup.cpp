#include "startup.h"

#include <execinfo.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fmt/format.h>

#include "engine/guard.h"
#include "format/package.h"

namespace quendrel {

std::optional<uint16_t> parse_port(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
        if (value > 65535) return std::nullopt;
    }
    if (value > 65535) return std::nullopt;
    return static_cast<uint16_t>(value);
}

LaunchArgs parse_launch_args(const std::vector<std::string>& args, const char* env_port) {
    LaunchArgs out;
    if (env_port) out.control = parse_port(env_port);
    bool options = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!options || arg.size() < 2 || arg.front() != '-') {
            out.paths.push_back(arg);
        } else if (arg == "--") {
            options = false;
        } else if (arg == "--control") {
            // The next argument is consumed whatever it is; a bad or missing value is refused, so
            // that nobody waits on a server that never started.
            out.control = i + 1 < args.size() ? parse_port(args[i + 1]) : std::nullopt;
            if (!out.control) {
                out.bad_control = i + 1 < args.size() ? args[i + 1] : std::string();
                return out;
            }
            ++i;
        } else if (arg == "--version") {
            out.version = true;
            return out;
        } else if (arg == "--licenses") {
            out.licenses = true;
            return out;
        } else if (arg == "--help" || arg == "-h") {
            out.help = true;
            return out;
        } else {
            out.unknown = arg;
            return out;
        }
    }
    return out;
}

std::string bad_control_line(const std::string& given) {
    if (given.empty()) return "quendrel: --control needs a port, a whole number from 0 to 65535";
    return fmt::format("quendrel: --control takes a port, a whole number from 0 to 65535, not \"{}\"", given);
}

std::string usage() {
    return "Usage: quendrel [OPTION]... [--] [DOCUMENT]...\n"
           "Opens each DOCUMENT (a Quendrel document, .qdrl) in the window, in the order given.\n"
           "\n"
           "Options:\n"
           "  --control PORT  answer automation requests on 127.0.0.1:PORT, one JSON object a line\n"
           "                  (BRIVANE_CONTROL_PORT=PORT does the same)\n"
           "  --version       print the name and version, then stop\n"
           "  --licenses      print the notices of the libraries it is built from, then stop\n"
           "  -h, --help      print this help, then stop\n"
           "  --              every later argument is a DOCUMENT, even one that begins with \"-\"\n"
           "\n"
           "With BRIVANE_HEADLESS=1 it runs without a window, driven through the control server.\n";
}

namespace fs = std::filesystem;

std::optional<fs::path> settings_dir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg) return fs::path(xdg) / "Quendrel";
    const char* home = std::getenv("HOME");
    if (!home) return std::nullopt;
    return fs::path(home) / ".config" / "Quendrel";
}

std::optional<fs::path> prefs_path() {
    auto dir = settings_dir();
    if (!dir) return std::nullopt;
    return *dir / "ui.json";
}

std::optional<fs::path> log_path() {
    auto ui = prefs_path();
    if (!ui) return std::nullopt;
    return ui->parent_path() / "Logs" / "startup.log";
}

namespace {

std::string entry(std::string_view message) {
    const auto now = std::time(nullptr);
    return fmt::format("--- {} (unix {}) ---\n{}\n\n", VERSION, now > 0 ? static_cast<long long>(now) : 0LL, message);
}

void append_to_log(const fs::path& path, std::string_view text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return;
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

// Fixed at installation, for the signal handler, which may not allocate.
char g_log_path[4096];
std::atomic<bool> g_reported{false};
std::atomic<void (*)()> g_rescue{nullptr};
std::atomic<pid_t> g_rescue_thread{0};
std::atomic<bool> g_rescued{false};

// The handler's own stack: room for the log entry and for the rescue's saving.
constexpr size_t SIGNAL_STACK_BYTES = 4u << 20;
// How long the rescue may take before the process ends anyway.
constexpr unsigned RESCUE_SECONDS = 10;

struct PreviousAction {
    int signal;
    struct sigaction action;
};
PreviousAction g_previous[] = {{SIGSEGV, {}}, {SIGBUS, {}}, {SIGFPE, {}}, {SIGILL, {}}, {SIGABRT, {}}};

void put(int fd, const char* text) { (void)!::write(fd, text, std::strlen(text)); }

void put_number(int fd, unsigned long long n) {
    char digits[24];
    int i = sizeof digits;
    do {
        digits[--i] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n && i > 0);
    (void)!::write(fd, digits + i, sizeof digits - static_cast<size_t>(i));
}

// Async-signal-safe: open, write, backtrace_symbols_fd only.
void on_fatal_signal(int sig) {
    if (!g_reported.exchange(true) && g_log_path[0]) {
        const int fd = ::open(g_log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            const time_t now = ::time(nullptr);
            put(fd, "--- 0.4.1 (unix ");
            put_number(fd, now > 0 ? static_cast<unsigned long long>(now) : 0);
            put(fd, ") ---\npanic: fatal signal ");
            put_number(fd, static_cast<unsigned>(sig));
            put(fd, " (");
            put(fd, sigabbrev_np(sig) ? sigabbrev_np(sig) : "?");
            put(fd, ")\n");
            void* frames[64];
            const int n = ::backtrace(frames, 64);
            ::backtrace_symbols_fd(frames, n, fd);
            put(fd, "\n\n");
            ::close(fd);
        }
    }
    if (const auto rescue = g_rescue.load(); rescue && ::gettid() == g_rescue_thread.load() && !g_rescued.exchange(true)) {
        ::alarm(RESCUE_SECONDS);
        rescue();
        ::alarm(0);
    }
    for (const PreviousAction& p : g_previous)
        if (p.signal == sig) ::sigaction(sig, &p.action, nullptr);
    ::raise(sig);
}

std::string stack_trace() {
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    char** names = ::backtrace_symbols(frames, n);
    std::string out;
    for (int i = 0; i < n; ++i) {
        if (i) out += '\n';
        out += names ? names[i] : "?";
    }
    std::free(names);
    return out;
}

}  // namespace

void keep_heap() {
    // The largest threshold the allocator takes (half its per-thread heap size); free memory at
    // the top of a heap is kept up to a gigabyte, and a heap grows 16 MiB at a time.
    (void)::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    (void)::mallopt(M_TRIM_THRESHOLD, 1 << 30);
    (void)::mallopt(M_TOP_PAD, 16 << 20);
}

HeapTrimmer::HeapTrimmer(std::function<void()> give_back)
    : give_back_(give_back ? std::move(give_back) : [] {
          // From the first letter on, each heap gives its free top back as a block is freed: the
          // pool threads' heaps grow and shrink at their top with each paragraph they prepare,
          // and `malloc_trim` gives back only free blocks inside a heap, never the top of a pool
          // thread's. The values are the allocator's own defaults.
          static const bool typing = [] {
              (void)::mallopt(M_TOP_PAD, 128 << 10);
              (void)::mallopt(M_TRIM_THRESHOLD, 128 << 10);
              (void)::mallopt(M_MMAP_THRESHOLD, 128 << 10);
              return true;
          }();
          (void)typing;
          (void)::malloc_trim(0);
      }),
      thread_([this](std::stop_token stop) { run(stop); }) {}

HeapTrimmer::~HeapTrimmer() {
    thread_.request_stop();
    thread_.join();
}

void HeapTrimmer::request() {
    {
        std::lock_guard lock(mutex_);
        requested_ = true;
    }
    wake_.notify_one();
}

void HeapTrimmer::run(std::stop_token stop) {
    (void)::pthread_setname_np(::pthread_self(), "brivane-heap");
    std::unique_lock lock(mutex_);
    while (wake_.wait(lock, stop, [&] { return requested_; })) {
        requested_ = false;
        lock.unlock();
        give_back_();
        lock.lock();
        // Typing asks after every letter: one hand-back in a quarter of a second at most, the
        // requests meanwhile served by the next one, so that the pages given back are not
        // faulted in again by the very next letter.
        wake_.wait_for(lock, stop, HAND_BACK_PAUSE, [] { return false; });
    }
}

void record(std::string_view message) {
    const auto path = log_path();
    if (!path) return;
    std::error_code ec;
    fs::create_directories(path->parent_path(), ec);
    append_to_log(*path, entry(message));
}

void install_startup_panic_hook() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    if (auto path = log_path(); path && path->native().size() < sizeof g_log_path) {
        std::error_code ec;
        fs::create_directories(path->parent_path(), ec);
        std::memcpy(g_log_path, path->c_str(), path->native().size() + 1);
    }
    namespace guard = brivane::engine::guard;
    guard::PanicHook previous = guard::take_panic_hook();
    guard::set_panic_hook([previous = std::move(previous)](const guard::PanicInfo& info) {
        const std::string where =
            info.location ? fmt::format(" at {}:{}", info.location->file_name(), info.location->line()) : "";
        const std::string message = info.message.empty() ? "unknown panic" : info.message;
        // An uncaught failure ends in abort(): the signal handler then has nothing more to say.
        if (std::uncaught_exceptions() == 0) g_reported = true;
        record(fmt::format("panic{}: {}\n{}", where, message, stack_trace()));
        previous(info);
    });
    // The engine's hook goes in front and its terminate handler reports uncaught failures.
    guard::install_panic_hook();
    // A stack overflow leaves the faulting stack no room: the handler runs on its own stack
    // (this thread's, the interface thread). The unwinder is loaded now, not in the handler.
    void* first[1];
    (void)::backtrace(first, 1);
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    action.sa_flags = 0;
    if (void* stack = ::mmap(nullptr, SIGNAL_STACK_BYTES, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        stack != MAP_FAILED) {
        stack_t alt{};
        alt.ss_sp = stack;
        alt.ss_size = SIGNAL_STACK_BYTES;
        if (::sigaltstack(&alt, nullptr) == 0) action.sa_flags |= SA_ONSTACK;
        else ::munmap(stack, SIGNAL_STACK_BYTES);
    }
    sigemptyset(&action.sa_mask);
    for (PreviousAction& p : g_previous) ::sigaction(p.signal, &action, &p.action);
}

void set_fatal_signal_rescue(void (*rescue)()) {
    g_rescue_thread = ::gettid();
    g_rescue = rescue;
}

std::expected<std::string, std::string> write_startup_report(std::string_view error) {
    const char* tmp = std::getenv("TMPDIR");
    const fs::path path = fs::path(tmp && *tmp ? tmp : "/tmp") / "Quendrel-startup-error.txt";
    utsname names{};
    const std::string machine = ::uname(&names) == 0 ? names.machine : "unknown";
    const std::string text = fmt::format("Quendrel {}\nOS: linux / {}\nStartup error: {}\n", VERSION, machine, error);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return std::unexpected(std::string("not a regular file of this user"));
    }
    bool ok = ::ftruncate(fd, 0) == 0;
    ok = ok && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int err = errno;
    ::close(fd);
    if (!ok) return std::unexpected(std::string(std::strerror(err)));
    return text;
}

bool write_settings_file(const fs::path& path, std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    return brivane::format::write_file(path, {bytes, text.size()}).has_value();
}

void keep_refused(const fs::path& path) {
    std::error_code ec;
    fs::path bad = path;
    bad += ".bad";
    fs::rename(path, bad, ec);
}

}  // namespace quendrel
