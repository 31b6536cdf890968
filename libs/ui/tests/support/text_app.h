#pragma once
// An app for frame tests over a one-page document with one text frame holding "hello world",
// the caret at its start; every command its road receives is kept in `runs`.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/tests/fixture.h"
#include "ui/app.h"

namespace brivane::ui::testing {

struct TextApp {
    BrivaneApp app{engine::Session()};
    std::uint64_t story = 0, frame = 0;
    std::vector<std::pair<std::string, json::Value>> runs;

    TextApp() {
        app.ui_state.language = "";
        app.session.add_document(engine::DocState::new_(engine::testing::document()));
        auto made = app.session.execute("frame.create",
                                        {{"rect", {36, 36, 300, 300}}, {"content", "text"}, {"text", "hello world"}});
        EXPECT_TRUE(made) << made.error().message();
        frame = (*made)["id"];
        story = (*made)["story"];
        select(0, 0);
        app.on_run = [this](std::string_view id, const json::Value& args) { runs.emplace_back(std::string(id), args); };
    }
    void select(std::uint64_t anchor, std::uint64_t focus) {
        auto r = app.session.execute("text.select", {{"story", story}, {"anchor", anchor}, {"focus", focus}});
        EXPECT_TRUE(r) << r.error().message();
    }
    // The frame selected as an object.
    void select_frame() { EXPECT_TRUE(app.session.execute("selection.set", {{"ids", {frame}}})); }
    void exec(std::string_view id, json::Value args) {
        auto r = app.session.execute(id, std::move(args));
        EXPECT_TRUE(r) << id << ": " << r.error().message();
    }
    json::Value attrs() { return *app.session.execute("type.selectionAttrs", json::Value::object()); }
    json::Value para() { return attrs()["para"]; }
};

}  // namespace brivane::ui::testing
