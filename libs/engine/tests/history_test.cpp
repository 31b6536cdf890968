// The undo history: a sweep back over typed letters, and its bound in memory.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/story.h"
#include "engine/cmd/spec.h"
#include "engine/session.h"
#include "format/base64.h"
#include "images/png_out.h"
#include "fixture.h"
#include "json/record.h"

namespace history_test {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::document;
using engine::testing::params;
using R = EngineResult<json::Value>;

// Types one letter ("letter") at byte `at` of the primary story, as typing at the caret does.
R type_letter(Session& s, const json::Value& p) {
    const std::string letter = p.at("letter").get<std::string>();
    const auto at = p.at("at").get<std::size_t>();
    auto r = s.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<void> {
        d.story_mut(*d.settings->primaryStory)->insert(at, letter);
        return {};
    });
    if (!r) return std::unexpected(r.error());
    return json::Value::object();
}

// The session's own commands (undo among them) and the typing one.
std::vector<cmd::CommandSpec> commands() {
    std::vector<cmd::CommandSpec> rows(cmd::command_specs().begin(), cmd::command_specs().end());
    rows.push_back({.id = "test.letter", .label = "Typing", .enabled = cmd::has_doc, .run = type_letter, .logged = false, .edits = true});
    return rows;
}

const doc::StoryText& story_text(const DocState& st) { return st.doc->story(*st.doc->settings->primaryStory)->text; }

