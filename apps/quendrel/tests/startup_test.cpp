#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/guard.h"

#include "startup.h"
#include "ui/notices.h"

using quendrel::parse_launch_args;

TEST(LaunchArgs, ScansSwitchesAndPaths) {
    struct Case {
        std::vector<std::string> args;
        const char* env;
        bool version;
        std::optional<uint16_t> port;
        std::vector<std::string> paths;
        std::optional<std::string> bad_control = std::nullopt;  // a "--control" refused, with what it was given
    };
    const Case cases[] = {
        {{"--version"}, nullptr, true, std::nullopt, {}},
        {{"a.qdrl", "--version", "b.qdrl"}, nullptr, true, std::nullopt, {"a.qdrl"}},
        // A port that is none stops the scan, to be refused: nobody waits on a server never started.
        {{"--control", "--version"}, nullptr, false, std::nullopt, {}, "--version"},
        {{"--control"}, "9000", false, std::nullopt, {}, ""},
        {{"a.qdrl", "--control", "abc", "b.qdrl"}, nullptr, false, std::nullopt, {"a.qdrl"}, "abc"},
        {{"--control", "99999"}, nullptr, false, std::nullopt, {}, "99999"},
        {{}, "9000", false, 9000, {}},
        {{"--control", "0"}, nullptr, false, 0, {}},
        {{"--control", "70000"}, nullptr, false, std::nullopt, {}, "70000"},
        {{"--control", "1", "--control", "2"}, nullptr, false, 2, {}},
        {{"--", "-x", "--version", "doc.qdrl"}, nullptr, false, std::nullopt, {"-x", "--version", "doc.qdrl"}},
        {{"a.qdrl", "--", "--", "-"}, nullptr, false, std::nullopt, {"a.qdrl", "--", "-"}},
        {{"-"}, nullptr, false, std::nullopt, {"-"}},
        // The environment's port is not the command line: a bad one means no server, said nowhere.
        {{}, "12ab", false, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const auto got = parse_launch_args(c.args, c.env);
        EXPECT_EQ(got.version, c.version);
        EXPECT_EQ(got.control, c.port);
        EXPECT_EQ(got.paths, c.paths);
        EXPECT_EQ(got.bad_control, c.bad_control);
    }
    // "--licenses" stops the scan as "--version" does.
    const auto licenses = parse_launch_args({"a.qdrl", "--licenses", "--version"}, nullptr);
    EXPECT_TRUE(licenses.licenses);
    EXPECT_FALSE(licenses.version);
    EXPECT_EQ(licenses.paths, std::vector<std::string>{"a.qdrl"});
}

// "--help" stops the scan with the usage to print; an option the program does not know stops it
// too, kept to be refused, rather than opened as a document named "--bogus".
TEST(LaunchArgs, HelpAndUnknownOptions) {
    for (const char* help : {"--help", "-h"}) {
        const auto got = parse_launch_args({"a.qdrl", help, "--bogus"}, nullptr);
        EXPECT_TRUE(got.help) << help;
        EXPECT_FALSE(got.unknown) << help;
    }
    for (const char* bogus : {"--bogus", "-x", "--control=7", "---"}) {
        const auto got = parse_launch_args({"a.qdrl", bogus, "--help"}, nullptr);
        EXPECT_EQ(got.unknown, std::optional<std::string>(bogus));
        EXPECT_FALSE(got.help) << bogus;
    }
    const auto after = parse_launch_args({"--", "-name.qdrl"}, nullptr);
    EXPECT_FALSE(after.unknown);
    EXPECT_EQ(after.paths, std::vector<std::string>{"-name.qdrl"});
    const std::string text = quendrel::usage();
    for (const char* names : {"--control PORT", "--version", "--licenses", "--help", "--", ".qdrl", "BRIVANE_HEADLESS"})
        EXPECT_NE(text.find(names), std::string::npos) << names;
    EXPECT_EQ(text.back(), '\n');
}

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh folder, with HOME, XDG_CONFIG_HOME and TMPDIR pointing into it for the test's time;
// after it the variables and the panic hook are as they were, so that no later test of the
// process writes into a folder gone or takes the start-up log's hook along.
class FreshHome : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : VARIABLES)
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
        hook_ = brivane::engine::guard::take_panic_hook();
        brivane::engine::guard::set_panic_hook(hook_);
        char tmpl[] = "/tmp/quendrel-startup-XXXXXX";
        root_ = ::mkdtemp(tmpl);
        fs::create_directories(root_ / "tmp");
        ::setenv("HOME", root_.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    }
    void TearDown() override {
        fs::remove_all(root_);
        for (const char* name : VARIABLES) ::unsetenv(name);
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
        brivane::engine::guard::set_panic_hook(std::move(hook_));
    }
    static constexpr const char* VARIABLES[] = {"HOME", "XDG_CONFIG_HOME", "TMPDIR"};
    fs::path root_;
    std::vector<std::pair<std::string, std::string>> saved_;
    brivane::engine::guard::PanicHook hook_;
};

