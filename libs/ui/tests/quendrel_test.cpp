// The print workflow's interface: images opened in another application and watched for changes
// (the launcher faked, so no editor starts), and the bleed and table-of-contents dialogs as they
// open and confirm.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/tests/fixture.h"
#include "images/png_out.h"
#include "ui/app.h"
#include "doc/styles/styles.h"
#include "doc/styles/text_styles.h"
#include "support/driver.h"
#include "support/hook_language.h"
#include "ui/dialogs/confirm.h"
#include "ui/dialogs/dialog.h"
#include "ui/i18n.h"
#include "ui/kit/memory.h"
#include "ui/menus/bar.h"
#include "ui/quendrel/bleed.h"
#include "ui/quendrel/controls.h"
#include "ui/quendrel/links.h"
#include "ui/quendrel/toc.h"

namespace quendrel_test {

namespace fs = std::filesystem;
namespace q = brivane::ui::quendrel;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::Dialog;
using brivane::ui::testing::FrameDriver;

constexpr double MM = 72.0 / 25.4;

// A folder of the test's own, removed at the end.
struct TempDir {
    fs::path path;
    explicit TempDir(std::string_view name) : path(fs::temp_directory_path() / fmt::format("{}_{}", name, ::getpid())) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

// A plain PNG of the given size.
void write_png(const fs::path& path, std::uint32_t width, std::uint32_t height) {
    const std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4, 120);
    const auto png = brivane::images::encode_png(rgba, width, height);
    ASSERT_TRUE(png);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
}

// What the faked host was asked: each launch (application, path) and each id the road received.
struct Host {
    std::vector<std::pair<std::optional<std::string>, std::string>> launched;
    std::optional<std::string> launch_error;  // the launcher fails with this text
    std::optional<std::string> picked;        // the application picker's answer; none: cancelled
    std::vector<std::pair<std::string, Value>> runs;
    Value last(std::string_view id) const {
        for (auto it = runs.rbegin(); it != runs.rend(); ++it)
            if (it->first == id) return it->second;
        return nullptr;
    }
    std::size_t count(std::string_view id) const {
        return std::size_t(std::count_if(runs.begin(), runs.end(), [&](const auto& r) { return r.first == id; }));
    }
};

BrivaneApp make_app(Host& host, std::size_t documents) {
    brivane::ui::Services services;
    services.open_file = [&host](const std::optional<std::string>& app,
                                 const std::string& path) -> std::expected<void, std::string> {
        if (host.launch_error) return std::unexpected(*host.launch_error);
        host.launched.emplace_back(app, path);
        return {};
    };
    services.pick_file = [&host](const std::string& kind) -> std::optional<std::string> {
        EXPECT_EQ(kind, "application");
        return host.picked;
    };
    BrivaneApp app{brivane::engine::Session(), std::move(services)};
    app.ui_state.language = "";
    app.on_run = [&host](std::string_view id, const Value& args) { host.runs.emplace_back(std::string(id), args); };
    for (std::size_t i = 0; i < documents; ++i)
        app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document(1, false)));
    if (documents) app.session.set_active(0);
    // The watcher's last poll is kept across tests in the interface's memory.
    brivane::ui::kit::memory().remove(brivane::ui::kit::text_key({"qd-watch-links"}));
    return app;
}

// Writes a PNG of that size and places it into the active document; its asset.
std::uint64_t place(BrivaneApp& app, const fs::path& image, std::uint32_t width, std::uint32_t height) {
    write_png(image, width, height);
    const auto placed = app.run("file.place", {{"path", image.string()}});
    EXPECT_TRUE(placed) << placed.error();
    return placed ? (*placed)["asset"].get<std::uint64_t>() : 0;
}

