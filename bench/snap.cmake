brivane_bench(snap brivane::tools)
