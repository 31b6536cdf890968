brivane_bench(render_fx brivane::render)
