brivane_bench(typing_window brivane::engine)
add_dependencies(bench_typing_window bench_corpus quendrel)
target_compile_definitions(bench_typing_window PRIVATE BRIVANE_BENCH_CORPUS="${BRIVANE_BENCH_CORPUS}"
                                                       QUENDREL_PATH="$<TARGET_FILE:quendrel>")
# The test build types a few letters into a short story to prove the measure works; only the
# measuring build types the 3,000 letters at page 100 of 250.
if(BRIVANE_BENCH)
  target_compile_definitions(bench_typing_window PRIVATE BRIVANE_TEX_PEER=1 BRIVANE_TYPING_FULL=1)
endif()