TEST(QuendrelLinks, PathsNamesAndStamps) {
    const struct {
        const char* path;
        const char* name;
        const char* kind;
    } cases[] = {
        {"/pics/photo.jpg", "photo.jpg", "jpg"},
        {"/pics/Photo.JPG", "Photo.JPG", "jpg"},
        {"/pics/archive.tar.GZ", "archive.tar.GZ", "gz"},
        {"/pics/folder/", "folder", ""},
        {"/pics/folder/.", "folder", ""},
        {"/pics/.hidden", ".hidden", ""},
        {"/pics/.hidden.PNG", ".hidden.PNG", "png"},
        {"/pics/noext", "noext", ""},
        {"/pics/ÉTÉ.ÉPS", "ÉTÉ.ÉPS", "éps"},
        {"/pics/..", "/pics/..", ""},
        {"/", "/", ""},
        {"", "", ""},
        {"trailing.", "trailing.", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(q::file_name(c.path), c.name) << c.path;
        EXPECT_EQ(q::extension_key(c.path), c.kind) << c.path;
    }
    EXPECT_EQ(q::file_name("/pics/bad\xFF.png"), "bad\xEF\xBF\xBD.png");
    for (const auto& [app, label] :
         std::vector<std::pair<std::string, std::string>>{{"/Applications/Preview.app", "Preview"},
                                                          {"/Applications/Preview.app/", "Preview"},
                                                          {"C.exe.app.app", "C"},
                                                          {"/usr/bin/gimp", "gimp"},
                                                          {"tool.app.exe", "tool.app"}})
        EXPECT_EQ(q::application_label(app), label) << app;

    TempDir dir("quendrel_stamps");
    const fs::path file = dir.path / "a.png";
    EXPECT_EQ(q::file_stamp(file.string()), std::nullopt);
    std::ofstream(file) << "12345";
    const auto stamp = q::file_stamp(file.string());
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->second, 5u);
    // Before 1970 counts as unreadable.
    const timespec times[2] = {{0, UTIME_OMIT}, {-86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_EQ(q::file_stamp(file.string()), std::nullopt);
}

TEST(QuendrelLinks, LaunchChoosesAndRemembersTheApplication) {
    TempDir dir("quendrel_launch");
    Host host;
    BrivaneApp app = make_app(host, 1);
    const fs::path image = dir.path / "photo.png";
    const std::uint64_t asset = place(app, image, 20, 10);
    const std::uint64_t doc = app.session.active_state()->uid;

    // The system's application, with the file the engine names.
    const auto opened = app.run("app.editOriginal", {{"asset", asset}});
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(*opened, (Value{{"path", image.string()}, {"asset", asset}, {"app", nullptr}, {"extracted", false}}));
    EXPECT_EQ(host.last("links.editTarget"), (Value{{"asset", asset}}));
    ASSERT_EQ(host.launched.size(), 1u);
    EXPECT_EQ(host.launched[0], (std::pair<std::optional<std::string>, std::string>{std::nullopt, image.string()}));
    ASSERT_EQ(app.watched_links.size(), 1u);
    EXPECT_EQ(app.watched_links[0], (q::WatchedLink{q::file_stamp(image.string()), image.string(), doc, asset, false}));
    EXPECT_EQ(app.ui_state.status_text, "photo.png is open. Save the image: Tamsivo reloads it.");

    // "Edit With": cancelled, nothing is launched and the status bar says so; without a picker
    // of the host's, the in-window dialog asks.
    EXPECT_EQ(app.run("app.editWith", {{"asset", asset}}), Value());
    EXPECT_EQ(app.ui_state.status_text, "No application was chosen: the image was not opened");
    const auto picker = std::move(app.services.pick_file);
    app.services.pick_file = nullptr;
    EXPECT_EQ(app.run("app.editWith", {{"asset", asset}}), Value());
    ASSERT_TRUE(app.pending_pick && app.pending_pick->dialog);
    EXPECT_EQ(app.pending_pick->request.kind, "application");
    app.finish_pick({});
    app.services.pick_file = picker;
    EXPECT_EQ(host.launched.size(), 1u);
    // Chosen: remembered for the kind, and the same graphic watched once.
    host.picked = "/Applications/Preview.app";
    const auto with = app.run("app.editWith", {{"asset", asset}});
    ASSERT_TRUE(with) << with.error();
    EXPECT_EQ((*with)["app"], "/Applications/Preview.app");
    EXPECT_EQ(app.ui_state.status_text, "photo.png is open with Preview. Save the image: Tamsivo reloads it.");
    EXPECT_EQ(app.ui_state.imageEditors, (std::map<std::string, std::string>{{"png", "/Applications/Preview.app"}}));
    EXPECT_EQ(app.watched_links.size(), 1u);
    // A file of the same kind in capitals opens in the remembered application; no parameters
    // take the selected graphic (the frame just placed).
    const fs::path capitals = dir.path / "SCAN.PNG";
    const std::uint64_t second = place(app, capitals, 8, 8);
    ASSERT_TRUE(app.run("app.editOriginal", Value::object()));
    EXPECT_EQ(host.launched.back(),
              (std::pair<std::optional<std::string>, std::string>{"/Applications/Preview.app", capitals.string()}));
    ASSERT_EQ(app.watched_links.size(), 2u);
    EXPECT_EQ(app.watched_links[1].asset, second);
    // An empty "app" forgets the kind's application and uses the system's.
    const auto plain = app.run("app.editOriginal", {{"asset", asset}, {"app", ""}});
    ASSERT_TRUE(plain);
    EXPECT_EQ((*plain)["app"], nullptr);
    EXPECT_TRUE(app.ui_state.imageEditors.empty());
    EXPECT_EQ(host.launched.back().first, std::nullopt);
    EXPECT_EQ(app.watched_links.back().asset, asset);  // relaunched: moved to the end

    // Failures: the engine's error unchanged; a launch that fails or cannot be made adds nothing.
    const std::size_t launches = host.launched.size();
    EXPECT_EQ(app.run("app.editOriginal", {{"asset", 999}}),
              std::unexpected(std::string("invalid parameters for `links.editTarget`: no such graphic")));
    host.launch_error = "Permission denied";
    EXPECT_EQ(app.run("app.editOriginal", {{"asset", asset}, {"app", "/opt/editor"}}),
              std::unexpected(std::string("The image cannot be opened: Permission denied")));
    // In French the system's message is shown in French too, as the status bar shows it.
    app.ui_state.language = "fr";
    EXPECT_EQ(app.run("app.editOriginal", {{"asset", asset}, {"app", "/opt/editor"}}),
              std::unexpected(std::string("Impossible d'ouvrir l'image : Permission refusée")));
    app.ui_state.language = "";
    app.services.open_file = nullptr;
    EXPECT_EQ(app.run("app.editOriginal", {{"asset", asset}}),
              std::unexpected(fmt::format("The image cannot be opened: {}", std::strerror(ENOSYS))));
    // From the menus the reason is the status text.
    app.ui_state.status_text.clear();
    brivane::ui::menus::activate(app, "app.editOriginal", nullptr);
    EXPECT_EQ(app.ui_state.status_text, fmt::format("The image cannot be opened: {}", std::strerror(ENOSYS)));
    EXPECT_EQ(host.launched.size(), launches);
    EXPECT_EQ(app.watched_links.size(), 2u);

    // At most 64 entries: the oldest goes.
    host.launch_error.reset();
    app.services.open_file = [&host](const std::optional<std::string>& a,
                                     const std::string& p) -> std::expected<void, std::string> {
        host.launched.emplace_back(a, p);
        return {};
    };
    app.watched_links.clear();
    for (std::uint64_t i = 0; i < 64; ++i) app.watched_links.push_back({std::nullopt, "/x", 77, 1000 + i, false});
    ASSERT_TRUE(app.run("app.editOriginal", {{"asset", asset}}));
    ASSERT_EQ(app.watched_links.size(), 64u);
    EXPECT_EQ(app.watched_links.front().asset, 1001u);
    EXPECT_EQ(app.watched_links.back().asset, asset);
}

TEST(QuendrelLinks, EmbeddedGraphicOpensItsCopy) {
    TempDir dir("quendrel_embedded");
    // The unsaved document's copy goes to this test's own temporary folder.
    const std::optional<std::string> was = std::getenv("TMPDIR") ? std::optional(std::getenv("TMPDIR")) : std::nullopt;
    ::setenv("TMPDIR", dir.path.c_str(), 1);
    Host host;
    BrivaneApp app = make_app(host, 1);
    const fs::path image = dir.path / "photo.png";
    const std::uint64_t asset = place(app, image, 4, 4);
    ASSERT_TRUE(app.run("links.embed", {{"asset", asset}}));
    const auto opened = app.run("app.editOriginal", {{"asset", asset}, {"app", "/usr/bin/gimp"}});
    if (was) ::setenv("TMPDIR", was->c_str(), 1);
    else ::unsetenv("TMPDIR");
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ((*opened)["extracted"], true);
    EXPECT_NE((*opened)["path"], image.string());
    EXPECT_EQ(app.ui_state.status_text,
              "Embedded image: a copy (photo.png) is open with gimp. Save it: Tamsivo reloads it.");
}

TEST(QuendrelLinks, WatcherReloadsASettledChangeOfTheActiveDocument) {
    TempDir dir("quendrel_watch");
    Host host;
    BrivaneApp app = make_app(host, 2);
    const fs::path image = dir.path / "photo.png";
    const std::uint64_t asset = place(app, image, 20, 10);
    ASSERT_TRUE(app.run("app.editOriginal", {{"asset", asset}}));
    const auto status = [&] { return app.run("links.list", Value::object()).value()[0]["status"]; };
    const auto reloads = [&] { return host.count("links.update"); };
    const auto touch = [&](std::int64_t seconds) {
        const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, image.c_str(), times, 0), 0);
    };
    const std::string reloaded = "photo.png: changed image reloaded.";

    q::poll_links(app, 10);
    EXPECT_EQ(reloads(), 0u);
    // Saved twice within a second: the change is seen, then seen again, then applied once it
    // stayed for a poll.
    write_png(image, 30, 10);
    touch(2'000'000'000);
    q::poll_links(app, 10.5);  // under a second since the last poll: not looked at
    EXPECT_FALSE(app.watched_links[0].pending);
    q::poll_links(app, 11);
    EXPECT_TRUE(app.watched_links[0].pending);
    EXPECT_EQ(status(), "modified");
    write_png(image, 40, 10);  // a new size
    q::poll_links(app, 12);
    EXPECT_EQ(reloads(), 0u);
    q::poll_links(app, 13);
    EXPECT_EQ(reloads(), 1u);
    EXPECT_FALSE(app.watched_links[0].pending);
    EXPECT_EQ(status(), "ok");
    EXPECT_EQ(app.ui_state.status_text, reloaded);
    q::poll_links(app, 14);
    EXPECT_EQ(reloads(), 1u);

    // A change of the time alone counts; nothing to reload leaves the status alone.
    app.ui_state.status_text = "kept";
    touch(2'000'000'100);
    q::poll_links(app, 15);
    q::poll_links(app, 16);
    EXPECT_EQ(reloads(), 2u);
    EXPECT_EQ(app.ui_state.status_text, "kept");

    // A change made while another document is active waits for it to be active again.
    write_png(image, 50, 10);
    app.session.set_active(1);
    q::poll_links(app, 17);
    q::poll_links(app, 18);
    EXPECT_EQ(reloads(), 2u);
    EXPECT_TRUE(app.watched_links[0].pending);
    app.session.set_active(0);
    q::poll_links(app, 19);
    EXPECT_EQ(reloads(), 3u);
    EXPECT_EQ(app.ui_state.status_text, reloaded);

    // A file that goes away: nothing until it is back and has stayed for a poll.
    fs::remove(image);
    q::poll_links(app, 20);
    EXPECT_EQ(app.watched_links[0].stamp, std::nullopt);
    EXPECT_FALSE(app.watched_links[0].pending);
    q::poll_links(app, 21);
    EXPECT_EQ(reloads(), 3u);
    write_png(image, 60, 10);
    q::poll_links(app, 22);
    EXPECT_TRUE(app.watched_links[0].pending);
    q::poll_links(app, 23);
    EXPECT_EQ(reloads(), 4u);

    // A file that no longer reads as an image: the reason, and no retry until it changes again.
    std::ofstream(image, std::ios::binary | std::ios::trunc) << "not an image";
    q::poll_links(app, 24);
    q::poll_links(app, 25);
    EXPECT_EQ(reloads(), 5u);
    EXPECT_TRUE(app.ui_state.status_text.starts_with("photo.png could not be reloaded: ")) << app.ui_state.status_text;
    EXPECT_NE(app.ui_state.status_text.find("unsupported or corrupt image"), std::string::npos);
    q::poll_links(app, 26);
    EXPECT_EQ(reloads(), 5u);
}

// ---- the workflow dialogs' numbers

TEST(QuendrelControls, NumbersAsShownAndAsRead) {
    const std::pair<double, const char*> shown[] = {
        {210.0, "210"}, {148.5, "148.5"}, {12.34, "12.3"}, {0.0, "0"},
        {-0.04, "-0"},  {2.96, "3"},      {0.05, "0.1"},   {1e21, "1000000000000000000000"},
        {NAN, "NaN"},   {3.5, "3.5"}};
    for (const auto& [v, text] : shown) EXPECT_EQ(q::fmt_dot(v), text) << v;
    auto& french = brivane::ui::i18n::french_flag();
    const bool was = french.load();
    french = true;
    EXPECT_EQ(q::fmt(3.5), "3,5");
    EXPECT_EQ(q::fmt_dot(3.5), "3.5");
    french = false;
    EXPECT_EQ(q::fmt(3.5), "3.5");
    french = was;

    // A size reads by the one rule of number fields, in millimetres: the comma reads as the point
    // in either language; white space inside a number is dropped, as in every field ("1 000"); a
    // unit is read as written; words are not numbers.
    Dialog d{"qdBleed", {}};
    const std::pair<Value, std::optional<double>> read[] = {{"12,5 mm", 12.5},
                                                            {" 12.5mm ", 12.5},
                                                            {"12.5", 12.5},
                                                            {"20mmmm", std::nullopt},
                                                            {"1in", 25.4},
                                                            {"3p", 12.7},
                                                            {"20", 20.0},
                                                            {"+3", 3.0},
                                                            {"1e2", 100.0},
                                                            {"mm", std::nullopt},
                                                            {"", std::nullopt},
                                                            {"1 000", 1000.0},
                                                            {3, 3.0},
                                                            {16.5, 16.5},
                                                            {true, std::nullopt},
                                                            {nullptr, std::nullopt},
                                                            {"12abc3", std::nullopt},
                                                            {"inf", std::nullopt},
                                                            {"1,2,3", std::nullopt}};
    for (const bool in_french : {true, false}) {
        french = in_french;
        for (const auto& [value, expected] : read) {
            d.fields.insert_or_assign("x", value);
            EXPECT_EQ(q::num(d, "x"), expected) << value.dump() << in_french;
        }
    }
    french = was;
    EXPECT_EQ(q::num(d, "missing"), std::nullopt);
}

// ---- bleed and printer template

// An app over one document of A4 pages with the given bleed (mm: top, bottom, inside, outside).
BrivaneApp bleed_app(Host& host, bool facing, std::array<double, 4> bleed_mm) {
    BrivaneApp app = make_app(host, 1);
    brivane::doc::Document d = *app.session.active_state()->doc;
    d.settings.mut().pageWidth = 210 * MM;
    d.settings.mut().pageHeight = 297 * MM;
    d.settings.mut().facingPages = facing;
    for (std::size_t i = 0; i < 4; ++i) d.settings.mut().bleed[i] = bleed_mm[i] * MM;
    d.swatches.push_back(d.swatches.back());
    d.swatches.mut().back().name = "Kraft";
    app.session.active_state()->doc = std::make_shared<const brivane::doc::Document>(std::move(d));
    return app;
}

TEST(QuendrelBleed, OpensFromTheDocument) {
    Host host;
    BrivaneApp none = make_app(host, 0);
    ASSERT_TRUE(none.run("app.bleedDialog", Value::object()));
    ASSERT_TRUE(none.ui_state.open_dialog);
    EXPECT_EQ(none.ui_state.open_dialog->to_value()["fields"], (Value{{"background", "black"},
                                                                      {"bleed", "3"},
                                                                      {"extend", true},
                                                                      {"facing", false},
                                                                      {"minPpi", "300"},
                                                                      {"noSpine", false},
                                                                      {"profile", ""},
                                                                      {"profileName", ""},
                                                                      {"safe", "5"},
                                                                      {"singlePages", false},
                                                                      {"swatch", ""},
                                                                      {"trimHeight", "297"},
                                                                      {"trimWidth", "210"}}));
    const struct {
        bool facing;
        std::array<double, 4> bleed;
        const char* applied;  // a background applied first, or none
        const char* bleed_text;
        bool no_spine;
        const char* background;
        const char* swatch;
    } cases[] = {
        {true, {3, 3, 0, 3}, nullptr, "3", false, "none", ""},
        {false, {3, 3, 0, 3}, nullptr, "3", true, "none", ""},
        {false, {0, 0, 0, 0}, nullptr, "3", false, "black", ""},
        {false, {5, 5, 5, 5}, nullptr, "5", false, "none", ""},
        {false, {2.5, 2.5, 2.5, 2.5}, "Kraft", "2.5", false, "swatch", "Kraft"},
        {false, {3, 3, 3, 3}, "richBlack", "3", false, "richBlack", ""},
        {false, {3, 3, 3, 3}, "black", "3", false, "black", ""},
    };
    for (const auto& c : cases) {
        BrivaneApp app = bleed_app(host, c.facing, c.bleed);
        if (c.applied) {
            const auto applied = app.run("quendrel.applyBleed", {{"bleed", c.bleed[0]}, {"background", c.applied}});
            ASSERT_TRUE(applied) << applied.error();
        }
        const Dialog d = q::bleed_dialog(app);
        EXPECT_EQ(d.id, "qdBleed");
        EXPECT_EQ(d.s("trimWidth"), "210");
        EXPECT_EQ(d.s("bleed"), c.bleed_text) << c.bleed[0];
        EXPECT_EQ(d.b("noSpine"), c.no_spine) << c.facing;
        EXPECT_EQ(d.b("facing"), c.facing);
        EXPECT_EQ(d.s("background"), c.background) << (c.applied ? c.applied : "-");
        EXPECT_EQ(d.s("swatch"), c.swatch);
    }
}

TEST(QuendrelBleed, ConfirmChecksSizesAppliesAndReports) {
    Host host;
    BrivaneApp app = bleed_app(host, false, {0, 0, 0, 0});
    const auto confirm = [&](Value fields) {
        Dialog d = q::bleed_dialog(app);
        for (const auto& [k, v] : fields.items()) d.fields.insert_or_assign(k, v);
        app.ui_state.open_dialog = d;
        host.runs.clear();
        return brivane::ui::dialogs::confirm(app);
    };
    // Refused before anything runs: the dialog opens again with the reason, in the interface's
    // language, said in its status line; a text no field takes is refused by the field's label,
    // its bound in millimetres; a blank size by the dialog's own words, in its message line.
    struct Refused {
        Value fields;
        const char* english;
        const char* french;
        const char* line;  // the dialog's field that says it
    };
    const Refused refused[] = {
        {{{"trimWidth", "abc"}},
         "Trim width (mm): \u201cabc\u201d is not a number",
         "Largeur finie (mm) : \u00ab abc \u00bb n'est pas un nombre",
         "status"},
        {{{"trimHeight", ""}},
         "Type the trim width and height in mm.",
         "Indiquez la largeur et la hauteur finies en mm.",
         "message"},
        {{{"bleed", "20.5"}},
         "Bleed (mm): \u201c20.5\u201d is too large: at most 20",
         "Fond perdu (mm) : \u00ab 20.5 \u00bb est trop grand : au plus 20",
         "status"},
        {{{"bleed", "-1"}},
         "Bleed (mm): \u201c-1\u201d is too small: at least 0",
         "Fond perdu (mm) : \u00ab -1 \u00bb est trop petit : au moins 0",
         "status"},
        {{{"bleed", "nan"}},
         "Bleed (mm): \u201cnan\u201d is not a number",
         "Fond perdu (mm) : \u00ab nan \u00bb n'est pas un nombre",
         "status"},
        {{{"bleed", ""}},
         "The bleed must be between 0 and 20 mm.",
         "Le fond perdu doit être compris entre 0 et 20 mm.",
         "message"},
        {{{"safe", "x"}},
         "Safety margin for text (mm): \u201cx\u201d is not a number",
         "Marge de sécurité du texte (mm) : \u00ab x \u00bb n'est pas un nombre",
         "status"},
        {{{"minPpi", "0"}},
         "Minimum image resolution (ppi): \u201c0\u201d is too small: at least 1",
         "Résolution minimale des images (ppp) : \u00ab 0 \u00bb est trop petit : au moins 1",
         "status"},
    };
    for (const std::string language : {"", "fr"})
        for (const Refused& c : refused) {
            app.ui_state.language = language;
            const ui_test::HookLanguage hook(!language.empty());
            const std::string text = language.empty() ? c.english : c.french;
            const auto r = confirm(c.fields);
            EXPECT_EQ(r, std::unexpected(text)) << c.fields.dump() << " " << (r ? r->dump() : r.error());
            ASSERT_TRUE(app.ui_state.open_dialog);
            EXPECT_EQ(app.ui_state.open_dialog->s(c.line), text);
            EXPECT_TRUE(host.runs.empty());
        }
    app.ui_state.language = "fr";
    // Within 0.05 mm of the page no size is sent; the spine side without bleed on single pages.
    const auto applied = confirm({{"trimWidth", "210,03 mm"},
                                  {"bleed", "20"},
                                  {"noSpine", true},
                                  {"extend", false},
                                  {"background", "swatch"},
                                  {"swatch", "Kraft"},
                                  {"safe", ""},
                                  {"minPpi", "150"}});
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(host.count("layout.documentSetup"), 0u);
    EXPECT_EQ(host.last("quendrel.applyBleed"), (Value{{"background", "Kraft"},
                                                       {"bleed", {20.0, 20.0, 0.0, 20.0}},
                                                       {"extend", false},
                                                       {"minPpi", 150.0},
                                                       {"safe", 5.0},
                                                       {"singlePages", false}}));
    EXPECT_EQ(app.ui_state.status_text, fmt::format("Fond perdu appliqué : {} objet(s) agrandi(s), {} fond(s).",
                                                    (*applied)["extended"].dump(), (*applied)["backgrounds"].dump()));
    ASSERT_TRUE(app.ui_state.open_dialog);
    EXPECT_EQ(app.ui_state.open_dialog->id, "qdBleedReport");
    EXPECT_EQ(app.ui_state.open_dialog->fields.at("bleed"), (*applied)["bleed"]);
    // Another trim size resizes the document first; facing pages with single pages send one bleed.
    ASSERT_TRUE(confirm({{"trimWidth", "148.6"},
                         {"trimHeight", "210"},
                         {"bleed", "3"},
                         {"facing", true},
                         {"singlePages", true},
                         {"noSpine", true},
                         {"background", "richBlack"},
                         {"swatch", "Kraft"}}));
    const Value setup = host.last("layout.documentSetup");
    EXPECT_NEAR(setup["width"].get<double>(), 148.6 * MM, 1e-9);
    EXPECT_NEAR(setup["height"].get<double>(), 210 * MM, 1e-9);
    EXPECT_EQ(setup["adjustLayout"], true);
    EXPECT_EQ(host.last("quendrel.applyBleed")["bleed"], 3.0);
    EXPECT_EQ(host.last("quendrel.applyBleed")["singlePages"], true);
    EXPECT_EQ(host.last("quendrel.applyBleed")["background"], "richBlack");
    // The engine's refusal: an empty swatch name.
    const auto empty = confirm({{"trimWidth", "148.6"}, {"background", "swatch"}, {"swatch", ""}});
    ASSERT_FALSE(empty);
    EXPECT_TRUE(empty.error().starts_with("Fond perdu non appliqué : ")) << empty.error();
    EXPECT_EQ(app.ui_state.open_dialog->id, "qdBleed");
    EXPECT_EQ(app.ui_state.open_dialog->s("message"), empty.error());
    // No document: nothing to resize, and the engine refuses the bleed.
    BrivaneApp none = make_app(host, 0);
    none.ui_state.open_dialog = q::bleed_dialog(none);
    const auto nothing = brivane::ui::dialogs::confirm(none);
    ASSERT_FALSE(nothing);
    EXPECT_TRUE(nothing.error().starts_with("Bleed not applied: ")) << nothing.error();
}

TEST(QuendrelBleed, ProfilesSavedSortedChosenAndDeleted) {
    Host host;
    BrivaneApp app = bleed_app(host, false, {3, 3, 3, 3});
    Dialog d = q::bleed_dialog(app);
    d.fields.insert_or_assign("trimWidth", "148,5");
    d.fields.insert_or_assign("bleed", "");
    d.fields.insert_or_assign("noSpine", true);
    for (const char* name : {"imprimerie", "Zeta", "Imprimerie", "alpha"}) q::save_printer_profile(app, d, name);
    std::vector<std::string> names;
    for (const auto& p : app.ui_state.printerProfiles) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "imprimerie", "Imprimerie", "Zeta"}));
    EXPECT_EQ(d.s("profile"), "alpha");
    const brivane::ui::PrinterProfile& saved = app.ui_state.printerProfiles[0];
    EXPECT_EQ(saved.trimWidth, 148.5);
    EXPECT_EQ(saved.bleed, 3);  // unreadable: the default
    EXPECT_TRUE(saved.noSpine);
    EXPECT_EQ(saved.minPpi, 300);
    // Saving an exact name again replaces it.
    d.fields.insert_or_assign("minPpi", "150");
    q::save_printer_profile(app, d, "Zeta");
    EXPECT_EQ(app.ui_state.printerProfiles.size(), 4u);
    EXPECT_EQ(app.ui_state.printerProfiles.back().minPpi, 150);
    Dialog fresh = q::bleed_dialog(app);
    q::choose_printer_profile(fresh, app.ui_state.printerProfiles.back());
    EXPECT_EQ(fresh.s("profileName"), "Zeta");
    EXPECT_EQ(fresh.s("trimWidth"), "148.5");
    EXPECT_EQ(fresh.s("minPpi"), "150");
    EXPECT_EQ(fresh.s("background"), "none");  // left as it was
}

