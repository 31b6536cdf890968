// The small dock panels: Info, Text Wrap, Align, Pathfinder, Links, Preflight and Attributes,
// each through frames of the whole app, with the links cells and the memo keys as tables.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "geom/shapes.h"
#include "engine/cmd/spec.h"
#include "engine/tests/fixture.h"
#include "ui/app.h"
#include "ui/kit/memory.h"
#include "ui/panels/properties/align.h"
#include "ui/panels/properties/info.h"
#include "ui/panels/properties/links.h"
#include "ui/panels/properties/preflight.h"
#include "ui/panels/properties/sel_info.h"
#include "support/driver.h"
#include "support/panel_frames.h"

namespace small_panels_test {

namespace panels = brivane::ui::panels;
namespace props = brivane::ui::panels::properties;
namespace cmd = brivane::engine::cmd;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::kit::Rgba;
using brivane::ui::testing::FrameDriver;

// Each test owns a whole app with one document and one dock panel open. The kit's memory lives
// outside the app, so the constructor empties it; otherwise widget state left by one test could
// reach the next.
struct PanelApp {
    BrivaneApp app{brivane::engine::Session()};
    explicit PanelApp(const char* panel, std::uint64_t pages = 1) {
        // With an empty language the labels are the English ones, which the tests use to find and
        // compare widgets.
        app.ui_state.language = "";
        app.ui_state.openPanel = std::string(panel);
        app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document(pages)));
        brivane::ui::kit::memory().clear();
    }
    // Runs the command through the session, not the panel, and hands back the new frame's id. A
    // refusal is recorded without stopping the test, and 0 comes back in place of an id.
    std::uint64_t create(Value params) {
        auto made = app.session.execute("frame.create", params);
        EXPECT_TRUE(made) << made.error().message();
        return made ? (*made)["id"].get<std::uint64_t>() : 0;
    }
    // ASSERT_TRUE compiles only in a function returning void, so create can't use it. A failure
    // here leaves this helper, and the calling test still goes on.
    void select(std::vector<std::uint64_t> ids) { ASSERT_TRUE(app.session.execute("selection.set", {{"ids", ids}})); }
};

using brivane::ui::testing::sent;
using brivane::ui::testing::type_into;
using Sent = std::vector<std::pair<std::string, Value>>;

// Looks for a substring in the text or key of the widgets logged for the last frame. After a
// change to the app the driver must run a frame first, or the answer describes the old one. Being
// a substring match, "3 pages" would also be found in "13 pages".
bool shows(const FrameDriver& d, std::string_view text) {
    for (const auto& w : d.log().last())
        if (w.text.find(text) != std::string::npos || w.key.find(text) != std::string::npos) return true;
    return false;
}

// ---- Links cells

