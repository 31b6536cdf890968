brivane_bench(fonts brivane::fonts)
add_dependencies(bench_fonts bench_corpus)
target_compile_definitions(bench_fonts PRIVATE BRIVANE_BENCH_CORPUS="${BRIVANE_BENCH_CORPUS}")
