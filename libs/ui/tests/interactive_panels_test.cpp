// The interactive panels: what they send for what the user typed or clicked, how they read the
// engine's lists, and each panel's commands in frames.
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <utility>

#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/interactive.h"
#include "doc/item/item.h"
#include "images/png_out.h"
#include "engine/tests/fixture.h"
#include "support/driver.h"
#include "ui/app.h"
#include "ui/kit/memory.h"
#include "ui/panels/interactive/articles.h"
#include "ui/panels/interactive/bookmarks.h"
#include "ui/panels/interactive/buttons.h"
#include "ui/panels/interactive/hyperlinks.h"
#include "ui/panels/interactive/liquid.h"
#include "ui/panels/interactive/media.h"
#include "ui/panels/interactive/rows.h"
#include "ui/panels/interactive/states.h"
#include "ui/panels/interactive/tags.h"
#include "ui/panels/interactive/transitions.h"
#include "ui/canvas/view.h"
#include "doc/page.h"

namespace interactive_panels_test {

namespace interactive = brivane::ui::panels::interactive;
namespace kit = brivane::ui::kit;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::testing::FrameDriver;

// An app over a one-page document with two boxes, the first selected; every command it runs
// recorded.
struct Boxes {
    // The session starts empty and gets its one document in the constructor; the engine is the
    // real one, so the tests can read back from it what a command did.
    BrivaneApp app{brivane::engine::Session()};
    std::uint64_t a = 0, b = 0;
    // Filled by on_run, in the order the panel's commands run. Commands the tests give straight to
    // app.session are not recorded here, which is why select() and list() leave the counts alone.
    std::vector<std::pair<std::string, Value>> runs;

    Boxes() {
        app.ui_state.language = "";
        brivane::doc::Document d = brivane::engine::testing::document();
        // The ids are plain numbers taken before the document is moved into the session, so they
        // go on naming the boxes afterwards.
        a = brivane::engine::testing::add_box(d).value;
        b = brivane::engine::testing::add_box(d).value;
        app.session.add_document(brivane::engine::DocState::new_(std::move(d)));
        select({a});
        // The lambda holds this, so a Boxes has to stay where it was built. The command id arrives
        // as a view and is copied into a string, because it is compared long after the call has
        // ended.
        app.on_run = [this](std::string_view id, const Value& args) { runs.emplace_back(std::string(id), args); };
    }
    // Replaces the selection without going through the panel; an empty list selects nothing. A
    // refusal is reported as a failure but does not stop the test.
    void select(std::vector<std::uint64_t> ids) { EXPECT_TRUE(app.session.execute("selection.set", {{"ids", ids}})); }
    // Runs a command that takes no arguments and hands back its result by value, so a list kept in
    // a test is a snapshot that later commands do not change. The result is dereferenced directly:
    // use it for commands that are expected to succeed.
    Value list(const char* id) { return *app.session.execute(id, Value::object()); }
};

// Wraps a panel in a window of fixed place and size, so that widgets land in the same spots on
// each run. The Set calls apply to the next Begin and must come before it, and ImGui wants End
// called whatever Begin returned.
template <class F>
void in_window(F&& body) {
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(300, 600));
    ImGui::Begin("interactive-panels-test", nullptr, ImGuiWindowFlags_NoDecoration);
    body();
    ImGui::End();
}

TEST(InteractiveValues, WhatThePanelsSendAndShow) {
    // Only the exact text "mailto:" at the very start makes an e-mail; what follows it is sent
    // even when empty. Anything else goes whole as a URL, leading spaces included, and it is left
    // to the command to refuse it.
    const struct {
        const char* typed;
        Value sent;
    } links[] = {
        {"mailto:a@b.c", {{"email", "a@b.c"}}},
        {"Mailto:a@b.c", {{"url", "Mailto:a@b.c"}}},  // the prefix as written, case included
        {" mailto:a@b.c", {{"url", " mailto:a@b.c"}}},
        {"https://", {{"url", "https://"}}},
        {"mailto:", {{"email", ""}}},
    };
    for (const auto& c : links) EXPECT_EQ(interactive::hyperlink_args(c.typed), c.sent) << c.typed;

    EXPECT_EQ(interactive::destination_text(Value{{"kind", "url"}, {"value", "https://x"}}), "https://x");
    EXPECT_EQ(interactive::destination_text(Value{{"kind", "email"}, {"value", "a@b.c"}}), "mailto:a@b.c");
    // Pages are stored from 0 and shown from 1, so a value of 0 reads "Page 1".
    EXPECT_EQ(interactive::destination_text(Value{{"kind", "page"}, {"value", 0}}), "Page 1");
    // A kind the function has no wording for is shown as its JSON, so the row still says something
    // about the link.
    EXPECT_EQ(interactive::destination_text(Value{{"kind", "anchor"}}), R"({"kind":"anchor"})");

    // The 2 is not a string and becomes an empty name instead of being dropped. That keeps
    // positions in step with the engine's: "Three" is still index 2, the number states.show would
    // need.
    const auto states = interactive::state_list(Value{{"states", {"One", 2, "Three"}}, {"active", 1}});
    EXPECT_EQ(states.names, (std::vector<std::string>{"One", "", "Three"}));
    EXPECT_EQ(states.active, 1u);
    // A negative active index means no state is active. Converted to an unsigned number unchecked
    // it would become a huge index.
    EXPECT_EQ(interactive::state_list(Value{{"states", {"One"}}, {"active", -1}}).active, std::nullopt);
    EXPECT_EQ(interactive::state_list(Value{{"states", {"One"}}}).active, std::nullopt);
    EXPECT_TRUE(interactive::state_list(Value{{"states", Value::array()}}).names.empty());
    // A result that is not an object at all gives an empty list rather than an exception.
    EXPECT_TRUE(interactive::state_list(Value("nothing")).names.empty());

    EXPECT_EQ(interactive::bookmark_page(Value{{"page", 3}}), 3u);
    // Both a negative page and a missing one fall back to 0.
    EXPECT_EQ(interactive::bookmark_page(Value{{"page", -2}}), 0u);
    EXPECT_EQ(interactive::bookmark_page(Value{{"name", "x"}}), 0u);
}

