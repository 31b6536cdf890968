// The `hyperlink` and `bookmark` rows: destinations and names, sources from text or frames,
// editing, deleting, selecting a source, and the top-level outline entries.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/story.h"
#include "object_fixture.h"

namespace interactive_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;

// Shared start for the tests below: a session with one text frame whose ids stay at hand. The
// tests count on the document having three pages, since Bookmarks takes page 3 and refuses page 4.
struct Hyperlinks : engine::testing::ObjectSession {
    doc::ItemId frame;
    doc::StoryId story;
    Hyperlinks() : ObjectSession(3) {
        // The ids are kept because the tests build their selections and expected sources from
        // them. "Hello world" is 11 characters long, and that is the end to which
        // EditDeleteAndGoToSource expects a stale range to be cut.
        change([&](doc::Document& d) {
            auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 300, 300}, d.layers.front().id, "Hello world",
                                         doc::ParaFormat{});
            frame = made->first;
            story = made->second;
            return 0;
        });
    }
    // Starts from an empty selection, so frames selected earlier cannot become sources by
    // accident. The anchor may lie after the focus, as in a backward drag, and equal values make a
    // caret. The last field is the cell; left empty, it puts the range in the story's own text.
    void text(std::uint64_t anchor, std::uint64_t focus) {
        st->selection = {};
        st->selection.text = doc::TextSel{story, anchor, focus, frame, std::nullopt};
    }
    // Reads the links through the command instead of the document, so the tests compare what a
    // caller is given. The result is dereferenced unchecked: `hyperlink.list` has to succeed.
    Value links() { return *run("hyperlink.list"); }
};

