// The inspection commands on small documents, compared as compact text (keys in byte order).

#include <limits>

#include <gtest/gtest.h>

#include "doc/item/item.h"
#include "doc/page.h"
#include "doc/story.h"
#include "engine/cmd/inspect.h"
#include "engine/session.h"
#include "fixture.h"
#include "geom/shapes.h"
#include "json/write.h"
#include "tools/catalog.h"

namespace inspect_test {

namespace {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::document;
using engine::testing::params;

// Answers every story as overset with three lines in each frame.
struct Composer : StoryComposer {
    // Gives nullopt for a story id the document doesn't hold. Otherwise it adds one entry for each
    // frame of the story, so a story through two frames totals 2 × 3 = 6 lines, the sum the
    // Stories test expects.
    std::optional<StoryFill> compose(const doc::Document& d, doc::StoryId id) const {
        const doc::Story* s = d.story(id);
        if (!s) return std::nullopt;
        StoryFill f;
        f.overset = true;
        for (doc::ItemId frame : s->frames) f.frames.push_back({frame, true, 3});
        return f;
    }
    // Both ways of asking compute the answer anew from the given document and store nothing, so
    // the result doesn't depend on which one the session calls.
    std::optional<StoryFill> cached(const DocPtr& d, doc::StoryId id) override { return compose(*d, id); }
    std::optional<StoryFill> fresh(const doc::Document& d, doc::StoryId id) override { return compose(d, id); }
};

std::vector<cmd::CommandSpec> rows() {
    auto out = cmd::inspect::specs();
    return out;
}

class Inspect : public ::testing::Test {
protected:
    // Runs before each test: the session gets its command table, and smartTextReflow is off before
    // any document is added.
    void SetUp() override {
        session.table = table;
        session.prefs.smartTextReflow = false;
    }
    // Folds success and failure into one text, the compact result or the error message, so a test
    // can compare either with a single EXPECT_EQ.
    std::string run(std::string_view id, const char* p = "{}") {
        auto r = session.execute(id, params(p));
        return r ? json::to_compact(*r) : r.error().message();
    }
    // A failed command is recorded as a test failure with its message, and a default value is
    // returned so that the error is never dereferenced.
    json::Value inspect() {
        auto r = session.execute("document.inspect", json::Value::object());
        EXPECT_TRUE(r) << r.error().message();
        return r ? *r : json::Value();
    }
    // Takes the next id from the document's own counter, so d changes even when the item is never
    // inserted, and items made from one document have different ids. The document must have at
    // least one layer, because the item goes on the first.
    doc::Item item(doc::Document& d, doc::Shape shape, geom::Rect r = {0, 0, 10, 10}) {
        return doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, shape, geom::shapes::rectangle(r));
    }

