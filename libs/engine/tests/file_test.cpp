// The document-file commands, crash recovery and snippets.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "doc/item/item.h"
#include "doc/resources.h"
#include "doc/story.h"
#include "engine/cmd/file.h"
#include "engine/recovery.h"
#include "engine/session.h"
#include "fixture.h"
#include "format/package.h"
#include "json/record.h"
#include "json/utf8.h"

namespace file_test {

namespace {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::add_box;
using engine::testing::document;
using engine::testing::params;
namespace fs = std::filesystem;

// Clears what an earlier run left under the same name, since several tests count or list every
// file in the folder. The folder is not removed afterwards, so a failed test leaves its files for
// inspection.
fs::path fresh_dir(const std::string& name) {
    fs::path dir = fs::path(::testing::TempDir()) / ("engine_file_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Documents are compared through their serialised text. The result is dereferenced unchecked, so a
// document that cannot be serialised is a broken precondition here, not a reported failure.
std::string text_of(const doc::Document& d) { return *json::to_file_text(d); }

// Read in binary so that the bytes come back unchanged. A file that cannot be opened gives an
// empty string, not an error.
std::string slurp_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Googletest builds a new fixture for each test, so every test starts with a session of its own
// and an emptied folder named after the test. The helpers send commands by id through the session,
// as a caller of the engine would, and hand back its result or its message.
struct Files : ::testing::Test {
    Session s;
    fs::path dir;
    void SetUp() override { dir = fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
    EngineResult<json::Value> run(const char* id, const json::Value& p) { return s.execute(id, p); }
    // A string literal picks this overload and is parsed as JSON text; through the other one it
    // would become a JSON string value. It also supplies the empty record for calls that name no
    // parameters.
    EngineResult<json::Value> run(const char* id, const char* p = "{}") { return s.execute(id, params(p)); }
    // Success comes back as "(ok)", so a comparison with an expected message fails readably when
    // the command wrongly succeeds, and tests of system-dependent failures can simply require
    // anything but "(ok)".
    std::string error(const char* id, const json::Value& p) {
        auto r = run(id, p);
        return r ? "(ok)" : r.error().message();
    }
    // A document with a box and an image asset.
    doc::Document sample() {
        // The asset's id is set by hand to 50, which lets a test look the same asset up again
        // after a round trip through a file.
        doc::Document d = document(2);
        add_box(d);
        doc::Asset asset;
        asset.id = doc::AssetId{50};
        asset.name = "pic.png";
        asset.mime = "image/png";
        // The vector is spelled out because make_shared cannot deduce a type from a bare braced
        // list.
        asset.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3, 4});
        d.assets[asset.id] = std::make_shared<doc::Asset>(std::move(asset));
        return d;
    }
};

TEST_F(Files, New) {
    // Two ways of treating a number out of range meet in this test: 100000 pages are taken as 9999
    // with a warning, while a width of -5 further down is refused. The width of 300 is stored as
    // 300.0 although `units` says millimeters, so that setting does not scale it.
    auto r = run("file.new", R"({"width": 300, "height": null, "pages": 100000, "untitledName": "Sans titre",
                                 "margins": {"top": 10}, "facingPages": false, "units": "millimeters"})");
    ASSERT_TRUE(r) << r.error().message();
    // The raw strings need the delimiter `j` because the text itself holds a bracket followed by a
    // quote, which would end a plain one. The five args fill the key's slots in order: name, value
    // given, value taken, lowest, highest.
    EXPECT_EQ(r->dump(), R"j({"index":0,"warningReasons":[)j" + std::string(R"j({"args":["pages","100000","9999","1","9999"],"key":"`{}` {} taken as {} (from {} to {})"})j") +
                             R"j(],"warnings":["`pages` 100000 taken as 9999 (from 1 to 9999)"]})j");
    const DocState& st = *s.active_state();
    EXPECT_EQ(st.doc->title, "Sans titre-1");
    // Pages are summed over the spreads, as the page total is held by no single spread.
    std::size_t pages = 0;
    for (const auto& spread : st.doc->spreads) pages += spread->pages.size();
    EXPECT_EQ(pages, 9999u);
    EXPECT_EQ(st.doc->spreads.front()->pages.front().width, 300.0);
    EXPECT_EQ(st.doc->spreads.front()->pages.front().height, 792.0);  // null: absent
    ASSERT_TRUE(run("file.new", R"({"preset": "A4"})"));
    // The number runs on although the first document had another stem: "Sans titre-1" is followed
    // by "Untitled-2".
    EXPECT_EQ(s.active_state()->doc->title, "Untitled-2");
    // A4 is 210 mm wide, and 210 / 25.4 * 72 gives 595.2756 points, hence the tolerance.
    EXPECT_NEAR(s.active_state()->doc->spreads.front()->pages.front().width, 595.2756, 1e-3);
    EXPECT_EQ(error("file.new", params(R"({"preset": "A9"})")),
              "invalid parameters for `file.new`: unknown preset `A9`");
    EXPECT_EQ(error("file.new", params(R"({"width": -5})")),
              "invalid parameters for `file.new`: `width` must be between 1 and 15552");
    // The two accepted calls made a document each; the two refused ones left nothing behind.
    EXPECT_EQ(s.docs.size(), 2u);
}

TEST_F(Files, SaveThenOpenGivesTheSameDocument) {
    s.add_document(DocState::new_(sample()));
    DocState& st = *s.active_state();
    EXPECT_EQ(error("file.save", params("{}")), "invalid parameters for `file.save`: missing `path`");
    const fs::path file = dir / "a.qdrl";
    // An edit is needed first, so that the checks around the save show the document going from
    // unsaved to saved.
    ASSERT_TRUE(run("edit.transparencyBlendSpace", R"({"space": "rgb"})"));
    EXPECT_TRUE(st.unsaved());
    auto saved = run("file.save", json::Value{{"path", file.string()}});
    ASSERT_TRUE(saved) << saved.error().message();
    EXPECT_FALSE(st.unsaved());
    EXPECT_EQ(st.saved_version, st.version);
    EXPECT_EQ(st.path, file);
    ASSERT_TRUE(run("file.save"));  // its own path now
    // Taken as a string before the close below, because `st` refers to the state that is about to
    // be closed.
    const std::string saved_text = text_of(*st.doc);
    // The blank document moves to index 0 once the first is closed, which is why the file opened
    // next is expected at index 1.
    s.add_document(DocState::new_(document(1)));
    ASSERT_TRUE(run("file.close", R"({"index": 0})"));

    auto opened = run("file.open", json::Value{{"path", file.string()}});
    ASSERT_TRUE(opened) << opened.error().message();
    // There is no `alreadyOpen` in the answer: the document was closed, so the file really is read
    // from disk.
    EXPECT_EQ(opened->dump(), R"({"documentFonts":0,"index":1,"warnings":[]})");
    const DocState& again = *s.active_state();
    EXPECT_EQ(text_of(*again.doc), saved_text);
    EXPECT_EQ(*again.doc->assets.at(doc::AssetId{50})->bytes, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(again.title(), "a.qdrl");
    EXPECT_FALSE(again.unsaved());

    EXPECT_EQ(error("file.open", json::Value{{"path", (dir / "none.qdrl").string()}}),
              (dir / "none.qdrl").string() + ": No such file or directory");
    // The bytes begin with the ZIP signature, so the file looks like a package until its contents
    // are read. The stream is a temporary, closed and flushed at the end of this statement, before
    // the open below.
    std::ofstream(dir / "bad.qdrl") << "PK\x03\x04garbage";
    EXPECT_EQ(
        error("file.open", json::Value{{"path", (dir / "bad.qdrl").string()}}).rfind("not a Brivane document: ", 0),
        0u);
    EXPECT_EQ(s.docs.size(), 2u);
}

// A file is open at most once: every road that opens it again, however the path is spelled,
// brings the open document forward and reads nothing.
TEST_F(Files, AFileOpenAlreadyIsBroughtForward) {
    // The setup puts twice.qdrl at index 0 and twice.idml at index 1. Documents added later go
    // behind them, so the expected indexes in the table hold for the whole loop.
    const fs::path file = dir / "twice.qdrl";
    s.add_document(DocState::new_(sample()));
    ASSERT_TRUE(run("file.saveAs", json::Value{{"path", file.string()}}));
    ASSERT_TRUE(run("file.exportIdml", json::Value{{"path", (dir / "twice.idml").string()}}));
    ASSERT_TRUE(run("file.open", json::Value{{"path", (dir / "twice.idml").string()}}));
    fs::create_symlink(file, dir / "link.qdrl");
    fs::create_directories(dir / "sub");
    // Relative paths from a folder of the test's own, the process's folder put back however it ends.
    struct Cwd {
        // The folder is noted when the object is made, before the change below. An ASSERT that
        // fails returns from the test early, and the destructor still runs then, so later tests do
        // not inherit this folder.
        fs::path was = fs::current_path();
        ~Cwd() { fs::current_path(was); }
    } cwd;
    fs::current_path(dir / "sub");
    struct Road {
        const char* command;
        json::Value params;
        std::size_t index;
    };
    // The same file is reached by its full path, a relative one, one with dot segments and a
    // symbolic link; the IDML file is reached by both commands that open one.
    const Road roads[] = {
        {"file.open", {{"path", file.string()}}, 0},
        {"file.open", {{"path", "../twice.qdrl"}}, 0},
        {"file.open", {{"path", (dir / "sub" / ".." / "." / "twice.qdrl").string()}}, 0},
        {"file.open", {{"path", (dir / "link.qdrl").string()}}, 0},
        {"file.open", {{"path", (dir / "twice.idml").string()}}, 1},
        {"file.openIdml", {{"path", (dir / "twice.idml").string()}}, 1},
    };
    for (const Road& road : roads) {
        // A new document becomes the active one before each road, so the check of the active index
        // shows that the command switched to the open document. The count is taken after it, so
        // any further document would show.
        ASSERT_TRUE(run("file.new"));
        const std::size_t before = s.docs.size();
        auto r = run(road.command, road.params);
        ASSERT_TRUE(r) << road.params.dump() << ": " << r.error().message();
        EXPECT_EQ((*r)["index"], road.index) << road.params.dump();
        EXPECT_EQ((*r)["alreadyOpen"], true) << road.params.dump();
        EXPECT_EQ(s.docs.size(), before) << road.params.dump();
        EXPECT_EQ(*s.active, road.index) << road.params.dump();
    }

    // Saving another document over a file open in another tab is refused, and writes nothing.
    const auto bytes = format::read_file(file);
    for (const char* command : {"file.saveAs", "file.saveACopy", "file.save"})
        EXPECT_EQ(error(command, json::Value{{"path", (dir / "link.qdrl").string()}}),
                  fmt::format("invalid parameters for `{}`: link.qdrl is open in another tab: close it before saving "
                              "over it",
                              command));
    EXPECT_EQ(format::read_file(file), bytes);
    // Once it is closed, the file opens again as a new document.
    ASSERT_TRUE(run("file.close", R"({"index": 0})"));
    auto reopened = run("file.open", json::Value{{"path", file.string()}});
    ASSERT_TRUE(reopened);
    EXPECT_FALSE(reopened->contains("alreadyOpen"));
}

// A file another running copy of the program holds is said when it is opened, and opened only
// read-only or at the caller's word; a lock left by a copy that ended is taken over.
TEST_F(Files, ALockFileTellsAFileOpenElsewhere) {
    const fs::path file = dir / "held.qdrl";
    s.add_document(DocState::new_(sample()));
    ASSERT_TRUE(run("file.saveAs", json::Value{{"path", file.string()}}));
    // The lock lies beside the document, its name built from the file's: held.qdrl gives
    // `.~lock.held.qdrl#`.
    const fs::path lock = dir / ".~lock.held.qdrl#";
    ASSERT_TRUE(fs::exists(lock)) << "the open document's file is locked";
    ASSERT_TRUE(run("file.close"));
    EXPECT_FALSE(fs::exists(lock)) << "closing removes the lock";

    // Another copy: a lock file kept locked by someone else, naming its process.
    std::ofstream(lock) << "4242\n" << [] {
        // gethostname may leave a cut-off name without its terminator. The zeroed buffer, with its
        // last byte withheld from the call, keeps the string terminated.
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        return std::string(host);
    }() << "\nann\n";
    // A flock belongs to the open file description, not to the process, so a lock taken through
    // this separate descriptor stands in the engine's way just as another process's would. The
    // descriptor must stay open for as long as the other copy is meant to live.
    const int other = ::open(lock.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const std::string refusal = error("file.open", json::Value{{"path", file.string()}});
    // The host name between the two parts differs from machine to machine, so the message is
    // checked in two pieces around it.
    EXPECT_NE(refusal.find("held.qdrl is open in another copy of the program (ann on "), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(", process 4242): open it with `readOnly`"), std::string::npos) << refusal;
    EXPECT_TRUE(s.docs.empty());
    auto read_only = run("file.open", json::Value{{"path", file.string()}, {"readOnly", true}});
    ASSERT_TRUE(read_only) << read_only.error().message();
    EXPECT_EQ((*read_only)["readOnly"], true);
    // A document opened read-only can still be edited; it is saving to its own path that is
    // refused.
    ASSERT_TRUE(run("edit.transparencyBlendSpace", R"({"space": "rgb"})"));
    EXPECT_EQ(error("file.save", params("{}")),
              "invalid parameters for `file.save`: held.qdrl is open read-only, as another copy of the program holds "
              "it: save it under another name");
    // Saved under another name, it is the person's own file, locked here.
    ASSERT_TRUE(run("file.saveAs", json::Value{{"path", (dir / "mine.qdrl").string()}}));
    EXPECT_TRUE(fs::exists(dir / ".~lock.mine.qdrl#"));
    ASSERT_TRUE(run("file.save"));
    ASSERT_TRUE(run("file.close"));
    // With `ignoreLock` the document opens as an ordinary one and saves to its own path, but it
    // does not take over the lock, so closing it must leave the lock file in place.
    auto anyway = run("file.open", json::Value{{"path", file.string()}, {"ignoreLock", true}});
    ASSERT_TRUE(anyway) << anyway.error().message();
    EXPECT_FALSE(anyway->contains("readOnly"));
    ASSERT_TRUE(run("file.save")) << "saved at the person's word";
    ASSERT_TRUE(run("file.close"));
    EXPECT_TRUE(fs::exists(lock)) << "the other copy's lock stays its own";

    // The other copy ends without closing: its lock file stays, held by nobody.
    ::close(other);
    // Closing the descriptor released the flock, while the file still names process 4242. The open
    // succeeds, so what counts is whether the lock is held, not whether the file exists or whom it
    // names.
    auto taken = run("file.open", json::Value{{"path", file.string()}});
    ASSERT_TRUE(taken) << taken.error().message();
    // The newline is part of the comparison, so that process 123 is not taken for a match with
    // 1234.
    EXPECT_EQ(slurp_text(lock).substr(0, std::to_string(::getpid()).size() + 1), std::to_string(::getpid()) + "\n");
}

TEST_F(Files, SaveAsCopyAndAFailedSave) {
    s.add_document(DocState::new_(sample()));
    DocState& st = *s.active_state();
    ASSERT_TRUE(run("edit.transparencyBlendSpace", R"({"space": "rgb"})"));
    // Saving a copy writes the file but leaves the document's own state alone: it still has no
    // path and is still unsaved.
    const fs::path copy = dir / "copy.qdrl";
    ASSERT_TRUE(run("file.saveACopy", json::Value{{"path", copy.string()}}));
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_FALSE(st.path);
    EXPECT_TRUE(st.unsaved());
    // A failed save changes nothing.
    const auto saved = st.saved;
    const auto version = st.saved_version;
    // Two targets that cannot be written: a folder already at the path, and a file in a folder
    // that does not exist. The wording comes from the system, so the test asks only that both
    // fail.
    const fs::path blocked = dir / "blocked";
    fs::create_directories(blocked);
    EXPECT_NE(error("file.saveAs", json::Value{{"path", blocked.string()}}), "(ok)");
    EXPECT_NE(error("file.saveAs", json::Value{{"path", (dir / "no" / "x.qdrl").string()}}), "(ok)");
    EXPECT_EQ(st.saved, saved);
    EXPECT_EQ(st.saved_version, version);
    EXPECT_FALSE(st.path);
    ASSERT_TRUE(run("file.saveAs", json::Value{{"path", (dir / "b.qdrl").string()}}));
    EXPECT_EQ(st.path, dir / "b.qdrl");
    EXPECT_EQ(st.title(), "b.qdrl");

    // The round trip goes through base64 back to bytes and a document, showing that
    // `file.serialize` yields the same package format the reader takes from files.
    auto serialized = run("file.serialize");
    ASSERT_TRUE(serialized);
    auto read = cmd::file::from_bytes(cmd::file::base64_decode((*serialized)["base64"].get<std::string>()));
    ASSERT_TRUE(read);
    EXPECT_EQ(text_of(read->document), text_of(*st.doc));
}

// A new document bears the title it was made with until its first save names it after its
// file (without the extension); a copy saved before that names nothing, and a title of the
// document's own (an opened file's) stays through later saves under other names.
TEST_F(Files, TheFirstSaveNamesANewDocument) {
    ASSERT_TRUE(run("file.new"));
    DocState& st = *s.active_state();
    // A copy, not a reference, because a save may put another document in the state and the old
    // title must remain to compare with.
    const std::string made = st.doc->title;
    ASSERT_TRUE(made.starts_with("Untitled-")) << made;
    ASSERT_TRUE(run("file.saveACopy", json::Value{{"path", (dir / "copy.qdrl").string()}}));
    EXPECT_EQ(st.doc->title, made);
    ASSERT_TRUE(run("file.saveAs", json::Value{{"path", (dir / "booklet.qdrl").string()}}));
    EXPECT_EQ(st.doc->title, "booklet");
    EXPECT_FALSE(st.unsaved());
    // A title taken from the file follows the file: chapter 3 made from chapter 1 by Save As
    // is not titled "chap1" in its PDF.
    ASSERT_TRUE(run("file.saveAs", json::Value{{"path", (dir / "other.qdrl").string()}}));
    EXPECT_EQ(st.doc->title, "other");
    EXPECT_FALSE(st.unsaved());
    // Save As has moved the open document on to other.qdrl, so booklet.qdrl is open nowhere and is
    // read afresh. Its title equals its file name without the extension, so the next Save As
    // renames it too.
    ASSERT_TRUE(run("file.open", json::Value{{"path", (dir / "booklet.qdrl").string()}}));
    EXPECT_EQ(s.active_state()->doc->title, "booklet");
    ASSERT_TRUE(run("file.saveAs", json::Value{{"path", (dir / "third.qdrl").string()}}));
    EXPECT_EQ(s.active_state()->doc->title, "third");
    ASSERT_TRUE(run("file.saveACopy", json::Value{{"path", (dir / "fourth.qdrl").string()}}));
    EXPECT_EQ(s.active_state()->doc->title, "third");
    // A title of its own, not its file's name, stays.
    s.add_document(DocState::new_(document(1, false, "Annual Report"), dir / "report.qdrl"));
    ASSERT_TRUE(run("file.saveAs", json::Value{{"path", (dir / "report-2.qdrl").string()}}));
    EXPECT_EQ(s.active_state()->doc->title, "Annual Report");
}

TEST_F(Files, OpenBytesRevertCloseActivate) {
    auto bytes = format::save(sample());
    ASSERT_TRUE(bytes);
    // The given name replaces the title the package carries. No path comes with bytes, which is
    // why the revert below is refused.
    auto r = run("file.openBytes", json::Value{{"name", "Book"}, {"base64", cmd::file::base64_encode(*bytes)}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(s.active_state()->doc->title, "Book");
    // Valid base64 whose content is no package, so the failure comes from reading the document,
    // not from decoding.
    EXPECT_NE(error("file.openBytes", json::Value{{"base64", "aGVsbG8="}}), "(ok)");  // "hello"
    EXPECT_EQ(error("file.revert", params("{}")),
              "invalid parameters for `file.revert`: the document has no file to revert to");

    const fs::path file = dir / "r.qdrl";
    ASSERT_TRUE(run("file.saveAs", json::Value{{"path", file.string()}}));
    DocState& st = *s.active_state();
    // Taken after the save, as a first save may rename the document and the text must match what
    // the file holds.
    const std::string on_disk = text_of(*st.doc);
    ASSERT_TRUE(run("edit.transparencyBlendSpace", R"({"space": "rgb"})"));
    ASSERT_TRUE(run("file.revert"));
    EXPECT_EQ(text_of(*st.doc), on_disk);
    // A revert cannot be undone: the steps before it applied to a document that is no longer
    // there. `st` stays usable, since the document is replaced within the same state.
    EXPECT_TRUE(st.history.undo.empty());
    EXPECT_FALSE(st.unsaved());

    ASSERT_TRUE(run("file.new"));
    EXPECT_EQ(*s.active, 1u);
    EXPECT_EQ(error("file.activate", params(R"({"index": 7})")), "no open document 7");
    // Indexes 0 and 1 are in use here, so 2 is the first one past the end.
    EXPECT_EQ(error("file.close", params(R"({"index": 2})")), "no open document 2");
    ASSERT_TRUE(run("file.activate", R"({"index": 0})"));
    EXPECT_EQ(*s.active, 0u);
    // Without an index the active document is closed, here index 0. The one left is "Untitled-1"
    // although it came second: the number counts new documents, not open ones.
    ASSERT_TRUE(run("file.close"));
    ASSERT_EQ(s.docs.size(), 1u);
    EXPECT_EQ(s.active_state()->doc->title, "Untitled-1");
}

TEST_F(Files, RecoveryWritesReopensAndNeverTwice) {
    EXPECT_EQ(error("file.recovery.open", params("{}")), "no recovery folder (give `dir`)");
    s.recovery_dir = dir;
    s.add_document(DocState::new_(sample()));
    ASSERT_TRUE(run("edit.transparencyBlendSpace", R"({"space": "rgb"})"));
    const std::string text = text_of(*s.active_state()->doc);
    s.add_document(DocState::new_(document(1, false, "Clean")));
    ASSERT_TRUE(run("file.recovery.save"));
    std::size_t packages = 0;
    for (const auto& e : fs::directory_iterator(dir)) packages += e.path().extension() == ".qdrl";
    EXPECT_EQ(packages, 1u);                           // the clean document has none
    // The package is on disk but not listed, because the session that wrote it still holds its
    // lock; offering it would reopen a document in use.
    EXPECT_EQ(run("file.recovery.list")->size(), 0u);  // our own session is alive

    // Another session, ended: its lock file is free, so its document comes back, unsaved.
    for (const auto& e : fs::directory_iterator(dir)) {
        // What stands before the first dash names the session, so swapping it gives the files to
        // an invented one: `<session>-7.qdrl` becomes `0123456789abcdef-7.qdrl`. Should the
        // iteration meet a renamed file again, it is renamed to itself, which changes nothing.
        const std::string name = e.path().filename().string();
        if (name.ends_with(".qdrl") || name.ends_with(".json"))
            fs::rename(e.path(), dir / ("0123456789abcdef-" + name.substr(name.find('-') + 1)));
    }
    // Creates an empty lock file that nobody holds, as a session that ended without cleaning up
    // would leave.
    std::ofstream(dir / "0123456789abcdef.lock");
    ASSERT_EQ(run("file.recovery.list")->size(), 1u);
    // A second session in the same process plays the program started again; it shares nothing with
    // the first but the folder.
    Session next;
    next.recovery_dir = dir;
    auto r = next.execute("file.recovery.open", json::Value::object());
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ((*r)["opened"].size(), 1u);
    const DocState& back = *next.active_state();
    EXPECT_EQ(text_of(*back.doc), text);
    EXPECT_TRUE(back.unsaved());
    // Renamed to the new document: a second run finds nothing; the ended session's lock is gone.
    EXPECT_EQ((*next.execute("file.recovery.open", json::Value::object()))["opened"].size(), 0u);
    EXPECT_FALSE(fs::exists(dir / "0123456789abcdef.lock"));
    // Closing discards its files.
    next.close_document(0);
    // Zero over the whole folder also shows that recovery renamed the files instead of copying
    // them, since a copy would leave a package under the ended session's name.
    packages = 0;
    for (const auto& e : fs::directory_iterator(dir)) packages += e.path().extension() == ".qdrl";
    EXPECT_EQ(packages, 0u);
}

TEST_F(Files, Snippets) {
    doc::Document d = sample();
    const doc::ItemId box = add_box(d, 0, {50, 60, 80, 90});
    s.add_document(DocState::new_(std::move(d)));
    DocState& st = *s.active_state();
    // Only the second box is selected, so the snippet holds one item and each placing adds exactly
    // one id.
    st.selection.items = {box};
    auto exported = run("snippet.export");
    ASSERT_TRUE(exported) << exported.error().message();
    const std::string base64 = (*exported)["base64"];
    ASSERT_TRUE(run("snippet.export", json::Value{{"path", (dir / "s.qdrl").string()}}));

    // `nextId` is the last id given out, so the first placed item gets n + 1 and the second n + 2.
    const std::uint64_t n = st.doc->nextId;
    auto placed = run("snippet.place", json::Value{{"base64", base64}, {"x", 10}, {"y", 20}});
    ASSERT_TRUE(placed) << placed.error().message();
    EXPECT_EQ(placed->dump(), "{\"ids\":[" + std::to_string(n + 1) + "]}");
    EXPECT_EQ(st.selection.items, std::vector{doc::ItemId{n + 1}});
    const geom::Rect b = st.doc->item(doc::ItemId{n + 1})->bounds();
    // `x` and `y` place the top left corner: the box moves from (50, 60) to (10, 20). Without
    // them, as in the next placing, it keeps its old position.
    EXPECT_EQ(b.x0, 10);
    EXPECT_EQ(b.y0, 20);
    ASSERT_TRUE(run("snippet.place", json::Value{{"path", (dir / "s.qdrl").string()}}));  // not moved
    EXPECT_EQ(st.doc->item(doc::ItemId{n + 2})->bounds().x0, 50);

    // Holding the pointer keeps the old document alive, and comparing pointers at the end shows
    // that the refused placings did not even swap in an equal copy.
    const DocPtr before = st.doc;
    EXPECT_EQ(error("snippet.place", json::Value{{"base64", base64}, {"spread", 5}}), "no spread Doc(5)");
    EXPECT_EQ(error("snippet.place", params("{}")), "invalid parameters for `place`: missing `path` or `base64`");
    st.selection.items.clear();
    // An empty selection still gives a valid snippet, so it is placing it that must be refused.
    auto empty = cmd::file::snippet_bytes(s);
    ASSERT_TRUE(empty);
    EXPECT_EQ(error("snippet.place", json::Value{{"base64", cmd::file::base64_encode(*empty)}}),
              "invalid parameters for `snippet.place`: the snippet is empty");
    // The base64 text is an empty JSON record, which parses but lacks what a snippet must have.
    // Finding the prefix at position 0 leaves the name of the field open.
    EXPECT_EQ(error("snippet.place", json::Value{{"base64", "e30="}}).rfind("missing field", 0), 0u);
    EXPECT_EQ(st.doc, before);

    // Into another document: the swatches and styles it lacks come along by name, once.
    ASSERT_TRUE(run("file.new"));
    DocState& other = *s.active_state();
    // A document is shared and constant once in the state, so the swatch is taken out of a clone,
    // which then replaces it. The name is copied before the swatch it belongs to is removed.
    doc::Document changed = other.doc->clone();
    ASSERT_FALSE(changed.swatches.empty());
    const std::string removed = changed.swatches.back().name;
    changed.swatches.mut().pop_back();
    other.doc = std::make_shared<const doc::Document>(std::move(changed));
    const std::size_t swatches = other.doc->swatches.size();
    ASSERT_TRUE(run("snippet.place", json::Value{{"base64", base64}}));
    ASSERT_TRUE(run("snippet.place", json::Value{{"base64", base64}}));
    // Two placings add one swatch: the first brings the missing one, the second finds it by name.
    // A duplicate would make it swatches + 2.
    EXPECT_EQ(other.doc->swatches.size(), swatches + 1);
    EXPECT_TRUE(other.doc->swatch(removed));
}

// A command that changes the document and then throws, so the test can tell the state before the
// command from the half-finished one.
EngineResult<json::Value> crash(Session& s, const json::Value&) {
    (void)s.edit([](doc::Document& d, doc::Selection&) -> EngineResult<void> {
        d.title = "changed";
        return {};
    });
    throw std::runtime_error("boom");
}

TEST_F(Files, CrashPathWritesRecoveryFiles) {
    // Static storage keeps the row alive beyond the test's body, as the fixture's session, which
    // is given the table, is destroyed after it.
    static const cmd::CommandSpec ROWS[] = {
        {.id = "test.crash",
         .label = "Crash",
         .params = "{}",
         .enabled = cmd::always,
         .run = crash,
         .logged = true,
         .edits = true},
    };
    s.table = ROWS;
    s.recovery_dir = dir;
    doc::Document d = sample();
    d.title = "edited";
    DocState state = DocState::new_(document());
    state.doc = std::make_shared<const doc::Document>(std::move(d));  // unsaved changes
    s.add_document(std::move(state));
    // The exception does not leave `execute`: the caller gets a failed result, and the recovery
    // files are already written by then.
    EXPECT_FALSE(s.execute("test.crash", json::Value::object()));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().extension().string());
    // Directory order is unspecified, so the extensions are sorted before the comparison. Exactly
    // one of each is expected: the package, its JSON companion and the session's lock.
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{".json", ".lock", ".qdrl"}));
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".qdrl") {
            auto read = cmd::file::from_bytes(*format::read_file(e.path()));
            ASSERT_TRUE(read);
            EXPECT_EQ(read->document.title, "edited");  // the document as it was before the command
        }
}

// A path that is no plain file (a FIFO here, which would block a reader that waits for a
// writer) is refused at once by every command that reads one.
TEST_F(Files, PathsThatAreNotFilesAreRefusedAtOnce) {
    const fs::path fifo = dir / "pipe.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string refused = fifo.string() + ": not a regular file";
    EXPECT_EQ(error("file.open", json::Value{{"path", fifo.string()}}), refused);
    // The state is given the FIFO as its own path, so that `file.revert` has something to try to
    // read.
    s.add_document(DocState::new_(sample(), fifo));
    const std::pair<const char*, json::Value> cases[] = {
        {"file.revert", json::Value::object()},
        {"file.place", json::Value{{"path", fifo.string()}}},
        {"snippet.place", json::Value{{"path", fifo.string()}}},
    };
    for (const auto& [id, p] : cases) EXPECT_EQ(error(id, p), refused) << id;
    EXPECT_EQ(s.docs.size(), 1u);
}

// Saving keeps what the user set up: a link stays a link, a private file stays private.
TEST_F(Files, SavesKeepLinksAndModes) {
    s.add_document(DocState::new_(sample()));
    const fs::path real = dir / "real.qdrl", link = dir / "link.qdrl";
    ASSERT_TRUE(run("file.saveAs", json::Value{{"path", real.string()}}));
    // Owner read and write only, likely different from what a newly created file would get, so a
    // save that replaced the file without carrying its mode over would show.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real.qdrl", link);
    ASSERT_TRUE(run("edit.transparencyBlendSpace", R"({"space": "rgb"})"));
    // Saving over the link is allowed because its target is this same document's file, not one
    // open in another tab.
    ASSERT_TRUE(run("file.saveAs", json::Value{{"path", link.string()}}));
    // Each save follows a further change, so the comparison at the end shows that the last one
    // reached the real file through the link.
    ASSERT_TRUE(run("edit.transparencyBlendSpace", R"({"space": "cmyk"})"));
    ASSERT_TRUE(run("file.save"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    auto read = cmd::file::from_bytes(*format::read_file(real));
    ASSERT_TRUE(read);
    EXPECT_EQ(text_of(read->document), text_of(*s.active_state()->doc));
}

// Every unsaved document is tried and every failure named; temporaries that a killed writer
// left in the folder go when it is first taken.
TEST_F(Files, RecoverySaveTriesEveryDocument) {
    s.recovery_dir = dir;
    std::ofstream(dir / ".0123456789abcdef-7.qdrl.tmp-AbC123") << "partial";
    for (const char* title : {"A", "B", "C"}) {
        DocState state = DocState::new_(document(1, false, title));
        // Without a saved document to compare with, the state counts as unsaved and recovery has
        // to write it.
        state.saved.reset();  // unsaved
        s.add_document(std::move(state));
    }
    ASSERT_TRUE(recovery::save(s, dir));
    EXPECT_FALSE(fs::exists(dir / ".0123456789abcdef-7.qdrl.tmp-AbC123"));
    std::map<std::string, fs::path> packages;  // by title
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".qdrl") {
            auto read = cmd::file::from_bytes(*format::read_file(e.path()));
            ASSERT_TRUE(read);
            packages[read->document.title] = e.path();
        }
    ASSERT_EQ(packages.size(), 3u);
    // A and B cannot be written (a folder stands in the way); C still is.
    for (const char* title : {"A", "B"}) {
        // A folder takes the place of each package, and a file cannot be put over a folder. This
        // blocks the two writes whatever rights the test runs with.
        fs::remove(packages[title]);
        fs::create_directories(packages[title] / "in-the-way");
    }
    // C's package is removed first, so finding it again shows that it was written after A and B
    // had failed.
    fs::remove(packages["C"]);
    auto failed = recovery::save(s, dir);
    ASSERT_FALSE(failed);
    const std::string message = failed.error().message();
    EXPECT_TRUE(message.starts_with("A: " + packages["A"].string() + ": ")) << message;
    EXPECT_NE(message.find("; B: " + packages["B"].string() + ": "), std::string::npos) << message;
    EXPECT_TRUE(fs::is_regular_file(packages["C"]));
    // Each failure apart, with its reason's template and values, the system's message a text the
    // interface translates; the one template of them all makes the same message.
    const auto each = recovery::save_each(s, dir);
    ASSERT_TRUE(each);
    ASSERT_EQ(each->size(), 2u);
    // The cause is cut out of the message because its wording is the system's. If A's prefix is 20
    // characters long and "; B: " starts at 34, the 14 characters between are the cause; B meets
    // the same obstacle and so has the same one.
    const std::string cause = message.substr(("A: " + packages["A"].string() + ": ").size(),
                                             message.find("; B: ") - ("A: " + packages["A"].string() + ": ").size());
    for (std::size_t i = 0; i < 2; ++i) {
        const char* title = i == 0 ? "A" : "B";
        EXPECT_EQ((*each)[i].title, title);
        EXPECT_EQ((*each)[i].reason, (Said{"{}: {}", {packages[title].string(), cause}}));
        // Arguments count from 0, so 1 is the cause; the path before it is not checked here.
        EXPECT_EQ((*each)[i].reason.form(1), Said::Form::Text);
    }
    const Said joined = recovery::failures_said(*each);
    EXPECT_EQ(joined, (Said{"{}: {}: {}; {}: {}: {}",
                            {"A", packages["A"].string(), cause, "B", packages["B"].string(), cause}}));
    EXPECT_EQ(joined.text(), message);
    EXPECT_EQ(failed.error().reason(), joined);
}

// File names that reach a reply are UTF-8, whatever the file system holds.
TEST_F(Files, RecoveryNamesAreUtf8) {
    // The byte FF occurs in no valid UTF-8 text, though a file system that takes names as plain
    // bytes accepts it. The folder is not created here; the save below has to do that.
    const fs::path odd = dir / "r\xFF";
    s.add_document(DocState::new_(sample()));
    s.active_state()->saved.reset();
    ASSERT_TRUE(recovery::save(s, odd));
    for (const auto& e : fs::directory_iterator(odd)) {
        const std::string name = e.path().filename().string();
        if (name.ends_with(".qdrl") || name.ends_with(".json"))
            fs::rename(e.path(), odd / ("0123456789abcdef-" + name.substr(name.find('-') + 1)));
    }
    // No lock file exists for the invented session this time, and its document is listed all the
    // same: a missing lock counts as a session that has ended.
    const json::Value list = recovery::list(odd);
    ASSERT_EQ(list.size(), 1u);
    const std::string file = list[0]["file"].get<std::string>();
    EXPECT_TRUE(json::utf8::valid(file)) << file;
    // The one bad byte comes out as the three bytes of U+FFFD, the replacement character, while
    // the rest of the path is unchanged.
    EXPECT_NE(file.find("r\xEF\xBF\xBD/0123456789abcdef-"), std::string::npos) << file;
}

TEST(Recovery, DefaultDir) {
    const char* state = std::getenv("XDG_STATE_HOME");
    // Copied at once, because setenv may make the text getenv pointed to invalid. Afterwards
    // `state` serves only to tell whether the variable was set, and the copy is what gets
    // restored.
    const std::string saved_state = state ? state : "";
    ::setenv("XDG_STATE_HOME", "/x/state", 1);
    EXPECT_EQ(recovery::default_dir(), fs::path("/x/state/Brivane/Recovery"));
    ::unsetenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    // HOME may be unset or empty where tests run, and then there is no expected path to compare
    // with.
    if (home && *home) {
        EXPECT_EQ(recovery::default_dir(), fs::path(home) / ".local/state/Brivane/Recovery");
    }
    if (state) ::setenv("XDG_STATE_HOME", saved_state.c_str(), 1);
}

}  // namespace

}  // namespace file_test