TEST_F(Hyperlinks, DestinationsNamesAndSources) {
    const doc::ItemId box = add();
    const std::uint64_t f = frame.value, b = box.value;
    // With several destinations `url` wins over `page`; a `url` of the wrong kind is refused even
    // beside a good `email`, while a null one counts as not given. Pages are given from 1 and
    // stored from 0, so 3 becomes 2, and 0 is taken like 1, named "Page 1". An empty name is kept
    // instead of the default. The id 999 goes into a source as given, but entries that are no
    // whole number of 0 or more are dropped, so {"1", 2.5, -1} leaves no source.
    const struct {
        Value params;
        std::string answer;  // the error, or empty
        // Refused rows leave these at their defaults, because the loop compares nothing but the
        // error and the unchanged counts for them.
        Value dest = nullptr, name = nullptr;
        std::vector<Value> sources = {};
    } cases[] = {
        {{{"url", "https://a.example"}, {"page", 2}, {"ids", {f}}},
         "",
         {{"kind", "url"}, {"value", "https://a.example"}},
         "https://a.example",
         {{{"kind", "item"}, {"id", f}}}},
        {{{"url", 5}, {"email", "x@y.example"}, {"ids", {f}}}, "invalid parameters for `hyperlink.create`: `url` must be a text"},
        {{{"email", "x@y.example"}, {"ids", {f}}},
         "",
         {{"kind", "email"}, {"value", "x@y.example"}},
         "x@y.example",
         {{{"kind", "item"}, {"id", f}}}},
        {{{"page", 0}, {"ids", {f, 999}}},
         "",
         {{"kind", "page"}, {"value", 0}},
         "Page 1",
         {{{"kind", "item"}, {"id", f}}, {{"kind", "item"}, {"id", 999}}}},
        {{{"page", 3}, {"name", ""}, {"ids", {b}}},
         "",
         {{"kind", "page"}, {"value", 2}},
         "",
         {{{"kind", "item"}, {"id", b}}}},
        {{{"page", 2.5}, {"ids", {b}}},
         "invalid parameters for `hyperlink.create`: `page` must be a whole number, 0 or more"},
        {{{"page", -1}, {"url", nullptr}},
         "invalid parameters for `hyperlink.create`: `page` must be a whole number, 0 or more"},
        {{{"url", nullptr}, {"ids", {b}}}, "invalid parameters for `hyperlink.create`: give `url`, `email` or `page`"},
        {{{"url", "https://a\nb"}, {"ids", {b}}},
         "invalid parameters for `hyperlink.create`: an address may not hold control characters or start or "
         "end with a space"},
        {{{"url", "   "}, {"ids", {b}}},
         "invalid parameters for `hyperlink.create`: an address may not hold control characters or start or "
         "end with a space"},
        {{{"email", "a@b\x7f"}, {"ids", {b}}},
         "invalid parameters for `hyperlink.create`: an address may not hold control characters or start or "
         "end with a space"},
        {{{"url", "https://u.example"}, {"ids", Value::array()}},
         "invalid parameters for `hyperlink.create`: select text or frames first"},
        {{{"url", "https://u.example"}, {"ids", {"1", 2.5, -1}}},
         "invalid parameters for `hyperlink.create`: select text or frames first"},
    };
    for (const auto& c : cases) {
        text(0, 5);  // never used: "ids" is given
        // `nextId` holds the last id handed out, so new links start at next + 1. With `nextId` at
        // 20 and two sources the links get 21 and 22, and `nextId` ends at 22. The rows share one
        // session, so this and the counts below are read again for each row.
        const std::uint64_t next = st->doc->nextId;
        const std::size_t before = links().size(), undo = st->history.undo.size();
        auto r = run("hyperlink.create", c.params);
        if (!c.answer.empty()) {
            // If the command succeeds against expectation, its result is compared in place of an
            // error that does not exist, and the failure message then shows what was made.
            EXPECT_EQ(r ? r->dump() : r.error().message(), c.answer) << c.params.dump();
            // A refusal has to leave the document as it was: no link added and no undo step to
            // step back through.
            EXPECT_EQ(links().size(), before);
            EXPECT_EQ(st->history.undo.size(), undo);
            continue;
        }
        // The streamed text is evaluated only when the assertion fails, so `r.error()` is not
        // touched on success. ASSERT ends the test here because the lines below dereference `r`.
        ASSERT_TRUE(r) << c.params.dump() << " " << r.error().message();
        Value ids = Value::array();
        for (std::size_t i = 0; i < c.sources.size(); ++i) ids.push_back(next + 1 + i);
        EXPECT_EQ(*r, (Value{{"ids", ids}}));
        EXPECT_EQ(st->doc->nextId, next + c.sources.size());
        // New links go to the end of the list in the order of their sources, so the first one sits
        // at index `before`. Links made by one command share the name and the destination.
        for (std::size_t i = 0; i < c.sources.size(); ++i)
            EXPECT_EQ(links()[before + i],
                      (Value{{"id", next + 1 + i}, {"name", c.name}, {"source", c.sources[i]}, {"dest", c.dest}}));
        EXPECT_EQ(st->history.undo.back().label, "New Hyperlink…");
    }

    // From the selection: a backward text range starts at its focus; a caret passes to the
    // selected frames, two of them making two links.
    text(7, 2);
    // Read before the first of two creating commands: the text link takes next + 1, which is why
    // the two frame links further down are expected at next + 2 and next + 3.
    const std::uint64_t next = st->doc->nextId;
    ASSERT_TRUE(run("hyperlink.create", {{"url", "https://u.example"}}));
    EXPECT_EQ(links().back()["source"], (Value{{"kind", "text"}, {"story", story.value}, {"start", 2}, {"end", 7}}));
    text(3, 3);
    // Assigning just `items` leaves the caret from `text(3, 3)` in the selection, so the command
    // meets both and has to pass over the empty range.
    st->selection.items = {box, frame};
    EXPECT_EQ(*run("hyperlink.create", {{"url", "https://u.example"}}), (Value{{"ids", {next + 2, next + 3}}}));
    // The links follow the order of the selected items, box before frame, so the last one belongs
    // to the frame.
    EXPECT_EQ(links().back()["source"], (Value{{"kind", "item"}, {"id", f}}));
    select({});
    EXPECT_EQ(error("hyperlink.create", {{"url", "https://u.example"}}),
              "invalid parameters for `hyperlink.create`: select text or frames first");

    // A range in a table cell or a footnote is no range of the story's own text: the selected
    // frames are the sources, or there is none.
    for (const doc::CellAddr cell : {doc::CellAddr{7, 0, 0}, doc::CellAddr::footnote(1)}) {
        text(0, 4);
        st->selection.text->cell = cell;
        // `text` has emptied the selected items, so the range in the cell is the one thing that
        // could serve as a source, and it is not taken.
        EXPECT_EQ(error("hyperlink.create", {{"url", "https://u.example"}}),
                  "invalid parameters for `hyperlink.create`: select text or frames first");
        // The range in the cell stays selected beside the box. The command still succeeds, which
        // shows that such a range is passed over and does not block the frames.
        st->selection.items = {box};
        ASSERT_TRUE(run("hyperlink.create", {{"url", "https://u.example"}}));
        EXPECT_EQ(links().back()["source"], (Value{{"kind", "item"}, {"id", b}}));
    }
}

