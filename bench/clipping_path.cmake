brivane_bench(clipping_path brivane::engine)
pkg_check_modules(BENCH_turbojpeg REQUIRED IMPORTED_TARGET libturbojpeg)
target_link_libraries(bench_clipping_path PRIVATE PkgConfig::BENCH_turbojpeg)
# The test build (sanitized) runs it once on a small input; only the measuring build on the full one.
if(BRIVANE_BENCH)
  target_compile_definitions(bench_clipping_path PRIVATE BRIVANE_BENCH_FULL=1)
endif()
