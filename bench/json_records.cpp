// Reading and writing records against nlohmann's own parse and dump, on a generated
// document-like JSON text of about 20 MB.

#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "json/record.h"

namespace bench_json_records {

namespace {

using namespace brivane;

// Builds one generated document from a fixed seed, turns it into JSON text once, and times
// parsing, reading and writing of it. The record types below exist only for this and list their
// fields in json_fields, which the json functions work from. The benchmarks share the text held by
// document_text, prepare their input from it before the timed loop, and end in set_rate, so their
// byte rates can be compared. NlohmannParse and NlohmannDump are the yardsticks for the others.
enum class Kind { Text, Graphic, Group };
BV_ENUM_NAMES(Kind, "text", "graphic", "group");

struct Run {
    uint32_t len = 0;
    std::optional<std::string> fontFamily;
    std::optional<double> pointSize;
    std::optional<float> tracking;
    json::Tri<double> underlineWeight;
    static constexpr auto json_fields() {
        using namespace json::opt;
        // The flags are names from json::opt, and the using directive inside the function keeps
        // them out of the namespace around it.
        return json::fields<Run>("Run", BV_FIELD(Run, len, required), BV_FIELD(Run, fontFamily, skip_absent),
                                 BV_FIELD(Run, pointSize, skip_absent), BV_FIELD(Run, tracking, skip_absent),
                                 BV_FIELD(Run, underlineWeight));
    }
};

struct Story {
    std::string text;
    std::vector<Run> runs;
    // Ids of the items that show this story; Item::story holds the link the other way, and both
    // must agree.
    std::vector<uint64_t> frames;
    uint64_t rev = 0;
    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<Story>("Story", BV_FIELD(Story, text, required), BV_FIELD(Story, runs),
                                   BV_FIELD(Story, frames), BV_FIELD(Story, rev));
    }
};

struct Item {
    uint64_t id = 0;
    Kind kind = Kind::Graphic;
    std::string name;
    std::array<double, 6> xf{1, 0, 0, 1, 0, 0};
    std::vector<std::array<double, 2>> points;
    // The generator leaves three items in four at this default, which the skip_default flag below
    // refers to.
    float opacity = 1.0f;
    std::optional<uint64_t> story;
    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<Item>("Item", BV_FIELD(Item, id, required), BV_FIELD(Item, kind),
                                  BV_FIELD(Item, name, skip_empty), BV_FIELD(Item, xf),
                                  BV_FIELD(Item, points, skip_empty), BV_FIELD(Item, opacity, skip_default),
                                  BV_FIELD(Item, story, skip_absent));
    }
};

struct Spread {
    uint64_t id = 0;
    std::vector<Item> items;
    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<Spread>("Spread", BV_FIELD(Spread, id, required), BV_FIELD(Spread, items));
    }
};

struct Doc {
    std::string title;
    std::vector<Spread> spreads;
    // Keyed by the id that Item::story holds.
    std::map<uint64_t, Story> stories;
    uint64_t nextId = 0;
    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<Doc>("Doc", BV_FIELD(Doc, title), BV_FIELD(Doc, spreads), BV_FIELD(Doc, stories),
                                 BV_FIELD(Doc, nextId));
    }
};

// The sanitized test build runs each benchmark once to see that it works: a smaller text there.
#ifdef BRIVANE_BENCH_FULL
constexpr std::size_t TEXT_BYTES = 20'000'000;
#else
constexpr std::size_t TEXT_BYTES = 1'000'000;
#endif

