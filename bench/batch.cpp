// The driver of a batch of benchmark programs (see batch.h).
#include "batch.h"

#undef RegisterBenchmarkInternal

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace brivane::bench::batch {

namespace {

struct Program {
    const char* name;
    int (*main)(int, char**);
    std::vector<std::unique_ptr<benchmark::internal::Benchmark>> kept;
};

std::vector<Program>& programs() {
    static std::vector<Program> all;
    return all;
}

}  // namespace

bool enter(const char* name, int (*main)(int, char**)) {
    programs().push_back({name, main, {}});
    return true;
}

int run(int argc, char** argv) {
    auto& all = programs();
    Program* chosen = nullptr;
    for (Program& p : all)
        if (argc >= 2 && std::string_view(p.name) == argv[1]) chosen = &p;
    if (!chosen) {
        std::fprintf(stderr, "usage: %s PROGRAM [benchmark options]; PROGRAM is one of:", argc ? argv[0] : "batch");
        for (const Program& p : all) std::fprintf(stderr, " %s", p.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    // The registry takes the chosen program's benchmarks, in their files' order; the others' are
    // freed at exit.
    for (auto& b : chosen->kept) benchmark::internal::RegisterBenchmarkInternal(b.release());
    chosen->kept.clear();
    // The program's own arguments: its name in place of the batch's, then the rest.
    std::vector<char*> args{argv[1]};
    for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    return chosen->main(argc - 1, args.data());
}

}  // namespace brivane::bench::batch

namespace benchmark::internal {

Benchmark* KeepForBatch(Benchmark* b) {
    auto& all = brivane::bench::batch::programs();
    if (all.empty()) return RegisterBenchmarkInternal(b);  // not in a batch's file
    all.back().kept.emplace_back(b);
    return b;
}

}  // namespace benchmark::internal