// Hyperlinks: New is only for a selection; "mailto:" makes an e-mail link; a refused URL keeps
// the field and says why with the panel's prefix; Delete takes the row's link.
TEST(InteractivePanels, Hyperlinks) {
    Boxes t;
    // The driver calls this for its frames, and the lambda holds t by reference, so t is declared
    // first and outlives the driver.
    FrameDriver d([&] { in_window([&] { interactive::hyperlinks(t.app); }); });
    d.settle();
    ASSERT_NE(d.widget("No hyperlinks. Select text or a frame, type a URL and click New."), nullptr);
    std::string& url = kit::memory().get_or(kit::text_key({"new_hyperlink_url"}), std::string());
    EXPECT_EQ(url, "https://");

    url = "mailto:a@b.c";
    ASSERT_TRUE(d.click("New"));
    // One click must give exactly one command, with the prefix taken off the address.
    ASSERT_EQ(t.runs.size(), 1u);
    EXPECT_EQ(t.runs[0], (std::pair<std::string, Value>{"hyperlink.create", {{"email", "a@b.c"}}}));
    Value links = t.list("hyperlink.list");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]["dest"], (Value{{"kind", "email"}, {"value", "a@b.c"}}));
    EXPECT_EQ(url, "mailto:a@b.c");  // kept after a link is made
    d.settle();
    // The engine picks the link's name, so it is read from the list and then looked for as the
    // label of a row.
    const std::string name = links[0]["name"];
    ASSERT_NE(d.widget(name), nullptr);

    // Spaces are not trimmed by hyperlink_args, so they are sent as a URL and refused. The list
    // must still hold the one link made before.
    url = "   ";
    ASSERT_TRUE(d.click("New"));
    EXPECT_EQ(t.list("hyperlink.list").size(), 1u);
    // rfind with position 0 tests for a prefix: the wording after "Hyperlinks: " is not fixed
    // here.
    EXPECT_EQ(t.app.ui_state.status_text.rfind("Hyperlinks: ", 0), 0u) << t.app.ui_state.status_text;
    EXPECT_EQ(url, "   ");

    ASSERT_TRUE(d.click("Delete"));
    // The row sends the link's id, not its position or its name.
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"hyperlink.delete", {{"id", links[0]["id"]}}}));
    EXPECT_TRUE(t.list("hyperlink.list").empty());

    // Nothing selected: New does nothing.
    t.select({});
    d.settle();
    const std::size_t before = t.runs.size();
    // The click's result is left unchecked, since a greyed button may not take it; the unchanged
    // count of commands is what matters.
    d.click("New");
    EXPECT_EQ(t.runs.size(), before);
}

// Object States: one box is refused with the panel's prefix; two make an object whose states
// are buttons, the clicked one shown; Release gives the objects back.
TEST(InteractivePanels, ObjectStates) {
    Boxes t;
    FrameDriver d([&] { in_window([&] { interactive::states(t.app); }); });
    d.settle();
    // The fixture selects one box, too few for a multi-state object. The whole status text is
    // compared here, prefix and reason together.
    ASSERT_TRUE(d.click("Convert Selection to Multi-State Object"));
    EXPECT_EQ(t.app.ui_state.status_text,
              "Object States: Select two or more objects (or a group)");

    // The selection changes outside the panel, so frames are run again before the next click.
    t.select({t.a, t.b});
    d.settle();
    ASSERT_TRUE(d.click("Convert Selection to Multi-State Object"));
    d.settle();
    const Value states = t.list("states.list");
    ASSERT_TRUE(states["states"].is_array()) << states.dump();
    ASSERT_GE(states["states"].size(), 2u);
    // The state's label comes from the engine's list. Clicking the second must send index 1,
    // counted from 0, and the engine must then report 1 as active.
    const std::string second = states["states"][1];
    ASSERT_TRUE(d.click(second));
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"states.show", {{"index", 1}}}));
    EXPECT_EQ(t.list("states.list")["active"], 1);
    d.settle();
    ASSERT_TRUE(d.click("Release to Objects"));
    // Just the command's id is compared here; its arguments are not part of what this test fixes.
    EXPECT_EQ(t.runs.back().first, "states.release");
    d.settle();
    // The prompt coming back shows that the selection no longer holds a multi-state object.
    EXPECT_NE(d.widget("Select two or more objects (or a group) to make a multi-state object."), nullptr);
}

// Bookmarks: without a page in view the bookmark goes to page 1; the row deletes by position.
TEST(InteractivePanels, Bookmarks) {
    // This fixture sets no pane_rect, so the panel has no page in view and falls back to the first
    // page.
    Boxes t;
    FrameDriver d([&] { in_window([&] { interactive::bookmarks(t.app); }); });
    d.settle();
    ASSERT_NE(d.widget("No bookmarks. They become the PDF outline."), nullptr);
    ASSERT_TRUE(d.click("New Bookmark for This Page"));
    // bookmark.add counts pages from 1, while bookmark.delete below counts rows from 0.
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"bookmark.add", {{"page", 1}}}));
    const Value marks = t.list("bookmark.list");
    ASSERT_EQ(marks.size(), 1u);
    d.settle();
    // The note belongs to the empty list, so one bookmark is enough to remove it.
    EXPECT_EQ(d.widget("No bookmarks. They become the PDF outline."), nullptr);
    ASSERT_TRUE(d.click("Delete"));
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"bookmark.delete", {{"index", 0}}}));
    EXPECT_TRUE(t.list("bookmark.list").empty());
}

// A facing-pages document of five pages (spreads of 1, 2 and 2 pages) shown in a canvas pane,
// every command run recorded.
struct Facing {
    BrivaneApp app{brivane::engine::Session()};
    std::vector<std::pair<std::string, Value>> runs;

    // The edit hook runs on the document before it enters the session, so what it adds is not a
    // command and does not show up in runs. The default is an empty function, hence the test
    // before the call.
    explicit Facing(const std::function<void(brivane::doc::Document&)>& edit = {}) {
        app.ui_state.language = "";
        brivane::doc::NewDocument nd;
        nd.name = "Facing";
        // Five facing pages give spreads holding pages 0, then 1 and 2, then 3 and 4. Page and
        // spread numbers therefore differ, and a mix-up of the two shows: page 2 is the second
        // page of spread 1.
        nd.pages = 5;
        nd.facingPages = true;
        brivane::doc::Document d = brivane::doc::Document::new_(nd);
        if (edit) edit(d);
        app.session.add_document(brivane::engine::DocState::new_(std::move(d)));
        // No canvas is drawn in these tests, so the pane's rectangle is set by hand. The panels
        // need it to have a page in view, and tests reset it to get the case without one.
        app.pane_rect = std::array<float, 4>{400, 0, 800, 600};
        (void)app.view_mut();
        app.on_run = [this](std::string_view id, const Value& args) { runs.emplace_back(std::string(id), args); };
    }
    // Looked up again on each call, so it shows the document as it stands after the latest
    // command.
    const brivane::doc::Document& doc() const { return *app.session.active_state()->doc; }
    // The first page of a spread speaks for the whole spread. The index counts from 0 and has to
    // be in range.
    std::optional<brivane::doc::PageTransition> transition(std::size_t spread) const {
        return doc().spreads[spread]->pages.front().transition;
    }
};

