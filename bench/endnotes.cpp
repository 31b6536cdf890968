// The endnote story and footnote numbering against their floors, each measured in the same run.
// The book: 300 stories threaded over two frames each on 600 pages (300 two-page spreads, in a
// scrambled reading order), with 4,000 endnotes (one to three paragraphs of two runs each, about
// 800 KB of note text) and two footnotes per story.
//  - sync_endnote_story with nothing changed, and after one endnote changed, next to a deep copy
//    of every endnote's text story (the structures a rebuilt endnote story must hold): target
//    within 4x;
//  - the same with 8,000 endnotes: target at most 2.2x the time of 4,000;
//  - footnote_start for every story next to as many walks over every item of every spread:
//    target within 3x per call.
// Each prints its ratio to the floor as the counter "ratio"; main prints the scaling ratios.

#include <cstdio>
#include <malloc.h>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "floor.h"
#include "ratio.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/notes.h"
#include "doc/page.h"
#include "doc/story.h"
#include "geom/shapes.h"

namespace bench_endnotes {

namespace {

using namespace brivane::doc;

constexpr int STORIES = 300;
constexpr int SPREADS = 300;  // two pages each
constexpr uint64_t ENDNOTE_STORY = 900000;

const char* const WORDS[] = {"margin", "quire", "folio", "gathering", "recto", "verso", "colophon", "signature",
                             "catchword", "rubric", "gloss", "lemma", "siglum", "stemma", "witness", "variant"};

// A note's text: `paragraphs` paragraphs of about 100 bytes, each in a plain run and an
// emphasised one.
Story note_text(uint64_t seed, int paragraphs) {
    Story s = Story::new_(StoryId(0));
    s.paras.assign(static_cast<size_t>(paragraphs), ParaFormat{});
    s.chars.clear();
    CharFormat emphasis;
    emphasis.style = "Emphasis";
    for (int p = 0; p < paragraphs; ++p) {
        if (p > 0) {
            s.text += '\n';
            s.chars.mut(s.chars.size() - 1).len += 1;
        }
        std::string plain = "Note " + std::to_string(seed) + ":";
        for (uint64_t w = seed + static_cast<uint64_t>(p); plain.size() < 60; w = w * 7 + 3)
            plain += std::string(" ") + WORDS[w % 16];
        std::string emphasised;
        for (uint64_t w = seed * 3 + static_cast<uint64_t>(p); emphasised.size() < 38; w = w * 5 + 1)
            emphasised += std::string(" ") + WORDS[w % 16];
        s.text += plain;
        s.chars.push_back(CharRun{plain.size(), CharFormat{}});
        s.text += emphasised;
        s.chars.push_back(CharRun{emphasised.size(), emphasis});
    }
    return s;
}

Shared<Item> frame(uint64_t id, double x, StoryId story) {
    Item it = Item::new_(ItemId(id), LayerId(1), Shape::Rectangle,
                         brivane::geom::shapes::rectangle({x + 36, 36, x + 576, 756}));
    it.content = TextFrame{story, TextFrameOptions::default_()};
    return make_shared_part<Item>(std::move(it));
}

Document make_book(int endnotes) {
    Document d;
    d.nextId = 1;
    for (int s = 0; s < SPREADS; ++s) {
        auto spread = make_shared_part<Spread>();
        spread->id = SpreadId(100000 + s);
        for (int p = 0; p < 2; ++p) {
            Page page;
            page.id = PageId(110000 + 2 * s + p);
            page.x = p * 612.0;
            page.width = 612;
            page.height = 792;
            spread->pages.push_back(page);
        }
        d.spreads.push_back(std::move(spread));
    }
    // Story k runs over spread (k * 7) mod 300, so id order differs from reading order.
    uint64_t note_seed = 0;
    for (int k = 0; k < STORIES; ++k) {
        const StoryId id(static_cast<uint64_t>(k + 1));
        auto& spread = make_mut(d.spreads.mut(static_cast<size_t>(k * 7 % SPREADS)));
        Story story = Story::with_text(id, "", ParaFormat{});
        for (int p = 0; p < 2; ++p) {
            const uint64_t frame_id = 200000 + 2 * static_cast<uint64_t>(k) + static_cast<uint64_t>(p);
            spread.items.push_back(frame(frame_id, p * 612.0, id));
            story.frames.push_back(ItemId(frame_id));
        }
        // This story's share of the endnotes, each mark after a sentence of its own; marks are
        // inserted from the end so the earlier positions stay put.
        const int count = endnotes / STORIES + (k < endnotes % STORIES ? 1 : 0);
        std::string body;
        std::vector<size_t> marks;
        for (int n = 0; n < count + 2; ++n) {
            body += "A sentence of the running text with a note";
            marks.push_back(body.size());
            body += ".\n";
        }
        story.insert(0, body);
        for (int n = count + 1; n >= 0; --n) {
            if (n >= count) {
                story.insert_note(marks[static_cast<size_t>(n)], "A footnote.", ParaFormat{});
                continue;
            }
            const uint64_t seed = note_seed + static_cast<uint64_t>(n);
            const uint64_t note = story.insert_endnote(marks[static_cast<size_t>(n)], "", ParaFormat{});
            story.endnote_mut(note)->text = note_text(seed, 1 + static_cast<int>(seed % 3));
        }
        note_seed += static_cast<uint64_t>(count);
        d.stories.emplace(id, make_shared_part<Story>(std::move(story)));
    }
    // The endnote story, threaded from a frame on the last page.
    Story end = Story::new_(StoryId(ENDNOTE_STORY));
    end.frames.push_back(ItemId(300000));
    make_mut(d.spreads.mut(d.spreads.size() - 1)).items.push_back(frame(300000, 612.0, StoryId(ENDNOTE_STORY)));
    d.stories.emplace(StoryId(ENDNOTE_STORY), make_shared_part<Story>(std::move(end)));
    d.endnoteStory = StoryId(ENDNOTE_STORY);
    d.nextId = 400000;
    d.sync_endnote_story();
    return d;
}

Document& book(int endnotes) {
    static std::map<int, Document> books;
    auto found = books.find(endnotes);
    if (found == books.end()) found = books.emplace(endnotes, make_book(endnotes)).first;
    return found->second;
}

// Every endnote's text story copied: the floor of rebuilding the endnote story.
void copy_endnote_texts(const Document& d) {
    std::vector<Story> copies;
    copies.reserve(8000);
    for (const auto& [id, story] : d.stories)
        for (const Shared<Footnote>& note : story->endnotes) copies.push_back(note->text);
    benchmark::DoNotOptimize(copies.data());
    benchmark::ClobberMemory();
}

// Changes the first character of one endnote's text, case flipped, so the next sync rebuilds.
void change_one_endnote(Document& d) {
    Story& story = make_mut(d.stories[StoryId(STORIES / 2)]);
    Footnote* note = story.endnote_mut(story.endnotes.front()->id);
    const char c = note->text.text[0];
    note->text.text.replace(0, 1, std::string(1, static_cast<char>(c ^ 0x20)));
}

void BM_SyncUnchanged(benchmark::State& state) {
    Document& d = book(static_cast<int>(state.range(0)));
    const uint64_t rev = d.stories.at(StoryId(ENDNOTE_STORY))->rev;
    brivane::bench::against_floor(
        state, [&] { d.sync_endnote_story(); }, [&] { copy_endnote_texts(d); });
    if (d.stories.at(StoryId(ENDNOTE_STORY))->rev != rev) state.SkipWithError("the endnote story changed");
    state.counters["endnotes"] = static_cast<double>(state.range(0));
}

void BM_SyncOneChanged(benchmark::State& state) {
    Document& d = book(static_cast<int>(state.range(0)));
    const uint64_t rev = d.stories.at(StoryId(ENDNOTE_STORY))->rev;
    change_one_endnote(d);
    brivane::bench::against_floor(
        state, [&] { d.sync_endnote_story(); }, [&] { copy_endnote_texts(d); }, [&] { change_one_endnote(d); });
    d.sync_endnote_story();
    const uint64_t raised = d.stories.at(StoryId(ENDNOTE_STORY))->rev - rev;
    if (raised != static_cast<uint64_t>(state.iterations()) + 1) state.SkipWithError("a change was not rebuilt");
    state.counters["endnotes"] = static_cast<double>(state.range(0));
    state.counters["text_bytes"] = static_cast<double>(d.stories.at(StoryId(ENDNOTE_STORY))->text.size());
}

void BM_FootnoteStartEveryStory(benchmark::State& state) {
    const Document& d = book(4000);
    uint64_t sum = 0;
    brivane::bench::against_floor(
        state,
        [&] {
            for (int k = 1; k <= STORIES; ++k) sum += d.footnote_start(StoryId(static_cast<uint64_t>(k)));
            benchmark::DoNotOptimize(sum);
        },
        [&] {
            uint64_t seen = 0;
            for (int k = 1; k <= STORIES; ++k) {
                for (const Shared<Spread>& s : d.spreads)
                    for (const Shared<Item>& top : s->items) top->walk([&](const Item& item) { seen += item.id.value; });
                benchmark::DoNotOptimize(seen);
            }
        });
    state.counters["calls"] = STORIES;
}

// Medians of five runs: the copies reach the memory allocator and the caches, whose cost on a
// shared machine varies from run to run.
BENCHMARK(BM_SyncUnchanged)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SyncOneChanged)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FootnoteStartEveryStory)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's own time per iteration (the "us" counter, without its floor), for the
// ratio of 8,000 to 4,000 endnotes.
class WorkReporter : public brivane::bench::RatioReporter {
public:
    std::map<std::string, double> work_us;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (const auto us = r.counters.find("us"); us != r.counters.end() && r.aggregate_name != "mean" &&
                                                       r.aggregate_name != "stddev" && r.aggregate_name != "cv")
                work_us[r.run_name.function_name + "/" + r.run_name.args] = us->second;  // the median when repeated
        RatioReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Each iteration frees and takes back megabytes of small blocks. By default glibc hands the
    // freed top of the heap back to the kernel, and faulting it in again lands on whichever
    // benchmark allocates next, depending on where the heap top happens to be: keep it.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    book(4000);  // both books made before any measuring, so that each run finds the same heap
    book(8000);
    WorkReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("sync_endnote_story / deep copy of the endnote texts: see `ratio` (target: within 4x)\n");
    std::printf("footnote_start per story / one walk over every item: see `ratio` (target: within 3x)\n");
    for (const char* name : {"BM_SyncUnchanged", "BM_SyncOneChanged"}) {
        const auto small = reporter.work_us.find(std::string(name) + "/4000");
        const auto large = reporter.work_us.find(std::string(name) + "/8000");
        if (small != reporter.work_us.end() && large != reporter.work_us.end() && small->second > 0)
            std::printf("%s 8,000 / 4,000 endnotes: %.2fx (target: at most 2.2x)\n", name,
                        large->second / small->second);
    }
    return 0;
}

}  // namespace bench_endnotes
