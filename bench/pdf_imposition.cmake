brivane_bench(pdf_imposition brivane::pdf brivane::compose)
brivane_tex_peer(pdf_imposition)
