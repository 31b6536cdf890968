brivane_bench(images brivane::render)
pkg_check_modules(BENCH_libwebpmux REQUIRED IMPORTED_TARGET libwebpmux)
target_link_libraries(bench_images PRIVATE PkgConfig::BENCH_libwebpmux)
# The test build (sanitized) runs it once on a small input; only the measuring build on the full one.
if(BRIVANE_BENCH)
  target_compile_definitions(bench_images PRIVATE BRIVANE_BENCH_FULL=1)
endif()
