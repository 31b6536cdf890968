// The program itself, headless, driven through its control server.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/session.h"
#include "engine/tests/fixture.h"
#include "format/base64.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Value = nlohmann::json;

// A port free a moment ago: the program may still lose it, and the fixture then tries another.
uint16_t free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Program {
public:
    explicit Program(const fs::path& home, std::vector<std::string> env = {}, std::vector<std::string> args = {})
        : home_(home), extra_env_(std::move(env)), args_(std::move(args)) {}
    ~Program() { kill(SIGKILL); }

    // Starts the program and connects; false when it never listened.
    bool start() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = free_port();
            const std::string err = (home_ / "stderr.txt").string();
            const std::string exe = QUENDREL_PATH, control = "--control", port = std::to_string(port_);
            std::vector<std::string> env = {"HOME=" + home_.string(), "TMPDIR=" + (home_ / "tmp").string(),
                                            "PATH=/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=0",
                                            "BRIVANE_HEADLESS=1"};
            std::vector<char*> envp, argv = {const_cast<char*>(exe.c_str()), const_cast<char*>(control.c_str()),
                                             const_cast<char*>(port.c_str())};
            for (auto& a : args_) argv.push_back(a.data());
            argv.push_back(nullptr);
            env.insert(env.end(), extra_env_.begin(), extra_env_.end());
            for (auto& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) return false;
            posix_spawn_file_actions_destroy(&actions);
            for (int wait = 0; wait < 400; ++wait) {
                const std::string said = slurp(err);
                if (said.find("failed to bind") != std::string::npos) break;
                if (said.find("listening") != std::string::npos && connect()) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            kill(SIGKILL);
        }
        return false;
    }

    Value call(const std::string& method, Value params = Value::object()) {
        std::string line = Value{{"id", ++id_}, {"method", method}, {"params", params}}.dump() + "\n";
        ::send(fd_, line.data(), line.size(), MSG_NOSIGNAL);
        std::string got;
        char c;
        while (::recv(fd_, &c, 1, 0) == 1 && c != '\n') got += c;
        if (!Value::accept(got)) ADD_FAILURE() << "reply: [" << got << "] " << slurp(home_ / "stderr.txt");
        return Value::parse(got, nullptr, false);
    }

    // A connection of its own, not yet used; -1 when refused.
    int open_connection() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port_);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return -1;
        }
        timeval tv{30, 0};  // a server that never answers fails the test instead of hanging it
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        return fd;
    }

    // Drops the connection `call` uses and opens another.
    bool reconnect() {
        ::close(fd_);
        return connect();
    }

    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

    void kill(int sig) {
        if (pid_ <= 0) return;
        ::kill(pid_, sig);
        wait();
    }

private:
    bool connect() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port_);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return true;
        ::close(fd_);
        return false;
    }

    fs::path home_;
    std::vector<std::string> extra_env_;
    std::vector<std::string> args_;
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    int fd_ = -1;
    int id_ = 0;
};

// A one-rectangle snippet, made by the engine in process.
std::string snippet() {
    brivane::engine::Session s;
    brivane::doc::Document d = brivane::engine::testing::document();
    const auto box = brivane::engine::testing::add_box(d, 0, {50, 60, 80, 90});
    s.add_document(brivane::engine::DocState::new_(std::move(d)));
    s.active_state()->selection.items = {box};
    return (*s.execute("snippet.export", Value::object()))["base64"];
}

class Headless : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quendrel-e2e-XXXXXX";
        home_ = ::mkdtemp(tmpl);
        fs::create_directories(home_ / "tmp");
    }
    void TearDown() override { fs::remove_all(home_); }
    fs::path home_;
};