TEST(ParsePort, Forms) {
    const std::pair<const char*, std::optional<uint16_t>> cases[] = {
        {"+8080", 8080},
        {"0008080", 8080},
        {"65535", 65535},
        {"0", 0},
        {"65536", std::nullopt},
        {"-1", std::nullopt},
        {" 8080", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"++1", std::nullopt},
        {"00000000000000000001", 1},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, port] : cases) EXPECT_EQ(quendrel::parse_port(text), port) << text;
}

// The warmer's blocks go back to the heap exactly once, whether warmed on another thread after
// a move (as the program does), dropped unwarmed, or moved from; warmed, they are written.
// A request is served on the trimmer's own thread, and one made while a hand-back runs is served
// by another after it; dropped with a request waiting, the trimmer stops without serving it.
TEST(HeapTrimmer, ServesRequestsOnItsOwnThread) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::thread::id> served;
    bool hold = true;
    {
        quendrel::HeapTrimmer trimmer([&] {
            std::unique_lock lock(mutex);
            served.push_back(std::this_thread::get_id());
            changed.notify_all();
            changed.wait(lock, [&] { return !hold; });
        });
        trimmer.request();
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return served.size() == 1; });
        }
        trimmer.request();  // while the first hand-back is held
        trimmer.request();
        {
            std::lock_guard lock(mutex);
            hold = false;
        }
        changed.notify_all();
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return served.size() == 2; });
    }
    ASSERT_GE(served.size(), 2u);
    EXPECT_NE(served[0], std::this_thread::get_id());
    EXPECT_EQ(served[0], served[1]);
    quendrel::HeapTrimmer dropped;  // the allocator's own hand-back
    dropped.request();
}

TEST_F(FreshHome, SettingsFolderFollowsXdgThenHome) {
    EXPECT_EQ(quendrel::prefs_path(), root_ / ".config/Quendrel/ui.json");
    EXPECT_EQ(quendrel::log_path(), root_ / ".config/Quendrel/Logs/startup.log");
    ::setenv("XDG_CONFIG_HOME", (root_ / "x").c_str(), 1);
    EXPECT_EQ(quendrel::prefs_path(), root_ / "x/Quendrel/ui.json");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    EXPECT_EQ(quendrel::settings_dir(), std::nullopt);
    quendrel::record("nothing anywhere");  // no folder: nothing happens
}

TEST_F(FreshHome, RecordAppendsEntries) {
    quendrel::record("Starting application");
    quendrel::record("second");
    const std::string log = slurp(*quendrel::log_path());
    EXPECT_TRUE(log.starts_with("--- 0.4.1 (unix ")) << log;
    EXPECT_NE(log.find(") ---\nStarting application\n\n--- 0.4.1 (unix "), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with(") ---\nsecond\n\n")) << log;
}

