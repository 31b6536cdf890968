#pragma once
// What the typing benchmarks share: the process's resident size, the measuring of typed letters,
// and Japanese prose to type into.

#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "compose/story.h"
#include "corpus.h"
#include "engine/session.h"

namespace brivane::bench {

// The process's resident bytes (from /proc/self/statm).
inline double resident_bytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// What typing a run of letters grew: the live heap (as the counting allocator had it before, and
// its growth) and the resident size.
struct Typed {
    long long heap_before = 0;
    long long heap_grown = 0;
    double resident_grown = 0;
    // Paragraphs the compositions prepared (shaped and broken), and those of them prepared ahead
    // and never placed.
    std::uint64_t prepared = 0;
    std::uint64_t prepared_unused = 0;
};

// Ten letters typed by `letter` to warm the caches, the session's history and command log
// emptied, then `count` letters typed, measured; `heap` is the counting allocator's live bytes.
template <class Letter>
Typed measure_letters(engine::Session& session, int count, Letter&& letter, const std::atomic<long long>& heap) {
    for (int i = 0; i < 10; ++i) letter();
    session.active_state()->history.undo.clear();
    session.log.clear();
    Typed t;
    t.heap_before = heap.load();
    const double resident = resident_bytes();
    const std::uint64_t prepared = compose::TRACED_STATS.prepared.load();
    const std::uint64_t unused = compose::TRACED_STATS.prepared_unused.load();
    for (int i = 0; i < count; ++i) letter();
    t.heap_grown = heap.load() - t.heap_before;
    t.resident_grown = resident_bytes() - resident;
    t.prepared = compose::TRACED_STATS.prepared.load() - prepared;
    t.prepared_unused = compose::TRACED_STATS.prepared_unused.load() - unused;
    return t;
}

// Paragraphs of Japanese prose (Natsume Soseki, with the few Latin words such text holds between
// spaces), `bytes` of text in all.
inline std::vector<std::string> japanese_paragraphs(std::size_t bytes) {
    static constexpr const char* JAPANESE[] = {
        "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所でニャーニャー泣い"
        "てい"
        "た事だけは記憶している。",
        "吾輩はここで始めて人間というものを見た。しかもあとで聞くとそれは書生という人間中で一番獰悪な種族であったそうだ"
        "。",
        "この書生というのは時々我々を捕えて煮て食うという話である。しかしその当時は何という考もなかったから別段恐しいと"
        "も思"
        "わなかった。",
        "ただ彼の掌に載せられてスーと持ち上げられた時何だかフワフワした感じがあったばかりである。 Tokyo の話である。",
    };
    std::vector<std::string> paras;
    std::size_t total = 0;
    for (std::size_t k = 0; total < bytes; ++k) {
        std::string para;
        for (std::size_t i = 0; i < 12; ++i) para += JAPANESE[(k + i) % std::size(JAPANESE)];
        total += para.size() + 1;
        paras.push_back(std::move(para));
    }
    return paras;
}

// The story's paragraphs, as many as fill `pages` pages (a few more, left overset): Japanese text,
// or the corpus's Latin paragraphs over again.
inline std::vector<std::string> story_paragraphs(bool japanese, std::size_t pages) {
    const std::size_t bytes = pages * (japanese ? 4'800 : 3'400);
    if (japanese) return japanese_paragraphs(bytes);
    std::vector<std::string> paras;
    std::size_t total = 0;
    const std::vector<std::string>& corpus = corpus_paragraphs();
    for (std::size_t k = 0; total < bytes; ++k) {
        paras.push_back(corpus[k % corpus.size()]);
        total += paras.back().size() + 1;
    }
    return paras;
}

}  // namespace brivane::bench
