// The program of a batch of fuzz targets (see batch.h): `PROGRAM TARGET FILE-OR-FOLDER...` runs
// TARGET over the files as its own program would.

#include "batch.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "runner.h"

namespace brivane::fuzz::batch {

namespace {

struct Target {
    const char* name;
    int (*one_input)(const uint8_t*, size_t);
};

std::vector<Target>& targets() {
    static std::vector<Target> all;
    return all;
}

}  // namespace

bool enter(const char* name, int (*one_input)(const uint8_t*, size_t)) {
    targets().push_back({name, one_input});
    return true;
}

}  // namespace brivane::fuzz::batch

int main(int argc, char** argv) {
    for (const auto& t : brivane::fuzz::batch::targets())
        if (argc >= 2 && std::string_view(t.name) == argv[1]) return brivane::fuzz::run_corpus(t.one_input, argc - 1, argv + 1);
    std::fprintf(stderr, "usage: %s TARGET FILE-OR-FOLDER...; TARGET is one of:", argc ? argv[0] : "batch");
    for (const auto& t : brivane::fuzz::batch::targets()) std::fprintf(stderr, " %s", t.name);
    std::fprintf(stderr, "\n");
    return 2;
}
