brivane_bench(package brivane::engine)
