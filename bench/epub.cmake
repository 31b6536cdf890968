brivane_bench(epub brivane::epub)
add_dependencies(bench_epub bench_corpus)
target_compile_definitions(bench_epub PRIVATE BRIVANE_BENCH_CORPUS="${BRIVANE_BENCH_CORPUS}")
# The test build (sanitized) exports 40 paragraphs and 4 pictures once; the measuring build the
# whole corpus and 100 pictures.
if(BRIVANE_BENCH)
  target_compile_definitions(bench_epub PRIVATE BRIVANE_EPUB_FULL=1)
endif()
