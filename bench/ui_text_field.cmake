brivane_bench(ui_text_field brivane::ui)
