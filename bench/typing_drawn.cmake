brivane_bench(typing_drawn brivane::engine)
add_dependencies(bench_typing_drawn bench_corpus)
target_compile_definitions(bench_typing_drawn PRIVATE BRIVANE_BENCH_CORPUS="${BRIVANE_BENCH_CORPUS}")
# The test build (sanitized) types a few letters into a short story to prove the program works;
# only the measuring build types the thousand letters at page 100 of 250.
if(BRIVANE_BENCH)
  target_compile_definitions(bench_typing_drawn PRIVATE BRIVANE_TEX_PEER=1 BRIVANE_TYPING_FULL=1)
endif()
