brivane_bench(shaping brivane::compose)
add_dependencies(bench_shaping bench_corpus)
target_compile_definitions(bench_shaping PRIVATE BRIVANE_BENCH_CORPUS="${BRIVANE_BENCH_CORPUS}")
# The test build (sanitized) runs it once on a small input; only the measuring build on the full one.
if(BRIVANE_BENCH)
  target_compile_definitions(bench_shaping PRIVATE BRIVANE_BENCH_FULL=1)
endif()
