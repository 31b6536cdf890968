brivane_bench(canvas_scroll brivane::ui)
# The test build (sanitized) runs it once on a small input; only the measuring build on the full one.
if(BRIVANE_BENCH)
  target_compile_definitions(bench_canvas_scroll PRIVATE BRIVANE_BENCH_FULL=1)
endif()
