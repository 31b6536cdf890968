brivane_bench(image_toc_signature brivane::engine)
