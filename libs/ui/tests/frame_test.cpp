// The app's frame: the logic's steps and the layout's regions in order, the interface scale, the
// split view and the current pane, web links, and the files that pickers, drops and hosts hand in.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include "engine/tests/fixture.h"
#include "render/tests/pdf_builder.h"
#include "support/driver.h"
#include "support/recovery_blocked.h"
#include "ui/app.h"
#include "ui/control.h"
#include "ui/dialogs/dialog.h"
#include "ui/i18n.h"
#include "ui/kit/widgets.h"
#include "ui/theme.h"

namespace frame_test {

namespace fs = std::filesystem;
namespace input = brivane::ui::input;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::Frame;
using brivane::ui::Services;
using brivane::ui::testing::FrameDriver;
using Names = std::vector<std::string>;

BrivaneApp make_app() { return BrivaneApp(brivane::engine::Session()); }

// The steps and regions the app reports while it runs.
struct Trace {
    Names names;
    explicit Trace(BrivaneApp& app) {
        app.trace = [this](std::string_view s) { names.emplace_back(s); };
    }
    // What came after the logic's last step: the layout.
    Names layout() const {
        auto it = std::find(names.begin(), names.end(), "drops");
        return it == names.end() ? Names{} : Names(it + 1, names.end());
    }
};

// The ids `run` received, in order, and their parameters.
struct Commands {
    Names ids;
    std::vector<Value> args;
    explicit Commands(BrivaneApp& app) {
        app.on_run = [this](std::string_view id, const Value& a) {
            ids.emplace_back(id);
            args.push_back(a);
        };
    }
};

const Names OVERLAYS = {"dock::flyout",  "dock::floating", "story_editor::show", "dialogs::show",
                        "about::show",   "indesign::show", "menus::palette",     "quendrel::watch_links"};

Names with_overlays(Names regions) {
    regions.insert(regions.end(), OVERLAYS.begin(), OVERLAYS.end());
    return regions;
}

TEST(FrameLogic, StepsInOrder) {
    BrivaneApp app = make_app();
    Trace trace(app);
    FrameDriver driver(app);
    driver.step();
    // The first frame installs fonts and theme, runs no shortcuts and draws nothing.
    EXPECT_EQ(trace.names, (Names{"colors", "scale", "language", "fonts", "theme", "recovery", "fps", "control",
                                  "picked", "input", "screenshots", "drops"}));
    EXPECT_FALSE(app.ui_ready);
    EXPECT_TRUE(driver.loop().wants_frame());
    trace.names.clear();
    driver.step();
    EXPECT_TRUE(app.ui_ready);
    const Names logic(trace.names.begin(), trace.names.begin() + 12);
    EXPECT_EQ(logic, (Names{"colors", "scale", "language", "fonts", "recovery", "fps", "control", "picked", "input",
                            "screenshots", "menus::shortcuts", "drops"}));
    // Once the interface is up, the control requests are answered before the frame takes its
    // input, so that the input they queue reaches the same frame.
    trace.names.clear();
    driver.step();
    const Names later(trace.names.begin(), trace.names.begin() + 12);
    EXPECT_EQ(later, (Names{"control", "colors", "scale", "language", "fonts", "recovery", "fps", "picked", "input",
                            "screenshots", "menus::shortcuts", "drops"}));
}

TEST(FrameLogic, InterfaceScale) {
    const struct {
        float scale, zoom_before, zoom_after;
    } cases[] = {{0.2f, 1, 0.5f}, {5, 1, 3}, {NAN, 1, 0.5f}, {1.0004f, 1, 1}, {1.5f, 1, 1.5f}, {1, 2, 1}};
    for (const auto& c : cases) {
        BrivaneApp app = make_app();
        app.ui_state.uiScale = c.scale;
        FrameDriver driver(app);
        driver.loop().zoom = c.zoom_before;
        driver.step();
        EXPECT_EQ(driver.loop().zoom, c.zoom_after) << c.scale;
    }
}

TEST(FrameLogic, FailedRecoveryReachesTheStatus) {
    const fs::path blocker = fs::path(::testing::TempDir()) / "frame_recovery_blocker";
    std::ofstream(blocker) << "a file where the folder should be";
    BrivaneApp app = make_app();
    app.session.recovery_dir = blocker / "Recovery";
    app.session.prefs.recoveryMinutes = 0.05;  // every 6 seconds: a tenth of a minute at least
    auto doc = brivane::engine::testing::document();
    app.session.add_document(brivane::engine::DocState::new_(std::move(doc)));
    auto& state = *app.session.active_state();
    state.doc = std::make_shared<brivane::doc::Document>(*state.doc);  // an unsaved change
    Frame f;
    f.time = 7;
    app.logic(f);
    // In the interface's language, French by default.
    EXPECT_TRUE(app.ui_state.status_text.starts_with("Impossible d'écrire les données de récupération : "))
        << app.ui_state.status_text;
    app.ui_state.language = "";
    f.time = 7 + 24 * 3600;  // past the next interval
    app.logic(f);
    EXPECT_TRUE(app.ui_state.status_text.starts_with("Couldn't write recovery data: ")) << app.ui_state.status_text;
    fs::remove(blocker);
}

// Documents that could not be written are each named with their own reason, in the interface's
// language: the system's message translated, titles and paths as they are.
TEST(FrameLogic, RecoveryFailuresNamedInTheInterfaceLanguage) {
    const fs::path dir = fs::path(::testing::TempDir()) / "frame_recovery_each";
    fs::remove_all(dir);
    BrivaneApp app = make_app();
    app.session.recovery_dir = dir;
    app.session.prefs.recoveryMinutes = 0.05;
    for (const char* title : {"Lettre", "Carte"}) {
        auto state = brivane::engine::DocState::new_(brivane::engine::testing::document(1, false, title));
        state.saved.reset();  // unsaved
        app.session.add_document(std::move(state));
    }
    Frame f;
    f.time = 7;
    app.logic(f);
    ASSERT_TRUE(app.ui_state.status_text.empty()) << app.ui_state.status_text;
    const std::vector<fs::path> packages = ui_test::block_recovery_packages(dir);
    ASSERT_EQ(packages.size(), 2u);
    const struct {
        const char* language;
        const char* opening;
        const char* colon;
        const char* cause;
    } cases[] = {
        {"fr", "Impossible d'écrire les données de récupération : ", " : ", "C'est un dossier"},
        {"", "Couldn't write recovery data: ", ": ", "Is a directory"},
    };
    for (const auto& c : cases) {
        app.ui_state.language = c.language;
        f.time += 24 * 3600;  // past the next interval
        app.logic(f);
        const auto named = [&](const char* title, const fs::path& package) {
            return std::string(title) + c.colon + package.string() + c.colon + c.cause;
        };
        const std::string want = c.opening + named("Lettre", packages[0]) + "; " + named("Carte", packages[1]);
        EXPECT_EQ(app.ui_state.status_text, want) << c.language;
    }
    fs::remove_all(dir);
}

// What the control requests of a frame's logic change, the layout of that frame shows: the
// language and theme they switch; and the dialog they open is in a "test.widgets" reply of the
// same logic, answered by the first layout that has settled, a few frames at most later.
TEST(FrameLogic, RequestsShowInTheLayoutThatFollows) {
    const struct {
        const char* from;
        const char* to;
        const char* brightness;
        brivane::ui::theme::Brightness theme;
    } cases[] = {{"fr", "", "light", brivane::ui::theme::Brightness::Light},
                 {"", "fr", "dark", brivane::ui::theme::Brightness::Dark}};
    for (const auto& c : cases) {
        BrivaneApp app = make_app();
        app.ui_state.language = c.from;
        app.ui_state.brightness = c.theme == brivane::ui::theme::Brightness::Light
                                      ? brivane::ui::theme::Brightness::Dark
                                      : brivane::ui::theme::Brightness::Light;
        FrameDriver driver(app);
        driver.step(2);
        std::future<Value> widgets;
        bool asked = false;
        app.control_requests = [&](BrivaneApp& a) {
            if (std::exchange(asked, true)) return;
            ASSERT_TRUE(a.run("app.language", {{"lang", c.to}}));
            ASSERT_TRUE(a.run("window.brightness", {{"brightness", c.brightness}}));
            a.ui_state.open_dialog = brivane::ui::Dialog::new_("newDocument", Value::object());
            std::promise<Value> reply;
            widgets = reply.get_future();
            brivane::ui::control::answer(a, "test.widgets", Value::object(), std::move(reply));
        };
        driver.step();
        EXPECT_EQ(brivane::ui::i18n::french_flag().load(), *c.to != '\0') << c.to;
        EXPECT_EQ(brivane::ui::theme::current().faint_bg, brivane::ui::theme::Tokens::for_brightness(c.theme).faint_bg)
            << c.to;
        for (std::uint32_t waited = 0;
             waited < brivane::ui::MOST_SETTLING_FRAMES && widgets.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
             ++waited)
            driver.step();
        ASSERT_EQ(widgets.wait_for(std::chrono::seconds(0)), std::future_status::ready) << c.to;
        const Value reply = widgets.get();
        Value width;
        for (const Value& w : reply["result"])
            if (w["key"] == "width") width = w;
        EXPECT_EQ(width["text"], "210 mm") << c.to << " " << reply.dump();
    }
}

// Synthetic input counts as pending in the snapshot until a layout has handled all of it: also
// in the logic of the frame that takes its last batch, and while the toolkit holds a key's
// release back for the next frame.
TEST(FrameLogic, InputPendingUntilALayoutHandledIt) {
    const struct {
        const char* method;
        Value params;
        std::vector<bool> pending;  // in the logic of each frame from the one after the request
    } cases[] = {
        {"ui.click", {{"x", 30}, {"y", 40}}, {true, true, true, false}},
        {"ui.key", {{"key", "A"}}, {true, true, false}},
        {"ui.text", {{"text", "a"}}, {true, false}},
    };
    for (const auto& c : cases) {
        BrivaneApp app = make_app();
        FrameDriver driver(app);
        driver.step(2);
        ASSERT_EQ(brivane::ui::control::handle(app, c.method, c.params).index(), 0u) << c.method;
        std::vector<bool> pending;
        app.control_requests = [&](BrivaneApp& a) {
            pending.push_back(brivane::ui::control::inspect(a)["pendingInput"] != 0);
        };
        driver.step(static_cast<int>(c.pending.size()));
        EXPECT_EQ(pending, c.pending) << c.method;
    }
}

// The input a control request queues reaches the frame that answered it: a letter sent with
// `ui.text` is in that frame's events and edits nothing in a later one.
TEST(FrameLogic, InputOfARequestReachesTheFrameThatAnsweredIt) {
    for (const char* method : {"ui.text", "ui.key"}) {
        BrivaneApp app = make_app();
        FrameDriver driver(app);
        driver.step(2);
        app.input_log.emplace();
        bool sent = false;
        app.control_requests = [&](BrivaneApp& a) {
            if (std::exchange(sent, true)) return;
            const Value params = std::string(method) == "ui.text" ? Value{{"text", "a"}} : Value{{"key", "A"}};
            ASSERT_EQ(brivane::ui::control::handle(a, method, params).index(), 0u) << method;
        };
        driver.step();
        ASSERT_EQ(app.input_log->size(), 1u) << method;
        EXPECT_FALSE(app.input_log->front().empty()) << method;
    }
}

// A window's items are logged from the first frame that shows it, where they stay: the frame
// the toolkit lays it out unshown, to find its size and place, logs none of them.
TEST(FrameLayout, UnshownWindowsLogNothing) {
    bool open = false;
    const std::string title = "##logged window";
    FrameDriver driver([&] {
        if (!open) return;
        ImGui::SetNextWindowPos(ImVec2(400, 300), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
        ImGui::Begin(title.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize);
        brivane::ui::kit::button("Hide Bar");
        ImGui::End();
    });
    driver.step();
    open = true;
    driver.step();
    EXPECT_EQ(driver.widget("Hide Bar"), nullptr);
    driver.step();
    ASSERT_NE(driver.widget("Hide Bar"), nullptr);
    const brivane::ui::kit::Rect shown = driver.widget("Hide Bar")->rect;
    driver.step();
    ASSERT_NE(driver.widget("Hide Bar"), nullptr);
    EXPECT_EQ(driver.widget("Hide Bar")->rect, shown);
}

TEST(FrameLayout, RegionsInOrder) {
    const Names bars_and_dock = {"chrome::app_bar", "chrome::status_bar", "toolbar::show", "dock::show"};
    const struct {
        const char* name;
        bool document;
        bool control_bar;
        std::uint8_t hidden_panels;
        bool presentation, split, second;
        Names regions;  // before the overlays
    } cases[] = {
        {"no document", false, true, 0, false, false, false,
         {"chrome::app_bar", "chrome::status_bar", "toolbar::show", "dock::show", "quendrel::start_screen"}},
        {"control bar", true, true, 0, false, false, false,
         {"chrome::app_bar", "chrome::control_bar", "chrome::status_bar", "toolbar::show", "dock::show",
          "chrome::doc_tabs", "canvas::show 0"}},
        {"every panel hidden", true, true, 1, false, false, false,
         {"chrome::app_bar", "chrome::status_bar", "chrome::doc_tabs", "canvas::show 0"}},
        {"all but the tools", true, true, 2, false, false, false,
         {"chrome::app_bar", "chrome::status_bar", "toolbar::show", "chrome::doc_tabs", "canvas::show 0"}},
        {"split view", true, false, 0, false, true, false,
         {"chrome::app_bar", "chrome::status_bar", "toolbar::show", "dock::show", "chrome::doc_tabs", "canvas::show 0",
          "canvas::show 1"}},
        {"second window", true, false, 0, false, false, true,
         {"chrome::app_bar", "chrome::status_bar", "toolbar::show", "dock::show", "chrome::doc_tabs", "canvas::show 0",
          "second window", "canvas::show 1"}},
        {"presentation", true, true, 0, true, true, true, {"canvas::show 0"}},
    };
    for (const auto& c : cases) {
        BrivaneApp app = make_app();
        if (c.document) {
            ASSERT_TRUE(app.run("file.new", Value::object()));
        }
        app.ui_state.controlBar = c.control_bar;
        app.ui_state.hiddenPanels = c.hidden_panels;
        if (c.presentation) app.ui_state.screenMode = brivane::ui::ScreenMode::presentation;
        app.split_view = c.split;
        app.second_window = c.second;
        FrameDriver driver(app);
        driver.step();
        Trace trace(app);
        driver.step();
        EXPECT_EQ(trace.layout(), with_overlays(c.regions)) << c.name;
        // However the panes were drawn, pane 0 is current until a press in pane 1.
        EXPECT_EQ(app.active_pane, 0) << c.name;
    }
}

// Set to any value, the empty one too, the switch prints the area left after each bar; in
// presentation mode only the first line.
TEST(FrameLayout, DebugLayoutLines) {
    ::setenv("BRIVANE_DEBUG_LAYOUT", "", 1);
    for (bool presentation : {false, true}) {
        BrivaneApp app = make_app();
        if (presentation) app.ui_state.screenMode = brivane::ui::ScreenMode::presentation;
        FrameDriver driver(app);
        driver.step();
        ::testing::internal::CaptureStderr();
        driver.step();
        const std::string said = ::testing::internal::GetCapturedStderr();
        const std::string whole = "[0.0 0.0] - [1440.0 900.0]\n", below = "[0.0 43.0] - [1440.0 900.0]\n",
                          above_status = "[0.0 43.0] - [1440.0 883.0]\n",
                          tools = "tools panel rect [0.0 43.0] - [40.0 883.0] (wanted width 40); remaining "
                                  "[40.0 43.0] - [1440.0 883.0]\n";
        EXPECT_EQ(said, presentation ? "root start " + whole
                                     : "root start " + whole + "after app bar " + below + "after status " +
                                           above_status + tools);
    }
    ::unsetenv("BRIVANE_DEBUG_LAYOUT");
}

TEST(FrameLayout, SplitPanesSnapToAThirtySecondOfAPoint) {
    using brivane::ui::kit::Rect;
    const struct {
        Rect area, pane0, divider, pane1;
    } cases[] = {
        {{0, 0, 1000, 700}, {0, 0, 499, 700}, {499, 0, 501, 700}, {501, 0, 1000, 700}},
        {{0.01f, 10.02f, 1000.02f, 20}, {0, 10.03125f, 499.015625f, 20}, {499.015625f, 10.03125f, 501.015625f, 20},
         {501.015625f, 10.03125f, 1000.03125f, 20}},
        {{44.5f, 30, 1100.25f, 870}, {44.5f, 30, 571.375f, 870}, {571.375f, 30, 573.375f, 870},
         {573.375f, 30, 1100.25f, 870}},
    };
    for (const auto& c : cases) {
        const auto got = brivane::ui::split_panes(c.area);
        EXPECT_EQ(got.pane0, c.pane0) << c.area.x0;
        EXPECT_EQ(got.divider, c.divider) << c.area.x0;
        EXPECT_EQ(got.pane1, c.pane1) << c.area.x0;
    }
}

TEST(FrameLayout, SplitViewCurrentPane) {
    BrivaneApp app = make_app();
    ASSERT_TRUE(app.run("file.new", Value::object()));
    const std::uint64_t uid = app.session.active_state()->uid;
    brivane::ui::View& zero = app.views.at(uid);
    zero.zoom = 2;
    zero.rotation = 1;
    zero.fitted = true;
    app.split_view = true;
    FrameDriver driver(app);
    driver.step(2);
    // Pane 1 starts from pane 0's view, not fitted, so its canvas fits it to the spread; the
    // two are independent from then on.
    const brivane::ui::View one = app.views.at(uid ^ (1ULL << 63));
    EXPECT_NE(one.zoom, 2);
    EXPECT_EQ(one.rotation, 1);
    EXPECT_TRUE(one.fitted);
    EXPECT_EQ(app.views.at(uid).zoom, 2);
    EXPECT_EQ(app.active_pane, 0);
    // The pane's rectangle is the unrotated view's: a quarter turn exchanges its sides about
    // the centre. The panes lie inside the bars, the tools panel, the dock and the document tabs.
    EXPECT_EQ(app.pane_rect, (std::array<float, 4>{-89, 200, 812, 554}));

    driver.send({input::PointerMoved{1000, 400}, input::PointerButton{1000, 400, input::Button::Primary, true, {}},
                 input::PointerButton{1000, 400, input::Button::Primary, false, {}}});
    driver.settle();
    EXPECT_EQ(app.active_pane, 1);
    EXPECT_EQ(app.pane_rect, (std::array<float, 4>{467, 200, 812, 554}));
    driver.send({input::PointerMoved{100, 400}, input::PointerButton{100, 400, input::Button::Primary, true, {}},
                 input::PointerButton{100, 400, input::Button::Primary, false, {}}});
    driver.settle();
    EXPECT_EQ(app.active_pane, 0);

    // One pane again: pane 0 is current.
    app.split_view = false;
    app.switch_pane(1);
    driver.step();
    EXPECT_EQ(app.active_pane, 0);
}

TEST(FrameLayout, SecondWindowCurrentPane) {
    BrivaneApp app = make_app();
    ASSERT_TRUE(app.run("file.new", Value::object()));
    app.second_window = true;
    FrameDriver driver(app);
    driver.step(2);
    EXPECT_EQ(app.active_pane, 0);
    const auto press = [&](float x, float y) {
        driver.send({input::PointerMoved{x, y}, input::PointerButton{x, y, input::Button::Primary, true, {}},
                     input::PointerButton{x, y, input::Button::Primary, false, {}}});
        driver.settle();
    };
    // The window opens near the top left, 960 × 720 points: a press in it makes pane 1 current,
    // one beside it pane 0.
    press(500, 400);
    EXPECT_EQ(app.active_pane, 1);
    press(1100, 850);
    EXPECT_EQ(app.active_pane, 0);
}

TEST(FrameLayout, WebLinks) {
    const struct {
        const char* url;
        bool opened;
    } cases[] = {
        {"https://example.org/help?q=1", true},
        {"http://example.org", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"https:", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:a@example.org", false},
        {"-https://x", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n--new-window", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(brivane::ui::web_url(c.url), c.opened) << c.url;

    BrivaneApp app = make_app();
    Names opened;
    app.services.open_url = [&](const std::string& url) { opened.push_back(url); };
    for (const auto& c : cases) app.ui_state.pendingUrls.push_back(c.url);
    FrameDriver driver(app);
    driver.step();  // the first frame draws nothing
    EXPECT_TRUE(opened.empty());
    driver.step(3);
    EXPECT_EQ(opened, (Names{"https://example.org/help?q=1", "http://example.org", "HTTPS://EXAMPLE.ORG"}));
    EXPECT_TRUE(app.ui_state.pendingUrls.empty());
}

TEST(FrameLayout, ClipboardHandedOver) {
    BrivaneApp app = make_app();
    FrameDriver driver(app);
    app.clipboard_out = "copied text";
    driver.step();
    EXPECT_FALSE(app.clipboard_out);
    EXPECT_STREQ(ImGui::GetClipboardText(), "copied text");
}

std::vector<std::uint8_t> pdf_of(int pages) {
    auto file = pdf_builder::one_page("/MediaBox[0 0 100 100]");
    if (pages == 3) {
        file.objects[2] = "<</Type/Pages/Kids[3 0 R 5 0 R 6 0 R]/Count 3>>";
        file.objects[5] = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]>>";
        file.objects[6] = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 100]>>";
    }
    return file.bytes();
}

TEST(OpenFiles, PickAndOpen) {
    const struct {
        const char* kind;
        std::optional<std::string> picked;
        int pdf_pages;  // what reading the file gives: 0 an error
        Names commands;
        const char* dialog;
        const char* status;  // the start of the status text
    } cases[] = {
        {"place", "/w/Scan.PDF", 3, {}, "pdfImport", ""},
        {"place", "/w/one.pdf", 1, {"file.place"}, "", ""},
        {"place", "/w/unreadable.pdf", 0, {"file.place"}, "", ""},
        {"open", "/w/old.indd", 0, {}, "", "\xC2\xAB old.indd \xC2\xBB est un document InDesign"},
        {"open", "/w/Layout.IDML", 0, {"file.open"}, "", ""},
        {"open", std::nullopt, 0, {}, "", ""},
        {"Place", "/w/picture.png", 0, {"file.open"}, "", ""},
        {"place", "/w/picture.png", 0, {"file.place"}, "", ""},
    };
    for (const auto& c : cases) {
        BrivaneApp app = make_app();
        Commands commands(app);
        app.services.pick_file = [&](const std::string& kind) {
            EXPECT_EQ(kind, c.kind);
            return c.picked;
        };
        app.services.read_file = [&](const std::string&) -> std::expected<Services::Bytes, std::string> {
            if (!c.pdf_pages) return std::unexpected(std::string("No such file or directory"));
            return pdf_of(c.pdf_pages);
        };
        const auto result = app.pick_and_open(c.kind);
        const std::string name = c.picked.value_or("cancelled");
        EXPECT_EQ(commands.ids, c.commands) << name;
        if (c.commands.empty()) {
            EXPECT_EQ(result, Value()) << name;
        } else {
            EXPECT_EQ(commands.args[0], (Value{{"path", *c.picked}})) << name;
        }
        EXPECT_EQ(app.ui_state.open_dialog ? app.ui_state.open_dialog->id : "", c.dialog) << name;
        EXPECT_TRUE(app.ui_state.status_text.starts_with(c.status)) << name << ": " << app.ui_state.status_text;
        // A failed open shows its error, never the IDML notice.
        EXPECT_FALSE(app.ui_state.status_text.starts_with("Ouvert depuis InDesign")) << name;
    }
    // The page dialog's fields.
    BrivaneApp app = make_app();
    app.services.pick_file = [](const std::string&) { return std::optional<std::string>("/w/Scan.PDF"); };
    app.services.read_file = [](const std::string&) -> std::expected<Services::Bytes, std::string> { return pdf_of(3); };
    ASSERT_TRUE(app.pick_and_open("place"));
    ASSERT_TRUE(app.ui_state.open_dialog);
    EXPECT_EQ(app.ui_state.open_dialog->to_value(),
              (Value{{"id", "pdfImport"}, {"fields", {{"path", "/w/Scan.PDF"}, {"page", "1"}, {"pages", 3}}}}));
    // A refused InDesign file opens the guide with the refusal as its notice; in English too.
    BrivaneApp english = make_app();
    english.ui_state.language = "";
    english.services.pick_file = [](const std::string&) { return std::optional<std::string>("C:\\Work\\Cover.indd"); };
    ASSERT_TRUE(english.pick_and_open("open"));
    EXPECT_TRUE(english.ui_state.idml_guide_open);
    EXPECT_EQ(english.ui_state.idml_notice, english.ui_state.status_text);
    EXPECT_TRUE(english.ui_state.status_text.starts_with("\xE2\x80\x9C" "Cover.indd\xE2\x80\x9D is an InDesign document"));
    // A host without a blocking dialog is asked to let the user pick later.
    BrivaneApp host = make_app();
    Names asked;
    host.services.request_pick = [&](const std::string& kind) { asked.push_back(kind); };
    EXPECT_EQ(host.pick_and_open("place"), Value());
    EXPECT_EQ(asked, Names{"place"});
}

TEST(OpenFiles, Drops) {
    const struct {
        const char* name;
        Names paths;
        bool import_dialog_open;
        Names commands;
        Names imported;  // the image-import dialog's list, when it opened
    } cases[] = {
        {"two images and a document", {"/d/b.jpg", "/d/doc.qdrl", "/d/a.png"}, false,
         {"quendrel.newFromTemplate", "file.open"}, {"/d/a.png", "/d/b.jpg"}},
        {"one image", {"/d/photo.webp"}, false, {"quendrel.newFromTemplate", "file.place"}, {}},
        {"a name that is only an extension", {"/d/.png"}, false, {"quendrel.newFromTemplate", "file.place"}, {}},
        {"an image while importing", {"/d/c.PNG"}, true, {}, {}},
        {"InDesign", {"/d/old.INDD"}, false, {}, {}},
        {"empty and documents", {"", "/d/x.brivane", "/d/y.IDML"}, false, {"file.open", "file.open"}, {}},
    };
    for (const auto& c : cases) {
        BrivaneApp app = make_app();
        if (c.import_dialog_open) app.ui_state.open_dialog = brivane::ui::Dialog{"qdImportImages", {}};
        Commands commands(app);
        app.open_dropped(c.paths);
        EXPECT_EQ(commands.ids, c.commands) << c.name;
        // The blank document of a drop keeps the template's starting layout; the one made for
        // the image import dialog does not.
        if (!commands.ids.empty() && commands.ids[0] == "quendrel.newFromTemplate") {
            EXPECT_EQ(commands.args[0], (Value{{"template", "vierge"}, {"layout", c.imported.empty()}, {"lang", "fr"}}));
        }
        if (!c.imported.empty()) {
            ASSERT_TRUE(app.ui_state.open_dialog) << c.name;
            EXPECT_EQ(app.ui_state.open_dialog->id, "qdImportImages");
            EXPECT_EQ(app.ui_state.open_dialog->fields.at("paths"), Value(c.imported)) << c.name;
        }
        // A failed command leaves its error as the status.
        if (!commands.ids.empty() && commands.ids.back().starts_with("file.")) {
            EXPECT_FALSE(app.ui_state.status_text.empty()) << c.name;
        }
    }
    EXPECT_EQ(brivane::ui::path_extension("/a.b/name"), std::nullopt);
    EXPECT_EQ(brivane::ui::path_extension("/a/.."), std::nullopt);
    EXPECT_EQ(brivane::ui::path_extension("/a/x.tar.gz"), "gz");
}

// Every road of the window that opens a file already open brings that document forward and
// says so: the open picker, a drop, the command line and the Book panel's member button.
TEST(OpenFiles, AFileOpenAlreadyIsBroughtForward) {
    const fs::path dir = fs::path(::testing::TempDir()) / "frame_open_twice";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "twice.qdrl").string();
    const struct {
        const char* road;
        std::function<void(BrivaneApp&)> open;
    } roads[] = {
        {"picker", [&](BrivaneApp& app) { (void)app.pick_and_open("open"); }},
        {"drop", [&](BrivaneApp& app) { app.open_dropped({path}); }},
        {"command line, Book panel", [&](BrivaneApp& app) { (void)brivane::ui::opening::open_document(app, path); }},
    };
    for (const auto& r : roads) {
        BrivaneApp app = make_app();
        app.services.pick_file = [&](const std::string&) { return std::optional<std::string>(path); };
        ASSERT_TRUE(app.session.execute("file.new", Value::object()));
        ASSERT_TRUE(app.session.execute("file.saveAs", {{"path", path}}));
        ASSERT_TRUE(app.session.execute("file.new", Value::object()));
        r.open(app);
        EXPECT_EQ(app.session.docs.size(), 2u) << r.road;
        EXPECT_EQ(app.session.active, 0u) << r.road;
        EXPECT_EQ(app.ui_state.status_text, "twice.qdrl est d\u00E9j\u00E0 ouvert") << r.road;
    }
}

TEST(OpenFiles, PickedByTheHost) {
    BrivaneApp app = make_app();
    app.services.picked_files = std::make_shared<Services::PickedFiles>();
    const Services::Bytes bytes = {'h', 'i'};
    for (const char* name : {"Colors.ASE", "Book.qdrl", "notes.txt", "old.indd"})
        app.services.picked_files->files.emplace_back(name, bytes);
    Commands commands(app);
    Frame first;
    app.logic(first);  // not before the interface is ready
    EXPECT_TRUE(commands.ids.empty());
    Frame second;
    app.logic(second);
    EXPECT_EQ(commands.ids, (Names{"swatch.load", "file.openBytes", "file.place"}));
    EXPECT_EQ(commands.args[0], (Value{{"base64", "aGk="}}));
    EXPECT_EQ(commands.args[1], (Value{{"name", "Book"}, {"base64", "aGk="}}));
    EXPECT_EQ(commands.args[2], (Value{{"name", "notes.txt"}, {"base64", "aGk="}}));
    EXPECT_TRUE(app.services.picked_files->files.empty());
    // The last one was refused; the one before failed with its name.
    EXPECT_TRUE(app.ui_state.idml_guide_open);
    Frame third;
    app.services.picked_files->files.emplace_back("notes.txt", bytes);
    app.logic(third);
    EXPECT_TRUE(app.ui_state.status_text.starts_with("notes.txt : ")) << app.ui_state.status_text;  // French
}

// A popup is drawn in the frame after the one that opens it (the toolkit measures it unseen
// first), and the loop asks for that frame itself: run as the window's idle loop runs, frames
// only while the loop wants one, the page menu a right click opens is shown; then the loop rests.
TEST(FrameLogic, APopupIsShownWithoutWaitingForInput) {
    BrivaneApp app = make_app();
    app.ui_state.language = "";
    app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document()));
    app.ui_state.openPanel = "pages";
    FrameDriver driver(app);
    driver.settle();
    driver.step(3);
    const brivane::ui::kit::WidgetRecord* page = driver.widget("page 1");
    ASSERT_NE(page, nullptr);
    const auto c = page->rect.centre();
    driver.send({input::PointerMoved{c.x, c.y}, input::PointerButton{c.x, c.y, input::Button::Secondary, true, {}},
                 input::PointerButton{c.x, c.y, input::Button::Secondary, false, {}}});
    int frames = 0;
    do {
        driver.step();
    } while (driver.loop().wants_frame() && ++frames < 30);
    EXPECT_LT(frames, 30) << "the loop never rests";
    ASSERT_TRUE(driver.widget_of("menuItem", "Delete Page"));
    const ImGuiContext* g = ImGui::GetCurrentContext();
    ASSERT_GT(g->OpenPopupStack.Size, 0);
    const ImGuiWindow* menu = g->OpenPopupStack.back().Window;
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->Hidden);
}

}  // namespace frame_test
