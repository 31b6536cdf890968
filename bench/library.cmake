brivane_bench(library brivane::engine)
# The test build (sanitized) runs it once on a small input; only the measuring build on the full one.
if(BRIVANE_BENCH)
  target_compile_definitions(bench_library PRIVATE BRIVANE_BENCH_FULL=1)
endif()
