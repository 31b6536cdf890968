#include "headless.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "control_server.h"
#include "services.h"
#include "engine/recovery.h"
#include "ui/app.h"
#include "ui/control.h"
#include "ui/input.h"

namespace quendrel {

namespace fs = std::filesystem;
using brivane::ui::BrivaneApp;

namespace {

std::atomic<bool> g_quit_signal{false};

// The app whose documents a fatal signal on the interface thread saves for recovery.
BrivaneApp* g_app = nullptr;

void rescue_documents() {
    if (g_app && g_app->session.recovery_dir)
        (void)brivane::engine::recovery::save(g_app->session, *g_app->session.recovery_dir);
}

// SIGTERM, SIGINT and SIGHUP are quit requests: blocked in every thread and taken by one thread
// that wakes the loop, so no handler runs in signal context.
void watch_quit_signals(std::shared_ptr<Waker> waker) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set, waker] {
        int sig = 0;
        while (sigwait(&set, &sig) == 0) {
            g_quit_signal = true;
            waker->wake();
        }
    }).detach();
}

std::optional<std::string> slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool no_prefs() { return std::getenv("BRIVANE_NO_PREFS") != nullptr; }

void load_settings(BrivaneApp& app) {
    const auto ui = prefs_path();
    if (!ui) return;
    const fs::path prefs = ui->parent_path() / "prefs.json";
    if (auto text = slurp(prefs)) {
        if (auto read = brivane::engine::Prefs::from_bytes(*text)) app.session.prefs = std::move(*read);
        else keep_refused(prefs);  // kept for the user before exit writes the file anew
    }
}

void save_settings(const BrivaneApp& app) {
    if (no_prefs()) return;
    const auto ui = prefs_path();
    if (!ui) return;
    std::error_code ec;
    fs::create_directories(ui->parent_path(), ec);
    write_settings_file(ui->parent_path() / "prefs.json", app.session.prefs.to_pretty_text());
}

}  // namespace

void serve_requests(BrivaneApp& app, ControlRequests& requests) {
    app.control_requests = [&requests](BrivaneApp& a) {
        while (auto request = requests.try_pop())
            brivane::ui::control::answer(a, request->method, request->params, std::move(request->reply));
    };
}

void run_loop(BrivaneApp& app, Waker& waker, const std::atomic<bool>& stop) {
    // One frame whenever something wakes the loop: a request, a signal, the recovery deadline,
    // queued input or a screenshot's 16 ms repaint. Synthetic input has no window to reach and
    // screenshots no frame to capture: the input drains, the screenshots expire.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto at = [&](double seconds) {
        return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    };
    std::vector<brivane::ui::input::Event> input;
    while (!app.quit_requested && !stop) {
        brivane::ui::Frame frame;
        frame.time = std::chrono::duration<double>(Clock::now() - start).count();
        input.clear();
        app.raw_input_hook(input);
        app.logic(frame);
        if (app.quit_requested || stop) break;
        if (frame.repaint) continue;
        std::optional<Clock::time_point> deadline;
        // The timer fires once its interval has passed, not at the instant it ends.
        if (auto next = app.next_recovery_time()) deadline = at(*next + 0.001);
        if (frame.repaint_after_ms) {
            const auto soon =
                Clock::now() + std::chrono::microseconds(static_cast<long long>(*frame.repaint_after_ms * 1000));
            deadline = deadline ? std::min(*deadline, soon) : soon;
        }
        if (deadline) waker.wait_until(*deadline);
        else waker.wait();
    }
}

int run_headless(LaunchArgs launch) {
    auto waker = std::make_shared<Waker>();
    watch_quit_signals(waker);

    brivane::engine::Session session;
    session.recovery_dir = brivane::engine::recovery::default_dir();
    auto recovered = session.execute("file.recovery.open", brivane::json::Value::object());
    BrivaneApp app(std::move(session), make_services(true));
    g_app = &app;
    set_fatal_signal_rescue(rescue_documents);
    if (!no_prefs()) load_settings(app);
    if (recovered && recovered->is_object()) {
        auto opened = recovered->find("opened");
        if (opened != recovered->end() && opened->is_array() && !opened->empty())
            app.status(fmt::format("Unsaved documents recovered from the last session: {}", opened->size()));
    }
    ControlRequests requests;
    if (launch.control) {
        requests = start_control_server(*launch.control, waker,
                                        control_limits_from_env(std::getenv("BRIVANE_CONTROL_IDLE_MS")));
        serve_requests(app, requests);
    }
    for (const std::string& path : launch.paths) {
        if (auto r = app.run("file.open", {{"path", path}}); !r)
            std::fprintf(stderr, "quendrel: %s: %s\n", path.c_str(), r.error().c_str());
    }

    run_loop(app, *waker, g_quit_signal);
    // Screenshots still waiting are dropped; the replies given go out before the process ends.
    app.pending_screenshots.clear();
    requests.close(std::chrono::seconds(2));
    save_settings(app);
    record("Exiting application");
    std::fflush(nullptr);
    // The server's threads never stop: leave without running destructors under them.
    std::_Exit(0);
}

}  // namespace quendrel
