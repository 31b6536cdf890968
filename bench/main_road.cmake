brivane_bench(main_road quendrel_core brivane::textimport)
brivane_tex_peer(main_road)
# The cold case places through a freshly started program.
add_dependencies(bench_main_road quendrel)
target_compile_definitions(bench_main_road PRIVATE QUENDREL_PATH="$<TARGET_FILE:quendrel>")
