// Runs a fuzz target once over every file it is given (a file, or every file of a folder, in
// name order): the corpus check of the test build, where no fuzzing engine is linked.

#include "runner.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace brivane::fuzz {

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> inputs_of(const fs::path& arg) {
    std::vector<fs::path> out;
    if (fs::is_directory(arg)) {
        for (const auto& e : fs::recursive_directory_iterator(arg)) {
            if (e.is_regular_file()) out.push_back(e.path());
        }
        std::ranges::sort(out);
    } else {
        out.push_back(arg);
    }
    return out;
}

}  // namespace

int run_corpus(int (*one_input)(const uint8_t*, size_t), int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE-OR-FOLDER...\n", argv[0]);
        return 2;
    }
    size_t runs = 0;
    for (int a = 1; a < argc; ++a) {
        for (const fs::path& p : inputs_of(argv[a])) {
            std::ifstream in(p, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "cannot read %s\n", p.c_str());
                return 1;
            }
            const std::string bytes{std::istreambuf_iterator<char>(in), {}};
            // A copy of exactly the input's size, so that ASan sees any read past its end.
            std::vector<uint8_t> data(bytes.begin(), bytes.end());
            const uint8_t* ptr = data.empty() ? nullptr : data.data();
            std::fprintf(stderr, "%s\n", p.c_str());
            one_input(ptr, data.size());
            ++runs;
        }
    }
    if (runs == 0) {
        std::fprintf(stderr, "no inputs found\n");
        return 1;
    }
    std::fprintf(stderr, "ran %zu inputs\n", runs);
    return 0;
}

}  // namespace brivane::fuzz