TEST(InteractiveValues, Transitions) {
    using brivane::doc::PageTransition;
    using brivane::doc::TransitionKind;
    // The combo box's kinds follow "None" in the document's own order.
    const auto names = json_names(TransitionKind{});
    // The table has one entry more than the enum, "None" at position 0, so enum name i sits at i +
    // 1. The sizes are asserted first so that the loop cannot run past the end of the table.
    ASSERT_EQ(std::size(interactive::TRANSITION_KINDS), names.size() + 1);
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(interactive::TRANSITION_KINDS[i + 1].name, names[i]);
    const std::optional<PageTransition> none;
    const std::optional<PageTransition> push = PageTransition{TransitionKind::Push, 2.0, false};
    // A choice counts as a change when it differs from the kind the spread has: picking "Push"
    // over a push is none, and neither is "None" where there is no transition.
    const struct {
        std::optional<PageTransition> had;
        const char* chosen;
        bool changed;
    } changes[] = {
        {none, "None", false}, {none, "Dissolve", true}, {push, "None", true}, {push, "Push", false}, {push, "Fade", true},
    };
    for (const auto& c : changes) {
        // The search for the label has no end test, so each chosen text in the table must be one
        // of the combo box's labels.
        std::size_t index = 0;
        while (interactive::TRANSITION_KINDS[index].label != c.chosen) ++index;
        EXPECT_EQ(interactive::transition_changed(c.had, index), c.changed) << c.chosen;
    }
    EXPECT_EQ(interactive::direction_label("blinds"), "Horizontal");
    EXPECT_EQ(interactive::direction_label("split"), "Horizontal");
    EXPECT_EQ(interactive::direction_label("box"), "Inward");
    // A kind without a direction gives an empty label; the panel test below sees no direction box
    // for Dissolve.
    EXPECT_EQ(interactive::direction_label("wipe"), "");

    // Without a spread the arguments carry "all" in place of "spread". The dumped text is compared
    // because the JSON library's == takes 2 and 2.0 as equal, while the text also shows that a
    // floating number is sent.
    EXPECT_EQ(interactive::transition_args(std::nullopt, "push", 2.0, true).dump(),
              R"({"all":true,"duration":2.0,"horizontal":true,"kind":"push"})");
    EXPECT_EQ(interactive::transition_args(1, "dissolve", 1.0, false).dump(),
              R"({"duration":1.0,"horizontal":false,"kind":"dissolve","spread":1})");
    // The value itself is asked for null: the JSON library keeps a NaN as a number and writes null
    // only when dumping, so the function has to put the null in.
    EXPECT_TRUE(interactive::transition_args(0, "fade", std::nan(""), false)["duration"].is_null());
    EXPECT_TRUE(interactive::transition_args(0, "fade", HUGE_VAL, false)["duration"].is_null());

    Facing f;
    using Place = interactive::PagePlace;
    EXPECT_EQ(interactive::locate_page(f.doc(), 0), (Place{0, 0}));
    // Spread 0 holds one page, so page 2 lies one past the start of spread 1, at place 1. Page 3
    // then opens spread 2, and page 5 is past the last page, 4, and has no place.
    EXPECT_EQ(interactive::locate_page(f.doc(), 2), (Place{1, 1}));
    EXPECT_EQ(interactive::locate_page(f.doc(), 3), (Place{2, 0}));
    EXPECT_EQ(interactive::locate_page(f.doc(), 5), std::nullopt);
}

// Page Transitions: nothing without a page in view; the spread counts spreads; a kind chosen is
// sent for that spread; the direction box shows for box; "None" removes; all spreads at once.
TEST(InteractivePanels, PageTransitions) {
    Facing f;
    FrameDriver d([&] { in_window([&] { interactive::transitions(f.app); }); });
    // The rectangle is kept so that the same panel can be drawn first without a page in view and
    // then with one.
    const auto pane = f.app.pane_rect;
    f.app.pane_rect.reset();
    d.settle();
    EXPECT_EQ(d.widget("Apply to All Spreads"), nullptr);
    f.app.pane_rect = pane;
    // Page index 2 is the third page, in the second spread. The panel must say "Spread 2" and not
    // "Spread 3", and send 1, the spread's index from 0.
    brivane::ui::canvas::go_to_page(f.app, 2);
    ASSERT_EQ(brivane::ui::canvas::current_page(f.app), 2u);
    d.settle();
    ASSERT_NE(d.widget("Spread 2"), nullptr);
    // With no transition there is nothing to time or direct, so neither control is drawn.
    EXPECT_EQ(d.widget("Speed"), nullptr);
    EXPECT_EQ(d.widget("Horizontal"), nullptr);

    // The combo box is found by the value it shows. The first click opens it, and frames must run
    // before its entries exist and one can be clicked; later choices follow the same steps,
    // starting from the value chosen last.
    ASSERT_TRUE(d.click("None"));
    d.settle();
    ASSERT_TRUE(d.click("Dissolve"));
    ASSERT_EQ(f.runs.size(), 1u);
    EXPECT_EQ(f.runs[0].first, "page.transition");
    // A kind chosen where there was no transition is sent with a duration of 1.0 and no horizontal
    // direction.
    EXPECT_EQ(f.runs[0].second.dump(), R"({"duration":1.0,"horizontal":false,"kind":"dissolve","spread":1})");
    ASSERT_TRUE(f.transition(1));
    EXPECT_EQ(f.transition(1)->kind, brivane::doc::TransitionKind::Dissolve);
    d.settle();
    EXPECT_NE(d.widget("Speed"), nullptr);
    EXPECT_EQ(d.widget("Inward"), nullptr);

    ASSERT_TRUE(d.click("Dissolve"));
    d.settle();
    ASSERT_TRUE(d.click("Box"));
    d.settle();
    ASSERT_NE(d.widget("Inward"), nullptr);
    ASSERT_TRUE(d.click("Inward"));
    // The direction box sends the whole transition again, with the kind and duration the spread
    // already has, and changes just "horizontal".
    EXPECT_EQ(f.runs.back().second.dump(), R"({"duration":1.0,"horizontal":true,"kind":"box","spread":1})");
    EXPECT_TRUE(f.transition(1)->horizontal);
    d.settle();

    const std::size_t before = f.runs.size();
    ASSERT_TRUE(d.click("Apply to All Spreads"));
    // One command covers the three spreads, rather than one for each of them; it repeats the
    // settings of the spread in view.
    ASSERT_EQ(f.runs.size(), before + 1);
    EXPECT_EQ(f.runs.back().second.dump(), R"({"all":true,"duration":1.0,"horizontal":true,"kind":"box"})");
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(f.transition(i)) << i;
    d.settle();

    ASSERT_TRUE(d.click("Box"));
    d.settle();
    ASSERT_TRUE(d.click("None"));
    EXPECT_EQ(f.runs.back().second["kind"], "none");
    EXPECT_FALSE(f.transition(1));
    // "None" goes to the spread in view alone: spread 0 keeps the transition it got from "Apply to
    // All Spreads".
    EXPECT_TRUE(f.transition(0));
}

