brivane_bench(ui_text brivane::ui)
