brivane_bench(pages brivane::doc)