TEST(InteractiveValues, ArticleRows) {
    using Row = interactive::ArticleRow;
    // Missing or mistyped fields fall back one by one: no name gives an empty one, items that are
    // not an array count as 0, and export is on unless it is a real false. The text "no" therefore
    // still leaves it on.
    const struct {
        Value entry;
        Row row;
    } rows[] = {
        {Value{{"name", "A"}, {"items", {1, 2, 3}}, {"export", false}}, {"A", 3, false}},
        {Value{{"name", "B"}}, {"B", 0, true}},
        {Value{{"name", 7}, {"items", "many"}, {"export", "no"}}, {"", 0, true}},
        {Value("x"), {"", 0, true}},
    };
    for (const auto& c : rows) EXPECT_EQ(interactive::article_row(c.entry), c.row) << c.entry.dump();
}

// Articles: nothing selected greys New and Add but not Delete or the box; a new article counts
// its objects; Add appends the selection; unchecking sends false; deleting the last brings the
// note back.
TEST(InteractivePanels, Articles) {
    Boxes t;
    FrameDriver d([&] { in_window([&] { interactive::articles(t.app); }); });
    d.settle();
    ASSERT_NE(d.widget("No articles: exports follow page order."), nullptr);
    ASSERT_TRUE(d.click("New Article from Selection"));
    // The command carries no ids: the engine takes the objects from the selection, here the first
    // box.
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"article.new", Value::object()}));
    const Value list = t.list("article.list");
    ASSERT_EQ(list.size(), 1u);
    const std::string name = list[0]["name"];
    d.settle();
    ASSERT_NE(d.widget(name), nullptr);
    // The label has the same wording for one object as for several.
    ASSERT_NE(d.widget("1 objects"), nullptr);

    // Box b replaces box a in the selection, so Add has one new object to append and the article
    // goes from one to two.
    t.select({t.b});
    d.settle();
    ASSERT_TRUE(d.click("Add"));
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"article.add", {{"name", name}}}));
    EXPECT_EQ(t.list("article.list")[0]["items"].size(), 2u);
    d.settle();
    ASSERT_NE(d.widget("2 objects"), nullptr);

    // The box starts checked, so the click below has to send false.
    ASSERT_TRUE(d.widget("Include when exporting")->checked);
    ASSERT_TRUE(d.click("Include when exporting"));
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"article.options", {{"name", name}, {"export", false}}}));
    EXPECT_EQ(t.list("article.list")[0]["export"], false);

    t.select({});
    d.settle();
    EXPECT_FALSE(d.widget("Add")->enabled);
    // Both clicks fall on greyed buttons; their results are ignored and the count must stay the
    // same.
    const std::size_t before = t.runs.size();
    d.click("New Article from Selection");
    d.click("Add");
    EXPECT_EQ(t.runs.size(), before);
    // This box and Delete name the article in their arguments, so they work with nothing selected.
    ASSERT_TRUE(d.click("Include when exporting"));
    EXPECT_EQ(t.list("article.list")[0]["export"], true);
    ASSERT_TRUE(d.click("Delete"));
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"article.delete", {{"name", name}}}));
    d.settle();
    EXPECT_NE(d.widget("No articles: exports follow page order."), nullptr);
}

