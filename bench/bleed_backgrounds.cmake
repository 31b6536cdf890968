brivane_bench(bleed_backgrounds brivane::engine)
