brivane_bench(library brivane::engine)