TEST_F(FreshHome, StartupReportOnlyIntoOurRegularFile) {
    const fs::path report = root_ / "tmp/Quendrel-startup-error.txt";
    auto text = quendrel::write_startup_report("no window");
    ASSERT_TRUE(text) << text.error();
    EXPECT_TRUE(text->starts_with("Quendrel 0.4.1\nOS: linux / "));
    EXPECT_TRUE(text->ends_with("\nStartup error: no window\n"));
    EXPECT_EQ(slurp(report), *text);
    EXPECT_EQ(fs::status(report).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // A link planted in its place is never followed.
    fs::remove(report);
    std::ofstream(root_ / "victim") << "keep";
    fs::create_symlink(root_ / "victim", report);
    EXPECT_FALSE(quendrel::write_startup_report("x"));
    EXPECT_EQ(slurp(root_ / "victim"), "keep");
    fs::remove(report);
    fs::create_directory(report);
    EXPECT_FALSE(quendrel::write_startup_report("x"));
}

TEST_F(FreshHome, SettingsWrittenWholeAndRefusedKept) {
    const fs::path prefs = root_ / "prefs.json";
    ASSERT_TRUE(quendrel::write_settings_file(prefs, "{\"a\": 1}\n"));
    ASSERT_TRUE(quendrel::write_settings_file(prefs, "{\"a\": 2}\n"));
    EXPECT_EQ(slurp(prefs), "{\"a\": 2}\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 2);  // no temporary left
    quendrel::keep_refused(prefs);
    EXPECT_FALSE(fs::exists(prefs));
    EXPECT_EQ(slurp(root_ / "prefs.json.bad"), "{\"a\": 2}\n");
}

using CrashHandlerDeathTest = FreshHome;

TEST_F(CrashHandlerDeathTest, FatalFailuresAreLoggedThenPassedOn) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child keeps this folder
    EXPECT_DEATH(
        {
            quendrel::install_startup_panic_hook();
            std::raise(SIGSEGV);
        },
        "");
    std::string log = slurp(*quendrel::log_path());
    EXPECT_NE(log.find("panic: fatal signal 11 (SEGV)\n"), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("\n\n"));
    fs::remove(*quendrel::log_path());
    EXPECT_DEATH(
        {
            quendrel::install_startup_panic_hook();
            std::thread([] { throw std::runtime_error("boom"); }).join();
        },
        "boom");
    log = slurp(*quendrel::log_path());
    EXPECT_NE(log.find(") ---\npanic: boom\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("fatal signal"), std::string::npos) << log;  // abort() is not logged again
}

volatile bool g_stop_overflow = false;

// Recurses until the stack is gone.
[[gnu::noinline]] int overflow(int depth) {
    volatile char pad[4096];
    pad[0] = static_cast<char>(depth);
    if (g_stop_overflow) return pad[0];
    return overflow(depth + 1) + pad[0];
}

char g_rescue_mark[4096];

void rescue_for_test() {
    const int fd = ::open(g_rescue_mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        (void)!::write(fd, "rescued", 7);
        ::close(fd);
    }
}

// A stack overflow still leaves its entry in the log (the handler has a stack of its own), and
// the rescue runs for the thread that set it.
TEST_F(CrashHandlerDeathTest, StackOverflowIsLoggedAndRescued) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const fs::path mark = root_ / "rescued";
    std::strcpy(g_rescue_mark, mark.c_str());
    EXPECT_DEATH(
        {
            quendrel::install_startup_panic_hook();
            quendrel::set_fatal_signal_rescue(rescue_for_test);
            std::printf("%d\n", overflow(0));
        },
        "");
    const std::string log = slurp(*quendrel::log_path());
    EXPECT_NE(log.find("panic: fatal signal 11 (SEGV)\n"), std::string::npos) << log;
    EXPECT_EQ(slurp(mark), "rescued");
}

TEST_F(FreshHome, CaughtCommandFailuresAreLoggedToo) {
    quendrel::install_startup_panic_hook();
    brivane::engine::guard::report_panic({"caught inside a command", std::nullopt});
    EXPECT_NE(slurp(*quendrel::log_path()).find("panic: caught inside a command\n"), std::string::npos);
}

// ---- the notices against what the loader brings in

// The libraries the loader maps with the built program, as ldd walks their needs transitively:
// "libpoppler-glib.so.8" gives "poppler-glib".
std::vector<std::string> loaded_libraries(std::string& report) {
    std::vector<std::string> out;
    FILE* p = ::popen("ldd " QUENDREL_PATH " 2>&1", "r");
    if (!p) return out;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) {
        const std::string line = buf;
        report += line;
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        std::string name = line.substr(start, line.find_first_of(" \t\n", start) - start);
        name = name.substr(name.rfind('/') + 1);
        if (name.starts_with("lib")) name.erase(0, 3);
        if (const std::size_t so = name.find(".so"); so != std::string::npos) name.erase(so);
        if (line.find("not found") != std::string::npos) name = "not found: " + name;
        out.push_back(name);
    }
    if (::pclose(p) != 0) out.clear();
    return out;
}

// The names NOTICES.md gives under "What the libraries load in turn".
std::vector<std::string> loaded_in_turn() {
    // The program lies in the build tree under the source folder that holds NOTICES.md.
    std::filesystem::path dir = std::filesystem::path(QUENDREL_PATH).parent_path();
    while (!dir.empty() && dir != dir.root_path() && !std::filesystem::exists(dir / "NOTICES.md"))
        dir = dir.parent_path();
    const std::string text = slurp(dir / "NOTICES.md");
    const std::size_t at = text.find("## What the libraries load in turn");
    std::vector<std::string> out;
    if (at == std::string::npos) return out;
    for (std::size_t i = text.find('`', at); i != std::string::npos; i = text.find('`', i)) {
        const std::size_t end = text.find('`', i + 1);
        if (end == std::string::npos) break;
        out.push_back(text.substr(i + 1, end - i - 1));
        i = end + 1;
    }
    return out;
}

TEST(Notices, EveryLibraryTheProgramLoadsIsListed) {
    namespace notices = brivane::ui::notices;
    std::string report;
    const std::vector<std::string> loaded = loaded_libraries(report);
    ASSERT_FALSE(loaded.empty()) << "ldd " QUENDREL_PATH ":\n" << report;
    const std::vector<std::string> in_turn = loaded_in_turn();
    ASSERT_FALSE(in_turn.empty()) << "NOTICES.md lists no library loaded in turn";
    // The system's C and C++ runtime, the loader itself and the sanitizers of a test build.
    const std::vector<std::string> system = {"linux-vdso", "ld-linux-x86-64", "c",      "m",    "stdc++", "gcc_s",
                                             "pthread",    "dl",              "rt",     "asan", "ubsan",  "lsan"};
    for (const std::string& name : loaded) {
        if (std::ranges::find(system, name) != system.end()) continue;
        EXPECT_TRUE(notices::covering(name) != nullptr || std::ranges::find(in_turn, name) != in_turn.end())
            << name << " is loaded with the program but named in no notice";
    }
    // What the loader brings in under the GPL stands in the table with its licence.
    const notices::Notice* jbig = notices::covering("jbig");
    ASSERT_NE(jbig, nullptr);
    EXPECT_NE(jbig->licence.find("GPL"), std::string_view::npos);
    for (const std::string& name : in_turn) EXPECT_EQ(notices::covering(name), nullptr) << name << " is listed twice";
    // The index sorts by ICU's collation, from its i18n part: loaded, and named.
    EXPECT_NE(std::ranges::find(loaded, "icui18n"), loaded.end());
    EXPECT_NE(notices::covering("icui18n"), nullptr);
}

}  // namespace

