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
#include "engine/recovery.h"
#include "ui/app.h"
#include "ui/control.h"

namespace quendrel {

namespace fs = std::filesystem;
using brivane::ui::BrivaneApp;

namespace {

std::atomic<bool> g_quit_signal{false};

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

// Writes every unsaved document into the recovery folder once per interval.
struct RecoveryTimer {
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();

    std::chrono::milliseconds interval(const BrivaneApp& app) const {
        const double seconds = std::max(app.session.prefs.recoveryMinutes * 60.0, 5.0);
        return std::chrono::milliseconds(static_cast<long long>(std::min(seconds, 1e9) * 1000.0));
    }
    std::chrono::steady_clock::time_point deadline(const BrivaneApp& app) const { return last + interval(app); }

    void tick(BrivaneApp& app) {
        if (!app.session.recovery_dir) return;
        const auto now = std::chrono::steady_clock::now();
        if (now <= deadline(app)) return;
        last = now;
        bool unsaved = false;
        for (const auto& doc : app.session.docs) unsaved = unsaved || doc->unsaved();
        if (!unsaved) return;
        if (auto r = app.session.execute("file.recovery.save", brivane::json::Value::object()); !r)
            app.status(fmt::format("Couldn't write recovery data: {}", r.error().message()));
    }
};

}  // namespace

int run_headless(LaunchArgs launch) {
    auto waker = std::make_shared<Waker>();
    watch_quit_signals(waker);

    brivane::engine::Session session;
    session.recovery_dir = brivane::engine::recovery::default_dir();
    auto recovered = session.execute("file.recovery.open", brivane::json::Value::object());
    BrivaneApp app(std::move(session));
    if (!no_prefs()) load_settings(app);
    if (recovered && recovered->is_object()) {
        auto opened = recovered->find("opened");
        if (opened != recovered->end() && opened->is_array() && !opened->empty())
            app.status(fmt::format("Unsaved documents recovered from the last session: {}", opened->size()));
    }
    ControlRequests requests;
    if (launch.control) requests = start_control_server(*launch.control, waker);
    for (const std::string& path : launch.paths) {
        if (auto r = app.run("file.open", {{"path", path}}); !r)
            std::fprintf(stderr, "quendrel: %s: %s\n", path.c_str(), r.error().c_str());
    }

    RecoveryTimer recovery;
    while (!app.quit_requested && !g_quit_signal) {
        while (auto request = requests.try_pop()) {
            brivane::json::Value reply = brivane::ui::control::handle(app, request->method, request->params);
            request->reply.set_value(std::move(reply));
        }
        recovery.tick(app);
        if (app.quit_requested || g_quit_signal) break;
        if (app.session.recovery_dir) waker->wait_until(recovery.deadline(app));
        else waker->wait();
    }
    save_settings(app);
    record("Exiting application");
    std::fflush(nullptr);
    // The server's threads never stop: leave without running destructors under them.
    std::_Exit(0);
}

}  // namespace quendrel
