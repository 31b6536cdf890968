brivane_bench(render_text brivane::render)
add_dependencies(bench_render_text bench_corpus)
target_compile_definitions(bench_render_text PRIVATE BRIVANE_BENCH_CORPUS="${BRIVANE_BENCH_CORPUS}")
