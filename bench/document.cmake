brivane_bench(document brivane::doc)
pkg_check_modules(BENCH_DOCUMENT_CAIRO REQUIRED IMPORTED_TARGET cairo)
target_link_libraries(bench_document PRIVATE PkgConfig::BENCH_DOCUMENT_CAIRO)