    // Declared before the session: members are destroyed in reverse order, so the table outlives
    // the session that SetUp hands it to.
    std::vector<cmd::CommandSpec> table = rows();
    Session session;
};

TEST_F(Inspect, Rows) {
    const char* ids[] = {"document.inspect", "app.links", "document.list",
                         "tool.select",      "tool.list", "document.history"};
    // Stops the test on a wrong size, because the loop below reads table[0] to table[5] without a
    // check.
    ASSERT_EQ(table.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(table[i].id, ids[i]);
    // Entry 3 here is row 3 of the table, so the session lists commands in table order. It is
    // enabled although no document is open.
    EXPECT_EQ(json::to_compact(session.commands_value()[3]),
              R"({"enabled":true,"id":"tool.select","label":"Select Tool","menu":[],)"
              R"("params":"{tool: selection|directSelection|type|rectangleFrame|…}","shortcut":null})");
    // Selecting a tool is the one command here that goes into the session log, which ToolSelect
    // counts; no row is marked as editing.
    for (const auto& row : table) EXPECT_EQ(row.logged, row.id == "tool.select");
    for (const auto& row : table) EXPECT_FALSE(row.edits);
}

TEST_F(Inspect, WithoutDocument) {
    // Listing documents works with none open and gives an empty array, while the two commands that
    // need an active document are refused with a message.
    EXPECT_EQ(run("document.list"), "[]");
    EXPECT_EQ(run("document.inspect"), "command `document.inspect` is not available right now: no document open");
    EXPECT_EQ(run("document.history"), "command `document.history` is not available right now: no document open");
    const json::Value links = *session.execute("app.links", {});
    ASSERT_EQ(links.size(), 3u);
    for (const char* key : {"appPage", "github", "website"}) EXPECT_TRUE(links[key].is_string()) << key;
    EXPECT_EQ(run("tool.select", R"({"tool": "hand"})"), R"({"tool":"hand"})");
}

TEST_F(Inspect, ToolSelect) {
    // The result is either compact JSON or an error message, and its first character tells the
    // loop which one it is.
    struct Case {
        const char* params;
        const char* result;
    };
    // A missing `tool` key and parameters that are an array both fall back to `selection`. A value
    // that is present gets no such fallback: a number, an unknown name or an empty text is an
    // error.
    const Case cases[] = {
        {R"({"tool": "zoom"})", R"({"tool":"zoom"})"},
        {"{}", R"({"tool":"selection"})"},
        {R"({"tool": "placeGun"})", R"({"tool":"placeGun"})"},
        {R"({"tool": 3})", "invalid parameters for `tool.select`: `tool` must be a text"},
        {R"({"tool": "note"})", R"({"tool":"note"})"},
        {"[]", R"({"tool":"selection"})"},
        {R"({"tool": "Pen"})", "invalid parameters for `tool.select`: unknown tool `Pen`"},
        {R"({"tool": ""})", "invalid parameters for `tool.select`: unknown tool ``"},
    };
    session.set_tool("hand");
    for (const Case& c : cases) {
        // Every case starts from `hand`, which no case selects, so a success shows as a change of
        // tool and a refusal as no change.
        session.set_tool("hand");
        // The log grows from case to case in the same session, so the count is taken just before
        // the command and compared as a difference.
        const std::size_t logged = session.log.size();
        EXPECT_EQ(run("tool.select", c.params), c.result) << c.params;
        // For `{}` the result starts with a brace, so the tool must be `selection` and the log one
        // entry longer. For `Pen` it starts with "invalid", so the tool stays `hand` and the log
        // keeps its length.
        const bool ok = c.result[0] == '{';
        EXPECT_EQ(session.tool->id(), ok ? json::Value::parse(c.result)["tool"].get<std::string>() : "hand");
        EXPECT_EQ(session.log.size(), logged + (ok ? 1 : 0));
    }
}

TEST_F(Inspect, ToolList) {
    const json::Value groups = *session.execute("tool.list", {});
    ASSERT_EQ(groups.size(), 21u);
    std::vector<std::string> ids;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // Groups 5, 12 and 16 have no tools but still hold their places in the answer, so the
        // positions of later groups don't shift.
        EXPECT_EQ(groups[g].empty(), g == 5 || g == 12 || g == 16) << g;
        for (const auto& tool : groups[g]) ids.push_back(tool["id"].get<std::string>());
    }
    ASSERT_EQ(ids.size(), 37u);
    // Read group after group, the tools come in the same order as the catalog.
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], tools::catalog()[i].id);
    EXPECT_EQ(json::to_compact(groups[14]),
              R"([{"icon":"tool-free-transform","id":"freeTransform","label":"Free Transform Tool","shortcut":"E"},)"
              R"({"icon":"tool-rotate","id":"rotate","label":"Rotate Tool","shortcut":"R"},)"
              R"({"icon":"tool-scale","id":"scale","label":"Scale Tool","shortcut":"S"},)"
              R"({"icon":"tool-shear","id":"shear","label":"Shear Tool","shortcut":"O"}])");
}

