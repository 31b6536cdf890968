brivane_bench(images brivane::render)
pkg_check_modules(BENCH_libwebpmux REQUIRED IMPORTED_TARGET libwebpmux)
# poppler as a peer of our own reader: the program itself opens it only when it first draws a page.
pkg_check_modules(BENCH_poppler_glib REQUIRED IMPORTED_TARGET poppler-glib)
# libtiff too, for its TIFF fixtures.
target_link_libraries(bench_images PRIVATE PkgConfig::BENCH_libwebpmux PkgConfig::BENCH_poppler_glib PkgConfig::PKG_libtiff_4)
# The test build (sanitized) runs it once on a small input; only the measuring build on the full one.
if(BRIVANE_BENCH)
  target_compile_definitions(bench_images PRIVATE BRIVANE_BENCH_FULL=1)
endif()
