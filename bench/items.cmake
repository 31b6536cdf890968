brivane_bench(items brivane::doc)
