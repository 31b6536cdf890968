brivane_bench(pdf_road brivane::pdf brivane::compose)
brivane_tex_peer(pdf_road)
