brivane_bench(outlines brivane::engine)
