brivane_bench(story_share brivane::doc)
# The test build keeps a few steps to prove the program works; the measuring build keeps 300.
if(BRIVANE_BENCH)
  target_compile_definitions(bench_story_share PRIVATE BRIVANE_SHARE_STEPS=300)
endif()
