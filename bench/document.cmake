brivane_bench(document brivane::doc)
pkg_check_modules(BENCH_DOCUMENT_CAIRO REQUIRED IMPORTED_TARGET cairo)
target_link_libraries(bench_document PRIVATE PkgConfig::BENCH_DOCUMENT_CAIRO)
# The test build (sanitized) runs it once on a small input; only the measuring build on the full one.
if(BRIVANE_BENCH)
  target_compile_definitions(bench_document PRIVATE BRIVANE_BENCH_FULL=1)
endif()
