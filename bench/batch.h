#pragma once
// Several benchmark programs in one executable, as the test build runs them (once each, to show
// they build and run): the files of a batch are compiled as one translation unit and linked
// once, and the first argument names the program to run. Each file's code lives in
// `namespace bench_NAME`, its `main` (or BENCHMARK_MAIN()) too. The batch's generated source
// includes this header, then each file after `enter`; the benchmarks a file declares at namespace
// scope (BENCHMARK() and its kin) are kept aside under the file's name, and only the chosen
// program's are registered before its `main` runs. A benchmark program alone (the measuring
// build) does not use this.

#include <benchmark/benchmark.h>

namespace benchmark::internal {
// Where BENCHMARK() and its kin hand their benchmark in a batch (the macro below renames the call
// to the registry): kept for the file entered last.
Benchmark* KeepForBatch(Benchmark* b);
}  // namespace benchmark::internal

#define RegisterBenchmarkInternal KeepForBatch

namespace brivane::bench::batch {

// The file whose benchmarks come next, and the program's `main`. Called by the initialisers of
// the generated source, in its order.
bool enter(const char* name, int (*main)(int, char**));

// The batch's `main`: `PROGRAM [ARGS...]` runs PROGRAM's main with ARGS.
int run(int argc, char** argv);

}  // namespace brivane::bench::batch