// A link leads to a web, mail or file-transfer address; a script, a local program or nothing
// is refused by the hyperlink and button commands alike.
TEST_F(Hyperlinks, OnlySafeAddresses) {
    const doc::ItemId box = add();
    const std::string SPACES_OR_QUOTES =
        "an address may not hold spaces or the characters \" < > \\ ^ ` { | }: write them percent-encoded (%20 for "
        "a space)";
    // The scheme is compared without regard to case, and a colon behind a slash, as in "/a:b",
    // makes no scheme. Control characters are reported before the scheme: "java\tscript:x" gets
    // that answer and not the one about http, https, mailto or ftp. Characters already
    // percent-encoded pass, even in the host.
    const struct {
        std::string address;
        std::string refusal;  // empty: taken
    } cases[] = {
        {"https://a.example/p?q=1#f", ""},
        {"HTTP://A.EXAMPLE", ""},
        {"ftp://files.example/x.zip", ""},
        {"mailto:x@y.example", ""},
        {"javascript:app.alert(1)",
         "a link takes only an http, https, mailto or ftp address, not javascript:app.alert(1)"},
        {"JavaScript:x", "a link takes only an http, https, mailto or ftp address, not JavaScript:x"},
        {"file:///etc/passwd", "a link takes only an http, https, mailto or ftp address, not file:///etc/passwd"},
        {"data:text/html,x", "a link takes only an http, https, mailto or ftp address, not data:text/html,x"},
        {"page2.html", "a link takes only an http, https, mailto or ftp address, not page2.html"},
        {"/a:b", "a link takes only an http, https, mailto or ftp address, not /a:b"},
        {"mailto:", "the address is missing after mailto:"},
        {"", "a link needs an address"},
        {" https://a.example", "an address may not hold control characters or start or end with a space"},
        {"java\tscript:x", "an address may not hold control characters or start or end with a space"},
        // What no URI holds as it is: a reader or a checker would refuse the export.
        {"http://exa mple.org", SPACES_OR_QUOTES},
        {"https://e.org/\"x", SPACES_OR_QUOTES},
        {"https://e.org/a<b>", SPACES_OR_QUOTES},
        {"mailto:x@y.example?subject=a b", SPACES_OR_QUOTES},
        {"http://exa%20mple.org/%22x", ""},
    };
    for (const auto& c : cases) {
        // Both commands act on the selection, so the box is selected again for each row, whatever
        // the row before left behind.
        select({box});
        const std::size_t before = links().size();
        auto link = run("hyperlink.create", {{"url", c.address}});
        auto button = run("button.set", {{"action", "url"}, {"url", c.address}});
        if (c.refusal.empty()) {
            EXPECT_TRUE(link) << c.address << ": " << link.error().message();
            EXPECT_TRUE(button) << c.address << ": " << button.error().message();
            // Two commands ran, but the list grows by one: the button's address is no entry in
            // `hyperlink.list`.
            EXPECT_EQ(links().size(), before + 1);
            continue;
        }
        // The two refusals differ just in the command named in front, so one text per row serves
        // both.
        EXPECT_EQ(link ? link->dump() : link.error().message(),
                  "invalid parameters for `hyperlink.create`: " + c.refusal);
        EXPECT_EQ(button ? button->dump() : button.error().message(),
                  "invalid parameters for `button.set`: " + c.refusal);
        EXPECT_EQ(links().size(), before);
    }
    // "https://", what the buttons' URL field starts from, is a button's to keep; a hyperlink
    // needs a host.
    select({box});
    EXPECT_TRUE(run("button.set", {{"action", "url"}, {"url", "https://"}}));
    EXPECT_EQ(error("hyperlink.create", {{"url", "https://"}}),
              "invalid parameters for `hyperlink.create`: an http or https address needs a host");
    // An e-mail address reads local@domain, whatever it hides; a web address names its host.
    const struct {
        Value params;
        std::string refusal;  // empty: taken
    } addresses[] = {
        {{{"email", "javascript:alert(1)"}}, "an e-mail address reads name@domain"},
        {{{"email", "ann"}}, "an e-mail address reads name@domain"},
        {{{"email", "@example.org"}}, "an e-mail address reads name@domain"},
        {{{"email", "ann@"}}, "an e-mail address reads name@domain"},
        {{{"email", "ann@exa mple.org"}}, "an e-mail address reads name@domain"},
        {{{"email", "a<b>@example.org"}}, "an e-mail address reads name@domain"},
        {{{"url", "mailto:javascript:alert(1)"}}, "an e-mail address reads name@domain"},
        {{{"url", "http://"}}, "an http or https address needs a host"},
        {{{"url", "https:example.org"}}, "an http or https address needs a host"},
        {{{"url", "https://user@:80/path"}}, "an http or https address needs a host"},
        {{{"email", "ann.lee+news@example.org"}}, ""},
        {{{"email", "ann@bÃ©.example"}}, ""},
        {{{"url", "mailto:ann@example.org?subject=Hi"}}, ""},
        {{{"url", "https://user@example.org:8080/p"}}, ""},
        {{{"url", "http://[::1]/"}}, ""},
    };
    for (const auto& c : addresses) {
        select({box});
        const std::size_t before = links().size();
        auto r = run("hyperlink.create", c.params);
        if (c.refusal.empty()) {
            EXPECT_TRUE(r) << c.params.dump() << ": " << r.error().message();
            continue;
        }
        EXPECT_EQ(r ? r->dump() : r.error().message(), "invalid parameters for `hyperlink.create`: " + c.refusal)
            << c.params.dump();
        EXPECT_EQ(links().size(), before);
    }
    // An e-mail destination is a mailto address; editing a link checks its new address too.
    EXPECT_EQ(error("hyperlink.create", {{"email", ""}}),
              "invalid parameters for `hyperlink.create`: the address is missing after mailto:");
    // The front link was made by the first accepted row of the first table. The edit is refused
    // for its address, so it does not matter which link is used.
    const std::uint64_t id = links().front()["id"];
    EXPECT_EQ(error("hyperlink.edit", {{"id", id}, {"url", "javascript:x"}}),
              "invalid parameters for `hyperlink.edit`: a link takes only an http, https, mailto or ftp address, "
              "not javascript:x");
}

