// The program itself, headless, driven through its control server.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "doc/nesting.h"
#include "doc/story.h"
#include "doc/table.h"
#include "doc/styles/styles.h"
#include "engine/session.h"
#include "engine/tests/fixture.h"
#include "engine/tests/placed_fixtures.h"
#include "format/base64.h"
#include "format/package.h"
#include "images/images.h"
#include "images/png_out.h"
#include "json/record.h"
#include "pkg/zip.h"
#include "program.h"
#include "ui/app.h"
#include "ui/kit/text.h"
#include "ui/rtl.h"
#include "ui/theme_fonts.h"

namespace {

namespace fs = std::filesystem;
using quendrel_test::eventually;
using quendrel_test::slurp;
using quendrel_test::Value;

// The program without a window.
class Program : public quendrel_test::Program {
public:
    explicit Program(const fs::path& home, std::vector<std::string> env = {}, std::vector<std::string> args = {})
        : quendrel_test::Program(home, headless(std::move(env)), std::move(args)) {}

private:
    static std::vector<std::string> headless(std::vector<std::string> env) {
        env.insert(env.begin(), "BRIVANE_HEADLESS=1");
        return env;
    }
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

using Headless = quendrel_test::Home;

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
    // A key a method or a command does not read is refused by its name, and nothing is made.
    EXPECT_EQ(app.call("ui.render", {{"pagee", 0}})["error"],
              "`pagee` is not a parameter of `ui.render` (did you mean `page`?)");
    EXPECT_EQ(app.call("command", {{"command", "file.new"}, {"params", {{"bleeed", 9}}}})["error"],
              "invalid parameters for `file.new`: `bleeed` is not a parameter of `file.new` (did you mean `bleed`?)");
    EXPECT_EQ(app.call("ui.inspect")["result"]["documents"].size(), 1u);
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

// Two running copies and one file: the second is told that the first holds it, and opens it only
// read-only or at its word; the file opened twice in one copy is brought forward. Once the first
// closes it, or ends without closing it, the file is free again.
TEST_F(Headless, TwoProgramsOpenOneFile) {
    const fs::path file = home_ / "twice.qdrl";
    const fs::path lock = home_ / ".~lock.twice.qdrl#";
    Program first(home_);
    ASSERT_TRUE(first.start());
    first.command("file.new");
    ASSERT_EQ(first.call("app.save", {{"path", file.string()}})["ok"], true);
    ASSERT_TRUE(fs::exists(lock));
    first.command("file.new");
    const Value again = first.command("file.open", {{"path", (home_ / "." / "twice.qdrl").string()}});
    EXPECT_EQ(again["index"], 0);
    EXPECT_EQ(again["alreadyOpen"], true);
    EXPECT_EQ(first.ok("ui.inspect")["documents"].size(), 2u);

    const fs::path other = home_ / "other";
    fs::create_directories(other / "tmp");
    Program second(other, {"BRIVANE_UI_TEST=1"}, {file.string()});
    ASSERT_TRUE(second.start());
    // From the command line the person is asked; from a script the answer says it.
    const Value asked = second.ok("ui.inspect");
    EXPECT_EQ(asked["documents"].size(), 0u);
    ASSERT_TRUE(asked["openQuestion"].is_string()) << asked.dump();
    EXPECT_NE(asked["openQuestion"].get<std::string>().find("twice.qdrl est ouvert dans une autre copie du programme"),
              std::string::npos)
        << asked["openQuestion"];
    const Value refused = second.run("file.open", {{"path", file.string()}});
    EXPECT_EQ(refused["ok"], false);
    EXPECT_NE(refused["error"].get<std::string>().find("twice.qdrl is open in another copy of the program ("),
              std::string::npos)
        << refused.dump();
    const Value read_only = second.command("file.open", {{"path", file.string()}, {"readOnly", true}});
    EXPECT_EQ(read_only["readOnly"], true);
    const Value save = second.run("file.save");
    EXPECT_EQ(save["ok"], false);
    EXPECT_NE(save["error"].get<std::string>().find("twice.qdrl is open read-only"), std::string::npos) << save.dump();
    ASSERT_EQ(second.run("file.close")["ok"], true);

    // Closed in the first copy, the file is free; so it is when the first copy is killed.
    ASSERT_EQ(first.run("file.close", {{"index", 0}})["ok"], true);
    EXPECT_FALSE(fs::exists(lock));
    EXPECT_FALSE(second.command("file.open", {{"path", file.string()}}).contains("readOnly"));
    EXPECT_TRUE(fs::exists(lock));
    const Value held = first.run("file.open", {{"path", file.string()}});
    EXPECT_EQ(held["ok"], false) << held.dump();
    second.kill(SIGKILL);
    EXPECT_TRUE(fs::exists(lock)) << "a crash leaves the lock file";
    const Value taken = first.command("file.open", {{"path", file.string()}});
    EXPECT_FALSE(taken.contains("readOnly"));
    EXPECT_EQ(first.call("app.quit")["ok"], true);
    first.wait();
    EXPECT_FALSE(fs::exists(lock)) << "a clean exit removes it";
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
    // A preference held at its default is settable too.
    EXPECT_EQ(app.command("prefs.set", {{"historyMemoryMB", 1}})["historyMemoryMB"], 1);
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
        const bool written = eventually([&] {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(folder, ec))
                if (e.path().extension() == ".qdrl") return true;
            return false;
        }, std::chrono::milliseconds(50));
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
    app.command("file.new", {{"width", 396},
                         {"height", 612},
                         {"pages", 1},
                         {"facingPages", false},
                         {"margins", {{"top", 36}, {"bottom", 36}, {"inside", 36}, {"outside", 36}}}});
    const Value body = app.command("style.paragraph.create",
                               {{"name", "Body"},
                                {"para", {{"align", "leftJustified"}, {"firstLineIndent", 10}, {"hyphWeight", 0}}},
                                {"chars", {{"fontFamily", "Source Serif 4"}, {"fontStyle", "Regular"}, {"size", 10}}}});
    EXPECT_EQ(body, (Value{{"name", "Body"}}));
    app.command("frame.create", {{"rect", {36, 36, 360, 576}}, {"content", "text"}, {"caret", false}});
    // The fresh program's first placing, timed as a user meets it: printed, never asserted.
    const auto placing = std::chrono::steady_clock::now();
    const Value placed = app.command(
        "file.place", {{"path", text.string()}, {"autoflow", true}, {"styleMap", {{"[Basic Paragraph]", "Body"}}}});
    const double first_place_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - placing).count();
    std::printf("first file.place of a fresh program: %.3f s\n", first_place_s);
    RecordProperty("first_place_ms", static_cast<int>(first_place_s * 1000));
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
    const Value exported = app.command("file.exportPdf", {{"path", pdf.string()}});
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

    app.command("edit.undo", Value::object());
    EXPECT_EQ(app.call("document.inspect")["result"]["pageCount"], 1);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// Three documents of 3, 5 and 2 pages become one book: numbered on, sharing the first one's
// swatches (a locked one stays), exported as one PDF of 10 pages in order.
TEST_F(Headless, BookOfThreeDocuments) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const fs::path folder = home_ / "book";
    fs::create_directories(folder);
    const std::string a = (folder / "a.qdrl").string(), b = (folder / "b.qdrl").string(),
                      c = (folder / "c.qdrl").string();
    // a and b made by commands, a frame on every page naming it.
    const auto make = [&](const std::string& path, char letter, int pages) {
        app.command("file.new", {{"pages", pages}, {"facingPages", false}});
        for (int i = 0; i < pages; ++i)
            app.command("frame.create", {{"spread", i},
                                     {"rect", {72, 72, 300, 144}},
                                     {"content", "text"},
                                     {"text", fmt::format("{}{}", letter, i + 1)},
                                     {"caret", false}});
        if (letter == 'a') app.command("swatch.create", {{"name", "Brand"}, {"color", "#ff0000"}});
        // A story b's first page has no room for: nothing of it prints, and its PDF says so.
        if (letter == 'b')
            app.command("frame.create",
                        {{"rect", {72, 200, 300, 202}}, {"content", "text"}, {"text", "gone"}, {"caret", false}});
        app.command("file.saveAs", {{"path", path}});
    };
    make(a, 'a', 3);
    make(b, 'b', 5);
    // c as a bare JSON document, its "Brand" locked.
    {
        brivane::doc::Document d = brivane::engine::testing::document(2);
        for (std::uint64_t i = 0; i < 2; ++i)
            ASSERT_TRUE(d.add_text_frame(brivane::doc::SpreadRef::doc(i), {72, 72, 300, 144}, d.layers.front().id,
                                         fmt::format("c{}", i + 1), brivane::doc::ParaFormat{}));
        d.swatches.push_back({"Brand", brivane::color::SwatchValue::Color{brivane::color::Color::rgb(0, 0, 1)}, true,
                              true, false});
        auto text = brivane::format::document_text(d);
        ASSERT_TRUE(text);
        std::ofstream(c, std::ios::binary) << *text;
    }
    // A member as the program reads it: opened, serialised, closed.
    const auto member_document = [&](const std::string& path) {
        app.command("file.open", {{"path", path}});
        const auto bytes = brivane::format::base64_decode(app.command("file.serialize")["base64"].get<std::string>());
        app.command("file.close");
        auto opened = brivane::format::from_bytes(bytes);
        EXPECT_TRUE(opened) << path;
        return opened ? std::move(opened->document) : brivane::doc::Document{};
    };

    const Value refused = app.call("command", {{"command", "book.list"}, {"params", Value::object()}});
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["error"], "command `book.list` is not available right now: no book open");

    const std::string path = (folder / "school.bvbook").string();
    EXPECT_EQ(app.command("book.new", {{"path", path}}), Value());
    const auto dumped = run_tool(
        "python3 -c 'import json,sys; sys.stdout.write(json.dumps({\"documents\": [], \"styleSource\": 0}, indent=2, "
        "ensure_ascii=False))'");
    ASSERT_TRUE(dumped.second);
    EXPECT_EQ(slurp(path), dumped.first);
    for (const auto& member : {a, b, c}) EXPECT_EQ(app.command("book.add", {{"path", member}}), Value());
    const auto entry = [](const std::string& p, int pages, int first) {
        return Value{{"firstPage", first}, {"pages", pages}, {"path", p}};
    };
    EXPECT_EQ(app.command("book.list"), (Value{{"documents", {entry(a, 3, 1), entry(b, 5, 4), entry(c, 2, 9)}},
                                          {"path", path},
                                          {"styleSource", 0}}));
    EXPECT_EQ(app.command("book.paginate"), (Value{{"pages", 10}}));
    const std::uint32_t starts[] = {1, 4, 9};
    for (std::size_t i = 0; i < 3; ++i) {
        const brivane::doc::Document d = member_document(std::vector<std::string>{a, b, c}[i]);
        ASSERT_FALSE(d.sections.empty());
        EXPECT_EQ(d.sections[0].startNumber, starts[i]) << i;
    }
    const brivane::doc::Document before = member_document(c);
    EXPECT_EQ(app.command("book.syncStyles"), (Value{{"synced", 2}}));
    const brivane::doc::Document after = member_document(c);
    const auto brand = [](const brivane::doc::Document& d) {
        return *std::ranges::find(d.swatches, std::string("Brand"), &brivane::color::Swatch::name);
    };
    EXPECT_EQ(brand(after), brand(before));
    EXPECT_TRUE(brand(after).locked);

    const fs::path pdf = folder / "school.pdf";
    const Value exported = app.command("book.exportPdf", {{"path", pdf.string()}});
    // Every member's findings named as a single document's export names them, each with its
    // member's file: b's overset story with its page, and the RGB "Brand" every member now has.
    const auto rgb = [](const char* member) {
        return Value{{"args", {member, "Brand"}}, {"key", "{}: RGB swatch in a print document: {}"}};
    };
    EXPECT_EQ(exported, (Value{{"bytes", fs::file_size(pdf)},
                               {"pages", 10},
                               {"path", pdf.string()},
                               {"preflightErrors", 1},
                               {"warningReasons",
                                {rgb("a.qdrl"),
                                 {{"args", {"b.qdrl", "4"}}, {"key", "{}: the story ending on page {} is overset"}},
                                 rgb("b.qdrl"),
                                 rgb("c.qdrl")}},
                               {"warnings",
                                {"a.qdrl: RGB swatch in a print document: Brand", "b.qdrl: the story ending on page 4 is overset",
                                 "b.qdrl: RGB swatch in a print document: Brand",
                                 "c.qdrl: RGB swatch in a print document: Brand"}}}));
    EXPECT_TRUE(run_tool("qpdf --check '" + pdf.string() + "'").second);
    // The book's name is the PDF's title.
    EXPECT_NE(run_tool("pdfinfo '" + pdf.string() + "'").first.find("Title:           school\n"), std::string::npos);
    const auto pages_of = [&](const fs::path& file) {
        std::istringstream info(run_tool("pdfinfo -f 1 -l 10 '" + file.string() + "'").first);
        std::string line, sizes;
        std::uint64_t count = 0;
        while (std::getline(info, line)) {
            if (line.starts_with("Pages:")) count = std::stoull(line.substr(6));
            if (line.starts_with("Page ") && line.find(" size:") != std::string::npos) sizes += line + "\n";
        }
        return std::pair{count, sizes};
    };
    const auto [count, sizes] = pages_of(pdf);
    EXPECT_EQ(count, 10u);
    const char* const names[] = {"a1", "a2", "a3", "b1", "b2", "b3", "b4", "b5", "c1", "c2"};
    for (int k = 1; k <= 10; ++k)
        EXPECT_EQ(normalised(run_tool(fmt::format("pdftotext -f {0} -l {0} '{1}' -", k, pdf.string())).first),
                  std::string(names[k - 1]) + " ")
            << k;
    const Value inline_ = app.command("book.exportPdf");
    ASSERT_TRUE(inline_.contains("base64")) << inline_.dump();
    EXPECT_EQ(inline_["pages"], 10);
    const fs::path decoded = folder / "decoded.pdf";
    {
        const auto bytes = brivane::format::base64_decode(inline_["base64"].get<std::string>());
        std::ofstream(decoded, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_EQ(inline_["bytes"], fs::file_size(decoded));
    EXPECT_EQ(pages_of(decoded), pages_of(pdf));
    for (int k = 1; k <= 10; k += 9)
        EXPECT_EQ(normalised(run_tool(fmt::format("pdftotext -f {0} -l {0} '{1}' -", k, decoded.string())).first),
                  std::string(names[k - 1]) + " ");

    app.command("book.styleSource", {{"index", 2}});
    app.command("book.remove", {{"index", 0}});
    EXPECT_EQ(app.command("book.list")["styleSource"], 1);
    for (const auto& member : {a, b, c}) {
        const std::string listing = run_tool("unzip -Z1 '" + member + "'").first;
        EXPECT_TRUE(listing.starts_with("mimetype\n")) << member << ": " << listing;
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}


TEST_F(Headless, ObjectCommands) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto items = [&] { return app.call("document.inspect")["result"]["spreads"][0]["items"]; };
    const auto undo = [&] { return app.command("document.history")["undo"]; };

    app.command("file.new");
    const Value frame = app.command("frame.create", {{"rect", {0, 0, 100, 50}}, {"content", "unassigned"}});
    ASSERT_TRUE(frame["id"].is_number_unsigned()) << frame.dump();
    const std::uint64_t id = frame["id"];
    app.command("edit.deselectAll");
    EXPECT_EQ(app.command("transform.move", {{"ids", {id}}, {"dx", 10}}), (Value{{"moved", 1}}));
    EXPECT_EQ(items()[0]["bounds"], Value::array({10.0, 0.0, 110.0, 50.0}));
    EXPECT_EQ(undo(), Value::array({"Create Frame", "Move"}));
    app.command("edit.undo");
    EXPECT_EQ(items()[0]["bounds"], Value::array({0.0, 0.0, 100.0, 50.0}));
    app.command("edit.redo");
    EXPECT_EQ(items()[0]["bounds"], Value::array({10.0, 0.0, 110.0, 50.0}));

    // Two rotations of the same selection, repeated as a sequence.
    app.command("selection.set", {{"ids", {id}}});
    app.command("transform.rotate", {{"angle", 15}});
    app.command("transform.rotate", {{"angle", 10}});
    EXPECT_EQ(app.command("transform.again", {{"sequence", true}}), (Value{{"repeated", 2}}));
    EXPECT_EQ(app.command("transform.info")["rotation"], 50.0);
    EXPECT_EQ(app.command("edit.stepAndRepeat", {{"rows", 3}, {"columns", 4}, {"dx", 10}, {"dy", 20}}),
              (Value{{"created", 11}}));
    EXPECT_EQ(items().size(), 12u);
    // A value taken otherwise than given is said in the answer.
    EXPECT_EQ(app.command("object.stroke", {{"weight", -3}})["warnings"],
              Value::array({"`weight` -3 taken as 0 (at least 0)"}));
    const Value grid = app.command("frame.grid", {{"rect", {0, 400, 100, 500}}, {"cols", 0}, {"rows", 2}});
    EXPECT_EQ(grid["ids"].size(), 2u);
    EXPECT_EQ(grid["warnings"], Value::array({"`cols` 0 taken as 1 (from 1 to 100)"}));

    // Stacking and grouping in a fresh document: A B C D E.
    app.command("file.new");
    std::vector<std::uint64_t> f;
    for (int i = 0; i < 5; ++i)
        f.push_back(app.command("frame.create", {{"rect", {10.0 * i, 0, 10.0 * i + 8, 8}}, {"content", "unassigned"}})["id"]);
    const std::uint64_t g = app.command("object.group", {{"ids", {f[1], f[3]}}})["id"];
    app.command("selection.set", {{"ids", {f[0]}}});
    app.command("object.bringToFront");
    app.command("object.ungroup", {{"ids", {g}}});
    std::vector<std::uint64_t> order;
    for (const Value& item : items()) order.push_back(item["id"]);
    EXPECT_EQ(order, (std::vector{f[2], f[1], f[3], f[4], f[0]}));
    const Value labels = undo();
    ASSERT_GE(labels.size(), 4u);
    EXPECT_EQ(Value(std::vector<Value>(labels.end() - 4, labels.end())),
              Value::array({"Group", "Arrange", "Bring to Front", "Ungroup"}));

    // Refusals come back as errors.
    app.command("edit.deselectAll");
    const Value refused = app.call("command", {{"command", "transform.move"}, {"params", {{"dx", 1}}}});
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["error"], "command `transform.move` is not available right now: nothing selected");
    const Value missing = app.call("command", {{"command", "transform.move"}, {"params", {{"ids", {999}}}}});
    EXPECT_EQ(missing["error"], "command `transform.move` is not available right now: no object with id 999");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// A document file's bytes (base64) with the archive's entry times cleared: they follow the clock,
// so two saves of one document a second apart differ there and only there.
std::vector<std::uint8_t> timeless(const std::string& base64) {
    std::vector<std::uint8_t> zip = brivane::format::base64_decode(base64);
    for (std::size_t i = 0; i + 16 <= zip.size(); ++i) {
        if (zip[i] != 'P' || zip[i + 1] != 'K') continue;
        if (zip[i + 2] == 3 && zip[i + 3] == 4) std::fill_n(zip.begin() + static_cast<std::ptrdiff_t>(i) + 10, 4, 0);
        if (zip[i + 2] == 1 && zip[i + 3] == 2) std::fill_n(zip.begin() + static_cast<std::ptrdiff_t>(i) + 12, 4, 0);
    }
    return zip;
}

// A document holding one spot swatch, Gold, as a file's bytes in base64.
std::string gold_document() {
    brivane::doc::Document d = brivane::engine::testing::document();
    d.swatches.push_back({"Gold", brivane::color::SwatchValue::Color{brivane::color::Color::rgb(0.78f, 0.63f, 0),
                                                                     brivane::color::ColorType::Spot}});
    const auto bytes = brivane::format::save(d);
    return bytes ? brivane::format::base64_encode(*bytes) : std::string();
}

// Colour settings are the process's, stroke styles and inks the document's.
TEST_F(Headless, ColorSettingsStrokeStylesAndInks) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const Value defaults = app.command("color.settings", Value::object());
    EXPECT_EQ(defaults["intent"], "relative");
    const std::string gs_cmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    const Value profile = app.command("color.loadProfile", {{"path", gs_cmyk}});
    EXPECT_EQ(profile["kind"], "cmyk");
    const Value now = app.command("color.settings", {{"cmyk", profile["name"]}, {"intent", "Relative Colorimetric"}});
    EXPECT_EQ(now["cmyk"], profile["name"]);
    const Value red = app.command("color.convert", {{"color", {{"model", "rgb"}, {"r", 1}, {"g", 0}, {"b", 0}}}, {"to", "cmyk"}});
    // Little CMS's transicc on these profiles gives about C 0, M 99.8, Y 100, K 0.
    EXPECT_NEAR(red["m"].get<double>(), 0.998, 0.02);
    EXPECT_NEAR(red["y"].get<double>(), 1.0, 0.02);
    const Value gray = app.run("color.loadProfile", {{"path", "/usr/share/color/icc/Gray.icc"}});
    EXPECT_EQ(gray["ok"], false);
    EXPECT_NE(gray["error"].get<std::string>().find("grayscale profiles can't be working spaces yet"), std::string::npos);
    app.command("color.settings", {{"rgb", defaults["rgb"]}, {"cmyk", defaults["cmyk"]}, {"intent", "relative"}, {"bpc", true}});

    app.command("file.openBytes", {{"name", "Inks"}, {"base64", gold_document()}});
    app.command("ink.options", {{"ink", "Gold"}, {"toProcess", true}});
    EXPECT_EQ(app.command("ink.list", Value::object()),
              (Value{{"allToProcess", false}, {"inks", {{{"name", "Gold"}, {"process", true}, {"alias", nullptr}}}}}));
    const auto bytes = [&] { return timeless(app.command("file.serialize", Value::object())["base64"].get<std::string>()); };
    const auto before = bytes();
    const Value self = app.run("ink.options", {{"ink", "Gold"}, {"alias", "Gold"}});
    EXPECT_EQ(self["error"], "invalid parameters for `ink.options`: can't alias to `Gold`");
    EXPECT_EQ(bytes(), before);

    EXPECT_EQ(app.command("strokeStyle.new", {{"name", " Rail "}, {"type", "dash"}}), (Value{{"name", "Rail"}}));
    EXPECT_EQ(app.command("strokeStyle.list", Value::object()),
              Value::array({{{"name", "Rail"}, {"kind", {{"kind", "dashed"}, {"pattern", {12, 4}}}}}}));
    EXPECT_EQ(app.run("strokeStyle.delete", {{"name", "Tram"}})["error"],
              "invalid parameters for `strokeStyle.delete`: no stroke style `Tram`");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

TEST_F(Headless, PageCommands) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    // The bounds of the item with this id on document spread `spread`; null when it is not there.
    const auto bounds_of = [&](std::size_t spread, std::uint64_t id) {
        const Value doc = app.call("document.inspect")["result"];
        for (const Value& item : doc["spreads"][spread]["items"])
            if (item["id"] == id) return item["bounds"];
        return Value();
    };

    app.command("file.new", {{"pages", 4}});
    EXPECT_EQ(app.command("layout.section", {{"page", 3}, {"style", "upperRoman"}, {"startNumber", 1}}),
              (Value{{"names", {"1", "2", "I", "II"}}}));
    EXPECT_EQ(app.command("layout.pages.insert"), (Value{{"pages", 1}, {"total", 5}}));
    const Value refused =
        app.call("command", {{"command", "layout.pages.delete"}, {"params", {{"pages", {0, 0, 0, 0, 0}}}}});
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["error"], "a document needs at least one page");
    EXPECT_EQ(app.call("document.inspect")["result"]["pageCount"], 5);
    // A page past the last is left out, and the answer says so by its number.
    EXPECT_EQ(app.command("layout.pages.delete", {{"pages", {8}}})["warnings"],
              (Value{"no page 9 in the document: nothing deleted there"}));
    EXPECT_EQ(app.call("document.inspect")["result"]["pageCount"], 5);
    // A count of none is one page, and the answer says so.
    EXPECT_EQ(app.command("layout.pages.insert", {{"count", 0}}),
              (Value{{"pages", 1},
                     {"total", 6},
                     {"warningReasons",
                      {{{"args", {"count", "0", "1", "1", "9999"}}, {"key", "`{}` {} taken as {} (from {} to {})"}}}},
                     {"warnings", {"`count` 0 taken as 1 (from 1 to 9999)"}}}));

    // The copy of a spread's last, lone left page lands on the new right page beside it.
    app.command("file.new", {{"pages", 4}});
    const std::uint64_t frame = app.command("frame.create", {{"spread", 2}, {"rect", {100, 100, 200, 200}}})["id"];
    app.command("layout.pages.duplicateSpread", {{"spread", 2}});
    const Value spread = app.call("document.inspect")["result"]["spreads"][2];
    ASSERT_EQ(spread["items"].size(), 2u) << spread.dump();
    EXPECT_EQ(spread["items"][0]["id"], frame);
    EXPECT_EQ(spread["items"][1]["bounds"], Value::array({712.0, 100.0, 812.0, 200.0}));

    // A parent item on the parent's right page, taken over by page 0, a right page at x 0.
    app.command("frame.create", {{"spread", {{"kind", "parent"}, {"index", 0}}}, {"rect", {700, 100, 800, 200}}});
    const Value copies = app.command("layout.overrideParentItems", {{"page", 0}});
    ASSERT_EQ(copies["ids"].size(), 1u) << copies.dump();
    EXPECT_EQ(bounds_of(0, copies["ids"][0]), Value::array({88.0, 100.0, 188.0, 200.0}));
    EXPECT_EQ(app.command("layout.detachAll"), (Value{{"detached", 1}}));
    EXPECT_EQ(app.command("layout.removeOverrides"), (Value{{"removed", 0}}));
    EXPECT_EQ(bounds_of(0, copies["ids"][0]), Value::array({88.0, 100.0, 188.0, 200.0}));
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// Pages as the window names them: Go to Page takes a parent spread's label and shows the parent
// spreads, a section's page name brings the spreads back, and a form that needs a document page
// refuses a parent's label in words, in the interface's language.
TEST_F(Headless, PagesAsTheWindowNamesThem) {
    Program app(home_, {"BRIVANE_UI_TEST=1"});
    ASSERT_TRUE(app.start());
    const auto ok = [&](const std::string& method, Value params = Value::object()) { return app.ok(method, params); };
    // The status bar's page box as the last frame drew it.
    const auto page_box = [&] {
        std::string text;
        const Value widgets = app.call("test.widgets")["result"];
        for (const Value& w : widgets)
            if (w["kind"] == "pageField") text = w["text"];
        return text;
    };
    const auto shows = [&](const std::string& wanted) {
        std::string seen;
        eventually([&] { return (seen = page_box()) == wanted; }, std::chrono::milliseconds(10));
        return seen;
    };
    ASSERT_EQ(app.run("file.new", {{"pages", 4}})["ok"], true);
    app.command("layout.section", {{"page", 1}, {"style", "lowerRoman"}, {"startNumber", 1}});
    const auto go = [&](const char* page) {
        ok("ui.dialog.open", {{"id", "goToPage"}});
        ok("ui.dialog.set", {{"field", "page"}, {"value", page}});
        return app.call("ui.dialog.confirm");
    };
    EXPECT_EQ(go("A-Parent")["ok"], true);
    EXPECT_EQ(shows("A-Parent"), "A-Parent");
    EXPECT_EQ(go("iii")["ok"], true);
    EXPECT_EQ(shows("iii"), "iii");
    EXPECT_EQ(ok("ui.inspect")["currentPage"], 2);

    const struct {
        const char* language;
        const char* said;
    } languages[] = {
        {"", "\u201cA-Parent\u201d is a parent page; a document page is asked for here"},
        {"fr", "\u00ab A-Parent \u00bb est une page de gabarit ; une page du document est demand\u00e9e ici"},
    };
    for (const auto& l : languages) {
        ASSERT_EQ(app.run("app.language", {{"lang", l.language}})["ok"], true);
        ok("ui.dialog.open", {{"id", "cmd:layout.pages.move"}});
        ok("ui.dialog.set", {{"field", "from"}, {"value", "A-Parent"}});
        ok("ui.dialog.set", {{"field", "to"}, {"value", "i"}});
        EXPECT_EQ(app.call("ui.dialog.confirm")["ok"], false);
        EXPECT_EQ(ok("ui.inspect")["status"].get<std::string>(), std::string(l.said)) << l.language;
        ok("ui.dialog.cancel");
    }
    EXPECT_EQ(ok("document.inspect")["pageCount"], 4);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// Move Pages takes a range as the window names pages, in a facing book of 16 pages with a
// picture across each of two spreads and a mark on each of their pages: a spread moved to where
// it pairs again keeps its picture whole where it was on it, and the status says where the pages
// went; one moved to where its pages pair apart says that its picture now lies partly on the
// pasteboard.
TEST_F(Headless, MovePagesTakesARange) {
    Program app(home_, {"BRIVANE_UI_TEST=1"});
    ASSERT_TRUE(app.start());
    const auto ok = [&](const std::string& method, Value params = Value::object()) { return app.ok(method, params); };
    ASSERT_EQ(app.run("file.new", {{"pages", 16}})["ok"], true);
    ASSERT_EQ(app.call("document.inspect")["result"]["spreads"].size(), 9u);
    const auto frame = [&](int spread, double x0, double y0, double x1, double y1) -> std::uint64_t {
        return app.command("frame.create", {{"spread", spread}, {"rect", {x0, y0, x1, y1}}})["id"];
    };
    // Pages are 612 wide: the pictures across pages 4–5 and 6–7, and a mark on each of those pages.
    const std::uint64_t four = frame(2, 100, 100, 1124, 300), six = frame(3, 50, 400, 1174, 500);
    const std::uint64_t marks[] = {frame(2, 10, 10, 20, 20), frame(2, 622, 10, 632, 20), frame(3, 10, 10, 20, 20),
                                   frame(3, 622, 10, 632, 20)};
    // The spread holding an item, by position, and the item's bounds there.
    const auto where = [&](std::uint64_t id) {
        const Value doc = app.call("document.inspect")["result"];
        for (std::size_t s = 0; s < doc["spreads"].size(); ++s)
            for (const Value& item : doc["spreads"][s]["items"])
                if (item["id"] == id) return std::pair{Value(s), item["bounds"]};
        return std::pair{Value(), Value()};
    };
    std::vector<std::pair<Value, Value>> before;
    for (const std::uint64_t id : {four, six, marks[0], marks[1], marks[2], marks[3]}) before.push_back(where(id));
    const auto move = [&](const char* from, const char* to) {
        ok("ui.dialog.open", {{"id", "cmd:layout.pages.move"}});
        ok("ui.dialog.set", {{"field", "from"}, {"value", from}});
        ok("ui.dialog.set", {{"field", "to"}, {"value", to}});
        return app.call("ui.dialog.confirm");
    };

    // Pages 4–5 to 8: they pair again as 8–9, and pages 6–7 as 4–5.
    ASSERT_EQ(app.run("app.language", {{"lang", "fr"}})["ok"], true);
    EXPECT_EQ(move("4-5", "8")["ok"], true);
    EXPECT_EQ(ok("ui.inspect")["status"], "Pages 4\u20135 d\u00e9plac\u00e9es : d\u00e9sormais pages 8\u20139");
    const std::uint64_t spreads_after[] = {4, 2, 4, 4, 2, 2};
    std::size_t k = 0;
    for (const std::uint64_t id : {four, six, marks[0], marks[1], marks[2], marks[3]}) {
        EXPECT_EQ(where(id), (std::pair{Value(spreads_after[k]), before[k].second})) << "item " << id;
        ++k;
    }

    // Pages 8–9 to 3: they land as 3–4, a right page and a left one, and the status says so.
    ASSERT_EQ(app.run("app.language", {{"lang", ""}})["ok"], true);
    EXPECT_EQ(move("8-9", "3")["ok"], true);
    EXPECT_EQ(ok("ui.inspect")["status"],
              "Pages 8\u20139 moved: now pages 3\u20134 \u00b7 1 item now lies partly on the pasteboard");
    EXPECT_NE(where(marks[0]).first, where(marks[1]).first) << "old pages 4 and 5 are paired apart";
    EXPECT_EQ(where(marks[2]).first, where(six).first);
    EXPECT_EQ(where(marks[3]).first, where(six).first);
    EXPECT_EQ(where(six).second, before[1].second);

    // A page the book does not have is refused in words, and nothing moves.
    EXPECT_EQ(move("4-20", "1")["ok"], false);
    EXPECT_EQ(ok("ui.inspect")["status"], "Page 20 does not exist");
    ok("ui.dialog.cancel");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

TEST_F(Headless, TypingAndDeletingText) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto bytes = [&] { return timeless(app.command("file.serialize")["base64"].get<std::string>()); };
    const auto text = [&] { return app.call("document.inspect")["result"]["stories"][0]["preview"]; };

    app.command("file.new");
    const Value frame = app.command("frame.create", {{"rect", {36, 36, 360, 576}}, {"content", "text"}});
    ASSERT_TRUE(frame["story"].is_number_unsigned()) << frame.dump();
    const std::uint64_t story = frame["story"];
    // Each edit with the document bytes before it.
    std::vector<std::vector<std::uint8_t>> before;
    const auto edit = [&](const char* id, Value params) {
        before.push_back(bytes());
        return app.command(id, std::move(params));
    };
    EXPECT_EQ(edit("text.insert", {{"text", "\"Hi\" it's\r\nok"}}), (Value{{"pos", 18}}));
    EXPECT_EQ(text(), "\u201CHi\u201D it\u2019s\nok");
    app.command("prefs.set", {{"autocorrect", true}});
    EXPECT_EQ(edit("text.insert", {{"text", " Teh"}}), (Value{{"pos", 22}}));
    EXPECT_EQ(edit("text.insert", {{"text", " "}}), (Value{{"pos", 23}}));
    EXPECT_EQ(text(), "\u201CHi\u201D it\u2019s\nok The ");
    EXPECT_EQ(edit("text.delete", {{"word", true}}), nullptr);
    EXPECT_EQ(text(), "\u201CHi\u201D it\u2019s\nok ");
    const auto last = bytes();

    EXPECT_EQ(app.command("text.select", {{"story", story}, {"anchor", 99}}), nullptr);
    const Value selection = app.call("document.inspect")["result"]["selection"]["text"];
    EXPECT_EQ(selection["anchor"], 19);
    EXPECT_EQ(selection["focus"], 19);
    const Value refused = app.run("text.move", {{"dir", "Left"}});
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["error"], "invalid parameters for `text.move`: unknown dir `Left`");
    EXPECT_EQ(bytes(), last);

    for (std::size_t i = before.size(); i-- > 0;) {
        app.command("edit.undo");
        EXPECT_EQ(bytes(), before[i]) << i;
    }
    EXPECT_EQ(text(), "");
    app.command("edit.redo");
    app.command("edit.redo");
    EXPECT_EQ(bytes(), before[2]);
    EXPECT_EQ(text(), "\u201CHi\u201D it\u2019s\nok Teh");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// A swatch in use deleted through the control server: its count of uses, then its frame and its
// text taking the swatch named in its place; an overset frame fitted to its text; a new
// document saved as booklet.qdrl exports a PDF whose title is "booklet" (read back by qpdf).
TEST_F(Headless, SwatchReplacementFitTextAndTheSavedTitle) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    app.command("file.new");
    const Value frame =
        app.command("frame.create",
                    {{"rect", {72, 72, 272, 100}}, {"content", "text"}, {"text", running_text(120)}, {"caret", false}});
    const std::uint64_t story = frame["story"];
    app.command("swatch.create", {{"color", "#00a0a0"}, {"name", "Zinnia"}});
    app.command("selection.set", {{"ids", {frame["id"]}}});
    app.command("object.fill", {{"swatch", "Zinnia"}});
    app.command("text.select", {{"story", story}, {"anchor", 0}, {"focus", 5}});
    app.command("type.char", {{"attrs", {{"fill", "Zinnia"}}}});
    EXPECT_EQ(app.command("swatch.uses", {{"name", "Zinnia"}}), (Value{{"uses", 2}}));
    app.command("swatch.delete", {{"name", "Zinnia"}, {"replaceWith", "[Paper]"}});
    const Value doc = app.call("document.inspect")["result"];
    EXPECT_EQ(doc["swatches"].dump().find("\"Zinnia\""), std::string::npos) << doc["swatches"];
    EXPECT_EQ(app.command("swatch.uses", {{"name", "[Paper]"}})["uses"].get<int>() >= 2, true);
    EXPECT_EQ(app.command("type.selectionAttrs")["chars"]["fill"], "[Paper]");

    const auto inspected = [&](const char* what) {
        const Value d = app.call("document.inspect")["result"];
        if (std::string_view(what) == "overset") return d["stories"][0]["overset"];
        for (const Value& spread : d["spreads"])
            for (const Value& item : spread["items"])
                if (item["id"] == frame["id"]) return item["bounds"];
        return Value();
    };
    ASSERT_EQ(inspected("overset"), true);
    app.command("selection.set", {{"ids", {frame["id"]}}});
    app.command("object.textFrameOptions", {{"autoSize", "heightOnly"}});
    EXPECT_EQ(inspected("overset"), false);
    const Value fitted = inspected("bounds");
    EXPECT_NEAR(fitted[1].get<double>(), 72.0, 1e-6) << fitted.dump();
    EXPECT_GT(fitted[3].get<double>(), 100.0) << fitted.dump();

    const fs::path saved = home_ / "booklet.qdrl", pdf = home_ / "booklet.pdf";
    app.command("file.saveAs", {{"path", saved.string()}});
    app.command("file.exportPdf", {{"path", pdf.string()}});
    const auto [trailer, read] = run_tool("qpdf --show-object=trailer '" + pdf.string() + "'");
    ASSERT_TRUE(read) << trailer;
    const std::size_t at = trailer.find("/Info ");
    ASSERT_NE(at, std::string::npos) << trailer;
    const std::string info = trailer.substr(at + 6, trailer.find(' ', at + 6) - at - 6);
    const auto [shown, ok] = run_tool("qpdf --show-object=" + info + " '" + pdf.string() + "'");
    ASSERT_TRUE(ok) << shown;
    EXPECT_NE(shown.find("/Title (booklet)"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Untitled"), std::string::npos) << shown;
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// Fit Text's width and proportional modes through the control server: each frame, chosen and
// given its mode, ends holding its text, its top centre in place; a width-sized frame keeps its
// height and sets one line a paragraph, a proportional one keeps its aspect; typing a longer
// line widens the width-sized frame.
TEST_F(Headless, FitTextWidthAndProportions) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    app.command("file.new");
    struct Row {
        const char* mode;
        std::vector<double> rect;
        std::string text;
    };
    const Row rows[] = {
        // Near the page's middle: the width grows about the top centre and stays on the spread.
        {"widthOnly", {272, 72, 322, 300}, "Short.\nA somewhat longer second paragraph."},
        {"heightAndWidth", {272, 320, 322, 340}, "Short.\nA somewhat longer second paragraph."},
        {"heightAndWidthProportionally", {300, 72, 500, 122}, running_text(60)},
    };
    const auto bounds_of = [&](const Value& id) {
        const Value doc = app.call("document.inspect")["result"];
        for (const Value& spread : doc["spreads"])
            for (const Value& item : spread["items"])
                if (item["id"] == id) return item["bounds"].get<std::vector<double>>();
        return std::vector<double>{};
    };
    Value width_frame;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        const Value frame = app.command(
            "frame.create", {{"rect", row.rect}, {"content", "text"}, {"text", row.text}, {"caret", false}});
        app.command("selection.set", {{"ids", {frame["id"]}}});
        app.command("object.textFrameOptions", {{"autoSize", row.mode}});
        const Value story = app.command("story.get", {{"story", frame["story"]}});
        EXPECT_EQ(story["overset"], nullptr) << story.dump();
        const std::vector<double> b = bounds_of(frame["id"]);
        ASSERT_EQ(b.size(), 4u);
        EXPECT_NEAR(b[0] + b[2], row.rect[0] + row.rect[2], 1e-6);
        EXPECT_NEAR(b[1], row.rect[1], 1e-6);
        const std::string_view mode = row.mode;
        if (mode == "heightAndWidthProportionally") {
            EXPECT_NEAR((b[2] - b[0]) / (b[3] - b[1]), 4.0, 1e-9);
            EXPECT_GT(b[2] - b[0], 200);
            continue;
        }
        EXPECT_EQ(story["lines"], 2) << story.dump();
        EXPECT_GT(b[2] - b[0], 50);
        if (mode == "widthOnly") {
            EXPECT_NEAR(b[3] - b[1], row.rect[3] - row.rect[1], 1e-6);
            width_frame = frame;
        }
    }
    const double was = bounds_of(width_frame["id"])[2];
    app.command("story.setText", {{"story", width_frame["story"]},
                                  {"text", "A still longer line than either of the two before it, typed in later."}});
    EXPECT_GT(bounds_of(width_frame["id"])[2], was);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// A hyperlink made from selected text and two placeholders stay on their text while text is
// typed before them, a link goes with its text, and undo puts every range back.
TEST_F(Headless, TextRangesFollowTheirText) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const fs::path csv = home_ / "cities.csv";
    std::ofstream(csv) << "City\nParis\n";
    app.command("file.new");
    const Value frame = app.command(
        "frame.create", {{"rect", {36, 36, 360, 300}}, {"content", "text"}, {"text", "Hello world! Dear , thanks "}});
    const std::uint64_t story = frame["story"];
    app.command("data.source.select", {{"path", csv.string()}});
    app.command("data.placeholder.add", {{"field", "City"}, {"story", story}, {"at", 18}});
    app.command("data.placeholder.add", {{"field", "City"}, {"story", story}, {"at", 35}});
    app.command("text.select", {{"story", story}, {"anchor", 6}, {"focus", 11}});
    const std::uint64_t link = app.command("hyperlink.create", {{"url", "https://example.org/"}})["ids"][0];
    const auto text = [&] { return app.call("document.inspect")["result"]["stories"][0]["preview"]; };
    const auto uses = [&] { return app.command("data.fields")[0]["uses"]; };
    // The link's text as "go to source" selects it.
    const auto linked = [&] {
        app.command("hyperlink.goToSource", {{"id", link}});
        const Value t = app.call("document.inspect")["result"]["selection"]["text"];
        return std::pair{t["anchor"].get<std::uint64_t>(), t["focus"].get<std::uint64_t>()};
    };
    EXPECT_EQ(text(), "Hello world! Dear <<City>>, thanks <<City>>");
    EXPECT_EQ(linked(), std::pair(std::uint64_t{6}, std::uint64_t{11}));
    EXPECT_EQ(uses(), 2);

    app.command("text.select", {{"story", story}, {"anchor", 0}});
    app.command("text.insert", {{"text", "Oh, a "}});
    EXPECT_EQ(text(), "Oh, a Hello world! Dear <<City>>, thanks <<City>>");
    EXPECT_EQ(linked(), std::pair(std::uint64_t{12}, std::uint64_t{17}));
    EXPECT_EQ(uses(), 2);
    // All the linked text deleted: the link goes.
    app.command("text.select", {{"story", story}, {"anchor", 12}, {"focus", 17}});
    app.command("text.delete", Value::object());
    EXPECT_EQ(app.command("hyperlink.list"), Value::array());
    EXPECT_EQ(uses(), 2);

    app.command("edit.undo");
    EXPECT_EQ(linked(), std::pair(std::uint64_t{12}, std::uint64_t{17}));
    app.command("edit.undo");
    EXPECT_EQ(text(), "Hello world! Dear <<City>>, thanks <<City>>");
    EXPECT_EQ(linked(), std::pair(std::uint64_t{6}, std::uint64_t{11}));
    EXPECT_EQ(uses(), 2);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// What the panels send reaches the document: Pathfinder on rectangles of different sizes, the
// stylistic sets as the Character panel sends them, a built-in style kept by name, a missing
// link in Preflight as in Links, and an undone frame gone from the selection.
TEST_F(Headless, PanelCommandsReachTheDocument) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto inspect = [&] { return app.call("document.inspect")["result"]; };
    const auto rect = [&](double x0, double y0, double x1, double y1) -> std::uint64_t {
        return app.command("frame.create", {{"rect", {x0, y0, x1, y1}}, {"content", "unassigned"}})["id"];
    };
    app.command("file.new");

    const std::uint64_t back = rect(100, 100, 200, 200);
    const std::uint64_t front = rect(150, 150, 250, 230);
    EXPECT_EQ(app.command("object.pathfinder", {{"ids", {back, front}}, {"op", "intersect"}}), (Value{{"id", back}}));
    const Value items = inspect()["spreads"][0]["items"];
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["bounds"], Value::array({150.0, 150.0, 200.0, 200.0}));
    app.command("edit.undo");
    EXPECT_EQ(inspect()["spreads"][0]["items"].size(), 2u);

    const Value frame =
        app.command("frame.create", {{"rect", {36, 300, 300, 400}}, {"content", "text"}, {"text", "Stylish"}});
    app.command("text.select", {{"story", frame["story"]}, {"anchor", 0}, {"focus", 7}});
    EXPECT_EQ(app.command("type.openType", {{"stylisticSets", std::vector<int>{3}}})["features"],
              Value::array({"ss03"}));
    EXPECT_EQ(app.command("type.openType", {{"stylisticSets", std::vector<int>{3, 7}}})["features"],
              Value::array({"ss03", "ss07"}));
    EXPECT_EQ(app.command("type.openType", {{"stylisticSets", std::vector<int>{7}}})["features"],
              Value::array({"ss07"}));

    const Value renamed = app.run("style.paragraph.edit", {{"name", "[Basic Paragraph]"}, {"rename", "Foo"}});
    EXPECT_EQ(renamed["ok"], false);
    EXPECT_EQ(renamed["error"], "invalid parameters for `style.paragraph.edit`: built-in styles can't be renamed");

    // A frame undone: the selection no longer names it.
    const std::uint64_t made = rect(300, 36, 340, 76);
    app.command("selection.set", {{"ids", {made}}});
    app.command("transform.move", {{"ids", {made}}, {"dx", 5}, {"dy", 0}});
    app.command("edit.undo");
    app.command("edit.undo");
    const Value selected = inspect()["selection"]["items"];
    for (const Value& id : selected) EXPECT_NE(id, made);

    // A placed picture whose file goes away: Links and Preflight say so together.
    const fs::path picture = home_ / "pic.png";
    {
        const std::vector<std::uint8_t> png =
            brivane::images::encode_png(std::vector<std::uint8_t>(4 * 4 * 4, 200), 4, 4).value();
        std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::ssize(png));
    }
    app.command("file.place", {{"path", picture.string()}});
    const auto missing = [&] {
        std::size_t n = 0;
        const Value issues = app.command("preflight.run")["issues"];
        for (const Value& i : issues) n += i["kind"] == "missingLink";
        return n;
    };
    EXPECT_EQ(app.command("links.list")[0]["status"], "ok");
    EXPECT_EQ(missing(), 0u);
    fs::rename(picture, home_ / "moved.png");
    EXPECT_EQ(app.command("links.list")[0]["status"], "missing");
    EXPECT_EQ(missing(), 1u);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// Word and Excel files placed through the control server: styles, footnotes, tables and the
