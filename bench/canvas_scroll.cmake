brivane_bench(canvas_scroll brivane::ui)