TEST(LinksCells, StatusColoursAndResolutionThresholds) {
    // The colours a cell may carry; std::nullopt in the tables below means that the cell sets none
    // of its own.
    const Rgba amber{232, 179, 44, 255}, red{229, 75, 75, 255};
    const std::pair<const char*, props::LinkCell> statuses[] = {
        {R"({"status": "ok"})", {"OK", std::nullopt}},
        {R"({"status": "modified"})", {"\xE2\x96\xB2 Modified", amber}},
        {R"({"status": "missing"})", {"\xE2\x9A\xA0 Missing", red}},
        {R"({"status": "embedded"})", {"Embedded", std::nullopt}},
        {R"({"status": "strange"})", {"OK", std::nullopt}},
        {R"({})", {"OK", std::nullopt}},
    };
    // A missing or unknown status reads as "OK", so an entry is marked only for a status the cell
    // knows.
    for (const auto& [entry, want] : statuses) EXPECT_EQ(props::link_status(Value::parse(entry)), want) << entry;
    // The cell describes the first use and counts the others, so three uses end in "(+2)". The
    // threshold is tested before rounding: 149.6 is printed as 150 ppi yet is amber, while 150
    // itself is not. A page that is missing or not a string gives "PB", and a ppi that is not a
    // number is left out.
    const std::pair<const char*, props::LinkCell> uses[] = {
        {R"({})", {"unused", std::nullopt}},
        {R"({"uses": []})", {"unused", std::nullopt}},
        {R"({"uses": [{"page": "5", "ppi": 300}, {"page": "6"}, {}]})", {"5 \xC2\xB7 300 ppi (+2)", std::nullopt}},
        {R"({"uses": [{"page": "5", "ppi": 149.6}]})", {"5 \xC2\xB7 150 ppi", amber}},
        {R"({"uses": [{"page": "5", "ppi": 150}]})", {"5 \xC2\xB7 150 ppi", std::nullopt}},
        {R"({"uses": [{"ppi": 72}]})", {"PB \xC2\xB7 72 ppi", amber}},
        {R"({"uses": [{"page": 3, "ppi": "x"}]})", {"PB", std::nullopt}},
    };
    for (const auto& [entry, want] : uses) EXPECT_EQ(props::link_uses(Value::parse(entry)), want) << entry;
    // In French the cell is told through the table's templates, the number in the French form.
    EXPECT_EQ(props::link_uses(Value::parse(R"({"uses": [{"page": "5", "ppi": 300}, {"page": "6"}, {}]})"), "fr"),
              (props::LinkCell{"5 \xC2\xB7 300 ppp (+2)", std::nullopt}));
    EXPECT_EQ(props::link_uses(Value::parse("{}"), "fr"), (props::LinkCell{"inutilisé", std::nullopt}));
}

// ---- memo keys

int g_list_calls = 0;
// The handler put in the table is a plain function with nowhere to keep state, so the count and
// the real handler are globals. This one must be set before the command first runs.
cmd::Handler g_real_list = nullptr;
brivane::engine::EngineResult<Value> counted_list(brivane::engine::Session& s, const Value& p) {
    ++g_list_calls;
    return g_real_list(s, p);
}

// Swaps the handler of "links.list" for a counting one, then tells the two reasons for a new call
// apart: the cached list growing old, and the document's revision moving.
TEST(LinksPanel, ListCachedHalfASecondAndAgainOnAnEdit) {
    PanelApp p("links");
    // A copy of the command table, so that the counting handler stays out of the shared one other
    // tests use.
    std::vector<cmd::CommandSpec> rows(cmd::command_specs().begin(), cmd::command_specs().end());
    for (auto& row : rows)
        if (row.id == "links.list") {
            // The real handler is saved before the row is overwritten; the other way round,
            // counted_list would call itself without end.
            g_real_list = row.run;
            row.run = &counted_list;
        }
    p.app.session.table = rows;
    g_list_calls = 0;
    FrameDriver d(p.app);
    d.settle();
    EXPECT_TRUE(shows(d, "No placed graphics."));
    d.wait(0.6);
    d.step();
    // Settling may take several frames and calls, so the count so far is the baseline and the
    // checks below compare against it.
    const int calls = g_list_calls;
    EXPECT_GE(calls, 1);
    d.step(5);  // 5/60 s: served from the cache
    EXPECT_EQ(g_list_calls, calls);
    // Waiting 0.6 s takes the list past its half second, and the next frame fetches it exactly
    // once more.
    d.wait(0.6);
    d.step();
    EXPECT_EQ(g_list_calls, calls + 1);
    // Only one frame passes after the bump, far less than half a second, so the extra call must
    // come from the new revision and not from age.
    p.app.session.active_state()->bump();  // an edit: at once
    d.step();
    EXPECT_EQ(g_list_calls, calls + 2);
    EXPECT_FALSE(shows(d, "Go To"));  // no graphics: no actions
}