TEST_F(Headless, EditSaveReopenQuit) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const std::string path = (home_ / "doc.qdrl").string();
    struct Step {
        const char* method;
        Value params;
    };
    const Step steps[] = {
        {"command", {{"command", "file.new"}}},
        {"command", {{"command", "snippet.place"}, {"params", {{"base64", snippet()}, {"x", 100}, {"y", 120}}}}},
        {"command", {{"command", "prefs.set"}, {"params", {{"showHiddenCharacters", true}}}}},
        {"command", {{"command", "edit.undo"}}},
        {"command", {{"command", "edit.redo"}}},
        {"app.save", {{"path", path}}},
    };
    for (const Step& s : steps) {
        const Value reply = app.call(s.method, s.params);
        ASSERT_EQ(reply["ok"], true) << s.method << " " << reply.dump();
    }
    // The document as the file keeps it: history and selection are the session's.
    const auto content = [&] {
        Value v = app.call("document.inspect")["result"];
        v.erase("canUndo");
        v.erase("selection");
        return v;
    };
    const Value before = content();
    ASSERT_EQ(before["spreads"][0]["items"].size(), 1u) << before.dump();
    ASSERT_EQ(app.call("command", {{"command", "file.close"}})["ok"], true);
    ASSERT_EQ(app.call("app.open", {{"path", path}})["ok"], true);
    EXPECT_EQ(content(), before);
    // Clean after the reopening: one saved document, active, no dialog.
    const Value ui = app.call("ui.inspect")["result"];
    EXPECT_EQ(ui["documents"], (Value::array({{{"dirty", false}, {"title", "doc.qdrl"}}}))) << ui.dump();
    EXPECT_EQ(ui["activeDocument"], 0);
    EXPECT_EQ(ui["dialog"], nullptr);
    EXPECT_EQ(ui["window"], Value::array({1440.0, 900.0}));
    EXPECT_EQ(app.call("ui.Inspect")["error"], "unknown method `ui.Inspect`");
    const Value quit = app.call("app.quit");
    EXPECT_EQ(quit["ok"], true);
    EXPECT_EQ(quit["result"], nullptr);
    const int status = app.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The setting changed reached prefs.json at exit.
    const Value prefs = Value::parse(slurp(home_ / ".config/Quendrel/prefs.json"), nullptr, false);
    EXPECT_EQ(prefs["showHiddenCharacters"], true);
}

