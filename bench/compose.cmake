brivane_bench(compose brivane::compose brivane::render)
add_dependencies(bench_compose bench_corpus)
target_compile_definitions(bench_compose PRIVATE BRIVANE_BENCH_CORPUS="${BRIVANE_BENCH_CORPUS}"
  BRIVANE_COMPOSE_TEX_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/compose_tex.sh"
  BRIVANE_COMPOSE_TEX_DIR="${CMAKE_CURRENT_BINARY_DIR}/compose_tex")
# Only the measuring build sets the whole corpus and runs pdfTeX; the test build composes a part
# of it once.
if(BRIVANE_BENCH)
  target_compile_definitions(bench_compose PRIVATE BRIVANE_TEX_PEER=1)
endif()
