// The program itself, headless, driven through its control server.
#include <signal.h>
#include <sys/socket.h>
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

#include "doc/story.h"
#include "doc/styles/styles.h"
#include "engine/session.h"
#include "engine/tests/fixture.h"
#include "format/base64.h"
#include "format/package.h"
#include "pkg/zip.h"
#include "program.h"

namespace {

namespace fs = std::filesystem;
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
    // The fresh program's first placing, timed as a user meets it: printed, never asserted.
    const auto placing = std::chrono::steady_clock::now();
    const Value placed = command(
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
    const auto call = [&](const char* id, Value params) {
        return app.call("command", {{"command", id}, {"params", std::move(params)}});
    };
    const auto command = [&](const char* id, Value params) {
        const Value reply = call(id, std::move(params));
        EXPECT_EQ(reply["ok"], true) << id << " " << reply.dump();
        return reply["result"];
    };
    const Value defaults = command("color.settings", Value::object());
    EXPECT_EQ(defaults["intent"], "relative");
    const std::string gs_cmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    const Value profile = command("color.loadProfile", {{"path", gs_cmyk}});
    EXPECT_EQ(profile["kind"], "cmyk");
    const Value now = command("color.settings", {{"cmyk", profile["name"]}, {"intent", "Relative Colorimetric"}});
    EXPECT_EQ(now["cmyk"], profile["name"]);
    const Value red = command("color.convert", {{"color", {{"model", "rgb"}, {"r", 1}, {"g", 0}, {"b", 0}}}, {"to", "cmyk"}});
    // Little CMS's transicc on these profiles gives about C 0, M 99.8, Y 100, K 0.
    EXPECT_NEAR(red["m"].get<double>(), 0.998, 0.02);
    EXPECT_NEAR(red["y"].get<double>(), 1.0, 0.02);
    const Value gray = call("color.loadProfile", {{"path", "/usr/share/color/icc/Gray.icc"}});
    EXPECT_EQ(gray["ok"], false);
    EXPECT_NE(gray["error"].get<std::string>().find("grayscale profiles can't be working spaces yet"), std::string::npos);
    command("color.settings", {{"rgb", defaults["rgb"]}, {"cmyk", defaults["cmyk"]}, {"intent", "relative"}, {"bpc", true}});

    command("file.openBytes", {{"name", "Inks"}, {"base64", gold_document()}});
    command("ink.options", {{"ink", "Gold"}, {"toProcess", true}});
    EXPECT_EQ(command("ink.list", Value::object()),
              (Value{{"allToProcess", false}, {"inks", {{{"name", "Gold"}, {"process", true}, {"alias", nullptr}}}}}));
    const auto bytes = [&] { return timeless(command("file.serialize", Value::object())["base64"].get<std::string>()); };
    const auto before = bytes();
    const Value self = call("ink.options", {{"ink", "Gold"}, {"alias", "Gold"}});
    EXPECT_EQ(self["error"], "invalid parameters for `ink.options`: can't alias to `Gold`");
    EXPECT_EQ(bytes(), before);

    EXPECT_EQ(command("strokeStyle.new", {{"name", " Rail "}, {"type", "dash"}}), (Value{{"name", "Rail"}}));
    EXPECT_EQ(command("strokeStyle.list", Value::object()),
              Value::array({{{"name", "Rail"}, {"kind", {{"kind", "dashed"}, {"pattern", {12, 4}}}}}}));
    EXPECT_EQ(call("strokeStyle.delete", {{"name", "Tram"}})["error"],
              "invalid parameters for `strokeStyle.delete`: no stroke style `Tram`");
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

TEST_F(Headless, PageCommands) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto command = [&](const char* id, Value params = Value::object()) {
        const Value reply = app.call("command", {{"command", id}, {"params", std::move(params)}});
        EXPECT_EQ(reply["ok"], true) << id << " " << reply.dump();
        return reply["result"];
    };
    // The bounds of the item with this id on document spread `spread`; null when it is not there.
    const auto bounds_of = [&](std::size_t spread, std::uint64_t id) {
        const Value doc = app.call("document.inspect")["result"];
        for (const Value& item : doc["spreads"][spread]["items"])
            if (item["id"] == id) return item["bounds"];
        return Value();
    };

    command("file.new", {{"pages", 4}});
    EXPECT_EQ(command("layout.section", {{"page", 3}, {"style", "upperRoman"}, {"startNumber", 1}}),
              (Value{{"names", {"1", "2", "I", "II"}}}));
    EXPECT_EQ(command("layout.pages.insert"), (Value{{"pages", 1}, {"total", 5}}));
    const Value refused =
        app.call("command", {{"command", "layout.pages.delete"}, {"params", {{"pages", {0, 0, 0, 0, 0}}}}});
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["error"], "a document needs at least one page");
    EXPECT_EQ(app.call("document.inspect")["result"]["pageCount"], 5);