TEST(PreflightMemo, KeyedByDocumentAndRevision) {
    PanelApp p("preflight");
    EXPECT_EQ(panels::preflight_errors(p.app), 0u);
    const auto first = panels::preflight_findings(p.app.session);
    EXPECT_EQ(panels::preflight_findings(p.app.session), first);  // the memo
    // An overset frame: one error once the revision moves.
    p.create({{"rect", {36, 36, 60, 50}}, {"content", "text"}, {"text", std::string(400, 'x')}});
    // 400 characters can't fit a frame 24 points wide and 14 high, so its text is overset.
    EXPECT_EQ(panels::preflight_errors(p.app), 1u);
    // A new document, whatever its address and revision counter, is counted afresh.
    const std::uint64_t version = p.app.session.active_state()->version;
    p.app.session.docs.clear();
    p.app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document()));
    p.app.session.active_state()->version = version;
    EXPECT_EQ(panels::preflight_errors(p.app), 0u);
    // With no document open the count is zero rather than a failure.
    BrivaneApp empty{brivane::engine::Session()};
    EXPECT_EQ(panels::preflight_errors(empty), 0u);
}

// A linked file moved away, or back, changes the findings with no edit of the document.
TEST(PreflightMemo, LooksAgainWhenALinkedFileChanges) {
    namespace doc = brivane::doc;
    namespace fs = std::filesystem;
    PanelApp p("preflight");
    // The process id in the name keeps test runs going on at the same time out of each other's
    // directory.
    const fs::path dir = fs::temp_directory_path() / fmt::format("preflight-memo-{}", ::getpid());
    fs::create_directories(dir);
    const fs::path file = dir / "pic.png";
    const std::vector<std::uint8_t> bytes{'p', 'i', 'c'};
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // preflight looks at it.
    std::ofstream(file, std::ios::binary).write("pic", 3);
    brivane::engine::DocState& st = *p.app.session.active_state();
    // The state holds its document as const, so the edit is made on a clone that replaces the old
    // document whole further down.
    doc::Document d = st.doc->clone();
    auto asset = std::make_shared<doc::Asset>();
    asset->id = doc::AssetId{++d.nextId};
    asset->name = "pic.png";
    asset->mime = "image/png";
    asset->link = file.string();
    // The asset keeps the same three bytes as the file, so the link and its copy agree at the
    // start.
    asset->bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    d.assets[asset->id] = asset;
    doc::Item item = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Rectangle,
                                     brivane::geom::shapes::rectangle({0, 0, 30, 30}));
    doc::Graphic g;
    g.asset = asset->id;
    g.size = {30, 30};
    item.content = g;
    ASSERT_TRUE(d.insert_item(doc::SpreadRef::doc(0), std::move(item)));
    st.doc = std::make_shared<const doc::Document>(std::move(d));
    // Replacing the pointer does not move the revision by itself; the bump does. From here on
    // nothing in the document changes, only the file's name on disk.
    st.bump();
    EXPECT_EQ(panels::preflight_errors(p.app), 0u);
    fs::rename(file, dir / "away.png");
    EXPECT_EQ(panels::preflight_errors(p.app), 1u);
    fs::rename(dir / "away.png", file);
    EXPECT_EQ(panels::preflight_errors(p.app), 0u);
    fs::remove_all(dir);
}

// ---- frames

