brivane_bench(main_road quendrel_core)
brivane_tex_peer(main_road)
