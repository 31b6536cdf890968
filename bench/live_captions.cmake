brivane_bench(live_captions brivane::engine)
