brivane_bench(draw_tools brivane::engine)