// warning about pictures reach the document; a legacy .doc is refused.
TEST_F(Headless, PlaceWordAndExcelFiles) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto zip = [](const std::vector<std::pair<std::string, std::string>>& parts) {
        brivane::pkg::ZipWriter w(brivane::pkg::ZipWriter::Options{brivane::pkg::ZipWriter::EPOCH, 1});
        for (const auto& [name, bytes] : parts) w.add_owned(name, bytes, brivane::pkg::ZipWriter::Method::Deflate);
        auto out = w.finish();
        EXPECT_TRUE(out.has_value());
        return out ? std::string(out->begin(), out->end()) : std::string();
    };
    const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    const auto cell = [](const char* text) { return fmt::format("<w:tc><w:p><w:r><w:t>{}</w:t></w:r></w:p></w:tc>", text); };
    const std::string body =
        "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Report</w:t></w:r></w:p>"
        "<w:p><w:r><w:t xml:space=\"preserve\">Plain and </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>bold</w:t></w:r>"
        "<w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>"
        "<w:tbl><w:tr>" + cell("a") + cell("b") + "</w:tr><w:tr>" + cell("c") + cell("d") + "</w:tr></w:tbl>"
        "<w:p><w:r><w:drawing/><w:t>After</w:t></w:r></w:p>";
    const fs::path word = home_ / "report.docx";
    std::ofstream(word, std::ios::binary) << zip({
        {"word/document.xml", "<w:document " + w + "><w:body>" + body + "</w:body></w:document>"},
        {"word/styles.xml", "<w:styles " + w +
                                "><w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"Heading 1\"/>"
                                "<w:rPr><w:sz w:val=\"32\"/></w:rPr></w:style></w:styles>"},
        {"word/footnotes.xml", "<w:footnotes " + w +
                                   "><w:footnote w:id=\"1\"><w:p><w:r><w:t>A note.</w:t></w:r></w:p></w:footnote></w:footnotes>"},
    });
    // The sheet's numbers as it shows them: thousands and two decimals, a percent, a date (the
    // short date, day 46388), in the marks and the date form of the document they are placed in.
    const fs::path sheet = home_ / "figures.xlsx";
    std::ofstream(sheet, std::ios::binary) << zip({
        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c r=\"A1\" t=\"inlineStr\"><is><t>year</t></is></c>"
                                     "<c r=\"B1\"><v>2026</v></c><c r=\"C1\" s=\"1\"><v>1234.5</v></c>"
                                     "<c r=\"D1\" s=\"2\"><v>0.125</v></c><c r=\"E1\" s=\"3\"><v>46388</v></c></row></sheetData>"
                                     "</worksheet>"},
        {"xl/styles.xml", "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"4\"/><xf numFmtId=\"9\"/>"
                          "<xf numFmtId=\"14\"/></cellXfs></styleSheet>"},
    });
    const fs::path legacy = home_ / "old.doc";
    std::ofstream(legacy, std::ios::binary) << std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) << std::string(56, '\0');

    app.command("file.new", {{"width", 396}, {"height", 612}, {"pages", 1}, {"facingPages", false}});
    app.command("frame.create", {{"rect", {36, 36, 360, 300}}, {"content", "text"}, {"caret", false}});
    const Value placed = app.command("file.place", {{"path", word.string()}});
    ASSERT_TRUE(placed.is_object()) << placed.dump();
    EXPECT_EQ(placed["warnings"],
              Value::array({"Images and drawings in the Word file were not imported (place them separately)."}));
    const std::uint64_t story = placed["story"];

    const Value doc = app.call("document.inspect")["result"];
    const std::string dump = doc.dump();
    EXPECT_NE(dump.find("\"Heading 1\""), std::string::npos) << dump;
    const Value* text = nullptr;
    for (const Value& s : doc["stories"])
        if (s.value("id", std::uint64_t{0}) == story) text = &s;
    ASSERT_NE(text, nullptr) << dump;
    const std::string story_dump = text->dump();
    for (const char* words : {"Report", "Plain and bold", "After"})
        EXPECT_NE(story_dump.find(words), std::string::npos) << words << " " << story_dump;

    app.command("frame.create", {{"rect", {36, 320, 360, 576}}, {"content", "text"}, {"caret", false}});
    const Value table = app.command("file.place", {{"path", sheet.string()}});
    ASSERT_TRUE(table.is_object()) << table.dump();
    EXPECT_EQ(table["warnings"], Value::array());
    EXPECT_NE(table["story"], story);
    const auto cells = [&](const Value& placed) {
        std::vector<std::string> texts;
        const Value got = app.command("table.get", {{"story", placed["story"]}, {"table", 1}});  // the sheet's grid
        for (const Value& c : got["cells"]) texts.push_back(c.value("text", ""));
        return texts;
    };
    EXPECT_EQ(cells(table), (std::vector<std::string>{"year", "2026", "1,234.50", "13%", "1/1/2027"}));
    // In a French document: a decimal comma and a narrow no-break space between thousands, the
    // day before the month.
    app.command("file.new", {{"width", 396}, {"height", 612}, {"pages", 1}, {"language", "French: France"}});
    app.command("frame.create", {{"rect", {36, 36, 360, 300}}, {"content", "text"}, {"caret", false}});
    const Value french = app.command("file.place", {{"path", sheet.string()}});
    ASSERT_TRUE(french.is_object()) << french.dump();
    EXPECT_EQ(cells(french), (std::vector<std::string>{"year", "2026", "1\u202F234,50", "13%", "01/01/2027"}));

    const Value refused = app.call("command", {{"command", "file.place"}, {"params", {{"path", legacy.string()}}}});
    EXPECT_EQ(refused["ok"], false);
    EXPECT_NE(refused.value("error", "").find("unsupported text file: legacy Word .doc (save it as .docx)"),
              std::string::npos)
        << refused.dump();
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// A Word file's and an RTF file's endnotes, placed into a document, get the endnote frame on a
// new last page, so they print in the document's PDF, its booklet and its book's PDF; once that
// frame is gone, Preflight and the export say that they do not print.
TEST_F(Headless, PlacedEndnotesPrintEverywhere) {
    Program app(home_, {"BRIVANE_UI_TEST=1"});
    ASSERT_TRUE(app.start());
    const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    const auto note = [](int id, const char* text) {
        return fmt::format("<w:endnote w:id=\"{}\"><w:p><w:r><w:t>{}</w:t></w:r></w:p></w:endnote>", id, text);
    };
    brivane::pkg::ZipWriter zip(brivane::pkg::ZipWriter::Options{brivane::pkg::ZipWriter::EPOCH, 1});
    zip.add_owned("word/document.xml",
                  "<w:document " + w + "><w:body><w:p><w:r><w:t xml:space=\"preserve\">Body words </w:t></w:r>"
                  "<w:r><w:endnoteReference w:id=\"1\"/></w:r><w:r><w:t xml:space=\"preserve\"> and more</w:t></w:r>"
                  "<w:r><w:endnoteReference w:id=\"2\"/></w:r></w:p></w:body></w:document>",
                  brivane::pkg::ZipWriter::Method::Deflate);
    zip.add_owned("word/endnotes.xml",
                  "<w:endnotes " + w + ">" + note(1, "Quokka harbour") + note(2, "Zephyr lantern") + "</w:endnotes>",
                  brivane::pkg::ZipWriter::Method::Deflate);
    const auto bytes = zip.finish();
    ASSERT_TRUE(bytes.has_value());
    const fs::path word = home_ / "notes.docx", rtf = home_ / "notes.rtf";
    std::ofstream(word, std::ios::binary) << std::string(bytes->begin(), bytes->end());
    std::ofstream(rtf, std::ios::binary)
        << "{\\rtf1 Body words{\\footnote\\ftnalt Quokka harbour} and more{\\footnote\\ftnalt Zephyr lantern}}";
    const auto words_of = [&](const fs::path& pdf) { return normalised(run_tool("pdftotext '" + pdf.string() + "' -").first); };
    const auto both_notes = [](const std::string& words) {
        return words.find("Quokka harbour") != std::string::npos && words.find("Zephyr lantern") != std::string::npos;
    };

    for (const fs::path& file : {word, rtf}) {
        SCOPED_TRACE(file.filename().string());
        app.command("file.new", {{"pages", 2}, {"facingPages", false}});
        app.command("frame.create", {{"rect", {36, 36, 360, 300}}, {"content", "text"}, {"caret", false}});
        const Value placed = app.command("file.place", {{"path", file.string()}});
        ASSERT_TRUE(placed.is_object()) << placed.dump();
        EXPECT_EQ(app.command("endnote.list").size(), 2u);
        // Said, with where the notes went.
        EXPECT_EQ(app.call("ui.inspect")["result"]["status"],
                  "Importé : " + file.filename().string() + ", page 1 ; les notes de fin sont dans un nouveau bloc, page 3");
        // One step: the page and frame the notes brought come back out with them.
        EXPECT_EQ(app.call("document.inspect")["result"]["pageCount"], 3);
        const fs::path pdf = home_ / (file.stem().string() + file.extension().string().substr(1) + ".pdf");
        const Value exported = app.command("file.exportPdf", {{"path", pdf.string()}});
        EXPECT_EQ(exported["warnings"], Value::array()) << exported.dump();
        const std::string words = words_of(pdf);
        EXPECT_TRUE(both_notes(words)) << words;
        app.command("edit.undo", Value::object());
        EXPECT_EQ(app.call("document.inspect")["result"]["pageCount"], 2);
        app.command("edit.redo", Value::object());
    }

    // The Word document's booklet and its book's PDF.
    const fs::path booklet = home_ / "notes-booklet.pdf";
    app.command("file.printBooklet", {{"path", booklet.string()}});
    EXPECT_TRUE(both_notes(words_of(booklet))) << words_of(booklet);
    const fs::path saved = home_ / "notes.qdrl", book = home_ / "notes.bvbook", book_pdf = home_ / "notes-book.pdf";
    app.command("file.saveAs", {{"path", saved.string()}});
    app.command("book.new", {{"path", book.string()}});
    app.command("book.add", {{"path", saved.string()}});
    app.command("book.exportPdf", {{"path", book_pdf.string()}});
    EXPECT_TRUE(both_notes(words_of(book_pdf))) << words_of(book_pdf);

    // Without the endnote frame nothing shows the notes: said, not printed silently short.
    const Value list = app.command("endnote.list");
    const Value notes_frame = app.call("document.inspect")["result"];
    std::uint64_t frame = 0;
    for (const Value& spread : notes_frame["spreads"])
        for (const Value& item : spread["items"])
            if (spread["index"] == 2) frame = item["id"];
    ASSERT_NE(frame, 0u) << notes_frame.dump();
    app.command("selection.set", {{"ids", {frame}}});
    app.command("edit.clear", Value::object());
    const std::string unshown = "2 endnotes have no endnote frame and do not print";
    const Value checked = app.command("preflight.run");
    EXPECT_NE(checked.dump().find(unshown), std::string::npos) << checked.dump();
    const Value exported = app.command("file.exportPdf", {{"path", (home_ / "short.pdf").string()}});
    EXPECT_EQ(exported["warnings"], Value::array({unshown})) << exported.dump();
    EXPECT_EQ(exported["preflightErrors"], 1);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// A Word file of tables nested 60 deep is placed with its deepest levels turned into text, and
// the document saved with it reopens, as does its IDML export.
TEST_F(Headless, NestedTablesPlacedSavedAndReopened) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    std::string body = "<w:p><w:r><w:t>deep</w:t></w:r></w:p>";
    for (int i = 60; i > 0; --i)
        body = fmt::format("<w:tbl><w:tr><w:tc><w:p><w:r><w:t>level {}</w:t></w:r></w:p>{}</w:tc></w:tr></w:tbl>", i,
                           body);
    brivane::pkg::ZipWriter zip(brivane::pkg::ZipWriter::Options{brivane::pkg::ZipWriter::EPOCH, 9});
    zip.add_owned("word/document.xml",
                  "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                      body + "</w:body></w:document>",
                  brivane::pkg::ZipWriter::Method::Deflate);
    const auto bytes = zip.finish();
    ASSERT_TRUE(bytes.has_value());
    const fs::path word = home_ / "nested.docx";
    std::ofstream(word, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));

    app.command("file.new", {{"width", 396}, {"height", 612}, {"pages", 1}, {"facingPages", false}});
    app.command("frame.create", {{"rect", {36, 36, 360, 576}}, {"content", "text"}, {"caret", false}});
    const Value placed = app.command("file.place", {{"path", word.string()}});
    ASSERT_TRUE(placed.is_object()) << placed.dump();
    EXPECT_EQ(placed["warnings"], Value::array({"20 table(s) nested more than 40 levels deep in the Word file became "
                                                "text in the cell around them"}));
    const fs::path file = home_ / "nested.qdrl";
    const fs::path idml = home_ / "nested.idml";
    app.command("file.saveAs", {{"path", file.string()}});
    app.command("file.exportIdml", {{"path", idml.string()}});
    app.command("file.close");
    for (const auto& [command, path] : {std::pair{"file.open", file}, std::pair{"file.openIdml", idml}}) {
        SCOPED_TRACE(command);
        const Value opened = app.call("command", {{"command", command}, {"params", {{"path", path.string()}}}});
        ASSERT_EQ(opened["ok"], true) << opened.dump();
        // Read back from the reopened document: forty levels of tables, the innermost cell
        // holding the text of the levels below.
        const auto bytes = brivane::format::base64_decode(app.command("file.serialize")["base64"].get<std::string>());
        auto read = brivane::format::from_bytes(bytes);
        ASSERT_TRUE(read) << read.error().message();
        const brivane::doc::Story* deepest = nullptr;
        for (const auto& [id, story] : read->document.stories)
            if (brivane::doc::nesting_depth(*story) == brivane::doc::MAX_NESTING) deepest = story.get();
        ASSERT_NE(deepest, nullptr);
        for (std::size_t level = 1; level <= brivane::doc::MAX_NESTING; ++level) {
            ASSERT_EQ(deepest->tables.size(), 1u) << level;
            deepest = &deepest->tables.begin()->second->cells[0].text.get();
        }
        const std::string inner = deepest->text.str();
        EXPECT_TRUE(inner.starts_with("level 40\nlevel 41\n")) << inner;
        EXPECT_NE(inner.find("\nlevel 60\ndeep"), std::string::npos) << inner;
        app.command("file.close");
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// Test runs list the frame's widgets; a synthetic click at a widget's centre reaches it over the
// frames the toolkit needs, once, and a drag past the threshold is no click.
TEST_F(Headless, WidgetsAndSyntheticClicks) {
    Program app(home_, {"BRIVANE_UI_TEST=1"});
    ASSERT_TRUE(app.start());
    const auto button = [&] {
        Value found;
        eventually([&] {
            const Value reply = app.call("test.widgets");
            for (const Value& w : reply["result"])
                if (w["key"] == "Test button") {
                    found = w;
                    return true;
                }
            return false;
        }, std::chrono::milliseconds(10));
        return found;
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
    // Drained until nothing waits, one event a frame. The first look may still find all three (move,
    // press, release) when it reaches the loop within the click's own frame, as on a loaded machine.
    const auto drain = [&] {
        std::vector<int> seen;
        eventually([&] {
            seen.push_back(app.call("ui.inspect")["result"]["pendingInput"].get<int>());
            return seen.back() == 0;
        }, std::chrono::milliseconds(5));
        return seen;
    };
    ASSERT_EQ(app.call("ui.click", {{"x", x}, {"y", y}})["ok"], true);
    std::vector<int> seen = drain();
    EXPECT_EQ(seen.back(), 0);
    EXPECT_TRUE(std::ranges::is_sorted(seen, std::greater<>())) << ::testing::PrintToString(seen);
    EXPECT_LE(seen.front(), 3);
    // The status is set by the frame that took the release; wait for that frame.
    std::string status;
    eventually([&] { return !(status = app.call("ui.inspect")["result"]["status"]).empty(); },
               std::chrono::milliseconds(5));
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
    const auto cancel = [&](const char* want) {
        Value found;
        eventually([&] {
            const Value reply = app.call("test.widgets");
            for (const Value& w : reply["result"])
                if (w["key"] == "Cancel" && w["text"] == want) {
                    found = w;
                    return true;
                }
            return false;
        }, std::chrono::milliseconds(10));
        return found;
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
    // The tour missed nothing: the program's name has rows of its own, and the test controls'
    // texts, which are no interface texts, are shown as they are.
    std::istringstream lines(slurp(misses));
    std::vector<std::string> logged;
    for (std::string line; std::getline(lines, line);) logged.push_back(line);
    EXPECT_EQ(logged, std::vector<std::string>{});
}

// Without the test switch the snapshot keeps its ten keys and there is no widget list.
TEST_F(Headless, NoTestSwitchNoWidgets) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    EXPECT_EQ(app.call("ui.inspect")["result"].size(), 10u);
    EXPECT_EQ(app.call("test.widgets")["error"], "unknown method `test.widgets`");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

TEST_F(Headless, PlaceRtfAndTaggedFiles) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const fs::path rtf = home_ / "letter.rtf";
    std::ofstream(rtf, std::ios::binary) << "{\\rtf1{\\fonttbl{\\f0 Arial;}}Dear {\\b reader}\\par"
                                            "{\\pict 0102}{\\*\\shppict{\\pict 0304}}Yours\\par}";
    const fs::path tagged = home_ / "story.txt";
    std::ofstream(tagged, std::ios::binary) << "<ASCII-WIN>\r\n<ParaStyle:Body>Hi";

    app.command("file.new", {{"width", 396}, {"height", 612}, {"pages", 1}, {"facingPages", false}});
    app.command("frame.create", {{"rect", {36, 36, 360, 300}}, {"content", "text"}, {"caret", false}});
    const Value letter = app.command("file.place", {{"path", rtf.string()}});
    ASSERT_TRUE(letter.is_object()) << letter.dump();
    EXPECT_EQ(letter["warnings"], Value::array({"Pictures in the RTF file were not imported."}));

    app.command("frame.create", {{"rect", {36, 320, 360, 576}}, {"content", "text"}, {"caret", false}});
    const Value placed = app.command("file.place", {{"path", tagged.string()}});
    ASSERT_TRUE(placed.is_object()) << placed.dump();
    EXPECT_EQ(placed["warnings"], Value::array());

    const Value doc = app.call("document.inspect")["result"];
    const std::string dump = doc.dump();
    for (const char* words : {"Dear reader", "Yours", "\"Hi\""})
        EXPECT_NE(dump.find(words), std::string::npos) << words << " " << dump;
    const std::string styles = doc["paragraphStyles"].dump();
    EXPECT_NE(styles.find("\"Body\""), std::string::npos) << dump;
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// Local formatting, the attributes at the selection, change case, OpenType features, a style
// made from the selection and breaking the link to it, through the control server; every step
// undoes back to the bytes before it.
TEST_F(Headless, FormattingTextAndBreakingTheLink) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto bytes = [&] { return timeless(app.command("file.serialize")["base64"].get<std::string>()); };
    std::vector<std::vector<std::uint8_t>> before;
    const auto edit = [&](const char* id, Value params) {
        before.push_back(bytes());
        return app.command(id, std::move(params));
    };

    app.command("file.new");
    const Value frame =
        app.command("frame.create", {{"rect", {36, 36, 360, 576}}, {"content", "text"}, {"text", "hello world\nsecond"}});
    ASSERT_TRUE(frame["story"].is_number_unsigned()) << frame.dump();
    const std::uint64_t story = frame["story"];
    app.command("text.select", {{"story", story}, {"anchor", 0}, {"focus", 5}});
    EXPECT_EQ(edit("type.char", {{"attrs", {{"size", 20}}}}), nullptr);
    Value attrs = app.command("type.selectionAttrs");
    EXPECT_EQ(attrs["chars"]["size"], 20.0);
    EXPECT_EQ(attrs["charOverrides"], 1);
    EXPECT_EQ(edit("type.changeCase", {{"case", "title"}}), nullptr);
    EXPECT_EQ(app.call("document.inspect")["result"]["stories"][0]["preview"].get<std::string>().substr(0, 11),
              "Hello world");
    EXPECT_EQ(edit("type.openType", {{"feature", "dlig"}}),
              (Value{{"features", Value::array({"dlig"})}, {"figures", "default"}}));
    EXPECT_EQ(edit("style.paragraph.create", {{"name", "Body"}, {"fromSelection", true}}), (Value{{"name", "Body"}}));
    EXPECT_EQ(edit("style.paragraph.apply", {{"name", "Body"}}), nullptr);
    attrs = app.command("type.selectionAttrs");
    EXPECT_EQ(attrs["paragraphStyle"], "Body");
    EXPECT_EQ(edit("style.breakLink", Value::object()), nullptr);
    const Value broken = app.command("type.selectionAttrs");
    EXPECT_EQ(broken["paragraphStyle"], "[No Paragraph Style]");
    EXPECT_EQ(broken["para"], attrs["para"]);
    EXPECT_EQ(broken["chars"], attrs["chars"]);

    const std::vector<std::uint8_t> last = bytes();
    const Value refused = app.run("type.para", {{"attrs", {{"bogus", 1}}}});
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["error"], "invalid parameters for `type.para`: unknown attribute `bogus`");
    EXPECT_EQ(bytes(), last);

    for (std::size_t i = before.size(); i-- > 0;) {
        app.command("edit.undo");
        EXPECT_EQ(bytes(), before[i]) << i;
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// A table made from typed text, read back, turned into text again, undone, redone, saved and
// reopened, and deleted: every step a command request.
TEST_F(Headless, TableFromText) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    // The story's text as the document summary shows it: its length, paragraphs and text.
    const auto story_text = [&]() -> Value {
        const Value doc = app.call("document.inspect")["result"];
        if (doc["stories"].size() != 1) return doc;
        const Value& s = doc["stories"][0];
        return Value{{"id", s["id"]}, {"length", s["length"]}, {"paragraphs", s["paragraphs"]}, {"text", s["preview"]}};
    };
    app.command("file.new", {{"width", 612},
                         {"height", 792},
                         {"pages", 1},
                         {"facingPages", false},
                         {"margins", {{"top", 36}, {"bottom", 36}, {"inside", 36}, {"outside", 36}}}});
    app.command("frame.create", {{"rect", {36, 36, 336, 756}}, {"content", "text"}});
    const auto refusal = [&](const char* id, Value params) {
        const Value reply = app.call("command", {{"command", id}, {"params", std::move(params)}});
        return Value{{"ok", reply["ok"]}, {"error", reply.value("error", "")}};
    };
    EXPECT_EQ(refusal("table.delete", Value::object()),
              (Value{{"ok", false},
                     {"error", "command `table.delete` is not available right now: place the insertion point in "
                               "a table"}}));
    app.command("text.insert", {{"text", "a\tb\nc\td"}});
    const Value typed = story_text();
    ASSERT_EQ(typed["text"], "a\tb\nc\td") << typed.dump();
    const std::uint64_t story = typed["id"];
    app.command("text.select", {{"story", story}, {"anchor", 0}, {"focus", 7}});
    const Value made = app.command("table.convertFromText");
    ASSERT_TRUE(made["table"].is_number_unsigned()) << made.dump();
    const std::uint64_t t = made["table"];
    EXPECT_EQ(made, (Value{{"rows", 2}, {"table", t}}));
    const Value got = app.command("table.get", {{"table", t}});
    std::vector<std::string> texts;
    for (const Value& cell : got["cells"]) texts.push_back(cell["text"]);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(got["columns"], Value::parse(R"([{"width": 150.0}, {"width": 150.0}])"));
    EXPECT_EQ(app.command("table.convertToText"), Value());
    EXPECT_EQ(story_text()["text"], "a\tb\nc\td\n");
    app.command("edit.undo");
    EXPECT_EQ(app.command("table.get", {{"table", t}}).dump(), got.dump());
    app.command("edit.undo");
    EXPECT_EQ(story_text(), typed);
    EXPECT_EQ(refusal("table.get", {{"table", t}}),
              (Value{{"ok", false}, {"error", "invalid parameters for `table.get`: no table " + std::to_string(t)}}));
    app.command("edit.redo");
    EXPECT_EQ(app.command("table.get", {{"table", t}}), got);
    const fs::path file = home_ / "table.qdrl";
    app.command("file.saveAs", {{"path", file.string()}});
    app.command("file.close");
    app.command("file.open", {{"path", file.string()}});
    EXPECT_EQ(app.command("table.get", {{"table", t}}), got);
    app.command("text.select", {{"story", story}, {"anchor", 0}, {"focus", 0}});  // the table's paragraph
    EXPECT_EQ(app.command("table.delete"), Value());
    EXPECT_EQ(story_text()["text"], "");
    // 3,000 bytes that would make 1,001 × 1,001 cells are refused before anything is built.
    std::string wide(1000, ',');
    for (int i = 0; i < 1000; ++i) wide += "\nx";
    app.command("text.insert", {{"text", wide}});
    app.command("text.select", {{"story", story}, {"anchor", 0}, {"focus", wide.size()}});
    EXPECT_EQ(refusal("table.convertFromText", {{"columnSeparator", "comma"}}),
              (Value{{"ok", false},
                     {"error", "invalid parameters for `table.convertFromText`: 1001 rows of 1001 columns is more than "
                               "the 100000 cells a table holds"}}));
    EXPECT_EQ(story_text()["length"], wide.size());
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// Appearance, effects, frame content and distribution through the control server, each edit one
// undo step; the drop shadow read back from the document's file form.
TEST_F(Headless, AppearanceAndFrameCommands) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto shadow = [&](std::uint64_t id) {
        const auto bytes = brivane::format::base64_decode(app.command("file.serialize")["base64"].get<std::string>());
        auto opened = brivane::format::from_bytes(bytes);
        EXPECT_TRUE(opened) << opened.error().message();
        const auto* item = opened ? opened->document.item(brivane::doc::ItemId{id}) : nullptr;
        return item && item->effects.dropShadow.on;
    };

    app.command("file.new");
    std::vector<std::uint64_t> f;
    for (const double x : {0.0, 100.0, 40.0})
        f.push_back(app.command("frame.create", {{"rect", {x, 0, x + 10, 10}}})["id"]);
    const std::uint64_t a = f[0], b = f[1];
    EXPECT_EQ(app.command("object.distribute", {{"ids", f}, {"by", "centers"}}), Value());
    EXPECT_EQ(app.call("document.inspect")["result"]["spreads"][0]["items"][2]["bounds"],
              Value::array({50.0, 0.0, 60.0, 10.0}));

    EXPECT_EQ(app.run("object.fill", {{"ids", {a}}})["error"], "invalid parameters for `object.fill`: missing swatch");
    EXPECT_EQ(app.command("object.fill", {{"ids", {a}}, {"swatch", "[Paper]"}, {"tint", 0.7}}), (Value{{"changed", 1}}));
    EXPECT_EQ(app.command("object.dropShadow", {{"ids", {a}}}), (Value{{"changed", 1}}));
    EXPECT_TRUE(shadow(a));
    app.command("object.dropShadow", {{"ids", {a}}});
    EXPECT_FALSE(shadow(a));
    EXPECT_EQ(app.command("object.globalLight", {{"angle", 180}}), (Value{{"angle", -180.0}}));

    EXPECT_EQ(app.command("object.content", {{"ids", {b}}, {"type", "text"}}), Value());
    const Value on = app.command("object.primaryTextFrame", {{"ids", {b}}});
    EXPECT_EQ(on["primary"], true) << on.dump();
    EXPECT_EQ(app.command("object.primaryTextFrame", {{"ids", {b}}}), (Value{{"primary", false}, {"story", on["story"]}}));

    EXPECT_EQ(app.command("document.history")["undo"],
              Value::array({"Create Frame", "Create Frame", "Create Frame", "Distribute", "Fill", "Drop Shadow",
                            "Drop Shadow", "Global Light…", "Content", "Primary Text Frame", "Primary Text Frame"}));
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// A right-to-left label is laid out by the right-to-left layer: the widget list reports the
// width and height of the galley that the same job gives here.
TEST_F(Headless, RightToLeftLabelHasItsGalleysSize) {
    Program app(home_, {"BRIVANE_UI_TEST=1"});
    ASSERT_TRUE(app.start());
    Value label;
    eventually([&] {
        const Value reply = app.call("test.widgets");
        for (const Value& w : reply["result"])
            if (w["key"] == brivane::ui::TEST_RTL_LABEL) label = w;
        return !label.is_null();
    }, std::chrono::milliseconds(10));
    ASSERT_TRUE(label.is_object()) << app.call("test.widgets").dump();
    EXPECT_EQ(label["kind"], "label");
    namespace kit = brivane::ui::kit;
    kit::TextContext ctx;
    brivane::ui::theme::install_fonts(ctx, "fr");
    ctx.begin_frame(1);
    const kit::GalleyRef g = brivane::ui::rtl::layout(
        ctx, brivane::ui::rtl::wrapped_job(brivane::ui::TEST_RTL_LABEL, {}, brivane::ui::rtl::WrapMode::Extend, 0));
    EXPECT_FLOAT_EQ(label["rect"][2].get<float>(), g->rect.width()) << label.dump();
    EXPECT_FLOAT_EQ(label["rect"][3].get<float>(), g->rect.height()) << label.dump();
    EXPECT_GT(g->rect.width(), 100.0f);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

TEST_F(Headless, FootnotesEndnotesAndTextVariables) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto refusal = [&](const char* id, Value params = Value::object()) {
        const Value reply = app.call("command", {{"command", id}, {"params", std::move(params)}});
        EXPECT_EQ(reply["ok"], false) << id << " " << reply.dump();
        return reply.value("error", "");
    };
    // A story's text, from the document summary (the texts here are short).
    const auto story_text = [&](std::uint64_t story) -> std::string {
        const Value doc = app.call("document.inspect")["result"];
        for (const Value& s : doc["stories"])
            if (s["id"] == story) return s["preview"];
        return "(no story)";
    };
    const auto page_count = [&] { return app.call("document.inspect")["result"]["pageCount"]; };
    const auto caret_in = [&](std::uint64_t story, std::uint64_t at) {
        app.command("text.select", {{"story", story}, {"anchor", at}, {"focus", at}});
    };
    app.command("file.new", {{"width", 400},
                         {"height", 600},
                         {"pages", 2},
                         {"facingPages", false},
                         {"margins", {{"top", 36}, {"bottom", 36}, {"inside", 36}, {"outside", 36}}}});
    // The page-2 story is made first, so it has the smaller id.
    const std::uint64_t second = app.command("frame.create", {{"spread", 1}, {"rect", {36, 36, 364, 300}}, {"content", "text"}})["story"];
    app.command("text.insert", {{"text", "second page"}});
    const std::uint64_t first = app.command("frame.create", {{"spread", 0}, {"rect", {36, 36, 364, 300}}, {"content", "text"}})["story"];
    app.command("text.insert", {{"text", "first page"}});
    ASSERT_LT(second, first);

    // Endnotes: the first makes the endnote frame on a new last page.
    const Value one = app.command("endnote.insert", {{"text", "one"}});
    ASSERT_TRUE(one["frame"].is_number_unsigned()) << one.dump();
    caret_in(second, 11);
    EXPECT_EQ(app.command("endnote.insert", {{"text", "one"}}), (Value{{"frame", nullptr}, {"id", 1}, {"story", second}}));
    EXPECT_EQ(page_count(), 3);
    // The caret is at the end of the new note's text in the endnote frame: what is typed is the note.
    app.command("text.insert", {{"text", " deux"}});
    EXPECT_EQ(app.command("endnote.list"),
              (Value::array({Value{{"id", 1}, {"number", 1}, {"story", first}, {"text", "one"}},
                             Value{{"id", 1}, {"number", 2}, {"story", second}, {"text", "one deux"}}})));
    EXPECT_EQ(app.command("endnote.goToReference"), (Value{{"pos", 14}, {"story", second}}));
    EXPECT_EQ(app.command("endnote.goToText")["pos"], std::string("Endnotes\n1\tone\n2\tone deux").size());
    const Value options = app.command("endnote.options", {{"style", "upperRoman"}, {"heading", "Notes"}});
    EXPECT_EQ(options["heading"], "Notes");
    std::uint64_t notes = 0;
    const Value doc = app.call("document.inspect")["result"];
    for (const Value& spread : doc["spreads"])
        for (const Value& item : spread["items"])
            if (item.value("id", std::uint64_t{0}) == one["frame"]) notes = item["story"];
    ASSERT_NE(notes, 0u);
    EXPECT_EQ(story_text(notes), "Notes\nI\tone\nII\tone deux");
    EXPECT_EQ(refusal("endnote.options", {{"rule", Value::object()}}),
              "invalid parameters for `endnote.options`: unknown option rule");
    caret_in(notes, 0);
    EXPECT_EQ(refusal("footnote.insert", {{"text", "n"}}),
              "command `footnote.insert` is not available right now: the endnote frame lists the endnotes");

    // A footnote; a tab typed in it is text, not a step to a next cell.
    caret_in(first, 5);
    const Value note = app.command("footnote.insert", {{"text", "n"}});
    EXPECT_EQ(note, (Value{{"id", 1}, {"story", first}}));
    app.command("text.insert", {{"text", "\t"}});
    EXPECT_EQ(app.command("footnote.list")[0]["text"], "n\t");

    // Variables A, B and C alone in the list; B in the footnote, the story text and a table cell.
    for (const Value& v : app.command("variables.list")) app.command("variables.delete", {{"name", v["name"]}});
    EXPECT_EQ(app.command("variables.define", {{"name", "A"}, {"text", "alpha"}}), (Value{{"index", 0}}));
    EXPECT_EQ(app.command("variables.define", {{"name", "B"}, {"text", "beta"}}), (Value{{"index", 1}}));
    EXPECT_EQ(app.command("variables.define", {{"name", "C"}, {"text", "gamma"}}), (Value{{"index", 2}}));
    app.command("variables.insert", {{"name", "B"}});
    caret_in(first, 0);
    app.command("variables.insert", {{"name", "B"}});
    caret_in(second, 0);
    const std::uint64_t table = app.command("table.insert", {{"rows", 1}, {"cols", 1}})["table"];
    app.command("variables.insert", {{"name", "B"}});
    const auto b_everywhere = [&](const std::string& instance) {
        EXPECT_EQ(story_text(first).substr(0, 3), instance);
        EXPECT_EQ(app.command("footnote.list")[0]["text"], "n\t" + instance);
        EXPECT_EQ(app.command("table.get", {{"story", second}, {"table", table}})["cells"][0]["text"], instance);
    };
    b_everywhere("\uE101");
    app.command("variables.delete", {{"name", "A"}});
    b_everywhere("\uE100");

    // Undoing everything back to before the endnotes takes the endnote page away again.
    for (int i = 0; i < 40 && app.command("endnote.list") != Value::array(); ++i) app.command("edit.undo");
    EXPECT_EQ(app.command("endnote.list"), Value::array());
    EXPECT_EQ(page_count(), 2);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

TEST_F(Headless, LayersGuidesAndMargins) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto inspect = [&] { return app.call("document.inspect")["result"]; };
    const auto undo = [&] { return app.command("document.history")["undo"]; };

    app.command("file.new");
    const Value made = app.command("layer.new");
    ASSERT_TRUE(made["id"].is_number_unsigned()) << made.dump();
    const std::uint64_t layer = made["id"];
    Value doc = inspect();
    ASSERT_EQ(doc["layers"].size(), 2u);
    EXPECT_EQ(doc["layers"][0]["name"], "Layer 2");
    EXPECT_EQ(doc["layers"][0]["color"], Value::array({255, 0, 0}));
    EXPECT_EQ(doc["activeLayer"], layer);
    const std::uint64_t kept = doc["layers"][1]["id"];

    const std::uint64_t frame = app.command("frame.create", {{"rect", {36, 36, 200, 200}}, {"content", "unassigned"}})["id"];
    doc = inspect();
    ASSERT_EQ(doc["spreads"][0]["items"].size(), 1u);
    EXPECT_EQ(doc["spreads"][0]["items"][0]["id"], frame);
    EXPECT_EQ(doc["spreads"][0]["items"][0]["layer"], layer);
    EXPECT_EQ(app.command("layer.delete", {{"id", layer}}), Value());
    doc = inspect();
    EXPECT_EQ(doc["spreads"][0]["items"], Value::array());
    EXPECT_EQ(doc["selection"]["items"], Value::array());
    EXPECT_EQ(doc["activeLayer"], kept);

    EXPECT_EQ(app.command("layout.createGuides", {{"columns", 2}, {"columnGutter", 12}}), (Value{{"guides", 2}}));
    EXPECT_EQ(app.command("guide.list"),
              Value::array({{{"index", 0}, {"orientation", "vertical"}, {"page", 0}, {"position", 300.0}, {"spread", false}},
                            {{"index", 1}, {"orientation", "vertical"}, {"page", 0}, {"position", 312.0}, {"spread", false}}}));
    app.command("layer.set", {{"id", kept}, {"locked", true}});
    const Value refused =
        app.call("command", {{"command", "guide.move"}, {"params", {{"page", 0}, {"index", 0}, {"position", 10}}}});
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["error"], "invalid parameters for `guide.move`: the guide or its layer is locked or hidden");
    EXPECT_EQ(undo(), Value::array({"New Layer…", "Create Frame", "Delete Layer", "Create Guides…", "Layer Options…"}));

    app.command("file.new", {{"facingPages", false}});
    const std::uint64_t box = app.command("frame.create", {{"rect", {36, 100, 576, 200}}, {"content", "unassigned"}})["id"];
    app.command("layout.marginsAndColumns",
            {{"margins", {{"top", 36}, {"bottom", 36}, {"inside", 72}, {"outside", 36}}}, {"adjustLayout", true}});
    const Value items = inspect()["spreads"][0]["items"];
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["id"], box);
    EXPECT_EQ(items[0]["bounds"], Value::array({72.0, 100.0, 576.0, 200.0}));
    EXPECT_EQ(undo(), Value::array({"Create Frame", "Margins and Columns…"}));
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

TEST_F(Headless, LiquidRulesPageSizesAndAlternateLayouts) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto inspect = [&] { return app.call("document.inspect")["result"]; };
    const auto undo = [&] { return app.command("document.history")["undo"]; };
    const auto bounds = [&](std::uint64_t id) {
        const Value doc = inspect();
        for (const Value& item : doc["spreads"][0]["items"])
            if (item["id"] == id) return item["bounds"];
        return Value();
    };

    app.command("file.new");
    EXPECT_EQ(app.command("layout.documentSetup", {{"width", 600}, {"height", 800}})["width"], 600.0);
    const std::uint64_t frame = app.command("frame.create", {{"rect", {250, 350, 350, 450}}, {"content", "unassigned"}})["id"];
    EXPECT_EQ(app.command("liquid.pageRule", {{"rule", "scale"}}), (Value{{"pages", 1}}));
    EXPECT_EQ(app.command("layout.pageSize", {{"pages", {1}}, {"width", 300}}), (Value{{"pages", 1}}));
    EXPECT_EQ(bounds(frame), Value::array({125.0, 375.0, 175.0, 425.0}));
    app.command("edit.undo");
    app.command("edit.undo");
    EXPECT_EQ(bounds(frame), Value::array({250.0, 350.0, 350.0, 450.0}));
    app.command("liquid.pageRule", {{"rule", "reCenter"}});
    app.command("layout.pageSize", {{"pages", {1}}, {"width", 300}});
    EXPECT_EQ(bounds(frame), Value::array({100.0, 350.0, 200.0, 450.0}));
    EXPECT_EQ(undo(), Value::array({"Document Setup…", "Create Frame", "Liquid Page Rule", "Page Size"}));

    app.command("file.new", {{"pages", 3}});
    EXPECT_EQ(app.command("layout.createAlternate", {{"name", "Tablet"}, {"width", 768}, {"height", 1024}}),
              (Value{{"firstPage", 4}, {"pages", 3}}));
    Value doc = inspect();
    EXPECT_EQ(doc["pageCount"], 6);
    std::vector<Value> alternate;
    for (const Value& spread : doc["spreads"])
        for (const Value& page : spread["pages"]) alternate.push_back(page);
    ASSERT_EQ(alternate.size(), 6u);
    for (std::size_t i = 3; i < 6; ++i) {
        EXPECT_EQ(alternate[i]["name"], std::to_string(i - 2)) << alternate[i].dump();
        const Value& box = alternate[i]["bounds"];
        EXPECT_EQ(box[2].get<double>() - box[0].get<double>(), 768.0) << alternate[i].dump();
        EXPECT_EQ(box[3], 1024.0) << alternate[i].dump();
    }
    EXPECT_EQ(undo(), Value::array({"Create Alternate Layout…"}));
    app.command("edit.undo");
    EXPECT_EQ(inspect()["pageCount"], 3);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// Character styles, groups, export tags, object styles and composite fonts by command: each
// edit one undo step, a refused one leaving the document as it was.
TEST_F(Headless, StyleCommands) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto bytes = [&] { return timeless(app.command("file.serialize")["base64"].get<std::string>()); };
    std::vector<std::vector<std::uint8_t>> before;
    const auto edit = [&](const char* id, Value params) {
        before.push_back(bytes());
        return app.command(id, std::move(params));
    };

    app.command("file.new");
    const Value frame = app.command("frame.create", {{"rect", {36, 36, 360, 576}}, {"content", "text"}});
    ASSERT_TRUE(frame["story"].is_number_unsigned()) << frame.dump();
    const std::uint64_t story = frame["story"];
    const std::uint64_t id = frame["id"];
    app.command("text.insert", {{"text", "one two three"}});
    const Value italic = {{"name", "Em"}, {"chars", {{"fontStyle", "Italic"}}}};
    EXPECT_EQ(edit("style.character.create", italic), (Value{{"name", "Em"}}));
    EXPECT_EQ(edit("style.character.create", italic), (Value{{"name", "Em 2"}}));
    app.command("text.select", {{"story", story}, {"anchor", 4}, {"focus", 7}});
    EXPECT_EQ(edit("style.character.apply", {{"name", "Em"}}), nullptr);
    EXPECT_EQ(edit("style.group", {{"kind", "character"}, {"names", {"Em"}}, {"group", "Inline/"}}),
              (Value{{"renamed", {{"Em", "Inline/Em"}}}}));
    const Value list = app.command("style.list");
    EXPECT_EQ(list["character"], Value::array({"[None]", "Inline/Em", "Em 2"}));
    EXPECT_EQ(list["paragraph"], Value::array({"[No Paragraph Style]", "[Basic Paragraph]"}));
    EXPECT_EQ(edit("style.exportTag", {{"style", "Inline/Em"}, {"character", true}, {"tag", "em"}}),
              (Value{{"class", ""}, {"tag", "em"}}));
    EXPECT_EQ(edit("style.object.create", {{"name", "Frame"}, {"fromSelection", false}, {"fill", "[Black]"}}),
              (Value{{"name", "Frame"}}));
    EXPECT_EQ(edit("style.object.apply", {{"name", "Frame"}, {"ids", {id}}}), nullptr);
    const Value items = app.call("document.inspect")["result"]["spreads"][0]["items"];
    ASSERT_EQ(items.size(), 1u) << items.dump();

    const auto last = bytes();
    const Value entry = {{"family", "Noto Serif"}, {"characters", "あ"}};
    const Value refused = app.run("style.compositeFont.set", {{"name", "Mixed"}, {"entries", Value::array({entry})}});
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["error"],
              "invalid parameters for `style.compositeFont.set`: invalid name, base entry, font, "
              "scale or baseline shift");
    const Value stray = app.run("style.character.apply", {{"name", "Em"}});
    EXPECT_EQ(stray["error"], "invalid parameters for `style.character.apply`: no character style `Em`");
    EXPECT_EQ(bytes(), last);
    const Value base = {{"family", "Noto Sans"}};
    EXPECT_EQ(edit("style.compositeFont.set", {{"name", "Mixed"}, {"entries", Value::array({entry, base})}}),
              (Value{{"name", "Mixed"}}));
    const Value fonts = app.command("style.compositeFont.list");
    ASSERT_EQ(fonts.size(), 1u) << fonts.dump();
    EXPECT_EQ(fonts[0]["name"], "Mixed");
    EXPECT_EQ(fonts[0]["entries"][1]["style"], "Regular");

    for (std::size_t i = before.size(); i-- > 0;) {
        app.command("edit.undo");
        EXPECT_EQ(bytes(), before[i]) << i;
    }
    EXPECT_EQ(app.command("style.list")["character"], Value::array({"[None]"}));
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// Swatches, unnamed colours, gradients and swatch-exchange files by command.
TEST_F(Headless, ColorCommands) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto fill_of = [&](std::uint64_t id) {
        const Value doc = app.call("document.inspect")["result"];
        for (const Value& item : doc["spreads"][0]["items"])
            if (item["id"] == id) return item["fill"];
        return Value();
    };

    app.command("file.new");
    const std::uint64_t frame = app.command("frame.create", {{"rect", {0, 0, 100, 50}}, {"content", "unassigned"}})["id"];
    EXPECT_EQ(app.command("swatch.create", {{"color", {{"c", 0}, {"m", 50}, {"y", 100}, {"k", 0}}}, {"spot", true}}),
              (Value{{"name", "C=0 M=50 Y=100 K=0"}}));
    const Value saved = app.command("swatch.save", {{"names", {"C=0 M=50 Y=100 K=0"}}});
    ASSERT_TRUE(saved["base64"].is_string()) << saved.dump();
    const auto ase = brivane::format::base64_decode(saved["base64"].get<std::string>());
    EXPECT_EQ(std::string(ase.begin(), ase.begin() + std::min<std::size_t>(4, ase.size())), "ASEF");
    EXPECT_EQ(app.command("object.color", {{"color", {255, 128, 0}}, {"ids", {frame}}}),
              (Value{{"swatch", "R=255 G=128 B=0"}}));
    EXPECT_EQ(app.command("swatch.addToSwatches", {{"swatch", "R=255 G=128 B=0"}, {"name", "Orange"}}),
              (Value{{"name", "Orange"}}));
    EXPECT_EQ(fill_of(frame), "Orange");
    const Value gradient = app.command("object.gradient", {{"ids", {frame}}});
    EXPECT_EQ(gradient["swatch"], "Gradient");
    EXPECT_EQ(gradient["kind"], "linear");
    EXPECT_EQ(app.command("swatch.addUnnamed"), (Value{{"added", 1}}));

    app.command("file.new");
    EXPECT_EQ(app.command("swatch.load", {{"base64", saved["base64"]}}), (Value{{"added", 1}, {"replaced", 0}}));
    EXPECT_EQ(app.command("swatch.load", {{"base64", saved["base64"]}, {"replace", true}}),
              (Value{{"added", 0}, {"replaced", 1}}));
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// Story text set and read, find/change with groups, find.next, Change and Change/Find, refused searches (a pattern, a
// story, look-around, a search past its limits) and tracked changes rejected: every step a
// command request, refusals leave the document bytes alone, undo restores each step.
TEST_F(Headless, FindChangeStoriesAndTrackedChanges) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto bytes = [&] { return timeless(app.command("file.serialize")["base64"].get<std::string>()); };
    std::vector<std::vector<std::uint8_t>> before;
    const auto edit = [&](const char* id, Value params) {
        before.push_back(bytes());
        return app.command(id, std::move(params));
    };

    app.command("file.new");
    const Value frame = app.command("frame.create", {{"rect", {36, 36, 360, 576}}, {"content", "text"}});
    const Value other = app.command("frame.create", {{"rect", {36, 600, 360, 700}}, {"content", "text"}});
    ASSERT_TRUE(frame["story"].is_number_unsigned() && other["story"].is_number_unsigned()) << frame.dump();
    const std::uint64_t story = frame["story"];
    const auto text = [&] { return app.command("story.get", {{"story", story}})["text"]; };

    EXPECT_EQ(edit("story.setText", {{"story", story}, {"text", "black-white\nred-blue"}}), nullptr);
    EXPECT_EQ(edit("find.change", {{"find", "(\\w+)-(\\w+)"}, {"change", "$2-$1"}, {"grep", true}}),
              (Value{{"count", 2}}));
    EXPECT_EQ(text(), "white-black\nblue-red");
    app.command("text.select", {{"story", story}});
    EXPECT_EQ(app.command("find.next", {{"find", "e"}})["start"], 4);
    EXPECT_EQ(app.command("find.next", {{"find", "e"}})["start"], 15);
    EXPECT_EQ(app.command("find.next", {{"find", "e"}})["start"], 18);
    // Past the last it goes round once, says so, and names the match among Count's.
    const Value round = app.command("find.next", {{"find", "e"}});
    EXPECT_EQ(round["start"], 4);
    EXPECT_EQ(round["wrapped"], true);
    EXPECT_EQ(round["index"], 0);
    EXPECT_EQ(round["count"], 3);
    // Every match changed at once, the attributes on each new text, in one undo step.
    const std::vector<std::uint8_t> plain = bytes();
    EXPECT_EQ(app.command("find.change",
                          {{"find", "e"}, {"change", "E"}, {"caseSensitive", true}, {"attrs", {{"size", 15}}}}),
              (Value{{"count", 3}}));
    EXPECT_EQ(text(), "whitE-black\nbluE-rEd");
    app.command("edit.undo");
    EXPECT_EQ(bytes(), plain);
    // Change and Change/Find: the match Find Next selected, one undo step each; refused without one.
    app.command("text.select", {{"story", story}, {"anchor", 0}, {"focus", 0}});
    const Value upper{{"find", "e"}, {"change", "E"}, {"caseSensitive", true}};
    EXPECT_EQ(app.run("find.changeFound", upper)["error"],
              "invalid parameters for `find.changeFound`: no match is selected: Find Next selects one");
    EXPECT_EQ(app.command("find.next", {{"find", "e"}, {"caseSensitive", true}})["start"], 4);
    EXPECT_EQ(app.command("find.changeNext", upper)["next"]["start"], 15);
    EXPECT_EQ(app.command("find.changeFound", upper)["start"], 15);
    EXPECT_EQ(text(), "whitE-black\nbluE-red");
    app.command("edit.undo");
    app.command("edit.undo");
    EXPECT_EQ(bytes(), plain);

    // A story whose every start position backtracks past the match limit.
    std::string runs;
    for (int i = 0; i < 200; ++i) runs += std::string(20, 'a') + "!";
    const std::uint64_t slow_story = other["story"];
    EXPECT_EQ(edit("story.setText", {{"story", slow_story}, {"text", runs}}), nullptr);
    const std::vector<std::uint8_t> last = bytes();
    struct Refusal {
        Value params;
        const char* error;
    };
    const Refusal refusals[] = {
        {{{"find", ""}}, "invalid parameters for `find`: empty search"},
        {{{"find", "a(?=b)"}, {"grep", true}},
         "invalid parameters for `find`: bad GREP: look-around, back-references, recursion, callouts, control verbs, "
         "\\K, atomic groups and possessive quantifiers are not supported"},
        {{{"find", "a"}, {"story", 999}}, "invalid parameters for `find`: no such story"},
        {{{"find", "(a|a)+$"}, {"grep", true}, {"story", slow_story}},
         "invalid parameters for `find`: bad GREP: match limit exceeded"},
    };
    for (const Refusal& r : refusals) {
        for (const char* id : {"find.find", "find.change"}) {
            const Value reply = app.run(id, r.params);
            EXPECT_EQ(reply["ok"], false) << id << " " << r.params.dump();
            EXPECT_EQ(reply["error"], r.error) << id;
        }
    }
    EXPECT_EQ(bytes(), last);
    EXPECT_EQ(app.command("find.find", {{"find", "blue"}}).size(), 1u);  // the next command runs

    EXPECT_EQ(edit("changes.track", {{"on", true}}), (Value{{"on", true}}));
    app.command("text.select", {{"story", story}, {"anchor", 0}, {"focus", 5}});
    edit("text.insert", {{"text", "X"}});
    const Value changes = app.command("changes.list");
    ASSERT_EQ(changes.size(), 2u) << changes.dump();
    EXPECT_EQ(changes[0]["kind"], "deleted");
    EXPECT_EQ(changes[0]["text"], "white");
    EXPECT_EQ(changes[1]["kind"], "inserted");
    EXPECT_EQ(changes[1]["text"], "X");
    EXPECT_EQ(edit("changes.rejectAll", Value::object()), (Value{{"changes", 2}}));
    EXPECT_EQ(text(), "white-black\nblue-red");

    for (std::size_t i = before.size(); i-- > 0;) {
        app.command("edit.undo");
        EXPECT_EQ(bytes(), before[i]) << i;
    }
    EXPECT_EQ(text(), "");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// Count lists and Find Next visits the matches in reading order: a footnote's text right after
// its reference, a table's cells where the table stands, the text after them last.
TEST_F(Headless, FindNextInReadingOrder) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    app.command("file.new", {{"pages", 1}});
    const std::uint64_t story = app.command("frame.create", {{"rect", {36, 36, 360, 576}}, {"content", "text"}})["story"];
    app.command("text.insert", {{"text", "ax "}});
    app.command("footnote.insert", {{"text", "bx"}});
    const auto end_of_story = [&] {
        const std::uint64_t size = app.command("story.get", {{"story", story}})["text"].get<std::string>().size();
        app.command("text.select", {{"story", story}, {"anchor", size}, {"focus", size}});
    };
    end_of_story();
    app.command("text.insert", {{"text", " cx\n"}});
    app.command("table.insert", {{"rows", 1}, {"cols", 2}});
    for (const char* typed : {"dx", "\t", "ex"}) app.command("text.insert", {{"text", typed}});
    end_of_story();
    app.command("text.insert", {{"text", "\nfx"}});

    const Value search = {{"find", "[a-f]x"}, {"grep", true}};
    // A match by the text holding it and where it starts there.
    const auto place = [](const Value& found) { return found.value("within", Value()).dump() + "@" + found["start"].dump(); };
    std::vector<std::string> texts, counted;
    for (const Value& found : app.command("find.find", search)) {
        texts.push_back(found["text"]);
        counted.push_back(place(found));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"ax", "bx", "cx", "dx", "ex", "fx"}));
    std::vector<std::string> visited;
    for (std::size_t i = 0; i < counted.size(); ++i) visited.push_back(place(app.command("find.next", search)));
    EXPECT_EQ(visited, counted);
    EXPECT_EQ(app.command("find.next", search)["wrapped"], true);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// A command that moves the caret to another page brings that page into view: Insert Endnote
