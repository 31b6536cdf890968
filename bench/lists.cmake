brivane_bench(lists brivane::doc)