    // The copy of a spread's last, lone left page lands on the new right page beside it.
    command("file.new", {{"pages", 4}});
    const std::uint64_t frame = command("frame.create", {{"spread", 2}, {"rect", {100, 100, 200, 200}}})["id"];
    command("layout.pages.duplicateSpread", {{"spread", 2}});
    const Value spread = app.call("document.inspect")["result"]["spreads"][2];
    ASSERT_EQ(spread["items"].size(), 2u) << spread.dump();
    EXPECT_EQ(spread["items"][0]["id"], frame);
    EXPECT_EQ(spread["items"][1]["bounds"], Value::array({712.0, 100.0, 812.0, 200.0}));

    // A parent item on the parent's right page, taken over by page 0, a right page at x 0.
    command("frame.create", {{"spread", {{"kind", "parent"}, {"index", 0}}}, {"rect", {700, 100, 800, 200}}});
    const Value copies = command("layout.overrideParentItems", {{"page", 0}});
    ASSERT_EQ(copies["ids"].size(), 1u) << copies.dump();
    EXPECT_EQ(bounds_of(0, copies["ids"][0]), Value::array({88.0, 100.0, 188.0, 200.0}));
    EXPECT_EQ(command("layout.detachAll"), (Value{{"detached", 1}}));
    EXPECT_EQ(command("layout.removeOverrides"), (Value{{"removed", 0}}));
    EXPECT_EQ(bounds_of(0, copies["ids"][0]), Value::array({88.0, 100.0, 188.0, 200.0}));
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

TEST_F(Headless, TypingAndDeletingText) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto call = [&](const char* id, Value params) {
        return app.call("command", {{"command", id}, {"params", std::move(params)}});
    };
    const auto command = [&](const char* id, Value params = Value::object()) {
        const Value reply = call(id, std::move(params));
        EXPECT_EQ(reply["ok"], true) << id << " " << reply.dump();
        return reply["result"];
    };
    const auto bytes = [&] { return timeless(command("file.serialize")["base64"].get<std::string>()); };
    const auto text = [&] { return app.call("document.inspect")["result"]["stories"][0]["preview"]; };

    command("file.new");
    const Value frame = command("frame.create", {{"rect", {36, 36, 360, 576}}, {"content", "text"}});
    ASSERT_TRUE(frame["story"].is_number_unsigned()) << frame.dump();
    const std::uint64_t story = frame["story"];
    // Each edit with the document bytes before it.
    std::vector<std::vector<std::uint8_t>> before;
    const auto edit = [&](const char* id, Value params) {
        before.push_back(bytes());
        return command(id, std::move(params));
    };
    EXPECT_EQ(edit("text.insert", {{"text", "\"Hi\" it's\r\nok"}}), (Value{{"pos", 18}}));
    EXPECT_EQ(text(), "\u201CHi\u201D it\u2019s\nok");
    command("prefs.set", {{"autocorrect", true}});
    EXPECT_EQ(edit("text.insert", {{"text", " Teh"}}), (Value{{"pos", 22}}));
    EXPECT_EQ(edit("text.insert", {{"text", " "}}), (Value{{"pos", 23}}));
    EXPECT_EQ(text(), "\u201CHi\u201D it\u2019s\nok The ");
    EXPECT_EQ(edit("text.delete", {{"word", true}}), nullptr);
    EXPECT_EQ(text(), "\u201CHi\u201D it\u2019s\nok ");
    const auto last = bytes();

