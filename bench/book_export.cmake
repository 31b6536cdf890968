brivane_bench(book_export brivane::engine brivane::compose)
add_dependencies(bench_book_export bench_corpus)
target_compile_definitions(bench_book_export PRIVATE BRIVANE_BENCH_CORPUS="${BRIVANE_BENCH_CORPUS}")
# The test build (sanitized) exports members of 4 pages once; the measuring build of 40.
if(BRIVANE_BENCH)
  target_compile_definitions(bench_book_export PRIVATE BRIVANE_BOOK_FULL=1)
endif()
