brivane_bench(spelling brivane::engine)
add_dependencies(bench_spelling bench_corpus)
target_compile_definitions(bench_spelling PRIVATE BRIVANE_BENCH_CORPUS="${BRIVANE_BENCH_CORPUS}")
# Hunspell with its US English dictionary is the peer, in the same run; the program never links it.
pkg_check_modules(BENCH_HUNSPELL REQUIRED IMPORTED_TARGET hunspell)
target_link_libraries(bench_spelling PRIVATE PkgConfig::BENCH_HUNSPELL)
if(BRIVANE_BENCH)
  target_compile_definitions(bench_spelling PRIVATE BRIVANE_SPELLING_FULL=1)
endif()