TEST_F(Headless, DocumentsFromTheCommandLine) {
    Program saver(home_);
    ASSERT_TRUE(saver.start());
    const std::string good = (home_ / "good.qdrl").string(), missing = (home_ / "missing.qdrl").string();
    ASSERT_EQ(saver.call("command", {{"command", "file.new"}})["ok"], true);
    ASSERT_EQ(saver.call("app.save", {{"path", good}})["ok"], true);
    ASSERT_EQ(saver.call("app.quit")["ok"], true);
    saver.wait();

    // A path that cannot be opened is reported and the next one still opens.
    Program app(home_, {}, {missing, good});
    ASSERT_TRUE(app.start());
    const Value ui = app.call("ui.inspect")["result"];
    EXPECT_EQ(ui["documents"], (Value::array({{{"dirty", false}, {"title", "good.qdrl"}}}))) << ui.dump();
    const std::string said = slurp(home_ / "stderr.txt");
    EXPECT_NE(said.find("quendrel: " + missing + ": "), std::string::npos) << said;
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

TEST_F(Headless, RefusedSettingsAreKept) {
    fs::create_directories(home_ / ".config/Quendrel");
    std::ofstream(home_ / ".config/Quendrel/prefs.json") << "{\"polygonSides\": ";
    Program app(home_);
    ASSERT_TRUE(app.start());
    app.kill(SIGTERM);  // a quit request: settings written as on a close
    EXPECT_EQ(slurp(home_ / ".config/Quendrel/prefs.json.bad"), "{\"polygonSides\": ");
    EXPECT_EQ(Value::parse(slurp(home_ / ".config/Quendrel/prefs.json"), nullptr, false).is_object(), true);
}

TEST_F(Headless, NoPrefsReadsAndWritesNothing) {
    fs::create_directories(home_ / ".config/Quendrel");
    std::ofstream(home_ / ".config/Quendrel/prefs.json") << "{\"polygonSides\": ";
    Program app(home_, {"BRIVANE_NO_PREFS="});
    ASSERT_TRUE(app.start());
    EXPECT_EQ(app.call("command", {{"command", "prefs.set"}, {"params", {{"showHiddenCharacters", true}}}})["ok"],
              true);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    app.wait();
    EXPECT_FALSE(fs::exists(home_ / ".config/Quendrel/prefs.json.bad"));
    EXPECT_EQ(slurp(home_ / ".config/Quendrel/prefs.json"), "{\"polygonSides\": ");
}

TEST_F(Headless, CrashRecovery) {
    fs::create_directories(home_ / ".config/Quendrel");
    brivane::engine::Prefs prefs;
    prefs.recoveryMinutes = 0.05;
    std::ofstream(home_ / ".config/Quendrel/prefs.json") << prefs.to_pretty_text();
    {
        Program app(home_);
        ASSERT_TRUE(app.start());
        ASSERT_EQ(app.call("command", {{"command", "file.new"}})["ok"], true);
        ASSERT_EQ(app.call("command", {{"command", "snippet.place"}, {"params", {{"base64", snippet()}}}})["ok"], true);
        // No window presents a frame: the screenshot expires with its text, the idle loop waking
        // for it on its own; the recovery timer fires meanwhile.
        EXPECT_EQ(app.call("ui.screenshot"),
                  (Value{{"error", "no frame was presented (screen locked or window hidden); use ui.render"},
                         {"id", 3},
                         {"ok", false}}));
        const fs::path folder = home_ / ".local/state/Brivane/Recovery";
        bool written = false;
        for (int i = 0; i < 600 && !written; ++i) {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(folder, ec))
                written = written || e.path().extension() == ".qdrl";
            if (!written) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(written);
        app.kill(SIGKILL);
    }
    Program again(home_);
    ASSERT_TRUE(again.start());
    const Value list = again.call("command", {{"command", "document.list"}});
    ASSERT_EQ(list["result"].size(), 1u) << list.dump();
    EXPECT_EQ(again.call("document.inspect")["result"]["spreads"][0]["items"].size(), 1u);
    EXPECT_EQ(again.call("app.quit")["ok"], true);
}

// One line from a connection, without its line end; "<closed>" when it ended first.
std::string read_line(int fd) {
    std::string got;
    char c;
    while (true) {
        const ssize_t n = ::recv(fd, &c, 1, 0);
        if (n <= 0) return got.empty() ? "<closed>" : got + "<cut>";
        if (c == '\n') return got;
        got += c;
    }
}

// Connections that send nothing are closed after the idle time (shortened here by the test
// switch), so the half-open connections of a crashed client cannot hold every place.
TEST_F(Headless, IdleConnectionsAreClosed) {
    Program app(home_, {"BRIVANE_CONTROL_IDLE_MS=3000"});
    ASSERT_TRUE(app.start());  // the first of sixteen
    std::vector<int> idle;
    for (int i = 0; i < 15; ++i) {
        idle.push_back(app.open_connection());
        ASSERT_GE(idle.back(), 0);
    }
    const int seventeenth = app.open_connection();
    ASSERT_GE(seventeenth, 0);
    EXPECT_EQ(read_line(seventeenth), R"({"error":"too many control connections","ok":false})");
    ::close(seventeenth);
    for (int fd : idle) {
        EXPECT_EQ(read_line(fd), R"({"error":"connection idle too long; closing the connection","ok":false})");
        EXPECT_EQ(read_line(fd), "<closed>");
        ::close(fd);
    }
    // The program's own connection idled out too; a new one is served.
    ASSERT_TRUE(app.reconnect());
    EXPECT_EQ(app.call("ui.inspect")["ok"], true);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// Files that are not what they seem get an answer at once, in a line the client can decode.
TEST_F(Headless, FilesThatAreNotWhatTheySeem) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const fs::path fifo = home_ / "pipe.qdrl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Value opened = app.call("command", {{"command", "file.open"}, {"params", {{"path", fifo.string()}}}});
    EXPECT_EQ(opened["error"], fifo.string() + ": not a regular file") << opened.dump();
    // A document whose text holds the bytes FF FE: the parser's excerpt of them is repaired.
    std::string text = R"({"title": "x)";
    text += "\xFF\xFE";
    text += R"("})";
    const std::string encoded =
        brivane::format::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    const Value bad = app.call("command", {{"command", "file.openBytes"}, {"params", {{"base64", encoded}}}});
    EXPECT_EQ(bad["ok"], false) << bad.dump();  // `call` has checked that the line decodes
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// About `count` words of running text, a paragraph every 80 words.
std::string running_text(std::size_t count) {
    static const char* const WORDS[] = {"the",      "paper", "boat",     "drifted", "past",    "seven", "quiet",
                                        "harbours", "while", "students", "folded",  "another", "page"};
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += WORDS[(i * 7 + i / 13) % 13];
        out += (i % 80 == 79) ? "\n" : " ";
    }
    return out;
}

