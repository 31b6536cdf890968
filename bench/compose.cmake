brivane_bench(compose brivane::compose)
brivane_tex_peer(compose)
