brivane_bench(story_core brivane::doc)