    EXPECT_EQ(command("text.select", {{"story", story}, {"anchor", 99}}), nullptr);
    const Value selection = app.call("document.inspect")["result"]["selection"]["text"];
    EXPECT_EQ(selection["anchor"], 19);
    EXPECT_EQ(selection["focus"], 19);
    const Value refused = call("text.move", {{"dir", "Left"}});
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["error"], "invalid parameters for `text.move`: unknown dir `Left`");
    EXPECT_EQ(bytes(), last);

    for (std::size_t i = before.size(); i-- > 0;) {
        command("edit.undo");
        EXPECT_EQ(bytes(), before[i]) << i;
    }
    EXPECT_EQ(text(), "");
    command("edit.redo");
    command("edit.redo");
    EXPECT_EQ(bytes(), before[2]);
    EXPECT_EQ(text(), "\u201CHi\u201D it\u2019s\nok Teh");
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
    const fs::path sheet = home_ / "figures.xlsx";
    std::ofstream(sheet, std::ios::binary) << zip({
        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c r=\"A1\" t=\"inlineStr\"><is><t>year</t></is></c>"
                                     "<c r=\"B1\"><v>2026</v></c></row></sheetData></worksheet>"},
    });
    const fs::path legacy = home_ / "old.doc";
    std::ofstream(legacy, std::ios::binary) << std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) << std::string(56, '\0');

    const auto command = [&](const char* id, Value params) {
        const Value reply = app.call("command", {{"command", id}, {"params", std::move(params)}});
        EXPECT_EQ(reply["ok"], true) << id << " " << reply.dump();
        return reply["result"];
    };
    command("file.new", {{"width", 396}, {"height", 612}, {"pages", 1}, {"facingPages", false}});
    command("frame.create", {{"rect", {36, 36, 360, 300}}, {"content", "text"}, {"caret", false}});
    const Value placed = command("file.place", {{"path", word.string()}});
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

    command("frame.create", {{"rect", {36, 320, 360, 576}}, {"content", "text"}, {"caret", false}});
    const Value table = command("file.place", {{"path", sheet.string()}});
    ASSERT_TRUE(table.is_object()) << table.dump();
    EXPECT_EQ(table["warnings"], Value::array());
    EXPECT_NE(table["story"], story);

    const Value refused = app.call("command", {{"command", "file.place"}, {"params", {{"path", legacy.string()}}}});
    EXPECT_EQ(refused["ok"], false);
    EXPECT_NE(refused.value("error", "").find("unsupported text file: legacy Word .doc (save it as .docx)"),
              std::string::npos)
        << refused.dump();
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

