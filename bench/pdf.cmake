brivane_bench(pdf brivane::pdf brivane::fonts)
brivane_tex_peer(pdf)
