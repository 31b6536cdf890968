#include "engine/cmd/spec.h"

#include <gtest/gtest.h>

#include "doc/item/item.h"
#include "engine/error.h"
#include "fixture.h"

namespace spec_test {

namespace {

using namespace brivane;
using namespace brivane::engine;
using namespace brivane::engine::cmd;
using engine::testing::params;

TEST(EngineError, Texts) {
    const std::pair<EngineError, const char*> cases[] = {
        {EngineError::unknown_command("a.b"), "unknown command `a.b`"},
        {EngineError::unavailable("a.b", "nothing selected"), "command `a.b` is not available right now: nothing selected"},
        {EngineError::bad_params("a.b", "missing `x`"), "invalid parameters for `a.b`: missing `x`"},
        {EngineError::no_document(), "no active document"},
        {EngineError::doc("no such item i7"), "no such item i7"},
        {EngineError::internal("a.b", "boom"), "internal error in `a.b` (the document was kept as it was): boom"},
        {EngineError::from(doc::DocError(doc::DocError::NoSuchItem{doc::ItemId{7}})), "no such item i7"},
        {bad("x.y", std::string("no")), "invalid parameters for `x.y`: no"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(to_string(error), text);
}

// What the interface shows: the same errors with no command names, as sentences, also when the
// message travels as text behind a caller's prefix or inside another command's message.
TEST(EngineError, ToldForPeople) {
    const std::pair<EngineError, const char*> errors[] = {
        {EngineError::unavailable("edit.redo", "nothing to redo"), "Nothing to redo"},
        {EngineError::unavailable("a.b", ""), "This can't be done right now"},
        {EngineError::bad_params("file.exportPdf", "page 5 does not exist"), "Page 5 does not exist"},
        {EngineError::bad_params("a.b", "`rect` out of range"), "`rect` out of range"},
        {EngineError::bad_params("file.print", ""), "These values were refused"},
        {EngineError::no_document(), "No document is open"},
        {EngineError::doc("no such item i7"), "No such item i7"},
        {EngineError::doc("booklet.qdrl: not a document"), "booklet.qdrl: not a document"},
        {EngineError::internal("a.b", "boom"), "Something went wrong (the document was kept as it was): boom"},
        {EngineError::unknown_command("a.b"), "unknown command `a.b`"},
    };
    for (const auto& [error, said] : errors) {
        EXPECT_EQ(error.sentence(), said) << error.message();
        EXPECT_EQ(as_sentence(error.message()), said) << error.message();
    }
    const std::pair<const char*, const char*> texts[] = {
        {"Table: command `table.x` is not available right now: nothing selected", "Table: nothing selected"},
        {"invalid parameters for `file.print`: invalid parameters for `file.exportPdf`: bad page range `x`",
         "Bad page range `x`"},
        {"command `a.b` is not available right now: internal error in `c.d` (the document was kept as it was): e",
         "Something went wrong (the document was kept as it was): e"},
        {"kept", "kept"},
        {"lp: Error - No default destination.", "lp: Error - No default destination."},
        {"a `command ` is not a command", "a `command ` is not a command"},
    };
    for (const auto& [text, said] : texts) EXPECT_EQ(told(text), said) << text;
    EXPECT_EQ(as_sentence("select a text frame"), "Select a text frame");
    EXPECT_EQ(as_sentence("it's locked"), "It's locked");
}

// An error made from a template keeps it beside its exact text: the message is the template
// filled, the reason the sentence's template and its values, kept as given.
TEST(EngineError, ReasonsKeepTheirTemplateAndValues) {
    const struct {
        EngineError error;
        const char* message;
        Said reason;
    } cases[] = {
        {bad("layout.section", said("no page {}", 9)),
         "invalid parameters for `layout.section`: no page 9",
         {"No page {}", {"9"}}},
        {EngineError::unavailable("a.b", said("no swatch `{}` to take its place", "red")),
         "command `a.b` is not available right now: no swatch `red` to take its place",
         {"No swatch `{}` to take its place", {"red"}}},
        // A value first is left as it is: no capital is made of a name.
        {EngineError::doc(said("{}: unsupported or corrupt image", "photo")),
         "photo: unsupported or corrupt image",
         {"{}: unsupported or corrupt image", {"photo"}}},
        {bad("t.x", said("{} rows of {} columns", std::uint64_t{3}, 4.5)),
         "invalid parameters for `t.x`: 3 rows of 4.5 columns",
         {"{} rows of {} columns", {"3", "4.5"}}},
        // Without values the reason is the sentence, not a template.
        {bad("a.b", std::string("bad `crop`: {x}")),
         "invalid parameters for `a.b`: bad `crop`: {x}",
         {"Bad `crop`: {x}", {}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.message(), c.message);
        EXPECT_EQ(c.error.reason(), c.reason) << c.message;
        if (!c.reason.args.empty()) {
            EXPECT_EQ(c.error.reason().text(), told(c.error.message())) << c.message;
        }
    }
}

// A story, item, frame or layer that is gone is named by its identifier for scripts, and told to
// a person as what is gone; a page by its number from 1.
TEST(EngineError, WhatIsGoneIsToldInWords) {
    using doc::DocError;
    const struct {
        EngineError error;
        const char* message;
        Said reason;
    } cases[] = {
        {EngineError::from(DocError(DocError::NoSuchStory{doc::StoryId{14}})), "no such story s14",
         {"This text is no longer in the document", {}}},
        {EngineError::doc(said("no such story {}", std::string("s14"))), "no such story s14",
         {"This text is no longer in the document", {}}},
        {bad("find", std::string("no such story")), "invalid parameters for `find`: no such story",
         {"This text is no longer in the document", {}}},
        {EngineError::from(DocError(DocError::NoSuchItem{doc::ItemId{7}})), "no such item i7",
         {"This object is no longer in the document", {}}},
        {bad("file.place", std::string("no such frame")), "invalid parameters for `file.place`: no such frame",
         {"This frame is no longer in the document", {}}},
        {EngineError::from(DocError(DocError::NoSuchLayer{doc::LayerId{3}})), "no such layer l3",
         {"This layer is no longer in the document", {}}},
        {EngineError::from(DocError(DocError::NoSuchPage{4})), "no such page 4", {"The document has no page {}", {"5"}}},
        // After a command's opening the words begin the sentence.
        {EngineError::unavailable("a.b", said("no such story {}", std::string("s2"))),
         "command `a.b` is not available right now: no such story s2", {"This text is no longer in the document", {}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.message(), c.message);
        EXPECT_EQ(c.error.reason(), c.reason) << c.message;
    }
}

json::Value ok(Session&, const json::Value&) { return json::Value::object(); }

const CommandSpec ROWS[] = {
    {.shortcut = "Cmd+Z", .id = "edit.undo", .label = "Undo", .menu = {"Edit"}, .params = "", .enabled = has_doc,
     .run = [](Session& s, const json::Value& p) -> EngineResult<json::Value> { return ok(s, p); }},
    {.id = "view.zoom", .label = "Zoom", .params = "factor", .enabled = always,
     .run = [](Session& s, const json::Value& p) -> EngineResult<json::Value> { return ok(s, p); }},
    {.id = "edit.undo", .label = "Second", .run = nullptr},
};

TEST(CommandSpec, FindIsExactAndFirstWins) {
    EXPECT_EQ(find_command("edit.undo", ROWS), &ROWS[0]);
    EXPECT_EQ(find_command("edit.Undo", ROWS), nullptr);
    EXPECT_EQ(find_command("edit.undo ", ROWS), nullptr);
    EXPECT_EQ(find_command("", ROWS), nullptr);
}

TEST(CommandSpec, InfoAndItsJson) {
    Session s;
    s.table = ROWS;
    const json::Value disabled = ROWS[0].info(s).to_value();
    EXPECT_EQ(disabled.dump(),
              R"({"disabled_reason":"no document open","enabled":false,"id":"edit.undo","label":"Undo","menu":["Edit"],"params":"","shortcut":"Cmd+Z"})");
    const json::Value enabled = ROWS[1].info(s).to_value();
    EXPECT_EQ(enabled.dump(),
              R"({"enabled":true,"id":"view.zoom","label":"Zoom","menu":[],"params":"factor","shortcut":null})");
    const json::Value listing = s.commands_value();
    ASSERT_EQ(listing.size(), 3u);
    EXPECT_EQ(listing[2]["label"], "Second");
    s.add_document(DocState::new_(engine::testing::document()));
    EXPECT_FALSE(s.commands_value()[0].contains("disabled_reason"));
}

TEST(Checks, Reasons) {
    Session s;
    using R = std::optional<std::string>;
    EXPECT_EQ(has_doc(s), R("no document open"));
    EXPECT_EQ(has_selection(s), R("no document open"));
    EXPECT_EQ(has_text(s), R("no document open"));
    EXPECT_EQ(has_text_or_frames(s), R("no document open"));
    EXPECT_EQ(always(s), std::nullopt);

    doc::Document d = engine::testing::document(1, true);
    const doc::ItemId box = engine::testing::add_box(d);
    const doc::ItemId frame = d.story(*d.settings->primaryStory)->frames.front();
    s.add_document(DocState::new_(std::move(d)));
    DocState& st = *s.active_state();
    EXPECT_EQ(has_doc(s), std::nullopt);
    EXPECT_EQ(has_selection(s), R("nothing selected"));
    EXPECT_EQ(has_text(s), R("no text insertion point"));
    EXPECT_EQ(has_text_or_frames(s), R("select text or a text frame"));

    st.selection.text = doc::TextSel{*st.doc->settings->primaryStory, 0, 0, {}, {}};
    EXPECT_EQ(has_selection(s), R("nothing selected"));  // a caret alone is not a selection
    EXPECT_EQ(has_text(s), std::nullopt);
    EXPECT_EQ(has_text_or_frames(s), std::nullopt);

    st.selection = {};
    st.selection.items = {box};
    EXPECT_EQ(has_selection(s), std::nullopt);
    EXPECT_EQ(has_text_or_frames(s), R("select text or a text frame"));
    st.selection.items = {box, frame};
    EXPECT_EQ(has_text_or_frames(s), std::nullopt);
}

TEST(Checks, TextFrameInsideAGroup) {
    Session s;
    doc::Document d = engine::testing::document(1, true);
    const doc::ItemId frame = d.story(*d.settings->primaryStory)->frames.front();
    // Put the frame into a group.
    auto taken = d.remove_item(frame);
    ASSERT_TRUE(taken);
    auto group = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Group, {});
    group.content = doc::Content::Group{{*taken}};
    const doc::ItemId gid = *d.insert_item(doc::SpreadRef::doc(0), std::move(group));
    s.add_document(DocState::new_(std::move(d)));
    s.active_state()->selection.items = {frame};
    EXPECT_NE(s.active_state()->doc->item(frame), nullptr);
    EXPECT_EQ(has_text_or_frames(s), std::nullopt);
    s.active_state()->selection.items = {gid};
    EXPECT_EQ(has_text_or_frames(s), std::optional<std::string>("select text or a text frame"));
}

TEST(Params, Helpers) {
    EXPECT_EQ(id_param(params(R"({"id": 7})"), "id"), 7u);
    EXPECT_EQ(id_param(params(R"({"id": 0})"), "id"), 0u);
    EXPECT_EQ(id_param(params(R"({"id": 18446744073709551615})"), "id"), UINT64_MAX);
    for (const char* p : {R"({"id": 7.0})", R"({"id": -1})", R"({"id": "7"})", R"({"id": 7e0})", R"({})", "[7]", "7"})
        EXPECT_EQ(id_param(params(p), "id"), std::nullopt) << p;

    EXPECT_EQ(str_param(params(R"({"s": "x"})"), "s"), "x");
    EXPECT_EQ(str_param(params(R"({"s": 1})"), "s"), std::nullopt);
    EXPECT_TRUE(bool_or(params(R"({"b": true})"), "b", false));
    EXPECT_TRUE(bool_or(params(R"({"b": 1})"), "b", true));
    EXPECT_FALSE(bool_or(params("null"), "b", false));

    EXPECT_EQ(text_param(params(R"({"t": "a\r\nb\rc\n\r\nd\r"})"), "t"), "a\nb\nc\n\nd\n");
    EXPECT_EQ(text_param(params(R"({})"), "t"), "");
    EXPECT_EQ(text_param(params(R"({"t": 3})"), "t"), "");

    auto pt = point_param(params(R"({"p": [1, 2.5, "x"]})"), "p");
    ASSERT_TRUE(pt);
    EXPECT_EQ(pt->x, 1.0);
    EXPECT_EQ(pt->y, 2.5);
    EXPECT_FALSE(point_param(params(R"({"p": [1]})"), "p"));
    EXPECT_FALSE(point_param(params(R"({"p": [1, "2"]})"), "p"));

    EXPECT_FALSE(rect_param(params(R"({"rect": [0, 0, 10]})"), "rect"));
    auto r = rect_param(params(R"({"rect": [10, 0, 0, 5, 99]})"), "rect");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->x0, 10.0);
    EXPECT_EQ(r->y0, 0.0);
    EXPECT_EQ(r->x1, 0.0);
    EXPECT_EQ(r->y1, 5.0);
    json::Value nan_rect = params(R"({"rect": [0, 0, 1, 1]})");
    nan_rect["rect"][2] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(rect_param(nan_rect, "rect"));

    EXPECT_EQ(spread_param(params(R"({"spread": 2})"), "spread"), doc::SpreadRef::doc(2));
    EXPECT_EQ(spread_param(params(R"({"spread": {"kind": "parent", "index": 0}})"), "spread"),
              doc::SpreadRef::parent(0));
    for (const char* p : {R"({"spread": -1})", R"({"spread": 1.5})", R"({"spread": "doc"})", R"({"spread": {"kind": "x", "index": 0}})", R"({})"})
        EXPECT_EQ(spread_param(params(p), "spread"), std::nullopt) << p;

    EXPECT_EQ(with_param(params(R"({"a": 1, "b": 2})"), "b", 3), params(R"({"a": 1, "b": 3})"));
    EXPECT_EQ(with_param(params("[1]"), "b", true), params(R"({"b": true})"));
}

TEST(Params, IdsWordTest) {
    const std::pair<const char*, bool> cases[] = {
        {"ids?", true},          {"id?, ids?", true},       {"{ids: [id]}", true}, {"ids", true},
        {"id?", false},          {"idsList?", false},       {"myids", false},      {"", false},
        {"x, ids_2", true},     {"dx, dy, ids?", true},    {"(ids)", true},
    };
    for (const auto& [doc, passes] : cases) EXPECT_EQ(documents_ids(doc), passes) << doc;
}

TEST(Params, Targets) {
    Session s;
    const CommandSpec with_ids{.id = "x", .label = "X", .params = "ids?"};
    const CommandSpec without{.id = "x", .label = "X", .params = "id?"};
    using L = std::vector<doc::ItemId>;
    EXPECT_EQ(named_targets(with_ids, params(R"({"ids": []})")), std::nullopt);
    EXPECT_EQ(named_targets(with_ids, params(R"({"ids": [], "id": 4})")), std::nullopt);
    EXPECT_EQ(named_targets(with_ids, params(R"({"ids": [3, true, 4]})")), (L{doc::ItemId{3}, doc::ItemId{4}}));
    EXPECT_EQ(named_targets(with_ids, params(R"({"id": 5})")), (L{doc::ItemId{5}}));
    EXPECT_EQ(named_targets(with_ids, params(R"({})")), std::nullopt);
    EXPECT_EQ(named_targets(without, params(R"({"id": 5})")), std::nullopt);

    EXPECT_EQ(targets(s, params(R"({"ids": []})")), L{});
    EXPECT_EQ(targets(s, params(R"({"ids": [3, true, 4, -1, 2.0]})")), (L{doc::ItemId{3}, doc::ItemId{4}}));
    EXPECT_EQ(targets(s, params(R"({"id": 9})")), (L{doc::ItemId{9}}));
    EXPECT_EQ(targets(s, params(R"({})")), std::unexpected(EngineError::no_document()));
    s.add_document(DocState::new_(engine::testing::document()));
    s.active_state()->selection.items = {doc::ItemId{8}, doc::ItemId{2}};
    EXPECT_EQ(targets(s, params(R"({})")), (L{doc::ItemId{8}, doc::ItemId{2}}));
    EXPECT_EQ(targets(s, params(R"({"ids": 3})")), (L{doc::ItemId{8}, doc::ItemId{2}}));
}

}  // namespace

}  // namespace spec_test