TEST_F(Headless, PlaceRtfAndTaggedFiles) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const fs::path rtf = home_ / "letter.rtf";
    std::ofstream(rtf, std::ios::binary) << "{\\rtf1{\\fonttbl{\\f0 Arial;}}Dear {\\b reader}\\par"
                                            "{\\pict 0102}{\\*\\shppict{\\pict 0304}}Yours\\par}";
    const fs::path tagged = home_ / "story.txt";
    std::ofstream(tagged, std::ios::binary) << "<ASCII-WIN>\r\n<ParaStyle:Body>Hi";

    const auto command = [&](const char* id, Value params) {
        const Value reply = app.call("command", {{"command", id}, {"params", std::move(params)}});
        EXPECT_EQ(reply["ok"], true) << id << " " << reply.dump();
        return reply["result"];
    };
    command("file.new", {{"width", 396}, {"height", 612}, {"pages", 1}, {"facingPages", false}});
    command("frame.create", {{"rect", {36, 36, 360, 300}}, {"content", "text"}, {"caret", false}});
    const Value letter = command("file.place", {{"path", rtf.string()}});
    ASSERT_TRUE(letter.is_object()) << letter.dump();
    EXPECT_EQ(letter["warnings"], Value::array({"Pictures in the RTF file were not imported."}));

    command("frame.create", {{"rect", {36, 320, 360, 576}}, {"content", "text"}, {"caret", false}});
    const Value placed = command("file.place", {{"path", tagged.string()}});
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
    const auto call = [&](const char* id, Value params) {
        return app.call("command", {{"command", id}, {"params", std::move(params)}});
    };
    const auto command = [&](const char* id, Value params = Value::object()) {
        const Value reply = call(id, std::move(params));
        EXPECT_EQ(reply["ok"], true) << id << " " << reply.dump();
        return reply["result"];
    };
    const auto bytes = [&] { return timeless(command("file.serialize")["base64"].get<std::string>()); };
    std::vector<std::vector<std::uint8_t>> before;
    const auto edit = [&](const char* id, Value params) {
        before.push_back(bytes());
        return command(id, std::move(params));
    };

    command("file.new");
    const Value frame =
        command("frame.create", {{"rect", {36, 36, 360, 576}}, {"content", "text"}, {"text", "hello world\nsecond"}});
    ASSERT_TRUE(frame["story"].is_number_unsigned()) << frame.dump();
    const std::uint64_t story = frame["story"];
    command("text.select", {{"story", story}, {"anchor", 0}, {"focus", 5}});
    EXPECT_EQ(edit("type.char", {{"attrs", {{"size", 20}}}}), nullptr);
    Value attrs = command("type.selectionAttrs");
    EXPECT_EQ(attrs["chars"]["size"], 20.0);
    EXPECT_EQ(attrs["charOverrides"], 1);
    EXPECT_EQ(edit("type.changeCase", {{"case", "title"}}), nullptr);
    EXPECT_EQ(app.call("document.inspect")["result"]["stories"][0]["preview"].get<std::string>().substr(0, 11),
              "Hello world");
    EXPECT_EQ(edit("type.openType", {{"feature", "dlig"}}),
              (Value{{"features", Value::array({"dlig"})}, {"figures", "default"}}));
    EXPECT_EQ(edit("style.paragraph.create", {{"name", "Body"}, {"fromSelection", true}}), (Value{{"name", "Body"}}));
    EXPECT_EQ(edit("style.paragraph.apply", {{"name", "Body"}}), nullptr);
    attrs = command("type.selectionAttrs");
    EXPECT_EQ(attrs["paragraphStyle"], "Body");
    EXPECT_EQ(edit("style.breakLink", Value::object()), nullptr);
    const Value broken = command("type.selectionAttrs");
    EXPECT_EQ(broken["paragraphStyle"], "[No Paragraph Style]");
    EXPECT_EQ(broken["para"], attrs["para"]);
    EXPECT_EQ(broken["chars"], attrs["chars"]);

    const std::vector<std::uint8_t> last = bytes();
    const Value refused = call("type.para", {{"attrs", {{"bogus", 1}}}});
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["error"], "invalid parameters for `type.para`: unknown attribute `bogus`");
    EXPECT_EQ(bytes(), last);

    for (std::size_t i = before.size(); i-- > 0;) {
        command("edit.undo");
        EXPECT_EQ(bytes(), before[i]) << i;
    }
    EXPECT_EQ(app.call("app.quit")["ok"], true);
}