TEST_F(Hyperlinks, EditDeleteAndGoToSource) {
    text(2, 7);
    ASSERT_TRUE(run("hyperlink.create", {{"url", "https://u.example"}, {"name", "N"}}));
    const std::uint64_t t = links()[0]["id"];
    // The text range is still selected here, but the given `ids` go first, so this link hangs on
    // the frame. The test then has one link of each kind of source: `t` on text and `i` on an
    // item.
    ASSERT_TRUE(run("hyperlink.create", {{"email", "e@x.example"}, {"ids", {frame.value}}}));
    const std::uint64_t i = links()[1]["id"];
    const Value start = links();
    // Deleting an unknown id answers null and changes nothing, whereas editing it or going to its
    // source is an error.
    EXPECT_EQ(*run("hyperlink.delete", {{"id", 999}}), Value());
    EXPECT_EQ(links(), start);
    EXPECT_EQ(error("hyperlink.edit", {{"id", 999}, {"name", "x"}}),
              "invalid parameters for `hyperlink.edit`: no hyperlink 999");
    EXPECT_EQ(error("hyperlink.edit", {{"id", "1"}}),
              "invalid parameters for `hyperlink.edit`: `id` must be a whole number, 0 or more");
    EXPECT_EQ(error("hyperlink.edit", Value::object()), "invalid parameters for `hyperlink.edit`: missing id");
    EXPECT_EQ(error("hyperlink.delete", Value::object()), "invalid parameters for `hyperlink.delete`: missing id");
    EXPECT_EQ(error("hyperlink.goToSource", {{"id", 999}}),
              "invalid parameters for `hyperlink.goToSource`: no hyperlink 999");
    // With `id` alone there is nothing to change, and name, source and destination stay as they
    // were.
    ASSERT_TRUE(run("hyperlink.edit", {{"id", t}}));
    EXPECT_EQ(links(), start);
    // One edit may change the name and the kind of destination together: the web address gives way
    // to page 2, stored as 1.
    ASSERT_TRUE(run("hyperlink.edit", {{"id", t}, {"name", "M"}, {"page", 2}}));
    EXPECT_EQ(links()[0]["name"], "M");
    EXPECT_EQ(links()[0]["dest"], (Value{{"kind", "page"}, {"value", 1}}));
    EXPECT_EQ(st->history.undo.back().label, "Hyperlink Options…");

    // Going to a source replaces the selection and moves only the change counter.
    const std::size_t undo = st->history.undo.size();
    // Kept to compare with the session's document after both jumps: going to a source must not put
    // a changed document in its place.
    const DocPtr doc = st->doc;
    std::uint64_t version = st->version;
    ASSERT_TRUE(run("hyperlink.goToSource", {{"id", i}}));
    EXPECT_EQ(st->selection.items, std::vector<doc::ItemId>{frame});
    EXPECT_FALSE(st->selection.text);
    ASSERT_TRUE(run("hyperlink.goToSource", {{"id", t}}));
    EXPECT_TRUE(st->selection.items.empty());
    // The range comes back with the start as anchor and the end as focus, and the selected frame
    // from the jump before is gone.
    EXPECT_EQ(st->selection.text, (doc::TextSel{story, 2, 7, frame, std::nullopt}));
    EXPECT_EQ(st->version, version + 2);
    EXPECT_EQ(st->doc, doc);
    EXPECT_EQ(st->history.undo.size(), undo);
    // The command is logged although it adds no undo step, so the log and the undo history may
    // differ in length.
    EXPECT_EQ(s.log.back().first, "hyperlink.goToSource");

    // Stale offsets are used clamped to the text; a story without frames gives no frame.
    change([&](doc::Document& d) {
        d.story_mut(story)->frames.clear();
        // Index 0 is link `t`, the first one made. The end of 900 lies far beyond the 11
        // characters of the story, so the jump below selects 4 to 11; the start is within the text
        // and stays.
        d.hyperlinks.mut()[0].source = {doc::HyperlinkSource::Text{story, 4, 900}};
        return 0;
    });
    ASSERT_TRUE(run("hyperlink.goToSource", {{"id", t}}));
    EXPECT_EQ(st->selection.text, (doc::TextSel{story, 4, 11, std::nullopt, std::nullopt}));

    ASSERT_TRUE(run("hyperlink.delete", {{"id", t}}));
    EXPECT_EQ(links().size(), 1u);
    EXPECT_EQ(st->history.undo.back().label, "Delete Hyperlink");
}

