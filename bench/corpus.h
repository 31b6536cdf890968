#pragma once
// The paragraphs of the benchmark corpus (bench/corpus.cmake), one per line of the file, read once.

#include <fstream>
#include <string>
#include <vector>

namespace brivane::bench {

inline const std::vector<std::string>& corpus_paragraphs() {
    static const std::vector<std::string> paras = [] {
        std::vector<std::string> out;
        std::ifstream in(BRIVANE_BENCH_CORPUS);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }();
    return paras;
}

}  // namespace brivane::bench