// ---- the command line as the program answers it

namespace {

// Runs the program with `args` (each quoted by the caller): its exit status and what it wrote on
// its error output.
std::pair<int, std::string> run_program(const std::string& args) {
    std::string err;
    FILE* p = ::popen(("BRIVANE_HEADLESS=1 " QUENDREL_PATH " " + args + " 2>&1 >/dev/null").c_str(), "r");
    if (!p) return {-1, err};
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) err += buf;
    const int status = ::pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

}  // namespace

// A "--control" without a port, or with one that is none, is refused at once in one line with the
// status of a usage error, rather than starting a program nobody can reach.
TEST(LaunchArgs, ABadControlPortIsRefusedInOneLine) {
    const struct {
        const char* args;
        const char* line;
    } cases[] = {
        {"--control", "quendrel: --control needs a port, a whole number from 0 to 65535\n"},
        {"--control abc", "quendrel: --control takes a port, a whole number from 0 to 65535, not \"abc\"\n"},
        {"--control 99999", "quendrel: --control takes a port, a whole number from 0 to 65535, not \"99999\"\n"},
        {"a.qdrl --control -1", "quendrel: --control takes a port, a whole number from 0 to 65535, not \"-1\"\n"},
    };
    for (const auto& c : cases) {
        const auto [status, err] = run_program(c.args);
        EXPECT_EQ(status, 2) << c.args;
        EXPECT_EQ(err, c.line) << c.args;
    }
}
