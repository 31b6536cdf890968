brivane_bench(pdf_road brivane::pdf brivane::compose)
add_dependencies(bench_pdf_road bench_corpus)
target_compile_definitions(bench_pdf_road PRIVATE BRIVANE_BENCH_CORPUS="${BRIVANE_BENCH_CORPUS}"
  BRIVANE_COMPOSE_TEX_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/compose_tex.sh"
  BRIVANE_ROAD_TEX_DIR="${CMAKE_CURRENT_BINARY_DIR}/pdf_road_tex")
# Only the measuring build exports the whole corpus and runs pdfTeX; the test build exports a
# part of it once.
if(BRIVANE_BENCH)
  target_compile_definitions(bench_pdf_road PRIVATE BRIVANE_TEX_PEER=1)
endif()
