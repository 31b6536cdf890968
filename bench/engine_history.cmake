brivane_bench(engine_history brivane::engine)
add_dependencies(bench_engine_history bench_corpus)
target_compile_definitions(bench_engine_history PRIVATE BRIVANE_BENCH_CORPUS="${BRIVANE_BENCH_CORPUS}")
# The test build (sanitized) runs a short history to prove the program works; only the measuring
# build records the thousand steps.
if(BRIVANE_BENCH)
  target_compile_definitions(bench_engine_history PRIVATE BRIVANE_HISTORY_STEPS=1000)
endif()
# The typed letters go into the whole corpus document in the measuring build.
if(BRIVANE_BENCH)
  target_compile_definitions(bench_engine_history PRIVATE BRIVANE_TEX_PEER=1)
endif()