TEST(History, UndoSweepOfTypedLettersGivesBackTheIdenticalDocument) {
    const std::vector<cmd::CommandSpec> rows = commands();
    Session s;
    s.table = rows;
    s.prefs.smartTextReflow = false;  // no page is added or taken away: only the text changes
    doc::Document d = document(1, true);
    // Index markers, text anchors and footnotes give the story side lists of some length,
    // which a typed letter must not copy either.
    std::string text;
    for (int i = 0; i < 100; ++i) {
        text += "A paragraph of some length";
        text += doc::mark_text(doc::INDEX_MARK);
        if (i % 2 == 0) text += doc::mark_text(doc::ANCHOR_MARK);
        if (i % 5 == 0) text += doc::mark_text(doc::FOOTNOTE_MARK);
        text += ", to type into.\n";
    }
    ASSERT_TRUE(d.set_story_text(*d.settings->primaryStory, text));
    ASSERT_EQ(d.story(*d.settings->primaryStory)->indexRefs.size(), 100u);
    s.add_document(DocState::new_(std::move(d)));
    DocState& st = *s.active_state();
    const DocPtr original = st.doc;
    const std::string original_json = json::to_compact_text(*original);

    std::vector<std::string> model{text};  // the story's text after each step
    for (int i = 0; i < 300; ++i) {
        const std::size_t at = doc::snap_position(text, (static_cast<std::size_t>(i) * 7919) % (text.size() + 1));
        const std::string letter(1, static_cast<char>('a' + i % 26));
        json::Value p = params("{}");
        p["letter"] = letter;
        p["at"] = at;
        ASSERT_TRUE(s.execute("test.letter", p)) << i;
        text.insert(at, letter);
        model.push_back(text);
        ASSERT_EQ(story_text(st), text) << i;
    }
    ASSERT_EQ(st.history.undo.size(), 300u);
    // Each step keeps only what its letter changed: a chunk of text, one of runs, the path to
    // them and the records above, not a copy of the story.
    for (const HistoryEntry& e : st.history.undo) EXPECT_LE(e.bytes, sizeof(doc::Document) + 3072) << e.seq;
    for (int i = 299; i >= 0; --i) {
        ASSERT_TRUE(s.execute("edit.undo", params("{}"))) << i;
        ASSERT_EQ(story_text(st), model[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_EQ(st.doc, original);
    EXPECT_EQ(json::to_compact_text(*st.doc), original_json);
    EXPECT_TRUE(st.doc->story(*st.doc->settings->primaryStory)->check());
}

TEST(History, OldestStepsGoWhenTheirBytesPassTheLimit) {
    DocState st = DocState::new_(document(1, true));
    st.history.memory_limit = std::size_t{1} << 20;
    const doc::StoryId story = *st.doc->settings->primaryStory;
    for (int i = 0; i < 12; ++i) {
        // Each step replaces the whole text, so each snapshot holds its own 200 KB.
        doc::Document next = *st.doc;
        ASSERT_TRUE(next.set_story_text(story, std::string(200000, static_cast<char>('a' + i))));
        DocPtr before = std::move(st.doc);
        st.doc = std::make_shared<const doc::Document>(std::move(next));
        push_undo(st, HistoryEntry{"Replace", {}, before});
        std::size_t held = 0;
        for (const HistoryEntry& e : st.history.undo) held += e.bytes;
        EXPECT_LE(held, st.history.memory_limit) << i;
        EXPECT_EQ(st.history.undo.back().doc, before) << i;  // the newest step always stays
    }
    EXPECT_GE(st.history.undo.size(), 3u);
    EXPECT_LE(st.history.undo.size(), 5u);
    EXPECT_EQ(st.history.undo.back().seq, st.history.pushed);

    // A step that shares everything with the document after it costs only the top-level record.
    const DocPtr same = st.doc;
    EXPECT_EQ(unshared_bytes(*same, same.get()), 0u);
    const doc::Document copy = *same;
    EXPECT_EQ(unshared_bytes(copy, same.get()), sizeof(doc::Document));
    EXPECT_GT(unshared_bytes(copy, nullptr), 200000u);
}

// Replaces the whole primary story with 200 KB of one letter ("letter"): a step holding its own
// 200 KB.
R fill_story(Session& s, const json::Value& p) {
    const std::string letter = p.at("letter").get<std::string>();
    auto r = s.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<void> {
        if (!d.set_story_text(*d.settings->primaryStory, std::string(200000, letter.at(0))))
            return std::unexpected(EngineError::internal("test.fill", "no story"));
        return {};
    });
    if (!r) return std::unexpected(r.error());
    return json::Value::object();
}

TEST(History, MemoryLimitHoldsThroughUndoRedoAndDroppedSteps) {
    std::vector<cmd::CommandSpec> rows = commands();
    rows.push_back({.id = "test.fill", .label = "Fill", .enabled = cmd::has_doc, .run = fill_story, .logged = false, .edits = true});
    Session s;
    s.table = rows;
    s.prefs.smartTextReflow = false;
    s.add_document(DocState::new_(document(1, true)));
    History& h = s.active_state()->history;
    h.memory_limit = std::size_t{1} << 20;
    h.limit = 6;
    // f: a filling step; u/r: undo/redo; c: the history emptied, as reverting a file does.
    const std::string script = "ffffffffuurffffuuurrfffcffffuffff";
    for (std::size_t i = 0; i < script.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<std::size_t> before;
        for (const HistoryEntry& e : h.undo) before.push_back(e.bytes);
        switch (script[i]) {
        case 'f': {
            json::Value p = params("{}");
            p["letter"] = std::string(1, static_cast<char>('a' + i % 26));
            ASSERT_TRUE(s.execute("test.fill", p));
            // The steps kept are the newest that fit: the oldest go while their sum passes
            // the limit (or the count), and the newest step always stays.
            before.push_back(h.undo.back().bytes);
            if (before.size() > h.limit) before.erase(before.begin());
            std::size_t held = 0;
            for (std::size_t b : before) held += b;
            while (held > h.memory_limit && before.size() > 1) {
                held -= before.front();
                before.erase(before.begin());
            }
            std::vector<std::size_t> kept;
            for (const HistoryEntry& e : h.undo) kept.push_back(e.bytes);
            EXPECT_EQ(kept, before);
            break;
        }
        case 'u': ASSERT_TRUE(s.execute("edit.undo", params("{}"))); break;
        case 'r': ASSERT_TRUE(s.execute("edit.redo", params("{}"))); break;
        default: h.undo.clear(); h.redo.clear();
        }
    }
}

// A step keeps the selection made after it; going back to a document without the objects it
// names leaves them out of the selection.
TEST(History, UndoDropsRemovedObjectsFromTheSelection) {
    const std::vector<cmd::CommandSpec> rows = commands();
    Session s;
    s.table = rows;
    s.prefs.smartTextReflow = false;
    s.add_document(DocState::new_(document(1, true)));
    const R made = s.execute("frame.create", params(R"({"rect": [10, 10, 100, 100], "content": "text"})"));
    ASSERT_TRUE(made) << made.error().message();
    const doc::ItemId frame{(*made)["id"].get<std::uint64_t>()};
    const doc::Selection& sel = s.active_state()->selection;
    ASSERT_TRUE(std::ranges::find(sel.items, frame) != sel.items.end() || (sel.text && sel.text->frame == frame))
        << json::to_compact_text(json::to_value(sel));
    ASSERT_TRUE(s.execute("edit.undo", params("{}")));
    EXPECT_FALSE(s.active_state()->doc->item(frame));
    EXPECT_TRUE(s.active_state()->selection.items.empty());
    EXPECT_FALSE(s.active_state()->selection.text);
    ASSERT_TRUE(s.execute("edit.redo", params("{}")));
    EXPECT_TRUE(s.active_state()->doc->item(frame));
}

// Whatever step takes away what the selection names (undoing a place or a new frame, redoing a
// delete), the selection names only what the document still holds after it.
TEST(History, TheSelectionNamesOnlyWhatTheDocumentHolds) {
    const std::vector<cmd::CommandSpec> rows = commands();
    const std::vector<std::uint8_t> pixels(4 * 4 * 4, 120);
    const std::string picture = format::base64_encode(images::encode_png(pixels, 4, 4).value());
    const json::Value text_frame = params(R"({"rect": [10, 10, 100, 100], "content": "text"})");
    const struct {
        const char* what;
        std::vector<std::pair<const char*, json::Value>> steps;
    } cases[] = {
        {"undo of a placed picture",
         {{"file.place", {{"name", "p.png"}, {"base64", picture}}},
          {"edit.undo", {}},
          {"edit.redo", {}},
          {"edit.undo", {}}}},
        {"undo of a frame typed into",
         {{"frame.create", text_frame}, {"text.insert", {{"text", "Hi"}}}, {"edit.undo", {}}, {"edit.undo", {}}}},
        {"redo of a delete", {{"frame.create", text_frame}, {"edit.clear", {}}, {"edit.undo", {}}, {"edit.redo", {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        s.table = rows;
        s.prefs.smartTextReflow = false;
        s.add_document(DocState::new_(document(1, true)));
        bool named = false;  // whether the selection ever named the object
        for (const auto& [id, args] : c.steps) {
            const R r = s.execute(id, args.is_null() ? json::Value::object() : args);
            ASSERT_TRUE(r) << id << ": " << r.error().message();
            const DocState& st = *s.active_state();
            const doc::Selection& sel = st.selection;
            named = named || !sel.items.empty() || sel.text;
            for (doc::ItemId item : sel.items) EXPECT_TRUE(st.doc->item(item)) << id << " left " << item.value;
            EXPECT_TRUE(!sel.key || st.doc->item(*sel.key)) << id;
            EXPECT_TRUE(!sel.text || st.doc->story(sel.text->story)) << id;
            EXPECT_TRUE(!sel.text || !sel.text->frame || st.doc->item(*sel.text->frame)) << id;
        }
        EXPECT_TRUE(named);
        EXPECT_TRUE(s.active_state()->selection.items.empty());
    }
}

TEST(History, MemoryLimitIsAPreference) {
    Prefs p;
    EXPECT_EQ(p.historyMemoryMB, 256u);
    EXPECT_FALSE(p.to_value().contains("historyMemoryMB"));  // the default is not written
    auto read = Prefs::from_value(params(R"({"historyMemoryMB": 64})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->historyMemoryMB, 64u);
    EXPECT_EQ(read->to_value().at("historyMemoryMB"), 64);
}

// A step keeps only the parts its edit replaced: each case changes one part of a 300-page
// document, and the step counts exactly the record and that part as the older snapshot holds
// it (a spread, with the chunk of the spread list around it), nothing of the rest.
TEST(History, StepCountsOnlyThePartsTheEditReplaced) {
    struct Case {
        const char* name;
        void (*change)(doc::Document&);
        std::size_t (*part)(const doc::Document& older, const doc::Document& newer);
    };
    const Case cases[] = {
        {"title", [](doc::Document& d) { d.title = "Other"; },
         [](const doc::Document&, const doc::Document&) { return std::size_t{0}; }},
        {"settings", [](doc::Document& d) { d.settings.mut().baselineGrid.increment = 14; },
         [](const doc::Document& o, const doc::Document&) { return o.settings.unshared_bytes(nullptr); }},
        {"swatch added", [](doc::Document& d) { d.swatches.push_back(color::Swatch{}); },
         [](const doc::Document& o, const doc::Document&) { return o.swatches.unshared_bytes(nullptr); }},
        {"layer renamed", [](doc::Document& d) { d.layers.mut().front().name = "Other"; },
         [](const doc::Document& o, const doc::Document&) { return o.layers.unshared_bytes(nullptr); }},
        {"index made", [](doc::Document& d) { d.index = doc::IndexSpec{}; },
         [](const doc::Document&, const doc::Document&) { return std::size_t{0}; }},
        {"footnote options", [](doc::Document& d) { d.footnoteOptions.mut().prefix = "n"; },
         [](const doc::Document& o, const doc::Document&) { return o.footnoteOptions.unshared_bytes(nullptr); }},
        {"one spread of 300",
         [](doc::Document& d) { doc::make_mut(d.spreads.mut(150)).allowShuffle = false; },
         [](const doc::Document& o, const doc::Document& n) {
             const doc::Spread& s = *o.spreads[150];
             return o.spreads.unshared_bytes(&n.spreads) + sizeof(doc::Spread) + s.pages.capacity() * sizeof(doc::Page) +
                    s.items.capacity() * sizeof(doc::Shared<doc::Item>);
         }},
    };
    const auto base = std::make_shared<const doc::Document>(document(300));
    for (const Case& c : cases) {
        doc::Document next = *base;
        c.change(next);
        const std::size_t expected = sizeof(doc::Document) + c.part(*base, next);
        EXPECT_EQ(unshared_bytes(*base, &next), expected) << c.name;
        // Far below the document's own lists: a copy of the spread list alone is 300 handles.
        EXPECT_LT(unshared_bytes(*base, &next), sizeof(doc::Document) + 300 * sizeof(doc::Shared<doc::Spread>)) << c.name;
        // Everything the edit did not touch is the older snapshot's own object.
        EXPECT_TRUE(next.stories.shares(base->stories)) << c.name;
        EXPECT_EQ(next.textVariables.shares(base->textVariables), true) << c.name;
        EXPECT_EQ(next.xrefFormats.shares(base->xrefFormats), true) << c.name;
    }
}

}  // namespace history_test
