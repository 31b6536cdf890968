/*
 * Runs the library and conveyor commands through a session, and the library's own reader and
 * writer directly. Frames are made with a command, selected by writing to the session state and
 * then stored; what was stored is read back through the list and JSON commands, from the file on
 * disk, or by placing copies in the document. File texts are compared byte for byte, so a change
 * in the writer's spacing or member order fails here. Steps within a test depend on each other,
 * because the open library, the selection and the conveyor carry over.
 */
#include "engine/cmd/library.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/selection.h"
#include "engine/session.h"
#include "fixture.h"
#include "json/record.h"
#include "placed_fixtures.h"

namespace brivane::engine {
namespace library_test {

namespace fs = std::filesystem;
using json::Value;
using testing::params;

// Binary mode keeps the bytes as they are on disk, which the exact comparisons need. A file that
// cannot be opened reads as an empty text.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string run_command(const std::string& command) {
    FILE* p = ::popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    // The output is read to its end before pclose waits for the command, so the command cannot
    // block on a full pipe. What is appended is the raw wait status: 0 for success, while on Linux
    // an exit code of 1 shows as 256.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    out += "\nexit " + std::to_string(::pclose(p));
    return out;
}

// A session with one one-page document and a folder of its own for library files.
class Library : public ::testing::Test {
protected:
    Session s;
    fs::path dir;

