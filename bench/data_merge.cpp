// Merging records into a new document: `data.merge` of 1,000 records into a one-page template
// (three text placeholders, a QR code and a hyperlink), next to the composition of the 1,000
// filled stories alone in the same run (which the merge does anyway, to count overset stories).
// Target: within 1.5×. And the typed-mark scan of a story of 1,000,000 "<", next to a memchr
// count of the same bytes. The ratios are printed as the counter "ratio".

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compose/story.h"
#include "doc/document.h"
#include "doc/new_document.h"
#include "doc/story.h"
#include "engine/cmd/datamerge_fill.h"
#include "engine/session.h"
#include "floor.h"
#include "format/base64.h"

namespace bench_data_merge {

using namespace brivane;
namespace dm = brivane::engine::cmd::datamerge;

namespace {

#ifdef BRIVANE_BENCH_FULL
constexpr std::size_t RECORDS = 1000;
#else
constexpr std::size_t RECORDS = 20;
#endif

std::string csv(std::size_t rows) {
    std::string out = "first,last,city,#code,url\n";
    for (std::size_t i = 0; i < rows; ++i)
        out += "Name" + std::to_string(i) + ",Family" + std::to_string(i * 7) + ",Town" + std::to_string(i % 13) +
               ",CODE-" + std::to_string(i) + ",https://example.org/" + std::to_string(i) + "\n";
    return out;
}

// A session whose active document is the template, with its source attached.
engine::Session templated() {
    engine::Session s;
    doc::NewDocument nd;
    nd.pages = 1;
    nd.facingPages = false;
    doc::Document d = doc::Document::new_(nd);
    const auto frame = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 400, 200}, d.layers.front().id,
                                        "Dear  , of .\nWelcome.", doc::ParaFormat{});
    const doc::StoryId story = frame->second;
    s.add_document(engine::DocState::new_(std::move(d)));
    const std::string data = csv(RECORDS);
    const auto run = [&](const char* id, json::Value p) {
        auto r = s.execute(id, p);
        if (!r) std::abort();
        return *r;
    };
    run("data.source.select",
        {{"bytes", format::base64_encode(std::vector<std::uint8_t>(data.begin(), data.end()))}, {"name", "people.csv"}});
    run("data.placeholder.add", {{"field", "city"}, {"story", story.value}, {"at", 11}});
    run("data.placeholder.add", {{"field", "last"}, {"story", story.value}, {"at", 6}});
    run("data.placeholder.add", {{"field", "first"}, {"story", story.value}, {"at", 5}});
    const std::uint64_t code = run("frame.create", {{"rect", {36, 300, 180, 444}}, {"content", "unassigned"}})["id"];
    run("data.placeholder.add", {{"field", "code"}, {"item", code}});
    run("data.placeholder.add", {{"field", "url"}, {"item", code}, {"role", "hyperlink"}});
    return s;
}

void BM_Merge(benchmark::State& state) {
    engine::Session s = templated();
    // The font database and the shaping caches are made once per process: before the timing.
    for (const auto& [id, story] : s.active_state()->doc->stories)
        benchmark::DoNotOptimize(compose::compose_story(*s.active_state()->doc, id));
    engine::DocPtr merged;
    bench::against_floor(
        state,
        [&] {
            auto r = s.execute("data.merge", json::Value::object());
            if (!r || (*r)["pages"] != RECORDS) state.SkipWithError("the merge failed");
            merged = s.active_state()->doc;
        },
        [&] { benchmark::DoNotOptimize(dm::overset_count(*merged)); },
        [&] {
            s.close_document(*s.active);
            s.set_active(0);
            merged.reset();
        });
    state.counters["records"] = static_cast<double>(RECORDS);
}
BENCHMARK(BM_Merge)->Unit(benchmark::kMillisecond);

void BM_TypedMarks(benchmark::State& state) {
    const std::string text(1000000, '<');
    bench::against_floor(
        state,
        [&] {
            auto marks = dm::typed_marks(text);
            benchmark::DoNotOptimize(marks);
        },
        [&] {
            const std::size_t n = bench::memchr_count(text, '>');
            benchmark::DoNotOptimize(n);
        });
}
BENCHMARK(BM_TypedMarks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_data_merge
