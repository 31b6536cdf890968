// Where a numbered list stands before each story: `list_start` for every story of a book (what
// one whole composition asks), next to its floor, a pass over the same paragraph formats of the
// earlier stories comparing each with its predecessor. The book has 300 stories of 100
// paragraphs on 150 two-page spreads, with one list running through every story.
// And the numbers of 20,000 paragraphs that each restart their list at a number of their own,
// next to the same count in equal formats.

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "floor.h"
#include "doc/item/item.h"
#include "doc/lists.h"
#include "doc/page.h"
#include "doc/settings.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "geom/shapes.h"

namespace bench_lists {

namespace {

using namespace brivane::doc;

// The sanitized test build runs each benchmark once to see that it works: a tenth of the book
// there.
#ifdef BRIVANE_BENCH_FULL
constexpr int SCALE = 10;
#else
constexpr int SCALE = 1;
#endif

constexpr int STORIES = 30 * SCALE;
constexpr int PARAGRAPHS = 100;  // per story

struct Book {
    Styles styles;
    std::vector<NumberedList> lists{{"Steps", true}};
    std::vector<Shared<Spread>> spreads;
    std::map<StoryId, Shared<Story>> stories;
    std::vector<const Story*> reading;  // the stories in reading order
};

ParaFormat format(const char* style) {
    ParaFormat f;
    f.style = style;
    return f;
}

const Book& book() {
    static const Book b = [] {
        Book b;
        b.styles = Styles::default_();
        auto add_style = [&](const char* name, ListType type, const char* list) {
            ParagraphStyle s;
            s.name = name;
            s.para.listType = type;
            s.para.listName = list;
            b.styles.paragraph.push_back(std::move(s));
        };
        add_style("Body", ListType::None, "");
        add_style("Heading", ListType::None, "");
        add_style("Step", ListType::Numbers, "Steps");
        add_style("Point", ListType::Bullets, "");
        // Stories are numbered so that id order differs from reading order: story k lies on
        // page (k * 7) mod 300.
        std::vector<Spread> spreads(STORIES / 2);
        for (int s = 0; s < STORIES / 2; ++s) {
            spreads[s].id = SpreadId(100000 + s);
            for (int p = 0; p < 2; ++p) {
                Page page;
                page.x = p * 600.0;
                page.width = 600;
                page.height = 800;
                spreads[s].pages.push_back(page);
            }
        }
        std::vector<std::pair<int, const Story*>> placed;
        for (int k = 0; k < STORIES; ++k) {
            const int page = k * 7 % STORIES;
            const uint64_t frame = 200000 + k;
            const double x = (page % 2) * 600.0 + 50;
            spreads[page / 2].items.push_back(make_shared_part<Item>(Item::new_(
                ItemId(frame), LayerId(1), Shape::Rectangle, brivane::geom::shapes::rectangle({x, 50, x + 500, 750}))));
            Story s = Story::new_(StoryId(k + 1));
            s.frames.push_back(ItemId(frame));
            for (int p = 0; p < PARAGRAPHS; ++p) {
                ParaFormat f = format(p % 25 == 0 ? "Heading" : p % 5 == 1 ? "Point" : p % 5 >= 2 ? "Step" : "Body");
                if (p % 10 == 3) f.para.mut().firstLineIndent = 9.0;  // a separate override record
                if (p == 60 && k % 50 == 0) f.para.mut().startAt = brivane::json::Tri<uint32_t>(1);
                s.paras.push_back(std::move(f));
            }
            s.text = std::string(PARAGRAPHS - 1, '\n');
            auto shared = make_shared_part<Story>(std::move(s));
            placed.emplace_back(page, shared.get());
            b.stories[StoryId(k + 1)] = std::move(shared);
        }
        for (auto& s : spreads) b.spreads.push_back(make_shared_part<Spread>(std::move(s)));
        std::sort(placed.begin(), placed.end());
        for (const auto& [page, story] : placed) b.reading.push_back(story);
        return b;
    }();
    return b;
}

void BM_ListStartEveryStory(benchmark::State& state) {
    const Book& b = book();
    uint64_t sum = 0;
    brivane::bench::against_floor(
        state,
        [&] {
            for (const auto& [id, story] : b.stories)
                sum += list_start(b.lists, b.styles, b.spreads, b.stories, id, "Steps");
            benchmark::DoNotOptimize(sum);
        },
        [&] {
            size_t equal = 0;
            for (size_t k = 0; k < b.reading.size(); ++k) {
                const ParaFormat* previous = nullptr;
                for (size_t j = 0; j < k; ++j) {
                    for (const ParaFormat& f : b.reading[j]->paras) {
                        equal += previous && *previous == f;
                        previous = &f;
                    }
                }
            }
            benchmark::DoNotOptimize(equal);
        });
    state.counters["calls"] = STORIES;
}

BENCHMARK(BM_ListStartEveryStory)->Unit(benchmark::kMillisecond);

// The numbers of one story of 20,000 numbered paragraphs that each restart the list at a number
// of their own, next to the same count of paragraphs in equal formats (each restarting at 1),
// made the same way.
constexpr int RESTARTS = 2000 * SCALE;

std::vector<ParaFormat> numbered(bool distinct) {
    std::vector<ParaFormat> paras;
    for (int p = 0; p < RESTARTS; ++p) {
        ParaFormat f = format("Step");
        f.para.mut().startAt = brivane::json::Tri<uint32_t>(distinct ? uint32_t(p + 1) : 1u);
        paras.push_back(std::move(f));
    }
    return paras;
}

void BM_ListNumbersDistinctStarts(benchmark::State& state) {
    const Book& b = book();
    const std::vector<ParaFormat> distinct = numbered(true), equal = numbered(false);
    const ListStart start = [](const std::string&) { return 0u; };
    uint64_t sum = 0;
    brivane::bench::against_floor(
        state,
        [&] {
            sum += list_numbers(b.styles, distinct, start).back();
            benchmark::DoNotOptimize(sum);
        },
        [&] {
            sum += list_numbers(b.styles, equal, start).back();
            benchmark::DoNotOptimize(sum);
        });
    state.counters["paragraphs"] = RESTARTS;
}

BENCHMARK(BM_ListNumbersDistinctStarts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("list_start per story / comparing the same formats with their predecessors: see `ratio` "
                "(target: within 5x)\n");
    std::printf("list_numbers of 20,000 paragraphs with distinct startAt / the same count in equal formats: "
                "see `ratio` (target: within 2x)\n");
    return 0;
}

}  // namespace bench_lists
