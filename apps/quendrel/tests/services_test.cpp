// The host services: filters, pickers through a stand-in dialog program, whole-file writing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "program.h"
#include "ui/i18n.h"
#include "services.h"
#include "x11_keys.h"

namespace {

namespace fs = std::filesystem;
using quendrel::FileFilter;
using quendrel::open_filters;

TEST(Services, OpenFilters) {
    const std::vector<FileFilter> documents = {{"Quendrel (.qdrl) or IDML", {"qdrl", "brivane", "idml"}},
                                               {"Quendrel (.qdrl)", {"qdrl"}},
                                               {"Brivane", {"brivane"}},
                                               {"InDesign Markup (IDML)", {"idml"}}};
    for (const char* kind : {"", "Place", "IDML", "unknown"}) EXPECT_EQ(open_filters(kind), documents) << kind;
    const auto place = open_filters("place");
    ASSERT_EQ(place.size(), 4u);
    EXPECT_EQ(place[0].name, "Graphics and text");
    ASSERT_EQ(place[0].extensions.size(), 28u);
    EXPECT_EQ(place[0].extensions[13], "txt");
    EXPECT_EQ(place[0].extensions[19], "brivane");
    EXPECT_EQ(place[3], (FileFilter{"Video and sound", {"mp4", "m4v", "mov", "webm", "mp3", "m4a", "wav", "ogg"}}));
    EXPECT_EQ(open_filters("relink"), (std::vector<FileFilter>{place[1]}));
    EXPECT_EQ(open_filters("dtd"), (std::vector<FileFilter>{{"DTD", {"dtd"}}}));
    EXPECT_EQ(open_filters("idml")[1].extensions, (std::vector<std::string>{"indd", "indt", "indb"}));
    EXPECT_EQ(open_filters("images")[0].extensions.back(), "TIFF");
    EXPECT_EQ(open_filters("imageReferences")[0].name, "Image references (UTF-8)");
    EXPECT_EQ(open_filters("printerTemplate")[0], (FileFilter{"Printer template (PDF)", {"pdf", "PDF"}}));
}

TEST(Services, PickerArguments) {
    using brivane::ui::PickMode;
    // An application is any program, picked where programs are installed.
    EXPECT_EQ(quendrel::pick_file_args({PickMode::Open, "application", ""}),
              (std::vector<std::string>{"--file-selection", "--filename=/usr/bin/", "--title=Open"}));
    EXPECT_EQ(quendrel::pick_file_args({PickMode::OpenSeveral, "application", ""}),
              (std::vector<std::string>{"--file-selection", "--multiple", "--separator=\n", "--title=Open Files"}));
    const std::vector<std::string> xml = quendrel::pick_file_args({PickMode::Open, "xml", ""});
    EXPECT_EQ(xml[2], "--file-filter=XML | *.xml");
    EXPECT_EQ(xml.back(), "--file-filter=All files | *");
    // In French the title and the filter names are the in-window dialog's, translated.
    const std::vector<std::string> place = quendrel::pick_file_args({PickMode::Open, "place", ""}, "fr");
    EXPECT_EQ(place[1], "--title=Importer");
    EXPECT_TRUE(place[2].starts_with("--file-filter=Images et texte | *.png")) << place[2];
    EXPECT_EQ(place.back(), "--file-filter=Tous les fichiers | *");
    EXPECT_EQ(quendrel::picker_args({PickMode::Save, "", "Book.pdf", "pdf"}, "fr").back(), "--title=Exporter en PDF");
}

// A folder on PATH holding a stand-in "zenity" that prints its arguments and what the test
// asks, then exits with the status asked.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quendrel-services-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        for (const char* name : {"PATH", "DISPLAY", "WAYLAND_DISPLAY"})
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
        ::setenv("PATH", dir_.c_str(), 1);
        ::setenv("DISPLAY", ":9", 1);
        ::unsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override {
        ::unsetenv("DISPLAY");
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
        fs::remove_all(dir_);
    }
    void zenity(const std::string& output, int status) {
        const fs::path path = dir_ / "zenity";
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << (dir_ / "args").string()
                            << "'; done\nprintf '" << output << "'\nexit " << status << "\n";
        ::chmod(path.c_str(), 0755);
    }
    std::string args() {
        std::ifstream in(dir_ / "args");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

// Runs the host's picker beside the caller and waits for its answer, as the frame loop would.
struct Ran {
    bool ran = false;
    brivane::ui::Picked paths;
};
Ran pick(const brivane::ui::Services& services, const brivane::ui::PickRequest& request) {
    auto box = std::make_shared<brivane::ui::PickMailbox>();
    std::promise<void> done;
    auto answered = done.get_future();
    services.pick_async(request, box, [&done] { done.set_value(); });
    EXPECT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    std::lock_guard lock(box->mutex);
    return {box->ran, box->answer.value_or(brivane::ui::Picked{})};
}

// Each picker road has its own title, in the interface's language, and zenity runs with that
// language in its environment, so that its own texts follow.
TEST_F(Dialogs, EachRoadTitledInTheInterfaceLanguage) {
    using brivane::ui::PickMode;
    const fs::path path = dir_ / "zenity";
    std::ofstream(path) << "#!/bin/sh\nprintf 'LANGUAGE=%s\\n' \"$LANGUAGE\" >> '" << (dir_ / "args").string()
                        << "'\nfor a in \"$@\"; do case \"$a\" in --title=*) printf '%s\\n' \"$a\" >> '"
                        << (dir_ / "args").string() << "';; esac; done\nexit 1\n";
    ::chmod(path.c_str(), 0755);
    auto services = quendrel::make_services(false);
    ASSERT_TRUE(services.pick_async);
    const struct {
        const char* language;
        brivane::ui::PickRequest request;
        const char* seen;
    } cases[] = {
        {"", {PickMode::Save, "", "Book.html", "html"}, "LANGUAGE=en\n--title=Export HTML\n"},
        {"fr", {PickMode::Save, "", "Book.html", "html"}, "LANGUAGE=fr\n--title=Exporter en HTML\n"},
        {"fr", {PickMode::Open, "relink", ""}, "LANGUAGE=fr\n--title=Lier \u00e0 nouveau\n"},
        {"", {PickMode::Open, "relink", ""}, "LANGUAGE=en\n--title=Relink\n"},
        {"fr", {PickMode::Save, "", "Dossier Sans titre-1", "", "Package"}, "LANGUAGE=fr\n--title=Assemblage\n"},
    };
    for (const auto& c : cases) {
        fs::remove(dir_ / "args");
        brivane::ui::i18n::french_flag() = *c.language != 0;
        EXPECT_TRUE(pick(services, c.request).ran);
        EXPECT_EQ(args(), c.seen) << c.language << " " << c.request.kind << c.request.extension;
    }
    brivane::ui::i18n::french_flag() = false;
    // LANGUAGE counts only under a locale other than C: the dialog runs under the language's own
    // UTF-8 locale where the machine has one, else under C.UTF-8; with neither, LANGUAGE alone.
    using Env = std::vector<std::string>;
    const struct {
        const char* language;
        std::vector<std::string> installed;
        Env env;
    } envs[] = {
        {"", {}, {"LANGUAGE=en"}},
        {"fr", {}, {"LANGUAGE=fr"}},
        {"fr", {"C.UTF-8"}, {"LANGUAGE=fr", "LC_ALL=C.UTF-8"}},
        {"fr", {"C.UTF-8", "en_US.UTF-8", "fr_CA.UTF-8"}, {"LANGUAGE=fr", "LC_ALL=fr_CA.UTF-8"}},
        {"", {"C.UTF-8", "en_US.UTF-8", "fr_FR.UTF-8"}, {"LANGUAGE=en", "LC_ALL=en_US.UTF-8"}},
        {"", {"fr_FR.UTF-8"}, {"LANGUAGE=en"}},
    };
    for (const auto& c : envs) {
        const auto installed = [&](const char* name) { return std::ranges::find(c.installed, name) != c.installed.end(); };
        EXPECT_EQ(quendrel::picker_env(c.language, installed), c.env) << c.language << " " << c.installed.size();
    }
    // This C library knows C.UTF-8 and no locale by a made-up name.
    EXPECT_TRUE(quendrel::locale_installed("C.UTF-8"));
    EXPECT_FALSE(quendrel::locale_installed("xx_NOWHERE.UTF-8"));
}

TEST_F(Dialogs, ChosenAndCancelledBesideTheCaller) {
    using brivane::ui::PickMode;
    zenity("/a/b\\377c.qdrl\\n", 0);
    auto services = quendrel::make_services(false);
    ASSERT_TRUE(services.pick_async);
    EXPECT_FALSE(services.pick_file || services.pick_files || services.pick_folder || services.save_file);
    Ran r = pick(services, {PickMode::Open, "", ""});
    EXPECT_TRUE(r.ran);
    EXPECT_EQ(r.paths, (brivane::ui::Picked{"/a/b\xEF\xBF\xBD"
                                            "c.qdrl"}));  // not UTF-8: U+FFFD
    EXPECT_EQ(args(),
              "--file-selection\n--title=Open\n--file-filter=Quendrel (.qdrl) or IDML | *.qdrl *.brivane *.idml\n"
              "--file-filter=Quendrel (.qdrl) | *.qdrl\n--file-filter=Brivane | *.brivane\n"
              "--file-filter=InDesign Markup (IDML) | *.idml\n--file-filter=All files | *\n");
    zenity("/x\\n/y z\\n", 0);
    r = pick(services, {PickMode::OpenSeveral, "xml", ""});
    EXPECT_EQ(r.paths, (brivane::ui::Picked{"/x", "/y z"}));
    // Cancelled (status 1): it ran, nothing chosen, for every mode.
    zenity("", 1);
    for (PickMode mode : {PickMode::Open, PickMode::OpenSeveral, PickMode::Save, PickMode::Folder}) {
        r = pick(services, {mode, "place", "Untitled.qdrl"});
        EXPECT_TRUE(r.ran);
        EXPECT_TRUE(r.paths.empty());
    }
    // A picker that fails otherwise did not run: the interface then asks in its own dialog.
    zenity("", 255);
    EXPECT_FALSE(pick(services, {PickMode::Save, "", "Untitled.qdrl"}).ran);
}

TEST(Pickers, ArgumentsAndOutcomes) {
    using brivane::ui::PickMode;
    EXPECT_EQ(quendrel::picker_args({PickMode::Save, "", "Book.qdrl"}),
              (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite", "--filename=Book.qdrl",
                                        "--title=Save As"}));
    EXPECT_EQ(quendrel::picker_args({PickMode::Folder, "", ""}),
              (std::vector<std::string>{"--file-selection", "--directory", "--title=Choose a Folder"}));
    using Outcome = brivane::engine::spawn::Outcome;
    const struct {
        std::expected<Outcome, int> ran;
        bool several;
        quendrel::PickerRun want;
    } cases[] = {
        {Outcome{"/a\n", "", 0, false}, false, {true, {"/a"}}},
        {Outcome{"/a\n/b\n", "", 0, false}, true, {true, {"/a", "/b"}}},
        {Outcome{"\n", "", 0, false}, false, {true, {}}},
        {Outcome{"", "", 1, false}, false, {true, {}}},
        {Outcome{"", "Gtk-WARNING: cannot open display: :9\n", 1, false}, false, {false, {}}},
        {Outcome{"", "", -1, false}, false, {false, {}}},
        {std::unexpected(2), false, {false, {}}},
    };
    for (const auto& c : cases) EXPECT_EQ(quendrel::picker_outcome(c.ran, c.several), c.want);
}

TEST_F(Dialogs, AbsentWithoutDisplayZenityOrWindow) {
    EXPECT_FALSE(quendrel::make_services(false).pick_async);  // no zenity on PATH
    zenity("", 0);
    EXPECT_TRUE(quendrel::make_services(false).pick_async);
    EXPECT_FALSE(quendrel::make_services(true).pick_async);  // headless: never a dialog
    ::unsetenv("DISPLAY");
    const auto none = quendrel::make_services(false);
    EXPECT_FALSE(none.pick_file || none.pick_files || none.pick_folder || none.save_file || none.pick_async ||
                 none.clipboard_text);
    EXPECT_TRUE(none.read_file && none.write_file);
    quendrel::show_error("not shown");
    EXPECT_EQ(args(), "");
}

// Web links go to xdg-open as one argument each, never through a shell; only http and https.
TEST_F(Dialogs, WebLinksByArgumentList) {
    const fs::path path = dir_ / "xdg-open";
    std::ofstream(path) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << (dir_ / "args").string() << "'\n";
    ::chmod(path.c_str(), 0755);
    EXPECT_FALSE(quendrel::make_services(true).open_url);  // headless: no browser
    const auto services = quendrel::make_services(false);
    ASSERT_TRUE(services.open_url);
    services.open_url("file:///etc/passwd");
    services.open_url("javascript:alert(1)");
    services.open_url("https://example.org/$(id)&a=`id`;b");
    quendrel_test::eventually([&] { return !args().empty(); });
    EXPECT_EQ(args(), "1|https://example.org/$(id)&a=`id`;b\n");
}

// A file opens in the application given, or through xdg-open, with the file as one absolute
// argument, never through a shell; the child keeps none of the program's other descriptors.
TEST_F(Dialogs, FilesOpenByArgumentList) {
    const auto recorder = [&](const char* name) {
        const fs::path path = dir_ / name;
        std::ofstream(path) << "#!/bin/sh\nif [ -e /proc/$$/fd/57 ]; then fd=open; else fd=closed; fi\nprintf '%s %s|%s|%s\\n' '"
                            << name << "' \"$#\" \"$1\" \"$fd\" >> '" << (dir_ / "args").string() << "'\n";
        ::chmod(path.c_str(), 0755);
    };
    recorder("xdg-open");
    recorder("editor");
    const int spare = ::open("/dev/null", O_RDONLY);
    ASSERT_EQ(::dup2(spare, 57), 57);  // a descriptor the children must not inherit
    const auto services = quendrel::make_services(true);  // headless too
    ASSERT_TRUE(services.open_file);
    const auto wait_lines = [&](std::size_t n) {
        std::string text;
        quendrel_test::eventually([&] {
            text = args();
            return std::count(text.begin(), text.end(), '\n') >= std::ptrdiff_t(n);
        });
        fs::remove(dir_ / "args");
        return text;
    };
    const std::string cwd = fs::current_path().string();
    EXPECT_TRUE(services.open_file(std::nullopt, "/pics/a b;$(id)`id`.png"));
    EXPECT_EQ(wait_lines(1), "xdg-open 1|/pics/a b;$(id)`id`.png|closed\n");
    EXPECT_TRUE(services.open_file("editor", "-x.png"));  // found on PATH; the file made absolute
    EXPECT_EQ(wait_lines(1), "editor 1|" + cwd + "/-x.png|closed\n");
    EXPECT_TRUE(services.open_file((dir_ / "editor").string(), "rel/y.png"));
    EXPECT_EQ(wait_lines(1), "editor 1|" + cwd + "/rel/y.png|closed\n");
    ::close(57);
    ::close(spare);

    const std::string missing = std::strerror(ENOENT), invalid = std::strerror(EINVAL);
    EXPECT_EQ(services.open_file("/nonexistent/editor", "/a.png"), std::unexpected(missing));
    EXPECT_EQ(services.open_file(std::nullopt, ""), std::unexpected(missing));
    EXPECT_EQ(services.open_file(std::nullopt, std::string("/a.png\0/etc/passwd", 18)), std::unexpected(invalid));
    EXPECT_EQ(services.open_file(std::string("editor\0x", 8), "/a.png"), std::unexpected(invalid));
    fs::remove(dir_ / "xdg-open");
    EXPECT_EQ(services.open_file(std::nullopt, "/a.png"), std::unexpected(missing));
    EXPECT_EQ(quendrel::open_file_argv("gimp", "/a.png", "/usr/bin/xdg-open"),
              (std::vector<std::string>{"gimp", "/a.png"}));
    EXPECT_EQ(quendrel::open_file_argv(std::nullopt, "/a.png", "/usr/bin/xdg-open"),
              (std::vector<std::string>{"/usr/bin/xdg-open", "/a.png"}));
}

TEST(Services, WholeFiles) {
    char tmpl[] = "/tmp/quendrel-files-XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    const fs::path path = dir / "services_whole.bin";
    const auto services = quendrel::make_services(true);
    std::ofstream(path) << "a much longer old content";
    const std::vector<std::uint8_t> bytes = {1, 2, 3};
    const auto written = services.write_file(path.string(), bytes);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(services.read_file(path.string()), bytes);  // replaced whole
    EXPECT_FALSE(services.write_file((path / "below-a-file").string(), bytes));
    EXPECT_FALSE(services.read_file((path.parent_path() / "missing.bin").string()));
    fs::remove_all(dir);
}

}  // namespace

// The times key presses are given: later presses keep theirs, a press not later than the key's
// last one comes one millisecond after it, across the 32-bit wrap too.
TEST(KeyPresses, EachPressOfAKeyIsLaterThanTheLast) {
    const struct {
        std::uint32_t server, given;
    } presses[] = {{1000, 1000}, {1000, 1001}, {1000, 1002}, {1010, 1010}, {1005, 1011}};
    std::uint32_t last = 0;
    for (const auto& p : presses) EXPECT_EQ(quendrel::distinct_press_time(p.server, last), p.given) << p.server;
    // At the wrap: after 0xFFFFFFFF comes 1 (GLFW reads 0 as "never pressed"), then time goes on.
    last = 0xFFFFFFFE;
    EXPECT_EQ(quendrel::distinct_press_time(0xFFFFFFFE, last), 0xFFFFFFFFu);
    EXPECT_EQ(quendrel::distinct_press_time(0xFFFFFFFF, last), 1u);
    EXPECT_EQ(quendrel::distinct_press_time(3, last), 3u);
}