// A command line's standard output (standard error dropped) and whether it exited with 0.
std::pair<std::string, bool> run_tool(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return {"", false};
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    const int status = ::pclose(pipe);
    return {out, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// Runs of white space as one blank.
std::string normalised(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f';
        if (!blank) out += c;
        else if (!out.empty() && out.back() != ' ') out += ' ';
    }
    return out;
}

// A text file placed into a new frame in the Body style flows onto new pages and exports as a
// PDF with its fonts embedded and its text in order; one undo takes the placing back.
TEST_F(Headless, PlaceTextWithAutoflow) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const fs::path text = home_ / "story.txt";
    // The first and last paragraphs hold only words too short to hyphenate.
    const std::string first = "the old man sat by the sea and saw a red sun go down";
    const std::string last = "now we are at the end of this long tale and all is well";
    std::ofstream(text) << first << "\n" << running_text(5000) << last << "\n";
    const auto command = [&](const char* id, Value params) {
        const Value reply = app.call("command", {{"command", id}, {"params", std::move(params)}});
        EXPECT_EQ(reply["ok"], true) << id << " " << reply.dump();
        return reply["result"];
    };
    command("file.new", {{"width", 396},
                         {"height", 612},
                         {"pages", 1},
                         {"facingPages", false},
                         {"margins", {{"top", 36}, {"bottom", 36}, {"inside", 36}, {"outside", 36}}}});
    const Value body = command("style.paragraph.create",
                               {{"name", "Body"},
                                {"para", {{"align", "leftJustified"}, {"firstLineIndent", 10}, {"hyphWeight", 0}}},
                                {"chars", {{"fontFamily", "Source Serif 4"}, {"fontStyle", "Regular"}, {"size", 10}}}});
    EXPECT_EQ(body, (Value{{"name", "Body"}}));
    command("frame.create", {{"rect", {36, 36, 360, 576}}, {"content", "text"}, {"caret", false}});
    const Value placed = command(
        "file.place", {{"path", text.string()}, {"autoflow", true}, {"styleMap", {{"[Basic Paragraph]", "Body"}}}});
    ASSERT_TRUE(placed.is_object()) << placed.dump();
    EXPECT_EQ(placed["overset"], false);
    EXPECT_EQ(placed["warnings"], Value::array());
    ASSERT_TRUE(placed["pagesAdded"].is_number_unsigned()) << placed.dump();
    const std::uint64_t added = placed["pagesAdded"];
    EXPECT_GE(added, 2u);
    const std::uint64_t story = placed["story"];

    const Value doc = app.call("document.inspect")["result"];
    EXPECT_EQ(doc["pageCount"], added + 1);
    std::uint64_t pages_with_frame = 0;
    for (const Value& spread : doc["spreads"]) {
        std::size_t frames = 0;
        for (const Value& item : spread["items"]) frames += item.value("story", std::uint64_t{0}) == story;
        EXPECT_EQ(frames, spread["pages"].size()) << spread.dump();
        pages_with_frame += frames;
    }
    EXPECT_EQ(pages_with_frame, added + 1);
    for (const Value& s : doc["stories"]) EXPECT_EQ(s["overset"], false) << s.dump();

    const fs::path pdf = home_ / "story.pdf";
    const Value exported = command("file.exportPdf", {{"path", pdf.string()}});
    EXPECT_EQ(exported, (Value{{"bytes", fs::file_size(pdf)},
                               {"pages", doc["pageCount"]},
                               {"path", pdf.string()},
                               {"warnings", Value::array()}}));
    EXPECT_TRUE(run_tool("qpdf --check '" + pdf.string() + "'").second);
    const std::string info = run_tool("pdfinfo '" + pdf.string() + "'").first;
    std::istringstream info_lines(info);
    std::string key;
    std::uint64_t pdf_pages = 0;
    while (info_lines >> key)
        if (key == "Pages:" && (info_lines >> pdf_pages)) break;
    EXPECT_EQ(pdf_pages, added + 1) << info;
    // Every font embedded and subset: the last columns read "yes yes yes".
    const std::string fonts = run_tool("pdffonts '" + pdf.string() + "'").first;
    std::istringstream lines(fonts);
    std::string line;
    std::size_t listed = 0;
    bool serif = false;
    for (std::size_t n = 0; std::getline(lines, line); ++n) {
        if (n < 2 || line.empty()) continue;
        ++listed;
        std::istringstream cells(line);
        std::vector<std::string> cell{std::istream_iterator<std::string>(cells), {}};
        ASSERT_GE(cell.size(), 6u) << line;
        EXPECT_EQ(cell[cell.size() - 5], "yes") << line;  // embedded
        EXPECT_EQ(cell[cell.size() - 4], "yes") << line;  // subset
        const std::string& name = cell[0];
        serif = serif || (name.size() == 27 && name.substr(6) == "+SourceSerif4-Regular" &&
                          std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }));
    }
    EXPECT_GE(listed, 1u);
    EXPECT_TRUE(serif) << fonts;
    const std::string words = normalised(run_tool("pdftotext '" + pdf.string() + "' -").first);
    const std::size_t at_first = words.find(first);
    const std::size_t at_last = words.rfind(last);
    ASSERT_NE(at_first, std::string::npos) << words.substr(0, 400);
    ASSERT_NE(at_last, std::string::npos) << words.substr(words.size() - std::min<std::size_t>(words.size(), 400));
    EXPECT_LT(at_first, at_last);

    command("edit.undo", Value::object());
    EXPECT_EQ(app.call("document.inspect")["result"]["pageCount"], 1);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}


