// "table.get" on one 500 × 200 table (100,000 cells, a few merged) through `Session::execute`,
// next to its peer: the same reply tree built from plain vectors. Target: within 1.5×.

#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/new_document.h"
#include "doc/story.h"
#include "doc/table.h"
#include "engine/session.h"
#include "json/record.h"
#include "ratio.h"

namespace bench_table_get {

namespace {

using namespace brivane;
using json::Value;

// The sanitized test build runs each benchmark once to see that it works: fewer rows there.
#ifdef BRIVANE_BENCH_FULL
constexpr std::size_t ROWS = 500;
#else
constexpr std::size_t ROWS = 50;
#endif
constexpr std::size_t COLS = 200;

// Builds the document both benchmarks read: one page, one text frame and one table in that frame's
// story. The document itself moves into the session, so only the table and story ids are kept, to
// find the table again later.
struct Fixture {
    engine::Session session;
    std::uint64_t table = 0;
    doc::StoryId story;

    Fixture() {
        doc::NewDocument nd;
        nd.pages = 1;
        doc::Document d = doc::Document::new_(nd);
        auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 336, 576}, d.layers.front().id, "x",
                                     doc::ParaFormat{});
        story = made->second;
        std::vector<std::vector<std::string>> rows(ROWS, std::vector<std::string>(COLS));
        // Each cell gets its own row-major number as text: row 2, column 3 holds 2 * 200 + 3 =
        // "403".
        for (std::size_t r = 0; r < ROWS; ++r)
            for (std::size_t c = 0; c < COLS; ++c) rows[r][c] = std::to_string(r * COLS + c);
        // `st` and `t` refer into `d`, so every change through them must come before `d` is moved
        // into the session.
        doc::Story& st = *d.story_mut(story);
        table = *st.table_at(st.insert_table(1, doc::Table::from_strings(++d.nextId, rows, {}, {}, 300)));
        doc::Table& t = *st.table_mut(table);
        // Starts step down and right, from row 0, column 0 to row 360, column 90 at k = 9. The
        // results are dropped, so nothing here checks that a merge took place.
        for (std::size_t k = 0; k < 10; ++k) (void)t.merge({k * 40, k * 10, k * 40 + 1, k * 10 + 2});
        session.add_document(engine::DocState::new_(std::move(d)));
    }
};

// Built on the first call and shared after that. Both benchmarks call it before their timed loop,
// which keeps the set-up out of the times.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void TableGet(benchmark::State& state) {
    Fixture& f = fixture();
    const Value params{{"table", f.table}};
    for (auto _ : state) {
        auto r = f.session.execute("table.get", params);
        if (!r) state.SkipWithError("table.get failed");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(TableGet)->Unit(benchmark::kMillisecond);

// The peer: the reply's values already in plain vectors, only the tree is built.
struct PlainCell {
    std::size_t row, col;
    std::uint32_t rowSpan, colSpan;
    std::string fill, style, text, vj;
    double insets[4];
};

void PlainVectors(benchmark::State& state) {
    Fixture& f = fixture();
    const doc::Table& t = *f.session.active_state()->doc->story(f.story)->tables.at(f.table);
    std::vector<PlainCell> cells;
    // One owner slot per grid position, row by row. A position that doesn't own itself is covered
    // by a merged neighbour and gets no entry, so a merged area is listed once, at its owner.
    const auto owners = t.owners();
    for (std::size_t r = 0; r < ROWS; ++r)
        for (std::size_t c = 0; c < COLS; ++c)
            if (owners[r * COLS + c] == doc::Slot{r, c}) {
                const doc::Cell& x = t.cells[r * COLS + c];
                cells.push_back({r, c, x.rowSpan, x.colSpan, x.fill, x.style, x.text->text.str(), "top",
                                 {x.insets[0], x.insets[1], x.insets[2], x.insets[3]}});
            }
    // Sizes are constant; the vector lengths set how many column and row objects the tree gets.
    std::vector<double> widths(COLS, 1.5);
    std::vector<double> heights(ROWS, 3.0);
    for (auto _ : state) {
        Value list = Value::array();
        for (const PlainCell& c : cells) {
            Value v = Value::object();
            v["col"] = c.col;
            v["colSpan"] = c.colSpan;
            v["fill"] = c.fill;
            v["insets"] = Value::array({c.insets[0], c.insets[1], c.insets[2], c.insets[3]});
            v["row"] = c.row;
            v["rowSpan"] = c.rowSpan;
            v["style"] = c.style;
            v["text"] = c.text;
            v["vj"] = c.vj;
            // Moved, as are the three lists below, so the finished parts aren't copied again.
            // Freeing the tree at the end of the pass is timed too, as it is for the reply in
            // `TableGet`.
            list.push_back(std::move(v));
        }
        Value rows = Value::array();
        for (double h : heights) rows.push_back(Value{{"height", h}, {"kind", "body"}, {"mode", "atLeast"}});
        Value columns = Value::array();
        for (double w : widths) columns.push_back(Value{{"width", w}});
        Value out = Value::object();
        out["cells"] = std::move(list);
        out["rows"] = std::move(rows);
        out["columns"] = std::move(columns);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(PlainVectors)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    brivane::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The keys must match the function names given to `BENCHMARK`.
    const double get = reporter.times["TableGet"];
    const double peer = reporter.times["PlainVectors"];
    // A peer without a positive time prints no ratio, which avoids dividing by zero.
    if (peer > 0) std::printf("table.get / plain vectors: %.2fx (target: within 1.5x)\n", get / peer);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_table_get
