brivane_bench(import_peak brivane::textimport brivane::compose brivane::engine)