TEST_F(Inspect, ListAndHistory) {
    session.add_document(DocState::new_(document(1, false, "One")));
    session.add_document(DocState::new_(document(1, false, "Two"), "/tmp/x/Two.bvdoc"));
    // The history command reads the active document, so the first one is made active before its
    // stacks are filled below.
    session.set_active(0);
    EXPECT_EQ(run("document.history"), R"({"redo":[],"undo":[]})");
    // The command shows just the labels of the undo and redo entries, "Move" and "Rotate", not the
    // documents they hold.
    session.active_state()->history.undo.push_back({"Move", {}, session.active_state()->doc});
    session.active_state()->history.redo.push_back({"Rotate", {}, session.active_state()->doc});
    // The state now points to a newly built document, though made from the same arguments. The
    // list then reports index 0 as dirty and the untouched index 1 as not dirty. The second title
    // is the file name from the path, not "Two".
    session.active_state()->doc = std::make_shared<const doc::Document>(document(1, false, "One"));
    EXPECT_EQ(run("document.history"), R"({"redo":["Rotate"],"undo":["Move"]})");
    EXPECT_EQ(run("document.list"), R"([{"active":true,"dirty":true,"index":0,"title":"One"},)"
                                    R"({"active":false,"dirty":false,"index":1,"title":"Two.bvdoc"}])");
}