// from page 1 shows the new last page, the Go to Endnote commands the page of the text or the
// reference; Find Next on a cell of a table running over three pages shows the row's page (not
// the table's first), and the status says where it found it.
TEST_F(Headless, CaretPageInViewAfterInsertEndnoteAndFindNext) {
    Program app(home_, {"BRIVANE_UI_TEST=1"});
    ASSERT_TRUE(app.start());
    const auto page_in_view = [&] {
        Value ui;
        eventually([&] { return (ui = app.call("ui.inspect")["result"])["pendingInput"] == 0; },
                   std::chrono::milliseconds(10));
        return ui["currentPage"];
    };
    app.command("file.new", {{"pages", 2}, {"facingPages", false}});
    app.command("frame.create", {{"rect", {36, 36, 360, 300}}, {"content", "text"}});
    app.command("text.insert", {{"text", "Body text"}});
    app.run("view.goToPage", {{"page", 1}});
    ASSERT_EQ(page_in_view(), 0);
    // Each step moves the caret to another page; the page in view follows it.
    const std::pair<const char*, int> steps[] = {
        {"endnote.insert", 2}, {"endnote.goToReference", 0}, {"endnote.goToText", 2}, {"endnote.goToReference", 0}};
    for (const auto& [id, page] : steps) {
        app.command(id, std::string_view(id) == "endnote.insert" ? Value{{"text", "the note"}} : Value::object());
        EXPECT_EQ(page_in_view(), page) << id;
    }

    // 70 rows over three pages, the last row's text alone holding "needle".
    brivane::pkg::ZipWriter zip(brivane::pkg::ZipWriter::Options{brivane::pkg::ZipWriter::EPOCH, 1});
    std::string rows;
    for (int r = 1; r <= 70; ++r)
        rows += fmt::format("<row><c r=\"A{0}\" t=\"inlineStr\"><is><t>{1}</t></is></c></row>", r,
                            r == 70 ? "needle" : fmt::format("row {}", r));
    zip.add_owned("xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + rows + "</sheetData></worksheet>",
                  brivane::pkg::ZipWriter::Method::Deflate);
    const auto bytes = zip.finish();
    ASSERT_TRUE(bytes.has_value());
    const fs::path sheet = home_ / "rows.xlsx";
    std::ofstream(sheet, std::ios::binary) << std::string(bytes->begin(), bytes->end());
    app.command("file.new", {{"pages", 1}, {"facingPages", false}});
    app.command("frame.create", {{"rect", {36, 36, 576, 756}}, {"content", "text"}, {"caret", false}});
    const Value placed = app.command("file.place", {{"path", sheet.string()}, {"autoflow", true}});
    ASSERT_TRUE(placed.is_object()) << placed.dump();
    ASSERT_EQ(app.call("document.inspect")["result"]["pageCount"], 3);
    app.run("view.goToPage", {{"page", 1}});
    ASSERT_EQ(page_in_view(), 0);
    const Value found = app.command("find.next", {{"find", "needle"}});
    EXPECT_EQ(found["page"], 2) << found.dump();
    EXPECT_EQ(page_in_view(), 2);
    EXPECT_EQ(app.call("ui.inspect")["result"]["status"], "Trouvé page 3");
    const Value selected = app.call("document.inspect")["result"]["selection"]["text"];
    EXPECT_EQ(selected["cell"]["row"], 69) << selected.dump();
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// A table's rows, merged cells and cell options changed through the control server: every edit
// undone back to the table as it was before it, redone, saved and reopened unchanged.
TEST_F(Headless, TableRowsMergingAndCellOptions) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    // The document.json of the document's file bytes.
    const auto document_json = [&]() -> Value {
        const std::vector<std::uint8_t> zip = brivane::format::base64_decode(app.command("file.serialize")["base64"].get<std::string>());
        auto reader = brivane::pkg::ZipReader::open(zip);
        if (!reader) return Value();
        auto text = reader->read(std::string_view("document.json"));
        return text ? Value::parse(*text) : Value();
    };

    app.command("file.new");
    app.command("frame.create", {{"rect", {36, 36, 360, 576}}, {"content", "text"}});
    const Value made = app.command("table.insert", {{"rows", 3}, {"cols", 3}, {"headerRows", 1}});
    ASSERT_TRUE(made["table"].is_number_unsigned()) << made.dump();
    const std::uint64_t t = made["table"];
    const auto get = [&] { return app.command("table.get", {{"table", t}}).dump(); };
    // Each edit with the table before it.
    std::vector<std::string> before;
    const auto edit = [&](const char* id, Value params = Value::object()) {
        before.push_back(get());
        return app.command(id, std::move(params));
    };
    const auto cell = [&](std::uint64_t row, std::uint64_t col) {
        const Value got = app.command("table.get", {{"table", t}});
        for (const Value& c : got["cells"])
            if (c["row"] == row && c["col"] == col) return c;
        return Value();
    };

    EXPECT_EQ(edit("table.setCell", {{"rows", {1, 2}},
                                     {"cols", {0, 1}},
                                     {"tint", 0.5},
                                     {"text", "x"},
                                     {"stroke", {{"weight", 2}, {"type", "dashed"}, {"edges", "outer"}}}}),
              Value());
    EXPECT_EQ(edit("table.insertRow", {{"row", 1}, {"where", "above"}, {"count", 2}}), (Value{{"rows", 6}}));
    EXPECT_EQ(edit("table.merge", {{"rows", {3, 4}}, {"cols", {0, 1}}}), Value());
    EXPECT_EQ(cell(3, 0)["text"], "x\nx\nx\nx");
    EXPECT_EQ(cell(3, 0)["rowSpan"], 2);
    EXPECT_EQ(cell(3, 0)["colSpan"], 2);
    EXPECT_EQ(edit("table.splitVertically"), (Value{{"cols", 3}, {"rows", 6}}));
    EXPECT_EQ(cell(3, 1)["rowSpan"], 2);
    EXPECT_EQ(edit("table.unmerge", {{"table", t}}), Value());
    EXPECT_EQ(cell(4, 1)["rowSpan"], 1);

    const std::string last = get();
    const std::pair<Value, const char*> refusals[] = {
        {{{"to", -1}}, "invalid parameters for `table.moveRow`: `to` must be a whole number, 0 or more"},
        {Value::object(), "invalid parameters for `table.move`: `to` required"},
        {{{"from", 0}, {"to", 3}},
         "invalid parameters for `table.move`: cannot move a row across header, body and footer rows"},
    };
    for (const auto& [params, message] : refusals) {
        const Value refused = app.run("table.moveRow", params);
        EXPECT_EQ(refused["ok"], false);
        EXPECT_EQ(refused["error"], message);
        EXPECT_EQ(get(), last);
    }

    for (std::size_t i = before.size(); i-- > 0;) {
        app.command("edit.undo");
        EXPECT_EQ(get(), before[i]) << i;
    }
    app.command("edit.undo");
    EXPECT_EQ(app.run("table.get", {{"table", t}})["error"],
              "invalid parameters for `table.get`: no table " + std::to_string(t));
    for (std::size_t i = 0; i <= before.size(); ++i) app.command("edit.redo");
    EXPECT_EQ(get(), last);

    const fs::path file = home_ / "cells.qdrl";
    app.command("file.saveAs", {{"path", file.string()}});
    // As saved: the first save names the document after its file.
    const Value saved = document_json();
    ASSERT_TRUE(saved.is_object());
    app.command("file.close");
    app.command("file.open", {{"path", file.string()}});
    EXPECT_EQ(get(), last);
    EXPECT_EQ(document_json(), saved);

    // The stored cells keep their tints and the outer edges their dashes of [6, 4].
    std::function<const Value*(const Value&)> find = [&](const Value& v) -> const Value* {
        if (v.is_object() && v.contains("cells") && v.contains("columns") && v.value("id", Value()) == t) return &v;
        if (v.is_structured())
            for (const Value& child : v)
                if (const Value* hit = find(child)) return hit;
        return nullptr;
    };
    const Value* stored = find(saved);
    ASSERT_NE(stored, nullptr);
    const Value& cells = (*stored)["cells"];
    ASSERT_EQ(cells.size(), 18u);
    const Value dashes = Value::parse(R"({"kind": "dashed", "pattern": [6.0, 4.0]})");
    for (const auto& [slot, edge] : {std::pair{9, 0}, {9, 1}, {10, 0}, {10, 3}, {12, 1}, {12, 2}, {13, 2}, {13, 3}}) {
        EXPECT_EQ(cells[slot]["fillTint"], 0.5) << slot;
        EXPECT_EQ(cells[slot]["strokes"][edge]["kind"], dashes) << slot << " " << edge;
        EXPECT_EQ(cells[slot]["strokes"][edge]["weight"], 2.0) << slot << " " << edge;
    }
    EXPECT_EQ(cells[13]["strokes"][0]["kind"], Value::parse(R"({"kind": "solid"})"));  // an inner edge
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// Typing tabs through cells, stepping past the last cell, sorting, table options and cell and
// table styles through the control server: every step undone back to the table as it was before it, redone, saved and
// reopened unchanged.
TEST_F(Headless, TableCellStepsSortingAndOptions) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    std::uint64_t t = 0;
    // The table as `table.get` answers, or its error.
    const auto table = [&]() -> std::string {
        const Value r = app.run("table.get", {{"table", t}});
        return r["ok"] == true ? r["result"].dump() : r["error"].get<std::string>();
    };
    const auto undo_steps = [&] { return app.command("document.history")["undo"].size(); };
    // Each undo step with the table before it.
    std::vector<std::string> before;
    const auto step = [&](const char* id, Value params = Value::object()) {
        const std::string was = table();
        const std::size_t steps = undo_steps();
        const Value result = app.command(id, std::move(params));
        if (undo_steps() > steps) before.push_back(was);
        return result;
    };

    app.command("file.new");
    app.command("frame.create", {{"rect", {36, 36, 360, 576}}, {"content", "text"}});
    const Value made = app.command("table.insert", {{"rows", 1}, {"cols", 2}});
    ASSERT_TRUE(made["table"].is_number_unsigned()) << made.dump();
    t = made["table"];
    before.push_back("invalid parameters for `table.get`: no table " + std::to_string(t));
    step("text.insert", {{"text", "x"}});
    EXPECT_EQ(step("text.insert", {{"text", "\t"}}), (Value{{"col", 1}, {"row", 0}}));
    step("text.insert", {{"text", "y"}});
    EXPECT_EQ(step("text.insert", {{"text", "\t"}}), (Value{{"col", 0}, {"row", 1}}));
    EXPECT_EQ(step("table.nextCell"), (Value{{"col", 1}, {"row", 1}}));
    EXPECT_EQ(step("table.nextCell"), (Value{{"col", 0}, {"row", 2}}));
    EXPECT_EQ(app.command("document.history")["undo"].back(), "Insert Row");
    for (const auto& [row, text] : {std::pair{0, "10"}, {1, "9"}, {2, "100"}})
        EXPECT_EQ(step("table.setCell", {{"row", row}, {"col", 0}, {"text", text}}), Value());
    EXPECT_EQ(step("table.sortRows", {{"column", 0}}), (Value{{"sorted", 3}}));
    std::vector<std::string> column;
    const Value sorted = Value::parse(table());
    for (const Value& c : sorted["cells"])
        if (c["col"] == 0) column.push_back(c["text"]);
    EXPECT_EQ(column, (std::vector<std::string>{"9", "10", "100"}));
    EXPECT_EQ(step("table.sortRows", {{"column", 0}, {"descending", true}}), (Value{{"sorted", 3}}));
    const Value options = step("table.options", {{"headerRows", 1}, {"altRows", {{"first", 2}}}});
    EXPECT_EQ(options["options"]["altRows"]["first"], 2);
    EXPECT_EQ(Value::parse(table())["headerRows"], 1);
    EXPECT_EQ(step("style.cell.create", {{"name", "Head"}, {"fill", "[Black]"}}), (Value{{"name", "Head"}}));
    EXPECT_EQ(step("style.table.create", {{"name", "T"}, {"header", "Head"}}), (Value{{"name", "T"}}));
    EXPECT_EQ(step("style.table.apply", {{"name", "T"}}), Value());
    const Value styled = Value::parse(table());
    EXPECT_EQ(styled["style"], "T");
    EXPECT_EQ(styled["cells"][0]["style"], "Head");
    EXPECT_EQ(styled["cells"][0]["fill"], "[Black]");

    app.command("text.select", {{"story", made["story"]}, {"anchor", 0}, {"focus", 0}});
    const Value refused = app.run("table.nextCell", Value::object());
    EXPECT_EQ(refused["error"], "command `table.nextCell` is not available right now: not in a table cell");

    const std::string last = table();
    for (std::size_t i = before.size(); i-- > 0;) {
        app.command("edit.undo");
        EXPECT_EQ(table(), before[i]) << i;
    }
    for (std::size_t i = 0; i < before.size(); ++i) app.command("edit.redo");
    EXPECT_EQ(table(), last);
    const fs::path file = home_ / "steps.qdrl";
    app.command("file.saveAs", {{"path", file.string()}});
    app.command("file.close");
    app.command("file.open", {{"path", file.string()}});
    EXPECT_EQ(table(), last);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

TEST_F(Headless, SelectCopyPasteConvert) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto items = [&] { return app.call("document.inspect")["result"]["spreads"][0]["items"]; };
    const auto bytes = [&] { return timeless(app.command("file.serialize")["base64"].get<std::string>()); };
    app.command("file.new");
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(app.command("frame.create", {{"rect", {40.0 * i, 0, 40.0 * i + 30, 30}}, {"content", "unassigned"}})["id"]);
    app.command("edit.deselectAll");
    const auto before = bytes();
    EXPECT_EQ(app.command("select.firstAbove"), (Value{{"id", ids[2]}}));
    EXPECT_EQ(app.command("edit.copy"), Value());
    const Value pasted = app.command("edit.paste");
    ASSERT_EQ(pasted["ids"].size(), 1u) << pasted.dump();
    const std::uint64_t copy = pasted["ids"][0];
    EXPECT_EQ(items()[3]["id"], copy);
    EXPECT_EQ(items()[3]["bounds"], Value::array({92.0, 12.0, 122.0, 42.0}));
    EXPECT_EQ(app.command("object.convertShape", {{"to", "ellipse"}}), (Value{{"changed", 1}}));
    EXPECT_EQ(app.command("document.history")["undo"], Value::array({"Create Frame", "Create Frame", "Create Frame",
                                                                 "Paste", "Convert Shape"}));
    app.command("edit.undo");
    app.command("edit.undo");
    EXPECT_EQ(items().size(), 3u);
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// Through the menus, with page 5 of a 6-page facing document in view: Paste in Place puts the copy
// of an item of page 2 on page 5's spread where it stood; Select All takes that spread alone.
TEST_F(Headless, PasteInPlaceAndSelectAllOnTheSpreadInView) {
    Program app(home_, {"BRIVANE_UI_TEST=1"});
    ASSERT_TRUE(app.start());
    ASSERT_EQ(app.run("file.new", {{"pages", 6}, {"facingPages", true}})["ok"], true);
    const auto items = [&](int spread) { return app.call("document.inspect")["result"]["spreads"][spread]["items"]; };
    const std::uint64_t on_two =
        app.command("frame.create", {{"spread", 1}, {"rect", {20, 20, 80, 80}}, {"content", "unassigned"}})["id"];
    const std::uint64_t on_five =
        app.command("frame.create", {{"spread", 2}, {"rect", {30, 30, 60, 60}}, {"content", "unassigned"}})["id"];
    app.command("selection.set", {{"ids", {on_two}}});
    app.command("edit.copy");
    app.ok("ui.dialog.open", {{"id", "goToPage"}});
    app.ok("ui.dialog.set", {{"field", "page"}, {"value", "5"}});
    ASSERT_EQ(app.call("ui.dialog.confirm")["ok"], true);
    eventually([&] { return app.ok("ui.inspect")["currentPage"] == 4; }, std::chrono::milliseconds(10));
    ASSERT_EQ(app.ok("ui.inspect")["currentPage"], 4) << "page 5 in view";
    app.ok("ui.menu.invoke", {{"command", "edit.pasteInPlace"}});
    ASSERT_EQ(items(2).size(), 2u) << items(2).dump();
    EXPECT_EQ(items(2)[1]["bounds"], items(1)[0]["bounds"]);
    EXPECT_EQ(items(0).size(), 0u);
    app.ok("ui.menu.invoke", {{"command", "edit.selectAll"}});
    const Value selected = app.call("document.inspect")["result"]["selection"]["items"];
    EXPECT_EQ(selected, Value::array({on_five, items(2)[1]["id"]}));
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// The parent double-clicked in the Pages panel is the one shown: with B shown, the page box and
// the Pages panel name B, and what the person asks for on the spread in view acts on B: Paste,
// Paste in Place, Place, Duplicate Spread and Delete All Guides on Spread, read back from the
// document.
TEST_F(Headless, TheParentDoubleClickedIsTheSpreadInView) {
    Program app(home_, {"BRIVANE_UI_TEST=1"});
    ASSERT_TRUE(app.start());
    ASSERT_EQ(app.run("file.new", {{"pages", 2}})["ok"], true);
    app.command("layout.parents.new", {{"prefix", "B"}, {"name", "Dossiers"}});
    const auto parent = [](int index) { return Value{{"kind", "parent"}, {"index", index}}; };
    for (int p : {0, 1})
        app.command("guide.add", {{"spread", parent(p)}, {"orientation", "vertical"}, {"position", 100}});
    app.command("frame.create", {{"rect", {20, 20, 80, 80}}, {"content", "unassigned"}});
    app.command("edit.copy");
    app.ok("ui.set", {{"openPanel", "pages"}});
    const Value row = app.drawn_widget("B-Dossiers");
    ASSERT_TRUE(row.is_object()) << app.call("test.widgets").dump();
    const double x = row["rect"][0].get<double>() + row["rect"][2].get<double>() / 2;
    const double y = row["rect"][1].get<double>() + row["rect"][3].get<double>() / 2;
    ASSERT_EQ(app.call("ui.click", {{"x", x}, {"y", y}, {"count", 2}})["ok"], true);
    const auto page_box = [&] { return app.test_widget("page")["text"]; };
    EXPECT_TRUE(eventually([&] { return page_box() == "B-Dossiers"; })) << page_box();
    // Only the row of the parent shown is marked.
    EXPECT_EQ(app.test_widget("B-Dossiers")["checked"], true);
    EXPECT_EQ(app.test_widget("A-Parent")["checked"], false);

    const auto parents = [&] { return app.ok("document.inspect")["parents"]; };
    const auto guides = [&](int p) { return app.command("guide.list", {{"spread", parent(p)}}).size(); };
    app.ok("ui.menu.invoke", {{"command", "edit.paste"}});
    app.ok("ui.menu.invoke", {{"command", "edit.pasteInPlace"}});
    const fs::path picture = home_ / "pic.png";
    {
        const std::vector<std::uint8_t> png =
            brivane::images::encode_png(std::vector<std::uint8_t>(4 * 4 * 4, 200), 4, 4).value();
        std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::ssize(png));
    }
    ASSERT_EQ(app.call("test.pick", {{"path", picture.string()}})["ok"], true);
    app.ok("ui.menu.invoke", {{"command", "edit.deselectAll"}});  // not into the pasted frame
    app.ok("ui.menu.invoke", {{"command", "app.placeDialog"}});
    EXPECT_TRUE(eventually([&] { return parents()[1]["items"] == 3; })) << parents().dump();
    EXPECT_EQ(parents()[0]["items"], 0) << parents().dump();
    EXPECT_EQ(app.ok("document.inspect")["spreads"][0]["items"].size(), 1u);
    app.ok("ui.menu.invoke", {{"command", "app.deleteAllGuides"}});
    EXPECT_EQ(guides(1), 0u);
    EXPECT_EQ(guides(0), 1u);
    app.ok("ui.menu.invoke", {{"command", "app.duplicateSpread"}});
    ASSERT_EQ(parents().size(), 3u) << parents().dump() << app.ok("ui.inspect")["status"];
    EXPECT_EQ(parents()[2]["label"], "C-Dossiers");
    EXPECT_EQ(parents()[2]["items"], 3);
    EXPECT_EQ(app.ok("document.inspect")["pageCount"], 2);
    // Delete Page deletes document pages: with a parent shown it says so, in the interface's
    // language, and deletes none.
    ASSERT_EQ(app.run("app.language", {{"lang", "fr"}})["ok"], true);
    app.call("ui.menu.invoke", {{"command", "app.deletePage"}});
    EXPECT_EQ(app.ok("document.inspect")["pageCount"], 2);
    EXPECT_EQ(app.ok("ui.inspect")["status"], "Un gabarit est affich\u00e9 : Supprimer la page supprime des pages du "
                                              "document ; affichez d'abord les pages");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// A file dropped (placed) with an empty frame selected on a spread out of view goes on the
// spread in view, as when nothing is selected: page 2 in view takes the picture (and a library
// item placed from its panel, and an expression made with no insertion point), and with parent B
// shown B takes the picture, the text and a new QR code, and the Layers panel lists B's objects;
// the selected frame stays empty. With that frame in view it takes the picture.
TEST_F(Headless, PlaceTakesOnlyASelectedFrameOnTheSpreadInView) {
    Program app(home_, {"BRIVANE_UI_TEST=1"});
    ASSERT_TRUE(app.start());
    ASSERT_EQ(app.run("file.new", {{"pages", 2}, {"facingPages", false}})["ok"], true);
    app.command("layout.parents.new", {{"prefix", "B"}, {"name", "Dossiers"}});
    const std::uint64_t empty =
        app.command("frame.create", {{"spread", 0}, {"rect", {20, 20, 80, 80}}, {"content", "unassigned"}})["id"];
    const fs::path picture = home_ / "pic.png", notes = home_ / "notes.txt";
    {
        const std::vector<std::uint8_t> png =
            brivane::images::encode_png(std::vector<std::uint8_t>(4 * 4 * 4, 200), 4, 4).value();
        std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::ssize(png));
        std::ofstream(notes) << "Running head";
    }
    const auto doc = [&] { return app.ok("document.inspect"); };
    const auto kind_of = [&](std::uint64_t id) {
        const Value now = doc();
        for (const Value& spread : now["spreads"])
            for (const Value& item : spread["items"])
                if (item["id"] == id) return item["kind"];
        return Value();
    };
    const auto drop = [&](const fs::path& path) {
        app.command("selection.set", {{"ids", {empty}}});
        EXPECT_EQ(app.call("test.drop", {{"paths", {path.string()}}})["ok"], true);
        EXPECT_TRUE(eventually([&] { return app.ok("ui.inspect")["pendingInput"] == 0; }));
    };
    app.ok("ui.dialog.open", {{"id", "goToPage"}});
    app.ok("ui.dialog.set", {{"field", "page"}, {"value", "2"}});
    ASSERT_EQ(app.call("ui.dialog.confirm")["ok"], true);
    ASSERT_TRUE(eventually([&] { return app.ok("ui.inspect")["currentPage"] == 1; })) << "page 2 in view";
    drop(picture);
    EXPECT_EQ(doc()["spreads"][1]["items"].size(), 1u) << doc()["spreads"].dump();
    EXPECT_NE(kind_of(empty), "<image>") << doc()["spreads"].dump();
    // The Library panel's Place puts its item on the spread in view too, where it stood on its own.
    const std::string library = (home_ / "Library.bvlib").string();
    app.command("library.new", {{"path", library}});
    app.command("selection.set", {{"ids", {empty}}});
    app.command("library.add", {{"description", "empty frame"}});
    app.ok("ui.set", {{"openPanel", "library"}});
    const Value place = app.drawn_widget("Place");
    ASSERT_TRUE(place.is_object()) << app.call("test.widgets").dump();
    ASSERT_EQ(app.call("ui.click", {{"x", place["rect"][0].get<double>() + place["rect"][2].get<double>() / 2},
                                    {"y", place["rect"][1].get<double>() + place["rect"][3].get<double>() / 2}})["ok"],
              true);
    ASSERT_TRUE(eventually([&] { return doc()["spreads"][1]["items"].size() == 2u; })) << doc()["spreads"].dump();
    EXPECT_EQ(doc()["spreads"][1]["items"][1]["bounds"], Value::array({20, 20, 80, 80}));
    EXPECT_EQ(doc()["spreads"][0]["items"].size(), 1u);
    app.command("edit.undo");
    // So does an expression made with no insertion point.
    app.command("edit.deselectAll");
    app.ok("ui.dialog.open", {{"id", "cmd:math.insert"}});
    app.ok("ui.dialog.set", {{"field", "latex"}, {"value", "x^2"}});
    ASSERT_EQ(app.call("ui.dialog.confirm")["ok"], true) << app.ok("ui.inspect")["status"];
    EXPECT_EQ(doc()["spreads"][1]["items"].size(), 2u) << doc()["spreads"].dump() << app.ok("ui.inspect")["status"];
    EXPECT_EQ(doc()["spreads"][0]["items"].size(), 1u);
    app.command("edit.undo");

    app.ok("ui.set", {{"openPanel", "pages"}});
    const Value row = app.drawn_widget("B-Dossiers");
    ASSERT_TRUE(row.is_object()) << app.call("test.widgets").dump();
    const double x = row["rect"][0].get<double>() + row["rect"][2].get<double>() / 2;
    const double y = row["rect"][1].get<double>() + row["rect"][3].get<double>() / 2;
    ASSERT_EQ(app.call("ui.click", {{"x", x}, {"y", y}, {"count", 2}})["ok"], true);
    ASSERT_TRUE(eventually([&] { return app.test_widget("page")["text"] == "B-Dossiers"; }));
    drop(picture);
    drop(notes);
    EXPECT_EQ(doc()["parents"][1]["items"], 2) << doc()["parents"].dump();
    EXPECT_EQ(doc()["parents"][0]["items"], 0) << doc()["parents"].dump();
    EXPECT_NE(kind_of(empty), "<image>") << doc()["spreads"].dump();
    EXPECT_EQ(doc()["spreads"][0]["items"].size(), 1u);
    bool head = false;
    const Value stories = doc()["stories"];
    for (const Value& story : stories)
        head = head || app.command("story.get", {{"story", story["id"]}})["text"] == "Running head";
    EXPECT_TRUE(head) << stories.dump();
    // A QR code made with nothing selected goes on the parent shown too.
    app.command("edit.deselectAll");
    app.ok("ui.dialog.open", {{"id", "qrCode"}});
    app.ok("ui.dialog.set", {{"field", "content"}, {"value", "https://example.org"}});
    ASSERT_EQ(app.call("ui.dialog.confirm")["ok"], true);
    EXPECT_EQ(doc()["parents"][1]["items"], 3) << doc()["parents"].dump() << app.ok("ui.inspect")["status"];
    EXPECT_EQ(doc()["spreads"][0]["items"].size() + doc()["spreads"][1]["items"].size(), 2u);
    // The Layers panel lists the objects of the parent shown and names it.
    app.ok("ui.set", {{"openPanel", "layers"}});
    const auto footer = [&] { return app.drawn_widget("layersFooter").value("text", ""); };
    EXPECT_TRUE(eventually([&] { return footer().find("B-Dossiers") != std::string::npos; })) << footer();
    const auto rows = [&] {
        std::vector<std::string> keys;
        const Value widgets = app.call("test.widgets")["result"];
        for (const Value& w : widgets)
            if (w.value("key", "").starts_with("item/")) keys.push_back(w["key"]);
        return keys;
    };
    EXPECT_EQ(rows().size(), 3u) << app.call("test.widgets").dump();
    EXPECT_EQ(std::ranges::count(rows(), "item/" + std::to_string(empty)), 0);

    // Page 1 in view again: the selected frame there takes the picture.
    app.ok("ui.dialog.open", {{"id", "goToPage"}});
    app.ok("ui.dialog.set", {{"field", "page"}, {"value", "1"}});
    ASSERT_EQ(app.call("ui.dialog.confirm")["ok"], true);
    ASSERT_TRUE(eventually([&] { return app.test_widget("page")["text"] == "1"; })) << app.test_widget("page");
    drop(picture);
    EXPECT_EQ(kind_of(empty), "<image>") << doc()["spreads"].dump();
    EXPECT_EQ(doc()["spreads"][0]["items"].size(), 1u);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// A document holding one text frame whose text is black, then red, as a file's bytes in base64.
std::string two_colour_document() {
    brivane::doc::Document d = brivane::engine::testing::document();
    brivane::doc::ParaFormat format;
    format.style = d.styles->defaultParagraph;
    const auto made = d.add_text_frame(brivane::doc::SpreadRef::doc(0), {20, 20, 300, 120}, d.layers.front().id,
                                       "Black red", format);
    if (!made) return {};
    brivane::doc::Story& story = brivane::doc::make_mut(d.stories[made->second]);
    story.format_chars(6, 9, [](brivane::doc::CharFormat& f) { (void)f.over.mut().set_json("fill", "Red"); });
    const auto bytes = brivane::format::save(d);
    return bytes ? brivane::format::base64_encode(*bytes) : std::string();
}

TEST_F(Headless, PathCommands) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto inspect = [&] { return app.call("document.inspect")["result"]; };
    const auto undo = [&] { return app.command("document.history")["undo"]; };
    const auto rect = [&](double x0, double y0, double x1, double y1) -> std::uint64_t {
        return app.command("frame.create", {{"rect", {x0, y0, x1, y1}}, {"content", "unassigned"}})["id"];
    };

    app.command("file.new");
    const std::uint64_t back = rect(0, 0, 100, 100);
    const std::uint64_t front = rect(50, 0, 150, 100);
    EXPECT_EQ(app.command("object.pathfinder", {{"ids", {back, front}}, {"op", "subtract"}}), (Value{{"id", back}}));
    const Value items = inspect()["spreads"][0]["items"];
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["id"], back);
    EXPECT_EQ(items[0]["kind"], "<path>");

    const std::uint64_t left = rect(200, 0, 210, 10);
    const std::uint64_t right = rect(300, 0, 310, 10);
    const Value before = inspect();
    const Value labels = undo();
    const Value refused = app.run("object.pathfinder", {{"ids", {left, right}}, {"op", "intersect"}});
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["error"],
              "invalid parameters for `object.pathfinder`: the shapes don't overlap: nothing is left");
    EXPECT_EQ(inspect(), before);
    EXPECT_EQ(undo(), labels);

    // The Scissors at a selected rectangle's corner, then a point added and deleted again.
    app.command("selection.set", {{"ids", {left}}});
    EXPECT_EQ(app.command("path.split", {{"id", left}, {"at", {210, 0}}}), (Value{{"ids", {left}}}));
    const Value added = app.command("path.addAnchor", {{"id", right}, {"at", {305, 0}}});
    EXPECT_EQ(added, (Value{{"subpath", 0}, {"anchor", 1}}));
    EXPECT_EQ(app.command("path.deleteAnchor", {{"id", right}, {"subpath", 0}, {"anchor", 1}}), (Value{{"deleted", false}}));
    const Value steps = undo();
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(Value(std::vector<Value>(steps.end() - 3, steps.end())),
              Value::array({"Split Path", "Add Anchor Point", "Delete Anchor Point"}));

    // Text in two colours becomes one group of two paths.
    app.command("file.openBytes", {{"name", "Outlines"}, {"base64", two_colour_document()}});
    const Value opened = inspect()["spreads"][0]["items"];
    ASSERT_EQ(opened.size(), 1u);
    const std::uint64_t frame = opened[0]["id"];
    const Value outlined = app.command("type.createOutlines", {{"ids", {frame}}});
    ASSERT_EQ(outlined["ids"].size(), 1u) << outlined.dump();
    const Value after = inspect();
    const Value group = after["spreads"][0]["items"];
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(group[0]["id"], outlined["ids"][0]);
    EXPECT_EQ(group[0]["kind"], "<group>");
    ASSERT_EQ(group[0]["children"].size(), 2u);
    EXPECT_EQ(group[0]["children"][0]["fill"], "[Black]");
    EXPECT_EQ(group[0]["children"][1]["fill"], "Red");
    EXPECT_EQ(group[0]["children"][1]["kind"], "<path>");
    EXPECT_EQ(after["selection"]["items"], outlined["ids"]);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}


