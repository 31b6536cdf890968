brivane_bench(endnotes brivane::doc)
