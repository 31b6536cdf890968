brivane_bench(color brivane::color)
