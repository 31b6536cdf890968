brivane_bench(data_source brivane::engine)
