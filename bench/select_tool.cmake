brivane_bench(select_tool brivane::tools)
