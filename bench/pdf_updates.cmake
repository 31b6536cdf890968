brivane_bench(pdf_updates brivane::pdf)
add_dependencies(bench_pdf_updates bench_corpus)
target_compile_definitions(bench_pdf_updates PRIVATE BRIVANE_BENCH_CORPUS="${BRIVANE_BENCH_CORPUS}")