// Media: an image frame shows the hint as nothing selected does; a placed video's boxes send
// their one key; a cancelled pick sends nothing, a refused poster says so with the panel's
// prefix, a chosen one brings "None", which clears it.
TEST(InteractivePanels, Media) {
    // Without a kind the part before the dash is empty, but the dash and the name stay.
    EXPECT_EQ(interactive::media_header(Value{{"name", "clip.mp4"}}), " — clip.mp4");
    EXPECT_EQ(interactive::media_header(Value{{"kind", "video"}, {"name", "clip.mp4"}}), "video — clip.mp4");

    Boxes t;
    const char* hint = "Select a placed video or sound (File › Place a .mp4, .mov, .mp3, .wav …).";
    FrameDriver d([&] { in_window([&] { interactive::media(t.app); }); });
    // The fixture's first box is selected here and holds no video or sound, so the panel shows the
    // same hint as for an empty selection.
    d.settle();
    ASSERT_NE(d.widget(hint), nullptr);
    t.select({});
    d.settle();
    ASSERT_NE(d.widget(hint), nullptr);

    // The bytes travel inside the arguments, so no file is needed on disk. The command goes
    // straight to the session and is not recorded in runs.
    auto placed = t.app.session.execute("file.place", {{"base64", "AAECAw=="}, {"name", "clip.mp4"}});
    ASSERT_TRUE(placed) << placed.error().message();
    const std::uint64_t video = (*placed)["id"];
    // The placed item is selected by the id the command returned, so the test does not depend on
    // what placing leaves selected.
    t.select({video});
    d.settle();
    ASSERT_EQ(d.widget(hint), nullptr);
    EXPECT_NE(d.widget(interactive::media_header(t.list("media.get"))), nullptr);
    // "None" clears a poster, so it is not drawn while there is none.
    EXPECT_EQ(d.widget("None"), nullptr);

    ASSERT_TRUE(d.click("Loop"));
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"media.options", {{"loop", true}}}));
    EXPECT_EQ(t.list("media.get")["loop"], true);
    d.settle();
    EXPECT_TRUE(d.widget("Loop")->checked);

    std::size_t before = t.runs.size();
    // queued_picks stands in for the file dialog: an entry is queued before the click that asks
    // for a file, and an empty one is a cancelled dialog.
    t.app.queued_picks.push_back({});
    ASSERT_TRUE(d.click("Choose Image…"));
    EXPECT_EQ(t.runs.size(), before);

    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    const auto dir = std::filesystem::temp_directory_path() / ("interactive_media_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string bad = (dir / "not.png").string(), good = (dir / "still.png").string();
    // The file exists and ends in .png but holds plain text, so it is the content that is refused.
    // The temporary stream closes at the end of the statement, which puts the text on disk before
    // the panel reads it.
    std::ofstream(bad) << "not an image";
    // A 4 by 4 image at four bytes a pixel, 64 bytes in all, is enough to be accepted as a poster.
    const auto png = brivane::images::encode_png(std::vector<std::uint8_t>(4 * 4 * 4, 9), 4, 4).value();
    std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));

    t.app.queued_picks.push_back({bad});
    ASSERT_TRUE(d.click("Choose Image…"));
    EXPECT_EQ(t.app.ui_state.status_text.rfind("Media: ", 0), 0u) << t.app.ui_state.status_text;
    // A refused image must leave the poster unset.
    EXPECT_TRUE(t.list("media.get")["poster"].is_null());

    t.app.queued_picks.push_back({good});
    ASSERT_TRUE(d.click("Choose Image…"));
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"media.options", {{"poster", {{"path", good}}}}}));
    EXPECT_FALSE(t.list("media.get")["poster"].is_null());
    d.settle();
    ASSERT_TRUE(d.click("None"));
    // Clearing sends the key with a null; a key left out would say nothing about the poster.
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"media.options", {{"poster", nullptr}}}));
    EXPECT_TRUE(t.list("media.get")["poster"].is_null());
    std::filesystem::remove_all(dir);
}

