#pragma once
// Small documents and a session for the engine's tests.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "doc/table.h"
#include "engine/session.h"
#include "geom/shapes.h"

namespace brivane::engine::testing {

// A new document of `pages` pages, one layer; with `frames` a threaded primary text frame on
// every page.
inline doc::Document document(std::uint64_t pages = 1, bool frames = false, std::string title = "Untitled-1") {
    doc::NewDocument nd;
    nd.name = std::move(title);
    nd.pages = pages;
    nd.facingPages = false;
    nd.primaryTextFrame = frames;
    return doc::Document::new_(nd);
}

// Adds a rectangle on top of document spread `spread`; gives its id.
inline doc::ItemId add_box(doc::Document& d, std::uint64_t spread = 0, geom::Rect r = {100, 100, 200, 200}) {
    const doc::ItemId id{++d.nextId};
    const doc::LayerId layer = d.layers.empty() ? doc::LayerId{} : d.layers.front().id;
    auto item = doc::Item::new_(id, layer, doc::Shape::Rectangle, geom::shapes::rectangle(r));
    auto placed = d.insert_item(doc::SpreadRef::doc(spread), std::move(item));
    return *placed;
}

inline json::Value params(const char* text) { return json::Value::parse(text); }

// A session whose active document holds one text frame showing one story. Each `open` adds a
// new such document, which becomes the active one.
class OneStory : public ::testing::Test {
public:
    using Prepare = std::function<void(doc::Document&, doc::Story&)>;

    Session s;
    doc::ItemId frame;
    doc::StoryId story;

    // A frame of `rect` on the first page showing `content`; `prepare` runs on the document and
    // the story before the document opens.
    void open(std::string_view content, geom::Rect rect, const Prepare& prepare = {}) {
        doc::Document d = document();
        auto made = d.add_text_frame(doc::SpreadRef::doc(0), rect, d.layers.front().id, content, doc::ParaFormat{});
        ASSERT_TRUE(made);
        frame = made->first;
        story = made->second;
        if (prepare) prepare(d, *d.story_mut(story));
        s.add_document(DocState::new_(std::move(d)));
    }
    void open(std::string_view content) { open(content, rect_); }

    DocState& st() { return *s.active_state(); }
    EngineResult<json::Value> run(const char* id, json::Value p = json::Value::object()) { return s.execute(id, p); }
    // The command's error message, or "(ok)".
    std::string error(const char* id, json::Value p = json::Value::object()) {
        auto r = run(id, std::move(p));
        return r ? "(ok)" : r.error().message();
    }

protected:
    explicit OneStory(geom::Rect rect = {36, 36, 360, 576}) : rect_(rect) {}

private:
    geom::Rect rect_;
};

// A body-row table of the strings, 300 points wide.
inline doc::Table grid(std::uint64_t id, const std::vector<std::vector<std::string>>& rows) {
    return doc::Table::from_strings(id, rows, doc::ParaFormat{}, doc::CharFormat{}, 300);
}

// `OneStory` with a frame 300 points wide, and tables in its story.
class TableStory : public OneStory {
public:
    TableStory() : OneStory({36, 36, 336, 576}) {}

    // `open` with a table of these strings anchored at `at`; `prepare` runs on the table before
    // the document opens. Gives the table's id.
    std::uint64_t open_table(std::string_view content, std::size_t at, const std::vector<std::vector<std::string>>& rows,
                             const std::function<void(doc::Table&)>& prepare = {}) {
        std::uint64_t id = 0;
        open(content, {36, 36, 336, 576}, [&](doc::Document& d, doc::Story& st) {
            id = st.table_at(st.insert_table(at, grid(++d.nextId, rows))).value();
            if (prepare) prepare(*st.table_mut(id));
        });
        return id;
    }
    const doc::Story& text() { return *st().doc->story(story); }
    const doc::Table& tab(std::uint64_t id) { return *text().tables.at(id); }
    // A text selection alone, in the story's text or in `cell`.
    void caret(std::uint64_t anchor, std::uint64_t focus, std::optional<doc::CellAddr> cell = std::nullopt) {
        st().selection = {};
        st().selection.text = doc::TextSel{story, anchor, focus, frame, cell};
    }
};

}  // namespace brivane::engine::testing
