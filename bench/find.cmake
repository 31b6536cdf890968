brivane_bench(find brivane::engine)
add_dependencies(bench_find bench_corpus)
target_compile_definitions(bench_find PRIVATE BRIVANE_BENCH_CORPUS="${BRIVANE_BENCH_CORPUS}")
