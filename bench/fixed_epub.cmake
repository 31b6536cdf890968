brivane_bench(fixed_epub brivane::engine)
add_dependencies(bench_fixed_epub bench_corpus)
target_compile_definitions(bench_fixed_epub PRIVATE BRIVANE_BENCH_CORPUS="${BRIVANE_BENCH_CORPUS}")
# The test build (sanitized) exports 2 and 4 pages once; the measuring build 40 and 80.
if(BRIVANE_BENCH)
  target_compile_definitions(bench_fixed_epub PRIVATE BRIVANE_FIXED_EPUB_PAGES=40)
endif()
