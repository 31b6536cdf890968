brivane_bench(fonts brivane::fonts)
