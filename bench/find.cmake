brivane_bench(find brivane::engine)
add_dependencies(bench_find bench_corpus)
target_compile_definitions(bench_find PRIVATE BRIVANE_BENCH_CORPUS="${BRIVANE_BENCH_CORPUS}")
# The measuring build takes the whole corpus; the test build a part of it, once.
if(BRIVANE_BENCH)
  target_compile_definitions(bench_find PRIVATE BRIVANE_TEX_PEER=1)
endif()