TEST(QuendrelBleed, BodyAndReportByFrames) {
    Host host;
    BrivaneApp app = bleed_app(host, true, {3, 3, 0, 3});
    ASSERT_TRUE(app.run("app.bleedDialog", Value::object()));
    app.ui_state.open_dialog->fields.insert_or_assign("profileName", "  Atelier ");
    FrameDriver driver(app);
    driver.settle();
    // Facing pages: the single-pages choice instead of the spine one.
    EXPECT_NE(driver.widget("Single pages: bleed on the 4 sides of every page (turns Facing Pages off)"), nullptr);
    EXPECT_EQ(driver.widget("No bleed on the spine side (inside)"), nullptr);
    ASSERT_TRUE(driver.click("Rich black C60 M40 Y40 K100"));
    EXPECT_EQ(app.ui_state.open_dialog->s("background"), "richBlack");
    // A size the field refuses is not saved: the field is named.
    app.ui_state.open_dialog->fields.insert_or_assign("trimWidth", "abc");
    driver.settle();
    ASSERT_TRUE(driver.click("Save as Printer Profile"));
    EXPECT_TRUE(app.ui_state.printerProfiles.empty());
    EXPECT_EQ(app.ui_state.status_text, "Trim width (mm): \u201cabc\u201d is not a number");
    app.ui_state.open_dialog->fields.insert_or_assign("trimWidth", "210");
    driver.settle();
    ASSERT_TRUE(driver.click("Save as Printer Profile"));
    ASSERT_EQ(app.ui_state.printerProfiles.size(), 1u);
    EXPECT_EQ(app.ui_state.printerProfiles[0].name, "Atelier");
    driver.settle();
    ASSERT_TRUE(driver.click("Delete"));
    EXPECT_TRUE(app.ui_state.printerProfiles.empty());
    // OK applies and shows the report.
    ASSERT_TRUE(driver.click("  OK  "));
    driver.settle();
    ASSERT_TRUE(app.ui_state.open_dialog);
    EXPECT_EQ(app.ui_state.open_dialog->id, "qdBleedReport");
    EXPECT_NE(driver.widget("Nothing to report: the document is ready for a PDF export with bleed."), nullptr);
    // A report of many pages shows the first 40.
    Value gaps = Value::array();
    for (int i = 1; i <= 45; ++i) gaps.push_back(std::to_string(i));
    app.ui_state.open_dialog = Dialog::new_("qdBleedReport", {{"bleed", {2.5, 2.5, 2.5, 2.5}}, {"gaps", gaps}});
    driver.settle();
    EXPECT_EQ(driver.widget("Nothing to report: the document is ready for a PDF export with bleed."), nullptr);
    std::string forty;
    for (int i = 1; i <= 40; ++i) forty += (i > 1 ? ", " : "") + std::to_string(i);
    EXPECT_NE(driver.widget(fmt::format("Pages: {} … (+5)", forty)), nullptr);
    EXPECT_NE(driver.widget("Bleed (top / bottom / inside / outside): 2.5 / 2.5 / 2.5 / 2.5 mm"), nullptr);
}

