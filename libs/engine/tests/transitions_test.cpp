// The page-transition rows: kinds, durations and orientation, the spreads chosen by `all`,
// `spread` or 1-based `pages`, and the list of the transitions set.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/new_document.h"
#include "json/record.h"
#include "object_fixture.h"

namespace transitions_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;

// A facing-pages document of five pages: spreads of 1, 2 and 2 pages.
struct Transitions : ::testing::Test {
    Session s;
    // The document is built in the constructor, so each test starts with no transitions and an
    // empty history.
    Transitions() {
        doc::NewDocument nd;
        nd.pages = 5;
        nd.facingPages = true;
        s.add_document(DocState::new_(doc::Document::new_(nd)));
    }
    DocState& st() { return *s.active_state(); }
    // The transition of each spread, as JSON (null when none).
    std::vector<Value> kinds() {
        std::vector<Value> out;
        for (const auto& sp : st().doc->spreads) {
            // Only the first page of a spread is read; it stands for the whole spread.
            const auto& t = sp->pages.front().transition;
            out.push_back(t ? Value{{"kind", json::Value(json::enum_name(t->kind))},
                                    {"duration", t->duration},
                                    {"horizontal", t->horizontal}}
                            : Value());
        }
        return out;
    }
};

TEST_F(Transitions, TargetsKindsAndDurations) {
    ASSERT_EQ(st().doc->spreads.size(), 3u);
    ASSERT_EQ(st().doc->spreads[1]->pages.size(), 2u);
    // The first step asks for 120 seconds and 60 is stored, the upper limit.
    const Value wipe60{{"kind", "wipe"}, {"duration", 60.0}, {"horizontal", false}};
    // What a step gets when it gives neither duration nor orientation: one second, not horizontal.
    const Value push{{"kind", "push"}, {"duration", 1.0}, {"horizontal", false}};
    // A duration of -3 is raised to 0.
    const Value box0{{"kind", "box"}, {"duration", 0.0}, {"horizontal", true}};
    // The steps run in order on one document, so `after` also holds what earlier steps left. Pages
    // 2 and 3 share a spread and count once, while 2, 4, 3 answers 3 although two spreads change.
    // Pages 0 and 99 match nothing, which is still a success. `spread` counts from 0, wins over
    // `pages`, and is checked before the kind. With kind "none", or no kind at all, the transition
    // is removed.
    const struct {
        Value params;
        std::string answer;
        std::vector<Value> after;
    } steps[] = {
        {{{"spread", 0}, {"kind", "wipe"}, {"duration", 120}}, R"({"spreads":1})", {wipe60, nullptr, nullptr}},
        {{{"pages", {2, 3}}, {"kind", "push"}}, R"({"spreads":1})", {wipe60, push, nullptr}},
        {{{"pages", {2, 4, 3}}, {"kind", "push"}}, R"({"spreads":3})", {wipe60, push, push}},
        {{{"pages", {0, 99}}, {"kind", "box"}}, R"({"spreads":0})", {wipe60, push, push}},
        {{{"all", false}, {"spread", 2}, {"pages", {1}}, {"kind", "box"}, {"duration", -3}, {"horizontal", true}},
         R"({"spreads":1})",
         {wipe60, push, box0}},
        {{{"spread", 3}, {"kind", "fade"}},
         "invalid parameters for `page.transition`: no spread 3",
         {wipe60, push, box0}},
        {{{"pages", {1, 9}}, {"spread", "3"}, {"kind", "Fade"}},
         "invalid parameters for `page.transition`: `spread` must be a whole number, 0 or more",
         {wipe60, push, box0}},
        {{{"pages", {1, 9}}, {"kind", "Fade"}},
         "invalid parameters for `page.transition`: unknown kind `Fade`",
         {wipe60, push, box0}},
        {{{"pages", Value::array()}, {"kind", "fade"}},
         "invalid parameters for `page.transition`: give `pages` (1-based), `spread` or `all`",
         {wipe60, push, box0}},
        {{{"pages", {"1"}}, {"kind", "fade"}},
         "invalid parameters for `page.transition`: give `pages` (1-based), `spread` or `all`",
         {wipe60, push, box0}},
        {{{"kind", "fade"}},
         "invalid parameters for `page.transition`: give `pages` (1-based), `spread` or `all`",
         {wipe60, push, box0}},
        {{{"pages", {1}}, {"kind", "none"}}, R"({"spreads":1})", {nullptr, push, box0}},
        {{{"all", true}}, R"({"spreads":3})", {nullptr, nullptr, nullptr}},
    };
    for (const auto& step : steps) {
        // Taken afresh for each step, because the history keeps growing through the loop.
        const std::size_t undo = st().history.undo.size();
        auto r = s.execute("page.transition", step.params);
        // Success and failure are compared through one string: the answer as JSON text, or the
        // error message.
        EXPECT_EQ(r ? r->dump() : r.error().message(), step.answer) << step.params.dump();
        EXPECT_EQ(kinds(), step.after) << step.params.dump();
        // Every successful step adds one undo step, even the one that matched no spread; a refused
        // one adds none.
        EXPECT_EQ(st().history.undo.size(), undo + (r ? 1 : 0));
        if (r) {
            EXPECT_EQ(st().history.undo.back().label, "Page Transition");
        }
    }
}

TEST_F(Transitions, ListWritesTheSeconds) {
    // Spreads without a transition are left out of the list, so a new document gives an empty one.
    EXPECT_EQ(s.execute("page.transitions", Value::object())->dump(), "[]");
    // No duration is given, so the list below must show the default of one second, written as 1.0.
    ASSERT_TRUE(s.execute("page.transition", {{"spread", 1}, {"kind", "zoomIn"}, {"horizontal", true}}));
    EXPECT_EQ(s.execute("page.transitions", Value::object())->dump(),
              R"([{"duration":1.0,"horizontal":true,"kind":"zoomIn","spread":1}])");
}

}  // namespace transitions_test
