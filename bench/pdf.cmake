brivane_bench(pdf brivane::pdf brivane::fonts)