// ---- table of contents

BrivaneApp toc_app(Host& host, bool frames) {
    BrivaneApp app = make_app(host, 0);
    app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document(4, frames)));
    app.session.set_active(0);
    brivane::doc::Document d = *app.session.active_state()->doc;
    for (const char* name : {"Heading 1", "Body", "Heading 2", "TOC Level 1", "Titre 2", "Heading 10", "heading 1"}) {
        brivane::doc::ParagraphStyle style;
        style.name = name;
        d.styles_mut().paragraph.push_back(std::move(style));
    }
    app.session.active_state()->doc = std::make_shared<const brivane::doc::Document>(std::move(d));
    return app;
}

TEST(QuendrelToc, OpensWithTheStylesAndTheTable) {
    Host host;
    BrivaneApp app = toc_app(host, false);
    ASSERT_TRUE(app.run("app.tocDialog", Value::object()));
    const Dialog& d = *app.ui_state.open_dialog;
    EXPECT_EQ(d.id, "qdToc");
    EXPECT_EQ(d.fields.at("title"), "Contents");
    EXPECT_EQ(d.fields.at("pageNumbers"), true);
    Value levels = d.fields.at("levels");  // one object, not dotted fields
    for (const char* builtin : {"[Basic Paragraph]", "[No Paragraph Style]", "TOC Level 1"})
        EXPECT_FALSE(levels.contains(builtin)) << builtin;
    EXPECT_EQ(levels["Heading 1"], 1);
    EXPECT_EQ(levels["Heading 2"], 2);
    EXPECT_EQ(levels["Titre 2"], 2);
    EXPECT_EQ(levels["Body"], 0);
    EXPECT_EQ(levels["Heading 10"], 0);
    EXPECT_EQ(levels["heading 1"], 0);
    app.ui_state.language = "fr";
    EXPECT_EQ(q::toc_dialog(app).fields.at("title"), "Sommaire");
    // The document's own table decides the levels and the title.
    {
        brivane::doc::Document doc = *app.session.active_state()->doc;
        doc.toc = brivane::doc::Toc{{}, "", {{"Chapitre", 1}, {"Heading 2", 3}}, false};
        app.session.active_state()->doc = std::make_shared<const brivane::doc::Document>(std::move(doc));
    }
    const Dialog with_table = q::toc_dialog(app);
    levels = with_table.fields.at("levels");
    EXPECT_EQ(levels["Chapitre"], 1);
    EXPECT_EQ(levels["Heading 2"], 3);
    EXPECT_EQ(levels["Heading 1"], 0);
    EXPECT_EQ(with_table.fields.at("title"), "");
    EXPECT_EQ(with_table.fields.at("pageNumbers"), true);
    // A table whose story is gone is not updated before an export.
    host.runs.clear();
    q::update_toc(app);
    EXPECT_TRUE(host.runs.empty());
}

