brivane_bench(compose brivane::compose brivane::render)
brivane_tex_peer(compose)