TEST_F(Headless, ObjectCommands) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto command = [&](const char* id, Value params = Value::object()) {
        const Value reply = app.call("command", {{"command", id}, {"params", std::move(params)}});
        EXPECT_EQ(reply["ok"], true) << id << " " << reply.dump();
        return reply["result"];
    };
    const auto items = [&] { return app.call("document.inspect")["result"]["spreads"][0]["items"]; };
    const auto undo = [&] { return command("document.history")["undo"]; };

    command("file.new");
    const Value frame = command("frame.create", {{"rect", {0, 0, 100, 50}}, {"content", "unassigned"}});
    ASSERT_TRUE(frame["id"].is_number_unsigned()) << frame.dump();
    const std::uint64_t id = frame["id"];
    command("edit.deselectAll");
    EXPECT_EQ(command("transform.move", {{"ids", {id}}, {"dx", 10}}), (Value{{"moved", 1}}));
    EXPECT_EQ(items()[0]["bounds"], Value::array({10.0, 0.0, 110.0, 50.0}));
    EXPECT_EQ(undo(), Value::array({"Create Frame", "Move"}));
    command("edit.undo");
    EXPECT_EQ(items()[0]["bounds"], Value::array({0.0, 0.0, 100.0, 50.0}));
    command("edit.redo");
    EXPECT_EQ(items()[0]["bounds"], Value::array({10.0, 0.0, 110.0, 50.0}));

    // Two rotations of the same selection, repeated as a sequence.
    command("selection.set", {{"ids", {id}}});
    command("transform.rotate", {{"angle", 15}});
    command("transform.rotate", {{"angle", 10}});
    EXPECT_EQ(command("transform.again", {{"sequence", true}}), (Value{{"repeated", 2}}));
    EXPECT_EQ(command("transform.info")["rotation"], 50.0);
    EXPECT_EQ(command("edit.stepAndRepeat", {{"rows", 3}, {"columns", 4}, {"dx", 10}, {"dy", 20}}),
              (Value{{"created", 11}}));
    EXPECT_EQ(items().size(), 12u);

    // Stacking and grouping in a fresh document: A B C D E.
    command("file.new");
    std::vector<std::uint64_t> f;
    for (int i = 0; i < 5; ++i)
        f.push_back(command("frame.create", {{"rect", {10.0 * i, 0, 10.0 * i + 8, 8}}, {"content", "unassigned"}})["id"]);
    const std::uint64_t g = command("object.group", {{"ids", {f[1], f[3]}}})["id"];
    command("selection.set", {{"ids", {f[0]}}});
    command("object.bringToFront");
    command("object.ungroup", {{"ids", {g}}});
    std::vector<std::uint64_t> order;
    for (const Value& item : items()) order.push_back(item["id"]);
    EXPECT_EQ(order, (std::vector{f[2], f[1], f[3], f[4], f[0]}));
    const Value labels = undo();
    ASSERT_GE(labels.size(), 4u);
    EXPECT_EQ(Value(std::vector<Value>(labels.end() - 4, labels.end())),
              Value::array({"Group", "Arrange", "Bring to Front", "Ungroup"}));

    // Refusals come back as errors.
    command("edit.deselectAll");
    const Value refused = app.call("command", {{"command", "transform.move"}, {"params", {{"dx", 1}}}});
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["error"], "command `transform.move` is not available right now: nothing selected");
    const Value missing = app.call("command", {{"command", "transform.move"}, {"params", {{"ids", {999}}}}});
    EXPECT_EQ(missing["error"], "command `transform.move` is not available right now: no object with id 999");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// Test runs list the frame's widgets; a synthetic click at a widget's centre reaches it over the
