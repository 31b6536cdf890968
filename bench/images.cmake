brivane_bench(images brivane::render)
pkg_check_modules(BENCH_libwebpmux REQUIRED IMPORTED_TARGET libwebpmux)
target_link_libraries(bench_images PRIVATE PkgConfig::BENCH_libwebpmux)