const std::string& document_text() {
    // Built on the first call and kept, so whichever benchmark runs first pays for it, before its
    // timed loop starts.
    static const std::string text = [] {
        std::mt19937_64 rng(7);
        std::uniform_real_distribution<double> coord(0, 600);
        Doc doc;
        doc.title = "Generated";
        uint64_t id = 0;
        const char* words[] = {"layout ", "spread ", "frame ", "story ", "kerning ", "glyph ", "colour "};
        while (true) {
            Spread spread;
            spread.id = ++id;
            for (int i = 0; i < 20; ++i) {
                Item item;
                item.id = ++id;
                // The cast needs Kind to keep three enumerators numbered from 0. Of 20 items, i =
                // 0, 3, ..., 18 become Text, so a spread has seven stories.
                item.kind = static_cast<Kind>(i % 3);
                item.name = "Item " + std::to_string(item.id);
                item.xf = {1, 0, 0, 1, coord(rng), coord(rng)};
                for (int p = 0; p < 8; ++p) item.points.push_back({coord(rng), coord(rng)});
                item.opacity = i % 4 == 0 ? 0.5f : 1.0f;
                if (item.kind == Kind::Text) {
                    Story story;
                    for (int w = 0; w < 60; ++w) story.text += words[rng() % 7];
                    // The runs differ on purpose in which optional members are set: the font
                    // family in runs 1, 3 and 5, tracking in run 3 alone, and the automatic
                    // underline weight in run 4 alone.
                    for (int r = 0; r < 6; ++r) {
                        Run run;
                        run.len = 10;
                        if (r % 2) run.fontFamily = "Source Serif 4";
                        run.pointSize = 9 + r;
                        if (r == 3) run.tracking = 0.1f;
                        if (r == 4) run.underlineWeight = json::Tri<double>::automatic();
                        story.runs.push_back(run);
                    }
                    story.frames.push_back(item.id);
                    // Spreads, items and stories draw from one counter, so no id repeats. The
                    // first spread is 1, its first item 2 and that item's story 3; with 1 + 20 + 7
                    // ids per spread, the second spread is 29.
                    item.story = ++id;
                    doc.stories[id] = std::move(story);
                }
                spread.items.push_back(std::move(item));
            }
            doc.spreads.push_back(std::move(spread));
            // Measuring the size means writing the whole document, so it is done only at every
            // 50th spread (1,000 items). The text therefore ends somewhat above TEXT_BYTES, not at
            // it.
            if (doc.spreads.size() % 50 == 0 && json::to_file_text(doc)->size() > TEXT_BYTES) break;
        }
        doc.nextId = id;
        return *json::to_file_text(doc);
    }();
    return text;
}

void set_rate(benchmark::State& state) {
    // Counts the bytes of the text even where a benchmark works on a tree or on records, which
    // gives all of them the same unit.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document_text().size()));
}

void NlohmannParse(benchmark::State& state) {
    const std::string& text = document_text();
    // The result is a temporary, so destroying the tree is part of the measured time.
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
    set_rate(state);
}

void Parse(benchmark::State& state) {
    const std::string& text = document_text();
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(text));
    set_rate(state);
}

void ReadRecords(benchmark::State& state) {
    // Parsed outside the loop, so that only the step from tree to records is timed.
    const json::Value tree = *json::parse(document_text());
    for (auto _ : state) benchmark::DoNotOptimize(json::from_value<Doc>(tree));
    set_rate(state);
}

void NlohmannDump(benchmark::State& state) {
    const json::Value tree = *json::parse(document_text());
    for (auto _ : state) benchmark::DoNotOptimize(tree.dump(2));
    set_rate(state);
}

void WriteRecords(benchmark::State& state) {
    const Doc doc = *json::from_text<Doc>(document_text());
    for (auto _ : state) benchmark::DoNotOptimize(json::to_file_text(doc));
    set_rate(state);
}

void WriteTree(benchmark::State& state) {
    const Doc doc = *json::from_text<Doc>(document_text());
    // Times two steps, building the tree and then writing it, whereas WriteRecords hands the
    // records straight to the writer.
    for (auto _ : state) benchmark::DoNotOptimize(json::to_compact(json::to_value(doc)));
    set_rate(state);
}

BENCHMARK(NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannDump)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteTree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_json_records
