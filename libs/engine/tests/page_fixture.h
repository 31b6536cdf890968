#pragma once
// A session over one open document for the page, layer and guide command tests: commands run
// through `Session::execute`, refusals checked to change nothing.

#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/session.h"
#include "fixture.h"
#include "json/record.h"

namespace brivane::engine::testing {

struct PageSession : ::testing::Test {
    Session s;
    DocState* st = nullptr;

    void open(doc::Document d) {
        while (!s.docs.empty()) s.close_document(0);
        s.add_document(DocState::new_(std::move(d)));
        st = s.active_state();
    }
    // Changes the current snapshot in place of a command (no undo step).
    template <class F>
    void change(F&& f) {
        doc::Document d = st->doc->clone();
        f(d);
        st->doc = std::make_shared<const doc::Document>(std::move(d));
    }
    const doc::Document& d() const { return *st->doc; }
    std::string file_text() const { return *json::to_file_text(d()); }
    // The result's compact JSON text, or the error's message.
    std::string run(std::string_view id, const std::string& p) {
        auto r = s.execute(id, json::Value::parse(p));
        return r ? r->dump() : r.error().message();
    }
    // Runs a command that must fail: its message, with the document, the selection, the active
    // layer and the undo history as they were.
    std::string refused(std::string_view id, const std::string& p) {
        const std::string before = file_text();
        const doc::Selection sel = st->selection;
        const auto layer = st->active_layer;
        const std::size_t undo = st->history.undo.size();
        auto r = s.execute(id, json::Value::parse(p));
        EXPECT_FALSE(r) << id << " " << p << " answered " << (r ? r->dump() : "");
        EXPECT_EQ(file_text(), before) << id << " " << p;
        EXPECT_EQ(st->selection, sel) << id << " " << p;
        EXPECT_EQ(st->active_layer, layer) << id << " " << p;
        EXPECT_EQ(st->history.undo.size(), undo) << id << " " << p;
        return r ? "(ok)" : r.error().message();
    }
};

}  // namespace brivane::engine::testing
