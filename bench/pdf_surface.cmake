brivane_bench(pdf_surface brivane::pdf)
pkg_check_modules(BENCH_cairo REQUIRED IMPORTED_TARGET cairo)
target_link_libraries(bench_pdf_surface PRIVATE PkgConfig::BENCH_cairo)
