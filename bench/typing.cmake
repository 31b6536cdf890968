brivane_bench(typing brivane::engine)
add_dependencies(bench_typing bench_corpus)
target_compile_definitions(bench_typing PRIVATE BRIVANE_BENCH_CORPUS="${BRIVANE_BENCH_CORPUS}")