TEST_F(Inspect, Pages) {
    doc::Document d = document(5);
    // two spreads of 2 and 3 pages
    std::vector<doc::Page> pages;
    // The pages are copied out first, because shrinking and replacing the spreads below would
    // otherwise lose them.
    for (const auto& s : d.spreads)
        for (const doc::Page& p : s->pages) pages.push_back(p);
    d.spreads.resize(2);
    // Spreads are held through shared pointers, so the changes are made on copies that replace the
    // originals at the end.
    auto first = std::make_shared<doc::Spread>(*d.spreads[0]);
    auto second = std::make_shared<doc::Spread>(*d.spreads[1]);
    first->pages.assign(pages.begin(), pages.begin() + 2);
    second->pages.assign(pages.begin() + 2, pages.end());
    // Places the three pages side by side, at x = 0, 612 and 1224.
    for (std::size_t i = 0; i < 3; ++i) second->pages[i].x = 612.0 * i;
    second->pages[0].parent = doc::SpreadId{999'999};  // a deleted parent spread
    // JSON has no infinity, so the affected bound is written as null while the other three stay
    // numbers.
    second->pages[1].width = std::numeric_limits<double>::infinity();
    d.spreads = {first, second};
    session.add_document(DocState::new_(std::move(d)));

    const json::Value v = inspect();
    EXPECT_EQ(v["pageCount"], 5);
    // Page indexes run on across spreads: the second spread starts at 2, not at 0.
    std::vector<std::uint64_t> indexes;
    for (const auto& spread : v["spreads"])
        for (const auto& page : spread["pages"]) indexes.push_back(page["index"].get<std::uint64_t>());
    EXPECT_EQ(indexes, (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
    // The first page of the second spread is the third of the document, hence the name "3". Its
    // parent id matches nothing and gives null, not an error.
    const json::Value& p2 = v["spreads"][1]["pages"][0];
    EXPECT_TRUE(p2["parent"].is_null());
    EXPECT_EQ(p2["name"], "3");
    EXPECT_EQ(json::to_compact(v["spreads"][1]["pages"][1]["bounds"]), "[612.0,0.0,null,792.0]");
    EXPECT_EQ(v["spreads"][0]["pages"][0]["parent"], "A-Parent");
}

TEST_F(Inspect, Items) {
    doc::Document d = document();
    doc::Item oval = item(d, doc::Shape::Oval, {10, 20, 30, 40});
    oval.name = "O";
    oval.stroke.weight = std::numeric_limits<double>::infinity();
    // The ids come from the document's counter, so they are spliced in rather than written out.
    // There is no `corners` key, since this oval has no corner effect to show.
    const std::string oval_json = R"({"bounds":[10.0,20.0,30.0,40.0],"fill":"[None]","hidden":false,"id":)" +
                                  std::to_string(oval.id.value) + R"(,"kind":"<ellipse>","layer":)" +
                                  std::to_string(oval.layer.value) +
                                  R"(,"locked":false,"name":"O","stroke":{"swatch":"[None]","weight":null}})";
    EXPECT_EQ(json::to_compact(cmd::inspect::item_json(oval)), oval_json);
    // Corners that have an effect are shown, as the document holds them.
    doc::Item box = item(d, doc::Shape::Rectangle);
    box.corners.corners.fill({geom::corners::CornerShape::bevel, 1.5});
    EXPECT_EQ(cmd::inspect::item_json(box)["corners"], json::to_value(box.corners));
    EXPECT_EQ(cmd::inspect::item_json(box)["corners"]["corners"][3]["size"], 1.5);

    // a group of a group of a line
    doc::Item line = item(d, doc::Shape::GraphicLine);
    // The nest is built from the inside out, because each group is given its child already
    // complete.
    doc::Item inner = item(d, doc::Shape::Group);
    inner.content = doc::Content::Group{{doc::make_shared_part<doc::Item>(line)}};
    // The shape is Rectangle but the content is a group, and the kind below is `<group>`: content
    // decides before shape.
    doc::Item outer = item(d, doc::Shape::Rectangle);
    outer.content = doc::Content::Group{{doc::make_shared_part<doc::Item>(inner)}};
    const json::Value g = cmd::inspect::item_json(outer);
    EXPECT_EQ(g["kind"], "<group>");
    EXPECT_EQ(g["children"][0]["kind"], "<group>");
    EXPECT_EQ(g["children"][0]["children"][0]["kind"], "<line>");
    EXPECT_EQ(g["children"][0]["children"][0]["id"], line.id.value);
    // Keys that don't apply to a group are left out altogether, not written as null.
    for (const char* key : {"story", "columns", "asset"}) EXPECT_FALSE(g.contains(key)) << key;

    struct Case {
        doc::Shape shape;
        const char* kind;
    };
    // The last case is the reverse of the outer group above: shape Group without group content is
    // reported as `<path>`.
    const Case kinds[] = {{doc::Shape::Rectangle, "<rectangle>"},
                          {doc::Shape::Polygon, "<polygon>"},
                          {doc::Shape::Path, "<path>"},
                          {doc::Shape::Group, "<path>"}};
    for (const Case& c : kinds) EXPECT_EQ(cmd::inspect::item_json(item(d, c.shape))["kind"], c.kind);
    // An oval holding a graphic is an `<image>`, again by its content, and the asset id is written
    // as a plain number.
    doc::Item image = item(d, doc::Shape::Oval);
    doc::Graphic graphic;
    graphic.asset = doc::AssetId{5};
    image.content = graphic;
    const json::Value i = cmd::inspect::item_json(image);
    EXPECT_EQ(i["kind"], "<image>");
    EXPECT_EQ(i["asset"], 5);
}

TEST_F(Inspect, Stories) {
    // With this composer in place, the overset flag and line count below are known in advance and
    // don't depend on fonts or real line breaking.
    session.cache = std::make_shared<Composer>();
    doc::Document d = document(2, true);
    const doc::StoryId id = *d.settings->primaryStory;
    std::string text;
    // Each "é" takes two bytes in UTF-8, so 100 of them give the length 200. The expected preview
    // is the first 160 bytes, which is 80 whole characters.
    for (int i = 0; i < 100; ++i) text += "é";
    d.story_mut(id)->insert(0, text);
    session.add_document(DocState::new_(std::move(d)));
    const json::Value v = inspect();
    ASSERT_EQ(v["stories"].size(), 1u);
    const json::Value& s = v["stories"][0];
    EXPECT_EQ(s["length"], 200);
    EXPECT_EQ(s["preview"].get<std::string>(), text.substr(0, 160));
    EXPECT_EQ(s["overset"], true);
    EXPECT_EQ(s["lines"], 6);
    EXPECT_EQ(s["paragraphs"], 1);
    EXPECT_EQ(s["frames"].size(), 2u);
    const json::Value& frame = v["spreads"][0]["items"][0];
    EXPECT_EQ(frame["kind"], "<text frame>");
    EXPECT_EQ(frame["story"], id.value);
    EXPECT_EQ(frame["columns"], 1);
}

// The whole answer for a one-page document with one oval frame, keys in byte order.
TEST_F(Inspect, WholeDocument) {
    doc::Document d = document();
    // Receives id 7 from the document's counter, which the expected text below relies on.
    doc::Item oval = item(d, doc::Shape::Oval, {10, 20, 30, 40});
    ASSERT_TRUE(d.insert_item(doc::SpreadRef::doc(0), std::move(oval)));
    session.add_document(DocState::new_(std::move(d)));
    session.set_tool("zoom");
    // Python's json.dumps(sort_keys=True, separators=(",", ":")) writes the same text.
    const char* expected =
        R"({"activeLayer":1,"canUndo":false,"characterStyles":["[None]"],"dirty":false,"layers":[{"color":[43,)"
        R"(155,255],"id":1,"locked":false,"name":"Layer 1","printable":true,"showGuides":true,"suppressWrapWhenHidden":false,)"
        R"("visible":true}],"pageCount":1,"paragraphStyles":["[No Paragraph Style]","[Basic Paragraph]"],)"
        R"("parents":[{"id":3,"items":0,"label":"A-Parent"}],"path":null,"selection":{"content":false,)"
        R"("items":[]},"settings":{"facingPages":false,"intent":"print","pageHeight":792.0,"pageWidth":612.0},)"
        R"("spreads":[{"index":0,"items":[{"bounds":[10.0,20.0,30.0,40.0],"fill":"[None]","hidden":false,)"
        R"("id":7,"kind":"<ellipse>","layer":1,"locked":false,"name":"","stroke":{"swatch":"[None]","weight":1.0}}],)"
        R"("pages":[{"bounds":[0.0,0.0,612.0,792.0],"columns":1,"index":0,"margins":{"bottom":36.0,"inside":36.0,)"
        R"("outside":36.0,"top":36.0},"name":"1","parent":"A-Parent","side":"single"}]}],"stories":[],)"
        R"("swatches":["[None]","[Registration]","[Paper]","[Black]","C=100 M=0 Y=0 K=0","C=0 M=100 Y=0 K=0",)"
        R"("C=0 M=0 Y=100 K=0","C=0 M=100 Y=100 K=0","C=100 M=0 Y=100 K=0","C=100 M=100 Y=0 K=0","C=15 M=100 Y=100 K=0",)"
        R"("C=75 M=5 Y=100 K=0","C=100 M=90 Y=10 K=0"],"title":"Untitled-1","tool":"zoom"})";
    // Compares the whole text, so any added key, changed default or different number format in the
    // answer makes this fail.
    EXPECT_EQ(json::to_compact(inspect()), expected);
}

}  // namespace

namespace {

// The composition library's cache behind the session: a short text fits on its lines, a long
// one is overset.
TEST(SharedComposer, Fills) {
    const auto rows = brivane::engine::cmd::inspect::specs();
    brivane::engine::Session session;
    session.table = rows;
    // Kept in a variable as well as in the session, so the test can also call the composer
    // directly.
    auto composer = std::make_shared<brivane::engine::SharedComposer>();
    session.cache = composer;
    EXPECT_TRUE(composer->shared_cache());
    brivane::doc::Document d = brivane::engine::testing::document(1, true);
    const brivane::doc::StoryId id = *d.settings->primaryStory;
    // The line break splits the text into two short pieces that each fit on one line, so two lines
    // are expected and nothing is overset.
    d.story_mut(id)->insert(0, "One line\nand another");
    session.add_document(brivane::engine::DocState::new_(std::move(d)));
    auto v = session.execute("document.inspect", {});
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["stories"][0]["lines"], 2);
    EXPECT_EQ((*v)["stories"][0]["overset"], false);
    // An id that no story has gives an empty result, the same rule the test composer above
    // follows.
    EXPECT_FALSE(composer->fresh(*session.active_state()->doc, brivane::doc::StoryId{12345}));
}

}  // namespace

}  // namespace inspect_test
