brivane_bench(pdf_font brivane::pdf brivane::fonts)
