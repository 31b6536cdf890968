brivane_bench(docx_import brivane::textimport)
# libzip to read the document's text itself: the program opens it only at its first archive.
target_link_libraries(bench_docx_import PRIVATE PkgConfig::PKG_libzip)
add_dependencies(bench_docx_import bench_corpus)
target_compile_definitions(bench_docx_import PRIVATE BRIVANE_BENCH_CORPUS="${BRIVANE_BENCH_CORPUS}")
if(BRIVANE_BENCH)
  target_compile_definitions(bench_docx_import PRIVATE BRIVANE_BENCH_FULL=1)
endif()