// frames the toolkit needs, once, and a drag past the threshold is no click.
TEST_F(Headless, WidgetsAndSyntheticClicks) {
    Program app(home_, {"BRIVANE_UI_TEST=1"});
    ASSERT_TRUE(app.start());
    const auto button = [&]() -> Value {
        for (int tries = 0; tries < 200; ++tries) {
            const Value reply = app.call("test.widgets");
            for (const Value& w : reply["result"])
                if (w["key"] == "Test button") return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return nullptr;
    };
    const Value w = button();
    ASSERT_TRUE(w.is_object()) << app.call("test.widgets").dump();
    EXPECT_EQ(w["kind"], "button");
    EXPECT_EQ(w["text"], "Test button");
    const double x = w["rect"][0].get<double>() + w["rect"][2].get<double>() / 2;
    const double y = w["rect"][1].get<double>() + w["rect"][3].get<double>() / 2;
    ASSERT_GT(w["rect"][2].get<double>(), 0) << w.dump();

    const Value before = app.call("ui.inspect")["result"];
    EXPECT_EQ(before["pendingInput"], 0);
    EXPECT_EQ(before["status"], "");
    // Drained until nothing waits: each look after the click's own frame finds the move taken.
    const auto drain = [&] {
        std::vector<int> seen;
        for (int tries = 0; tries < 200; ++tries) {
            const Value ui = app.call("ui.inspect")["result"];
            seen.push_back(ui["pendingInput"].get<int>());
            if (seen.back() == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return seen;
    };
    ASSERT_EQ(app.call("ui.click", {{"x", x}, {"y", y}})["ok"], true);
    std::vector<int> seen = drain();
    EXPECT_EQ(seen.back(), 0);
    EXPECT_TRUE(std::ranges::is_sorted(seen, std::greater<>())) << ::testing::PrintToString(seen);
    EXPECT_LE(seen.front(), 2);
    // The status is set by the frame that took the release; wait for that frame.
    std::string status;
    for (int tries = 0; tries < 200 && status.empty(); ++tries) {
        status = app.call("ui.inspect")["result"]["status"];
        if (status.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(status, "Test button pressed: 1");

    ASSERT_EQ(app.call("ui.drag", {{"x", x - 10}, {"y", y}, {"toX", x + 10}, {"toY", y}})["ok"], true);
    EXPECT_EQ(drain().back(), 0);
    for (int i = 0; i < 5; ++i) app.call("ui.inspect");
    EXPECT_EQ(app.call("ui.inspect")["result"]["status"], "Test button pressed: 1");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// Switching the language changes a widget's shown text on the next frame, never its id.
TEST_F(Headless, LanguageSwitchKeepsWidgetIds) {
    const fs::path misses = home_ / "misses.jsonl";
    Program app(home_, {"BRIVANE_UI_TEST=1", "QDRL_I18N_MISSES=" + misses.string()});
    ASSERT_TRUE(app.start());
    const auto cancel = [&](const char* want) -> Value {
        for (int tries = 0; tries < 200; ++tries) {
            const Value reply = app.call("test.widgets");
            for (const Value& w : reply["result"])
                if (w["key"] == "Cancel" && w["text"] == want) return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return nullptr;
    };
    const Value french = cancel("Annuler");  // French is the default
    ASSERT_TRUE(french.is_object()) << app.call("test.widgets").dump();
    ASSERT_EQ(app.call("ui.set", {{"language", ""}})["ok"], true);
    const Value english = cancel("Cancel");
    ASSERT_TRUE(english.is_object()) << app.call("test.widgets").dump();
    EXPECT_EQ(english["id"], french["id"]);
    ASSERT_EQ(app.call("ui.set", {{"language", "fr"}})["ok"], true);
    const Value again = cancel("Annuler");
    ASSERT_TRUE(again.is_object());
    EXPECT_EQ(again["id"], french["id"]);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    app.wait();
    // The tour missed only the texts that are not the interface's own, each once.
    const std::vector<std::string> allowed = {"\"Test button\""};
    std::istringstream lines(slurp(misses));
    std::vector<std::string> logged;
    for (std::string line; std::getline(lines, line);) logged.push_back(line);
    EXPECT_EQ(logged, allowed);
}

// Without the test switch the snapshot keeps its ten keys and there is no widget list.
TEST_F(Headless, NoTestSwitchNoWidgets) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    EXPECT_EQ(app.call("ui.inspect")["result"].size(), 10u);
    EXPECT_EQ(app.call("test.widgets")["error"], "unknown method `test.widgets`");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

}  // namespace