TEST_F(Hyperlinks, Bookmarks) {
    const auto list = [&] { return *run("bookmark.list"); };
    // The steps build on one another. After the first delete one bookmark is left, so the add
    // without parameters gets index 1 and the name "Bookmark 2", counted from the list as it is
    // and not from the bookmarks ever made. Adding keeps the spaces of " Intro ", while renaming
    // trims, so a name of blanks counts as missing there.
    const struct {
        const char* id;
        Value params;
        std::string answer;
    } steps[] = {
        {"bookmark.add", {{"page", 4}}, "invalid parameters for `bookmark.add`: no page 4"},
        {"bookmark.add", {{"page", 3}}, R"({"index":0})"},
        {"bookmark.add", {{"page", 2}}, R"({"index":1})"},
        {"bookmark.delete", {{"index", 0}}, "null"},
        {"bookmark.add", Value::object(), R"({"index":1})"},
        {"bookmark.add", {{"page", "2"}, {"name", " Intro "}},
         "invalid parameters for `bookmark.add`: `page` must be a whole number, 0 or more"},
        {"bookmark.add", {{"page", 2}, {"name", " Intro "}}, R"({"index":2})"},
        {"bookmark.delete", {{"index", 5}}, "null"},
        {"bookmark.rename", {{"index", 5}, {"name", "x"}}, "invalid parameters for `bookmark.rename`: no bookmark 5"},
        {"bookmark.rename", {{"index", 1}, {"name", " \t"}}, "invalid parameters for `bookmark.rename`: missing name"},
        {"bookmark.rename", {{"name", "x"}}, "invalid parameters for `bookmark.rename`: missing index"},
        {"bookmark.delete", {{"index", -1}}, "invalid parameters for `bookmark.delete`: `index` must be a whole number, 0 or more"},
        {"bookmark.delete", Value::object(), "invalid parameters for `bookmark.delete`: missing index"},
        {"bookmark.rename", {{"index", 0}, {"name", "  Start  "}}, "null"},
    };
    for (const auto& step : steps) {
        const std::size_t undo = st->history.undo.size();
        auto r = run(step.id, step.params);
        EXPECT_EQ(r ? r->dump() : r.error().message(), step.answer) << step.id << " " << step.params.dump();
        // Each accepted step adds one undo step, and a refused one adds none. This includes
        // deleting index 5, which names no bookmark: it answers null and is still recorded.
        EXPECT_EQ(st->history.undo.size(), undo + (r ? 1 : 0));
        if (r) {
            // The expected label is looked up in the command table by id, so a reworded label
            // needs no change here.
            EXPECT_EQ(st->history.undo.back().label, cmd::find_command(step.id)->label);
        }
    }
    // "Start" was added third without a name and renamed last; its page 2 is stored as 1. The add
    // without a page landed on page 0.
    EXPECT_EQ(list(), Value::parse(
                          R"([{"name":"Start","page":1},{"name":"Bookmark 2","page":0},{"name":" Intro ","page":1}])"));
}

}  // namespace interactive_test