TEST(SmallPanels, InfoShowsTheSelectionOrTheCounts) {
    PanelApp p("info", 3);
    // With strokes left out, the sizes shown are those of the frame's own rectangle, whatever its
    // stroke weight.
    p.app.session.prefs.dimensionsIncludeStroke = false;
    FrameDriver d(p.app);
    d.settle();
    // The fixture's document may have stories and items of its own, so the counts are taken first
    // and later checked as differences.
    const props::DocCounts before = props::doc_counts(*p.app.session.active_state()->doc);
    EXPECT_EQ(before.pages, 3u);
    EXPECT_TRUE(shows(d, fmt::format("3 pages \xC2\xB7 {} stories \xC2\xB7 {} items", before.stories, before.items)));
    EXPECT_TRUE(shows(d, "Render 0.0 ms"));
    // A group of two counts three items.
    const std::uint64_t a = p.create({{"rect", {12, 36, 112, 86}}});
    const std::uint64_t b = p.create({{"rect", {200, 36, 300, 86}}});
    p.select({a, b});
    ASSERT_TRUE(p.app.session.execute("object.group", Value::object()));
    // The two frames and the group itself make three.
    EXPECT_EQ(props::doc_counts(*p.app.session.active_state()->doc).items, before.items + 3);
    // The frame is selected inside its group, and the panel must give that frame's own place and
    // size.
    p.select({a});
    d.settle();
    // Twelve points make a pica: x 12 is 1p0 and y 36 is 3p0. The width 112 - 12 = 100 is 8 × 12 +
    // 4, so 8p4, and the height 50 is 4p2.
    EXPECT_TRUE(shows(d, "X: 1p0   Y: 3p0"));
    EXPECT_TRUE(shows(d, "W: 8p4   H: 4p2"));
    const auto s = panels::summarize(*p.app.session.active_state()->doc, p.app.session.active_state()->selection, false);
    ASSERT_TRUE(s);
    EXPECT_TRUE(shows(d, fmt::format("Fill: {}   Stroke: {}", s->fill, s->stroke))) << s->fill << " " << s->stroke;
}

// With the caret in a text frame and nothing selected, Info shows that frame, as the object
// commands take it; a caret with its frame gone gives the counts back.
TEST(SmallPanels, InfoShowsTheFrameOfTheCaret) {
    PanelApp p("info", 1);
    p.app.session.prefs.dimensionsIncludeStroke = false;
    // A second frame of another size, 60 by 60, shows that the panel picks the caret's frame and
    // not simply the first one.
    p.create({{"rect", {0, 0, 60, 60}}});
    const std::uint64_t held = p.create({{"rect", {12, 36, 112, 86}}, {"content", "text"}, {"text", "hello"}});
    brivane::engine::DocState& st = *p.app.session.active_state();
    // Emptied so that the caret alone can name a frame.
    st.selection.items.clear();
    const brivane::doc::StoryId story = st.doc->item(brivane::doc::ItemId{held})->content.text()->story;
    st.selection.text = brivane::doc::TextSel{story, 1, 1, brivane::doc::ItemId{held}, std::nullopt};
    FrameDriver d(p.app);
    d.settle();
    EXPECT_TRUE(shows(d, "X: 1p0   Y: 3p0"));
    EXPECT_TRUE(shows(d, "W: 8p4   H: 4p2"));
    // No story has this id and no frame is given, so the caret leads nowhere and the panel falls
    // back to the counts.
    st.selection.text = brivane::doc::TextSel{brivane::doc::StoryId{9999}, 0, 0, std::nullopt, std::nullopt};
    d.settle();
    EXPECT_FALSE(shows(d, "X: 1p0   Y: 3p0"));
    EXPECT_TRUE(shows(d, "1 pages \xC2\xB7"));
}