TEST(QuendrelToc, ConfirmSendsTheEntriesAndKeepsTheSelectedFramesText) {
    Host host;
    BrivaneApp app = toc_app(host, true);
    app.ui_state.open_dialog = q::toc_dialog(app);
    app.ui_state.open_dialog->fields.insert_or_assign("levels", Value{{"Body", 0}, {"Heading 1", -1}});
    EXPECT_EQ(brivane::ui::dialogs::confirm(app), std::unexpected(std::string("choose at least one paragraph style")));
    EXPECT_TRUE(host.runs.empty());

    Dialog d = q::toc_dialog(app);
    d.fields.insert_or_assign("levels", Value{{"Body", 2.5}, {"Heading 1", 1}, {"Heading 2", 7}, {"X", "2"}});
    d.fields.insert_or_assign("pageNumbers", "yes");
    (void)q::toc_confirm(app, d);
    EXPECT_EQ(host.count("edit.clear"), 0u);
    EXPECT_EQ(host.last("toc.generate"),
              (Value{{"entries", {{{"level", 1}, {"style", "Heading 1"}}, {{"level", 7}, {"style", "Heading 2"}}}},
                     {"page", 1},
                     {"pageNumbers", false},
                     {"title", "Contents"}}));
    // The status says where the new frame went (page 1 is full: a page added after it).
    {
        const brivane::doc::Document& doc = *app.session.active_state()->doc;
        ASSERT_TRUE(doc.toc);
        const auto page = doc.page_of_item(doc.story(doc.toc->story)->frames.at(0));
        ASSERT_TRUE(page);
        EXPECT_EQ(app.ui_state.status_text,
                  fmt::format("Table of contents generated on page {}: 0 entries", doc.page_name(*page)));
    }
    // A selected text frame takes the table only when it is empty: one holding text keeps it,
    // and the table goes in a new frame; nothing is cleared either way.
    for (const char* text : {"Chapter one, as written", ""}) {
        brivane::engine::DocState& state = *app.session.active_state();
        brivane::doc::Document doc = *state.doc;
        doc.toc.reset();
        const auto made = doc.add_text_frame(brivane::doc::SpreadRef::doc(1), {40, 40, 200, 200},
                                             doc.layers.front().id, text, brivane::doc::ParaFormat::default_());
        ASSERT_TRUE(made);
        state.doc = std::make_shared<const brivane::doc::Document>(std::move(doc));
        state.selection.items = {made->first};
        host.runs.clear();
        ASSERT_TRUE(q::toc_confirm(app, d)) << text;
        ASSERT_EQ(host.runs.size(), 1u) << text;
        EXPECT_EQ(host.runs[0].first, "toc.generate");
        const brivane::doc::Document& after = *app.session.active_state()->doc;
        EXPECT_EQ(after.story(made->second)->text.str() == text, *text != 0) << text;
        EXPECT_EQ(after.toc->story == made->second, *text == 0) << text;
        EXPECT_EQ(host.runs[0].second.contains("frame"), *text == 0) << text;
    }

    // The table's own frame is regenerated in place; the table is updated before an export.
    brivane::engine::DocState& now = *app.session.active_state();
    const brivane::doc::ItemId own = now.doc->all_items().front();
    ASSERT_TRUE(now.doc->item(own)->content.text());
    {
        brivane::doc::Document doc = *now.doc;
        doc.toc = brivane::doc::Toc{doc.item(own)->content.text()->story, "T", {{"Heading 1", 1}}, true};
        now.doc = std::make_shared<const brivane::doc::Document>(std::move(doc));
    }
    now.selection.items = {own};
    host.runs.clear();
    (void)q::toc_confirm(app, d);
    ASSERT_EQ(host.runs.size(), 1u);
    EXPECT_EQ(host.runs[0].first, "toc.generate");
    EXPECT_FALSE(host.runs[0].second.contains("rect"));
    host.runs.clear();
    q::update_toc(app);
    EXPECT_EQ(host.count("toc.update"), 1u);
}

TEST(QuendrelToc, BodyLevelButtons) {
    Host host;
    BrivaneApp app = toc_app(host, false);
    ASSERT_TRUE(app.run("app.tocDialog", Value::object()));
    FrameDriver driver(app);
    driver.settle();
    // The dialog is centred on the size its content had the frame before: a few more frames, and
    // its buttons stay where the log has them.
    driver.step(3);
    EXPECT_NE(driver.widget("Page numbers"), nullptr);
    // The first row is Body, at "—"; its "3" sets the level.
    ASSERT_TRUE(driver.click("3"));
    EXPECT_EQ(app.ui_state.open_dialog->fields.at("levels")["Body"], 3);
    EXPECT_EQ(app.ui_state.open_dialog->fields.at("levels")["Heading 1"], 1);
}
}  // namespace quendrel_test
