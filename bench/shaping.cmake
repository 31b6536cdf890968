brivane_bench(shaping brivane::compose)
add_dependencies(bench_shaping bench_corpus)
target_compile_definitions(bench_shaping PRIVATE BRIVANE_BENCH_CORPUS="${BRIVANE_BENCH_CORPUS}")
