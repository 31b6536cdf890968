brivane_bench(main_road quendrel_core brivane::textimport)
brivane_tex_peer(main_road)
