brivane_bench(table_sort brivane::engine)
