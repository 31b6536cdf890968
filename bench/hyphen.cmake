brivane_bench(hyphen brivane::compose)