TEST(InteractiveValues, LiquidLayout) {
    const auto names = json_names(brivane::doc::LiquidRule{});
    // Unlike the transition kinds, this table has no extra first entry, so rule i matches enum
    // name i directly.
    ASSERT_EQ(std::size(interactive::LIQUID_RULES), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(interactive::LIQUID_RULES[i].name, names[i]);
    // Sides are held between 1 and 15552: -3 and 0.5 rise to 1, 20000 drops to 15552, and the
    // infinities go to the nearer end. NaN compares false with everything, so a plain clamp would
    // let it through; it has to become 1.
    const struct {
        double typed, held;
    } sides[] = {{0.5, 1}, {-3, 1}, {1, 1}, {1024, 1024}, {15552, 15552}, {20000, 15552}, {HUGE_VAL, 15552},
                 {-HUGE_VAL, 1}, {std::nan(""), 1}};
    for (const auto& c : sides) EXPECT_EQ(interactive::alt_side(c.typed), c.held) << c.typed;
    EXPECT_EQ(interactive::alternate_args({}).dump(), R"({"height":768.0,"name":"Tablet H","width":1024.0})");
    // Sides that are not finite become null in the arguments, as the duration of a transition
    // does.
    const Value odd = interactive::alternate_args({"X", std::nan(""), HUGE_VAL});
    EXPECT_TRUE(odd["width"].is_null());
    EXPECT_TRUE(odd["height"].is_null());
    EXPECT_EQ(interactive::guide_label("", true, 72), "Horizontal at 72.0");
    // One decimal is shown. 10.25 is exact in binary and lies halfway between two results, and the
    // expected text takes the even digit, 10.2. French writes the same number with a comma.
    EXPECT_EQ(interactive::guide_label("", false, 10.25), "Vertical at 10.2");
    EXPECT_EQ(interactive::guide_label("fr", true, 72), "Horizontal \u00e0 72,0");
    EXPECT_EQ(interactive::guide_label("fr", false, -10.25), "Vertical \u00e0 -10,2");
}

// Liquid Layout: "No document." without a page in view; the rule goes to the 1-based page in
// view, the same rule sends nothing; object-based shows the first object's settings (resize on
// by default) and a pin goes alone; the third guide of the spread's second page; the alternate
// layout row's defaults.
TEST(InteractivePanels, LiquidLayout) {
    // Filled by the edit hook while f is being built, so they have to be declared before it.
    std::uint64_t a = 0, b = 0;
    Facing f([&](brivane::doc::Document& d) {
        // Page 1 of spread 1 is the document's third page, the one the panel will have in view.
        // Its three guides differ in position, so a label picks out one index: 72 is guide 2.
        auto& spread = brivane::doc::make_mut(d.spreads.mut(1));
        for (double at : {10.0, 20.0, 72.0}) {
            brivane::doc::Guide guide;
            guide.position = at;
            spread.pages[1].guides.push_back(guide);
        }
        a = brivane::engine::testing::add_box(d, 1).value;
        b = brivane::engine::testing::add_box(d, 1).value;
    });
    FrameDriver d([&] { in_window([&] { interactive::liquid(f.app); }); });
    const auto pane = f.app.pane_rect;
    f.app.pane_rect.reset();
    d.settle();
    ASSERT_NE(d.widget("No document."), nullptr);
    f.app.pane_rect = pane;
    brivane::ui::canvas::go_to_page(f.app, 2);
    d.settle();
    // The page is shown counted from 1, while go_to_page counts from 0.
    ASSERT_NE(d.widget("Page 3"), nullptr);
    EXPECT_EQ(d.widget("Resize width"), nullptr);

    ASSERT_TRUE(d.click("Off"));
    d.settle();
    ASSERT_TRUE(d.click("Scale"));
    ASSERT_EQ(f.runs.size(), 1u);
    // "pages" is a list of numbers counted from 1: the page in view, index 2, is sent as 3.
    EXPECT_EQ(f.runs[0], (std::pair<std::string, Value>{"liquid.pageRule", {{"rule", "scale"}, {"pages", {3}}}}));
    EXPECT_EQ(f.doc().spreads[1]->pages[1].liquid, brivane::doc::LiquidRule::Scale);
    d.settle();
    // The list is opened on "Scale" and the same entry chosen again. The count of commands must
    // stay at 1, so that a choice without effect sends nothing.
    ASSERT_TRUE(d.click("Scale"));
    d.settle();
    ASSERT_TRUE(d.click("Scale"));
    EXPECT_EQ(f.runs.size(), 1u);

    // Run on the session directly, so it adds nothing to runs. The object settings need both a
    // selection and the object-based rule chosen next.
    ASSERT_TRUE(f.app.session.execute("selection.set", {{"ids", {a, b}}}));
    d.settle();
    ASSERT_TRUE(d.click("Scale"));
    d.settle();
    ASSERT_TRUE(d.click("Object-based"));
    d.settle();
    ASSERT_NE(d.widget("Resize width"), nullptr);
    EXPECT_TRUE(d.widget("Resize width")->checked);
    EXPECT_TRUE(d.widget("Resize height")->checked);
    EXPECT_FALSE(d.widget("Pin top")->checked);
    ASSERT_TRUE(d.click("Pin top"));
    EXPECT_EQ(f.runs.back(), (std::pair<std::string, Value>{"liquid.object", {{"pinTop", true}}}));
    d.settle();
    EXPECT_TRUE(d.widget("Pin top")->checked);

    ASSERT_NE(d.widget("Liquid guides"), nullptr);
    ASSERT_TRUE(d.click("Horizontal at 72.0"));
    // All three indices count from 0: the second spread, the second page in that spread, and the
    // third of the guides at 10, 20 and 72.
    EXPECT_EQ(f.runs.back(), (std::pair<std::string, Value>{
                                 "guide.liquid", {{"spread", 1}, {"page", 1}, {"index", 2}, {"on", true}}}));
    EXPECT_TRUE(f.doc().spreads[1]->pages[1].guides[2].liquid);

    // The count before the alternate layout is made. Creating it must double the pages, from 5 to
    // 10, and they are counted spread by spread in the document itself.
    const std::uint64_t pages = 5;
    ASSERT_TRUE(d.click("Create"));
    EXPECT_EQ(f.runs.back().first, "layout.createAlternate");
    EXPECT_EQ(f.runs.back().second.dump(), R"({"height":768.0,"name":"Tablet H","width":1024.0})");
    std::uint64_t now = 0;
    for (const auto& s : f.doc().spreads) now += s->pages.size();
    EXPECT_EQ(now, 2 * pages);

    // The first page has no guides: no heading.
    brivane::ui::canvas::go_to_page(f.app, 0);
    d.settle();
    // The panel follows the page in view, so going to a page without guides takes the heading
    // away.
    ASSERT_NE(d.widget("Page 1"), nullptr);
    EXPECT_EQ(d.widget("Liquid guides"), nullptr);
}

TEST(InteractiveValues, ButtonsAndForms) {
    using brivane::doc::ButtonAction;
    using View = interactive::ButtonView;
    // A view holds the action's name, a page and a URL. Fields the action does not use stay at 0
    // and empty, and the page keeps the document's count from 0.
    EXPECT_EQ(interactive::button_view(std::nullopt), (View{"none", 0, ""}));
    EXPECT_EQ(interactive::button_view(ButtonAction{ButtonAction::GoToPage{4}}), (View{"page", 4, ""}));
    EXPECT_EQ(interactive::button_view(ButtonAction{ButtonAction::GoToLastPage{}}), (View{"lastPage", 0, ""}));
    EXPECT_EQ(interactive::button_view(ButtonAction{ButtonAction::GoToUrl{"https://x"}}), (View{"url", 0, "https://x"}));
    EXPECT_EQ(interactive::chosen_action_args("url", View{}).dump(), R"({"action":"url","page":0,"url":"https://"})");
    EXPECT_EQ(interactive::chosen_action_args("none", View{"page", 3, ""}).dump(),
              R"({"action":"none","page":3,"url":"https://"})");

    // The page shown, 1-based, in a document of 12 pages.
    const struct {
        // The number is held to 1 to 12, cut to a whole one and lowered by one: 5.9 gives 4 and 13
        // gives 11. 1e300 is finite and goes to the last page, so it must be held before it is
        // converted to an integer, which cannot contain it. NaN and infinity send nothing.
        double shown;
        std::optional<std::uint64_t> sent;
    } pages[] = {{5, 4}, {1, 0}, {12, 11}, {13, 11}, {1e300, 11}, {0, 0}, {-7, 0}, {5.9, 4},
                 {std::nan(""), std::nullopt}, {HUGE_VAL, std::nullopt}};
    for (const auto& c : pages) EXPECT_EQ(interactive::page_index(c.shown, 12), c.sent) << c.shown;
    // With no pages the answer is 0; taking one from an unsigned count of 0 would wrap around.
    EXPECT_EQ(interactive::page_index(3, 0), 0u);

    // Choices are cut at commas, trimmed at both ends and dropped when blank. Space inside a
    // choice stays, so "a b" is one.
    const struct {
        const char* typed;
        std::vector<std::string> options;
    } choices[] = {
        {" red , green,, blue ", {"red", "green", "blue"}},
        {"", {}},
        {" , ,", {}},
        {"one", {"one"}},
        {"a b,\tc", {"a b", "c"}},
    };
    for (const auto& c : choices) EXPECT_EQ(interactive::split_choices(c.typed), c.options) << c.typed;
}

// Buttons and Forms: nothing selected shows the prompt alone; an action chosen goes to the whole
// selection; the URL typed is sent once the field is left; the field kinds show their rows;
// choices are split; "Checked by default" sends "On".
TEST(InteractivePanels, ButtonsAndForms) {
    Boxes t;
    FrameDriver d([&] { in_window([&] { interactive::buttons(t.app); }); });
    t.select({});
    d.settle();
    ASSERT_NE(d.widget("Select an object to make it a button."), nullptr);
    EXPECT_EQ(d.widget("Not a form field"), nullptr);

    t.select({t.a, t.b});
    d.settle();
    ASSERT_TRUE(d.click("Not a button"));
    d.settle();
    ASSERT_TRUE(d.click("Go To URL"));
    ASSERT_EQ(t.runs.size(), 1u);
    EXPECT_EQ(t.runs[0], (std::pair<std::string, Value>{"button.set", {{"action", "url"}, {"page", 0}, {"url", "https://"}}}));
    // The reference keeps the temporary lambda alive for the rest of the test. Calling it fetches
    // the current document, so later checks see the latest command's result.
    const auto& doc = [&]() -> const brivane::doc::Document& { return *t.app.session.active_state()->doc; };
    // One command has to reach both selected boxes, not just the first.
    for (std::uint64_t id : {t.a, t.b}) {
        ASSERT_TRUE(doc().item(brivane::doc::ItemId{id})->button) << id;
        EXPECT_EQ(interactive::button_view(doc().item(brivane::doc::ItemId{id})->button).url, "https://");
    }
    d.settle();
    ASSERT_TRUE(d.click("button_url"));
    d.type("x.org");
    // Clicking another widget takes the focus off the field, and that is what sends the URL. The
    // exact count of 2 shows that typing itself sent nothing.
    ASSERT_TRUE(d.click("On Release"));
    ASSERT_EQ(t.runs.size(), 2u);
    EXPECT_EQ(t.runs[1], (std::pair<std::string, Value>{"button.set", {{"action", "url"}, {"url", "https://x.org"}}}));
    d.settle();
    ASSERT_TRUE(d.click("Go To URL"));
    d.settle();
    ASSERT_TRUE(d.click("Go To Page"));
    // Changing the action keeps the URL entered before, so switching back to a URL would not lose
    // it.
    EXPECT_EQ(t.runs.back().second, (Value{{"action", "page"}, {"page", 0}, {"url", "https://x.org"}}));
    d.settle();
    EXPECT_NE(d.widget("button_page"), nullptr);

    ASSERT_TRUE(d.click("Not a form field"));
    d.settle();
    ASSERT_TRUE(d.click("Combo Box"));
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"form.set", {{"kind", "comboBox"}}}));
    d.settle();
    for (const char* shown : {"Name", "Default", "Choices", "Required"}) EXPECT_NE(d.widget(shown), nullptr) << shown;
    EXPECT_EQ(d.widget("Multiline"), nullptr);
    // The engine names the field when its kind is first set, so the expected name is read from the
    // document.
    const std::string name = doc().item(brivane::doc::ItemId{t.a})->formField->name;
    ASSERT_TRUE(d.click("form_choices"));
    d.type(" red , ,green,blue ");
    ASSERT_TRUE(d.click("Form Field"));
    // Leaving one text field sends the kind together with the name, the default value and the
    // choices. " red , ,green,blue " loses its blank part and becomes three options.
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"form.set", {{"kind", "comboBox"},
                                                                         {"name", name},
                                                                         {"value", ""},
                                                                         {"options", {"red", "green", "blue"}}}}));
    // Read from the second box, to show that the choices went to the whole selection.
    EXPECT_EQ(doc().item(brivane::doc::ItemId{t.b})->formField->options, (std::vector<std::string>{"red", "green", "blue"}));
    d.settle();
    // Leaving Name untouched still sends the kept texts.
    const std::size_t before = t.runs.size();
    ASSERT_TRUE(d.click("form_name"));
    ASSERT_TRUE(d.click("Form Field"));
    ASSERT_EQ(t.runs.size(), before + 1);
    EXPECT_EQ(t.runs.back().second["options"], (Value{"red", "green", "blue"}));
    d.settle();

    ASSERT_TRUE(d.click("Combo Box"));
    d.settle();
    ASSERT_TRUE(d.click("Check Box"));
    d.settle();
    // A check box has a tick in place of the text row for its default.
    EXPECT_EQ(d.widget("Default"), nullptr);
    ASSERT_NE(d.widget("Checked by default"), nullptr);
    EXPECT_FALSE(d.widget("Checked by default")->checked);
    ASSERT_TRUE(d.click("Checked by default"));
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"form.set", {{"kind", "checkBox"}, {"value", "On"}}}));
    d.settle();
    EXPECT_TRUE(d.widget("Checked by default")->checked);
    ASSERT_TRUE(d.click("Checked by default"));
    EXPECT_EQ(t.runs.back().second["value"], "");

    d.settle();
    ASSERT_TRUE(d.click("Check Box"));
    d.settle();
    ASSERT_TRUE(d.click("Signature Field"));
    d.settle();
    for (const char* gone : {"Default", "Choices", "Checked by default", "Multiline"}) EXPECT_EQ(d.widget(gone), nullptr) << gone;
    EXPECT_NE(d.widget("form_name"), nullptr);
    EXPECT_NE(d.widget("Required"), nullptr);
    ASSERT_TRUE(d.click("Signature Field"));
    d.settle();
    ASSERT_TRUE(d.click("Not a form field"));
    // Taking the field away is a command of its own, form.clear, and not form.set with another
    // kind.
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"form.clear", Value::object()}));
    EXPECT_FALSE(doc().item(brivane::doc::ItemId{t.a})->formField);
}