// A document with two graphic frames, as a file's bytes in base64: a PNG opaque only in a 40 × 20
// block, and a PDF page with the layers "Text" (on) and "Guides" (off).
std::string placed_document(std::uint64_t& png, std::uint64_t& pdf) {
    namespace testing = brivane::engine::testing;
    brivane::doc::Document d = testing::document();
    png = testing::add_graphic(d,
                               testing::png_of(60, 40,
                                               [](std::uint32_t x, std::uint32_t y) {
                                                   const bool in = x >= 10 && x < 50 && y >= 10 && y < 30;
                                                   return testing::Rgba{30, 90, 200, std::uint8_t(in ? 255 : 0)};
                                               }),
                               "block.png", {100, 100, 160, 140}, {60, 40},
                               brivane::geom::Affine::translate({100, 100}))
              .value;
    pdf = testing::add_graphic(d, testing::two_layer_pdf(), "layers.pdf", {200, 100, 300, 150}, {100, 50},
                               brivane::geom::Affine::translate({200, 100}))
              .value;
    const auto bytes = brivane::format::save(d);
    return bytes ? brivane::format::base64_encode(*bytes) : std::string();
}

// A clipping path traced from a placed PNG's alpha (a refused threshold first, which changes
// nothing), then the layers of a placed PDF listed, one hidden, and the change undone.
TEST_F(Headless, ClippingPathAndPdfLayers) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto undo = [&] { return app.command("document.history")["undo"]; };
    const auto item = [&](std::uint64_t id) {
        const Value doc = app.call("document.inspect");
        for (const Value& i : doc["result"]["spreads"][0]["items"])
            if (i["id"] == id) return i;
        return Value();
    };
    std::uint64_t png = 0, pdf = 0;
    app.command("file.openBytes", {{"name", "Placed"}, {"base64", placed_document(png, pdf)}});
    ASSERT_EQ(item(png)["kind"], "<image>");

    const Value labels = undo();
    const Value refused = app.run("object.clippingPath", {{"ids", {png}}, {"threshold", 300}});
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["error"],
              "invalid parameters for `object.clippingPath`: `threshold` must be between 0 and 255");
    EXPECT_EQ(undo(), labels);
    EXPECT_EQ(item(png)["bounds"], Value::array({100, 100, 160, 140}));

    EXPECT_EQ(app.command("object.clippingPath", {{"ids", {png}}}), (Value{{"changed", 1}}));
    // Still a placed graphic, now in the outline of its opaque block.
    EXPECT_EQ(item(png)["kind"], "<image>");
    EXPECT_EQ(item(png)["bounds"], Value::array({110, 110, 150, 130}));
    EXPECT_EQ(undo().back(), "Clipping Path…");

    const auto listing = [](bool text, bool guides) {
        return Value::array({{{"default", true}, {"name", "Text"}, {"visible", text}},
                             {{"default", false}, {"name", "Guides"}, {"visible", guides}}});
    };
    app.command("selection.set", {{"ids", {pdf}}});
    EXPECT_EQ(app.command("object.pdfLayers"), listing(true, false));
    EXPECT_EQ(app.command("object.layerOptions", {{"hidden", {"Text"}}}), (Value{{"hidden", {"Text"}}}));
    EXPECT_EQ(app.command("object.pdfLayers"), listing(false, true));
    app.command("edit.undo");
    EXPECT_EQ(app.command("object.pdfLayers"), listing(true, false));
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}


// An IDML package written here (two spreads, three pages, a parent, a style, a colour, a story
// threaded over two frames, a linked picture and a linked text file) opens through the control
// server; its truncated copy opens nothing.
TEST_F(Headless, OpenIdmlPackage) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const fs::path folder = home_ / "idml";
    fs::create_directories(folder / "Links");
    {
        // A 1 × 1 PNG.
        static const unsigned char PNG[] = {
            0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
            0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00,
            0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05,
            0x00, 0x01, 0xFF, 0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42,
            0x60, 0x82};
        std::ofstream(folder / "Links" / "pic.png", std::ios::binary).write(reinterpret_cast<const char*>(PNG), sizeof PNG);
        std::ofstream(home_ / "notes.txt") << "not a picture\n";
    }
    const fs::path package = folder / "plan.idml";
    const std::string script = R"PY(
import sys, zipfile
box = '<Properties><PathGeometry><GeometryPathType PathOpen="false"><PathPointArray>' + ''.join(
    '<PathPointType Anchor="%d %d"/>' % p for p in [(0, 0), (200, 0), (200, 100), (0, 100)]) + \
    '</PathPointArray></GeometryPathType></PathGeometry></Properties>'
