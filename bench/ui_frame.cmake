brivane_bench(ui_frame quendrel_core)
add_dependencies(bench_ui_frame bench_corpus)
target_compile_definitions(bench_ui_frame PRIVATE BRIVANE_BENCH_CORPUS="${BRIVANE_BENCH_CORPUS}")
# The panels measure over a 300-page document in the measuring build; the test build a few pages.
if(BRIVANE_BENCH)
  target_compile_definitions(bench_ui_frame PRIVATE BRIVANE_TEX_PEER=1)
endif()
