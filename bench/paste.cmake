brivane_bench(paste brivane::doc)
