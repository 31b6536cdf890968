brivane_bench(styles brivane::doc)
