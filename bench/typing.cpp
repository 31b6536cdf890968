// The text commands against their floors on the corpus document (one story threaded through its
// frames), each measured in the same run:
//  - a keystroke: one-character `text.insert` then `text.delete` at scattered carets, each a whole
//    command through `Session::execute` (undo entry and log included, smart reflow off), next to
//    `Story::replace` of the same characters on a copy of the story (target: within 8×);
//  - a drag step: `text.extendTo` to a new point in the first frame with the composition cache
//    warm, next to `compose::Cache::get` plus `compose::hit` at the same point (target: within 2×).
// Each prints its ratio to the floor as the counter "ratio".
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "compose/caret.h"
#include "corpus_document.h"
#include "doc/story.h"
#include "engine/cmd/text.h"
#include "engine/session.h"
#include "floor.h"

namespace bench_typing {

using namespace brivane;

namespace {

engine::Session session() {
    engine::Session s;
    s.prefs.smartTextReflow = false;
    s.add_document(engine::DocState::new_(bench::corpus_document()));
    return s;
}

doc::StoryId story_id(const engine::Session& s) { return *s.active_state()->doc->settings->primaryStory; }

void BM_Keystroke(benchmark::State& state) {
    engine::Session s = session();
    const doc::StoryId id = story_id(s);
    doc::Story copy = *s.active_state()->doc->story(id);
    const std::string text = copy.text.str();
    std::uint64_t step = 0;
    std::size_t pos = 0;
    const auto next_caret = [&] {
        step = (step + 7919) % text.size();
        pos = engine::cmd::text::limit_offset(text, step);
        s.active_state()->selection.text =
            doc::TextSel{.story = id, .anchor = pos, .focus = pos, .frame = {}, .cell = {}};
    };
    next_caret();
    bench::against_floor(
        state,
        [&] {
            if (!s.execute("text.insert", {{"text", "x"}, {"raw", true}})) state.SkipWithError("insert failed");
            if (!s.execute("text.delete", nlohmann::json::object())) state.SkipWithError("delete failed");
        },
        [&] {
            copy.replace(pos, pos, "x");
            copy.replace(pos, pos + 1, "");
            benchmark::DoNotOptimize(copy);
        },
        next_caret);
}
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMicrosecond)->Iterations(1000);

void BM_DragStep(benchmark::State& state) {
    engine::Session s = session();
    const doc::StoryId id = story_id(s);
    const doc::Document& d = *s.active_state()->doc;
    const doc::ItemId frame = d.story(id)->frames.front();
    const compose::Cache& cache = *s.cache->shared_cache();
    if (!s.execute("text.placeCaret", {{"frame", frame.value}, {"point", {60, 60}}})) state.SkipWithError("no caret");
    const auto inverse = d.text_xf(*d.item(frame)).inverse();
    double x = 40, y = 40;
    bench::against_floor(
        state,
        [&] {
            if (!s.execute("text.extendTo", {{"frame", frame.value}, {"point", {x, y}}})) state.SkipWithError("failed");
        },
        [&] {
            const auto composed = cache.get(*s.active_state()->doc, id);
            const geom::Point p = inverse->apply({x, y});
            benchmark::DoNotOptimize(compose::hit(*composed, 0, p.x, p.y));
        },
        [&] {
            x = x > 340 ? 40 : x + 7;
            y = y > 560 ? 40 : y + 3;
        });
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMicrosecond)->Iterations(1000);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_typing
