#pragma once
// What the typing benchmarks share: the process's resident size, and Japanese prose to type into.

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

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

}  // namespace brivane::bench
