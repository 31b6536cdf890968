brivane_bench(story_format brivane::doc)
