brivane_bench(story_edit brivane::doc)