TEST(SmallPanels, AlignPanelAndRow) {
    PanelApp p("align");
    const std::uint64_t a = p.create({{"rect", {100, 100, 200, 150}}});
    const std::uint64_t b = p.create({{"rect", {300, 200, 400, 250}}});
    p.select({a, b});
    FrameDriver d(p.app);
    d.settle();
    ASSERT_TRUE(d.click("Align left edges"));
    ASSERT_TRUE(d.click("Distribute \xE2\x86\x95"));
    // The panel sends the edge or the axis alone, with no "to", unlike the row tested below.
    EXPECT_EQ(sent(d), (Sent{{"object.align", {{"edge", "left"}}}, {"object.distribute", {{"axis", "vertical"}}}}));
    // Frame b moves from 300 to 100, the left edge of a, which is the leftmost of the two.
    EXPECT_EQ(p.app.session.active_state()->doc->item(brivane::doc::ItemId{b})->bounds().x0, 100);
    // The row in the Properties panel always sends "to".
    p.app.ui_state.openPanel.reset();
    d.settle();
    // Drops the panel's commands, so that the next comparison sees the row's alone.
    d.sink.commands.clear();
    ASSERT_TRUE(d.click("objalign-top"));
    ASSERT_TRUE(d.click("align-to"));
    ASSERT_TRUE(d.click("Align to Margins"));
    // The choice is kept in the interface state and goes out with the next align click; choosing
    // it sends no command.
    EXPECT_EQ(p.app.ui_state.alignTo, "margins");
    ASSERT_TRUE(d.click("objalign-right"));
    EXPECT_EQ(sent(d), (Sent{{"object.align", {{"edge", "top"}, {"to", "selection"}}},
                             {"object.align", {{"edge", "right"}, {"to", "margins"}}}}));
    // The align buttons act once and hold no state, so none stays pressed after a click.
    EXPECT_FALSE(d.widget("objalign-right")->checked);
    // The values fit a factor of 1.6 rounded to the nearest: 18 gives 28.8, so 29, and 26 gives
    // 41.6, so 42. Alpha stays as it is.
    EXPECT_EQ(props::brightened({18, 23, 26, 255}), (Rgba{29, 37, 42, 255}));
}

TEST(SmallPanels, WrapPanelAndSection) {
    PanelApp p("textWrap");
    const std::uint64_t a = p.create({{"rect", {100, 100, 200, 150}}});
    p.select({});
    FrameDriver d(p.app);
    d.settle();
    // Nothing selected: no mode shown, the offset goes with "boundingBox".
    EXPECT_FALSE(d.widget("wrap-jump")->checked);
    ASSERT_TRUE(d.click("wrap-jump"));
    // A bare number is read in picas, so "3" is sent as 36 points.
    type_into(d, "wo", "3");
    // "abc" is no number and "-1e400" is too large for a double; neither may send a command, as
    // the list below shows.
    for (const char* bad : {"abc", "-1e400"}) type_into(d, "wo", bad);
    EXPECT_EQ(sent(d), (Sent{{"object.textWrap", {{"mode", "jumpObject"}}},
                             {"object.textWrap", {{"mode", "boundingBox"}, {"offset", 36}}}}));
    // With nothing selected no object holds the offset, so the field goes back to zero instead of
    // keeping what was typed.
    EXPECT_EQ(d.widget("wo")->text, "0p0");
    // The Properties panel's row: Invert disabled for "none", sent with the mode otherwise.
    p.select({a});
    p.app.ui_state.openPanel.reset();
    d.settle();
    d.sink.commands.clear();
    // The click finds the widget and returns true even when it is disabled, so the empty command
    // list is what proves that nothing was sent.
    ASSERT_TRUE(d.click("Invert"));
    EXPECT_TRUE(d.sink.commands.empty());
    ASSERT_TRUE(d.click("wrap-contour"));
    ASSERT_TRUE(d.click("Invert"));
    EXPECT_EQ(sent(d), (Sent{{"object.textWrap", {{"mode", "contour"}}},
                             {"object.textWrap", {{"mode", "contour"}, {"invert", true}}}}));
}

TEST(SmallPanels, PathfinderSendsTheValuesNotTheLabels) {
    PanelApp p("pathfinder");
    FrameDriver d(p.app);
    d.settle();
    for (const char* label : {"Exclude Overlap", "Minus Back", "Make Compound", "Release"}) ASSERT_TRUE(d.click(label));
    // "Exclude Overlap" goes out as "exclude" and "Minus Back" as "minusBack". The two compound
    // buttons have commands of their own and send an empty object.
    EXPECT_EQ(sent(d), (Sent{{"object.pathfinder", {{"op", "exclude"}}},
                             {"object.pathfinder", {{"op", "minusBack"}}},
                             {"object.makeCompoundPath", Value::object()},
                             {"object.releaseCompoundPath", Value::object()}}));
    EXPECT_FALSE(p.app.ui_state.status_text.empty());  // the engine's refusal, nothing selected
}