TEST(InteractiveValues, Tags) {
    using Rgb = std::array<std::uint8_t, 3>;
    // A number above 255 keeps its low eight bits: 300 - 256 = 44.
    EXPECT_EQ(interactive::tag_colour(Value{300, 1, 2}), (Rgb{44, 1, 2}));
    // Negative numbers and values that are not numbers become 0, so -1 does not wrap to 255. Fewer
    // than three parts, as in the next case, give no colour at all.
    EXPECT_EQ(interactive::tag_colour(Value{-1, "x", 3}), (Rgb{0, 0, 3}));
    EXPECT_EQ(interactive::tag_colour(Value{1, 2}), std::nullopt);
    EXPECT_EQ(interactive::tag_colour(Value("red")), std::nullopt);
    const std::string hundred(100, 'a');
    // A row is indented by two spaces and shows at most 40 characters of the element's text, with
    // no mark where it was cut.
    EXPECT_EQ(interactive::element_text(Value{{"tag", "p"}, {"text", hundred}}), "  <p> " + hundred.substr(0, 40));
    EXPECT_EQ(interactive::element_text(Value{{"text", std::string(45, 'x')}}), "  <> " + std::string(40, 'x'));
    // Characters, not bytes: a 2-byte letter counts once.
    std::string accents;
    for (int i = 0; i < 45; ++i) accents += "é";
    // 45 letters take 90 bytes here, and the first 40 letters take 80. A cut at 40 bytes would
    // show just 20 of them.
    EXPECT_EQ(interactive::element_text(Value{{"tag", "t"}, {"text", accents}}), "  <t> " + accents.substr(0, 80));
    // An entry without a path or a message still gives a line, so the list has as many lines as
    // the engine reported problems.
    EXPECT_EQ(interactive::dtd_problems(Value{{"problems", {{{"path", "/Root/a"}, {"message", "not allowed"}}, Value::object()}}}),
              (std::vector<std::string>{"/Root/a: not allowed", ": "}));
    EXPECT_TRUE(interactive::dtd_problems(Value{{"problems", Value::array()}}).empty());
}

