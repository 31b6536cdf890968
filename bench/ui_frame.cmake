brivane_bench(ui_frame quendrel_core)
