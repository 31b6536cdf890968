brivane_bench(table_get brivane::engine)
