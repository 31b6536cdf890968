brivane_bench(idml_roundtrip brivane::engine brivane::idml)
add_dependencies(bench_idml_roundtrip bench_corpus)
target_compile_definitions(bench_idml_roundtrip PRIVATE BRIVANE_BENCH_CORPUS="${BRIVANE_BENCH_CORPUS}")
# The measuring build takes the whole corpus; the test build a part of it, once.
if(BRIVANE_BENCH)
  target_compile_definitions(bench_idml_roundtrip PRIVATE BRIVANE_TEX_PEER=1)
endif()
