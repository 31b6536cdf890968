brivane_bench(data_source brivane::engine)
if(BRIVANE_BENCH)
  target_compile_definitions(bench_data_source PRIVATE BRIVANE_BENCH_FULL=1)
endif()
