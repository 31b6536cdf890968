brivane_bench(render brivane::render)