    void SetUp() override {
        // The process id and the test's name keep tests that run side by side out of each other's
        // folders. A folder left by an earlier run is removed first, since one test expects it to
        // be empty.
        dir = fs::temp_directory_path() / fmt::format("brivane-library-{}-{}", ::getpid(),
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        s.add_document(DocState::new_(testing::document()));
    }
    void TearDown() override { fs::remove_all(dir); }

    // A refused command is recorded as a test failure with its message, and the test goes on with
    // a null value in place of the answer.
    Value run(const char* id, Value p = Value::object()) {
        auto r = s.execute(id, p);
        EXPECT_TRUE(r) << id << ": " << (r ? "" : r.error().message());
        return r ? *r : Value();
    }
    // Success gives "(ok)", so a command that should have been refused shows up as a plain
    // mismatch with the expected message.
    std::string error(const char* id, Value p = Value::object()) {
        auto r = s.execute(id, p);
        return r ? "(ok)" : r.error().message();
    }
    std::uint64_t frame(geom::Rect r, const char* shape = "rectangle", const char* content = "unassigned") {
        return run("frame.create", {{"rect", {r.x0, r.y0, r.x1, r.y1}}, {"shape", shape}, {"content", content}})["id"];
    }
    void select(std::vector<std::uint64_t> ids) {
        // The selection is replaced whole, so nothing from an earlier step stays in it. The ids
        // keep their order, which decides the order of items on the conveyor.
        s.active_state()->selection = doc::Selection{};
        for (auto id : ids) s.active_state()->selection.items.push_back(doc::ItemId{id});
    }
    std::vector<doc::ItemId> selected() const { return s.active_state()->selection.items; }
    std::size_t top_items() const { return s.active_state()->doc->spreads.front()->items.size(); }
    geom::Rect bounds(std::uint64_t id) const { return s.active_state()->doc->item(doc::ItemId{id})->bounds(); }
    std::string path(const char* name) const { return (dir / name).string(); }
};

TEST_F(Library, NewOpenAndWhereItSaves) {
    // Without a path nothing is written, before or after an item is added.
    EXPECT_EQ(run("library.new"), Value());
    select({frame({10, 10, 50, 50})});
    EXPECT_EQ(run("library.add"), (Value{{"index", 0}}));
    EXPECT_TRUE(fs::is_empty(dir));

    // With a path: the 17-byte empty library, which reads back with no items.
    const std::string file = path("Library.bvlib");
    run("library.new", {{"path", file}});
    EXPECT_EQ(slurp(file), "{\n  \"items\": []\n}");
    EXPECT_EQ(run("library.open", {{"path", file}}), (Value{{"items", 0}}));

    // "json" wins over "path", and the library saves nowhere.
    const std::string other = path("other.bvlib");
    // The frame is still selected, so the next library.add stores an item; neither `other` nor the
    // file opened before it may change.
    EXPECT_EQ(run("library.open", {{"json", "{\"items\": []}"}, {"path", other}}), (Value{{"items", 0}}));
    run("library.add");
    EXPECT_FALSE(fs::exists(other));
    EXPECT_EQ(slurp(file), "{\n  \"items\": []\n}");

    // Shape errors give a position in the text. A repeated member is reported at the end of its
    // second key, column 21; an absent member or a wrong type at the end of the text, such as
    // column 17 for the 17 characters of {"items": [true]}. A file that cannot be opened gives the
    // system's message behind its path, without the parameter prefix.
    const struct {
        Value p;
        std::string message;
    } refused[] = {
        {Value::object(), "invalid parameters for `library.open`: `path` or `json` required"},
        {{{"path", 7}}, "invalid parameters for `library.open`: `path` must be a text"},
        {{{"json", 7}}, "invalid parameters for `library.open`: `json` must be a text"},
        {{{"path", path("none.bvlib")}}, path("none.bvlib") + ": No such file or directory"},
        {{{"json", "{\"items\": [], \"items\": []}"}},
         "invalid parameters for `library.open`: not a library: duplicate field `items` at line 1 column 21"},
        {{{"json", "{}"}},
         "invalid parameters for `library.open`: not a library: missing field `items` at line 1 column 2"},
        {{{"json", "{\"items\": [{\"name\": \"a\", \"snippet\": \"\"}]}"}},
         "invalid parameters for `library.open`: not a library: missing field `description` at line 1 column 41"},
        {{{"json", "7"}},
         "invalid parameters for `library.open`: not a library: invalid type: integer `7`, expected struct Library at "
         "line 1 column 1"},
        {{{"json", "{\"items\": [true]}"}},
         "invalid parameters for `library.open`: not a library: invalid type: boolean `true`, expected struct "
         "LibraryItem at line 1 column 17"},
    };
    for (const auto& [p, message] : refused) EXPECT_EQ(error("library.open", p), message) << p.dump();
    // A refused file leaves the open library as it was.
    EXPECT_EQ(run("library.list").size(), 1u);
}

TEST_F(Library, DefaultNamesAndTheFileForm) {
    const std::string file = path("named.bvlib");
    run("library.new", {{"path", file}});
    const auto a = frame({10, 10, 50, 50}), b = frame({60, 10, 90, 50}), c = frame({100, 10, 150, 50});
    const auto text = frame({10, 100, 50, 150}, "rectangle", "text");
    const auto oval = frame({60, 100, 90, 150}, "ellipse");
    const auto labelled = frame({100, 100, 150, 150});
    // The session holds its document as shared and const, so an edit outside a command copies it,
    // changes the copy and puts that in its place.
    doc::Document d = *s.active_state()->doc;
    d.item_mut(doc::ItemId{labelled})->label = "Logo";
    s.active_state()->doc = std::make_shared<const doc::Document>(std::move(d));

    // The default name is the count for several objects. For a single one it is the label if there
    // is one, otherwise the kind: the labelled frame is a rectangle too, yet it is stored as
    // "Logo".
    const struct {
        std::vector<std::uint64_t> ids;
        const char* name;
    } cases[] = {{{a, b, c}, "3 objects"}, {{text}, "text frame"}, {{oval}, "ellipse"}, {{labelled}, "Logo"}};
    for (const auto& [ids, name] : cases) {
        select(ids);
        run("library.add");
        EXPECT_EQ(run("library.list").back()["name"], name);
    }
    select({a});
    EXPECT_EQ(run("library.add", {{"name", "Box"}, {"description", "d"}}), (Value{{"index", 4}}));

    // Reopened from its file: the same items, each with its members in declared order.
    run("library.open", {{"path", file}});
    const Value listed = run("library.list");
    ASSERT_EQ(listed.size(), 5u);
    // `index` is the position in the list; it is not among the members written to the file.
    EXPECT_EQ(listed[4], (Value{{"description", "d"}, {"index", 4}, {"name", "Box"}}));
    const std::string pretty = slurp(file);
    // The snippet's text is not fixed by this test, so it is taken from the file and put into the
    // expected strings.
    const Value item = Value::parse(pretty)["items"][4];
    const std::string snippet = item["snippet"];
    EXPECT_EQ(pretty.substr(pretty.rfind("    {")),
              "    {\n      \"name\": \"Box\",\n      \"description\": \"d\",\n      \"snippet\": \"" + snippet +
                  "\"\n    }\n  ]\n}");
    const std::string compact = run("library.json")["json"];
    EXPECT_EQ(compact.substr(compact.rfind("{\"name\"")),
              "{\"name\":\"Box\",\"description\":\"d\",\"snippet\":\"" + snippet + "\"}]}");
    EXPECT_EQ(compact.find('\n'), std::string::npos);
    // rfind with position 0 can match at the start alone, so this tests a prefix.
    EXPECT_EQ(compact.rfind("{\"items\":[{\"name\":\"3 objects\",\"description\":\"\",\"snippet\":\"", 0), 0u);
    EXPECT_EQ(Value::parse(compact), Value::parse(pretty));

    // Another JSON reader agrees on both texts, byte for byte, member order and all.
    std::ofstream(dir / "compact.json") << compact;
    // The script refuses repeated keys, then writes the parsed data again in both layouts and
    // compares each with the library's text. Each stream is a temporary that closes at the end of
    // its statement, so both files are complete before Python starts.
    std::ofstream(dir / "check.py") << "import json, sys\n"
                                       "def pairs(p):\n"
                                       "    keys = [k for k, _ in p]\n"
                                       "    assert len(set(keys)) == len(keys), keys\n"
                                       "    return dict(p)\n"
                                       "pretty = open(sys.argv[1]).read(); compact = open(sys.argv[2]).read()\n"
                                       "a = json.loads(pretty, object_pairs_hook=pairs)\n"
                                       "assert json.dumps(a, indent=2) == pretty\n"
                                       "assert json.dumps(a, separators=(',', ':')) == compact\n"
                                       "print(list(a), list(a['items'][4]))\n";
    // Two newlines in a row: print ends its line with one, and run_command puts another before the
    // exit status.
    EXPECT_EQ(
        run_command("python3 " + (dir / "check.py").string() + " " + file + " " + (dir / "compact.json").string()),
        "['items'] ['name', 'description', 'snippet']\n\nexit 0");

    // Removing and adding again: the file is still the library's whole text.
    run("library.open", {{"path", file}});
    run("library.remove", {{"index", 0}});
    run("library.add", {{"name", "Again"}});
    const std::string again = slurp(file);
    EXPECT_EQ(again, *json::to_file_text(*s.library));
    EXPECT_EQ(cmd::library::Library::parse(again)->items.back().name, "Again");
    // Five items, less the removed one, plus "Again".
    EXPECT_EQ(cmd::library::Library::parse(again)->items.size(), 5u);
}

TEST_F(Library, PlaceRemoveAndClose) {
    run("library.new");
    const auto a = frame({10, 20, 50, 60});
    select({a});
    run("library.add");
    run("library.add");
    const struct {
        const char* p;
        std::string message;
    } refused[] = {
        {R"({})", "`index` required"},
        {R"({"index": 1.5})", "`index` must be a whole number, 0 or more"},
        {R"({"index": -1})", "`index` must be a whole number, 0 or more"},
        {R"({"index": "0"})", "`index` must be a whole number, 0 or more"},
        {R"({"index": 2})", "no item 2"},
    };
    // Placing and removing refuse the same indices with the same words. Two items are stored, so 2
    // is the first index past the end.
    for (const auto& [p, message] : refused) {
        EXPECT_EQ(error("library.place", params(p)), "invalid parameters for `library.place`: " + message) << p;
        EXPECT_EQ(error("library.remove", params(p)), "invalid parameters for `library.remove`: " + message) << p;
    }

    // Only "x": the stored position; one undo step, the copy selected.
    const auto undo = s.active_state()->history.undo.size();
    // A position needs both coordinates: `x` alone is ignored and the copy lands exactly on the
    // original.
    const Value placed = run("library.place", {{"index", 0}, {"x", 300}});
    ASSERT_EQ(placed["ids"].size(), 1u);
    const std::uint64_t copy = placed["ids"][0];
    EXPECT_EQ(bounds(copy), bounds(a));
    EXPECT_EQ(selected(), std::vector{doc::ItemId{copy}});
    EXPECT_EQ(s.active_state()->history.undo.size(), undo + 1);
    EXPECT_EQ(s.active_state()->history.undo.back().label, "Place Item");
    // With both given, the top left corner goes to (300, 400) and the 40 by 40 size is kept, hence
    // 340 and 440.
    const std::uint64_t moved = run("library.place", {{"index", 1}, {"x", 300}, {"y", 400}})["ids"][0];
    EXPECT_EQ(bounds(moved), (geom::Rect{300, 400, 340, 440}));

    run("library.remove", {{"index", 0}});
    EXPECT_EQ(run("library.list").size(), 1u);
    run("library.close");
    // Without a library, listing is refused as not available, while adding and placing report the
    // same state as a parameter error.
    EXPECT_EQ(error("library.list"), "command `library.list` is not available right now: no library open");
    EXPECT_EQ(error("library.add"), "invalid parameters for `library.add`: no library open");
    EXPECT_EQ(error("library.place", {{"index", 0}}), "invalid parameters for `library.place`: no library open");
}

// What a save writes is the pretty writer's text exactly, whatever the strings hold; a file of
// another shape the record reader takes (extra members, an item as a list) opens as it reads it.
TEST_F(Library, SavedTextIsTheWritersAndOtherShapesOpen) {
    cmd::library::Library lib;
    lib.path = path("odd.bvlib");
    lib.add({"plain", "", "QUJDRA=="});
    // Quotes, backslashes, control characters and two-byte UTF-8 run through the writer's escaping
    // in all three members.
    lib.add({"quote \" and \\ \xc3\xa9", "line\nbreak\ttab", "not \"Base64\" \x7f \xc3\xa9 \x01 \\"});
    lib.add({"", "", std::string(200, 'A') + "\n"});
    ASSERT_TRUE(lib.save());
    // Three forms must agree: the bytes on disk, the general record writer's text and the
    // library's own file_text().
    const std::string written = slurp(*lib.path);
    EXPECT_EQ(written, *json::to_file_text(lib));
    EXPECT_EQ(lib.file_text(), written);
    EXPECT_EQ(cmd::library::Library::parse(written)->items, lib.items);
    EXPECT_EQ(run("library.open", {{"path", *lib.path}}), (Value{{"items", 3}}));
    EXPECT_EQ(s.library->items, lib.items);
    // Snippets copied (below 2 kB) and held apart, some escaped, and batches ended by their
    // pieces (many items of 2 kB) and by their bytes (items of 1 MiB).
    cmd::library::Library many;
    many.path = path("many.bvlib");
    // The lengths cycle through 2047, 2048 and 2049, so snippets fall just below, on and just
    // above the 2 kB limit.
    for (int i = 0; i < 1600; ++i)
        many.add({fmt::format("item {}", i), "", std::string(2047 + i % 3, static_cast<char>('A' + i % 26))});
    for (int i = 0; i < 3; ++i) many.add({"large", "d", std::string(std::size_t{1} << 20, 'z')});
    // Long enough to be held apart, with the two characters that need escaping at its very end.
    many.add({"escaped", "", std::string(5000, 'q') + "\"\\"});
    ASSERT_TRUE(many.save());
    const std::string many_written = slurp(*many.path);
    EXPECT_EQ(many_written, *json::to_file_text(many));
    EXPECT_EQ(many.file_text(), many_written);

    // Unknown members are skipped, and an item written as a list is read in the order name,
    // description, snippet.
    const struct {
        const char* text;
        std::size_t items;
    } shapes[] = {
        {R"({"items": [{"name": "a", "description": "", "snippet": "", "more": 1}]})", 1},
        {R"({"items": [["a", "d", "s"]], "other": true})", 1},
        {R"({"items": [{"name": "a", "description": "", "snippet": ""}, ["b", "", ""]]})", 2},
    };
    for (const auto& [text, items] : shapes) {
        EXPECT_EQ(run("library.open", {{"json", text}}), (Value{{"items", items}})) << text;
        EXPECT_EQ(run("library.list")[0]["name"], "a") << text;
    }
    EXPECT_EQ(error("library.open", {{"json", R"({"items": [{"name": 1, "description": "", "snippet": ""}]})"}}),
              "invalid parameters for `library.open`: not a library: invalid type: integer `1`, expected a string at "
              "line 1 column 58");
}

// A save replaces the file whole: the previous file is never rewritten in place, and a save that
// fails keeps the change in memory.
TEST_F(Library, SaveReplacesTheFileAtomically) {
    const std::string file = path("kept.bvlib");
    run("library.new", {{"path", file}});
    // The link is a second name for the same file. Writing in place would change what it shows;
    // replacing the file leaves the link on the old contents.
    const fs::path old = dir / "old-link";
    fs::create_hard_link(file, old);
    select({frame({10, 10, 50, 50})});
    run("library.add");
    EXPECT_EQ(slurp(old), "{\n  \"items\": []\n}");
    EXPECT_EQ(Value::parse(slurp(file))["items"].size(), 1u);
    // No entry with ".tmp-" in its name may be left beside the library after a save.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();

    const fs::path gone = dir / "gone";
    fs::create_directories(gone);
    const std::string lost = (gone / "lib.bvlib").string();
    // The folder must exist for the library to be created; removing it afterwards makes each later
    // save fail.
    run("library.new", {{"path", lost}});
    fs::remove_all(gone);
    // The command after `<<` runs again only if the check fails, so on success a single item has
    // been added and the next line finds one.
    EXPECT_EQ(error("library.add").rfind(lost + ": ", 0), 0u) << error("library.add");
    EXPECT_EQ(run("library.list").size(), 1u);
    EXPECT_EQ(error("library.remove", {{"index", 0}}).rfind(lost + ": ", 0), 0u);
    EXPECT_EQ(run("library.list").size(), 0u);
    // This add fails to save as well, but its item stays in memory and is the one counted at the
    // end.
    EXPECT_NE(error("library.add"), "(ok)");
    // A failed new library leaves the open one.
    EXPECT_NE(error("library.new", {{"path", lost}}), "(ok)");
    EXPECT_EQ(run("library.list").size(), 1u);
}

TEST_F(Library, Conveyor) {
    const auto a = frame({10, 10, 50, 50}), b = frame({60, 10, 90, 40}, "ellipse");
    // Selected back to front on purpose: the conveyor must follow the selection's order, so the
    // ellipse comes first.
    select({b, a});
    EXPECT_EQ(run("conveyor.collect"), (Value{{"count", 2}}));
    EXPECT_EQ(selected(), (std::vector{doc::ItemId{b}, doc::ItemId{a}}));
    EXPECT_EQ(run("conveyor.list"), (Value{"ellipse", "rectangle"}));
    // Given ids are taken instead of the selection. The rectangle is on the conveyor already and
    // is added again, and `count` is the total of three.
    EXPECT_EQ(run("conveyor.collect", {{"ids", {a}}}), (Value{{"count", 3}}));

    // Placed in turn from the front; "keep" leaves the entry.
    const std::uint64_t first = run("conveyor.place", {{"x", 200}, {"y", 300}})["ids"][0];
    // The ellipse measures 30 by 30, so its far corner is at (230, 330).
    EXPECT_EQ(bounds(first), (geom::Rect{200, 300, 230, 330}));
    EXPECT_EQ(run("conveyor.list"), (Value{"rectangle", "rectangle"}));
    // Without a position the copy keeps the place its original had when it was collected.
    const std::uint64_t second = run("conveyor.place")["ids"][0];
    EXPECT_EQ(bounds(second), bounds(a));
    run("conveyor.place", {{"keep", true}});
    EXPECT_EQ(run("conveyor.list").size(), 1u);
    EXPECT_EQ(s.active_state()->history.undo.back().label, "Place");
    // One entry is left, at index 0. An index past the end gets the same message as a conveyor
    // with nothing on it.
    EXPECT_EQ(error("conveyor.place", {{"index", 1}}),
              "invalid parameters for `conveyor.place`: the conveyor is empty");
    run("conveyor.clear");
    EXPECT_EQ(error("conveyor.place"), "invalid parameters for `conveyor.place`: the conveyor is empty");

    // A group and a placed image are named by their kind.
    const std::uint64_t group = run("object.group", {{"ids", {a, b}}})["id"];
    // Copied after the grouping, so that the document put back below holds the group as well as
    // the image.
    doc::Document d = *s.active_state()->doc;
    const doc::ItemId image = testing::add_graphic(d,
                                                   testing::png_of(2, 2,
                                                                   [](std::uint32_t, std::uint32_t) {
                                                                       return testing::Rgba{0, 0, 255, 255};
                                                                   }),
                                                   "blue.png", {200, 200, 260, 260}, {2, 2});
    s.active_state()->doc = std::make_shared<const doc::Document>(std::move(d));
    select({group, image.value});
    run("conveyor.collect");
    EXPECT_EQ(run("conveyor.list"), (Value{"group", "image"}));
}

}  // namespace library_test
}  // namespace brivane::engine
