brivane_bench(linebreak brivane::compose)
add_dependencies(bench_linebreak bench_corpus)
target_compile_definitions(bench_linebreak PRIVATE BRIVANE_BENCH_CORPUS="${BRIVANE_BENCH_CORPUS}"
  BRIVANE_TEX_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/linebreak_tex.sh"
  BRIVANE_TEX_DIR="${CMAKE_CURRENT_BINARY_DIR}/linebreak_tex")
# Only the measuring build runs the TeX peer; the test build just runs the program once.
if(BRIVANE_BENCH)
  target_compile_definitions(bench_linebreak PRIVATE BRIVANE_TEX_PEER=1)
endif()
