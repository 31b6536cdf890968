#include "headless.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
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
#include "engine/error.h"
#include "engine/recovery.h"
#include "ui/app.h"
#include "ui/canvas/worker.h"
#include "ui/kit/gl.h"
#include "ui/kit/memory.h"
#include "ui/control.h"
#include "ui/input.h"
#include "ui/kit/platform.h"
#include "ui/panels/pages/thumbs.h"

namespace quendrel {

namespace fs = std::filesystem;
using brivane::ui::BrivaneApp;

namespace {

// The app whose documents a fatal signal on the interface thread saves for recovery.
BrivaneApp* g_app = nullptr;

void rescue_documents() {
    if (g_app && g_app->session.recovery_dir)
        (void)brivane::engine::recovery::save(g_app->session, *g_app->session.recovery_dir);
}

std::optional<std::string> slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool no_prefs() { return std::getenv("BRIVANE_NO_PREFS") != nullptr; }

// Reads ui.json and prefs.json. A file that does not read as a whole is ignored and kept as
// "NAME.bad" for the user, since the exit writes the file anew.
void load_settings(BrivaneApp& app) {
    const auto ui = prefs_path();
    if (!ui) return;
    if (auto text = slurp(*ui)) {
        if (auto read = brivane::ui::UiState::from_bytes(*text)) app.ui_state = std::move(*read);
        else keep_refused(*ui);
    }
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
    // Each replaced atomically: a crash while writing leaves the old file whole.
    if (!write_settings_file(*ui, app.ui_state.to_text())) record("Couldn't write ui.json");
    if (!write_settings_file(ui->parent_path() / "prefs.json", app.session.prefs.to_pretty_text()))
        record("Couldn't write prefs.json");
}

}  // namespace

void serve_requests(BrivaneApp& app, ControlRequests& requests) {
    app.control_requests = [&requests](BrivaneApp& a) {
        while (auto request = requests.try_pop())
            brivane::ui::control::answer(a, request->method, request->params, std::move(request->reply));
    };
}

Hooks::Hooks(BrivaneApp& app, const std::atomic<bool>& stop, bool ask)
    : app_(app), stop_(stop), no_native_menu_(std::getenv("BRIVANE_NO_NATIVE_MENU") != nullptr), ask_(ask) {}

void Hooks::raw_input_hook(std::vector<brivane::ui::input::Event>& events) {
    app_.raw_input_hook(events);
    namespace input = brivane::ui::input;
    // Letters, and the keys that edit text without a command key: what typing composes.
    typed_ = std::ranges::any_of(events, [](const input::Event& e) {
        if (std::holds_alternative<input::Text>(e)) return true;
        const auto* key = std::get_if<input::KeyEvent>(&e);
        return key && key->pressed && !key->modifiers.command && !key->modifiers.ctrl &&
               (key->key == input::Key::Backspace || key->key == input::Key::Delete || key->key == input::Key::Enter);
    });
}

void Hooks::logic(brivane::ui::kit::Frame& frame) {
    if (!no_native_menu_ && menu_language_ != app_.ui_state.language) {
        menu_ = NativeMenu::install(app_);
        menu_language_ = app_.ui_state.language;
    }
    if (menu_) menu_->poll(app_);
    if (ask_ && stop_) {
        const unsigned requests = quit_signal_count();
        if (requests != quit_requests_seen_) {
            // Whatever the answers, nothing typed is lost if the system does not wait for them.
            if (app_.session.recovery_dir)
                (void)brivane::engine::recovery::save(app_.session, *app_.session.recovery_dir);
            if (quit_requests_seen_ == 0) brivane::ui::closing::quit(app_);
            else app_.quit_requested = true;
            quit_requests_seen_ = requests;
        }
    }
    app_.logic(frame);
    if (typed_) heap_.request();
}

std::optional<double> Hooks::wake_at() const {
    if (auto next = app_.next_recovery_time()) return *next + 0.001;
    return std::nullopt;
}

namespace {

sigset_t quit_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void block_quit_signals() {
    const sigset_t set = quit_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

namespace {

std::atomic<unsigned> g_quit_signals{0};

}  // namespace

unsigned quit_signal_count() { return g_quit_signals; }

const std::atomic<bool>& watch_quit_signals(std::shared_ptr<Waker> waker) {
    // Blocked in every thread and taken by one thread that wakes the loop, so no handler runs
    // in signal context.
    static std::atomic<bool> quit{false};
    const sigset_t set = quit_signals();
    block_quit_signals();
    std::thread([set, waker] {
        int sig = 0;
        while (sigwait(&set, &sig) == 0) {
            ++g_quit_signals;
            quit = true;
            waker->wake();
        }
    }).detach();
    return quit;
}

std::unique_ptr<BrivaneApp> create_app(const LaunchArgs& launch, std::shared_ptr<Waker> waker,
                                       ControlRequests& requests, brivane::ui::Services services) {
    brivane::engine::Session session;
    session.recovery_dir = brivane::engine::recovery::default_dir();
    auto recovered = session.execute("file.recovery.open", brivane::json::Value::object());
    auto app = std::make_unique<BrivaneApp>(std::move(session), std::move(services));
    g_app = app.get();
    // The render worker asks for a frame when an image is ready.
    app->request_repaint = [waker] { waker->wake(); };
    set_fatal_signal_rescue(rescue_documents);
    if (!no_prefs()) load_settings(*app);
    if (recovered && recovered->is_object()) {
        auto opened = recovered->find("opened");
        if (opened != recovered->end() && opened->is_array() && !opened->empty())
            app->status(fmt::format("Unsaved documents recovered from the last session: {}", opened->size()));
    }
    if (std::getenv("BRIVANE_UI_TEST")) {
        app->input_log.emplace();
        app->widget_log.emplace();
    }
    if (launch.control) {
        requests = start_control_server(*launch.control, std::move(waker),
                                        control_limits_from_env(std::getenv("BRIVANE_CONTROL_IDLE_MS")));
        serve_requests(*app, requests);
    }
    for (const std::string& path : launch.paths) {
        if (auto r = brivane::ui::opening::open_document(*app, path); !r) {
            // The file is named once: before the reason, unless the reason names it already.
            const std::string why = brivane::engine::told(r.error());
            if (why.find(path) != std::string::npos) std::fprintf(stderr, "quendrel: %s\n", why.c_str());
            else std::fprintf(stderr, "quendrel: %s: %s\n", path.c_str(), why.c_str());
        }
    }
    return app;
}

void exit_app(BrivaneApp& app, ControlRequests& requests) {
    // Screenshots and widget lists still waiting are dropped; the replies given go out before the
    // process ends.
    app.pending_screenshots.clear();
    app.widget_replies.clear();
    app.held_requests.clear();
    requests.close(std::chrono::seconds(2));
    save_settings(app);
    // A clean exit leaves no lock behind; one with documents kept for recovery keeps it.
    if (app.session.recovery_dir) brivane::engine::recovery::release(*app.session.recovery_dir);
    // Nor do the documents' files stay locked, as the destructors that would free them never run.
    for (auto& state : app.session.docs) state->lock.reset();
    record("Exiting application");
    std::fflush(nullptr);
    // The server's threads never stop: leave without running destructors under them.
    std::_Exit(0);
}

namespace {

// The window's stand-in: no input of its own, nothing drawn, a content area that resizes on
// request, and waits on the shell's waker.
class NoWindow : public brivane::ui::kit::Platform {
public:
    explicit NoWindow(Waker& waker) : waker_(waker) {}

    void wait(std::optional<double> timeout) override {
        if (!timeout) {
            waker_.wait();
            return;
        }
        waker_.wait_until(std::chrono::steady_clock::now() +
                          std::chrono::microseconds(static_cast<long long>(*timeout * 1e6)));
    }
    void take_input(std::vector<brivane::ui::input::Event>&, std::vector<std::string>&,
                    brivane::ui::input::Modifiers& held, float) override {
        held = {};
    }
    brivane::ui::kit::Surface surface() const override { return {width_, height_, width_, height_, 1.0f}; }
    bool close_requested() const override { return false; }
    void resize(double width, double height, float ppp) override {
        const auto pixels = [&](double points, int keep) {
            const double px = std::round(points * ppp);
            return std::isfinite(px) && px >= 1 && px <= MAX_SIDE ? static_cast<int>(px) : keep;
        };
        width_ = pixels(width, width_);
        height_ = pixels(height, height_);
    }
    void new_frame() override {}
    void present(ImDrawData*, std::span<const std::uint64_t>, std::vector<brivane::ui::kit::Capture>&) override {}

private:
    static constexpr double MAX_SIDE = 32768;
    Waker& waker_;
    int width_ = static_cast<int>(brivane::ui::kit::WINDOW_SIZE[0]);
    int height_ = static_cast<int>(brivane::ui::kit::WINDOW_SIZE[1]);
};

}  // namespace

void run_loop(BrivaneApp& app, Waker& waker, const std::atomic<bool>& stop) {
    // Synthetic input has no window to reach and screenshots no frame to capture: the input
    // drains through the toolkit, the screenshots expire.
    brivane::ui::kit::Context context;
    context.build_fonts_without_pixels();
    NoWindow platform(waker);
    // Page images are kept as bytes: nothing shows them, but they are made and repaired alike
    // when a report on them asks.
    brivane::ui::kit::FakeTextureStore textures;
    app.textures = &textures;
    app.page_images_on_demand = true;
    Hooks hooks(app, stop);
    brivane::ui::kit::FrameLoop loop(platform, hooks);
    loop.run();
    // The page images, and the textures the toolkit's memory keeps between frames (brand images,
    // highlights), go before their store.
    app.canvas_cache.reset();
    app.other_canvas_cache.reset();
    // A render still running ends before the caller goes on to tear down what it uses.
    brivane::ui::canvas::join_workers();
    // The page pictures' thread is joined and their textures released before the store goes.
    brivane::ui::panels::pages::shutdown_thumbs();
    brivane::ui::kit::memory().clear();
    app.textures = nullptr;
}

int run_headless(LaunchArgs launch) {
    auto waker = std::make_shared<Waker>();
    const std::atomic<bool>& quit = watch_quit_signals(waker);
    ControlRequests requests;
    std::unique_ptr<BrivaneApp> app = create_app(launch, waker, requests, make_services(true));
    run_loop(*app, *waker, quit);
    exit_app(*app, requests);
}

}  // namespace quendrel