page = '<Page Self="%s" GeometricBounds="0 %d 792 %d" AppliedMaster="m"/>'
parts = {
  'Resources/Graphic.xml': '<idPkg:Graphic><Color Self="Color/Accent" Name="Accent" Space="RGB" ColorValue="0 128 255"/></idPkg:Graphic>',
  'Resources/Styles.xml': '<idPkg:Styles><RootParagraphStyleGroup><ParagraphStyle Self="ParagraphStyle/Body" Name="Body"/></RootParagraphStyleGroup></idPkg:Styles>',
  'MasterSpreads/m.xml': '<idPkg:MasterSpread><MasterSpread Self="m" Name="A-Parent">' + page.replace(' AppliedMaster="m"', '') % ('mp', 0, 612) + '</MasterSpread></idPkg:MasterSpread>',
  'Spreads/one.xml': '<idPkg:Spread><Spread Self="s1">' + page % ('p1', 0, 612) +
      '<TextFrame Self="f1" ParentStory="story" NextTextFrame="f2">' + box + '</TextFrame>' +
      '<Rectangle Self="pic">' + box + '<Image><Link LinkResourceURI="file:Links/pic.png"/></Image></Rectangle></Spread></idPkg:Spread>',
  'Spreads/two.xml': '<idPkg:Spread><Spread Self="s2">' + page % ('p2', -612, 0) + page % ('p3', 0, 612) +
      '<TextFrame Self="f2" ParentStory="story" PreviousTextFrame="f1">' + box + '</TextFrame>' +
      '<Rectangle Self="txt">' + box + '<Image><Link LinkResourceURI="file:../notes.txt"/></Image></Rectangle></Spread></idPkg:Spread>',
  'Stories/story.xml': '<idPkg:Story><Story Self="story"><ParagraphStyleRange AppliedParagraphStyle="ParagraphStyle/Body">'
      '<CharacterStyleRange FillColor="Color/Accent"><Content>Hello from a package.</Content></CharacterStyleRange></ParagraphStyleRange></Story></idPkg:Story>',
}
designmap = '<Document Name="Plan.indd"><Layer Self="layer" Name="Text"/>' + ''.join(
    '<idPkg:%s src="%s"/>' % (kind, name) for kind, name in [('Graphic', 'Resources/Graphic.xml'), ('Styles', 'Resources/Styles.xml'),
    ('MasterSpread', 'MasterSpreads/m.xml'), ('Spread', 'Spreads/one.xml'), ('Spread', 'Spreads/two.xml'), ('Story', 'Stories/story.xml')]) + '</Document>'
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr(zipfile.ZipInfo('mimetype'), 'application/vnd.adobe.indesign-idml-package')
    z.writestr('designmap.xml', designmap)
    for name, text in parts.items():
        z.writestr(name, text)
)PY";
    std::ofstream(home_ / "make_idml.py") << script;
    ASSERT_TRUE(run_tool("python3 '" + (home_ / "make_idml.py").string() + "' '" + package.string() + "'").second);

    const Value opened = app.run("file.openIdml", {{"path", package.string()}});
    ASSERT_EQ(opened["ok"], true) << opened.dump();
    EXPECT_EQ(opened["result"]["documentFonts"], 0);
    EXPECT_EQ(opened["result"]["warnings"], Value::array());
    ASSERT_TRUE(opened["result"]["index"].is_number_unsigned());

    const Value doc = app.call("document.inspect")["result"];
    EXPECT_EQ(doc["pageCount"], 3);
    EXPECT_EQ(doc["path"], package.string());
    EXPECT_EQ(doc["title"], "plan.idml");
    EXPECT_NE(std::find(doc["paragraphStyles"].begin(), doc["paragraphStyles"].end(), "Body"), doc["paragraphStyles"].end());
    EXPECT_NE(std::find(doc["swatches"].begin(), doc["swatches"].end(), "Accent"), doc["swatches"].end());
    EXPECT_EQ(doc["parents"].size(), 1u);
    // The story's frames, in thread order: the one on the first spread, then the second.
    std::vector<std::uint64_t> frames;
    std::vector<std::uint64_t> assets;
    for (const Value& spread : doc["spreads"])
        for (const Value& item : spread["items"]) {
            if (item.contains("story")) frames.push_back(item["id"]);
            if (item.contains("asset")) assets.push_back(item["asset"]);
        }
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_EQ(assets.size(), 2u);
    const Value* story = nullptr;
    for (const Value& s : doc["stories"])
        if (s["length"] != 0) story = &s;
    ASSERT_TRUE(story) << doc["stories"].dump();
    EXPECT_EQ((*story)["frames"], Value(frames));
    EXPECT_EQ((*story)["preview"], "Hello from a package.");

    // The picture's asset holds its bytes; the text file's none.
    const Value serialized = app.run("file.serialize", Value::object());
    ASSERT_EQ(serialized["ok"], true) << serialized.dump();
    const auto read = brivane::format::from_bytes(brivane::format::base64_decode(serialized["result"]["base64"].get<std::string>()));
    ASSERT_TRUE(read);
    const auto& stored = read->document.assets;
    ASSERT_TRUE(stored.contains(brivane::doc::AssetId{assets[0]}));
    ASSERT_TRUE(stored.contains(brivane::doc::AssetId{assets[1]}));
    EXPECT_EQ(stored.at(brivane::doc::AssetId{assets[0]})->data().size(), fs::file_size(folder / "Links" / "pic.png"));
    EXPECT_TRUE(stored.at(brivane::doc::AssetId{assets[1]})->data().empty());

    // Saving never writes a native package over the IDML file; reverting imports it again.
    const Value saved = app.run("file.save", Value::object());
    EXPECT_EQ(saved["ok"], false);
    EXPECT_NE(saved["error"].get<std::string>().find("the document came from an IDML file: give `path`"), std::string::npos)
        << saved.dump();
    EXPECT_EQ(app.run("file.revert", Value::object())["ok"], true);
    EXPECT_EQ(app.call("document.inspect")["result"]["pageCount"], 3);

    // The document-file commands take the same road for a name ending in ".idml".
    std::vector<std::uint8_t> bytes(fs::file_size(package));
    std::ifstream(package, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(app.run("file.open", {{"path", package.string()}})["ok"], true);
    const Value from_bytes = app.run("file.openBytes", {{"name", "Plan.IDML"}, {"base64", brivane::format::base64_encode(bytes)}});
    EXPECT_EQ(from_bytes["ok"], true) << from_bytes.dump();
    EXPECT_EQ(app.call("document.inspect")["result"]["pageCount"], 3);

    // A truncated copy as Base64: nothing opens.
    const std::size_t documents = app.call("document.list")["result"].size();
    bytes.resize(bytes.size() / 2);
    const Value truncated = app.run("file.openIdml", {{"base64", brivane::format::base64_encode(bytes)}});
    EXPECT_EQ(truncated["ok"], false);
    EXPECT_TRUE(truncated["error"].get<std::string>().find("not an IDML package: ") != std::string::npos) << truncated.dump();
    EXPECT_EQ(app.call("document.list")["result"].size(), documents);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

TEST_F(Headless, ContentsIndexAndCrossReferences) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto refusal = [&](const char* id, Value params = Value::object()) {
        const Value reply = app.call("command", {{"command", id}, {"params", std::move(params)}});
        EXPECT_EQ(reply["ok"], false) << id << " " << reply.dump();
        return reply.value("error", "");
    };
    const auto caret_in = [&](std::uint64_t story, std::uint64_t at) {
        app.command("text.select", {{"story", story}, {"anchor", at}, {"focus", at}});
    };
    const auto story_text = [&](std::uint64_t story) -> std::string {
        return app.command("story.get", {{"story", story}}).value("text", "(none)");
    };
    app.command("file.new", {{"width", 400},
                         {"height", 600},
                         {"pages", 4},
                         {"facingPages", false},
                         {"margins", {{"top", 36}, {"bottom", 36}, {"inside", 36}, {"outside", 36}}}});
    app.command("style.paragraph.create", {{"name", "H1"}, {"chars", {{"size", 18}}}});
    app.command("style.paragraph.create", {{"name", "H2"}, {"chars", {{"size", 14}}}});
    // Chapters 1 to 3 open pages 2 to 4; chapter 2 has a section.
    std::vector<std::uint64_t> chapters;
    for (int k = 1; k <= 3; ++k) {
        const std::string text = "Chapter " + std::to_string(k) + (k == 2 ? "\nSection" : "") + "\nCats and dogs.";
        const std::uint64_t story = app.command("frame.create", {{"spread", k},
                                                             {"rect", {36, 36, 364, 564}},
                                                             {"content", "text"},
                                                             {"text", text}})["story"];
        caret_in(story, 0);
        app.command("style.paragraph.apply", {{"name", "H1"}});
        chapters.push_back(story);
    }
    caret_in(chapters[1], 10);
    app.command("style.paragraph.apply", {{"name", "H2"}});
    EXPECT_EQ(refusal("toc.update"),
              "command `toc.update` is not available right now: the document has no table of contents");
    const Value toc = app.command("toc.generate", {{"styles", {"H1", "H2"}}, {"page", 1}, {"rect", {36, 36, 364, 290}}});
    ASSERT_EQ(toc["entries"], 4) << toc.dump();
    const std::uint64_t toc_story = toc["story"];

    caret_in(chapters[1], 18);
    app.command("index.addReference", {{"topic", "Cats > black"}});
    caret_in(chapters[0], 10);
    app.command("index.addReference", {{"topic", "Cats"}, {"range", "toEndOfStory"}});
    caret_in(chapters[2], 10);
    app.command("index.addReference", {{"topic", "Felines"}, {"range", "see"}, {"target", "Cats"}});
    const Value index = app.command("index.generate", {{"page", 1}, {"rect", {36, 300, 364, 564}}});
    const std::uint64_t index_story = index["story"];

    // The texts for chapters 1, 2 and 3 on pages a, b and c.
    const auto expect_texts = [&](int a, int b, int c) {
        const auto p = [](int k) { return std::to_string(k); };
        EXPECT_EQ(story_text(toc_story), "Contents\nChapter 1\t" + p(a) + "\nChapter 2\t" + p(b) + "\nSection\t" +
                                             p(b) + "\nChapter 3\t" + p(c));
        EXPECT_EQ(story_text(index_story), "Index\nC\nCats  " + p(a) + "\nblack  " + p(b) + "\nF\nFelines  See Cats");
    };
    expect_texts(2, 3, 4);

    caret_in(chapters[2], 24);
    app.command("xref.insert", {{"paragraph", "Chapter 2"}});
    const auto reference = [&] {
        const Value refs = app.command("xref.list");
        return refs.size() == 1 ? refs[0].value("text", "") : refs.dump();
    };
    EXPECT_NE(reference().find("Chapter 2"), std::string::npos) << reference();
    EXPECT_NE(reference().find("3"), std::string::npos) << reference();

    // A page before chapter 2 moves it, its section and chapter 3 on by one.
    app.command("layout.pages.insert", {{"after", 1}});
    app.command("toc.update");
    app.command("index.update");
    expect_texts(2, 4, 5);
    EXPECT_NE(reference().find("4"), std::string::npos) << reference();

    const fs::path pdf = home_ / "contents.pdf";
    app.command("file.exportPdf", {{"path", pdf.string()}});
    const auto page_text = [&](int k) {
        return normalised(run_tool(fmt::format("pdftotext -f {0} -l {0} '{1}' -", k, pdf.string())).first);
    };
    for (const auto& [heading, page] : std::vector<std::pair<std::string, int>>{
             {"Chapter 1", 2}, {"Chapter 2", 4}, {"Section", 4}, {"Chapter 3", 5}})
        EXPECT_NE(page_text(page).find(heading), std::string::npos) << heading << " on page " << page;
    EXPECT_NE(page_text(1).find("Chapter 3"), std::string::npos);
    EXPECT_NE(page_text(5).find("Chapter 2"), std::string::npos);  // the reference

    // Generated text extracts as the characters it was made of: an apostrophe (U+2019) and a
    // modifier letter (U+02BC) drawn with one glyph each read back as themselves.
    app.command("xref.defineFormat", {{"name", "Apostrophes"}, {"definition", "<paraText /> l\u2019un, l\u02BCautre"}});
    app.command("xref.setFormat", {{"story", chapters[2]}, {"index", 0}, {"format", "Apostrophes"}});
    app.command("file.exportPdf", {{"path", pdf.string()}});
    EXPECT_NE(page_text(5).find("Chapter 2 l\u2019un, l\u02BCautre"), std::string::npos) << page_text(5);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// The contents never take the text a person wrote: the quick contents with a selected frame
// holding notes keeps the notes and puts the table in a new frame; the dialog's OK with an empty
// frame selected fills that frame. Each is one step to undo, and the status names the page.
TEST_F(Headless, ContentsKeepTheSelectedFramesText) {
    Program app(home_, {"BRIVANE_UI_TEST=1"});
    ASSERT_TRUE(app.start());
    ASSERT_EQ(app.run("app.language", {{"lang", "fr"}})["ok"], true);
    ASSERT_EQ(app.run("file.new", {{"pages", 3}, {"facingPages", false}})["ok"], true);
    app.command("style.paragraph.create", {{"name", "Titre 1"}});
    const auto text_frame = [&](int spread, const char* text) {
        return app.command("frame.create",
                           {{"spread", spread}, {"rect", {36, 36, 300, 300}}, {"content", "text"}, {"text", text}});
    };
    const auto story_text = [&](std::uint64_t story) -> std::string {
        return app.command("story.get", {{"story", story}}).value("text", "(none)");
    };
    const auto undo_steps = [&] { return app.command("document.history")["undo"].size(); };
    const auto status = [&] { return app.ok("ui.inspect")["status"].get<std::string>(); };
    const std::uint64_t chapter = text_frame(1, "Chapitre un")["story"];
    app.command("text.select", {{"story", chapter}, {"anchor", 0}, {"focus", 0}});
    app.command("style.paragraph.apply", {{"name", "Titre 1"}});
    const Value notes = text_frame(0, "Mes notes, tapées à la main");

    app.command("selection.set", {{"ids", {notes["id"]}}});
    std::size_t before = undo_steps();
    const Value quick = app.command("app.quickToc");
    ASSERT_TRUE(quick.contains("story")) << quick.dump();
    EXPECT_NE(quick["story"], notes["story"]);
    EXPECT_EQ(story_text(notes["story"]), "Mes notes, tapées à la main");
    EXPECT_EQ(story_text(quick["story"]), "Sommaire\nChapitre un\t2");
    EXPECT_EQ(undo_steps(), before + 1);
    EXPECT_EQ(status(), "Table des matières générée page " + quick["page"].get<std::string>() + " : 1 entrée");
    app.command("edit.undo");
    EXPECT_EQ(app.run("toc.update")["ok"], false);
    EXPECT_EQ(story_text(notes["story"]), "Mes notes, tapées à la main");

    const Value empty = text_frame(2, "");
    app.command("selection.set", {{"ids", {empty["id"]}}});
    before = undo_steps();
    app.command("app.tocDialog");
    ASSERT_EQ(app.call("ui.dialog.confirm")["ok"], true);
    EXPECT_EQ(story_text(empty["story"]), "Sommaire\nChapitre un\t2");
    EXPECT_EQ(story_text(notes["story"]), "Mes notes, tapées à la main");
    EXPECT_EQ(undo_steps(), before + 1);
    EXPECT_EQ(status(), "Table des matières générée page 3 : 1 entrée");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

TEST_F(Headless, SpellingFontsAndPlaceholder) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto refusal = [&](const char* id, Value params = Value::object()) {
        const Value reply = app.call("command", {{"command", id}, {"params", std::move(params)}});
        EXPECT_EQ(reply["ok"], false) << id << " " << reply.dump();
        return reply.value("error", "");
    };
    app.command("file.new", {{"width", 400}, {"height", 600}, {"pages", 1}, {"facingPages", false}});
    const std::uint64_t story = app.command("frame.create", {{"rect", {36, 36, 364, 200}},
                                                         {"content", "text"},
                                                         {"text", "Teh cats studies NASA ABCDEFG qwzz"}})["story"];
    const auto flagged = [&] {
        std::vector<std::string> words;
        for (const Value& w : app.command("spelling.check", {{"story", story}})) {
            words.push_back(w["word"]);
            if (w["word"] == "Teh") {
                const Value& hints = w["suggestions"];
                EXPECT_NE(std::find(hints.begin(), hints.end(), Value("the")), hints.end()) << hints.dump();
            }
        }
        return words;
    };
    EXPECT_EQ(flagged(), (std::vector<std::string>{"Teh", "ABCDEFG", "qwzz"}));
    app.command("spelling.addWord", {{"word", "Qwzz"}});
    EXPECT_EQ(flagged(), (std::vector<std::string>{"Teh", "ABCDEFG"}));
    EXPECT_EQ(refusal("hyphenation.addException", {{"word", "~~"}}),
              "invalid parameters for `hyphenation.addException`: missing word");
    EXPECT_EQ(app.command("spelling.unchecked"), (Value{{"languages", Value::array()}, {"reason", ""}, {"words", 0}}));

    // A document made in French: its text is French, which Check Spelling does not check as
    // English and says so; the texts the program writes are French.
    app.command("file.new", {{"width", 400}, {"height", 600}, {"language", "French: France"}});
    const std::uint64_t french = app.command("frame.create", {{"rect", {36, 36, 364, 200}},
                                                          {"content", "text"},
                                                          {"text", "Bonjour le monde"}})["story"];
    EXPECT_EQ(app.command("spelling.check", {{"story", french}}), Value::array());
    EXPECT_EQ(app.command("spelling.unchecked"),
              (Value{{"languages", {"French: France"}}, {"reason", "there is no dictionary for that language"}, {"words", 3}}));
    EXPECT_EQ(app.command("variables.list")[0]["name"], "Num\u00E9ro de chapitre");
    EXPECT_EQ(refusal("file.new", {{"language", "Klingon"}}), "invalid parameters for `file.new`: unknown language `Klingon`");
    app.command("file.close");
    const Value fonts = app.command("font.list");
    ASSERT_TRUE(fonts.is_array() && !fonts.empty()) << fonts.dump();
    for (const Value& f : fonts) {
        EXPECT_TRUE(f["family"].is_string() && f["style"].is_string() && f["characters"].is_number_unsigned() &&
                    f["missing"].is_boolean() && f["styleMissing"].is_boolean())
            << f.dump();
        EXPECT_TRUE(f["source"].is_null() || f["source"].is_string()) << f.dump();
    }
    const std::uint64_t filled = app.command("frame.create", {{"rect", {36, 220, 364, 560}}, {"content", "text"}})["story"];
    app.command("type.fillWithPlaceholder");
    const Value doc = app.call("document.inspect")["result"];
    bool seen = false;
    for (const Value& s : doc["stories"])
        if (s["id"] == filled) {
            seen = true;
            EXPECT_EQ(s["overset"], false) << s.dump();
            EXPECT_FALSE(s["preview"].get<std::string>().empty());
        }
    EXPECT_TRUE(seen);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// The test field keeps every character's 32 bits through the frames: typed text, End and
// Backspace by grapheme cluster, for an emoji and inside Arabic.
TEST_F(Headless, TextFieldKeepsThirtyTwoBitCharacters) {
    Program app(home_, {"BRIVANE_UI_TEST=1"});
    ASSERT_TRUE(app.start());
    const auto field = [&] { return app.test_widget(brivane::ui::TEST_FIELD); };
    // The field's text once the queued input has reached it (its last after the test's patience).
    const auto text_once = [&](const std::string& want) {
        std::string got;
        eventually([&] {
            const Value w = field();
            if (w.is_object()) got = w["text"];
            return got == want;
        }, std::chrono::milliseconds(10));
        return got;
    };
    Value w = app.drawn_widget(brivane::ui::TEST_FIELD);
    ASSERT_TRUE(w.is_object()) << app.call("test.widgets").dump();
    EXPECT_EQ(w["kind"], "textEdit");
    const double x = w["rect"][0].get<double>() + w["rect"][2].get<double>() / 2;
    const double y = w["rect"][1].get<double>() + w["rect"][3].get<double>() / 2;
    ASSERT_EQ(app.call("ui.click", {{"x", x}, {"y", y}})["ok"], true);
    const auto key = [&](const char* name, bool ctrl = false) {
        ASSERT_EQ(app.call("ui.key", {{"key", name}, {"ctrl", ctrl}})["ok"], true);
    };
    const auto text = [&](const std::string& t) { ASSERT_EQ(app.call("ui.text", {{"text", t}})["ok"], true); };

    text("a\xF0\x9F\x98\x80" "b");
    key("End");
    text("x");
    EXPECT_EQ(text_once("\x61\xF0\x9F\x98\x80\x62\x78"), "\x61\xF0\x9F\x98\x80\x62\x78");
    key("Backspace");
    key("Backspace");
    EXPECT_EQ(text_once("\x61\xF0\x9F\x98\x80"), "\x61\xF0\x9F\x98\x80");
    EXPECT_TRUE(field()["focused"].get<bool>());

    // "مرحبا" with the caret after its third letter.
    key("A", true);
    key("Backspace");
    EXPECT_EQ(text_once(""), "");
    text("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7");
    key("Home");
    for (int i = 0; i < 3; ++i) key("ArrowRight");
    text("x");
    const std::string typed = "\xD9\x85\xD8\xB1\xD8\xAD" "x" "\xD8\xA8\xD8\xA7";
    EXPECT_EQ(text_once(typed), typed);
    key("Backspace");
    key("Backspace");
    const std::string left = "\xD9\x85\xD8\xB1\xD8\xA8\xD8\xA7";
    EXPECT_EQ(text_once(left), left);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// A document with a style of a family nobody has: preflight names only that font; the selected
// frame's text exports, the booklet has a page per sheet, and printing reaches fake spooler
// commands first on PATH with the very argument list the command answers.
TEST_F(Headless, ExportTextBookletPreflightAndPrint) {
    const fs::path bin = home_ / "bin";
    fs::create_directories(bin);
    const auto script = [&](const char* name, const std::string& body) {
        std::ofstream(bin / name) << "#!/bin/sh\n" << body;
        fs::permissions(bin / name, fs::perms::owner_all);
    };
    const fs::path argv_file = home_ / "lp.argv";
    script("lp", "printf '%s\\n' \"${0##*/}\" \"$@\" > '" + argv_file.string() + "'\n");
    script("lpstat", "case \"$1\" in -e) echo ' Office ';; -d) echo 'system default destination: Office';; esac\n");
    Program app(home_, {"PATH=" + bin.string() + ":/usr/bin:/bin"});
    ASSERT_TRUE(app.start());
    const fs::path text = home_ / "words.txt";
    std::ofstream(text) << "Paper boats drift past quiet harbours.\nStudents fold another page.\n";
    const fs::path exported = home_ / "a.txt";
    const fs::path booklet = home_ / "booklet.pdf";
    std::uint64_t frame = 0;
    struct Step {
        const char* id;
        std::function<Value()> params;
        std::function<void(const Value&)> check;
    };
    const Step steps[] = {
        {"file.new", [] { return Value{{"pages", 2}}; }, {}},
        {"style.paragraph.create",
         [] { return Value{{"name", "Body"}, {"chars", {{"fontFamily", "Nowhere Grotesk"}, {"size", 11}}}}; },
         {}},
        {"frame.create",
         [] { return Value{{"rect", {36, 36, 360, 576}}, {"content", "text"}, {"caret", false}}; },
         [&](const Value& r) { frame = r["id"]; }},
        {"file.place",
         [&] { return Value{{"path", text.string()}, {"styleMap", {{"[Basic Paragraph]", "Body"}}}}; },
         {}},
        {"preflight.run",
         [] { return Value::object(); },
         [&](const Value& r) {
             // The missing font named with the frame where it is asked for, and its page.
             EXPECT_EQ(r, (Value{{"errors", 1},
                                 {"issues",
                                  {{{"args", Value::array({"Nowhere Grotesk"})},
                                    {"item", frame},
                                    {"key", "Missing font: {}"},
                                    {"kind", "missingFont"},
                                    {"message", "Missing font: Nowhere Grotesk"},
                                    {"page", 0},
                                    {"severity", "error"}}}},
                                 {"warnings", 0}}));
         }},
        {"selection.set", [&] { return Value{{"ids", {frame}}}; }, {}},
        {"file.exportText",
         [&] { return Value{{"path", exported.string()}}; },
         [&](const Value& r) {
             const std::string written = slurp(exported);
             EXPECT_EQ(r, (Value{{"bytes", written.size()}, {"path", exported.string()}}));
             EXPECT_EQ(normalised(written), "Paper boats drift past quiet harbours. Students fold another page. ");
         }},
        {"file.printBooklet",
         [&] { return Value{{"path", booklet.string()}}; },
         [&](const Value& r) {
             EXPECT_EQ(r["bytes"], fs::file_size(booklet));
             EXPECT_TRUE(run_tool("qpdf --check '" + booklet.string() + "'").second);
             const std::string info = run_tool("pdfinfo '" + booklet.string() + "'").first;
             EXPECT_NE(info.find(fmt::format("Pages:           {}\n", r["sheets"].get<std::uint64_t>())),
                       std::string::npos)
                 << info;
         }},
        {"file.printers",
         [] { return Value::object(); },
         [](const Value& r) { EXPECT_EQ(r, (Value{{"default", "Office"}, {"printers", {"Office"}}})); }},
        {"file.print",
         [] { return Value{{"copies", 2}, {"printer", "Office"}}; },
         [&](const Value& r) {
             std::vector<std::string> recorded;
             std::istringstream lines(slurp(argv_file));
             for (std::string line; std::getline(lines, line);) recorded.push_back(line);
             EXPECT_EQ(r["command"], Value(recorded));
             ASSERT_EQ(recorded.size(), 9u);
             EXPECT_EQ(std::vector<std::string>(recorded.begin(), recorded.end() - 1),
                       (std::vector<std::string>{"lp", "-d", "Office", "-n", "2", "-t", "Untitled-1", "--"}));
             EXPECT_TRUE(recorded.back().starts_with((home_ / "tmp" / "brivane-print-").string()));
             EXPECT_TRUE(slurp(recorded.back()).starts_with("%PDF-"));
             EXPECT_EQ(r["bytes"], fs::file_size(recorded.back()));
             EXPECT_EQ(r["pages"], 2);
         }},
    };
    for (const Step& step : steps) {
        const Value reply = app.call("command", {{"command", step.id}, {"params", step.params()}});
        ASSERT_EQ(reply["ok"], true) << step.id << " " << reply.dump();
        if (step.check) step.check(reply["result"]);
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// A placed video through the control server: a live caption, its link's status, update, embed
// and the copy written for another program, then undone step by step.
TEST_F(Headless, PlacedMediaCaptionsAndLinks) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    fs::create_directories(home_ / "tmp");
    const fs::path clip = home_ / "clip.mp4";
    std::ofstream(clip, std::ios::binary) << "first cut";
    std::uint64_t frame = 0, asset = 0, caption = 0;
    const auto status = [&] { return app.command("links.list", Value::object())[0]["status"]; };
    const fs::path copy = home_ / "tmp" / fmt::format("brivane-{}", ::geteuid()) / "Tamsivo images" / "clip.mp4";
    struct Step {
        const char* id;
        std::function<Value()> params;
        std::function<void(const Value&)> check;
    };
    const std::vector<Step> steps{
        {"file.new", [] { return Value::object(); }, [](const Value&) {}},
        {"file.place", [&] { return Value{{"path", clip.string()}}; },
         [&](const Value& r) {
             frame = r["id"];
             asset = r["asset"];
             EXPECT_EQ(r, (Value{{"id", frame}, {"asset", frame - 1}, {"media", true}}));
         }},
        {"object.caption", [] { return Value{{"live", true}, {"text", "{name} · {format}"}}; },
         [&](const Value& r) {
             caption = r["ids"][0];
             EXPECT_EQ(app.command("story.get", {{"frame", caption}})["text"], "clip.mp4 · MP4");
             EXPECT_EQ(status(), "ok");
             std::ofstream(clip, std::ios::binary) << "second cut, longer";
             EXPECT_EQ(status(), "modified");
         }},
        {"links.update", [] { return Value::object(); },
         [&](const Value& r) {
             EXPECT_EQ(r, (Value{{"updated", 1}}));
             EXPECT_EQ(status(), "ok");
         }},
        {"links.embed", [&] { return Value{{"asset", asset}}; }, [&](const Value&) { EXPECT_EQ(status(), "embedded"); }},
        {"links.editTarget", [&] { return Value{{"asset", asset}}; },
         [&](const Value& r) {
             EXPECT_EQ(r, (Value{{"asset", asset}, {"path", copy.string()}, {"extracted", true}}));
             EXPECT_EQ(slurp(copy), "second cut, longer");
         }},
    };
    for (const Step& step : steps) step.check(app.command(step.id, step.params()));
    for (int i = 0; i < 3; ++i) app.command("edit.undo", Value::object());
    EXPECT_EQ(status(), "modified");
    EXPECT_EQ(app.command("story.get", {{"frame", caption}})["text"], "clip.mp4 · MP4");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// The interface's state once the paths dropped through the drop hook have been handled (its last
// after the test's patience): a frame takes them after answering the requests that reached it, so
// an inspect sent right after a drop may come before them.
Value inspect_after_drop(Program& app) {
    Value ui;
    // Once the drop is taken and, when it opened a document, a frame has laid out its canvas.
    eventually(
        [&] {
            ui = app.call("ui.inspect")["result"];
            return ui["pendingInput"] == 0 && (ui["documents"].empty() || ui["canvasRect"].is_array());
        },
        std::chrono::milliseconds(10));
    return ui;
}

// The interface state lives across runs in ui.json: a key set through the control channel comes
// back after a restart, the file holds every key in table order, a refused file is kept aside;
// and a document dropped on the window opens.
TEST_F(Headless, InterfaceStateAcrossRestartsAndDrops) {
    const fs::path ui_json = home_ / ".config/Quendrel/ui.json";
    const std::string doc = (home_ / "dropped.qdrl").string();
    {
        Program app(home_, {"BRIVANE_UI_TEST=1"});
        ASSERT_TRUE(app.start());
        ASSERT_EQ(app.call("command", {{"command", "file.new"}})["ok"], true);
        ASSERT_EQ(app.call("app.save", {{"path", doc}})["ok"], true);
        EXPECT_EQ(app.call("ui.set", {{"rulers", false}})["ok"], true);
        const Value ui = app.call("ui.inspect")["result"]["ui"];
        EXPECT_EQ(ui["rulers"], false);
        EXPECT_EQ(ui.size(), brivane::ui::UI_STATE_KEYS);
        EXPECT_EQ(ui["brightness"], "Dark");
        EXPECT_EQ(app.call("app.quit")["ok"], true);
        EXPECT_EQ(app.wait(), 0);
    }
    const nlohmann::ordered_json written = nlohmann::ordered_json::parse(slurp(ui_json), nullptr, false);
    ASSERT_TRUE(written.is_object()) << slurp(ui_json);
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items()) keys.push_back(key);
    const auto table = brivane::json::field_keys<brivane::ui::UiState>();
    EXPECT_EQ(keys, std::vector<std::string>(table.begin(), table.end()));
    EXPECT_EQ(written["rulers"], false);
    {
        Program app(home_, {"BRIVANE_UI_TEST=1"});
        ASSERT_TRUE(app.start());
        const Value ui = app.call("ui.inspect")["result"];
        EXPECT_EQ(ui["ui"]["rulers"], false);
        EXPECT_EQ(ui["documents"], Value::array());
        EXPECT_EQ(ui["canvasRect"], nullptr);
        // Dropped through the toolkit's drop hook: the next frame opens it.
        EXPECT_EQ(app.call("test.drop", {{"paths", {doc}}})["ok"], true);
        const Value after = inspect_after_drop(app);
        EXPECT_EQ(after["documents"], (Value::array({{{"dirty", false}, {"title", "dropped.qdrl"}}})))
            << after.dump();
        // The canvas: the window inside the bars, the tools panel, the dock and the document tabs,
        // without rulers (they are off).
        EXPECT_EQ(after["canvasRect"], (Value::array({40.0, 71.0, 1110.0, 812.0}))) << after.dump();
        EXPECT_EQ(app.call("app.quit")["ok"], true);
        EXPECT_EQ(app.wait(), 0);
    }
    const std::string corrupt = R"({"rulers": false, "rulers": false})";
    std::ofstream(ui_json, std::ios::trunc) << corrupt;
    {
        Program app(home_, {"BRIVANE_UI_TEST=1"});
        ASSERT_TRUE(app.start());
        EXPECT_EQ(app.call("ui.inspect")["result"]["ui"]["rulers"], true);  // the defaults
        EXPECT_EQ(app.call("app.quit")["ok"], true);
        EXPECT_EQ(app.wait(), 0);
    }
    EXPECT_EQ(slurp(home_ / ".config/Quendrel/ui.json.bad"), corrupt);
    EXPECT_EQ(Value::parse(slurp(ui_json), nullptr, false).size(), brivane::ui::UI_STATE_KEYS);
}

// Files dropped while no document is open: two images open the image-import dialog over a blank
// document made from the blank starter template; a further image is not placed while that dialog
// is open; a text file or a single image dropped with no document gets a blank document to be
// placed into.
TEST_F(Headless, DropsOntoNoDocument) {
    Program app(home_, {"BRIVANE_UI_TEST=1"});
    ASSERT_TRUE(app.start());
    const auto png = brivane::images::encode_png(std::vector<std::uint8_t>(8 * 6 * 4, 200), 8, 6);
    ASSERT_TRUE(png);
    const std::string a = (home_ / "a.png").string(), b = (home_ / "b.JPG").string(), c = (home_ / "c.png").string();
    for (const std::string& path : {a, b, c})
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::ssize(*png));
    const fs::path notes = home_ / "notes.txt";
    std::ofstream(notes) << "Dropped words.";
    const auto drop = [&](std::vector<std::string> paths) {
        EXPECT_EQ(app.call("test.drop", {{"paths", std::move(paths)}})["ok"], true);
        return inspect_after_drop(app);
    };

    // A single image dropped with no document is placed into a blank one.
    const Value image = drop({c});
    ASSERT_EQ(image["documents"].size(), 1u) << image.dump();
    EXPECT_EQ(image["status"], "") << image.dump();
    const std::uint64_t image_items = app.command("document.inspect")["spreads"][0]["items"].size();
    app.command("file.close");

    const Value imported = drop({b, a});
    EXPECT_EQ(imported["documents"].size(), 1u) << imported.dump();
    EXPECT_EQ(imported["dialog"]["id"], "qdImportImages") << imported.dump();
    EXPECT_EQ(imported["dialog"]["fields"]["paths"], Value::array({a, b})) << imported.dump();
    EXPECT_EQ(imported["dialog"]["fields"]["folder"], "") << imported.dump();
    EXPECT_EQ(imported["status"], "") << imported.dump();
    const std::uint64_t blank_items = app.command("document.inspect")["spreads"][0]["items"].size();
    const Value skipped = drop({c});
    EXPECT_EQ(skipped["documents"].size(), 1u);
    EXPECT_EQ(skipped["status"], "");
    EXPECT_EQ(app.command("document.inspect")["spreads"][0]["items"].size(), blank_items);

    app.command("file.close");
    ASSERT_EQ(app.call("ui.inspect")["result"]["documents"], Value::array());
    const Value placed = drop({notes.string()});
    ASSERT_EQ(placed["documents"].size(), 1u) << placed.dump();
    // A placed text file says what it placed and on which page.
    EXPECT_EQ(placed["status"], "Import\u00E9 : notes.txt, page 1") << placed.dump();
    const Value doc = app.command("document.inspect");
    int found = 0;
    for (const Value& spread : doc["spreads"])
        for (const Value& item : spread["items"])
            if (item.contains("story") && item["story"].is_number())
                found += app.command("story.get", {{"story", item["story"]}})["text"] == "Dropped words.";
    EXPECT_EQ(found, 1) << doc.dump();
    EXPECT_EQ(image_items, blank_items + 1);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// The test size field in points: a click, "3p6" and Enter set 42 pt; Up with Shift adds ten
// steps; the field shows what the app applied.
TEST_F(Headless, NumericFieldTypesAndSteps) {
    Program app(home_, {"BRIVANE_UI_TEST=1"});
    ASSERT_TRUE(app.start());
    // The status once the queued input has reached the app (its last after the test's patience).
    const auto status_once = [&](const std::string& want) {
        std::string got;
        eventually([&] { return (got = app.call("ui.inspect")["result"]["status"]) == want; },
                   std::chrono::milliseconds(10));
        return got;
    };
    Value w = app.drawn_widget(brivane::ui::TEST_SIZE_FIELD);
    ASSERT_TRUE(w.is_object()) << app.call("test.widgets").dump();
    EXPECT_EQ(w["text"], "12 pt");
    // The text area: right of the spinner column.
    const double x = w["rect"][0].get<double>() + w["rect"][2].get<double>() * 0.6;
    const double y = w["rect"][1].get<double>() + w["rect"][3].get<double>() / 2;
    ASSERT_EQ(app.call("ui.click", {{"x", x}, {"y", y}})["ok"], true);
    ASSERT_EQ(app.call("ui.key", {{"key", "A"}, {"ctrl", true}})["ok"], true);
    ASSERT_EQ(app.call("ui.text", {{"text", "3p6"}})["ok"], true);
    ASSERT_EQ(app.call("ui.key", {{"key", "Enter"}})["ok"], true);
    EXPECT_EQ(status_once("Test size set: 42.0"), "Test size set: 42.0");

    ASSERT_EQ(app.call("ui.click", {{"x", x}, {"y", y}})["ok"], true);
    ASSERT_EQ(app.call("ui.key", {{"key", "ArrowUp"}, {"shift", true}})["ok"], true);
    EXPECT_EQ(status_once("Test size set: 52.0"), "Test size set: 52.0");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// Anchoring a rectangle in text, listing and releasing it, a refused position, and type on a
// path: every step a command request.
TEST_F(Headless, AnchoredObjectsAndTypeOnAPath) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto inspect = [&] { return app.call("document.inspect")["result"]; };
    const auto on_spread = [&](std::uint64_t id) {
        const Value doc = inspect();
        for (const Value& item : doc["spreads"][0]["items"])
            if (item["id"] == id) return true;
        return false;
    };

    app.command("file.new");
    const Value frame = app.command("frame.create", {{"rect", {36, 36, 360, 576}}, {"content", "text"}});
    const std::uint64_t story = frame["story"];
    EXPECT_EQ(app.command("text.insert", {{"text", "Hello"}}), (Value{{"pos", 5}}));
    const std::uint64_t rect = app.command("frame.create", {{"rect", {100, 600, 140, 620}}, {"content", "unassigned"}})["id"];

    EXPECT_EQ(app.command("anchored.insert", {{"ids", {rect}}, {"story", story}, {"pos", 0}}),
              (Value{{"pos", 3}, {"story", story}}));
    EXPECT_FALSE(on_spread(rect));
    const Value listed = app.command("anchored.list");
    ASSERT_EQ(listed.size(), 1u) << listed.dump();
    EXPECT_EQ(listed[0]["size"], Value::array({40.0, 20.0}));
    EXPECT_EQ(listed[0]["pos"], 0);

    // Taller than a 6 pt fixed leading: on the frame's first line it covers no text, so
    // Preflight says nothing; with a line above it, that line is covered and said.
    const auto covering = [&] {
        Value said = Value::array();
        const Value found = app.command("preflight.run");
        for (const Value& i : found["issues"])
            if (i["kind"] == "inlineCoversText") said.push_back(i["message"]);
        return said;
    };
    app.command("text.select", {{"story", story}, {"anchor", 0}, {"focus", 8}});
    app.command("type.char", {{"attrs", {{"leading", {{"kind", "points"}, {"value", 6}}}}}});
    EXPECT_EQ(covering(), Value::array());
    app.command("text.select", {{"story", story}, {"anchor", 0}, {"focus", 0}});
    app.command("text.insert", {{"text", "Above\n"}});
    EXPECT_EQ(covering(), Value::array({"An inline graphic on page 1 covers the lines above it: \u201cHello\u201d"}));

    const Value released = app.command("anchored.release", {{"story", story}, {"index", 0}});
    EXPECT_EQ(released, (Value{{"id", rect + 1}}));
    EXPECT_TRUE(on_spread(rect + 1));
    EXPECT_EQ(inspect()["selection"]["items"], Value::array({rect + 1}));
    EXPECT_EQ(app.command("anchored.list"), Value::array());

    const Value history = app.command("document.history")["undo"];
    const Value refused = app.run("anchored.insert", {{"ids", Value::array()},
                                                   {"story", story},
                                                   {"position", "aboveLine"},
                                                   {"align", "middle"}});
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["error"], "invalid parameters for `anchored`: unknown align `middle`");
    EXPECT_EQ(app.command("document.history")["undo"], history);

    const std::uint64_t path = app.command("frame.create", {{"rect", {36, 600, 300, 700}}, {"content", "unassigned"}})["id"];
    const Value typed = app.command("type.onPath", {{"id", path}, {"text", "h\u00e9llo"}});
    EXPECT_EQ(typed, (Value{{"story", path + 1}}));
    const Value caret = inspect()["selection"]["text"];
    EXPECT_EQ(caret["story"], path + 1);
    EXPECT_EQ(caret["focus"], 6);
    EXPECT_EQ(app.command("type.pathOptions", {{"delete", true}}), (Value{{"deleted", true}}));
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

TEST_F(Headless, PlaceCursorAndPackage) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const fs::path pic = home_ / "pic.png";
    const auto png = brivane::images::encode_png(std::vector<std::uint8_t>(30 * 10 * 4, 90), 30, 10);
    ASSERT_TRUE(png);
    std::ofstream(pic, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::ssize(*png));

    app.command("file.new");
    const Value loaded = app.command("place.load", {{"path", pic.string()}});
    EXPECT_EQ(loaded["width"], 30);
    EXPECT_EQ(app.call("document.inspect")["result"]["tool"], "placeGun");
    const Value placed = app.command("place.drop", {{"spread", 0}, {"x", 72}, {"y", 72}});
    EXPECT_EQ(placed["asset"], loaded["asset"]);
    EXPECT_EQ(app.call("document.inspect")["result"]["tool"], "selection");

    const fs::path out = home_ / "Handed on";
    const Value packaged = app.command("file.package", {{"dir", out.string()}});
    EXPECT_EQ(packaged["files"], (Value{"Links/pic.png", "Untitled-1.qdrl", "Untitled-1.idml", "Instructions.txt"}))
        << packaged.dump();
    fs::remove(pic);
    app.command("file.open", {{"path", (out / "Untitled-1.qdrl").string()}});
    const Value links = app.command("links.list");
    ASSERT_EQ(links.size(), 1u) << links.dump();
    EXPECT_EQ(links[0]["status"], "ok");
    EXPECT_EQ(links[0]["path"], (out / "Links" / "pic.png").string());
    const Value pdf = app.command("file.exportPdf", {{"path", (out / "again.pdf").string()}});
    EXPECT_GT(pdf["bytes"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(app.call("app.quit")["ok"], true);

    // The package moved to another folder and opened by a fresh program under a fresh home: its
    // document links to its own Links/ folder, wherever that now is.
    const fs::path moved = home_ / "elsewhere" / "Moved package";
    fs::create_directories(moved.parent_path());
    fs::rename(out, moved);
    const fs::path fresh = home_ / "fresh home";
    fs::create_directories(fresh);
    Program again(fresh);
    ASSERT_TRUE(again.start());
    again.command("file.open", {{"path", (moved / "Untitled-1.qdrl").string()}});
    const Value found = again.command("links.list");
    ASSERT_EQ(found.size(), 1u) << found.dump();
    EXPECT_EQ(found[0]["status"], "ok");
    EXPECT_EQ(found[0]["path"], (moved / "Links" / "pic.png").string());
    EXPECT_EQ(again.call("app.quit")["ok"], true);
}

TEST_F(Headless, StarterTemplates) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const Value listed = app.command("quendrel.templates", Value::object());
    ASSERT_EQ(listed.size(), 7u) << listed.dump();
    EXPECT_EQ(listed[0]["key"], "carnet");
    EXPECT_EQ(listed[6]["key"], "vierge");

    // One step a template: the page count and what document.inspect lists of its frames.
    struct Step {
        const char* key;
        const char* lang;  // null: the default, French
        const char* title;
        std::uint64_t pages;
        std::size_t text_frames;
        std::size_t rectangles;  // empty image frames, backgrounds and bars
        std::size_t images;      // the notebook's logos
    };
    const Step steps[] = {
        {"carnet", nullptr, "Carnet de tournage", 16, 309, 99, 2},
        {"dossier", nullptr, "Dossier A4", 8, 11, 4, 0},
        {"livret", nullptr, "Petit livre A5", 16, 16, 4, 0},
        {"zine", nullptr, "Zine A6", 8, 5, 4, 0},
        {"portfolio", nullptr, "Portfolio carré", 12, 12, 11, 0},
        {"affiche", nullptr, "Affiche A3", 1, 2, 1, 0},
        {"vierge", nullptr, "Document vierge", 1, 0, 0, 0},
        {"livret", "", "A5 Booklet", 16, 16, 4, 0},
        {"carnet", "", "Shooting Notebook", 16, 309, 99, 2},
    };
    std::size_t index = 0;
    for (const Step& step : steps) {
        Value params{{"template", step.key}};
        if (step.lang) params["lang"] = step.lang;
        EXPECT_EQ(app.command("quendrel.newFromTemplate", params), (Value{{"index", index}})) << step.key;
        ++index;
        const Value doc = app.call("document.inspect")["result"];
        EXPECT_EQ(doc["pageCount"], step.pages) << step.key;
        std::size_t texts = 0, rectangles = 0, images = 0;
        for (const Value& spread : doc["spreads"])
            for (const Value& item : spread["items"]) {
                texts += item["kind"] == "<text frame>";
                rectangles += item["kind"] == "<rectangle>";
                images += item["kind"] == "<image>";
            }
        EXPECT_EQ(texts, step.text_frames) << step.key;
        EXPECT_EQ(rectangles, step.rectangles) << step.key;
        EXPECT_EQ(images, step.images) << step.key;

        const fs::path pdf = home_ / fmt::format("template-{}.pdf", index);
        const Value exported = app.command("file.exportPdf", {{"path", pdf.string()}});
        EXPECT_EQ(exported["pages"], step.pages) << step.key;
        EXPECT_TRUE(run_tool("qpdf --check '" + pdf.string() + "'").second) << step.key;
    }
    const Value documents = app.command("document.list", Value::object());
    ASSERT_EQ(documents.size(), std::size(steps)) << documents.dump();
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(documents[i]["title"], steps[i].title) << i;
        EXPECT_EQ(documents[i]["dirty"], false) << i;
    }
    const Value refused = app.call("command", {{"command", "quendrel.newFromTemplate"}, {"params", {{"template", "Carnet"}}}});
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["error"], "invalid parameters for `quendrel.newFromTemplate`: unknown template `Carnet`");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// The menus through the control server: a shortcut and the View menu's item both flip the
// rulers; the palette, opened by its shortcut, applies the style typed into it.
TEST_F(Headless, MenusShortcutsAndPalette) {
    Program app(home_, {"BRIVANE_UI_TEST=1"});
    ASSERT_TRUE(app.start());
    const auto ok = [&](const std::string& method, Value params) {
        const Value reply = app.call(method, std::move(params));
        EXPECT_EQ(reply["ok"], true) << method << " " << reply.dump();
        return reply["result"];
    };
    // The snapshot once every queued input has reached a frame (its last after the test's patience).
    const auto settled = [&] {
        eventually([&] {
            const Value ui = app.call("ui.inspect")["result"];
            return ui["pendingInput"] == 0 && ui["ui"].is_object();
        }, std::chrono::milliseconds(10));
        // A frame more, so that what the last batch opened has been drawn: a frame answers the
        // requests queued before its layout, so each reply comes from a frame after the last's.
        app.call("ui.inspect");
        return app.call("ui.inspect")["result"];
    };
    ok("command", {{"command", "file.new"}});
    ok("command", {{"command", "frame.create"}, {"params", {{"rect", {50, 50, 300, 300}}, {"content", "text"}, {"text", "Hello"}}}});
    ok("command", {{"command", "style.paragraph.create"}, {"params", {{"name", "Body"}}}});
    ASSERT_EQ(settled()["ui"]["rulers"], true);

    ok("ui.key", {{"key", "R"}, {"cmd", true}});
    EXPECT_EQ(settled()["ui"]["rulers"], false);

    const Value menus = ok("ui.menu.list", Value::object());
    ASSERT_EQ(menus.size(), 9u);
    EXPECT_EQ(menus[6][0], "View");
    EXPECT_EQ(std::count(menus[6][1].begin(), menus[6][1].end(), Value("ui:view.rulers")), 1);
    EXPECT_EQ(ok("ui.menu.invoke", {{"command", "view.rulers"}}), (Value{{"dialog", nullptr}}));
    EXPECT_EQ(settled()["ui"]["rulers"], true);

    ok("ui.key", {{"key", "Enter"}, {"cmd", true}});
    settled();
    ok("ui.text", {{"text", "Body"}});
    settled();
    ok("ui.key", {{"key", "Enter"}});
    const Value after = settled();
    EXPECT_EQ(after["status"], "") << after.dump();
    const Value undo = ok("command", {{"command", "document.history"}})["undo"];
    ASSERT_FALSE(undo.empty());
    EXPECT_EQ(undo.back(), "Apply Paragraph Style") << undo.dump();
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// Data merge through the control server: a source, a placeholder and options kept through undo
// and redo and saved beside the data; the folder moved, the document finds its data again.
TEST_F(Headless, DataMergeSourceMovesWithTheDocument) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const fs::path folder = home_ / "letters";
    fs::create_directories(folder);
    std::ofstream(folder / "people.csv") << "name,@photo\nAnn,a.jpg\nBo,b.jpg\nCy,c.jpg\n";
    app.command("file.new", {{"width", 396}, {"height", 612}, {"pages", 1}, {"facingPages", false}});
    const std::uint64_t story =
        app.command("frame.create", {{"rect", {36, 36, 360, 576}}, {"content", "text"}, {"caret", false}})["story"];
    struct Step {
        const char* id;
        Value params;
        Value expected;  // null: not compared
    };
    const Step steps[] = {
        {"data.source.select", {{"path", (folder / "people.csv").string()}},
         Value::parse(R"({"fields":[{"kind":"text","name":"name"},{"kind":"image","name":"photo"}],"records":3,"warnings":[]})")},
        {"data.placeholder.add", {{"field", "name"}, {"story", story}, {"at", 0}}, nullptr},
        {"data.options", {{"records", "range"}, {"range", "2-3"}}, nullptr},
        {"edit.undo", Value::object(), nullptr},
        {"edit.redo", Value::object(), nullptr},
        {"data.fields", Value::object(),
         Value::parse(R"([{"kind":"text","name":"name","uses":1},{"kind":"image","name":"photo","uses":0}])")},
        // A column of picture files headed without "@" is said to hold pictures.
        {"data.fields", {{"csv", "name,portrait\nAnn,ann.png\nBob,\n"}},
         Value::parse(R"([{"kind":"text","name":"name","uses":0},{"kind":"text","name":"portrait","pictures":true,"uses":0}])")},
        {"file.save", {{"path", (folder / "letter.qdrl").string()}}, nullptr},
    };
    for (const Step& step : steps) {
        const Value got = app.command(step.id, step.params);
        if (!step.expected.is_null()) {
            EXPECT_EQ(got, step.expected) << step.id;
        }
    }
    const fs::path moved = home_ / "moved";
    fs::rename(folder, moved);
    app.command("file.open", {{"path", (moved / "letter.qdrl").string()}});
    const auto bytes = brivane::format::base64_decode(app.command("file.serialize", Value::object())["base64"].get<std::string>());
    auto opened = brivane::format::from_bytes(bytes);
    ASSERT_TRUE(opened) << opened.error().message();
    const brivane::doc::DataMerge& merge = opened->document.dataMerge;
    ASSERT_EQ(merge.sources.size(), 1u);
    EXPECT_EQ(merge.sources[0].path, (moved / "people.csv").string());
    EXPECT_EQ(merge.sources[0].relativePath, "people.csv");
    EXPECT_EQ(merge.sources[0].status, brivane::doc::SourceStatus::Ok);
    ASSERT_EQ(merge.placeholders.size(), 1u);
    EXPECT_EQ(merge.placeholders[0].field, "name");
    EXPECT_EQ(merge.placeholders[0].anchor.value,
              (decltype(merge.placeholders[0].anchor.value)(
                  brivane::doc::PlaceholderAnchor::Text{brivane::doc::StoryId{story}, 0, 8})));
    EXPECT_EQ(opened->document.story(brivane::doc::StoryId{story})->text.str(), "<<name>>");
    EXPECT_EQ(merge.options.records, "range");
    EXPECT_EQ(merge.options.range, "2-3");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

TEST_F(Headless, SelectionAndRotateToolsThroughPointerEvents) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto pointer = [&](Value events, Value mods = Value::object()) {
        const Value reply = app.call("ui.pointer", {{"events", std::move(events)}, {"mods", std::move(mods)}});
        EXPECT_EQ(reply["ok"], true) << reply.dump();
        return reply["result"];
    };
    const auto event = [](const char* kind, double x, double y) { return Value{{"kind", kind}, {"x", x}, {"y", y}}; };
    const auto bounds = [&](std::uint64_t id) {
        const Value doc = app.command("document.inspect");
        for (const Value& item : doc["spreads"][0]["items"])
            if (item["id"] == id) return item["bounds"];
        return Value();
    };

    // One 612-point page: canvas x = spread x − 306.
    app.command("file.new", {{"width", 612}, {"height", 792}, {"pages", 1}, {"facingPages", false}});
    // The baseline grid (every 12 points from 36) would catch the frame's top edge at 96.
    app.command("document.preferences", {{"baselineGrid", {{"start", 0}, {"increment", 1000}}}});
    const std::uint64_t a = app.command("frame.create", {{"rect", {100, 100, 200, 150}}})["id"];
    const Value moved = pointer(
        Value::array({event("down", -156, 125), event("drag", -137, 125), event("drag", -119, 125), event("up", -119, 125)}));
    EXPECT_EQ(moved["selection"]["items"], Value::array({a}));
    EXPECT_EQ(moved["tool"], "selection");
    EXPECT_EQ(bounds(a), Value::array({137.0, 100.0, 237.0, 150.0}));
    EXPECT_EQ(app.command("document.history")["undo"].back(), "Move");

    const std::uint64_t b = app.command("frame.create", {{"rect", {200, 200, 260, 260}}})["id"];
    const Value marquee =
        pointer(Value::array({event("down", -300, 20), event("drag", -150, 150), event("drag", 0, 300), event("up", 0, 300)}));
    EXPECT_EQ(marquee["selection"]["items"], Value::array({a, b}));

    // The selection box (137, 100, 260, 260) turns about its centre (198.5, 180): a drag a
    // quarter of a half turn clockwise on screen, with shift, is one step of −45 degrees.
    ASSERT_EQ(app.call("ui.tool.select", {{"tool", "rotate"}})["ok"], true);
    const Value undo_before = app.command("document.history")["undo"];
    const double r = 100 / std::numbers::sqrt2;
    pointer(Value::array({event("down", 298.5 - 306, 180), event("drag", 198.5 + r - 306, 180 + r),
                          event("up", 198.5 + r - 306, 180 + r)}),
            Value{{"shift", true}});
    Value undo_after = undo_before;
    undo_after.push_back("Rotate");
    EXPECT_EQ(app.command("document.history")["undo"], undo_after);
    // Each corner of the first frame turned 45 degrees clockwise on screen about the centre.
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const auto& [x, y] : {std::pair{137.0, 100.0}, {237.0, 100.0}, {237.0, 150.0}, {137.0, 150.0}}) {
        const double dx = x - 198.5, dy = y - 180, c = std::cos(std::numbers::pi / 4), s = std::sin(std::numbers::pi / 4);
        const double tx = 198.5 + c * dx - s * dy, ty = 180 + s * dx + c * dy;
        x0 = std::min(x0, tx), y0 = std::min(y0, ty), x1 = std::max(x1, tx), y1 = std::max(y1, ty);
    }
    const Value turned = bounds(a);
    ASSERT_EQ(turned.size(), 4u) << turned.dump();
    EXPECT_NEAR(turned[0].get<double>(), x0, 1e-6);
    EXPECT_NEAR(turned[1].get<double>(), y0, 1e-6);
    EXPECT_NEAR(turned[2].get<double>(), x1, 1e-6);
    EXPECT_NEAR(turned[3].get<double>(), y1, 1e-6);

    app.command("edit.undo");
    EXPECT_EQ(bounds(a), Value::array({137.0, 100.0, 237.0, 150.0}));
    EXPECT_EQ(bounds(b), Value::array({200.0, 200.0, 260.0, 260.0}));
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// The canvas of the one pane: its rectangle and page, and an edit repaired in place.
TEST_F(Headless, CanvasPageImageRepairedAfterAMove) {
    Program app(home_, {"BRIVANE_SYNC_RENDER="});
    ASSERT_TRUE(app.start());
    app.command("file.new");
    const std::uint64_t id = app.command("frame.create", {{"rect", {100, 100, 200, 150}}, {"content", "unassigned"}})["id"];
    app.command("object.fill", {{"ids", {id}}, {"swatch", "[Black]"}});
    // Once a frame has laid the canvas out for the new document.
    Value shown;
    eventually([&] { return !(shown = app.call("ui.inspect")["result"])["canvasRect"].is_null(); },
               std::chrono::milliseconds(5));
    // Inside the bars, the tools panel, the dock, the document tabs and the 15-point rulers.
    EXPECT_EQ(shown["canvasRect"], (Value::array({55.0, 86.0, 1095.0, 797.0}))) << shown.dump();
    EXPECT_EQ(shown["currentPage"], 0);
    EXPECT_EQ(shown["view"]["fitted"], true);
    EXPECT_EQ(app.call("ui.set", {{"zoom", 1}})["ok"], true);
    // Once the page image at that zoom has been drawn: a move reaching the pane before it would
    // be drawn with it, whole, rather than patched.
    Value zoomed;
    eventually([&] {
        zoomed = app.call("ui.inspect")["result"];
        return zoomed["view"]["zoom"] == 1.0 && zoomed["perf"]["imageZoom"] == 1.0;
    }, std::chrono::milliseconds(5));
    ASSERT_EQ(zoomed["perf"]["imageZoom"], 1.0) << "the page image at zoom 1 was never drawn: " << zoomed.dump();
    const std::uint64_t patches = zoomed["perf"]["patches"];
    // A move at the same zoom rewrites only the changed area of the image, once (by the frame
    // after the command's, which a quick request may still beat): waited for, then counted.
    app.command("transform.move", {{"ids", {id}}, {"dx", 10}});
    Value moved;
    eventually([&] { return (moved = app.call("ui.inspect")["result"])["perf"]["patches"] != patches; },
               std::chrono::milliseconds(5));
    EXPECT_EQ(moved["perf"]["patches"], patches + 1) << moved.dump();
    EXPECT_GE(moved["perf"]["renderMs"].get<double>(), 0);
    EXPECT_EQ(app.call("ui.inspect")["result"]["perf"]["patches"], patches + 1);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// Without a window nobody sees the page image: edits made while nothing reports on it leave it
// as it was, and the next report brings it up to date at once, in one repair for them all.
TEST_F(Headless, CanvasPageImageDrawnOnlyWhenAsked) {
    Program app(home_, {"BRIVANE_SYNC_RENDER="});
    ASSERT_TRUE(app.start());
    app.command("file.new");
    const std::uint64_t id = app.command("frame.create", {{"rect", {100, 100, 200, 150}}, {"content", "unassigned"}})["id"];
    app.command("object.fill", {{"ids", {id}}, {"swatch", "[Black]"}});
    Value shown;
    eventually([&] { return !(shown = app.call("ui.inspect")["result"])["perf"]["imageZoom"].is_null(); },
               std::chrono::milliseconds(5));
    ASSERT_FALSE(shown["perf"]["imageZoom"].is_null()) << "the page image was never drawn: " << shown.dump();
    EXPECT_EQ(app.call("ui.set", {{"zoom", 1}})["ok"], true);
    Value zoomed;
    eventually([&] { return (zoomed = app.call("ui.inspect")["result"])["perf"]["imageZoom"] == 1.0; },
               std::chrono::milliseconds(5));
    ASSERT_EQ(zoomed["perf"]["imageZoom"], 1.0) << zoomed.dump();
    const std::uint64_t patches = zoomed["perf"]["patches"];
    // Three moves with no report between them: the first report finds the image as it was (it
    // is drawn after the answer), the next one repaired once for the three.
    for (int i = 0; i < 3; ++i) app.command("transform.move", {{"ids", {id}}, {"dx", 10}});
    EXPECT_EQ(app.call("ui.inspect")["result"]["perf"]["patches"], patches);
    eventually([&] { return app.call("ui.inspect")["result"]["perf"]["patches"] != patches; },
               std::chrono::milliseconds(5));
    EXPECT_EQ(app.call("ui.inspect")["result"]["perf"]["patches"], patches + 1);
    // Likewise a zoom: not drawn until a report asks.
    EXPECT_EQ(app.call("ui.set", {{"zoom", 2}})["ok"], true);
    EXPECT_EQ(app.call("ui.inspect")["result"]["perf"]["imageZoom"], 1.0);
    eventually([&] { return (zoomed = app.call("ui.inspect")["result"])["perf"]["imageZoom"] == 2.0; },
               std::chrono::milliseconds(5));
    EXPECT_EQ(zoomed["perf"]["imageZoom"], 2.0) << zoomed.dump();
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// The canvas's input through the control server: a guide pulled out of the top ruler lands at
// the released y, pointer events in window points move a frame, and Cmd with the wheel zooms
// about the pointer.
TEST_F(Headless, CanvasRulerGuidePointerAndWheel) {
    Program app(home_, {"BRIVANE_UI_TEST=1", "BRIVANE_SYNC_RENDER="});
    ASSERT_TRUE(app.start());
    // Waits until the queued input has been delivered; then until `done` holds (a frame may
    // still be drawing the input's last event when a reply says nothing waits).
    const auto drain = [&](const std::function<bool()>& done) {
        eventually([&] { return app.call("ui.inspect")["result"]["pendingInput"] == 0; }, std::chrono::milliseconds(5));
        eventually(done, std::chrono::milliseconds(5));
    };
    // One 612-point page: canvas x = spread x − 306, canvas y = spread y.
    app.command("file.new", {{"width", 612}, {"height", 792}, {"pages", 1}, {"facingPages", false}});
    // The baseline grid would catch the frame's edges as it moves.
    app.command("document.preferences", {{"baselineGrid", {{"start", 0}, {"increment", 1000}}}});
    ASSERT_TRUE(quendrel_test::canvas_laid_out(app));
    ASSERT_EQ(app.call("ui.set", {{"zoom", 1}})["ok"], true);
    const Value ui = app.call("ui.inspect")["result"];
    ASSERT_TRUE(ui["canvasRect"].is_array()) << ui.dump();
    const double cx = ui["canvasRect"][0], cy = ui["canvasRect"][1];
    const double ox = ui["view"]["origin"]["x"], oy = ui["view"]["origin"]["y"];
    ASSERT_EQ(ui["view"]["zoom"], 1.0);
    // A spread point's window point, in whole points as the toolkit takes the pointer's.
    const auto screen = [&](double x, double y) {
        return std::pair{std::floor(cx + (x - 306 - ox)), std::floor(cy + (y - oy))};
    };

    // From the top ruler strip down to y = 200 on the page.
    const auto [gx, gy] = screen(300, 200);
    ASSERT_EQ(app.call("ui.drag", {{"x", gx}, {"y", cy - 7}, {"toX", gx}, {"toY", gy}})["ok"], true);
    drain([&] { return !app.command("guide.list").empty(); });
    const Value guides = app.command("guide.list");
    ASSERT_EQ(guides.size(), 1u) << guides.dump();
    EXPECT_EQ(guides[0]["orientation"], "horizontal");
    EXPECT_EQ(guides[0]["page"], 0);
    EXPECT_NEAR(guides[0]["position"].get<double>(), oy + (gy - cy), 1e-3);

    // A frame dragged 20 points right by events in window points.
    const std::uint64_t id = app.command("frame.create", {{"rect", {100, 400, 200, 450}}})["id"];
    const auto [fx, fy] = screen(150, 425);
    const auto event = [](const char* kind, double x, double y) {
        return Value{{"kind", kind}, {"x", x}, {"y", y}, {"space", "screen"}};
    };
    const Value moved = app.call(
        "ui.pointer",
        {{"events", Value::array({event("down", fx, fy), event("drag", fx + 10, fy), event("drag", fx + 20, fy),
                                  event("up", fx + 20, fy)})}});
    ASSERT_EQ(moved["ok"], true) << moved.dump();
    EXPECT_EQ(moved["result"]["selection"]["items"], Value::array({id}));
    Value bounds;
    const Value inspected = app.command("document.inspect");
    for (const Value& item : inspected["spreads"][0]["items"])
        if (item["id"] == id) bounds = item["bounds"];
    EXPECT_EQ(bounds, Value::array({120.0, 400.0, 220.0, 450.0}));

    // Cmd and a wheel turn of 100 points zoom by 1.3 about the pointer.
    const auto [wx, wy] = screen(250, 300);
    const auto view = [&] { return app.call("ui.inspect")["result"]["view"]; };
    ASSERT_EQ(app.call("ui.scroll", {{"x", wx}, {"y", wy}, {"dy", 100}, {"cmd", true}})["ok"], true);
    drain([&] { return view()["zoom"] != 1.0; });
    const Value zoomed = view();
    EXPECT_NEAR(zoomed["zoom"].get<double>(), 1.3, 1e-9) << zoomed.dump();
    const double under_x = ox + (wx - cx), under_y = oy + (wy - cy);
    EXPECT_NEAR(zoomed["origin"]["x"].get<double>(), under_x - (wx - cx) / 1.3, 1e-3);
    EXPECT_NEAR(zoomed["origin"]["y"].get<double>(), under_y - (wy - cy) / 1.3, 1e-3);
    // Without Cmd the wheel pans: 50 points up moves the origin 50 / 1.3 up.
    ASSERT_EQ(app.call("ui.scroll", {{"x", wx}, {"y", wy}, {"dy", 50}})["ok"], true);
    drain([&] { return view()["origin"] != zoomed["origin"]; });
    const Value panned = view();
    EXPECT_NEAR(panned["origin"]["y"].get<double>(), zoomed["origin"]["y"].get<double>() - 50 / 1.3, 1e-3);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// An IDML export through the control server reads back as the same document: pages, frames,
// story lengths and paragraph styles; with a path the package is written, "mimetype" first.
TEST_F(Headless, ExportIdmlRoundTrip) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const fs::path text = home_ / "idml.txt";
    std::ofstream(text) << "A first paragraph.\nA second one, a little longer.\nThe end.\n";
    app.command("file.new", {{"width", 396}, {"height", 612}, {"pages", 2}, {"facingPages", false}});
    app.command("frame.create", {{"rect", {36, 36, 360, 576}}, {"content", "text"}, {"caret", false}});
    const Value placed = app.command("file.place", {{"path", text.string()}});
    const std::uint64_t story = placed["story"];
    app.command("style.paragraph.create", {{"name", "Body"}, {"chars", {{"size", 11}}}});
    app.command("text.select", {{"story", story}, {"anchor", 0}, {"focus", 5}});
    app.command("style.paragraph.apply", {{"name", "Body"}});

    // What is compared: page count, text frames per spread, story lengths, paragraph styles.
    const auto summary = [](const Value& doc) {
        Value frames = Value::array();
        for (const Value& spread : doc["spreads"]) {
            std::size_t n = 0;
            for (const Value& item : spread["items"]) n += item.contains("story");
            frames.push_back(n);
        }
        std::vector<std::uint64_t> lengths;
        for (const Value& s : doc["stories"]) lengths.push_back(s["length"]);
        std::sort(lengths.begin(), lengths.end());
        return Value{{"pageCount", doc["pageCount"]},
                     {"frames", frames},
                     {"lengths", lengths},
                     {"paragraphStyles", doc["paragraphStyles"]}};
    };
    const Value before = summary(app.call("document.inspect")["result"]);
    ASSERT_NE(std::find(before["paragraphStyles"].begin(), before["paragraphStyles"].end(), "Body"),
              before["paragraphStyles"].end());

    const Value inline_export = app.command("file.exportIdml", Value::object());
    ASSERT_TRUE(inline_export["base64"].is_string()) << inline_export.dump();
    const Value opened = app.command("file.openIdml", {{"base64", inline_export["base64"]}});
    EXPECT_EQ(opened["index"], 1);
    EXPECT_EQ(summary(app.call("document.inspect")["result"]), before);

    const fs::path package = home_ / "out.idml";
    const Value written = app.command("file.exportIdml", {{"path", package.string()}, {"embedImages", false}});
    EXPECT_EQ(written, (Value{{"bytes", fs::file_size(package)}, {"path", package.string()}}));
    const auto listed = run_tool("unzip -Z1 '" + package.string() + "'");
    EXPECT_TRUE(listed.second);
    EXPECT_TRUE(listed.first.starts_with("mimetype\n")) << listed.first;
}

// A maths item and a contact-card QR code made through the control server print into a PDF from
// which a QR reader recovers the card; two undos leave the new document as it was.
TEST_F(Headless, MathsAndQrCode) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    app.command("file.new", {{"width", 612}, {"height", 792}, {"pages", 1}, {"facingPages", false}});
    const Value fresh = app.call("document.inspect")["result"];
    const fs::path pdf = home_ / "maths.pdf";
    const struct {
        const char* id;
        Value params;
        std::function<void(const Value&)> check;
    } steps[] = {
        {"math.insert", {{"latex", "\\frac{a}{b}"}, {"x", 72}, {"y", 72}},
         [](const Value& r) { EXPECT_TRUE(r["id"].is_number_unsigned()) << r.dump(); }},
        {"math.svg", {{"latex", "\\frac{a}{b}"}},
         [](const Value& r) {
             EXPECT_TRUE(r["svg"].get<std::string>().starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\""));
             EXPECT_NE(r["svg"].get<std::string>().find("<rect "), std::string::npos);
             EXPECT_GT(r["width"].get<double>(), 2.4);
         }},
        {"object.qrCode", {{"type", "vcard"}, {"name", "Ada"}, {"phone", "123"}, {"rect", {72, 200, 216, 344}}},
         [](const Value& r) { EXPECT_EQ(r["content"], "MECARD:N:Ada;TEL:123;;"); }},
        {"file.exportPdf", {{"path", pdf.string()}}, [](const Value& r) { EXPECT_EQ(r["pages"], 1); }},
    };
    for (const auto& step : steps) step.check(app.command(step.id, step.params));
    // An expression of 1 MiB is refused with the bound.
    for (const char* id : {"math.insert", "math.svg"}) {
        const Value reply = app.call("command", {{"command", id}, {"params", {{"latex", std::string(1 << 20, 'x')}}}});
        EXPECT_EQ(reply.value("error", ""),
                  fmt::format("invalid parameters for `{}`: the expression is longer than 16384 bytes", id));
    }

    const fs::path page = home_ / "maths";
    ASSERT_TRUE(run_tool("pdftoppm -r 300 -png -singlefile '" + pdf.string() + "' '" + page.string() + "'").second);
    const auto read = run_tool("zbarimg --raw -q '" + page.string() + ".png'");
    EXPECT_TRUE(read.second);
    EXPECT_EQ(read.first, "MECARD:N:Ada;TEL:123;;\n");

    app.command("edit.undo", Value::object());
    app.command("edit.undo", Value::object());
    EXPECT_EQ(app.call("document.inspect")["result"]["spreads"], fresh["spreads"]);
}

// A story in two threaded frames with two paragraph styles, one tagged "h2", and a picture,
// exported as a reflowable book with a cover, a fixed-layout book and an HTML page: every book
// passes epubcheck, the page parses as strict HTML, "mimetype" comes first.
TEST_F(Headless, ExportEpubAndHtml) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const fs::path pic = home_ / "pic.png";
    const auto png = brivane::images::encode_png(std::vector<std::uint8_t>(30 * 10 * 4, 90), 30, 10);
    ASSERT_TRUE(png);
    std::ofstream(pic, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::ssize(*png));

    app.command("file.new", {{"pages", 2}, {"facingPages", false}, {"primaryTextFrame", true}});
    const Value stories = app.call("document.inspect")["result"]["stories"];
    ASSERT_EQ(stories.size(), 1u) << stories.dump();
    const std::uint64_t story = stories[0]["id"];
    // Enough text to run on into the second page's frame.
    const std::string text = "Chapter one\nIt was a dark & stormy night. " + running_text(1200);
    const std::size_t second = text.find('\n') + 1;
    struct Step {
        const char* id;
        Value params;
    };
    const Step steps[] = {
        {"story.setText", {{"story", story}, {"text", text}}},
        {"style.paragraph.create", {{"name", "Heading"}, {"chars", {{"size", 18}}}}},
        {"style.paragraph.create", {{"name", "Body"}, {"chars", {{"size", 10}}}}},
        {"style.exportTag", {{"style", "Heading"}, {"tag", "h2"}, {"class", "title"}}},
        {"text.select", {{"story", story}, {"anchor", 0}, {"focus", 0}}},
        {"style.paragraph.apply", {{"name", "Heading"}}},
        {"text.select", {{"story", story}, {"anchor", second}, {"focus", second}}},
        {"style.paragraph.apply", {{"name", "Body"}}},
        {"place.load", {{"path", pic.string()}}},
        {"place.drop", {{"spread", 0}, {"x", 10}, {"y", 760}, {"rect", {10, 760, 30, 780}}}},
    };
    for (const Step& step : steps) app.command(step.id, step.params);
    std::size_t frames = 0;
    const Value inspected = app.call("document.inspect")["result"];
    for (const Value& spread : inspected["spreads"])
        for (const Value& item : spread["items"]) frames += item.value("story", std::uint64_t{0}) == story;
    const std::uint64_t page_count = inspected["pageCount"];
    EXPECT_GE(page_count, 2u);
    EXPECT_EQ(frames, page_count);

    // The JVM's quick compiler alone, one compiler thread and the serial collector: the same
    // check for about a quarter of the processor time of the JVM's defaults.
    const std::string check =
        "java -XX:TieredStopAtLevel=1 -XX:CICompilerCount=1 -XX:+UseSerialGC -jar /usr/share/java/epubcheck.jar ";
    const fs::path book = home_ / "book.epub";
    // Every export names what preflight finds, with its page: here a picture too coarse for print.
    const Value coarse{{"warningReasons",
                        {{{"args", {"pic.png", "36", "150", "1"}},
                          {"forms", {"data", "decimal", "decimal", "data"}},
                          {"key", "{}: effective {} ppi (< {}) (page {})"}}}},
                       {"warnings", {"pic.png: effective 36 ppi (< 150) (page 1)"}}};
    const auto with_coarse = [&](Value v) {
        v.update(coarse);
        return v;
    };
    const Value reflowable = app.command("file.exportEpub", {{"path", book.string()}, {"cover", true}});
    // The placed picture has no text alternative and no caption: the answer names it, before
    // what preflight finds.
    const auto said = [&](const fs::path& file) {
        Value v{{"bytes", fs::file_size(file)},
                {"path", file.string()},
                {"warnings", {"1 picture without alternative text or caption: pic.png"}},
                {"warningReasons",
                 {{{"args", {"pic.png"}}, {"key", "1 picture without alternative text or caption: {}"}}}}};
        for (const Value& w : coarse["warnings"]) v["warnings"].push_back(w);
        for (const Value& w : coarse["warningReasons"]) v["warningReasons"].push_back(w);
        return v;
    };
    EXPECT_EQ(reflowable, said(book));
    EXPECT_TRUE(run_tool(check + "'" + book.string() + "'").second);
    const auto listed = run_tool("unzip -Z1 '" + book.string() + "'");
    EXPECT_TRUE(listed.first.starts_with("mimetype\n")) << listed.first;
    const std::string content = run_tool("unzip -p '" + book.string() + "' OEBPS/content.xhtml").first;
    EXPECT_NE(content.find("<h2 id=\"h0\" class=\"title\">Chapter one</h2>"), std::string::npos) << content;
    EXPECT_NE(content.find("<p class=\"body\">It was a dark &amp; stormy night. "), std::string::npos);
    EXPECT_NE(content.find("<figure><img src=\"images/"), std::string::npos);

    const fs::path fixed = home_ / "fixed.epub";
    const Value pages = app.command("file.exportFixedEpub", {{"path", fixed.string()}});
    EXPECT_EQ(pages, with_coarse({{"bytes", fs::file_size(fixed)}, {"pages", page_count}, {"path", fixed.string()}}));
    EXPECT_TRUE(run_tool(check + "'" + fixed.string() + "'").second);
    EXPECT_TRUE(run_tool("unzip -Z1 '" + fixed.string() + "'").first.starts_with("mimetype\n"));

    const fs::path page = home_ / "page.html";
    const Value html = app.command("file.exportHtml", {{"path", page.string()}});
    EXPECT_EQ(html, said(page));
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    EXPECT_TRUE(run_tool(python + " -c 'import sys, html5lib; html5lib.HTMLParser(strict=True).parse(open(sys.argv[1], "
                         "\"rb\"))' '" + page.string() + "'")
                    .second);
    EXPECT_NE(slurp(page).find("data:image/png;base64,"), std::string::npos);
}

// The XML family end to end: a placed story tagged and mapped, exported to a file that xmllint
// accepts, validated against a DTD, imported back with new paragraphs, and undone.
TEST_F(Headless, XmlTagsExportValidateAndImport) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const fs::path text = home_ / "chapter.txt";
    std::ofstream(text) << "First paragraph & more\nSecond paragraph";
    const fs::path out = home_ / "chapter.xml";
    std::uint64_t frame = 0, story = 0;
    const auto preview = [&] {
        const Value doc = app.call("document.inspect")["result"];
        for (const Value& s : doc["stories"])
            if (s["id"] == story) return s;
        return Value();
    };
    struct Step {
        const char* id;
        std::function<Value()> params;
        std::function<void(const Value&)> check;
    };
    const std::vector<Step> steps{
        {"file.new", [] { return Value::object(); }, [](const Value&) {}},
        {"frame.create", [] { return Value{{"rect", {36, 36, 360, 576}}, {"content", "text"}, {"caret", false}}; },
         [&](const Value& r) { frame = r["id"]; }},
        {"file.place", [&] { return Value{{"path", text.string()}}; }, [&](const Value& r) { story = r["story"]; }},
        {"xml.newTag", [] { return Value{{"name", " chapter "}}; },
         [](const Value& r) { EXPECT_EQ(r, (Value{{"name", "chapter"}})); }},
        {"xml.tag", [&] { return Value{{"tag", "chapter"}, {"ids", {frame}}}; },
         [](const Value& r) { EXPECT_EQ(r, Value()); }},
        {"xml.mapStyle", [] { return Value{{"style", "[Basic Paragraph]"}, {"tag", "para"}}; },
         [](const Value& r) { EXPECT_EQ(r, Value()); }},
        {"file.exportXml", [&] { return Value{{"path", out.string()}}; },
         [&](const Value& r) {
             EXPECT_EQ(r, (Value{{"path", out.string()}, {"bytes", fs::file_size(out)}}));
             EXPECT_EQ(slurp(out),
                       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Root>\n  <chapter>\n"
                       "    <para>First paragraph &amp; more</para>\n    <para>Second paragraph</para>\n"
                       "  </chapter>\n</Root>\n");
             EXPECT_TRUE(run_tool("xmllint --noout '" + out.string() + "'").second);
         }},
        {"xml.loadDtd",
         [] {
             return Value{{"text",
                           "<!ELEMENT Root (chapter+)>\n<!ELEMENT chapter (para*)>\n<!ELEMENT para (#PCDATA)>\n"}};
         },
         [](const Value& r) { EXPECT_EQ(r, (Value{{"elements", 3}})); }},
        {"xml.validate", [] { return Value::object(); },
         [](const Value& r) { EXPECT_EQ(r, (Value{{"valid", true}, {"problems", Value::array()}})); }},
        {"file.importXml",
         [] {
             return Value{{"text", "<Root><chapter><para>New one</para><para> New two </para><para>Three</para>"
                                   "</chapter></Root>"}};
         },
         [&](const Value& r) {
             EXPECT_EQ(r, (Value{{"placed", 1}, {"unmatched", 0}}));
             const Value s = preview();
             EXPECT_EQ(s["paragraphs"], 3);
             EXPECT_EQ(s["preview"], "New one\nNew two\nThree");
             EXPECT_EQ(s["frames"], Value::array({frame}));
         }},
    };
    for (const Step& step : steps) step.check(app.command(step.id, step.params()));
    app.command("edit.undo", Value::object());
    const Value back = preview();
    EXPECT_EQ(back["paragraphs"], 2);
    EXPECT_EQ(back["preview"].get<std::string>().rfind("First paragraph & more\nSecond paragraph", 0), 0u) << back;
    EXPECT_EQ(app.command("xml.validate", Value::object())["valid"], true);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// Interactive features and an article made through the control server on three one-page
// spreads: the exported PDF, read back by qpdf, holds the link, the outline entry, the check box
// and the second page's transition; nine undos give back the new document.
TEST_F(Headless, InteractiveFeaturesExportAndUndo) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto bytes = [&] { return timeless(app.command("file.serialize")["base64"].get<std::string>()); };
    app.command("file.new", {{"pages", 3}, {"facingPages", false}});
    const auto fresh = bytes();
    std::uint64_t frames[3] = {};
    for (std::uint64_t i = 0; i < 3; ++i) {
        const Value made = app.command("frame.create", {{"spread", i}, {"rect", {72, 72, 288, 216}}});
        ASSERT_TRUE(made["id"].is_number_unsigned()) << made.dump();
        frames[i] = made["id"];
    }
    const struct {
        const char* id;
        Value params;
        Value answer;  // null: not compared
    } steps[] = {
        {"hyperlink.create", {{"url", "https://example.org/course"}, {"ids", {frames[0]}}}, nullptr},
        {"bookmark.add", {{"page", 2}}, {{"index", 0}}},
        {"button.set", {{"ids", {frames[1]}}, {"action", "page"}, {"page", 2}}, {{"buttons", 1}}},
        {"form.set", {{"ids", {frames[2]}}, {"kind", "checkBox"}}, {{"fields", 1}}},
        {"page.transition", {{"spread", 1}, {"kind", "wipe"}}, {{"spreads", 1}}},
        {"article.new", Value::object(), {{"name", "Article 1"}}},
    };
    for (const auto& step : steps) {
        const Value got = app.command(step.id, step.params);
        if (!step.answer.is_null()) {
            EXPECT_EQ(got, step.answer) << step.id;
        }
    }
    EXPECT_EQ(app.command("hyperlink.list")[0]["dest"], (Value{{"kind", "url"}, {"value", "https://example.org/course"}}));
    EXPECT_EQ(app.command("form.list")[0]["name"], "Check Box 1");

    const fs::path pdf = home_ / "interactive.pdf";
    app.command("file.exportPdf", {{"path", pdf.string()}});
    const auto [text, ok] = run_tool("qpdf --json '" + pdf.string() + "'");
    ASSERT_TRUE(ok) << text;
    const Value j = Value::parse(text);
    ASSERT_EQ(j["pages"].size(), 3u);
    ASSERT_EQ(j["outlines"].size(), 1u) << j["outlines"].dump();
    EXPECT_EQ(j["outlines"][0]["title"], "Bookmark 1");
    EXPECT_EQ(j["outlines"][0]["destpageposfrom1"], 2);
    bool check_box = false;
    for (const Value& f : j["acroform"]["fields"])
        check_box = check_box || (f["fieldtype"] == "/Btn" && f["ischeckbox"] == true && f["pageposfrom1"] == 3);
    EXPECT_TRUE(check_box) << j["acroform"].dump();
    const Value& objects = j["qpdf"][1];
    // An object by its reference ("3 0 R"); a direct object as it is.
    const auto object = [&](const Value& ref) {
        return ref.is_string() ? objects.value("obj:" + ref.get<std::string>(), Value())["value"] : ref;
    };
    const Value second = object(j["pages"][1]["object"]);
    EXPECT_EQ(second["/Trans"]["/S"], "/Wipe") << second.dump();
    EXPECT_FALSE(object(j["pages"][0]["object"]).contains("/Trans"));
    Value annots = object(j["pages"][0]["object"]).value("/Annots", Value::array());
    if (annots.is_string()) annots = object(annots);
    bool link = false;
    for (const Value& annot : annots) link = link || object(annot).value("/Subtype", Value()) == "/Link";
    EXPECT_TRUE(link);

    for (int i = 0; i < 9; ++i) app.command("edit.undo");
    EXPECT_EQ(bytes(), fresh);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// A template with a name placeholder, a QR-code frame and a hyperlink on that frame, filled from
// a CSV file of three records: the preview shows one record and goes away, the merge makes a
// three-page document whose PDF holds the names in order, each page's code and one link a page.
TEST_F(Headless, DataMergeToPdf) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const fs::path csv = home_ / "people.csv";
    // Cy's name runs past its frame.
    std::string cy_name = "Cy";
    for (int i = 0; i < 16; ++i) cy_name += " Cyrille-Alexandre";
    std::ofstream(csv) << "name,#code,url\nAnn,CODE-ANN,https://a.example/\nBo,CODE-BO,https://b.example/\n"
                       << cy_name << ",CODE-CY,https://c.example/\n";
    const fs::path pdf = home_ / "merged.pdf";
    std::uint64_t story = 0, frame = 0;
    const struct {
        const char* id;
        std::function<Value()> params;
        std::function<void(const Value&)> check;
    } steps[] = {
        {"file.new", [] { return Value{{"width", 300}, {"height", 300}, {"pages", 1}, {"facingPages", false}}; },
         [](const Value&) {}},
        {"data.source.select", [&] { return Value{{"path", csv.string()}}; },
         [](const Value& r) { EXPECT_EQ(r["records"], 3) << r.dump(); }},
        {"frame.create",
         [] { return Value{{"rect", {20, 20, 280, 60}}, {"content", "text"}, {"text", "Name: "}, {"caret", false}}; },
         [&](const Value& r) { story = r["story"]; }},
        {"data.placeholder.add", [&] { return Value{{"field", "name"}, {"story", story}, {"at", 6}}; },
         [](const Value& r) { EXPECT_TRUE(r["id"].is_number_unsigned()) << r.dump(); }},
        {"frame.create", [] { return Value{{"rect", {60, 90, 240, 270}}, {"content", "unassigned"}}; },
         [&](const Value& r) { frame = r["id"]; }},
        {"data.placeholder.add", [&] { return Value{{"field", "code"}, {"item", frame}}; }, [](const Value&) {}},
        {"data.placeholder.add", [&] { return Value{{"field", "url"}, {"item", frame}, {"role", "hyperlink"}}; },
         [](const Value&) {}},
        {"data.preview", [] { return Value{{"record", 2}}; },
         [&](const Value& r) {
             EXPECT_EQ(r, (Value{{"record", 2}}));
             const Value doc = app.call("document.inspect")["result"];
             bool shown = false;
             for (const Value& s : doc["stories"]) shown |= s["preview"] == "Name: Bo";
             EXPECT_TRUE(shown) << doc["stories"].dump();
         }},
        {"data.preview.stop", [] { return Value::object(); },
         [&](const Value&) {
             const Value doc = app.call("document.inspect")["result"];
             bool unfilled = false;
             for (const Value& s : doc["stories"]) unfilled |= s["preview"] == "Name: <<name>>";
             EXPECT_TRUE(unfilled) << doc["stories"].dump();
         }},
        {"data.merge", [] { return Value::object(); },
         [](const Value& r) {
             EXPECT_EQ(r, (Value{{"missingImages", Value::array()},
                                 {"oversetStories", 1},
                                 {"pages", 3},
                                 {"records", 3},
                                 {"warningReasons",
                                  {{{"args", {"3", "name"}}, {"key", "Record {}, field {}: the text oversets its frame."}}}},
                                 {"warnings", {"Record 3, field name: the text oversets its frame."}}}));
         }},
        // The merged document's PDF names the same record and field, with its page.
        {"file.exportPdf", [&] { return Value{{"path", pdf.string()}}; },
         [](const Value& r) {
             EXPECT_EQ(r["pages"], 3) << r.dump();
             EXPECT_EQ(r["preflightErrors"], 1) << r.dump();
             EXPECT_EQ(r["warnings"], Value::array({"Record 3, field name: the text oversets its frame (page 3)."}))
                 << r.dump();
         }},
    };
    for (const auto& step : steps) step.check(app.command(step.id, step.params()));

    const std::string words = normalised(run_tool("pdftotext '" + pdf.string() + "' -").first);
    const auto ann = words.find("Name: Ann"), bo = words.find("Name: Bo"), cy = words.find("Name: Cy");
    EXPECT_TRUE(ann != std::string::npos && bo != std::string::npos && cy != std::string::npos) << words;
    EXPECT_LT(ann, bo);
    EXPECT_LT(bo, cy);
    const char* const codes[] = {"CODE-ANN\n", "CODE-BO\n", "CODE-CY\n"};
    for (int k = 1; k <= 3; ++k) {
        const fs::path page = home_ / fmt::format("merged-{}", k);
        ASSERT_TRUE(run_tool(fmt::format("pdftoppm -r 200 -png -singlefile -f {0} -l {0} '{1}' '{2}'", k, pdf.string(),
                                         page.string()))
                        .second);
        EXPECT_EQ(run_tool("zbarimg --raw -q '" + page.string() + ".png'").first, codes[k - 1]) << k;
    }

    // One URI link a page, each to its record's address.
    const Value qpdf = Value::parse(run_tool("qpdf --json '" + pdf.string() + "'").first);
    const Value& objects = qpdf["qpdf"][1];
    const auto object = [&](const Value& ref) -> Value {
        if (ref.is_string() && objects.contains("obj:" + ref.get<std::string>()))
            return objects["obj:" + ref.get<std::string>()]["value"];
        return ref;
    };
    const char* const urls[] = {"u:https://a.example/", "u:https://b.example/", "u:https://c.example/"};
    ASSERT_EQ(qpdf["pages"].size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        std::vector<std::string> uris;
        const Value page = object(qpdf["pages"][k].value("object", Value()));
        const Value annots = page.is_object() && page.contains("/Annots") ? object(page["/Annots"]) : Value::array();
        for (const Value& ref : annots) {
            const Value annot = object(ref);
            if (annot.value("/Subtype", "") != "/Link" || !annot.contains("/A")) continue;
            const Value action = object(annot["/A"]);
            if (action.contains("/URI")) uris.push_back(object(action["/URI"]).get<std::string>());
        }
        EXPECT_EQ(uris, std::vector<std::string>{urls[k]}) << k;
    }
}

// The command line as a person types it: "--help" prints the usage on stdout and ends with 0;
// an unknown option is refused in one line on stderr with the status 2 (never opened as a
// document named "--bogus"); after "--" a document whose name begins with "-" opens.
TEST_F(Headless, CommandLineOptions) {
    const fs::path out = home_ / "out.txt", err = home_ / "err.txt";
    const auto status_of = [&](const std::string& option) {
        const std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$1\" > \"$2\"", QUENDREL_PATH, option,
                                               out.string()};
        const pid_t pid = quendrel_test::spawn(argv, {"HOME=" + home_.string(), "PATH=/usr/bin:/bin"}, err.string());
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(status_of("--help"), 0);
    EXPECT_TRUE(slurp(out).starts_with("Usage: quendrel [OPTION]... [--] [DOCUMENT]...\n")) << slurp(out);
    EXPECT_NE(slurp(out).find("--control PORT"), std::string::npos);
    EXPECT_EQ(status_of("--bogus"), 2);
    EXPECT_EQ(slurp(out), "");
    EXPECT_EQ(slurp(err), "quendrel: unknown option \"--bogus\" (quendrel --help lists the options)\n");

    {
        Program maker(home_);
        ASSERT_TRUE(maker.start());
        maker.command("file.new");
        ASSERT_EQ(maker.call("app.save", {{"path", (home_ / "-name.qdrl").string()}})["ok"], true);
        EXPECT_EQ(maker.call("app.quit")["ok"], true);
        EXPECT_EQ(maker.wait(), 0);
    }
    // Started in the home folder, so that the name is the relative "-name.qdrl".
    const fs::path was = fs::current_path();
    fs::current_path(home_);
    Program app(home_, {}, {"--", "-name.qdrl"});
    const bool started = app.start();
    fs::current_path(was);
    ASSERT_TRUE(started);
    Value documents;
    eventually([&] { return (documents = app.call("ui.inspect")["result"]["documents"]).size() == 1; });
    EXPECT_EQ(documents, (Value::array({{{"dirty", false}, {"title", "-name.qdrl"}}}))) << documents.dump();
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

}  // namespace

// The New Document dialog through the control server: opened, a field set and confirmed by
// method; then the same by clicks on its widgets and Enter; and confirming with none open.
TEST_F(Headless, NewDocumentDialogByMethodsAndClicks) {
    Program app(home_, {"BRIVANE_UI_TEST=1"});
    ASSERT_TRUE(app.start());
    constexpr double MM = 72.0 / 25.4;
    const auto ok = [&](const std::string& method, Value params = Value::object()) { return app.ok(method, params); };
    const auto page_width = [&] {
        const Value page = ok("document.inspect")["spreads"][0]["pages"][0];
        return page["bounds"][2].get<double>() - page["bounds"][0].get<double>();
    };
    // A widget of the last frame by its key, once it has been drawn in the same place by two frames
    // in a row (null after the test's patience): the dialog's first frame sizes it before it is
    // centred, so a click at its first place would miss it. Of several, the last drawn: the dialog
    // lies above the panels, whose fields may share its keys.
    const auto widget = [&](const std::string& key) {
        const auto look = [&] {
            Value found;
            const Value reply = app.call("test.widgets");
            for (const Value& w : reply["result"])
                if (w["key"] == key) found = w;
            return found;
        };
        Value found;
        const bool still = quendrel_test::steady(
            found, look, [](const Value& seen, const Value& now) { return now.is_object() && now == seen; },
            std::chrono::milliseconds(10));
        return still ? found : Value();
    };
    const auto click = [&](const Value& w) {
        ok("ui.click", {{"x", w["rect"][0].get<double>() + w["rect"][2].get<double>() / 2},
                        {"y", w["rect"][1].get<double>() + w["rect"][3].get<double>() / 2}});
    };
    // The snapshot once the queued input has reached a frame (its last after the test's patience).
    const auto settled = [&] {
        Value ui;
        eventually([&] {
            ui = app.call("ui.inspect")["result"];
            return ui["pendingInput"] == 0 && ui["dialog"].is_null();
        }, std::chrono::milliseconds(10));
        return ui;
    };

    const Value none = app.call("ui.dialog.confirm");
    EXPECT_EQ(none["ok"], false);
    EXPECT_EQ(none["error"], "no dialog open");
    const Value opened = ok("ui.dialog.open", {{"id", "newDocument"}});
    EXPECT_EQ(opened["fields"]["width"], "210 mm");
    EXPECT_EQ(ok("ui.dialog.set", {{"field", "width"}, {"value", "148mm"}})["fields"]["width"], "148mm");
    ok("ui.dialog.confirm");
    EXPECT_EQ(ok("ui.inspect")["dialog"], nullptr);
    EXPECT_NEAR(page_width(), 148 * MM, 1e-6);

    // A bare number is read in the millimetres the field shows; a JSON number stays points.
    ok("ui.dialog.open", {{"id", "newDocument"}});
    ok("ui.dialog.set", {{"field", "marginTop"}, {"value", "20"}});
    ok("ui.dialog.set", {{"field", "marginBottom"}, {"value", 30}});
    ok("ui.dialog.confirm");
    const Value margins = ok("document.inspect")["spreads"][0]["pages"][0]["margins"];
    EXPECT_NEAR(margins["top"].get<double>(), 20 * MM, 1e-6) << margins.dump();
    EXPECT_NEAR(margins["bottom"].get<double>(), 30, 1e-6) << margins.dump();

    ok("ui.dialog.open", {{"id", "newDocument"}});
    const Value field = widget("width");
    ASSERT_TRUE(field.is_object());
    EXPECT_EQ(field["text"], "210 mm");
    click(field);
    ok("ui.key", {{"key", "A"}, {"ctrl", true}});
    ok("ui.text", {{"text", "105 mm"}});
    ok("ui.key", {{"key", "Enter"}});
    const Value after = settled();
    EXPECT_EQ(after["dialog"], nullptr) << after.dump();
    EXPECT_EQ(after["documents"].size(), 3u) << after.dump();
    EXPECT_NEAR(page_width(), 105 * MM, 1e-6);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// A New Document OK that is refused keeps the dialog with every entry, names the field in its
// unit and makes nothing: a width past the largest page, 0, -0 and an empty width.
TEST_F(Headless, NewDocumentRefusalKeepsTheDialog) {
    Program app(home_, {"BRIVANE_UI_TEST=1"});
    ASSERT_TRUE(app.start());
    ASSERT_EQ(app.run("app.language", {{"lang", ""}})["ok"], true);
    const auto ok = [&](const std::string& method, Value params = Value::object()) { return app.ok(method, params); };
    const struct {
        const char* width;
        const char* status;
    } cases[] = {
        {"6000 mm", "Width: \u201c6000 mm\u201d is too large: at most 5486.4 mm"},
        {"0", "Width: \u201c0\u201d is too small: at least 0.353 mm"},
        {"-0", "Width: \u201c-0\u201d is too small: at least 0.353 mm"},
        {"", "Width: a value is needed"},
    };
    const std::size_t documents = ok("ui.inspect")["documents"].size();
    for (const auto& c : cases) {
        ok("ui.dialog.open", {{"id", "newDocument"}});
        ok("ui.dialog.set", {{"field", "marginTop"}, {"value", "22 mm"}});
        const Value typed = ok("ui.dialog.set", {{"field", "width"}, {"value", c.width}})["fields"];
        // Drawn once, so that the fields hold their rules as a person meets them.
        eventually([&] { return app.call("test.widgets")["result"].size() > 0; });
        const Value refused = app.call("ui.dialog.confirm");
        EXPECT_EQ(refused["ok"], false) << c.width;
        const Value ui = ok("ui.inspect");
        EXPECT_EQ(ui["status"], c.status) << c.width;
        ASSERT_TRUE(ui["dialog"].is_object()) << c.width;
        Value kept = ui["dialog"]["fields"];
        kept.erase("status");
        EXPECT_EQ(kept, typed) << c.width;
        EXPECT_EQ(ui["documents"].size(), documents) << c.width;
        ok("ui.dialog.cancel");
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// A range typed into Export PDF's Pages field chooses the range, so that what is exported is
// what was typed: "ii-iii, 5" in a document numbered i, ii, iii, 4, 5, 6 writes three pages.
TEST_F(Headless, ARangeTypedInExportPdfIsWhatIsExported) {
    Program app(home_, {"BRIVANE_UI_TEST=1"});
    ASSERT_TRUE(app.start());
    const auto ok = [&](const std::string& method, Value params = Value::object()) { return app.ok(method, params); };
    ASSERT_EQ(app.run("file.new", {{"pages", 6}})["ok"], true);
    app.command("layout.section", {{"page", 1}, {"style", "lowerRoman"}, {"startNumber", 1}});
    app.command("layout.section", {{"page", 4}, {"startNumber", 4}});
    const fs::path pdf = home_ / "range.pdf";
    ASSERT_EQ(app.call("test.pick", {{"path", pdf.string()}})["ok"], true);
    ok("ui.menu.invoke", {{"command", "app.exportPdf"}});
    ASSERT_TRUE(eventually([&] { return ok("ui.inspect")["dialog"]["id"] == "exportPdf"; }));
    EXPECT_EQ(ok("ui.inspect")["dialog"]["fields"]["range"], "all");
    // The dialog's field, drawn last: a panel below may have a field of the same key.
    const auto look = [&] {
        Value found;
        const Value widgets = app.call("test.widgets")["result"];
        for (const Value& w : widgets)
            if (w["key"] == "pages") found = w;
        return found;
    };
    Value field;
    ASSERT_TRUE(quendrel_test::steady(
        field, look,
        [](const Value& seen, const Value& now) { return now.is_object() && now == seen; },
        std::chrono::milliseconds(10)));
    ok("ui.click", {{"x", field["rect"][0].get<double>() + field["rect"][2].get<double>() / 2},
                    {"y", field["rect"][1].get<double>() + field["rect"][3].get<double>() / 2}});
    ok("ui.key", {{"key", "A"}, {"ctrl", true}});
    ok("ui.text", {{"text", "ii-iii, 5"}});
    ASSERT_TRUE(eventually([&] { return ok("ui.inspect")["dialog"]["fields"]["pages"] == "ii-iii, 5"; }))
        << ok("ui.inspect")["dialog"].dump();
    EXPECT_EQ(ok("ui.inspect")["dialog"]["fields"]["range"], "range");
    ok("ui.dialog.confirm");
    ASSERT_TRUE(eventually([&] { return fs::exists(pdf) && fs::file_size(pdf) > 0; })) << ok("ui.inspect").dump();
    const auto [pages, counted] = run_tool("qpdf --show-npages '" + pdf.string() + "'");
    ASSERT_TRUE(counted);
    EXPECT_EQ(pages, "3\n");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// The drawing tools through synthetic pointer input: a rectangle frame drag, three pen clicks
// and a pencil zigzag each end as new items with one undo step.
TEST_F(Headless, DrawingToolsThroughPointerEvents) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto pointer = [&](Value events) {
        const Value reply = app.call("ui.pointer", {{"events", std::move(events)}, {"mods", Value::object()}});
        EXPECT_EQ(reply["ok"], true) << reply.dump();
    };
    const auto event = [](const char* kind, double x, double y) { return Value{{"kind", kind}, {"x", x}, {"y", y}}; };
    const auto tool = [&](const char* id) { ASSERT_EQ(app.call("ui.tool.select", {{"tool", id}})["ok"], true) << id; };
    const auto items = [&] {
        const auto bytes =
            brivane::format::base64_decode(app.command("file.serialize", Value::object())["base64"].get<std::string>());
        auto opened = brivane::format::from_bytes(bytes);
        EXPECT_TRUE(opened) << opened.error().message();
        return opened ? opened->document.spreads[0]->items : std::vector<brivane::doc::Shared<brivane::doc::Item>>{};
    };

    // One 612-point page: canvas x = spread x − 306.
    app.command("file.new", {{"width", 612}, {"height", 792}, {"pages", 1}, {"facingPages", false}});
    // The baseline grid (every 12 points from 36) would catch the press at 100.
    app.command("document.preferences", {{"baselineGrid", {{"start", 0}, {"increment", 1000}}}});
    tool("rectangleFrame");
    pointer(Value::array({event("down", -206, 100), event("drag", -180, 120), event("drag", -140, 160),
                          event("drag", -106, 180), event("up", -106, 180)}));
    const Value doc = app.command("document.inspect");
    ASSERT_EQ(doc["spreads"][0]["items"].size(), 1u) << doc.dump();
    EXPECT_EQ(doc["spreads"][0]["items"][0]["bounds"], Value::array({100.0, 100.0, 200.0, 180.0}));
    EXPECT_EQ(app.command("document.history")["undo"].back(), "Create Rectangle Frame");

    tool("pen");
    for (const auto& [x, y] : {std::pair{-56.0, 300.0}, {44.0, 300.0}, {44.0, 420.0}})
        pointer(Value::array({event("down", x, y), event("up", x, y)}));
    auto drawn = items();
    ASSERT_EQ(drawn.size(), 2u);
    ASSERT_EQ(drawn[1]->path.subpaths.size(), 1u);
    EXPECT_EQ(drawn[1]->path.subpaths[0].anchors.size(), 3u);
    EXPECT_FALSE(drawn[1]->path.subpaths[0].closed);

    tool("pencil");
    const std::size_t undo_before = app.command("document.history")["undo"].size();
    Value zigzag = Value::array({event("down", -200, 500)});
    for (int i = 1; i < 39; ++i) zigzag.push_back(event("drag", -200 + 8 * i, i % 2 ? 540 : 500));
    zigzag.push_back(event("up", -200 + 8 * 39, 540));
    pointer(std::move(zigzag));
    EXPECT_EQ(app.command("document.history")["undo"].size(), undo_before + 1);
    drawn = items();
    ASSERT_EQ(drawn.size(), 3u);
    ASSERT_EQ(drawn[2]->path.subpaths.size(), 1u);
    EXPECT_GE(drawn[2]->path.subpaths[0].anchors.size(), 2u);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// The interface's own actions through the control channel's "command": each changes the
// interface state, the view or a file the way the action says; an id that is not one of
// them reaches the engine.
TEST_F(Headless, InterfaceActions) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto ui = [&] { return app.call("ui.inspect")["result"]; };
    ASSERT_EQ(app.run("file.new", {{"pages", 2}})["ok"], true);

    const Value before = ui();
    const bool rulers = before["ui"]["rulers"];
    struct Case {
        const char* id;
        Value params;
        Value result;
        const char* key;  // the interface state key it changes
        Value value;
    };
    const Case cases[] = {
        {"view.rulers", Value::object(), !rulers, "rulers", !rulers},
        {"window.brightness", {{"brightness", "light"}}, nullptr, "brightness", "Light"},
        {"app.language", {{"lang", "fr"}}, "fr", "language", "fr"},
        {"view.screenMode", {{"mode", "bleed"}}, nullptr, "screenMode", "bleed"},
        {"window.uiScale", {{"scale", 1.5}}, {{"scale", 1.5}}, "uiScale", 1.5},
        {"window.workspace", {{"name", "Typography"}}, nullptr, "openPanel", "paragraphStyles"},
        {"help.website", Value::object(), {{"url", "https://sarvelon.org"}}, "pendingUrls", Value::array()},
    };
    for (const Case& c : cases) {
        const Value reply = app.run(c.id, c.params);
        EXPECT_EQ(reply["ok"], true) << c.id << " " << reply.dump();
        EXPECT_EQ(reply["result"], c.result) << c.id;
        // Queued web links leave with the next frame.
        if (std::string_view(c.key) != "pendingUrls") {
            EXPECT_EQ(ui()["ui"][c.key], c.value) << c.id;
        }
    }
    const double zoom = ui()["view"]["zoom"];
    ASSERT_EQ(app.run("view.zoom", {{"zoom", 2}})["ok"], true);
    EXPECT_EQ(ui()["view"]["zoom"], 2.0);
    EXPECT_NE(zoom, 2.0);

    const fs::path pdf = home_ / "actions.pdf";
    const Value exported = app.run("app.exportPdf", {{"path", pdf.string()}});
    ASSERT_EQ(exported["ok"], true) << exported.dump();
    EXPECT_EQ(exported["result"]["bytes"], fs::file_size(pdf));
    EXPECT_EQ(exported["result"]["pages"], 2);
    EXPECT_TRUE(run_tool("qpdf --check '" + pdf.string() + "'").second);

    const fs::path png = home_ / "actions.png";
    const Value image = app.run("app.exportPng", {{"path", png.string()}, {"page", 1}, {"scale", 0.5}});
    ASSERT_EQ(image["ok"], true) << image.dump();
    EXPECT_EQ(slurp(png).substr(1, 3), "PNG");
    // It says its resolution: half of 72 pixels an inch, so other programs place it at its size.
    const std::string written = slurp(png);
    const auto said = brivane::images::stored_resolution(
        {reinterpret_cast<const std::uint8_t*>(written.data()), written.size()});
    ASSERT_TRUE(said);
    EXPECT_NEAR(said->x, 36.0, 0.01);

    EXPECT_EQ(app.run("app.language", {{"lang", "en"}})["error"], "unknown language `en`");
    EXPECT_EQ(app.run("app.nothing", Value::object())["error"], "unknown command `app.nothing`");
    // The command list ends with the interface's own rows.
    const Value commands = app.call("engine.commands")["result"];
    ASSERT_GT(commands.size(), 118u);
    EXPECT_EQ(commands[commands.size() - 118]["id"], "app.newDocumentDialog");
    EXPECT_EQ(commands.back()["ui"], true);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// Three images imported one per page with their illustrated table, the table's captions exported
// and replaced as reference lines, printed after their page numbers, and undone in one step.
TEST_F(Headless, ImportImagesWithTableAndReferences) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    std::vector<std::string> paths;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        const std::vector<std::uint8_t> rgba(std::size_t{300} * 200 * 4, 90);
        const auto png = brivane::images::encode_png(rgba, 300, 200);
        ASSERT_TRUE(png);
        const fs::path p = home_ / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        paths.push_back(p.string());
    }
    const fs::path pdf = home_ / "images.pdf";
    const std::string old_text = "1 · a.png\n2 · b.png\n3 · c.png\n";
    const std::string new_text = "1 · Harbour at dawn\n2 · Bridge in fog\n3 · Market square\n";
    struct Step {
        const char* id;
        Value params;
        Value expected;  // null: only checked for success
    };
    const Step steps[] = {
        {"quendrel.newFromTemplate", {{"template", "vierge"}, {"lang", ""}}, {{"index", 0}}},
        {"quendrel.importImages",
         {{"paths", paths}, {"titles", true}, {"imageToc", true}},
         {{"first", 0}, {"imageTocEntries", 3}, {"imageTocPages", 1}, {"lowResolution", 3}, {"pages", 3}}},
        {"quendrel.imageReferences", Value::object(), {{"entries", 3}, {"table", "Page\tFichier\tLégende\n1\ta.png\ta.png\n2\tb.png\tb.png\n3\tc.png\tc.png\n"}, {"text", old_text}}},
        {"quendrel.updateImageReferences", {{"text", new_text}}, {{"entries", 3}}},
        {"file.exportPdf", {{"path", pdf.string()}}, nullptr},
        {"edit.undo", Value::object(), nullptr},
        {"quendrel.imageReferences", Value::object(), nullptr},
    };
    Value last;
    for (const Step& step : steps) {
        const Value reply = app.call("command", {{"command", step.id}, {"params", step.params}});
        ASSERT_EQ(reply["ok"], true) << step.id << " " << reply.dump();
        if (!step.expected.is_null()) {
            EXPECT_EQ(reply["result"], step.expected) << step.id;
        }
        last = reply["result"];
    }
    EXPECT_EQ(last["text"], old_text);  // the undo brought the old captions back
    EXPECT_EQ(app.call("document.inspect")["result"]["pageCount"], 4);
    const std::string words = normalised(run_tool("pdftotext '" + pdf.string() + "' -").first);
    std::size_t at = 0;
    for (const char* caption : {"1 · Harbour at dawn", "2 · Bridge in fog", "3 · Market square"}) {
        const std::size_t found = words.find(caption, at);
        EXPECT_NE(found, std::string::npos) << caption << " in " << words;
        if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// The object library and the conveyor through the control server: a frame saved to a library
// file, placed back from the reopened file, then collected and placed with the canvas tools.
TEST_F(Headless, ObjectLibraryAndConveyorTools) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto click = [&](double x, double y) {
        const Value reply = app.call(
            "ui.pointer", {{"events", Value::array({Value{{"kind", "down"}, {"x", x}, {"y", y}}, Value{{"kind", "up"}, {"x", x}, {"y", y}}})},
                           {"mods", Value::object()}});
        EXPECT_EQ(reply["ok"], true) << reply.dump();
    };
    const std::string file = (home_ / "Library.bvlib").string();

    // One 612-point page: canvas x = spread x − 306.
    app.command("file.new", {{"width", 612}, {"height", 792}, {"pages", 1}, {"facingPages", false}});
    EXPECT_EQ(app.command("library.new", {{"path", file}}), Value());
    const std::uint64_t frame = app.command("frame.create", {{"rect", {100, 100, 200, 150}}, {"content", "unassigned"}})["id"];
    app.command("selection.set", {{"ids", {frame}}});
    EXPECT_EQ(app.command("library.add", {{"description", "d"}}), (Value{{"index", 0}}));
    EXPECT_EQ(app.command("library.open", {{"path", file}}), (Value{{"items", 1}}));
    EXPECT_EQ(app.command("library.list"), (Value{{{"description", "d"}, {"index", 0}, {"name", "rectangle"}}}));
    const Value placed = app.command("library.place", {{"index", 0}, {"x", 300}, {"y", 300}});
    ASSERT_EQ(placed["ids"].size(), 1u);
    EXPECT_EQ(app.command("document.history")["undo"].back(), "Place Item");

    ASSERT_EQ(app.call("ui.tool.select", {{"tool", "contentCollector"}})["ok"], true);
    click(150 - 306, 125);
    EXPECT_EQ(app.command("conveyor.list"), Value::array({"rectangle"}));
    ASSERT_EQ(app.call("ui.tool.select", {{"tool", "contentPlacer"}})["ok"], true);
    click(400 - 306, 500);
    EXPECT_EQ(app.command("conveyor.list"), Value::array());
    EXPECT_EQ(app.command("document.history")["undo"].back(), "Place");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// A selected frame shows its eight handles on screen: the program with its window on the X
// display the run gives (xvfb-run), or on an Xvfb of its own, drawing with software OpenGL.
TEST_F(Headless, SelectedFrameShowsItsHandles) {
    std::string display;
    std::vector<std::string> env = {"LIBGL_ALWAYS_SOFTWARE=1", "BRIVANE_SYNC_RENDER="};
    pid_t xvfb = -1;
    if (const char* d = std::getenv("DISPLAY"); d && *d) {
        display = d;
        if (const char* a = std::getenv("XAUTHORITY")) env.push_back(std::string("XAUTHORITY=") + a);
    } else {
        std::tie(xvfb, display) = quendrel_test::start_xvfb(home_ / "xvfb.txt");
        ASSERT_GT(xvfb, 0) << "Xvfb is missing: scripts/install-deps installs it (package xvfb)";
        ASSERT_FALSE(display.empty()) << "Xvfb did not start: " << slurp(home_ / "xvfb.txt");
    }
    struct Stop {
        pid_t pid;
        ~Stop() {
            if (pid > 0) ::kill(pid, SIGTERM), ::waitpid(pid, nullptr, 0);
        }
    } stop{xvfb};
    env.push_back("DISPLAY=" + display);
    quendrel_test::Program app(home_, env);
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    app.command("file.new");
    const std::uint64_t id = app.command("frame.create", {{"rect", {100, 100, 400, 300}}, {"content", "unassigned"}})["id"];
    app.command("object.fill", {{"ids", {id}}, {"swatch", "C=100 M=0 Y=0 K=0"}});
    const Value ui = quendrel_test::whole_point_view(app);
    const double ox = ui["view"]["origin"]["x"], oy = ui["view"]["origin"]["y"];
    ASSERT_EQ(ox, std::round(ox)) << ui.dump();
    const auto bytes = brivane::format::base64_decode(app.command("file.serialize")["base64"].get<std::string>());
    const auto opened = brivane::format::from_bytes(bytes);
    ASSERT_TRUE(opened);
    const auto layer = opened->document.layers.front().color;
    const auto shot = [&](const char* name) {
        const fs::path path = home_ / name;
        EXPECT_EQ(app.call("ui.screenshot", {{"path", path.string()}})["ok"], true) << slurp(app.stderr_path());
        const std::string png = slurp(path);
        auto image = brivane::images::decode_rgba(std::vector<std::uint8_t>(png.begin(), png.end()));
        EXPECT_TRUE(image);
        return image;
    };
    app.command("edit.deselectAll");  // a new frame comes selected
    const auto before = shot("before.png");
    app.command("selection.set", {{"ids", {id}}});
    const auto after = shot("after.png");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    ASSERT_TRUE(before && after);
    // The frame's corners on screen: the page's top-left is the canvas point (0, 0).
    const double x0 = ui["canvasRect"][0].get<double>() + 100 - ox, y0 = ui["canvasRect"][1].get<double>() + 100 - oy;
    const double x1 = x0 + 300, y1 = y0 + 200, mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    using Px = std::array<int, 3>;
    const auto at = [](const auto& image, double x, double y) {
        const auto* p = &image->pixels[(std::size_t(std::floor(y)) * image->width + std::size_t(std::floor(x))) * 4];
        return Px{p[0], p[1], p[2]};
    };
    const Px white{255, 255, 255};
    // Flat cyan inside the frame, away from the cross of an empty frame's edges.
    const Px fill = at(before, x0 + 60, y0 + 150);
    ASSERT_NE(fill, white);
    EXPECT_EQ(at(after, x0 + 60, y0 + 150), fill);
    const std::array<std::array<double, 2>, 8> handles = {
        {{x0, y0}, {mx, y0}, {x1, y0}, {x1, my}, {x1, y1}, {mx, y1}, {x0, y1}, {x0, my}}};
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const auto [hx, hy] = handles[i];
        // Each handle's inside is white, over the fill and the page alike (its outline, one pixel
        // inside its edge, blends a pixel further in).
        for (const double dx : {-0.5, 0.0, 0.5})
            for (const double dy : {-0.5, 0.0, 0.5}) EXPECT_EQ(at(after, hx + dx, hy + dy), white) << "handle " << i;
        // Just inside the frame, beyond the handle, the fill shows as it did.
        const double sx = hx < mx ? 1 : hx > mx ? -1 : 0, sy = hy < my ? 1 : hy > my ? -1 : 0;
        const double ix = sx == 0 ? hx + 20 : hx + (sy == 0 ? 6 : 4) * sx;
        const double iy = sy == 0 ? hy + 20 : hy + (sx == 0 ? 6 : 12) * sy;
        EXPECT_EQ(at(after, ix, iy), fill) << "handle " << i;
    }
    // The handle over the fill was not there before.
    EXPECT_EQ(at(before, mx + 1, y0 + 3), fill);
    // The centre mark in the layer's colour.
    EXPECT_EQ(at(after, mx, my), (Px{layer.r, layer.g, layer.b}));
}

TEST_F(Headless, PrintWorkflowBleedTemplateAndFolded) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto named = [&](std::string_view name) {
        std::size_t n = 0;
        const Value doc = app.call("document.inspect");
        for (const Value& spread : doc["result"]["spreads"])
            for (const Value& item : spread["items"]) n += item["name"] == name;
        return n;
    };
    constexpr double MM = 72.0 / 25.4;
    // The printer's template: 154 × 216 mm with its trim 3 mm inside, boxes rebuilt by qpdf.
    const fs::path raw = home_ / "printer.raw", printer = home_ / "printer.pdf";
    std::ofstream(raw) << "%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
                       << "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n"
                       << fmt::format("3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 {:.4f} {:.4f}]/TrimBox[{:.4f} "
                                      "{:.4f} {:.4f} {:.4f}]>> endobj\n",
                                      154 * MM, 216 * MM, 3 * MM, 3 * MM, 151 * MM, 213 * MM)
                       << "trailer <</Root 1 0 R>>\n%%EOF\n";
    (void)run_tool(fmt::format("qpdf '{}' '{}'", raw.string(), printer.string()));
    ASSERT_NE(run_tool("pdfinfo -box '" + printer.string() + "'").first.find(fmt::format("TrimBox:{:>17.2f}", 3 * MM)),
              std::string::npos);
    const fs::path pdf = home_ / "bleed.pdf", folded = home_ / "folded.pdf";

    struct Step {
        const char* id;
        Value params;
        std::function<void(const Value&)> check;
    };
    const Step steps[] = {
        {"quendrel.newFromTemplate", {{"template", "livret"}, {"lang", ""}}, [](const Value&) {}},
        {"quendrel.applyBleed",
         {{"background", "richBlack"}},
         [&](const Value& r) {
             EXPECT_EQ(r["bleed"], (Value{3.0, 3.0, 3.0, 3.0}));
             EXPECT_EQ(r["backgrounds"], 16);
             EXPECT_EQ(named("Fond perdu"), 16u);
         }},
        {"file.exportPdf",
         {{"bleed", true}, {"path", pdf.string()}},
         [&](const Value&) {
             const std::string info = run_tool("pdfinfo -box '" + pdf.string() + "'").first;
             EXPECT_NE(info.find(fmt::format("TrimBox:{:>17.2f}{:>9.2f}", 3 * MM, 3 * MM)), std::string::npos) << info;
         }},
        {"quendrel.printerTemplate",
         {{"path", printer.string()}},
         [&](const Value& r) {
             EXPECT_EQ(r["source"], "trimBox");
             EXPECT_EQ(r["bleed"], (Value{3.0, 3.0, 3.0, 3.0}));
             EXPECT_EQ(r["trimWidth"], 148.0);
             const Value undo = app.command("document.history", Value::object())["undo"];
             ASSERT_GE(undo.size(), 2u);
             EXPECT_EQ(undo[undo.size() - 1], "Import a Printer Template");
             EXPECT_EQ(undo[undo.size() - 2], "Apply Bleed to Every Page") << "no resize before it";
             EXPECT_EQ(named("Gabarit imprimeur"), 16u);
         }},
        {"file.exportFolded",
         {{"path", folded.string()}},
         [&](const Value& r) {
             EXPECT_TRUE(run_tool("qpdf --check '" + folded.string() + "'").second);
             const std::string info = run_tool("pdfinfo '" + folded.string() + "'").first;
             std::istringstream lines(info);
             std::string key;
             std::uint64_t pages = 0;
             while (lines >> key)
                 if (key == "Pages:" && (lines >> pages)) break;
             EXPECT_EQ(pages, 2 * r["sheets"].get<std::uint64_t>()) << info;
         }},
        {"quendrel.foldedTest",
         Value::object(),
         [](const Value& r) {
             EXPECT_EQ(r["sheets"], 1);
             EXPECT_TRUE(r["base64"].is_string());
         }},
        {"edit.undo",
         Value::object(),
         [&](const Value&) {
             EXPECT_EQ(named("Gabarit imprimeur"), 0u);
             EXPECT_EQ(named("Fond perdu"), 16u);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.id);
        step.check(app.command(step.id, step.params));
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// The window chrome through the control server: a tool button found in the widget log selects
// its tool; the status bar's "Next Spread" moves the current page; the Swatches icon opens its
// flyout, and `ui.set {"openPanel"}` sets and closes the same.
TEST_F(Headless, ChromeToolsStatusBarAndDock) {
    Program app(home_, {"BRIVANE_UI_TEST=1"});
    ASSERT_TRUE(app.start());
    const auto ok = [&](const std::string& method, Value params = Value::object()) { return app.ok(method, params); };
    // A widget of the last frame by its kind and key, once drawn (null after the test's patience).
    const auto widget = [&](const std::string& kind, const std::string& key) {
        Value found;
        eventually([&] {
            const Value reply = app.call("test.widgets");
            for (const Value& w : reply["result"])
                if (w["kind"] == kind && w["key"] == key) {
                    found = w;
                    return true;
                }
            return false;
        }, std::chrono::milliseconds(10));
        return found;
    };
    const auto click = [&](const Value& w) {
        ok("ui.click", {{"x", w["rect"][0].get<double>() + w["rect"][2].get<double>() / 2},
                        {"y", w["rect"][1].get<double>() + w["rect"][3].get<double>() / 2}});
    };
    // The snapshot once `done` holds for it (its last after the test's patience).
    const auto until = [&](const std::function<bool(const Value&)>& done) {
        Value ui;
        eventually([&] {
            ui = ok("ui.inspect");
            return ui["pendingInput"] == 0 && done(ui);
        }, std::chrono::milliseconds(10));
        return ui;
    };

    ok("command", {{"command", "file.new"}, {"params", {{"pages", 3}, {"facingPages", false}}}});
    const Value type = widget("toolButton", "type");
    ASSERT_TRUE(type.is_object()) << app.call("test.widgets").dump();
    click(type);
    EXPECT_EQ(until([](const Value& ui) { return ui["tool"] == "type"; })["tool"], "type");

    const Value next = widget("iconButton", "Next Spread");
    ASSERT_TRUE(next.is_object());
    EXPECT_EQ(until([](const Value& ui) { return ui["currentPage"] == 0; })["currentPage"], 0);
    click(next);
    EXPECT_EQ(until([](const Value& ui) { return ui["currentPage"] == 1; })["currentPage"], 1);

    const Value swatches = widget("panelIcon", "swatches");
    ASSERT_TRUE(swatches.is_object());
    EXPECT_EQ(swatches["checked"], false);
    click(swatches);
    const auto open_panel = [](const Value& ui) { return ui["ui"]["openPanel"]; };
    EXPECT_EQ(open_panel(until([&](const Value& ui) { return open_panel(ui) == "swatches"; })), "swatches");
    ok("ui.set", {{"openPanel", nullptr}});
    EXPECT_EQ(open_panel(ok("ui.inspect")), nullptr);
    ok("ui.set", {{"openPanel", "swatches"}});
    EXPECT_EQ(open_panel(ok("ui.inspect")), "swatches");
    click(widget("panelIcon", "swatches"));  // the icon of the open flyout closes it
    EXPECT_EQ(open_panel(until([&](const Value& ui) { return open_panel(ui).is_null(); })), nullptr);
    // A panel of the dock's tabs has no flyout: it is shown in its tab. A name of no panel is refused.
    ok("ui.set", {{"openPanel", "pages"}});
    const Value pages = ok("ui.inspect");
    EXPECT_EQ(pages["ui"]["dockTab"], "pages");
    EXPECT_EQ(open_panel(pages), nullptr);
    const Value unknown = app.call("ui.set", {{"openPanel", "nothing"}});
    EXPECT_EQ(unknown["ok"], false);
    EXPECT_EQ(unknown["error"], "no panel named \"nothing\"");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// The story editor through the control server: `app.storyEditor` opens it on a story, whose text
// and paragraph style names show in the window's widgets; text typed into it reaches the story
// through the engine as one undo step; the action again closes it.
TEST_F(Headless, StoryEditorOpenEditAndClose) {
    Program app(home_, {"BRIVANE_UI_TEST=1"});
    ASSERT_TRUE(app.start());
    // The last frame's widgets of a kind once `done` holds for them (their last after the test's
    // patience).
    const auto widgets = [&](const std::string& kind, const std::function<bool(const Value&)>& done) {
        Value found = Value::array();
        eventually([&] {
            found = Value::array();
            if (app.ok("ui.inspect")["pendingInput"] != 0) return false;
            for (const Value& w : app.ok("test.widgets"))
                if (w["kind"] == kind) found.push_back(w);
            return done(found);
        }, std::chrono::milliseconds(10));
        return found;
    };
    const auto texts = [](const Value& found) {
        std::vector<std::string> out;
        for (const Value& w : found) out.push_back(w["text"]);
        return out;
    };

    app.command("file.new");
    app.command("app.language", {{"lang", ""}});
    const Value frame = app.command("frame.create", {{"rect", {36, 36, 360, 300}}, {"content", "text"}});
    ASSERT_TRUE(frame["story"].is_number_unsigned()) << frame.dump();
    const std::uint64_t story = frame["story"];
    app.command("story.setText", {{"story", story}, {"text", "One two\nthree"}});
    app.command("style.paragraph.create", {{"name", "Caption"}});
    app.command("text.select", {{"story", story}, {"anchor", 8}, {"focus", 8}});
    app.command("style.paragraph.apply", {{"name", "Caption"}});

    EXPECT_EQ(app.command("app.storyEditor", {{"story", story}}), nullptr);
    const Value window = widgets("window", [](const Value& f) { return !f.empty(); });
    ASSERT_EQ(window.size(), 1u);
    EXPECT_EQ(window[0]["text"], "Story Editor \u2014 3 words");
    const auto has_text = [](const std::string& text) {
        return [text](const Value& f) { return !f.empty() && f[0]["text"] == text; };
    };
    const Value field = widgets("textEditMultiline", has_text("One two\nthree"));
    ASSERT_EQ(field.size(), 1u) << field.dump();
    EXPECT_EQ(texts(widgets("styleName", [](const Value& f) { return f.size() >= 2; })),
              (std::vector<std::string>{"[Basic Paragraph]", "Caption"}));

    // Typed at the end of the text: one replacement through the engine, one undo step.
    const Value rect = field[0]["rect"];
    app.ok("ui.click", {{"x", rect[0].get<double>() + rect[2].get<double>() / 2},
                    {"y", rect[1].get<double>() + rect[3].get<double>() - 4}});
    app.ok("ui.key", {{"key", "End"}, {"cmd", true}});
    app.ok("ui.text", {{"text", " four"}});
    widgets("textEditMultiline", has_text("One two\nthree four"));
    EXPECT_EQ(app.command("story.get", {{"story", story}})["text"], "One two\nthree four");
    EXPECT_EQ(widgets("window", [](const Value& f) { return !f.empty() && f[0]["text"] != ""; })[0]["text"],
              "Story Editor \u2014 4 words");
    app.command("edit.undo");
    EXPECT_EQ(app.command("story.get", {{"story", story}})["text"], "One two\nthree");
    EXPECT_EQ(widgets("textEditMultiline", has_text("One two\nthree"))[0]["text"], "One two\nthree");

    // The action again closes it.
    EXPECT_EQ(app.command("app.storyEditor", {{"story", story}}), nullptr);
    EXPECT_TRUE(widgets("window", [](const Value& f) { return f.empty(); }).empty());
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// A placed image opened in another application (a script that notes its argument and exits),
// the application remembered for the kind, and the graphic reloaded by itself once the file has
// been rewritten and left alone for a poll.
TEST_F(Headless, EditOriginalReloadsTheRewrittenImage) {
    Program app(home_, {"BRIVANE_UI_TEST=1"});
    ASSERT_TRUE(app.start());
    const auto write_png = [&](const fs::path& path, std::uint32_t width) {
        const std::vector<std::uint8_t> rgba(std::size_t{width} * 10 * 4, 200);
        const auto png = brivane::images::encode_png(rgba, width, 10);
        ASSERT_TRUE(png);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    };
    const fs::path image = home_ / "photo.png";
    write_png(image, 20);
    const fs::path editor = home_ / "editor.sh";
    const fs::path opened = home_ / "opened.txt";
    std::ofstream(editor) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << opened.string() << "'\n";
    fs::permissions(editor, fs::perms::owner_all);
    const auto until = [&](const std::function<bool()>& done) { return eventually(done, std::chrono::milliseconds(10)); };
    const auto link = [&] { return app.command("links.list", Value::object())[0]; };
    const auto status = [&] { return app.call("ui.inspect")["result"]["status"]; };

    app.command("file.new", Value::object());
    const std::uint64_t asset = app.command("file.place", {{"path", image.string()}})["asset"];
    const Value launched = app.command("app.editOriginal", {{"asset", asset}, {"app", editor.string()}});
    EXPECT_EQ(launched,
              (Value{{"app", editor.string()}, {"asset", asset}, {"extracted", false}, {"path", image.string()}}));
    ASSERT_TRUE(until([&] { return slurp(opened) == "1|" + image.string(); })) << slurp(opened);
    EXPECT_EQ(status(), "photo.png ouvert avec editor.sh. Enregistrez l'image : Tamsivo la recharge.");
    EXPECT_EQ(app.call("ui.inspect")["result"]["ui"]["imageEditors"], (Value{{"png", editor.string()}}));
    EXPECT_EQ(link()["pixels"], (Value{20, 10}));

    // Saved by the "editor": picked up within about two seconds, with nothing else sent.
    write_png(image, 40);
    ASSERT_TRUE(until([&] { return status() == "photo.png : image modifiée rechargée."; })) << status();
    EXPECT_EQ(link()["status"], "ok");
    EXPECT_EQ(link()["pixels"], (Value{40, 10}));

    // An application that cannot start is the error, the system's reason in French too, and
    // nothing more is watched.
    const Value refused = app.run("app.editOriginal", {{"asset", asset}, {"app", (home_ / "none").string()}});
    EXPECT_EQ(refused["error"], "Impossible d'ouvrir l'image : Aucun fichier ou dossier de ce nom") << refused.dump();
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// Values at their limits, through the control server: each refused with its own text, the
// document as it was.
TEST_F(Headless, ValuesAtTheirLimitsAreRefused) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    app.command("file.new", {{"pages", 2}});
    app.command("frame.create", {{"rect", {36, 36, 136, 136}}});  // and selects it
    const Value refusals[][3] = {
        {"layout.section",
         {{"page", 1}, {"startNumber", 4294967295u}},
         "invalid parameters for `layout.section`: page numbers would pass 4294967295"},
        {"object.color",
         {{"color", {1e39, 0, 0}}},
         "invalid parameters for `object.color`: `color[0]` must be between 0 and 255"},
        {"swatch.create",
         {{"color", {{"c", "10"}, {"m", 0}, {"y", 0}, {"k", 0}}}},
         "invalid parameters for `swatch.create`: `color.c` must be a number"},
        {"layout.documentSetup", {{"width", -0.0}}, "invalid parameters for `layout.documentSetup`: `width` must be between 1 and 15552"},
        {"layout.pageSize",
         {{"pages", {1}}, {"width", 20000}},
         "invalid parameters for `layout.pageSize`: `width` must be between 1 and 15552"},
        {"file.new", {{"height", 1e6}}, "invalid parameters for `file.new`: `height` must be between 1 and 15552"},
        {"prefs.set", {{"recoveryMinutes", "5"}}, "invalid parameters for `prefs.set`: `recoveryMinutes` must be a number"},
        {"style.paragraph.create",
         {{"name", "Far"}, {"para", {{"leftIndent", "far"}}}},
         "invalid parameters for `style.paragraph.create`: `para.leftIndent` must be a number"},
        {"layout.marginsAndColumns",
         {{"margins", {1, 2, 3, 4}}},
         "invalid parameters for `layout.marginsAndColumns`: `margins` must be a number or a record of top, bottom, inside and outside"},
        // Margins that leave no room on the page, refused as New Document refuses them.
        {"layout.marginsAndColumns",
         {{"margins", 99999 * 72 / 25.4}},
         "invalid parameters for `layout.marginsAndColumns`: `margins`: top and bottom together (566923.46 pt) leave no "
         "room on a page 792 pt high"},
        {"layout.marginsAndColumns",
         {{"margins", -1}},
         "invalid parameters for `layout.marginsAndColumns`: `margins.top` is -1 pt: a margin is never negative"},
        {"layout.documentSetup", {{"width", 60}},
         "invalid parameters for `layout.documentSetup`: `width`: inside and outside together (72 pt) leave no room on a "
         "page 60 pt wide"},
        {"transform.scale", {{"sx", -0.0}}, "invalid parameters for `transform.scale`: `sx` is too small: at least 0.0001 either way"},
        {"view.zoom", {{"zoom", "abc"}}, "`zoom` must be between 0.05 and 40"},
        {"view.zoom", {{"zoom", 1e308}}, "`zoom` must be between 0.05 and 40"},
        {"view.goToPage", {{"page", 0}}, "`page` must be a whole number from 1 to 2"},
        {"view.goToPage", {{"page", 1e308}}, "`page` must be a whole number from 1 to 2"},
        {"transform.move",
         {{"dx", 1e308}},
         "invalid parameters for `transform.move`: `dx` out of range: coordinates and lengths lie within ±1e9 pt"},
        {"strokeStyle.new",
         {{"name", "Fine"}, {"type", "dash"}, {"pattern", {1e-9, 1e-9}}},
         "invalid parameters for `strokeStyle.new`: dash and gap lengths must be 0.01 pt or more"},
    };
    for (const auto& [id, params, error] : refusals) {
        const Value reply = app.run(id.get<std::string>(), params);
        EXPECT_EQ(reply["ok"], false) << id;
        EXPECT_EQ(reply["error"], error) << id;
    }
    // What fits is taken: the last page gets the largest number; a page side below the shortest
    // is that shortest, and the answer says so.
    EXPECT_EQ(app.command("layout.section", {{"page", 2}, {"startNumber", 4294967295u}})["names"],
              Value::array({"1", "4294967295"}));
    // (Margins that leave room on a page one point wide.)
    app.command("layout.marginsAndColumns", {{"pages", {1}}, {"margins", 0}});
    EXPECT_EQ(app.command("layout.pageSize", {{"pages", {2}}, {"width", 0.5}})["warnings"],
              Value::array({"`width` 0.5 taken as 1 (from 1 to 15552)"}));
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// Through the control server, nothing answers ok for what it did not do: a paste that would
// nest past what a file holds, a "[None]" character style edited, a reserved style name, a tint
// past 100 %, a margin that is not a number and an e-mail address that is none are each refused
// in words, and the document still saves.
// A story, object or page that is not there is told in the window in words, in French too,
// never by its identifier; the script's answer still names the identifier.
TEST_F(Headless, WhatIsGoneIsToldInWords) {
    Program app(home_, {"BRIVANE_UI_TEST=1"});
    ASSERT_TRUE(app.start());
    app.command("file.new", {{"pages", 1}});
    const std::uint64_t frame = app.command("frame.create", {{"rect", {36, 36, 136, 136}}})["id"];
    const struct {
        const char* id;
        Value params;
        const char* error;
        const char* french;
        const char* english;
    } cases[] = {
        {"story.get", {{"story", 999}}, "no such story s999", "Ce texte n'est plus dans le document",
         "This text is no longer in the document"},
        {"object.matchAttributes", {{"from", 9999}, {"ids", {frame}}}, "no such item i9999",
         "Cet objet n'est plus dans le document", "This object is no longer in the document"},
    };
    for (const char* lang : {"fr", ""}) {
        ASSERT_EQ(app.call("ui.set", {{"language", lang}})["ok"], true);
        for (const auto& c : cases) {
            const Value reply = app.run(c.id, c.params);
            EXPECT_EQ(reply["ok"], false) << c.id;
            EXPECT_EQ(reply["error"], c.error) << c.id;
            EXPECT_EQ(app.ok("ui.inspect")["status"], *lang ? c.french : c.english) << c.id;
        }
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

TEST_F(Headless, RefusalsKeepTheDocumentSaveable) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    app.command("file.new", {{"pages", 1}});
    const std::uint64_t innermost = app.command("frame.create", {{"rect", {36, 36, 136, 136}}})["id"];
    std::uint64_t group = innermost;
    for (int level = 0; level < 40; ++level) {
        const std::uint64_t next = app.command("frame.create", {{"rect", {200, 36, 220, 56}}})["id"];
        group = app.command("object.group", {{"ids", {group, next}}})["id"];
    }
    const std::uint64_t loose = app.command("frame.create", {{"rect", {300, 300, 340, 340}}})["id"];
    app.command("selection.set", {{"ids", {loose}}});
    app.command("edit.copy");
    const Value refusals[][3] = {
        {"edit.pasteInto",
         {{"id", innermost}},
         "invalid parameters for `edit.pasteInto`: pasting here would nest objects more than 40 levels deep"},
        {"style.character.edit",
         {{"name", "[None]"}, {"chars", {{"size", 30}}}},
         "invalid parameters for `style.character.edit`: `[None]` stands for no character style and can't be "
         "edited"},
        {"style.character.create",
         {{"name", "[Mine]"}},
         "invalid parameters for `style.character.create`: names beginning with `[` belong to built-in styles"},
        {"object.stroke", {{"tint", 9007199254740992.0}}, "invalid parameters for `object.stroke`: `tint` must be between 0 and 1"},
        {"edit.stepAndRepeat", {{"count", 2.5}}, "invalid parameters for `edit.stepAndRepeat`: `count` must be a whole number, 0 or more"},
        {"edit.stepAndRepeat", {{"rows", 3}}, "invalid parameters for `edit.stepAndRepeat`: `columns` is required"},
        {"frame.grid",
         {{"rect", {36, 36, 136, 136}}, {"cols", 2.5}},
         "invalid parameters for `frame.grid`: `cols` must be a whole number, 0 or more"},
        {"layout.marginsAndColumns", {{"margins", "NaN"}}, "invalid parameters for `layout.marginsAndColumns`: `margins` must be a number"},
        {"hyperlink.create",
         {{"email", "javascript:alert(1)"}},
         "invalid parameters for `hyperlink.create`: an e-mail address reads name@domain"},
    };
    const Value before = app.call("document.inspect")["result"];
    for (const auto& [id, params, error] : refusals) {
        const Value reply = app.run(id.get<std::string>(), params);
        EXPECT_EQ(reply["ok"], false) << id;
        EXPECT_EQ(reply["error"], error) << id;
    }
    EXPECT_EQ(app.call("document.inspect")["result"], before);
    const fs::path saved = home_ / "deep.qdoc";
    app.command("file.saveAs", {{"path", saved.string()}});
    EXPECT_TRUE(fs::exists(saved));
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// Coordinates and lengths past the geometry bound, and pages past the last page number, through
// the control server: each refused with the parameter or the limit named, the document as it
// was, and the program still drawing its pages.
TEST_F(Headless, GeometryBoundAndPageNumberLimit) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    app.command("file.new", {{"width", 396}, {"height", 612}, {"pages", 1}, {"facingPages", false}});
    const std::string far = ": `{}` out of range: coordinates and lengths lie within ±1e9 pt";
    const Value refusals[][3] = {
        {"frame.create", {{"rect", {0, 0, 1e308, 1e308}}}, "rect"},
        {"layout.marginsAndColumns", {{"margins", 1e308}}, "margins"},
        {"layout.marginsAndColumns", {{"margins", {{"top", 1e39}}}}, "margins"},
        {"strokeStyle.new", {{"name", "Far"}, {"type", "dash"}, {"pattern", {1e308, 1}}}, "pattern"},
    };
    const Value before = app.call("document.inspect")["result"];
    for (const auto& [id, params, key] : refusals) {
        const Value reply = app.run(id.get<std::string>(), params);
        EXPECT_EQ(reply["error"], fmt::format("invalid parameters for `{}`{}", id.get<std::string>(),
                                              fmt::format(fmt::runtime(far), key.get<std::string>())))
            << reply.dump();
    }
    EXPECT_EQ(app.run("layout.section", {{"page", 1}, {"startNumber", 1e30}})["error"],
              "invalid parameters for `layout.section`: `startNumber` must be a whole number from 1 to 4294967295, "
              "or null");
    EXPECT_EQ(app.call("document.inspect")["result"], before);
    const Value drawn = app.call("ui.render", {{"page", 0}, {"scale", 0.25}});
    EXPECT_EQ(drawn["ok"], true) << drawn.dump().substr(0, 200);

    // Numbering that ends at 4294967295: an autoflowing place fills the pages up to the last
    // number, leaves the rest overset and says why; more pages and a duplicated spread are
    // refused, each leaving the pages as they were.
    app.command("layout.section", {{"page", 1}, {"startNumber", 4294967290u}});
    const fs::path text = home_ / "long.txt";
    std::ofstream(text) << running_text(20000) << "\n";
    app.command("frame.create", {{"rect", {36, 36, 360, 576}}, {"content", "text"}, {"caret", false}});
    const Value placed = app.run("file.place", {{"path", text.string()}, {"autoflow", true}});
    ASSERT_EQ(placed["ok"], true) << placed.dump().substr(0, 300);
    EXPECT_EQ(placed["result"]["pagesAdded"], 5);
    EXPECT_EQ(placed["result"]["overset"], true);
    EXPECT_EQ(placed["result"]["warnings"].back(), "autoflow stopped after 5 pages: page numbers would pass 4294967295");
    EXPECT_EQ(app.run("layout.pages.insert", {{"count", 5}})["error"],
              "invalid parameters for `layout.pages.insert`: page numbers would pass 4294967295");
    EXPECT_EQ(app.run("layout.pages.duplicateSpread", {{"spread", 5}})["error"],
              "invalid parameters for `layout.pages.duplicateSpread`: page numbers would pass 4294967295");
    const Value pages = app.call("document.inspect")["result"];
    EXPECT_EQ(pages["pageCount"], 6);
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// The Pages panel headless, its pictures kept as bytes: a 200-page document shown in the Pages
// tab, pages inserted while pictures are being rendered, and the program still ends with 0 (the
// pictures' thread joined and their textures released before the store goes).
TEST_F(Headless, PagesPanelPicturesAndExit) {
    Program app(home_, {"BRIVANE_UI_TEST=1"});
    ASSERT_TRUE(app.start());
    app.command("file.new", {{"pages", 200}});
    const Value tab = app.drawn_widget("pages");
    ASSERT_TRUE(tab.is_object());
    const double x = tab["rect"][0].get<double>() + tab["rect"][2].get<double>() / 2;
    const double y = tab["rect"][1].get<double>() + tab["rect"][3].get<double>() / 2;
    ASSERT_EQ(app.call("ui.click", {{"x", x}, {"y", y}})["ok"], true);
    ASSERT_TRUE(app.drawn_widget("page 1").is_object());
    app.command("layout.pages.insert", {{"after", 0}, {"count", 3}});
    EXPECT_TRUE(app.drawn_widget("page 1").is_object());
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// Menu items whose command answers show the answer: Export Selection as Snippet asks where to
// write the snippet (the pick answered by the test) and writes it; Preflight Document opens the
// Preflight panel, its findings counted in the status; a selection query says what it selected,
// in the interface's language.
TEST_F(Headless, MenuItemsShowTheirCommandsAnswer) {
    Program app(home_, {"BRIVANE_UI_TEST=1"});
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    app.ok("ui.set", {{"language", ""}});
    app.command("file.new", {{"pages", 1}});
    app.command("frame.create", {{"rect", {36, 36, 136, 136}}});  // and selects it
    const fs::path snippet = home_ / "Box.idms";
    ASSERT_EQ(app.call("test.pick", {{"path", snippet.string()}})["ok"], true);
    app.ok("ui.menu.invoke", {{"command", "snippet.export"}});
    ASSERT_TRUE(eventually([&] { return fs::exists(snippet) && fs::file_size(snippet) > 0; }))
        << app.ok("ui.inspect").dump();
    EXPECT_EQ(app.ok("ui.inspect")["status"], "Exported Box.idms");
    // The snippet places the frame again.
    app.command("snippet.place", {{"path", snippet.string()}});
    EXPECT_EQ(app.ok("document.inspect")["spreads"][0]["items"].size(), 2u);

    app.ok("ui.menu.invoke", {{"command", "preflight.run"}});
    const Value ui = app.ok("ui.inspect");
    EXPECT_EQ(ui["ui"]["openPanel"], "preflight");
    EXPECT_EQ(ui["status"], "Preflight: no issues");
    // A selection query says what it selected, never the object's id.
    app.ok("ui.menu.invoke", {{"command", "select.firstAbove"}});
    EXPECT_EQ(app.ok("ui.inspect")["status"], "Object selected");
    app.ok("ui.set", {{"language", "fr"}});
    app.ok("ui.menu.invoke", {{"command", "select.lastBelow"}});
    EXPECT_EQ(app.ok("ui.inspect")["status"], "Objet sélectionné");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}

// A file named on the command line that cannot be read is said in one line that names it once.
TEST_F(Headless, AMissingFileOnTheCommandLineIsNamedOnce) {
    const fs::path missing = home_ / "nowhere" / "Missing.qdrl";
    Program app(home_, {}, {missing.string()});
    ASSERT_TRUE(app.start()) << slurp(app.stderr_path());
    ASSERT_TRUE(eventually([&] { return slurp(app.stderr_path()).find("Missing.qdrl") != std::string::npos; }))
        << slurp(app.stderr_path());
    const std::string said = slurp(app.stderr_path());
    std::string line;
    for (std::istringstream in(said); std::getline(in, line);)
        if (line.find("Missing.qdrl") != std::string::npos) break;
    EXPECT_TRUE(line.starts_with("quendrel: ")) << said;
    std::size_t named = 0;
    for (std::size_t at = line.find(missing.string()); at != std::string::npos; at = line.find(missing.string(), at + 1))
        ++named;
    EXPECT_EQ(named, 1u) << line;
    EXPECT_EQ(app.call("app.quit")["ok"], true);
    EXPECT_EQ(app.wait(), 0);
}
