brivane_bench(geom brivane::geom)