// Tags: a blank name makes nothing, a name is trimmed and the field emptied; the name button tags
// the selected object and is greyed without a selection, where "Untag Selection" goes; markers;
// an element of the structure selects its object; no DTD: no "Delete DTD"; Delete.
TEST(InteractivePanels, Tags) {
    Boxes t;
    FrameDriver d([&] { in_window([&] { interactive::tags(t.app); }); });
    d.settle();
    // The same string the panel's name field edits. The reference is kept through the frames that
    // follow, so it also shows the panel emptying the field.
    std::string& typed = kit::memory().get_or(kit::text_key({"new_tag_name"}), std::string());
    typed = "   ";
    ASSERT_TRUE(d.click("New"));
    // A blank name is stopped in the panel itself, with no command sent, unlike the blank URL of
    // the Hyperlinks panel.
    EXPECT_TRUE(t.runs.empty());
    typed = "  Head  ";
    ASSERT_TRUE(d.click("New"));
    ASSERT_EQ(t.runs.size(), 1u);
    EXPECT_EQ(t.runs[0], (std::pair<std::string, Value>{"xml.newTag", {{"name", "Head"}}}));
    EXPECT_EQ(typed, "");
    d.settle();
    ASSERT_NE(d.widget("Head"), nullptr);
    EXPECT_TRUE(d.widget("Head")->enabled);
    ASSERT_TRUE(d.click("Head"));
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"xml.tag", {{"tag", "Head"}}}));
    d.settle();

    const Value structure = t.list("xml.structure");
    ASSERT_TRUE(structure["elements"].is_array()) << structure.dump();
    // The tagged element is looked for by its tag, so the test does not depend on where the engine
    // puts it or on what else the structure lists.
    std::optional<std::size_t> tagged;
    for (std::size_t i = 0; i < structure["elements"].size(); ++i)
        if (structure["elements"][i]["tag"] == "Head") tagged = i;
    ASSERT_TRUE(tagged) << structure.dump();
    const Value element = structure["elements"][*tagged];
    // The other box is selected first, so that clicking the element really moves the selection.
    t.select({t.b});
    d.settle();
    ASSERT_TRUE(d.click(interactive::element_text(element)));
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"selection.set", {{"ids", {element["id"]}}}}));
    d.settle();

    ASSERT_TRUE(d.click("Untag Selection"));
    // A null tag takes the tag away through the same command that sets one.
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"xml.tag", {{"tag", nullptr}}}));

    ASSERT_FALSE(t.app.ui_state.tagMarkers);
    ASSERT_TRUE(d.click("Show Tag Markers"));
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"view.tagMarkers", {{"on", true}}}));
    EXPECT_EQ(d.widget("Delete DTD"), nullptr);

    t.select({});
    d.settle();
    EXPECT_FALSE(d.widget("Head")->enabled);
    EXPECT_EQ(d.widget("Untag Selection"), nullptr);
    const std::size_t before = t.runs.size();
    d.click("Head");
    EXPECT_EQ(t.runs.size(), before);
    // Delete names its tag and needs no selection, so it works while the tag's own button is
    // greyed.
    ASSERT_TRUE(d.click("Delete"));
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"xml.deleteTag", {{"name", "Head"}}}));
}

// Tags: a DTD loaded through "Load DTD…" and validated lists the structure's problems; a DTD
// file that does not parse, loaded the same way, says why after "Load DTD: ", and the document
// keeps its DTD and the panel the problems it listed.
TEST(InteractivePanels, TagsKeepTheirDtdWhenANewOneDoesNotParse) {
    Boxes t;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tags-dtd-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Root may hold any number of Head elements, and no other element is declared, so an object
    // tagged "Figure" breaks these rules.
    const std::string good = "<!ELEMENT Root (Head*)> <!ELEMENT Head (#PCDATA)>";
    std::ofstream(dir / "good.dtd") << good;
    // A name has to follow the comma, so the "|" in its place stops the parser.
    std::ofstream(dir / "bad.dtd") << "<!ELEMENT x (a,|b)>";
    // Returns a copy of the text in the current document, so the check after the failed load reads
    // the document again.
    const auto dtd = [&] { return t.app.session.active_state()->doc->xml->dtd; };
    FrameDriver d([&] { in_window([&] { interactive::tags(t.app); }); });
    d.settle();
    t.app.queued_picks.push_back({(dir / "good.dtd").string()});
    ASSERT_TRUE(d.click("Load DTD…"));
    ASSERT_EQ(dtd(), good);
    // The selected box tagged with a tag the DTD does not declare: a problem to list.
    ASSERT_TRUE(t.app.session.execute("xml.newTag", {{"name", "Figure"}}));
    // Tagging acts on the selection, which is the fixture's first box.
    ASSERT_TRUE(t.app.session.execute("xml.tag", {{"tag", "Figure"}}));
    d.settle();
    ASSERT_TRUE(d.click("Validate"));
    // The panel leaves its findings in the kit's memory under this key; get returns null when
    // nothing is stored there.
    const auto* problems = kit::memory().get<std::vector<std::string>>(kit::text_key({"dtd_problems"}));
    ASSERT_NE(problems, nullptr);
    // A copy, because the pointer leads into the memory the panel may rewrite. Comparing that
    // memory with itself after the second load would prove nothing.
    const std::vector<std::string> listed = *problems;
    ASSERT_FALSE(listed.empty());
    d.settle();

    t.app.queued_picks.push_back({(dir / "bad.dtd").string()});
    ASSERT_TRUE(d.click("Load DTD…"));
    EXPECT_EQ(t.app.ui_state.status_text,
              "Load DTD: <!ELEMENT x>: unexpected \u201c|\u201d in a content model");
    EXPECT_EQ(dtd(), good);
    // Fetched again instead of reusing the old pointer, since the load in between could have
    // replaced or removed the entry.
    problems = kit::memory().get<std::vector<std::string>>(kit::text_key({"dtd_problems"}));
    ASSERT_NE(problems, nullptr);
    EXPECT_EQ(*problems, listed);
    d.settle();
    EXPECT_NE(d.widget("Delete DTD"), nullptr);
    // The kit's memory is not reached through the app, so the list is removed by hand rather than
    // left to go with t.
    kit::memory().remove(kit::text_key({"dtd_problems"}));
    std::filesystem::remove_all(dir);
}

}  // namespace interactive_panels_test
