brivane_bench(data_merge brivane::engine)
if(BRIVANE_BENCH)
  target_compile_definitions(bench_data_merge PRIVATE BRIVANE_BENCH_FULL=1)
endif()
