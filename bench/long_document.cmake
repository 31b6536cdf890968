brivane_bench(long_document brivane::engine)
add_dependencies(bench_long_document bench_corpus)
target_compile_definitions(bench_long_document PRIVATE BRIVANE_BENCH_CORPUS="${BRIVANE_BENCH_CORPUS}")
# The test build (sanitized) runs a twentieth of the document once; the measuring build all of it.
if(BRIVANE_BENCH)
  target_compile_definitions(bench_long_document PRIVATE BRIVANE_LONG_FULL=1)
endif()