TEST(SmallPanels, AttributesSendOneKeyEach) {
    PanelApp p("attributes");
    FrameDriver d(p.app);
    d.settle();
    EXPECT_TRUE(shows(d, "Select an object."));
    const std::uint64_t a = p.create({{"rect", {100, 100, 200, 150}}});
    p.select({a});
    d.settle();
    ASSERT_TRUE(d.click("Nonprinting"));
    ASSERT_TRUE(d.click("Overprint Fill"));
    EXPECT_EQ(sent(d), (Sent{{"object.attributes", {{"nonprinting", true}}},
                             {"object.attributes", {{"overprintFill", true}}}}));
    // The box is ticked because the command ran on the document, not merely because it was
    // clicked.
    EXPECT_TRUE(d.widget("Nonprinting")->checked);

    // Two boxes a row only while both columns show their labels whole, else one a row: shortened,
    // "Overprint Stroke" and "Overprint Gap" read alike. Neither language fits two columns here.
    const auto top = [&](const char* key) { return d.widget(key)->rect.y0; };
    for (const auto& [language, stroke, gap] :
         {std::tuple{"", "Overprint Stroke", "Overprint Gap"},
          std::tuple{"fr", "Surimpression du contour", "Surimpression de l'espace"}}) {
        p.app.ui_state.language = language;
        d.settle();
        // The key stays the English label in both languages, while the text is the translated one,
        // shown whole.
        EXPECT_EQ(d.widget("Overprint Stroke")->text, stroke);
        EXPECT_EQ(d.widget("Overprint Gap")->text, gap);
        EXPECT_LT(top("Overprint Fill"), top("Overprint Stroke")) << language;
        EXPECT_LT(top("Nonprinting"), top("Overprint Gap")) << language;
    }
}

TEST(SmallPanels, PreflightFindingsSelectTheirItem) {
    PanelApp p("preflight");
    const std::uint64_t over =
        p.create({{"rect", {36, 36, 60, 50}}, {"content", "text"}, {"text", std::string(400, 'x')}});
    FrameDriver d(p.app);
    d.settle();
    EXPECT_EQ(d.widget("preflight-dot")->text, "red");
    const brivane::ui::kit::WidgetRecord* finding = nullptr;
    for (const auto& w : d.log().last())
        if (w.kind == "menuItem" && w.key.find("Overset") != std::string::npos) finding = &w;
    // Stops the test here if no finding was listed, before the pointer is used.
    ASSERT_TRUE(finding);
    // Copied because the click can run new frames, and the record pointed to belongs to the log of
    // the last one.
    const std::string key = finding->key;
    ASSERT_TRUE(d.click(key));
    EXPECT_EQ(p.app.session.active_state()->selection.items, (std::vector<brivane::doc::ItemId>{brivane::doc::ItemId{over}}));
    // A finding kept from before its item was deleted: the click selects nothing and says so.
    ASSERT_TRUE(p.app.session.execute("selection.set", {{"ids", Value::array()}}));
    // Built by hand with an id no item has, and passed straight to the function, since the panel
    // lists findings for the current document.
    brivane::engine::cmd::preflight::Issue stale;
    stale.severity = "error";
    stale.item = brivane::doc::ItemId{4242};
    props::go_to_finding(p.app, stale);
    EXPECT_TRUE(p.app.session.active_state()->selection.items.empty());
    EXPECT_EQ(p.app.ui_state.status_text, "The object of this finding no longer exists.");
    // Deleting the frame moves the revision: the findings are made again, and there are none.
    p.select({over});
    // Clears the selected frame, so the selection just above has to come first.
    ASSERT_TRUE(p.app.session.execute("edit.clear", Value::object()));
    d.settle();
    EXPECT_EQ(d.widget("preflight-dot")->text, "green");
    EXPECT_EQ(panels::preflight_errors(p.app), 0u);
}

}  // namespace small_panels_test