// A table made from typed text, read back, turned into text again, undone, redone, saved and
// reopened, and deleted: every step a command request.
TEST_F(Headless, TableFromText) {
    Program app(home_);
    ASSERT_TRUE(app.start());
    const auto command = [&](const char* id, Value params = Value::object()) {
        const Value reply = app.call("command", {{"command", id}, {"params", std::move(params)}});
        EXPECT_EQ(reply["ok"], true) << id << " " << reply.dump();
        return reply["result"];
    };
    // The story's text as the document summary shows it: its length, paragraphs and text.
    const auto story_text = [&]() -> Value {
        const Value doc = app.call("document.inspect")["result"];
        if (doc["stories"].size() != 1) return doc;
        const Value& s = doc["stories"][0];
        return Value{{"id", s["id"]}, {"length", s["length"]}, {"paragraphs", s["paragraphs"]}, {"text", s["preview"]}};
    };
    command("file.new", {{"width", 612},
                         {"height", 792},
                         {"pages", 1},
                         {"facingPages", false},
                         {"margins", {{"top", 36}, {"bottom", 36}, {"inside", 36}, {"outside", 36}}}});
    command("frame.create", {{"rect", {36, 36, 336, 756}}, {"content", "text"}});
    const auto refusal = [&](const char* id, Value params) {
        const Value reply = app.call("command", {{"command", id}, {"params", std::move(params)}});
        return Value{{"ok", reply["ok"]}, {"error", reply.value("error", "")}};
    };
    EXPECT_EQ(refusal("table.delete", Value::object()),
              (Value{{"ok", false},
                     {"error", "command `table.delete` is not available right now: place the insertion point in "
                               "a table"}}));
    command("text.insert", {{"text", "a\tb\nc\td"}});
    const Value typed = story_text();
    ASSERT_EQ(typed["text"], "a\tb\nc\td") << typed.dump();
    const std::uint64_t story = typed["id"];
    command("text.select", {{"story", story}, {"anchor", 0}, {"focus", 7}});
    const Value made = command("table.convertFromText");
    ASSERT_TRUE(made["table"].is_number_unsigned()) << made.dump();
    const std::uint64_t t = made["table"];
    EXPECT_EQ(made, (Value{{"rows", 2}, {"table", t}}));
    const Value got = command("table.get", {{"table", t}});
    std::vector<std::string> texts;
    for (const Value& cell : got["cells"]) texts.push_back(cell["text"]);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(got["columns"], Value::parse(R"([{"width": 150.0}, {"width": 150.0}])"));
    EXPECT_EQ(command("table.convertToText"), Value());
    EXPECT_EQ(story_text()["text"], "a\tb\nc\td\n");
    command("edit.undo");
    EXPECT_EQ(command("table.get", {{"table", t}}).dump(), got.dump());
    command("edit.undo");
    EXPECT_EQ(story_text(), typed);
    EXPECT_EQ(refusal("table.get", {{"table", t}}),
              (Value{{"ok", false}, {"error", "invalid parameters for `table.get`: no table " + std::to_string(t)}}));
    command("edit.redo");
    EXPECT_EQ(command("table.get", {{"table", t}}), got);
    const fs::path file = home_ / "table.qdrl";
    command("file.saveAs", {{"path", file.string()}});
    command("file.close");
    command("file.open", {{"path", file.string()}});
    EXPECT_EQ(command("table.get", {{"table", t}}), got);
    command("text.select", {{"story", story}, {"anchor", 0}, {"focus", 0}});  // the table's paragraph
    EXPECT_EQ(command("table.delete"), Value());
    EXPECT_EQ(story_text()["text"], "");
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
    const auto call = [&](const char* id, Value params) {
        return app.call("command", {{"command", id}, {"params", std::move(params)}});
    };
    const auto command = [&](const char* id, Value params = Value::object()) {
        const Value reply = call(id, std::move(params));
        EXPECT_EQ(reply["ok"], true) << id << " " << reply.dump();
        return reply["result"];
    };
    const auto inspect = [&] { return app.call("document.inspect")["result"]; };
    const auto undo = [&] { return command("document.history")["undo"]; };
    const auto rect = [&](double x0, double y0, double x1, double y1) -> std::uint64_t {
        return command("frame.create", {{"rect", {x0, y0, x1, y1}}, {"content", "unassigned"}})["id"];
    };

    command("file.new");
    const std::uint64_t back = rect(0, 0, 100, 100);
    const std::uint64_t front = rect(50, 0, 150, 100);
    EXPECT_EQ(command("object.pathfinder", {{"ids", {back, front}}, {"op", "subtract"}}), (Value{{"id", back}}));
    const Value items = inspect()["spreads"][0]["items"];
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["id"], back);
    EXPECT_EQ(items[0]["kind"], "<path>");

    const std::uint64_t left = rect(200, 0, 210, 10);
    const std::uint64_t right = rect(300, 0, 310, 10);
    const Value before = inspect();
    const Value labels = undo();
    const Value refused = call("object.pathfinder", {{"ids", {left, right}}, {"op", "intersect"}});
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["error"],
              "invalid parameters for `object.pathfinder`: the shapes don't overlap: nothing is left");
    EXPECT_EQ(inspect(), before);
    EXPECT_EQ(undo(), labels);

    // The Scissors at a selected rectangle's corner, then a point added and deleted again.
    command("selection.set", {{"ids", {left}}});
    EXPECT_EQ(command("path.split", {{"id", left}, {"at", {210, 0}}}), (Value{{"ids", {left}}}));
    const Value added = command("path.addAnchor", {{"id", right}, {"at", {305, 0}}});
    EXPECT_EQ(added, (Value{{"subpath", 0}, {"anchor", 1}}));
    EXPECT_EQ(command("path.deleteAnchor", {{"id", right}, {"subpath", 0}, {"anchor", 1}}), (Value{{"deleted", false}}));
    const Value steps = undo();
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(Value(std::vector<Value>(steps.end() - 3, steps.end())),
              Value::array({"Split Path", "Add Anchor Point", "Delete Anchor Point"}));

    // Text in two colours becomes one group of two paths.
    command("file.openBytes", {{"name", "Outlines"}, {"base64", two_colour_document()}});
    const Value opened = inspect()["spreads"][0]["items"];
    ASSERT_EQ(opened.size(), 1u);
    const std::uint64_t frame = opened[0]["id"];
    const Value outlined = command("type.createOutlines", {{"ids", {frame}}});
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

}  // namespace
