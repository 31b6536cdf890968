// Commands that must stay linear in their input, each run on an input and on twice that input in
// the same run; the counter "ratio" is the time of twice the input over the input's (linear:
// at most 2.2):
//  - `layout.createAlternate` on a document of 150 and 300 pages of 30 items each;
//  - `object.makeCompoundPath` of a rectangle and a path of 1,560 and 3,120 glyph-sized
//    subpaths (the outlines of a long text frame), then `object.releaseCompoundPath` of it;
//  - DTD validation of an element of 2,000 and 4,000 children against `((…(a)*…)*)` nested 250
//    deep.
// And DTD validation of a book-like document (2,000 chapters of a title and 20 paragraphs) next to
// the plain reading of the same text (target: within 3×).
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/dtd.h"
#include "engine/session.h"
#include "floor.h"
#include "geom/path.h"
#include "geom/shapes.h"

namespace bench_linear_commands {

using namespace brivane;

namespace {

// `pages` single pages of 30 rectangles each.
doc::Document paged(int pages) {
    doc::Document d;
    (void)d.insert_pages(std::nullopt, pages, std::nullopt);
    d.spreads.for_each_mut([&](doc::Shared<doc::Spread>& s) {
        doc::Spread& spread = doc::make_mut(s);
        for (const doc::Page& p : spread.pages)
            for (int i = 0; i < 30; ++i) {
                const double x = p.x + 20 + 15 * (i % 6), y = 40 + 60 * (i / 6);
                spread.items.push_back(doc::make_shared_part<doc::Item>(
                    doc::Item::new_(doc::ItemId(doc::take_ids(d.nextId)), doc::LayerId(1), doc::Shape::Rectangle,
                                    geom::shapes::rectangle({x, y, x + 12, y + 40}))));
            }
    });

    return d;
}

// A rectangle and, above it, one path of `glyphs` small rings (an outer square and a hole), laid
// out in lines as a text's outlines are.
doc::Document outlined(int glyphs) {
    doc::Document d;
    (void)d.insert_pages(std::nullopt, 1, std::nullopt);
    doc::Spread& spread = doc::make_mut(d.spreads.mut(0));
    const int per_line = 60;
    const double lines = (glyphs + per_line - 1) / per_line;
    spread.items.push_back(doc::make_shared_part<doc::Item>(
        doc::Item::new_(doc::ItemId(doc::take_ids(d.nextId)), doc::LayerId(1), doc::Shape::Rectangle,
                        geom::shapes::rectangle({0, 0, 8.0 * per_line + 20, 12.0 * lines + 20}))));
    geom::PathData text;
    for (int g = 0; g < glyphs; ++g) {
        const double x = 10 + 8.0 * (g % per_line), y = 10 + 12.0 * (g / per_line);
        for (const geom::Rect r : {geom::Rect{x, y, x + 6, y + 9}, geom::Rect{x + 2, y + 2, x + 4, y + 7}})
            text.subpaths.push_back(geom::shapes::rectangle(r).subpaths.front());
    }
    spread.items.push_back(doc::make_shared_part<doc::Item>(doc::Item::new_(
        doc::ItemId(doc::take_ids(d.nextId)), doc::LayerId(1), doc::Shape::Path, std::move(text))));
    return d;
}

struct Run {
    const doc::Document& document;
    std::optional<engine::Session> session;

    void reset() {
        session.emplace();
        session->add_document(engine::DocState::new_(document));
    }
    void execute(std::string_view id, const json::Value& params) {
        if (!session->execute(id, params)) std::abort();
    }
};

void BM_CreateAlternate(benchmark::State& state) {
    static const doc::Document small = paged(150), large = paged(300);
    Run once{small, {}}, twice{large, {}};
    once.reset();
    twice.reset();
    const json::Value params{{"name", "Tablet"}, {"width", 768}, {"height", 1024}, {"rule", "scale"}};
    bench::against_floor(
        state, [&] { twice.execute("layout.createAlternate", params); },
        [&] { once.execute("layout.createAlternate", params); },
        [&] {
            once.reset();
            twice.reset();
        });
}

void BM_CompoundPathOfOutlines(benchmark::State& state) {
    static const doc::Document small = outlined(780), large = outlined(1560);  // 1,560 and 3,120 subpaths
    Run once{small, {}}, twice{large, {}};
    once.reset();
    twice.reset();
    const auto make_and_release = [](Run& r) {
        const doc::Spread& spread = *r.document.spreads.front();
        const std::uint64_t back = spread.items[0]->id.value, front = spread.items[1]->id.value;
        r.execute("object.makeCompoundPath", json::Value{{"ids", {back, front}}});
        r.execute("object.releaseCompoundPath", json::Value{{"ids", {back}}});
    };
    bench::against_floor(
        state, [&] { make_and_release(twice); }, [&] { make_and_release(once); },
        [&] {
            once.reset();
            twice.reset();
        });
}

std::string flat_children(int children) {
    std::string xml = "<r>";
    for (int i = 0; i < children; ++i) xml += "<a/>";
    return xml + "</r>";
}

void BM_DtdDeepModel(benchmark::State& state) {
    std::string model = "a";
    for (int i = 0; i < 250; ++i) model = "(" + model + ")*";
    const auto dtd = engine::dtd::parse("<!ELEMENT r " + model + "><!ELEMENT a EMPTY>");
    if (!dtd) std::abort();
    const std::string small = flat_children(2000), large = flat_children(4000);
    bench::against_floor(
        state, [&] { benchmark::DoNotOptimize(engine::dtd::validate(*dtd, large)); },
        [&] { benchmark::DoNotOptimize(engine::dtd::validate(*dtd, small)); });
}

void BM_DtdBookAgainstReading(benchmark::State& state) {
    const auto dtd = engine::dtd::parse(
        "<!ELEMENT book (title, chapter+)><!ELEMENT chapter (title, (para | figure)*, note?)>"
        "<!ELEMENT title (#PCDATA)><!ELEMENT para (#PCDATA | em)*><!ELEMENT em (#PCDATA)>"
        "<!ELEMENT figure EMPTY><!ELEMENT note (#PCDATA)><!ATTLIST chapter id ID #REQUIRED>");
    if (!dtd) std::abort();
    std::string xml = "<book><title>A book</title>";
    for (int c = 0; c < 2000; ++c) {
        xml += "<chapter id=\"c" + std::to_string(c) + "\"><title>Chapter</title>";
        for (int p = 0; p < 20; ++p) xml += "<para>Some text of the chapter, <em>a word</em> stressed.</para>";
        xml += "</chapter>";
    }
    xml += "</book>";
    if (!engine::dtd::validate(*dtd, xml).empty()) std::abort();
    bench::against_floor(
        state, [&] { benchmark::DoNotOptimize(engine::dtd::validate(*dtd, xml)); },
        [&] { benchmark::DoNotOptimize(engine::dtd::read_tree(xml)); });
}

}  // namespace

BENCHMARK(BM_CreateAlternate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompoundPathOfOutlines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DtdDeepModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DtdBookAgainstReading)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

}  // namespace bench_linear_commands
