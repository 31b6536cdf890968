brivane_bench(clipboard brivane::engine)
